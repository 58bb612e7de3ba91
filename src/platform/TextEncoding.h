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
