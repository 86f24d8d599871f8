// Index
//   Words and numbers      splitting lines, strict numbers
//   Key names              "Return", "ctrl-z", "0x1C0D" ... into key words
//   Built-in commands      one parser per verb, in a table
//   Loading                reading and checking the whole file
//   Running                one handler per kind of step
#include "host/display/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "host/display/keymap.h"

namespace host::script {

namespace {

// ---------------------------------------------------------------------------
// Words and numbers

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Changes only the letters A to Z, so the bytes of UTF-8 characters pass unchanged. The length
// stays the same, which lets parse_key_name use an offset found in the lowered copy on the
// original text.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// Accepts one optional minus sign and then decimal digits only: no plus sign, blanks or hex. Both
// limits are inclusive, and out is written only on success, so a caller's default survives a
// failure.
bool parse_int(const std::string& text, long low, long high, const char* what, long& out,
               std::string& error) {
    std::size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    long v = 0;
    if (i >= text.size()) {
        error = std::string(what) + " " + quoted(text) + " is not a number";
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            error = std::string(what) + " " + quoted(text) + " is not a number";
            return false;
        }
        // At the break below v is at most 1000000009, which still fits a 32-bit long. The break
        // counts on low and high lying within 100000000 of zero, so that the range check then
        // refuses the number.
        v = v * 10 + (text[i] - '0');
        if (v > 100000000) break;  // far out of every range; stop before overflow
    }
    if (negative) v = -v;
    if (v < low || v > high) {
        error = std::string(what) + " " + quoted(text, 0) + " is out of range (" +
                std::to_string(low) + ".." + std::to_string(high) + ")";
        return false;
    }
    out = v;
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// Key names

struct NamedKey {
    const char* name;
    SDL_Scancode key;
};

// Names must be lower case here, because parse_key_name compares them with the lowered input.
// Several names may share a key: "enter" is the main Return key, while "kpenter" is the one on the
// keypad.
constexpr NamedKey named_keys[] = {
    {"return", SDL_SCANCODE_RETURN},
    {"enter", SDL_SCANCODE_RETURN},
    {"esc", SDL_SCANCODE_ESCAPE},
    {"escape", SDL_SCANCODE_ESCAPE},
    {"tab", SDL_SCANCODE_TAB},
    {"backspace", SDL_SCANCODE_BACKSPACE},
    {"space", SDL_SCANCODE_SPACE},
    {"up", SDL_SCANCODE_UP},
    {"down", SDL_SCANCODE_DOWN},
    {"left", SDL_SCANCODE_LEFT},
    {"right", SDL_SCANCODE_RIGHT},
    {"home", SDL_SCANCODE_HOME},
    {"end", SDL_SCANCODE_END},
    {"pgup", SDL_SCANCODE_PAGEUP},
    {"pageup", SDL_SCANCODE_PAGEUP},
    {"pgdn", SDL_SCANCODE_PAGEDOWN},
    {"pagedown", SDL_SCANCODE_PAGEDOWN},
    {"ins", SDL_SCANCODE_INSERT},
    {"insert", SDL_SCANCODE_INSERT},
    {"del", SDL_SCANCODE_DELETE},
    {"delete", SDL_SCANCODE_DELETE},
    {"f1", SDL_SCANCODE_F1},
    {"f2", SDL_SCANCODE_F2},
    {"f3", SDL_SCANCODE_F3},
    {"f4", SDL_SCANCODE_F4},
    {"f5", SDL_SCANCODE_F5},
    {"f6", SDL_SCANCODE_F6},
    {"f7", SDL_SCANCODE_F7},
    {"f8", SDL_SCANCODE_F8},
    {"f9", SDL_SCANCODE_F9},
    {"f10", SDL_SCANCODE_F10},
    {"f11", SDL_SCANCODE_F11},
    {"f12", SDL_SCANCODE_F12},
    {"kp0", SDL_SCANCODE_KP_0},
    {"kp1", SDL_SCANCODE_KP_1},
    {"kp2", SDL_SCANCODE_KP_2},
    {"kp3", SDL_SCANCODE_KP_3},
    {"kp4", SDL_SCANCODE_KP_4},
    {"kp5", SDL_SCANCODE_KP_5},
    {"kp6", SDL_SCANCODE_KP_6},
    {"kp7", SDL_SCANCODE_KP_7},
    {"kp8", SDL_SCANCODE_KP_8},
    {"kp9", SDL_SCANCODE_KP_9},
    {"kp.", SDL_SCANCODE_KP_PERIOD},
    {"kp+", SDL_SCANCODE_KP_PLUS},
    {"kp-", SDL_SCANCODE_KP_MINUS},
    {"kp*", SDL_SCANCODE_KP_MULTIPLY},
    {"kp/", SDL_SCANCODE_KP_DIVIDE},
    {"kpenter", SDL_SCANCODE_KP_ENTER},
};

struct ModifierPrefix {
    const char* prefix;
    uint16_t mod;
};

// Each prefix stands for the left-hand key where there are two, so "shift-" ends up as bit 2 of
// the modifier state, not bit 1.
constexpr ModifierPrefix modifier_prefixes[] = {
    {"shift-", KMOD_LSHIFT},
    {"ctrl-", KMOD_LCTRL},
    {"alt-", KMOD_LALT},
    {"num-", KMOD_NUM},  // NumLock on, for the keypad
};

// The caller has already seen the "0x" that is cut off here. The word goes to the program as it
// stands, without the keymap and with no modifier state: "0x1C0D" becomes key 0x1C0D with kstate
// 0.
bool parse_hex_word(const std::string& text, TypedKey& out, std::string& error) {
    std::string digits = text.substr(2);
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "key word " + quoted(text) + " is not a hex number of 1 to 4 digits";
        return false;
    }
    // stoul throws on text without digits and on overflow; the check above rules out both, and
    // four hex digits always fit the 16-bit key word.
    unsigned long v = std::stoul(digits, nullptr, 16);
    if (v == 0) {
        error = "key word 0x0000 is no key";
        return false;
    }
    out.key = static_cast<uint16_t>(v);
    out.kstate = 0;
    return true;
}

}  // namespace

// Tries a hex word first, then strips modifier prefixes, then looks for a named key and last for a
// single character. "ctrl-z" leaves "z" with Ctrl set, and key_word makes 0x2C1A of it, with
// kstate 4.
std::optional<TypedKey> parse_key_name(const std::string& name, std::string& error) {
    TypedKey typed;
    std::string low = lower(name);
    // A bare "0x" is too short for this test and ends below as an unknown key.
    if (low.size() > 2 && low.compare(0, 2, "0x") == 0) {
        if (!parse_hex_word(name, typed, error)) return std::nullopt;
        return typed;
    }
    keymap::KeyPress press;
    std::size_t at = 0;
    // Passes over the table repeat until one strips nothing, so prefixes may come in any order:
    // "alt-ctrl-del" loses "alt-" in the first pass and "ctrl-" in the second.
    for (bool again = true; again;) {
        again = false;
        for (const ModifierPrefix& m : modifier_prefixes) {
            std::size_t n = std::strlen(m.prefix);
            // Something must remain after the prefix. "ctrl--" is therefore Ctrl with the minus
            // key, while "ctrl-" alone keeps its text and is reported as unknown.
            if (low.size() > at + n && low.compare(at, n, m.prefix) == 0) {
                press.mod = static_cast<uint16_t>(press.mod | m.mod);
                at += n;
                again = true;
            }
        }
    }
    // Key names are matched in lower case, but a single character keeps its case, since "A" and
    // "a" differ by Shift.
    std::string rest = name.substr(at);
    std::string rest_low = low.substr(at);
    bool found = false;
    for (const NamedKey& k : named_keys) {
        if (rest_low == k.name) {
            press.scancode = k.key;
            found = true;
        }
    }
    bool shift = false;
    if (!found && rest.size() == 1 && keymap::us_key_for_char(rest[0], press.scancode, shift)) {
        found = true;
        // A character that needs Shift on the US layout brings it along, so "A" means the same as
        // "shift-a" and its kstate has bit 2 set.
        if (shift) press.mod = static_cast<uint16_t>(press.mod | KMOD_LSHIFT);
    }
    if (!found) {
        error = "unknown key " + quoted(name);
        return std::nullopt;
    }
    std::optional<uint16_t> key = keymap::key_word(press);
    if (!key) {
        error = "key " + quoted(name) + " types nothing";
        return std::nullopt;
    }
    typed.key = *key;
    typed.kstate = keymap::keyboard_state(press.mod);
    return typed;
}

// Splits a line into words and gives an empty list, with success, for a blank line or a pure
// comment. Quoted text has no escapes, so it cannot hold a quote itself; "" gives an empty word,
// which still counts as an argument. A carriage return is a blank, so files with CR LF line ends
// work.
bool split_script_line(const std::string& line, std::vector<std::string>& words,
                       std::string& error) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        // Only a # at the start of a word begins a comment; one inside a word or between quotes is
        // ordinary text.
        if (line[i] == '#') break;  // a comment to the end of the line
        std::string word;
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                error = "the quote opened in column " + std::to_string(i + 1) + " is not closed";
                return false;
            }
            // For a line that begins with "a b" in quotes, close is 4: the word is the 3
            // characters from index 1, and reading goes on at index 5.
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
            if (i < line.size() && !is_blank(line[i])) {
                // i is the index after the closing quote, counted from 0, which equals the quote's
                // own column counted from 1.
                error = "a blank must follow the closing quote in column " + std::to_string(i);
                return false;
            }
        } else {
            std::size_t end = i;
            while (end < line.size() && !is_blank(line[end])) ++end;
            word = line.substr(i, end - i);
            if (word.find('"') != std::string::npos) {
                error = "a quote inside the word " + quoted(word);
                return false;
            }
            i = end;
        }
        words.push_back(std::move(word));
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// Built-in commands

struct ScreenSize {
    int width, height;
};

using Args = std::vector<std::string>;
using Parser = bool (*)(const Args& args, const ScreenSize& screen, Step& step, std::string& error);

// Coordinates count from 0, so on a screen 640 wide X may be 0 to 639. args must hold two words
// from first on, which the argument count check ensures before a parser runs. x and y change only
// when both numbers are good.
bool parse_point(const Args& args, std::size_t first, const ScreenSize& screen, int& x, int& y,
                 std::string& error) {
    long vx = 0, vy = 0;
    if (!parse_int(args[first], 0, screen.width - 1, "X", vx, error)) return false;
    if (!parse_int(args[first + 1], 0, screen.height - 1, "Y", vy, error)) return false;
    x = static_cast<int>(vx);
    y = static_cast<int>(vy);
    return true;
}

bool parse_key(const Args& args, const ScreenSize&, Step& step, std::string& error) {
    std::optional<TypedKey> k = parse_key_name(args[0], error);
    if (!k) return false;
    step.keys.push_back(*k);
    return true;
}

// The whole text becomes one step, so run_step queues its keys together. One character that cannot
// be typed refuses the line, unlike paste_text, which leaves such characters out and goes on.
bool parse_type(const Args& args, const ScreenSize&, Step& step, std::string& error) {
    std::vector<char32_t> chars;
    if (!keymap::utf8_decode(args[0], chars)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    for (char32_t c : chars) {
        std::optional<uint16_t> key = keymap::text_key_word(c);
        if (!key) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            error = std::string("character ") + code + " cannot be typed (not in code page 437)";
            return false;
        }
        TypedKey typed{*key, 0};
        SDL_Scancode sc;
        bool shift = false;
        // Only ASCII is looked up, because the cast to char would cut a larger code point down to
        // another character: U+0141 could pass for "A". The lookup serves only to learn whether
        // Shift is held; the key word itself comes from text_key_word.
        if (c < 0x80 && keymap::us_key_for_char(static_cast<char>(c), sc, shift) && shift)
            typed.kstate = 0x02;
        step.keys.push_back(typed);
    }
    return true;
}

// Typed through the real Alt+keypad path, so the script gets what a
// keyboard would.
bool parse_altnum(const Args& args, const ScreenSize&, Step& step, std::string& error) {
    const std::string& n = args[0];
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) {
        error = "altnum needs a number of 1 to 3 digits, not " + quoted(n);
        return false;
    }
    // A translator of its own plays Alt down, the digits and Alt up. The number counts modulo 256:
    // "65" gives key word 0x0041, and "300" gives 0x002C, since 300 - 256 is 44.
    keymap::KeyTranslator translator;
    keymap::KeyPress alt;
    alt.scancode = SDL_SCANCODE_LALT;
    alt.mod = KMOD_LALT;
    // Alt has to go down before the digits, because the translator collects them only from that
    // moment.
    translator.press(alt);
    for (char d : n) {
        keymap::KeyPress digit;
        // SDL numbers the keypad 1 to 9 and puts 0 after the 9, so 0 cannot be reached by counting
        // down from 1.
        digit.scancode =
            d == '0' ? SDL_SCANCODE_KP_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (d - '1'));
        digit.mod = KMOD_LALT;
        translator.press(digit);
    }
    // The key word comes only with Alt's release, and the state passed is the one after it, with
    // no modifier held. That is also why the step's kstate is 0.
    std::optional<uint16_t> key = translator.release(SDL_SCANCODE_LALT, KMOD_NONE);
    if (!key) {
        error = "altnum " + n + " types nothing (its remainder by 256 is 0)";
        return false;
    }
    step.keys.push_back({*key, 0});
    return true;
}

bool parse_optional_point(const Args& args, const ScreenSize& screen, Step& step,
                          std::string& error) {
    if (args.size() == 1) {
        error = "give both X and Y, or neither";
        return false;
    }
    if (args.empty()) return true;
    return parse_point(args, 0, screen, step.x, step.y, error);
}

bool parse_move(const Args& args, const ScreenSize& screen, Step& step, std::string& error) {
    return parse_point(args, 0, screen, step.x, step.y, error);
}

// COUNT is 1 when left out and at most 3; it is the number of press and release pairs.
bool parse_click(const Args& args, const ScreenSize& screen, Step& step, std::string& error) {
    if (!parse_point(args, 0, screen, step.x, step.y, error)) return false;
    long count = 1;
    if (args.size() == 3 && !parse_int(args[2], 1, 3, "COUNT", count, error)) return false;
    step.count = static_cast<int>(count);
    return true;
}

bool parse_drag(const Args& args, const ScreenSize& screen, Step& step, std::string& error) {
    return parse_point(args, 0, screen, step.x, step.y, error) &&
           parse_point(args, 2, screen, step.x2, step.y2, error);
}

// The limit is one hour. It also keeps the wait far below 2^31 ms, which the signed time
// comparison in Script::advance needs.
bool parse_wait(const Args& args, const ScreenSize&, Step& step, std::string& error) {
    long ms = 0;
    if (!parse_int(args[0], 0, 3600000, "MS", ms, error)) return false;
    step.ms = static_cast<uint32_t>(ms);
    return true;
}

bool parse_snapshot(const Args& args, const ScreenSize&, Step& step, std::string& error) {
    if (args[0].empty()) {
        error = "snapshot needs a file name";
        return false;
    }
    step.name = args[0];
    return true;
}

// For a verb without arguments; the count check has already refused any that were given.
bool parse_nothing(const Args&, const ScreenSize&, Step&, std::string&) { return true; }

struct Builtin {
    const char* verb;
    int min_args, max_args;
    Step::Kind kind;
    Parser parse;
};

// The table is searched before the registered verbs, so a registered verb with one of these names
// would not be reached. Names must be lower case, as the word from the script is lowered before
// the comparison.
constexpr Builtin builtins[] = {
    {"key", 1, 1, Step::Kind::Keys, parse_key},
    {"type", 1, 1, Step::Kind::Keys, parse_type},
    {"altnum", 1, 1, Step::Kind::Keys, parse_altnum},
    {"move", 2, 2, Step::Kind::Move, parse_move},
    {"press", 0, 2, Step::Kind::Press, parse_optional_point},
    {"release", 0, 2, Step::Kind::Release, parse_optional_point},
    {"click", 2, 3, Step::Kind::Click, parse_click},
    {"drag", 4, 4, Step::Kind::Drag, parse_drag},
    {"wait", 1, 1, Step::Kind::Wait, parse_wait},
    {"snapshot", 1, 1, Step::Kind::Snapshot, parse_snapshot},
    {"quit", 0, 0, Step::Kind::Quit, parse_nothing},
};

}  // namespace

bool is_builtin_verb(const std::string& verb) {
    std::string name = lower(verb);
    for (const Builtin& b : builtins)
        if (name == b.verb) return true;
    return false;
}

namespace {

// Gives, for example, "click takes 2 to 3 arguments, not 1" or "key takes 1 argument, not 2".
std::string count_error(const std::string& verb, int min_args, int max_args, std::size_t got) {
    std::string want = min_args == max_args
                           ? std::to_string(min_args)
                           : std::to_string(min_args) + " to " + std::to_string(max_args);
    return verb + " takes " + want + (max_args == 1 ? " argument" : " arguments") + ", not " +
           std::to_string(got);
}

bool check_count(const std::string& verb, int min_args, int max_args, std::size_t got,
                 std::string& error) {
    // The limits must not be negative: the cast would turn -1 into a huge number.
    if (got >= static_cast<std::size_t>(min_args) && got <= static_cast<std::size_t>(max_args))
        return true;
    error = count_error(verb, min_args, max_args, got);
    return false;
}

// One line into a step; false and a message when it is wrong.
bool parse_command(const std::vector<std::string>& words,
                   const std::map<std::string, ScriptVerb>& verbs, const ScreenSize& screen,
                   Step& step, std::string& error) {
    // words must not be empty; Script::load skips blank lines before it calls this. Verbs are
    // looked up by the lowered name, so the keys of verbs have to be lower case to be found.
    std::string verb = lower(words[0]);
    Args args(words.begin() + 1, words.end());
    for (const Builtin& b : builtins) {
        if (verb != b.verb) continue;
        if (!check_count(verb, b.min_args, b.max_args, args.size(), error)) return false;
        step.kind = b.kind;
        if (b.parse(args, screen, step, error)) return true;
        error = verb + ": " + error;
        return false;
    }
    auto it = verbs.find(verb);
    if (it == verbs.end()) {
        error = "unknown command " + quoted(words[0]);
        return false;
    }
    if (!check_count(verb, it->second.min_args, it->second.max_args, args.size(), error))
        return false;
    // The verb's own check runs at load time, before the arguments are moved into the step below.
    if (it->second.check && !it->second.check(args, error)) {
        error = verb + ": " + error;
        return false;
    }
    step.kind = Step::Kind::Verb;
    step.name = verb;
    // The step keeps its own copy of the handler, so it does not depend on the map once the script
    // is loaded.
    step.verb = it->second;
    step.args = std::move(args);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading

namespace {

// The whole script, from a regular file or from standard input ("-"), at
// most kMaxScriptBytes: a device that never ends (/dev/zero) or a FIFO that
// nobody writes must not hold the start or fill the memory.
bool read_script_file(const std::string& path, std::string& out, std::string& why) {
    const bool from_stdin = path == "-";
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the file type
    // check below can refuse it. Without the flag the open itself would block.
    int fd = from_stdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::string("cannot read the script: ") + std::strerror(errno);
        return false;
    }
    // Every exit after the open goes through here, so the descriptor is closed once; standard
    // input is not ours to close.
    auto done = [&](bool ok) {
        if (!from_stdin) ::close(fd);
        return ok;
    };
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so what is checked is what is
    // read even if the path changes meanwhile.
    if (!from_stdin && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        why = "the script is not a regular file (use - to read it from standard input)";
        return done(false);
    }
    // Refuses a long file before reading any of it. The read loop still needs its own check, since
    // standard input gives no size beforehand and a file can grow.
    if (!from_stdin && st.st_size > static_cast<off_t>(kMaxScriptBytes)) {
        why = "the script is longer than " + std::to_string(kMaxScriptBytes / (1024 * 1024)) +
              " MiB, the most a script may be";
        return done(false);
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Standard input may have been left non-blocking by whoever shares it. Sleeping in poll
        // until there is input avoids a busy loop.
        if (n < 0 && errno == EAGAIN && from_stdin) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n < 0) {
            // The message is built before done closes the descriptor, because close may change
            // errno.
            why = std::string("cannot read the script: ") + std::strerror(errno);
            return done(false);
        }
        if (n == 0) break;
        // Checked before appending, so out never holds more than kMaxScriptBytes.
        if (out.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
            why = "the script is longer than " + std::to_string(kMaxScriptBytes / (1024 * 1024)) +
                  " MiB, the most a script may be";
            return done(false);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return done(true);
}

}  // namespace

Script::Script() = default;
Script::~Script() = default;
Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;

// Drops any earlier script and checks the whole file, adding one message for each bad line instead
// of stopping at the first. A script with a bad line keeps no steps, so nothing of it runs. An
// empty script loads successfully.
bool Script::load(const std::string& path, const std::map<std::string, ScriptVerb>& verbs,
                  int width, int height, bool quit_at_end, std::vector<std::string>& errors) {
    *this = Script();
    path_ = path;
    quit_at_end_ = quit_at_end;
    std::string all;
    std::string why;
    if (!read_script_file(path, all, why)) {
        errors.push_back(shown_path(path) + ": " + why);
        return false;
    }
    // The caller's list may already hold messages; only those added from here on count against
    // this script.
    std::size_t errors_before = errors.size();
    ScreenSize screen{width, height};
    std::istringstream in(all);
    all.clear();
    std::string text;
    std::vector<std::string> words;
    for (int line = 1; std::getline(in, text); ++line) {
        std::string error;
        Step step;
        // Blank and comment lines count too, so the number matches the line in the file, at run
        // time as well.
        step.line = line;
        if (!split_script_line(text, words, error) ||
            (!words.empty() && !parse_command(words, verbs, screen, step, error))) {
            errors.push_back(shown_path(path) + ":" + std::to_string(line) + ": " + error);
            continue;
        }
        if (!words.empty()) steps_.push_back(std::move(step));
    }
    loaded_ = errors.size() == errors_before;
    if (!loaded_) steps_.clear();
    return loaded_;
}

// ---------------------------------------------------------------------------
// Running

void Script::push_mouse(EventQueue& queue, int x, int y, uint16_t buttons) {
    // The position and buttons are remembered, because a later press or release without a point
    // happens where the pointer was left, and a move keeps the button as it is.
    mouse_x_ = x;
    mouse_y_ = y;
    buttons_ = buttons;
    InputEvent e;
    e.kind = InputEvent::Kind::Mouse;
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.buttons = buttons;
    // time_ms is still 0 here, so the queue stamps the event.
    queue.push(e);
}

// Carries out one step without sleeping. Input goes onto the queue as a whole, and false means a
// failure that has been reported on standard error; advance then ends the run.
bool Script::run_step(const Step& step, EventQueue& queue, uint32_t now_ms) {
    // The pointer travels first, with the buttons unchanged, so the press or release happens at
    // the new place. No extra event is sent when the pointer is there already.
    auto moved_to_step = [&] {
        if (step.x >= 0 && (step.x != mouse_x_ || step.y != mouse_y_))
            push_mouse(queue, step.x, step.y, buttons_);
    };
    switch (step.kind) {
        case Step::Kind::Keys:
            for (const TypedKey& k : step.keys) {
                InputEvent e;
                e.kind = InputEvent::Kind::Key;
                e.key = k.key;
                e.kstate = k.kstate;
                queue.push(e);
            }
            return true;
        case Step::Kind::Move: push_mouse(queue, step.x, step.y, buttons_); return true;
        case Step::Kind::Press:
            moved_to_step();
            push_mouse(queue, mouse_x_, mouse_y_, static_cast<uint16_t>(buttons_ | 1));
            return true;
        case Step::Kind::Release:
            moved_to_step();
            push_mouse(queue, mouse_x_, mouse_y_, static_cast<uint16_t>(buttons_ & ~1));
            return true;
        case Step::Kind::Click:
            // The pointer arrives with all buttons up, then each click adds a press and a release:
            // a count of 2 gives 5 events.
            push_mouse(queue, step.x, step.y, 0);
            for (int i = 0; i < step.count; ++i) {
                push_mouse(queue, step.x, step.y, 1);
                push_mouse(queue, step.x, step.y, 0);
            }
            return true;
        case Step::Kind::Drag: {
            push_mouse(queue, step.x, step.y, 0);
            push_mouse(queue, step.x, step.y, 1);
            // Multiplying before dividing makes the last point land exactly on the target. A drag
            // from X 10 to 50 passes 15, 20, 25 and so on to 50; one of 5 pixels moves by 0, 1, 1,
            // 2, 3, 3, 4, 5.
            const int steps = 8;  // a few points between, as a hand would pass
            for (int i = 1; i <= steps; ++i)
                push_mouse(queue, step.x + (step.x2 - step.x) * i / steps,
                           step.y + (step.y2 - step.y) * i / steps, 1);
            // The button goes up at the end point in an event of its own, after the last move with
            // it held.
            push_mouse(queue, step.x2, step.y2, 0);
            return true;
        }
        case Step::Kind::Wait:
            // Only notes the deadline; advance holds back the next step until it has passed, and
            // the program runs on meanwhile. The sum may wrap around, which the comparison there
            // allows for.
            holding_ = true;
            hold_until_ = now_ms + step.ms;
            return true;
        case Step::Kind::Snapshot:
            if (display_snapshot(step.name)) return true;
            std::fprintf(stderr, "%s:%d: snapshot %s failed\n", shown_path(path_).c_str(),
                         step.line, shown_path(step.name).c_str());
            return false;
        case Step::Kind::Quit: request_quit(0); return true;
        case Step::Kind::Verb: {
            std::string error;
            // A handler without a run function counts as failed, and a failure without a message
            // gets a general one.
            if (step.verb.run && step.verb.run(step.args, error)) return true;
            if (error.empty()) error = step.name + " failed";
            std::fprintf(stderr, "%s:%d: %s\n", shown_path(path_).c_str(), step.line,
                         error.c_str());
            return false;
        }
    }
    return false;
}

// Runs steps until one puts input on the queue, a wait or an unready verb holds the script, or a
// quit is asked for. Because the queue must be empty, a step sees the program after it took the
// input of the steps before. Pasted keys still waiting hold the script too, unless past_paste is
// set.
void Script::advance(EventQueue& queue, uint32_t now_ms, bool past_paste) {
    while (loaded_ && !quit_requested() && queue.empty() && (past_paste || paste_waiting() == 0)) {
        if (holding_) {
            // The signed difference stays right when the millisecond clock wraps: with a deadline
            // of 0x10 and a clock at 0xFFFFFFF0 it is 32, so the wait goes on for 32 ms.
            if (static_cast<int32_t>(hold_until_ - now_ms) > 0) return;
            holding_ = false;
        }
        // Tested after the hold, so a wait on the last line runs its full time before the quit.
        if (finished()) {
            if (quit_at_end_) request_quit(0);
            return;
        }
        const Step& waiting = steps_[next_];
        // A waiting line asks its verb again only every ready_poll_ms, not
        // on every pump: the talk loop pumps every few milliseconds or faster.
        if (polling_ && static_cast<int32_t>(now_ms - polled_at_) < waiting.verb.ready_poll_ms &&
            static_cast<int32_t>(now_ms - poll_since_) <= waiting.verb.ready_limit_ms)
            return;
        if (waiting.kind == Step::Kind::Verb && waiting.verb.ready &&
            !waiting.verb.ready(waiting.args)) {
            // poll_since_ is set only at the first refusal, so the limit counts from there, while
            // polled_at_ moves with each question. With the default values the verb is asked about
            // every 5 ms for 10 seconds.
            if (!polling_) {
                polling_ = true;
                poll_since_ = now_ms;
            }
            polled_at_ = now_ms;
            if (static_cast<int32_t>(now_ms - poll_since_) <= waiting.verb.ready_limit_ms) return;
            // Out of time: the verb runs all the same and tells what is wrong.
        }
        polling_ = false;
        // next_ moves on before the step runs, so a line is not run twice. The polling flag is
        // cleared first, so the next line starts with a fresh time limit.
        const Step& step = steps_[next_++];
        if (!run_step(step, queue, now_ms)) {
            // Skips the rest of the script after a failure, so no later step runs while the
            // program is on its way to ending with status 2.
            next_ = steps_.size();
            holding_ = false;
            request_quit(2);
            return;
        }
        now_ms = display_now_ms();  // a verb may have taken its time
    }
}

// Tells the waiting side how long it may sleep as far as the script is concerned: -1 for no limit,
// 0 when a step is due now. It does not look at the queue or at pasted text, which may still hold
// that step back.
int Script::ms_until_next(uint32_t now_ms) const {
    if (!loaded_) return -1;
    if (polling_) {
        // The subtraction is unsigned and wraps when the poll is overdue; the cast makes it
        // negative again. With 5 ms between polls and 7 gone by it gives -2, returned as 0. While
        // polling_ is set, next_ names the line that waits, so the index is valid.
        auto left = static_cast<int32_t>(steps_[next_].verb.ready_poll_ms - (now_ms - polled_at_));
        return left > 0 ? left : 0;
    }
    // Comes before the test for the end, so a wait on the last line still reports its remaining
    // time.
    if (holding_) {
        auto left = static_cast<int32_t>(hold_until_ - now_ms);
        return left > 0 ? left : 0;
    }
    // A finished script that quits at its end still has that to do.
    return finished() && !quit_at_end_ ? -1 : 0;
}

}  // namespace host::script
