// The character a key symbol stands for, for key presses that reach the
// saver without an input method: X11 key symbols are numbers, so this
// needs no display.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the key symbol's character into out as UTF-8 with a terminator;
// its length, or 0 when the symbol types no character (or out is too small).
// Covers Latin-1, the Unicode symbols (0x01000000 + code point), the euro
// sign, the keypad's digits and operators, and Cyrillic.
std::size_t KeysymToUtf8(std::uint32_t keysym, char* out, std::size_t capacity);
