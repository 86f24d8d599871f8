// Pasted text: the characters become the key words a PC keyboard gives for
// them and wait here, to go onto the input queue one at a time as the AES
// asks for the next, so a long paste neither floods the keyboard buffer nor
// loses a key. Input that comes while they wait is held behind them.
#include <errno.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "host/display/display.h"
#include "host/display/keymap.h"

namespace host {
namespace {

std::deque<InputEvent>& waiting() {
    static std::deque<InputEvent> keys;
    return keys;
}

}  // namespace

void paste_text(const std::string& utf8) {
    std::vector<char32_t> chars;
    if (!keymap::utf8_decode(utf8, chars)) {
        std::fprintf(stderr, "%s: the pasted text is not UTF-8; nothing was pasted\n",
                     program_invocation_short_name);
        return;
    }
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // A line ends with CR LF, CR or LF: one Return each way.
        if (chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;
        if (std::optional<uint16_t> key = keymap::text_key_word(chars[i])) {
            InputEvent e;
            e.kind = InputEvent::Kind::Key;
            e.key = *key;
            waiting().push_back(e);
        } else {
            ++left_out;
        }
    }
    if (left_out > 0)
        std::fprintf(stderr, "%s: %zu pasted character%s not in code page 437 and left out\n",
                     program_invocation_short_name, left_out, left_out == 1 ? " is" : "s are");
}

std::size_t paste_waiting() { return waiting().size(); }

void paste_hold(const InputEvent& later) { waiting().push_back(later); }

bool paste_feed(EventQueue& queue) {
    if (waiting().empty()) return false;
    queue.push(waiting().front());
    waiting().pop_front();
    return true;
}

void paste_forget() { waiting().clear(); }

}  // namespace host
