// From key presses to PC key words.
//
// A PC key word carries the scan code of the key's position in its high byte
// and the character in its low byte (Return 0x1C0D, Ctrl-Z 0x2C1A); keys
// without a character (cursor, function, Alt combinations) have 0 there.
// The scan code always follows the key's position, named as on a US
// keyboard; the character follows the user's layout when the window sends a
// text event with the press, and the US layout otherwise. Ctrl and Alt
// combinations are built from the key and its modifiers, since no text comes
// with them. AltGr (SDL's KMOD_MODE) is not Alt: it only selects characters.
//
//   KeyPress        one press as the window reports it
//   key_word        the key word of one press, or none (bare modifiers,
//                   keys a PC keyboard does not have, characters outside
//                   code page 437, dead keys)
//   KeyTranslator   key_word plus Alt held while digits are typed on the
//                   keypad, which gives one key word 0x00NN on Alt's release
//   keyboard_state  GEM's modifier bits (1 right Shift, 2 left Shift,
//                   4 Ctrl, 8 Alt) from SDL's modifier state
//   is_text_key     whether a press of this key may come with a text event
//   text_key_word   the key word of one character typed on its own (a text
//                   event without a press, or the script's `type`)
//   cp437_from_unicode   the code page 437 byte of a character, or none
//   utf8_decode     UTF-8 into code points; false when malformed
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::keymap {

struct KeyPress {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // the key's position
    SDL_Keycode keycode = SDLK_UNKNOWN;            // what the layout prints on it
    uint16_t mod = KMOD_NONE;                      // SDL_Keymod during the press
    std::string text;                              // UTF-8 of the text event that came with it
    bool text_expected = false;                    // the window sends text events: a character
                                                   // key without one typed nothing (a dead key)
};

std::optional<uint16_t> key_word(const KeyPress& press);

class KeyTranslator {
public:
    std::optional<uint16_t> press(const KeyPress& press);
    // mod_after: the modifier state once the key is up.
    std::optional<uint16_t> release(SDL_Scancode scancode, uint16_t mod_after);
    // Forgets a half-typed Alt number (the window lost the keyboard).
    void reset() { collecting_ = digits_ = false; }

private:
    bool collecting_ = false;  // Alt is down and no other key came since
    bool digits_ = false;      // at least one keypad digit was typed
    int value_ = 0;            // the number so far, modulo 256
};

uint16_t keyboard_state(uint16_t mod);
bool is_text_key(SDL_Scancode scancode);
std::optional<uint16_t> text_key_word(char32_t c);
std::optional<uint8_t> cp437_from_unicode(char32_t c);
bool utf8_decode(const std::string& text, std::vector<char32_t>& out);

// The US-layout key that types an ASCII character (Shift included), for
// scripts and for characters typed without a press; false when no key does.
bool us_key_for_char(char c, SDL_Scancode& scancode, bool& shift);

}  // namespace host::keymap
