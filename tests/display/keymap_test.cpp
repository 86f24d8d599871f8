// Key presses into PC key words, as the window reports them.
#include "host/display/keymap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::keymap::KeyPress;
using host::keymap::KeyTranslator;

constexpr uint16_t NONE = 0;  // no key word (0 is never one)

// One key press and the word it must give. The scancode names the key's position and the keycode
// what the layout puts there, and the two may differ: Ctrl on the Y position with keycode 'z'
// gives 0x151A, the position's 0x15 with Ctrl+Z's 0x1A.
struct PressCase {
    const char* what;
    SDL_Scancode key;
    SDL_Keycode keycode;
    uint16_t mod;
    const char* text;  // the paired text event, "" for none
    // Tells two kinds of empty text apart. When false, a printable key falls back to its US
    // character, so an empty text on A still gives 0x1E61. When true, an empty text on a plain
    // printable key means nothing was typed, as with the dead key.
    bool text_expected;
    // The high byte is the key's code and the low byte its character: 0x1E61 is key 0x1E with 'a'
    // (0x61). Characters are code page 437, so e acute typed on the 2 key is 0x0382. Keys without
    // a character have a low byte of 0, and some combinations have a key code of their own: Alt+1
    // is 0x7800, although plain 1 is 0x0231.
    uint16_t word;
};

// Key presses the way SDL reports them: with text for printable keys when
// the driver sends text (text_expected), without it otherwise.
const PressCase press_cases[] = {
    // Letters: plain, Shift, CapsLock, Ctrl, Alt; text or the US fallback
    {"a with text", SDL_SCANCODE_A, 'a', KMOD_NONE, "a", true, 0x1E61},
    {"a without text", SDL_SCANCODE_A, 'a', KMOD_NONE, "", false, 0x1E61},
    {"Shift+a", SDL_SCANCODE_A, 'a', KMOD_LSHIFT, "A", true, 0x1E41},
    {"Shift+a, no text", SDL_SCANCODE_A, 'a', KMOD_RSHIFT, "", false, 0x1E41},
    {"CapsLock a, no text", SDL_SCANCODE_A, 'a', KMOD_CAPS, "", false, 0x1E41},
    {"CapsLock+Shift a", SDL_SCANCODE_A, 'a', KMOD_CAPS | KMOD_LSHIFT, "", false, 0x1E61},
    {"CapsLock 1 stays a digit", SDL_SCANCODE_1, '1', KMOD_CAPS, "", false, 0x0231},
    {"Ctrl+A", SDL_SCANCODE_A, 'a', KMOD_LCTRL, "", true, 0x1E01},
    {"Ctrl+C", SDL_SCANCODE_C, 'c', KMOD_RCTRL, "", true, 0x2E03},
    {"Ctrl+Z", SDL_SCANCODE_Z, 'z', KMOD_LCTRL, "", true, 0x2C1A},
    {"Ctrl+Shift+Z", SDL_SCANCODE_Z, 'z', KMOD_LCTRL | KMOD_LSHIFT, "", true, 0x2C1A},
    {"Ctrl+Z on a layout with Z elsewhere", SDL_SCANCODE_Y, 'z', KMOD_LCTRL, "", true, 0x151A},
    {"Alt+X", SDL_SCANCODE_X, 'x', KMOD_LALT, "x", true, 0x2D00},
    {"right Alt+X on a US layout", SDL_SCANCODE_X, 'x', KMOD_RALT, "x", true, 0x2D00},
    {"Ctrl+Alt+X", SDL_SCANCODE_X, 'x', KMOD_LALT | KMOD_LCTRL, "", true, NONE},
    // AltGr selects characters; it is not Alt
    {"AltGr+Q as KMOD_MODE", SDL_SCANCODE_Q, 'q', KMOD_MODE, "@", true, 0x1040},
    {"AltGr+Q as right Alt with its own text", SDL_SCANCODE_Q, 'q', KMOD_RALT, "@", true, 0x1040},
    {"AltGr+E gives a non-437 euro", SDL_SCANCODE_E, 'e', KMOD_MODE, "\xE2\x82\xAC", true, NONE},
    // The layout's characters keep the key's position
    {"German z on the Y key", SDL_SCANCODE_Y, 'z', KMOD_NONE, "z", true, 0x157A},
    {"e acute (0x82) from text", SDL_SCANCODE_2, 0xE9, KMOD_NONE, "\xC3\xA9", true, 0x0382},
    {"sharp s (0xE1)", SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE, "\xC3\x9F", true, 0x0CE1},
    {"CJK character outside 437", SDL_SCANCODE_A, 'a', KMOD_NONE, "\xE4\xB8\xAD", true, NONE},
    {"malformed UTF-8", SDL_SCANCODE_A, 'a', KMOD_NONE, "\xC3", true, NONE},
    {"dead key: no text yet", SDL_SCANCODE_GRAVE, '`', KMOD_NONE, "", true, NONE},
    // Digits and punctuation
    {"1", SDL_SCANCODE_1, '1', KMOD_NONE, "1", true, 0x0231},
    {"0", SDL_SCANCODE_0, '0', KMOD_NONE, "", false, 0x0B30},
    {"Shift+2 without text", SDL_SCANCODE_2, '2', KMOD_LSHIFT, "", false, 0x0340},
    {"Alt+1", SDL_SCANCODE_1, '1', KMOD_LALT, "", true, 0x7800},
    {"Alt+0", SDL_SCANCODE_0, '0', KMOD_LALT, "", true, 0x8100},
    {"Alt+-", SDL_SCANCODE_MINUS, '-', KMOD_LALT, "", true, 0x8200},
    {"Alt+=", SDL_SCANCODE_EQUALS, '=', KMOD_LALT, "", true, 0x8300},
    {"Ctrl+2 (NUL)", SDL_SCANCODE_2, '2', KMOD_LCTRL, "", true, 0x0300},
    {"Ctrl+6", SDL_SCANCODE_6, '6', KMOD_LCTRL, "", true, 0x071E},
    {"Ctrl+-", SDL_SCANCODE_MINUS, '-', KMOD_LCTRL, "", true, 0x0C1F},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, '[', KMOD_LCTRL, "", true, 0x1A1B},
    {"Ctrl+\\", SDL_SCANCODE_BACKSLASH, '\\', KMOD_LCTRL, "", true, 0x2B1C},
    {"Ctrl+]", SDL_SCANCODE_RIGHTBRACKET, ']', KMOD_LCTRL, "", true, 0x1B1D},
    {"Ctrl+1 types nothing", SDL_SCANCODE_1, '1', KMOD_LCTRL, "", true, NONE},
    {"Space", SDL_SCANCODE_SPACE, ' ', KMOD_NONE, " ", true, 0x3920},
    {"; , . /", SDL_SCANCODE_SEMICOLON, ';', KMOD_NONE, "", false, 0x273B},
    {"Shift+/", SDL_SCANCODE_SLASH, '/', KMOD_LSHIFT, "?", true, 0x353F},
    // Control keys
    {"Return", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, "", true, 0x1C0D},
    {"Ctrl+Return", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, "", true, 0x1C0A},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, "", true, 0x1C0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, "", true, 0x0E08},
    {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, "", true, 0x0E7F},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "", true, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, "", true, 0x0F00},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, "", true, 0x011B},
    // Cursor keys
    {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, "", true, 0x4800},
    {"Shift+Up (grey key)", SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT, "", true, 0x4800},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, "", true, 0x5000},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, "", true, 0x4B00},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, "", true, 0x7300},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LCTRL, "", true, 0x7400},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, "", true, 0x4700},
    {"Ctrl+End", SDL_SCANCODE_END, SDLK_END, KMOD_LCTRL, "", true, 0x7500},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, "", true, 0x8400},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, "", true, 0x5100},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, "", true, 0x5200},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, "", true, 0x5300},
    // Function keys
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, "", true, 0x3B00},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, "", true, 0x4400},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, "", true, 0x5400},
    {"Ctrl+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, "", true, 0x6700},
    {"Alt+F4", SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, "", true, 0x6B00},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, "", true, 0x8500},
    // Keypad, with and without NumLock
    {"keypad 8 without NumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, "", true, 0x4800},
    {"keypad 8 with NumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", true, 0x4838},
    {"Shift+keypad 8 without NumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_LSHIFT, "", true, 0x4838},
    {"Shift+keypad 8 with NumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, "", true,
     0x4800},
    {"keypad 0 with NumLock", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, "0", true, 0x5230},
    {"keypad . with NumLock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, ".", true, 0x532E},
    {"keypad . without NumLock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, "", true,
     0x5300},
    {"keypad 5 without NumLock", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, "", true, NONE},
    {"keypad 5 with NumLock", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, "5", true, 0x4C35},
    {"Ctrl+keypad 4 with NumLock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LCTRL, "", true,
     0x7300},
    {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, "-", true, 0x4A2D},
    {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, "+", true, 0x4E2B},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NONE, "*", true, 0x372A},
    // Bare modifiers type nothing
    {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, "", true, NONE},
    {"right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, "", true, NONE},
    {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, "", true, NONE},
    {"AltGr", SDL_SCANCODE_MODE, SDLK_MODE, KMOD_MODE, "", true, NONE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, "", true, NONE},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM, "", true, NONE},
    {"Super", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, "", true, NONE},
    // Keys a PC keyboard lacks
    {"volume up", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, KMOD_NONE, "", true, NONE},
    {"national extra key with text", SDL_SCANCODE_INTERNATIONAL3, 0xA5, KMOD_NONE, "\xC2\xA5", true,
     0x009D},
};

class KeyWordTest : public testing::TestWithParam<PressCase> {};

// Calls key_word directly, without a KeyTranslator, so no state passes from one press to the next
// and the order of the table does not matter.
TEST_P(KeyWordTest, GivesThePcKeyWord) {
    const PressCase& c = GetParam();
    KeyPress p;
    p.scancode = c.key;
    p.keycode = c.keycode;
    p.mod = c.mod;
    p.text = c.text;
    p.text_expected = c.text_expected;
    std::optional<uint16_t> got = host::keymap::key_word(p);
    // NONE asks for an empty result. A result that is present but holds 0 fails here, as that
    // would be a key word of 0.
    if (c.word == NONE) {
        EXPECT_FALSE(got.has_value()) << c.what << " gave 0x" << std::hex << got.value_or(0);
    } else {
        // This has to end the test on an empty result, because the next line dereferences got.
        ASSERT_TRUE(got.has_value()) << c.what;
        EXPECT_EQ(*got, c.word) << c.what << ": 0x" << std::hex << *got;
    }
}

// No name function is given, so gtest numbers the cases; the text in what is printed on failure to
// tell which press it was.
INSTANTIATE_TEST_SUITE_P(Presses, KeyWordTest, testing::ValuesIn(press_cases));

// A sequence of presses and releases through the translator, which also
// handles Alt held while digits are typed on the keypad.
struct Stroke {
    bool down;
    SDL_Scancode key;
    // Because the state is the one after the release, it tells whether an Alt key is still held.
    // When right Alt goes up while left Alt stays down, the stroke carries KMOD_LALT and the
    // number must not be given out yet.
    uint16_t mod;  // during the press; after the release
};

// The strokes run in order through one translator. The words are everything it gives over the
// whole sequence, in order; an empty list means that nothing may be typed.
struct SequenceCase {
    const char* what;
    std::vector<Stroke> strokes;
    std::vector<uint16_t> words;
};

const Stroke alt_down{true, SDL_SCANCODE_LALT, KMOD_LALT};
const Stroke alt_up{false, SDL_SCANCODE_LALT, KMOD_NONE};
// A press with Alt held unless another state is passed. It takes other keys as well: the case of
// an interrupted number uses it for X.
Stroke kp(SDL_Scancode key, uint16_t mod = KMOD_LALT) { return {true, key, mod}; }

// Digits typed with Alt held build a decimal number, which comes out when the last Alt goes up, as
// a word with key code 0: 0, 2, 6 gives 26, or 0x001A. Numbers wrap at 256, so 3, 2, 1 gives 321 -
// 256 = 65, or 0x0041. Another key drops the digits so far: after 6, X gives its own 0x2D00 and
// the 5 that follows starts afresh as 0x0005. With AltGr the digit is typed at once as an ordinary
// keypad key, 0x4D36.
const SequenceCase sequence_cases[] = {
    {"Alt 0 2 6 gives 0x001A on release",
     {alt_down, kp(SDL_SCANCODE_KP_0), kp(SDL_SCANCODE_KP_2), kp(SDL_SCANCODE_KP_6), alt_up},
     {0x001A}},
    {"Alt 1 3 0 gives 0x0082",
     {alt_down, kp(SDL_SCANCODE_KP_1), kp(SDL_SCANCODE_KP_3), kp(SDL_SCANCODE_KP_0), alt_up},
     {0x0082}},
    {"works with NumLock on too",
     {alt_down,
      kp(SDL_SCANCODE_KP_6, KMOD_LALT | KMOD_NUM),
      kp(SDL_SCANCODE_KP_5, KMOD_LALT | KMOD_NUM),
      {false, SDL_SCANCODE_LALT, KMOD_NUM}},
     {0x0041}},
    {"the number is taken modulo 256",
     {alt_down, kp(SDL_SCANCODE_KP_3), kp(SDL_SCANCODE_KP_2), kp(SDL_SCANCODE_KP_1), alt_up},
     {0x0041}},
    {"0 types nothing", {alt_down, kp(SDL_SCANCODE_KP_0), alt_up}, {}},
    {"Alt alone types nothing", {alt_down, alt_up}, {}},
    {"with right Alt",
     {{true, SDL_SCANCODE_RALT, KMOD_RALT},
      kp(SDL_SCANCODE_KP_6, KMOD_RALT),
      kp(SDL_SCANCODE_KP_6, KMOD_RALT),
      {false, SDL_SCANCODE_RALT, KMOD_NONE}},
     {0x0042}},
    {"AltGr with the keypad is no Alt number",
     {{true, SDL_SCANCODE_RALT, KMOD_RALT | KMOD_MODE},
      kp(SDL_SCANCODE_KP_6, KMOD_RALT | KMOD_MODE | KMOD_NUM),
      {false, SDL_SCANCODE_RALT, KMOD_NUM}},
     {0x4D36}},
    {"another key ends the number unused",
     {alt_down, kp(SDL_SCANCODE_KP_6), kp(SDL_SCANCODE_X), kp(SDL_SCANCODE_KP_5), alt_up},
     {0x2D00, 0x0005}},
    {"the number waits for the last Alt to go up",
     {alt_down,
      {true, SDL_SCANCODE_RALT, KMOD_LALT | KMOD_RALT},
      kp(SDL_SCANCODE_KP_9, KMOD_LALT | KMOD_RALT),
      {false, SDL_SCANCODE_RALT, KMOD_LALT},
      alt_up},
     {0x0009}},
};

class AltNumberTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(AltNumberTest, GivesTheKeyWords) {
    const SequenceCase& c = GetParam();
    // A new translator for each case, so digits or an Alt key left over from one sequence cannot
    // reach the next.
    KeyTranslator t;
    std::vector<uint16_t> got;
    for (const Stroke& s : c.strokes) {
        std::optional<uint16_t> w;
        if (s.down) {
            // Only the position and the modifiers are filled in. The keycode and text stay as
            // KeyPress starts them, so these sequences cannot cover anything that depends on typed
            // text.
            KeyPress p;
            p.scancode = s.key;
            p.mod = s.mod;
            w = t.press(p);
        } else {
            // A release can give a word too: this is where a finished Alt number comes out.
            w = t.release(s.key, s.mod);
        }
        // Tests whether there is a word, not its value, so a word of 0 would be recorded and fail
        // the comparison.
        if (w) got.push_back(*w);
    }
    EXPECT_EQ(got, c.words) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Sequences, AltNumberTest, testing::ValuesIn(sequence_cases));

// Each Shift key has a bit of its own, while both Ctrl keys share 0x04 and both Alt keys 0x08.
// KMOD_MODE marks right Alt as AltGr and takes the Alt bit away, and the lock keys add nothing.
// Both Shifts with Ctrl and Alt add up to 1 + 2 + 4 + 8 = 0x0F.
TEST(KeyboardState, ReportsShiftCtrlAltButNotAltGr) {
    struct {
        uint16_t mod;
        uint16_t kstate;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_RSHIFT, 0x01},
        {KMOD_LSHIFT, 0x02},
        {KMOD_LCTRL, 0x04},
        {KMOD_RCTRL, 0x04},
        {KMOD_LALT, 0x08},
        {KMOD_RALT, 0x08},
        {KMOD_RALT | KMOD_MODE, 0},
        {KMOD_CAPS | KMOD_NUM, 0},
        {KMOD_LSHIFT | KMOD_RSHIFT | KMOD_LCTRL | KMOD_LALT, 0x0F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::keymap::keyboard_state(c.mod), c.kstate) << "mod 0x" << std::hex << c.mod;
}

// A character found on the US keyboard gets that key's code: '!' is 0x0221, from the 1 key. One
// that exists only in code page 437 gets key code 0, so 0xE9 becomes 0x0082. A newline becomes
// Return, 0x1C0D, with the character 13 and not 10. The control character 0x7F types nothing,
// although U+2302 gives the byte 0x7F, and characters outside the code page give no word.
TEST(TextKeyWord, TypesCharactersAsOnAUsKeyboard) {
    struct {
        char32_t c;
        uint16_t word;
    } cases[] = {
        {U'a', 0x1E61},   {U'A', 0x1E41},  {U'!', 0x0221}, {U'"', 0x2822},   {U'~', 0x297E},
        {U'\t', 0x0F09},  {U'\n', 0x1C0D}, {0xE9, 0x0082}, {0x2591, 0x00B0}, {0x00A0, 0x00FF},
        {0x2302, 0x007F}, {0x01, NONE},    {0x7F, NONE},   {0x20AC, NONE},   {0x1F600, NONE},
    };
    for (const auto& c : cases) {
        std::optional<uint16_t> got = host::keymap::text_key_word(c.c);
        // An empty result counts as NONE here, so unlike the key press test this one does not tell
        // it from a word of 0.
        EXPECT_EQ(got.value_or(NONE), c.word) << "U+" << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(Cp437, EveryHighByteComesBackFromItsCharacter) {
    // Round trip through UTF-8 as a text event would bring each glyph.
    const char* samples[] = {"\xC3\x87", "\xE2\x82\xA7", "\xE2\x95\xAC", "\xCE\xB1",
                             "\xE2\x96\xA0"};
    // Paired with samples by index, so the two lists must keep the same order and length. The
    // second pair, for example, is E2 82 A7, which decodes to U+20A7 and must come back as 0x9E.
    const uint8_t bytes[] = {0x80, 0x9E, 0xCE, 0xE0, 0xFE};
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        std::vector<char32_t> chars;
        ASSERT_TRUE(host::keymap::utf8_decode(samples[i], chars));
        // Each sample must decode to exactly one character before chars[0] is read.
        ASSERT_EQ(chars.size(), 1u);
        // 0 is not among the expected bytes, so a character without a mapping fails the
        // comparison.
        EXPECT_EQ(host::keymap::cp437_from_unicode(chars[0]).value_or(0), bytes[i]) << i;
    }
}

TEST(Utf8Decode, RefusesMalformedText) {
    // In order: a continuation byte with no lead, a lead byte with nothing after it, an overlong
    // form of '/', a three-byte character cut short, the surrogate U+D800, U+110000 just past the
    // last code point, and a good letter followed by a byte that UTF-8 never uses.
    const char* bad[] = {"\x80", "\xC3", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                         "a\xFF"};
    // Shared by the refused texts and the good one after them. The final comparison is exact, so
    // anything a refused text left behind, such as the 'a' before the bad byte, must not show up
    // in the good result.
    std::vector<char32_t> out;
    for (const char* s : bad) EXPECT_FALSE(host::keymap::utf8_decode(s, out)) << s;
    // One character each of one, two and four bytes: C3 A9 is U+00E9, and F0 9F 98 80 is U+1F600,
    // which needs more than 16 bits.
    ASSERT_TRUE(host::keymap::utf8_decode("a\xC3\xA9\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, (std::vector<char32_t>{U'a', 0xE9, 0x1F600}));
}

}  // namespace
