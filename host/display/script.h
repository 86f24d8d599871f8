// The input script: keys, clicks and waits read from a file, fed to the
// input queue as if a user did them.
//
// One command per line; blank lines and lines whose first word starts with
// '#' are ignored, and so is the rest of a line after a word that starts
// with '#'. Arguments are split on blanks; "double quotes" hold blanks (no
// escapes: backslashes stay as they are, for DOS paths). The whole file is
// checked before anything runs. A step runs only while the input queue is
// empty, so each command sees what the program did with the ones before.
//
//   is_builtin_verb     whether a verb is one of the script's own
//   quoted              a bad word, shortened and escaped for a message
//   parse_int           a strict decimal number within bounds
//   split_script_line   the words of one line; false and a message when a
//                       quote is not closed
//   parse_key_name      a key word from "0x1C0D", "Return", "ctrl-z" ...
//   Script::load        read and check a file; every bad line is reported
//   Script::advance     run the steps that can run now
//   Script::ms_until_next   how long a `wait` still holds it
//   register_await_text_verb   `await-text "TEXT" [MS]`, which holds the
//                       script until the screen shows TEXT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/display/display.h"
#include "host/quote.h"

namespace host::script {

// The longest script read: far more than any hand-written or generated
// script needs, little enough to hold in memory.
constexpr std::size_t kMaxScriptBytes = 4 * 1024 * 1024;

bool is_builtin_verb(const std::string& verb);

// A word for an error message (host/quote.h).
using host::quoted;

// text as a number from low to high; otherwise false and a message that
// calls it what ("MS", "X").
bool parse_int(const std::string& text, long low, long high, const char* what, long& out,
               std::string& error);

bool split_script_line(const std::string& line, std::vector<std::string>& words,
                       std::string& error);

// A key word and the modifier state (kstate bits) that types it.
struct TypedKey {
    uint16_t key = 0;
    uint16_t kstate = 0;
};
std::optional<TypedKey> parse_key_name(const std::string& name, std::string& error);

// One checked command.
struct Step {
    enum class Kind { Keys, Move, Press, Release, Click, Drag, Wait, Snapshot, Quit, Verb };
    Kind kind = Kind::Quit;
    int line = 0;
    std::vector<TypedKey> keys;
    int x = -1, y = -1;  // -1: where the pointer is
    int x2 = 0, y2 = 0;
    int count = 1;
    uint32_t ms = 0;
    std::string name;  // Snapshot: the file; Verb: the verb
    ScriptVerb verb;
    std::vector<std::string> args;
};

class Script {
public:
    Script();
    ~Script();
    Script(Script&&) noexcept;
    Script& operator=(Script&&) noexcept;

    // Reads and checks path ("-": standard input), a regular file of at
    // most kMaxScriptBytes. Each bad line adds "PATH:LINE: message" to
    // errors; true when there is none. Mouse positions must lie on a
    // width x height screen. quit_at_end: the end of the script asks for
    // a quit with status 0.
    bool load(const std::string& path, const std::map<std::string, ScriptVerb>& verbs, int width,
              int height, bool quit_at_end, std::vector<std::string>& errors);

    bool loaded() const { return loaded_; }
    bool finished() const { return next_ >= steps_.size(); }
    // How many steps have run: a step may act without queuing input (a
    // verb that posts a message), and a wait it ran in should end then.
    std::size_t steps_run() const { return next_; }

    // Runs steps while the queue is empty, no `wait` holds, no quit is
    // asked for and no pasted text waits (past_paste: a modal waits for
    // input, which the paste cannot give it). A failing step is reported
    // on standard error and asks for a quit with status 2.
    void advance(EventQueue& queue, uint32_t now_ms, bool past_paste = false);

    // -1: nothing will ever come (no script, or finished with no quit at
    // its end); 0: a step (or the quit at the end) can run as soon as the
    // queue is empty; n: a `wait` holds it n ms more.
    int ms_until_next(uint32_t now_ms) const;

private:
    bool run_step(const Step& step, EventQueue& queue, uint32_t now_ms);
    void push_mouse(EventQueue& queue, int x, int y, uint16_t buttons);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::string path_;
    bool loaded_ = false;
    bool quit_at_end_ = false;
    bool holding_ = false;
    uint32_t hold_until_ = 0;
    bool polling_ = false;  // the next line waits for its verb to be ready
    uint32_t poll_since_ = 0;
    uint32_t polled_at_ = 0;  // when the waiting line last asked its verb
    int mouse_x_ = 0, mouse_y_ = 0;
    uint16_t buttons_ = 0;
};

// Registers `await-text`; the screen must exist when a script is loaded.
void register_await_text_verb();

}  // namespace host::script
