// Inside the host's AES: reading an alert string.
//
// "[icon][line|line...][button|button...]", blanks allowed between the
// groups; a doubled '|' or ']' inside a group stands for the character
// itself. Whatever the string, the result is something form_alert can show:
//
//   - nullptr, an empty string or one without any '[': its text (if any)
//     becomes the message, cut into lines of kAlertLineChars;
//   - an icon group that is not one digit 0..3 gives no icon, except that
//     with only two groups and a first one that is no icon, the two are
//     taken as lines and buttons;
//   - a group not closed by ']' runs to the end of the string;
//   - lines past kAlertMaxLines and buttons past kAlertMaxButtons are
//     dropped, longer texts cut to kAlertLineChars / kAlertButtonChars;
//   - no button group, or one with nothing in it, gives one "OK" button;
//   - text after the third group is ignored.
#pragma once

#include <string>
#include <vector>

#include "host/aes/internal.h"

namespace host::aes {

constexpr int kAlertMaxLines = 5;
constexpr std::size_t kAlertLineChars = 40;
constexpr int kAlertMaxButtons = 3;
constexpr std::size_t kAlertButtonChars = 20;
// No alert string is read past this many bytes.
constexpr std::size_t kAlertMaxInput = 1024;

struct AlertSpec {
    int icon = 0;  // 0 none, 1 note, 2 wait, 3 stop
    std::vector<std::string> lines;
    std::vector<std::string> buttons;  // 1..kAlertMaxButtons
};

AlertSpec parse_alert(const char* text);

// The alert as form_alert shows it, not yet centred: a box holding the
// icon, the lines and the buttons, button i + 1 at object
// kAlertFirstButton + i. The tree points into the record's own texts and
// image, so the record stays where it was made.
constexpr int kAlertFirstButton = 2 + kAlertMaxLines;
struct AlertTree {
    AlertSpec parsed;
    BITBLK image{};
    std::vector<OBJECT> tree;

    AlertTree(const AlertSpec& s, int default_button);
    AlertTree(const AlertTree&) = delete;
    AlertTree& operator=(const AlertTree&) = delete;
};

// The default button, or 0 when default_button names none of the buttons.
int alert_default(const AlertSpec& parsed, int default_button);

// Where form_alert puts the buttons of an alert on the screen (button 1
// first), for a test or a script that must point at them.
// The tests' hook library only (aes_test_hooks.cpp).
std::vector<GRect> alert_button_rects(const char* text, int default_button);

}  // namespace host::aes
