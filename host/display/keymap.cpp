/*
 * Turns a key press, or a single character, into the 16-bit word a PC keyboard would deliver,
 * using tables of US key positions and PC scan codes. key_word sorts a press by its position and
 * hands it to one handler per kind of key; character keys take the layout's text when there is
 * some and the table's character otherwise. KeyTranslator sits in front of key_word and holds the
 * only state that changes, the number being typed with Alt on the keypad, so it must see presses
 * and releases in order. Characters reach the low byte through the code page 437 conversion at the
 * end.
 */
#include "host/display/keymap.h"

#include <array>

namespace host::keymap {
namespace {

// ch must lie in 0..255: a negative char would fill the scan byte with ones. Bytes from 0x80 up
// are therefore passed as uint8_t. Example: scan 0x39 with a blank gives 0x3920.
constexpr uint16_t word(int scan, int ch) { return static_cast<uint16_t>((scan << 8) | ch); }

// ---------------------------------------------------------------------------
// The keys of a US keyboard that type characters

struct CharKey {
    // The position, which find_char_key looks up. The two characters serve when no text came with
    // the press, and also help to tell AltGr from Alt.
    SDL_Scancode key;
    uint8_t scan;  // PC scan code
    char plain;
    char shifted;
};

// Order matters to us_key_for_char, which takes the first match: a backslash stands in three rows,
// and the first one gives it scan 0x2B rather than 0x56.
constexpr CharKey char_keys[] = {
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|'},  // the extra key of 102-key boards
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
};

const CharKey* find_char_key(SDL_Scancode key) {
    for (const CharKey& k : char_keys)
        if (k.key == key) return &k;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Cursor keys and their twins on the keypad

struct CursorKey {
    SDL_Scancode key;     // the grey key (SDL_SCANCODE_UNKNOWN: none)
    SDL_Scancode keypad;  // the keypad key that doubles as it
    uint8_t scan;
    char digit;         // what the keypad key types with NumLock
    uint8_t ctrl_scan;  // with Ctrl (0: as without)
};

// Keypad 5 has no grey twin, hence the UNKNOWN in its row; both find_cursor_key and cursor_key
// have to allow for it.
constexpr CursorKey cursor_keys[] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 0x48, '8', 0},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 0x50, '2', 0},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 0x4B, '4', 0x73},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 0x4D, '6', 0x74},
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 0x47, '7', 0x77},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 0x4F, '1', 0x75},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 0x49, '9', 0x84},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 0x51, '3', 0x76},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 0x52, '0', 0},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 0x53, '.', 0},
    {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_5, 0x4C, '5', 0},  // nothing without NumLock
};

// on_keypad is written only when a key is found, so callers set it beforehand.
const CursorKey* find_cursor_key(SDL_Scancode key, bool& on_keypad) {
    // Without this test an unknown key would match the keypad 5 row, whose grey key is UNKNOWN.
    if (key == SDL_SCANCODE_UNKNOWN) return nullptr;
    for (const CursorKey& k : cursor_keys) {
        if (k.key == key || k.keypad == key) {
            on_keypad = k.keypad == key;
            return &k;
        }
    }
    return nullptr;
}

struct KeypadOperator {
    SDL_Scancode key;
    uint8_t scan;
    char ch;
};

// These keys give the same character with or without NumLock, so they stay out of cursor_keys. The
// divide key shares scan 0x35 with the slash key.
constexpr KeypadOperator keypad_operators[] = {
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+'},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*'},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/'},
};

// ---------------------------------------------------------------------------
// Modifiers

struct Mods {
    bool shift, ctrl, alt, caps, num;
};

// When KMOD_MODE is set, the right Alt acts as AltGr and must not turn a character into an Alt
// combination.
bool right_alt_is_alt(uint16_t mod) { return (mod & KMOD_RALT) && !(mod & KMOD_MODE); }

Mods mods_of(uint16_t mod) {
    Mods m;
    m.shift = mod & KMOD_SHIFT;
    m.ctrl = mod & KMOD_CTRL;
    m.alt = (mod & KMOD_LALT) || right_alt_is_alt(mod);
    m.caps = mod & KMOD_CAPS;
    m.num = mod & KMOD_NUM;
    return m;
}

// The lock keys count too: they give no key word of their own and leave a half-typed Alt number
// alone.
bool is_modifier_key(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK: return true;
        default: return false;
    }
}

// SDL numbers keypad 1 to 9 in a row and puts 0 after 9, so 0 needs its own test. Returns -1 for
// other keys, since 0 is a valid digit.
int keypad_digit(SDL_Scancode key) {
    if (key == SDL_SCANCODE_KP_0) return 0;
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return key - SDL_SCANCODE_KP_1 + 1;
    return -1;
}

// The first character of a text event, as a code page 437 byte.
std::optional<uint8_t> first_char(const std::string& text) {
    std::vector<char32_t> chars;
    // Malformed or empty text gives none; characters after the first are dropped.
    if (!utf8_decode(text, chars) || chars.empty()) return std::nullopt;
    return cp437_from_unicode(chars[0]);
}

// ---------------------------------------------------------------------------
// One handler per kind of key

std::optional<uint16_t> function_key(SDL_Scancode key, const Mods& m) {
    // Alt wins over Ctrl, and Ctrl over Shift. For F3, i is 2: plain 0x3D00, Shift 0x5600, Ctrl
    // 0x6000, Alt 0x6A00.
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
        int i = key - SDL_SCANCODE_F1;
        if (m.alt) return word(0x68 + i, 0);
        if (m.ctrl) return word(0x5E + i, 0);
        if (m.shift) return word(0x54 + i, 0);
        return word(0x3B + i, 0);
    }
    // The codes of F11 and F12 do not continue the runs above, so they have bases of their own:
    // Ctrl-F12 is 0x8A00.
    if (key == SDL_SCANCODE_F11 || key == SDL_SCANCODE_F12) {
        int i = key - SDL_SCANCODE_F11;
        if (m.alt) return word(0x8B + i, 0);
        if (m.ctrl) return word(0x89 + i, 0);
        if (m.shift) return word(0x87 + i, 0);
        return word(0x85 + i, 0);
    }
    return std::nullopt;
}

std::optional<uint16_t> cursor_key(const CursorKey& k, bool on_keypad, const Mods& m) {
    if (on_keypad) {
        if (m.alt) return std::nullopt;  // part of an Alt number
        // Shift reverses NumLock: keypad 8 gives 0x4838 with exactly one of them on, and the
        // cursor key 0x4800 with both or neither. Ctrl always selects the cursor meaning.
        if (!m.ctrl && m.num != m.shift) return word(k.scan, k.digit);
        if (k.key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    }
    // Ctrl-Left becomes 0x7300. Ctrl-Up has no code of its own here and stays 0x4800.
    if (m.ctrl && k.ctrl_scan) return word(k.ctrl_scan, 0);
    return word(k.scan, 0);
}

// Alt is tested first and drops the character: Alt-Return is 0x1C00, while Ctrl-Return is 0x1C0A.
// Shift matters only to Tab, where it gives 0x0F00; Tab with Alt or Ctrl gives nothing.
std::optional<uint16_t> control_key(SDL_Scancode key, const Mods& m) {
    switch (key) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            if (m.alt) return word(0x1C, 0);
            return word(0x1C, m.ctrl ? 0x0A : 0x0D);
        case SDL_SCANCODE_ESCAPE: return m.alt ? word(0x01, 0) : word(0x01, 0x1B);
        case SDL_SCANCODE_BACKSPACE:
            if (m.alt) return word(0x0E, 0);
            return word(0x0E, m.ctrl ? 0x7F : 0x08);
        case SDL_SCANCODE_TAB:
            if (m.alt || m.ctrl) return std::nullopt;
            return word(0x0F, m.shift ? 0 : 0x09);
        default: return std::nullopt;
    }
}

// Must name the same keys as the switch in control_key, because key_word takes that function's
// answer as final, even when it is none. is_text_key relies on the list too.
bool is_control_key(SDL_Scancode key) {
    return key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER ||
           key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_BACKSPACE || key == SDL_SCANCODE_TAB;
}

std::optional<uint16_t> alt_char_key(const CharKey& k) {
    // Scans 0x02 to 0x0D move up to 0x78 to 0x83, so Alt-1 is 0x7800. Other keys keep their scan:
    // Alt-Q is 0x1000.
    if (k.scan >= 0x02 && k.scan <= 0x0D) return word(k.scan + 0x76, 0);  // the digit row
    return word(k.scan, 0);
}

std::optional<uint16_t> ctrl_char_key(const CharKey& k, SDL_Keycode keycode) {
    char letter = 0;
    // The layout's letter comes first: on a German keyboard the Z sits at the US Y position, and
    // Ctrl with it gives 0x151A. A keycode outside a to z, as on a Cyrillic layout, falls back to
    // the US letter of that position, so Ctrl-C still gives 0x2E03.
    if (keycode >= 'a' && keycode <= 'z')
        letter = static_cast<char>(keycode);  // layout's letter
    else if (k.plain >= 'a' && k.plain <= 'z')
        letter = k.plain;
    if (letter) return word(k.scan, letter - 0x60);
    // Keys without a letter have a control character only in these cases. Ctrl-2 yields 0x0300, a
    // real key word with character 0, which differs from none.
    switch (k.plain) {
        case '2': return word(k.scan, 0x00);
        case '6': return word(k.scan, 0x1E);
        case '-': return word(k.scan, 0x1F);
        case '[': return word(k.scan, 0x1B);
        case '\\': return word(k.scan, 0x1C);
        case ']': return word(k.scan, 0x1D);
        default: return std::nullopt;
    }
}

// A right Alt that comes with a character of its own (not the key's plain
// or shifted one) is the layout's AltGr, whatever SDL calls it.
bool right_alt_selects(const CharKey& k, const KeyPress& p) {
    // A left Alt held as well makes it a true Alt combination, and without text there is nothing
    // to compare.
    if (!right_alt_is_alt(p.mod) || (p.mod & KMOD_LALT) || p.text.empty()) return false;
    std::optional<uint8_t> c = first_char(p.text);
    char plain = (p.keycode > 0 && p.keycode < 0x80) ? static_cast<char>(p.keycode) : k.plain;
    // With keycode q, the text @ differs from both q and Q, so the Alt selects a character. A
    // capital of the layout's own letter does not count as different. A character outside code
    // page 437 does count, and char_key then drops the press instead of reporting an Alt
    // combination.
    return !c || (*c != static_cast<uint8_t>(plain) && *c != static_cast<uint8_t>(k.plain) &&
                  *c != static_cast<uint8_t>(k.shifted) &&
                  !(plain >= 'a' && plain <= 'z' && *c == static_cast<uint8_t>(plain - 32)));
}

std::optional<uint16_t> char_key(const CharKey& k, const KeyPress& p, Mods m) {
    // Comes before the modifier tests, so a blank is 0x3920 even with Ctrl or Alt held.
    if (k.plain == ' ') return word(0x39, ' ');
    // m is a copy, so clearing Alt here affects this press only and lets the text below decide.
    if (m.alt && right_alt_selects(k, p)) m.alt = false;
    if (m.alt && m.ctrl) return std::nullopt;
    if (m.alt) return alt_char_key(k);
    if (m.ctrl) return ctrl_char_key(k, p.keycode);
    if (!p.text.empty()) {
        // The text replaces the character but not the scan: ä typed on the US apostrophe key gives
        // 0x2884.
        std::optional<uint8_t> c = first_char(p.text);
        if (!c) return std::nullopt;
        return word(k.scan, *c);
    }
    if (p.text_expected) return std::nullopt;  // a dead key: the next key brings the text
    bool letter = k.plain >= 'a' && k.plain <= 'z';
    // CapsLock reverses Shift for letters only: with both on, A gives a small a, while the 1 key
    // still gives an exclamation mark.
    bool upper = letter ? (m.shift != m.caps) : m.shift;
    return word(k.scan, static_cast<uint8_t>(upper ? k.shifted : k.plain));
}

// A key a US keyboard does not have (a national extra key): its text only.
std::optional<uint16_t> other_key(const KeyPress& p, const Mods& m) {
    // There is no PC scan code to build a Ctrl or Alt combination from; the word's high byte is 0.
    if (m.ctrl || m.alt || p.text.empty()) return std::nullopt;
    std::optional<uint8_t> c = first_char(p.text);
    if (!c) return std::nullopt;
    return word(0, *c);
}

// ---------------------------------------------------------------------------
// Code page 437

// Unicode of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// ---------------------------------------------------------------------------
// Public operations

std::optional<uint16_t> key_word(const KeyPress& p) {
    // The order of the tests decides. Once a cursor or control key is recognised its handler's
    // answer stands, even when it is none, so such a key never reaches the character handlers.
    if (is_modifier_key(p.scancode)) return std::nullopt;
    Mods m = mods_of(p.mod);
    if (std::optional<uint16_t> f = function_key(p.scancode, m)) return f;
    bool on_keypad = false;
    if (const CursorKey* k = find_cursor_key(p.scancode, on_keypad))
        return cursor_key(*k, on_keypad, m);
    if (is_control_key(p.scancode)) return control_key(p.scancode, m);
    for (const KeypadOperator& op : keypad_operators)
        if (op.key == p.scancode) return m.alt ? word(op.scan, 0) : word(op.scan, op.ch);
    if (const CharKey* k = find_char_key(p.scancode)) return char_key(*k, p, m);
    return other_key(p, m);
}

std::optional<uint16_t> KeyTranslator::press(const KeyPress& p) {
    if (p.scancode == SDL_SCANCODE_LALT ||
        (p.scancode == SDL_SCANCODE_RALT && !(p.mod & KMOD_MODE))) {
        // Each new press of Alt starts the number afresh, dropping digits typed before it.
        collecting_ = true;
        digits_ = false;
        value_ = 0;
        return std::nullopt;
    }
    if (is_modifier_key(p.scancode)) return std::nullopt;  // Shift does not end a number
    int digit = keypad_digit(p.scancode);
    if (digit >= 0 && mods_of(p.mod).alt) {
        // Another key may have ended the number while Alt stayed down; the next digit then begins
        // a new one.
        if (!collecting_) value_ = 0;
        collecting_ = digits_ = true;
        // Typing 1, 3, 2 gives 1, 13, 132. Typing 3, 0, 0 wraps to 44, so the value always fits
        // the low byte.
        value_ = (value_ * 10 + digit) % 256;
        return std::nullopt;
    }
    collecting_ = false;  // any other key ends the number unused
    return key_word(p);
}

std::optional<uint16_t> KeyTranslator::release(SDL_Scancode key, uint16_t mod_after) {
    if (key != SDL_SCANCODE_LALT && key != SDL_SCANCODE_RALT) return std::nullopt;
    // With two Alts held, the number stays open until the last one is up.
    if (!collecting_ || mods_of(mod_after).alt) return std::nullopt;  // another Alt still down
    collecting_ = false;
    // Typing 256 wraps to 0 and so gives no key either. Alt pressed and released without digits
    // also ends here.
    if (!digits_ || value_ == 0) return std::nullopt;  // a PC stores no key for 0
    return word(0, value_);
}

// The two Shift keys have separate bits, whereas either Ctrl sets the same one. Left Shift with
// Ctrl gives 0x06; AltGr sets nothing, because mods_of leaves it out.
uint16_t keyboard_state(uint16_t mod) {
    uint16_t k = 0;
    if (mod & KMOD_RSHIFT) k |= 0x01;
    if (mod & KMOD_LSHIFT) k |= 0x02;
    if (mod & KMOD_CTRL) k |= 0x04;
    if (mods_of(mod).alt) k |= 0x08;
    return k;
}

bool is_text_key(SDL_Scancode key) {
    if (key == SDL_SCANCODE_UNKNOWN || is_modifier_key(key) || is_control_key(key)) return false;
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12) return false;
    bool on_keypad = false;
    const CursorKey* k = find_cursor_key(key, on_keypad);
    // Keypad digits may bring text, grey cursor keys do not. A key in none of the tables counts as
    // a text key, which covers national extra keys.
    return !k || on_keypad;
}

bool us_key_for_char(char c, SDL_Scancode& key, bool& shift) {
    for (const CharKey& k : char_keys) {
        if (k.plain == c || k.shifted == c) {
            key = k.key;
            // An exclamation mark matches the shifted side of the 1 key, so shift is true. A blank
            // is the same on both sides and needs no Shift. When nothing matches, key and shift
            // are left as they were.
            shift = k.plain != c;
            return true;
        }
    }
    return false;
}

std::optional<uint16_t> text_key_word(char32_t c) {
    switch (c) {
        case U'\t': return word(0x0F, 0x09);
        case U'\r':
        case U'\n': return word(0x1C, 0x0D);
        case U'\b': return word(0x0E, 0x08);
        case 0x1B: return word(0x01, 0x1B);
        default: break;
    }
    if (c < 0x80) {
        // text stays empty and text_expected false, so char_key takes the character from the US
        // table: a capital A gives 0x1E41. Control characters not handled above have no key and
        // give none.
        KeyPress p;
        bool shift = false;
        if (!us_key_for_char(static_cast<char>(c), p.scancode, shift)) return std::nullopt;
        p.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        return key_word(p);
    }
    std::optional<uint8_t> b = cp437_from_unicode(c);
    if (!b) return std::nullopt;
    return word(0, *b);  // as Alt and the keypad would type it
}

std::optional<uint8_t> cp437_from_unicode(char32_t c) {
    // Control characters and 0x7F match nothing below either, so they give none.
    if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
    if (c == 0x2302) return 0x7F;
    if (c == 0x03B2) return 0xE1;  // beta shares the glyph of sharp s
    if (c == 0x03BC) return 0xE6;  // Greek mu as micro sign
    // The index is the byte less 0x80: é stands at index 2 and becomes 0x82.
    for (std::size_t i = 0; i < cp437_high.size(); ++i)
        if (cp437_high[i] == c) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

bool utf8_decode(const std::string& text, std::vector<char32_t>& out) {
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};  // no overlong forms
    // When decoding fails, out keeps the characters read before the bad one, so callers must check
    // the result first.
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The leading bits tell how many bytes follow. A continuation byte in first place, or a
        // lead byte of 0xF8 and up, gives -1.
        int extra = b < 0x80           ? 0
                    : (b >> 5) == 0x6  ? 1
                    : (b >> 4) == 0xE  ? 2
                    : (b >> 3) == 0x1E ? 3
                                       : -1;
        // Also refuses a sequence cut off by the end of the text, which keeps text[i + k] below
        // within bounds.
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
        // The mask strips the length bits. For é, bytes C3 A9, it leaves 3, and the loop makes (3
        // << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3F);
        }
        // C0 80 would decode to 0, below the 0x80 that two bytes must reach, and is refused, as
        // are surrogates and values past the end of Unicode.
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace host::keymap
