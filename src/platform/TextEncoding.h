// Conversion between the system's Shift-JIS (code page 932) texts and the
// UTF-8 of Linux file names, arguments and toolkits.
#pragma once

#include <string>

// Converts a zero-terminated Shift-JIS text. False when a byte sequence has
// no UTF-8 form (a lone lead byte, an undefined code).
bool SjisToUtf8(const char* sjis, std::string& utf8);
// Converts a zero-terminated UTF-8 text. False when a character has no
// Shift-JIS form or the text is not valid UTF-8.
bool Utf8ToSjis(const char* utf8, std::string& sjis);

// Converts a UTF-8 name only when converting it back gives the very same
// bytes. Some characters have a Shift-JIS form that belongs to another
// character (the wave dash 〜 U+301C becomes the code of ～ U+FF5E, ¥
// becomes "\"): a file or folder so named can be listed but never opened
// through its Shift-JIS path. False for those and for everything
// Utf8ToSjis refuses.
bool Utf8ToSjisExact(const char* utf8, std::string& sjis);
// The first character of a UTF-8 text, as its UTF-8 bytes, that does not
// come back unchanged from Shift-JIS (or the first byte that is no UTF-8);
// empty when the whole text does.
std::string FirstUnusableCharacter(const char* utf8);
