// The input script and the headless display: checking, running, ordering,
// snapshots, the quit flag.
#include "host/display/script.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "host/display/display_test_hooks.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"
#include "host/wait.h"
#include "tests/display/display_support.h"

namespace {

using display_support::DisplayTest;
using display_support::Picture;
using display_support::read_png;
using host::InputEvent;
using Kind = host::InputEvent::Kind;

// Builds a verb from its argument bounds and its action. The bounds do not count the verb's own
// name. What is not set here, such as ready and ready_poll_ms, keeps its default. The action
// returns false to fail the run and puts the reason in its second parameter.
host::ScriptVerb verb(int min_args, int max_args,
                      std::function<bool(const std::vector<std::string>&, std::string&)> run) {
    host::ScriptVerb v;
    v.min_args = min_args;
    v.max_args = max_args;
    v.run = std::move(run);
    return v;
}

// ---------------------------------------------------------------------------
// Checking a script before it runs

struct BadScript {
    // The text alone, without the good line that the test puts in front of it.
    const char* text;
    // Counted from 1 within text; the test adds one for the line it puts first.
    int line;
    const char* message;  // part of the reported message
};

const BadScript bad_scripts[] = {
    {"key Return\nfrobnicate 1\n", 2, "unknown command 'frobnicate'"},
    {"click 10\n", 1, "click takes 2 to 3 arguments, not 1"},
    {"\n# a comment\n  click 10 x\n", 3, "Y 'x' is not a number"},
    {"move 64 0\n", 1, "X 64 is out of range (0..63)"},
    {"move 0 32\n", 1, "Y 32 is out of range (0..31)"},
    {"wait -5\n", 1, "MS -5 is out of range"},
    {"wait 12ms\n", 1, "MS '12ms' is not a number"},
    {"wait 99999999999999999999\n", 1, "out of range"},
    {"click 1 1 4\n", 1, "COUNT 4 is out of range (1..3)"},
    {"drag 1 2 3\n", 1, "drag takes 4 arguments, not 3"},
    {"press 5\n", 1, "give both X and Y"},
    {"snapshot\n", 1, "snapshot takes 1 argument, not 0"},
    {"quit now\n", 1, "quit takes 0 arguments, not 1"},
    {"key 0x12345\n", 1, "not a hex number"},
    {"key 0xZZ\n", 1, "not a hex number"},
    {"key 0x0\n", 1, "0x0000 is no key"},
    {"key Hyper\n", 1, "unknown key 'Hyper'"},
    {"key ctrl-Tab\n", 1, "key 'ctrl-Tab' types nothing"},
    {"type \"abc\n", 1, "not closed"},
    {"type \"ab\"c\n", 1, "a blank must follow the closing quote"},
    {"type ab\"c\n", 1, "a quote inside the word"},
    {"type \"\xE2\x82\xAC\"\n", 1, "U+20AC cannot be typed"},
    {"type \"\xC3\"\n", 1, "not valid UTF-8"},
    {"altnum 256\n", 1, "types nothing"},
    {"altnum 12a\n", 1, "1 to 3 digits"},
    {"button\n", 1, "button takes 1 argument, not 0"},
    {"button OK Cancel\n", 1, "button takes 1 argument, not 2"},
};

// DisplayTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class BadScriptTest : public DisplayTest, public testing::WithParamInterface<BadScript> {};

TEST_P(BadScriptTest, IsReportedWithItsLineAndNothingRuns) {
    const BadScript& c = GetParam();
    // The good first line would type two keys if it ran, which is how the test can tell that a
    // later bad line stops the whole script.
    std::string path = write_file("bad.txt", std::string("type \"ok\"\n") + c.text);
    std::map<std::string, host::ScriptVerb> verbs;
    // Registered only so that the two button rows fail on their argument count and not as an
    // unknown command.
    verbs["button"] = verb(1, 1, [](const auto&, std::string&) { return true; });
    host::script::Script script;
    std::vector<std::string> errors;
    EXPECT_FALSE(script.load(path, verbs, 64, 32, true, errors));
    ASSERT_EQ(errors.size(), 1u) << c.text;
    std::string prefix = path + ":" + std::to_string(c.line + 1) + ": ";
    EXPECT_EQ(errors[0].compare(0, prefix.size(), prefix), 0) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    host::EventQueue queue;
    // Advancing after a failed load must do nothing: no event is queued, and -1 says that no
    // further step is due.
    script.advance(queue, 0);
    EXPECT_TRUE(queue.empty());  // not even the good first line ran
    EXPECT_EQ(script.ms_until_next(0), -1);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadScriptTest, testing::ValuesIn(bad_scripts));

// A line whose verb is not ready yet asks it again at the verb's own pace,
// and the script's next deadline says when, so a wait sleeps until then.
TEST_F(DisplayTest, AWaitingLineAsksItsVerbAgainAtTheVerbsPace) {
    struct Case {
        int poll_ms;  // 0: the verb leaves it as it is
        int asks_every_ms;
    };
    // The first row leaves the verb's pace alone and so pins the default of 5 ms; the others set
    // their own.
    const Case cases[] = {{0, 5}, {100, 100}, {1000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poll_ms);
        int asked = 0;
        host::ScriptVerb v = verb(0, 0, [](const auto&, std::string&) { return true; });
        // The verb counts how often it is asked and never becomes ready, so its line stays the
        // current one throughout.
        v.ready = [&asked](const auto&) {
            ++asked;
            return false;
        };
        if (c.poll_ms > 0) v.ready_poll_ms = c.poll_ms;
        std::map<std::string, host::ScriptVerb> verbs{{"hold", v}};
        host::script::Script script;
        std::vector<std::string> errors;
        ASSERT_TRUE(script.load(write_file("hold.txt", "hold\n"), verbs, 64, 32, false, errors));
        host::EventQueue queue;
        const uint32_t t0 = 1000;
        // The first question comes at once, not after one pace.
        script.advance(queue, t0);
        EXPECT_EQ(asked, 1);
        // With a pace of 100, the verb was asked at 1000 and is due at 1100, so at 1001 there are
        // 99 ms left.
        EXPECT_EQ(script.ms_until_next(t0 + 1), c.asks_every_ms - 1);
        // One millisecond before the deadline (1099 for a pace of 100) must not ask; the deadline
        // itself must. Together they pin the pace exactly.
        script.advance(queue, t0 + c.asks_every_ms - 1);
        EXPECT_EQ(asked, 1) << "asked again too soon";
        EXPECT_EQ(script.ms_until_next(t0 + c.asks_every_ms), 0);
        script.advance(queue, t0 + c.asks_every_ms);
        EXPECT_EQ(asked, 2);
        // Asking is not running: a line counts as a step only once its verb was ready.
        EXPECT_EQ(script.steps_run(), 0u);
    }
}

TEST_F(DisplayTest, EveryBadLineIsReportedAndTheRunEndsWithStatusTwo) {
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        start_headless("key Return\nnope\n\nclick 1\nkey Esc\n");
    } catch (const host::QuitRequested& q) {
        thrown = true;
        EXPECT_EQ(q.status, 2);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(thrown);
    EXPECT_NE(err.find(script_path_ + ":2: unknown command 'nope'"), std::string::npos) << err;
    EXPECT_NE(err.find(script_path_ + ":4: click takes"), std::string::npos) << err;
    // The status is kept by the host as well as carried in the exception, so both ways of ending
    // the program agree.
    EXPECT_EQ(host::quit_status(), 2);
}

// A bad word is shown short and with its control bytes escaped, whatever
// the file holds: a message stays one readable line.
TEST_F(DisplayTest, ABadWordIsQuotedShortWithItsControlBytesEscaped) {
    struct Case {
        std::string word;
        std::string shown;
    };
    // The second word is built with its length, 8, because a plain C string would end at the NUL
    // inside it. The rows of 40 and 41 letters sit on both sides of the cut: 40 are shown whole,
    // 41 lose one and gain the dots. A backslash in the file is shown as it is, not doubled.
    const Case cases[] = {
        {"frob", "'frob'"},
        {std::string("a\0b\x1B[2J\x7F", 8), "'a\\x00b\\x1B[2J\\x7F'"},
        {std::string(40, 'w'), "'" + std::string(40, 'w') + "'"},
        {std::string(41, 'w'), "'" + std::string(40, 'w') + "...'"},
        {"C:\\DATA\\X.TXT", "'C:\\DATA\\X.TXT'"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::script::quoted(c.word), c.shown);

    // A word of one MiB keeps the file below the size limit, so the unknown command is what gets
    // reported and not the length.
    std::string word = std::string(1 << 20, 'z');
    word[3] = '\0';
    std::string path = write_file("long.txt", "key Return\n" + word + "\n");
    host::script::Script script;
    std::vector<std::string> errors;
    EXPECT_FALSE(script.load(path, {}, 64, 32, true, errors));
    ASSERT_EQ(errors.size(), 1u);
    // The cut counts bytes of the word, not characters shown: three z, the NUL and 36 more z make
    // 40, although the NUL takes four characters when escaped.
    EXPECT_EQ(errors[0], path + ":2: unknown command 'zzz\\x00" + std::string(36, 'z') + "...'");
}

// A script is a regular file, or standard input when it is "-", of at most
// a stated size: a device, a FIFO or a folder would block the start or
// never end.
TEST_F(DisplayTest, AScriptThatIsNoRegularFileOrTooLongIsRefused) {
    // Nobody ever writes to this FIFO, so an ordinary open for reading would block and hang the
    // test instead of failing it.
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // With its newline this file is exactly kMaxScriptBytes long and the next one is a single byte
    // longer. Both are one comment line, so nothing but the size can decide whether they load.
    const std::string exact =
        write_file("exact.txt", std::string(host::script::kMaxScriptBytes - 1, '#') + "\n");
    const std::string over =
        write_file("over.txt", std::string(host::script::kMaxScriptBytes, '#') + "\n");
    struct Case {
        std::string path;
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {exact, true, ""},
        {over, false, "the script is longer than 4 MiB"},
        {fifo, false, "the script is not a regular file (use - to read it from standard input)"},
        {"/dev/zero", false, "the script is not a regular file"},
        {dir_, false, "the script is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host::script::Script script;
        std::vector<std::string> errors;
        EXPECT_EQ(script.load(c.path, {}, 64, 32, true, errors), c.loads);
        if (c.loads) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        // Compares only the start of the error, since the table gives the full wording just for
        // some rows.
        EXPECT_EQ(errors[0].rfind(c.path + ": " + c.message, 0), 0u) << errors[0];
    }
}

// Loads "-" with standard input read from input.
bool load_from_stdin(const std::string& input, host::script::Script& script,
                     std::vector<std::string>& errors) {
    // Descriptor 0 is duplicated before dup2 puts the input in its place, because dup2 closes what
    // was there. It is put back after the load, so later tests find standard input as it was.
    int saved = ::dup(0);
    int in = ::open(input.c_str(), O_RDONLY);
    if (saved < 0 || in < 0) return false;
    ::dup2(in, 0);
    ::close(in);
    bool loaded = script.load("-", {}, 64, 32, true, errors);
    ::dup2(saved, 0);
    ::close(saved);
    return loaded;
}

TEST_F(DisplayTest, AScriptNamedDashIsReadFromStandardInputUpToTheSameSize) {
    const std::string path = write_file("stdin.txt", "key a\nkey b\n");
    host::script::Script script;
    std::vector<std::string> errors;
    // The helper can also return false before it loads anything, with no error recorded, so
    // errors[0] is read only if there is one.
    ASSERT_TRUE(load_from_stdin(path, script, errors)) << (errors.empty() ? "" : errors[0]);
    host::EventQueue queue;
    std::vector<uint16_t> keys;
    // Each round advances and then empties the queue, which lets the second key follow the first.
    // The time stays 0 throughout: neither key line needs time to pass.
    for (int i = 0; i < 2; ++i) {
        script.advance(queue, 0);
        while (!queue.empty()) keys.push_back(queue.pop().key);
    }
    EXPECT_EQ(keys.size(), 2u);

    const std::size_t most = host::script::kMaxScriptBytes;
    struct Case {
        std::string input;
        bool loads;
    };
    // The endless input can be refused only if reading stops soon after the limit; a reader that
    // looked for the end first would never return.
    const Case cases[] = {
        {write_file("exact.txt", std::string(most - 1, '#') + "\n"), true},
        {write_file("over.txt", std::string(most, '#') + "\n"), false},
        {"/dev/zero", false},  // standard input that never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        host::script::Script s;
        std::vector<std::string> e;
        EXPECT_EQ(load_from_stdin(c.input, s, e), c.loads);
        if (c.loads) continue;
        ASSERT_EQ(e.size(), 1u);
        // The dash stands in the message where a file's path would, and the whole text is compared
        // here.
        EXPECT_EQ(e[0], "-: the script is longer than 4 MiB, the most a script may be");
    }
}

// Sets up the display by hand, because start_headless would write the script file that has to be
// absent. The initialisation goes through; it is starting the script that opens the file and
// throws.
TEST_F(DisplayTest, AMissingScriptFileIsReported) {
    host::Config config;
    config.headless = true;
    config.script = dir_ + "/absent.txt";
    host::display_init(config);
    testing::internal::CaptureStderr();
    EXPECT_THROW(host::display_start_script(), host::QuitRequested);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(config.script + ": cannot read the script: No such file"), std::string::npos)
        << err;
}

TEST_F(DisplayTest, RegisteredVerbsAreFoundWhateverTheirCase) {
    std::vector<std::string> seen;
    // Registered before the start, since the script is checked then and a verb unknown at that
    // moment is an error. The name differs in case from the script's MENU on purpose.
    host::register_script_verb("Menu", verb(2, 2, [&](const auto& args, std::string&) {
                                   seen = args;
                                   return true;
                               }));
    start_headless("MENU File \"Echo to file...\"  # a trailing comment\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    // The action gets the arguments without the verb's name, with the quotes removed and the
    // trailing comment gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"File", "Echo to file..."}));
}

TEST_F(DisplayTest, ABuiltInVerbCannotBeReplaced) {
    // "Wait" also clashes with the built-in "wait", as case does not count. The null action is
    // harmless because the registration throws before anything could call it.
    EXPECT_THROW(host::register_script_verb("Wait", verb(0, 0, nullptr)), std::logic_error);
    start_headless("wait 0\n");  // still the built-in: takes its one argument
    std::vector<InputEvent> got;
    EXPECT_TRUE(run_until_quit(got));
    EXPECT_EQ(host::quit_status(), 0);
}

// ---------------------------------------------------------------------------
// Key names

TEST(KeyNames, GiveTheKeyWordAndTheModifiers) {
    // The high byte of a key word is the scan code and the low byte the character; in kstate 2 is
    // Shift, 4 Control and 8 Alternate. "ctrl-z" is scan 0x2C with character 0x1A. Modifier names
    // ignore case but a letter does not, so "CTRL-Z" adds Shift and gives 6. In "alt--" the last
    // dash is the key itself. "kp8" is the same word as "Up", while "num-kp8" keeps the scan code
    // and adds the digit 0x38.
    struct {
        const char* name;
        uint16_t key, kstate;
    } cases[] = {
        {"0x1C0D", 0x1C0D, 0},    {"0x1a", 0x001A, 0},        {"Return", 0x1C0D, 0},
        {"enter", 0x1C0D, 0},     {"Esc", 0x011B, 0},         {"Tab", 0x0F09, 0},
        {"shift-Tab", 0x0F00, 2}, {"Backspace", 0x0E08, 0},   {"ctrl-z", 0x2C1A, 4},
        {"CTRL-Z", 0x2C1A, 6},    {"ctrl-Return", 0x1C0A, 4}, {"alt-x", 0x2D00, 8},
        {"alt-1", 0x7800, 8},     {"alt--", 0x8200, 8},       {"F1", 0x3B00, 0},
        {"alt-F4", 0x6B00, 8},    {"Up", 0x4800, 0},          {"ctrl-Left", 0x7300, 4},
        {"PgDn", 0x5100, 0},      {"kp8", 0x4800, 0},         {"num-kp8", 0x4838, 0},
        {"a", 0x1E61, 0},         {"A", 0x1E41, 2},           {"?", 0x353F, 2},
        {"-", 0x0C2D, 0},         {"space", 0x3920, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        std::optional<host::script::TypedKey> k = host::script::parse_key_name(c.name, error);
        ASSERT_TRUE(k.has_value()) << c.name << ": " << error;
        EXPECT_EQ(k->key, c.key) << c.name << ": 0x" << std::hex << k->key;
        EXPECT_EQ(k->kstate, c.kstate) << c.name;
    }
}

TEST(ScriptLines, SplitOnBlanksWithQuotesAndComments) {
    // A '#' inside quotes is text and outside them starts a comment. A backslash is an ordinary
    // character, so DOS paths need no doubling. Empty quotes still make a word, and a final
    // carriage return is dropped, which lets files with CR LF line ends work.
    struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"  click\t10  20 ", {"click", "10", "20"}},
        {"type \"a  b\" x", {"type", "a  b", "x"}},
        {"type \"C:\\DATA\\X.TXT\"", {"type", "C:\\DATA\\X.TXT"}},
        {"type \"#1\" # comment", {"type", "#1"}},
        {"# whole line", {}},
        {"type \"\"", {"type", ""}},
        {"wait 10\r", {"wait", "10"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        // A line with nothing on it but a comment is no error: it succeeds with an empty list of
        // words.
        EXPECT_TRUE(host::script::split_script_line(c.line, words, error)) << c.line << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Running headless

struct Expected {
    // One table type serves every kind of event; the fields that do not belong to the kind are
    // written as 0 and not compared.
    Kind kind;
    uint16_t key, kstate;
    int16_t x, y;
    uint16_t buttons;
};

// The ASSERT on the sizes leaves only this helper, not the calling test, but it keeps the loop
// from indexing past the end of got.
void expect_events(const std::vector<InputEvent>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << "event " << i;
        // Only the fields that mean something for the kind are compared. A Quit is checked by its
        // kind and its place alone.
        if (want[i].kind == Kind::Key) {
            EXPECT_EQ(got[i].key, want[i].key) << "event " << i;
            EXPECT_EQ(got[i].kstate, want[i].kstate) << "event " << i;
        } else if (want[i].kind == Kind::Mouse) {
            EXPECT_EQ(got[i].x, want[i].x) << "event " << i;
            EXPECT_EQ(got[i].y, want[i].y) << "event " << i;
            EXPECT_EQ(got[i].buttons, want[i].buttons) << "event " << i;
        }
    }
}

TEST_F(DisplayTest, KeyCommandsBecomeKeyEvents) {
    // The bytes C3 A9 are one accented letter, which arrives as character 0x82 with scan code 0.
    // The capital B brings Shift in kstate although no modifier was named. "altnum 026" is read as
    // decimal 26, giving 0x1A, not as octal. The raw word 0x1C0A goes through unchanged with no
    // modifiers, unlike "ctrl-Return", which has the same key word.
    start_headless(
        "key ctrl-z\n"
        "type \"aB\\\xC3\xA9\"\n"
        "altnum 026\n"
        "key 0x1C0A\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    expect_events(got, {{Kind::Key, 0x2C1A, 4, 0, 0, 0},
                        {Kind::Key, 0x1E61, 0, 0, 0, 0},
                        {Kind::Key, 0x3042, 2, 0, 0, 0},
                        {Kind::Key, 0x2B5C, 0, 0, 0, 0},
                        {Kind::Key, 0x0082, 0, 0, 0, 0},
                        {Kind::Key, 0x001A, 0, 0, 0, 0},
                        {Kind::Key, 0x1C0A, 0, 0, 0, 0},
                        {Kind::Quit, 0, 0, 0, 0, 0}});
    EXPECT_EQ(host::quit_status(), 0);
    // Only the order of the time stamps is checked: events made in the same millisecond may share
    // one.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].time_ms, got[i - 1].time_ms);
}

TEST_F(DisplayTest, MouseCommandsBecomeMouseEvents) {
    start_headless(
        "move 5 6\n"
        "click 7 8 2\n"
        "drag 0 1 16 1\n"
        "press 3 3\n"
        "move 4 4\n"
        "release\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    const Kind M = Kind::Mouse;
    // A click first moves the pointer with the button up, then sends one down and one up for each
    // count, all at the same place.
    std::vector<Expected> want = {
        {M, 0, 0, 5, 6, 0}, {M, 0, 0, 7, 8, 0},
        {M, 0, 0, 7, 8, 1}, {M, 0, 0, 7, 8, 0},  // a double click
        {M, 0, 0, 7, 8, 1}, {M, 0, 0, 7, 8, 0},
        {M, 0, 0, 0, 1, 0}, {M, 0, 0, 0, 1, 1},  // the drag: down at the start,
    };
    // The drag from x 0 to x 16 is made in eight steps of 16 / 8 = 2 pixels, so the button-down
    // positions run 2, 4, up to 16, while y stays 1.
    for (int i = 1; i <= 8; ++i) want.push_back({M, 0, 0, static_cast<int16_t>(2 * i), 1, 1});
    want.push_back({M, 0, 0, 16, 1, 0});  // up at the end
    want.push_back({M, 0, 0, 3, 3, 0});   // press moves there first
    want.push_back({M, 0, 0, 3, 3, 1});
    want.push_back({M, 0, 0, 4, 4, 1});  // moving with the button held
    want.push_back({M, 0, 0, 4, 4, 0});  // release where the pointer is
    want.push_back({Kind::Quit, 0, 0, 0, 0, 0});
    expect_events(got, want);
}

TEST_F(DisplayTest, TheScriptWaitsUntilTheProgramTookEveryEvent) {
    int taken = 0;
    std::vector<int> marks;  // how many events the program had taken at each mark
    // The verb records how many events were taken when it ran, which shows where in the stream of
    // keys the script went on.
    host::register_script_verb("mark", verb(0, 0, [&](const auto&, std::string&) {
                                   marks.push_back(taken);
                                   return true;
                               }));
    start_headless("type \"abc\"\nmark\nkey Esc\nmark\n");
    // One type command queues its three keys together. Further pumping must neither add to them
    // nor reach the mark while they lie in the queue.
    host::display_pump();
    host::display_pump();
    host::display_pump();  // nobody takes the events: the script must not go on
    EXPECT_EQ(host::events().size(), 3u);
    EXPECT_TRUE(marks.empty());
    // Bounded, so a script that never goes on fails the comparison below instead of hanging. Only
    // keys are popped and counted; a Quit ends the loop through the flag.
    for (int i = 0; i < 100 && !host::quit_requested(); ++i) {
        host::display_wait(2000);
        if (!host::events().empty() && host::events().front().kind == Kind::Key) {
            host::events().pop();  // one event per wait, as a program takes them
            ++taken;
        }
    }
    // The first mark sees the three typed keys taken and the second sees Esc as well. A lower
    // number would mean that the script ran ahead of the program.
    EXPECT_EQ(marks, (std::vector<int>{3, 4}));
}

// After a paste, the script's next step waits until the program has taken
// every pasted key, whatever waits meanwhile, except a modal waiting for
// its input: the paste waits for the accessory, and the modal for the step.
// A held step adds no deadline: the wait sleeps, it does not turn at 0 ms.
struct WaitAfterAPaste {
    const char* what;
    // A plain function pointer, so the waits in the table capture nothing and set the state they
    // need themselves.
    void (*wait)();
    const char* typed;  // in the order the program takes the keys
};

// The flag given to display_paste_first tells whether a paste goes before the script's next step,
// yet with it false an ordinary display_wait still holds the x back. Only display_wait_modal lets
// it through, hence the one "xab". The port's wait has a condition that never comes true, so it
// lasts its full 50 ms.
const WaitAfterAPaste waits_after_a_paste[] = {
    {"the accessory's event wait",
     [] {
         host::display_paste_first(true);
         host::display_wait(50);
     },
     "abx"},
    {"a modal's wait for a double click",
     [] {
         host::display_paste_first(false);
         host::display_wait(50);
     },
     "abx"},
    {"a port's wait to send", [] { host::wait_until(50, [] { return false; }); }, "abx"},
    {"a modal's wait for input",
     [] {
         host::display_paste_first(false);
         host::display_wait_modal(50);
     },
     "xab"},
};

class WaitAfterAPasteTest : public DisplayTest,
                            public testing::WithParamInterface<WaitAfterAPaste> {};

TEST_P(WaitAfterAPasteTest, HoldsTheNextStepUntilThePasteIsTakenWithoutSpinning) {
    const WaitAfterAPaste& c = GetParam();
    start_headless("paste \"ab\"\nkey x\n");
    std::string typed;
    // The low byte of a key word is its character, so the string shows the order in which the keys
    // were taken.
    auto take = [&] {
        while (!host::events().empty()) typed += static_cast<char>(host::events().pop().key & 0xFF);
    };
    c.wait();  // the paste comes: that ends the wait
    ASSERT_EQ(host::paste_waiting(), 2u);
    // Counted from here, so the polls that brought the paste are left out. A wait of 50 ms that
    // sleeps needs only a few turns, while one given a deadline of 0 ms would poll over and over.
    const uint64_t polls = host::wait_stats().polls;
    // Waits a second time only if nothing has come yet: with an event already queued, there is
    // nothing to wait for.
    if (host::events().empty()) c.wait();
    EXPECT_LE(host::wait_stats().polls - polls, 3u) << "the wait turned without sleeping";
    take();  // a modal takes what came for it
    // The accessory takes the pasted keys one at a time, then what follows.
    for (int i = 0; i < 20 && typed.size() < 3; ++i) {
        // From here on the program acts as the accessory: a pasted key is fed first, and only when
        // there is none to feed does a wait let the script take its next step. Twenty rounds are
        // ample for three keys and keep a lost key from hanging the test.
        host::display_paste_first(true);
        if (!host::paste_feed(host::events())) host::display_wait(2000);
        take();
    }
    EXPECT_EQ(typed, c.typed);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitAfterAPasteTest, testing::ValuesIn(waits_after_a_paste),
                         [](const testing::TestParamInfo<WaitAfterAPaste>& info) {
                             // Builds a legal test name: "a port's wait to send" becomes
                             // a_port_s_wait_to_send. The descriptions must stay different after
                             // that change.
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(DisplayTest, ASnapshotShowsWhatWasDrawnBeforeIt) {
    // Draws straight into the framebuffer and marks the area changed. mark_dirty takes the last
    // column and row themselves, not one past them, hence the - 1.
    auto fill = [](const std::vector<std::string>& a, std::string&) {
        int x = std::stoi(a[0]), y = std::stoi(a[1]), w = std::stoi(a[2]), h = std::stoi(a[3]);
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) host::screen().set_pixel(i, j, 1);
        host::screen().mark_dirty(x, y, x + w - 1, y + h - 1);
        return true;
    };
    host::register_script_verb("fill", verb(4, 4, fill));
    // The second rectangle covers columns 57 to 63 and rows 29 to 31, so it ends in the last pixel
    // of the screen and shows an edge that is cut off. The two snapshots also try a path without
    // quotes and one with them.
    start_headless(
        "fill 2 3 5 4\n"
        "snapshot " +
        dir_ +
        "/a.png\n"
        "fill 57 29 7 3\n"
        "snapshot \"" +
        dir_ + "/b.png\"\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    EXPECT_EQ(host::quit_status(), 0);

    auto in = [](int x, int y, int rx, int ry, int rw, int rh) {
        return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
    };
    Picture a, b;
    ASSERT_TRUE(read_png(dir_ + "/a.png", a));
    ASSERT_TRUE(read_png(dir_ + "/b.png", b));
    ASSERT_EQ(a.width, 64);
    ASSERT_EQ(a.height, 32);
    // Mismatches are counted over all 2048 pixels, so a wrong picture gives one failure with a
    // number instead of a flood of them.
    int wrong_a = 0, wrong_b = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool first = in(x, y, 2, 3, 5, 4), second = in(x, y, 57, 29, 7, 3);
            // The first picture must lack the second rectangle: it is written when its line runs,
            // not from the screen as it stands at the end.
            wrong_a += a.at(x, y) != (first ? 1 : 0);
            wrong_b += b.at(x, y) != ((first || second) ? 1 : 0);
        }
    }
    EXPECT_EQ(wrong_a, 0);
    EXPECT_EQ(wrong_b, 0);
    // The picture is not to leave a partly written file under this name once it is complete.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a.png.part"));
}

// Tried twice: a direct call only returns false and prints the reason, while from a script the
// same failure also names the line and ends the run.
TEST_F(DisplayTest, ASnapshotThatCannotBeWrittenIsReported) {
    std::string target = dir_ + "/missing/x.png";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host::display_snapshot(target));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write snapshot " + target + ": No such file"), std::string::npos)
        << err;

    testing::internal::CaptureStderr();
    start_headless("snapshot " + target + "\nkey a\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(script_path_ + ":1: snapshot " + target + " failed"), std::string::npos)
        << err;
    EXPECT_EQ(host::quit_status(), 2);
    ASSERT_EQ(got.size(), 1u);  // the key after it never came
    EXPECT_EQ(got[0].kind, Kind::Quit);
}

// What is at a snapshot's path, as far as the tests below care.
struct Node {
    mode_t type = 0;
    dev_t rdev = 0;
    off_t size = 0;
};

Node node_at(const std::string& path) {
    // lstat describes a symbolic link itself. With stat, a link to a FIFO would look like the
    // FIFO, and a link to nothing like an empty path.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_rdev, st.st_size};
}

std::string contents(const std::string& path) {
    // Binary mode gives the bytes as they are. A file that cannot be opened reads as an empty
    // string, so compare with contents known not to be empty.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_names(const std::string& dir) {
    // The order of a directory listing is not defined, so the names are sorted to let two listings
    // be compared directly.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A snapshot creates or replaces a writable regular file, nothing else: whatever
// else is at the path stays as it was, and the script ends with status 2.
TEST_F(DisplayTest, ASnapshotOntoAnythingButARegularFileIsRefusedAndLeavesItAlone) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        const char* reason;
    };
    // The target of the link case. It lies beside the path under test, so clearing that path
    // between the cases leaves it in place.
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         "it is a FIFO"},
        // The same numbers as /dev/null, made in the test's own folder.
        {"a device node",
         [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "it is a device"},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
         "it is a folder"},
        {"a link to a FIFO",
         [&fifo](const std::string& p) { return ::symlink(fifo.c_str(), p.c_str()) == 0; },
         "it is a symbolic link"},
        {"a link to nothing",
         [this](const std::string& p) {
             return ::symlink((dir_ + "/elsewhere/new.png").c_str(), p.c_str()) == 0;
         },
         "it is a symbolic link"},
        {"a read-only file",
         [](const std::string& p) {
             // The temporary stream is closed at the end of this statement, so the text is in the
             // file before chmod takes the write permission away.
             std::ofstream(p) << "kept";
             return ::chmod(p.c_str(), 0444) == 0;
         },
         "it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir_ + "/target";
        // The cases share one path. Removing a link this way removes the link and not what it
        // points to.
        std::filesystem::remove_all(target);
        if (!c.make(target)) {
            // Only a lack of privilege may skip a case; any other reason for not making the node
            // is a failure.
            ASSERT_EQ(errno, EPERM) << "cannot make " << c.name;
            continue;  // mknod needs privileges this run lacks
        }
        const Node before = node_at(target);
        host::display_test::reset();  // the case before ended in a quit
        start_headless("snapshot " + target + "\nkey a\n");
        // Listed after the start, which has written the script file, so that file is in both
        // listings and only something the snapshot left behind would differ.
        const std::vector<std::string> names = folder_names(dir_);
        testing::internal::CaptureStderr();
        std::vector<InputEvent> got;
        ASSERT_TRUE(run_until_quit(got));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot write snapshot " + target + ": " + c.reason), std::string::npos)
            << err;
        EXPECT_EQ(host::quit_status(), 2);
        const Node after = node_at(target);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.rdev, before.rdev);
        EXPECT_EQ(folder_names(dir_), names);  // no temporary file left behind
    }
}

// A snapshot lands at its own path only: a file is replaced with its
// permissions kept, and neither a link to a file elsewhere, a link to
// nothing (which would create a file in another folder) nor a read-only
// file is ever written.
TEST_F(DisplayTest, ASnapshotReplacesARegularFileButNothingALinkLeadsTo) {
    // The old contents are no PNG, so reading a picture back proves that the file was really
    // replaced.
    const std::string file = write_file("old.png", "not a picture");
    // A new file seldom gets mode 0640 by default, so finding it afterwards shows that the old
    // permissions were carried over.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(host::display_snapshot(file));
    Picture p;
    ASSERT_TRUE(read_png(file, p));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A folder of its own for the link targets: anything written through a link would show up in
    // its listing.
    ASSERT_EQ(::mkdir((dir_ + "/elsewhere").c_str(), 0755), 0);
    const std::string other = dir_ + "/elsewhere/other.png";
    std::ofstream(other) << "someone else's";
    const std::string read_only = write_file("kept.png", "kept");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    ASSERT_EQ(::symlink(other.c_str(), (dir_ + "/link.png").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ + "/elsewhere/new.png").c_str(), (dir_ + "/dangling.png").c_str()),
              0);
    for (const char* name : {"link.png", "dangling.png", "kept.png"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(host::display_snapshot(dir_ + "/" + name));
        // Ends the capture, since GoogleTest allows only one at a time and the next round starts
        // another. The messages themselves are not checked here.
        testing::internal::GetCapturedStderr();
    }
    // The link must still be a link: replacing it by a picture would be wrong even with its target
    // untouched.
    EXPECT_EQ(node_at(dir_ + "/link.png").type, S_IFLNK);
    EXPECT_EQ(contents(other), "someone else's");
    EXPECT_EQ(contents(read_only), "kept");
    ASSERT_EQ(::stat(read_only.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(folder_names(dir_ + "/elsewhere"), (std::vector<std::string>{"other.png"}));
    // The names are in byte order, as folder_names sorts them. There is no script file among them
    // because this test never starts one, and no temporary file may show up either.
    EXPECT_EQ(folder_names(dir_), (std::vector<std::string>{"dangling.png", "elsewhere", "kept.png",
                                                            "link.png", "old.png"}));
}

TEST_F(DisplayTest, AFailingVerbStopsTheRunWithItsLineAndStatusTwo) {
    host::register_script_verb("button", verb(1, 1, [](const auto& args, std::string& error) {
                                   // The verb supplies just the reason; the file name and line
                                   // number in front of it are added when the run reports it.
                                   error = "no button '" + args[0] + "' on the screen";
                                   return false;
                               }));
    testing::internal::CaptureStderr();
    start_headless("key a\nbutton Nope\nkey b\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(script_path_ + ":2: no button 'Nope' on the screen"), std::string::npos)
        << err;
    EXPECT_EQ(host::quit_status(), 2);
    // The key before the failing line had already been delivered and stays valid. The one after it
    // never comes, and a single Quit closes the run.
    expect_events(got, {{Kind::Key, 0x1E61, 0, 0, 0, 0}, {Kind::Quit, 0, 0, 0, 0, 0}});
}

TEST_F(DisplayTest, TheEndOfTheScriptQueuesOneQuit) {
    // An explicit quit ends the script early, so the last key is never sent, and it must not add a
    // second Quit to the one that ends every script.
    start_headless("key a\nquit\nkey b\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    expect_events(got, {{Kind::Key, 0x1E61, 0, 0, 0, 0}, {Kind::Quit, 0, 0, 0, 0, 0}});
    // run_until_quit has taken the Quit, so a wait that queued another one would leave it here to
    // be seen.
    host::display_wait(-1);  // returns at once after a quit
    host::display_wait(-1);
    EXPECT_TRUE(host::events().empty());  // Quit is queued once
    EXPECT_EQ(host::quit_status(), 0);
}

TEST_F(DisplayTest, WithoutAScriptOnlyAnEndlessWaitQuits) {
    host::Config config;
    config.headless = true;
    host::display_init(config);
    host::display_start_script();
    // A wait with a time limit comes back by itself, so having no input is no reason to quit.
    host::display_wait(5);
    EXPECT_FALSE(host::quit_requested());
    EXPECT_TRUE(host::events().empty());
    // With neither a script nor a user, an endless wait could never be answered. It ends the
    // program with a Quit instead of hanging.
    host::display_wait(-1);
    EXPECT_TRUE(host::quit_requested());
    ASSERT_EQ(host::events().size(), 1u);
    EXPECT_EQ(host::events().front().kind, Kind::Quit);
}

TEST_F(DisplayTest, AWaitHoldsTheScriptForItsTime) {
    bool marked = false;
    host::register_script_verb("mark", verb(0, 0, [&](const auto&, std::string&) {
                                   marked = true;
                                   return true;
                               }));
    // Ten minutes, far longer than the test may run, so the mark could be reached only if the hold
    // were not kept.
    start_headless("wait 600000\nmark\n");
    host::display_wait(20);
    EXPECT_TRUE(host::events().empty());
    EXPECT_FALSE(marked);
    // Checked besides the missing mark: time left on the clock shows that the script is held, not
    // finished or stopped by an error.
    EXPECT_GT(host::display_test::script_ms_until_next(), 0);
    EXPECT_FALSE(host::quit_requested());
}

// ---------------------------------------------------------------------------
// await-text: the script holds until the screen shows a text

// The glyphs of text drawn on the screen with their top left at (x, top),
// as the VDI draws them in replace mode.
void draw_text(int x, int top, const std::string& text) {
    // Each glyph has 16 rows of one byte, with the leftmost pixel in the highest bit, so column c
    // is found by shifting right by 7 - c. Clear bits are written too, which is why a text drawn
    // over an older one replaces it fully. Three characters at x 3 cover columns 3 to 26.
    const host::SystemFont& font = host::system_font();
    host::Framebuffer& fb = host::screen();
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c)
                fb.set_pixel(x + 8 * static_cast<int>(i) + c, top + r,
                             (font.glyphs[static_cast<unsigned char>(text[i])][r] >> (7 - c)) & 1);
    fb.mark_dirty(x, top, x + 8 * static_cast<int>(text.size()) - 1, top + 15);
}

TEST_F(DisplayTest, AwaitTextHoldsUntilTheScreenShowsItsTextWherever) {
    bool marked = false;
    host::register_script_verb("mark", verb(0, 0, [&](const auto&, std::string&) {
                                   marked = true;
                                   return true;
                               }));
    // The script file holds UTF-8, whereas the screen shows the system font's own codes, so the
    // two bytes C3 A9 must be matched against glyph 0x82. The 60000 ms are only a limit that the
    // test should never reach.
    start_headless("await-text \"h\xC3\xA9!\" 60000\nmark\n");  // 0x82 on the screen
    host::display_wait(20);
    EXPECT_FALSE(marked);
    draw_text(3, 9, "h\x82?");  // close, but not the text
    host::display_wait(20);     // the verb is asked every few ms
    EXPECT_FALSE(marked) << "went on for a text that is not on the screen";
    // Drawn over the wrong text at the same place, so only the last character changes. The odd
    // position makes the search look at every pixel offset and not just at character cells.
    draw_text(3, 9, "h\x82!");  // at no byte boundary, off the 16-pixel rows
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    EXPECT_TRUE(marked);
    EXPECT_EQ(host::quit_status(), 0);
}

TEST_F(DisplayTest, AwaitTextFailsTheRunWithItsLineAndTextWhenTheTextNeverShows) {
    bool marked = false;
    host::register_script_verb("mark", verb(0, 0, [&](const auto&, std::string&) {
                                   marked = true;
                                   return true;
                               }));
    // Differs from the awaited text in the last letter only, so a match on the beginning of the
    // text would be caught.
    draw_text(0, 0, "hello");
    testing::internal::CaptureStderr();
    // The limit of 50 ms has to run out, which keeps the test short. The key before it shows that
    // the failing line is numbered within the whole script.
    start_headless("key a\nawait-text \"hellp\" 50\nmark\n");
    std::vector<InputEvent> got;
    ASSERT_TRUE(run_until_quit(got));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(script_path_ + ":2: await-text: \"hellp\" did not show within 50 ms"),
              std::string::npos)
        << err;
    // A text that never shows is a failed step like any other: the lines after it do not run and
    // the status is 2.
    EXPECT_FALSE(marked);
    EXPECT_EQ(host::quit_status(), 2);
}

TEST_F(DisplayTest, AwaitTextLinesAreCheckedBeforeAnythingRuns) {
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        // One fault per line, so each must be reported under its own number. Nine characters of 8
        // pixels need 72, more than the 64 the screen has, and such a text could never be found. A
        // limit of 0 is allowed.
        start_headless(
            "await-text\n"
            "await-text \"\"\n"
            "await-text \"123456789\"\n"  // the 64-pixel screen holds 8
            "await-text \"\xE2\x82\xAC\"\n"
            "await-text ok 5s\n"
            "await-text ok 1 2\n"
            "await-text ok 0\n");  // the last is good: a look, no waiting
    } catch (const host::QuitRequested& q) {
        thrown = true;
        EXPECT_EQ(q.status, 2);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(thrown);
    for (const char* said :
         {":1: await-text takes 1 to 2 arguments, not 0", ":2: await-text: the text is empty",
          ":3: await-text: the text is wider than the screen (8 characters)",
          ":4: await-text: character U+20AC cannot show", ":5: await-text: MS '5s' is not a number",
          ":6: await-text takes 1 to 2 arguments, not 3"})
        EXPECT_NE(err.find(script_path_ + said), std::string::npos) << said << "\n" << err;
    // The good last line must not be reported along with the bad ones.
    EXPECT_EQ(err.find(":7:"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------
// The quit flag

class QuitSignalTest : public DisplayTest, public testing::WithParamInterface<int> {};

// The script is held for ten minutes, so neither its end nor another event can be what brings the
// Quit; only the signal can.
TEST_P(QuitSignalTest, SetsTheFlagAndTheNextWaitReturnsWithQuit) {
    start_headless("wait 600000\n");
    host::display_wait(0);
    ASSERT_FALSE(host::quit_requested());
    // raise returns only after the handler has run on this thread, so the flag can be checked at
    // once without waiting.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_TRUE(host::quit_requested());
    host::display_wait(-1);
    ASSERT_EQ(host::events().size(), 1u);
    EXPECT_EQ(host::events().pop().kind, Kind::Quit);
    // Being told to stop by a signal counts as an ordinary end, not as a failed run.
    EXPECT_EQ(host::quit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, testing::Values(SIGTERM, SIGHUP, SIGINT));

// Whether a thread is blocked in poll or ppoll (its system call, from /proc).
bool sleeping_in_poll(pid_t tid) {
    // The file starts with the number of the system call the thread is blocked in. While the
    // thread is running it holds a word instead, the number cannot be read, and the answer is no.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    // Which of the two calls appears depends on how the C library carries out the wait, so both
    // count.
    return number == SYS_poll || number == SYS_ppoll;
}

TEST_F(DisplayTest, ASignalWakesAWaitThatTheScriptHolds) {
    // The hold must outlast the sender, which gives up looking after 500 rounds of 10 ms, about 5
    // seconds, and raises the signal anyway. With 20 seconds there is still time left when the
    // wait is woken.
    start_headless("wait 20000\n");
    host::display_wait(0);  // the hold begins
    const pid_t waiter = ::gettid();
    // The signal is sent only once the waiter is seen asleep. Sent earlier, it would set the flag
    // before the wait began and prove nothing about waking it.
    std::thread sender([waiter] {
        for (int i = 0; i < 500 && !sleeping_in_poll(waiter); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::raise(SIGTERM);  // handled on this thread: the waiter is not interrupted
    });
    host::display_wait(-1);
    // The thread is joined before any check that could leave the test, since destroying a thread
    // that is still joinable ends the process.
    sender.join();
    EXPECT_TRUE(host::quit_requested());
    // Had the handler not woken it, the wait would have slept out the hold.
    EXPECT_GT(host::display_test::script_ms_until_next(), 0);
    ASSERT_FALSE(host::events().empty());
    EXPECT_EQ(host::events().front().kind, Kind::Quit);
}

// A run that has failed with status 2 often goes on to an ordinary quit while it shuts down; that
// later 0 must not hide the failure.
TEST_F(DisplayTest, TheFirstQuitStatusIsKept) {
    host::request_quit(2);
    host::request_quit(0);
    EXPECT_EQ(host::quit_status(), 2);
}

}  // namespace
