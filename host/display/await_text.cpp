// `await-text "TEXT" [MS]`: the script holds, while the program runs on,
// until the screen shows TEXT in the system font (at any place, in dark on
// light), for at most MS milliseconds (kDefaultMs when not given); then the
// run fails, naming the line and the text. A script can so wait for what a
// user would wait for: a prompt from the far end, a dialog, an alert.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/display/keymap.h"
#include "host/display/script.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace host::script {
namespace {

constexpr long kDefaultMs = 10000;
constexpr long kMostMs = 3600000;  // as `wait`: an hour

using Args = std::vector<std::string>;

// The script's UTF-8 as the screen's code page 437 bytes.
bool screen_bytes(const std::string& utf8, std::string& out, std::string& error) {
    std::vector<char32_t> chars;
    if (!keymap::utf8_decode(utf8, chars)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    out.clear();
    for (char32_t c : chars) {
        std::optional<uint8_t> b = keymap::cp437_from_unicode(c);
        if (!b) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            error = std::string("character ") + code + " cannot show (not in code page 437)";
            return false;
        }
        out += static_cast<char>(*b);
    }
    return true;
}

long limit_of(const Args& args) {
    long ms = kDefaultMs;
    std::string unused;
    if (args.size() == 2) parse_int(args[1], 0, kMostMs, "MS", ms, unused);
    return ms;
}

std::string duration(long ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool check(const Args& args, std::string& error) {
    std::string text;
    if (!screen_bytes(args[0], text, error)) return false;
    if (text.empty()) {
        error = "the text is empty";
        return false;
    }
    const Framebuffer& fb = screen();
    if (text.size() * 8 > static_cast<std::size_t>(fb.width())) {
        error =
            "the text is wider than the screen (" + std::to_string(fb.width() / 8) + " characters)";
        return false;
    }
    long ms = kDefaultMs;
    return args.size() < 2 || parse_int(args[1], 0, kMostMs, "MS", ms, error);
}

// The line that waits: since when, and what the last look found, so it
// looks again only once the screen has changed (it is asked every few
// milliseconds). One line waits at a time; its run ends the wait.
struct Waiting {
    bool active = false;
    uint32_t since = 0;
    const Framebuffer* fb = nullptr;
    uint64_t generation = 0;
    std::string text;
    bool shown = false;
};

bool shows(Waiting& w, const std::string& utf8) {
    const Framebuffer& fb = screen();
    if (w.fb == &fb && w.generation == fb.generation() && w.text == utf8) return w.shown;
    std::string bytes, error;
    int x = 0, top = 0;
    w.fb = &fb;
    w.generation = fb.generation();
    w.text = utf8;
    w.shown = screen_bytes(utf8, bytes, error) && find_text(fb, bytes, x, top);
    return w.shown;
}

bool ready(Waiting& w, const Args& args) {
    const uint32_t now = display_now_ms();
    if (!w.active) {
        w.active = true;
        w.since = now;
    }
    return shows(w, args[0]) || static_cast<long>(now - w.since) >= limit_of(args);
}

bool run(Waiting& w, const Args& args, std::string& error) {
    w.active = false;
    if (shows(w, args[0])) return true;
    error =
        "await-text: " + quoted(args[0], '"') + " did not show within " + duration(limit_of(args));
    return false;
}

}  // namespace

void register_await_text_verb() {
    auto waiting = std::make_shared<Waiting>();
    ScriptVerb verb;
    verb.min_args = 1;
    verb.max_args = 2;
    verb.check = check;
    // The line's own limit is kept here; the script's is only a backstop.
    verb.ready_limit_ms = static_cast<int>(kMostMs) + 1000;
    verb.ready = [waiting](const Args& args) { return ready(*waiting, args); };
    verb.run = [waiting](const Args& args, std::string& error) {
        return run(*waiting, args, error);
    };
    register_script_verb("await-text", std::move(verb));
}

}  // namespace host::script
