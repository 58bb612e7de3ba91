// Shift-JIS (code page 932) text functions.
//
// Every text of the system is a zero-terminated Shift-JIS byte string in a
// buffer the caller owns. A lead byte (0x81-0x9F, 0xE0-0xFF) and the byte after
// it form one character; a lead byte right before the terminator is a
// character of its own. Positions are 1-based byte offsets, 0 means "not
// found". None of these functions allocates memory or reports an error: an
// argument out of range leaves the text unchanged or gives an empty result.
#pragma once

#include <cstddef>

// 1 if the byte starts a two-byte character.
int SjisIsLeadByte(unsigned char byte);

// Bytes taken by the character that starts at text: 2 for a lead byte with
// a byte after it, else 1 (a lead byte before the terminator stands alone).
std::size_t SjisCharLength(const char* text);

// Number of characters.
int SjisCharCount(const char* text);

// Address of the last character's first byte; the text itself when empty.
const char* SjisLastChar(const char* text);
char* SjisLastChar(char* text);

// Remove leading / trailing / both spaces (0x20 only), in place.
char* SjisTrimLeft(char* text);
char* SjisTrimRight(char* text);
char* SjisTrim(char* text);

// "a"-"z" to "A"-"Z" outside two-byte characters, in place.
char* SjisUpperAscii(char* text);

// Remove count bytes from 1-based position start, in place.
char* SjisDeleteBytes(char* text, int start, int count);

// Copy count bytes from 1-based position start of text into destination.
char* SjisSubstring(char* destination, const char* text, int start, int count);

// Position of the first occurrence of pattern in text at a character
// boundary, or 0.
int SjisFind(const char* pattern, const char* text);

// Replace every occurrence of oldText by newText, in place. Inserted text is
// never searched again. capacity is the size of the caller's buffer in bytes,
// terminator included: a replacement that would not fit is not made, and the
// replacing stops there, so nothing is ever written past the buffer. The
// text is rewritten in place, so oldText and newText must lie outside it.
void SjisReplaceAll(char* text, const char* oldText, const char* newText, std::size_t capacity);

// The index-th (1-based) token of a command line: tokens are separated by
// runs of spaces, and a token that begins with a double quote runs to the
// next double quote. A missing token is an empty text. destination must be
// able to hold the whole of text.
char* SjisGetToken(char* destination, const char* text, int index);

// Remove one trailing line feed (0x0A), in place.
void SjisStripNewline(char* text);

// Append a backslash unless the last character is one. The text's buffer
// must have room for one more byte.
char* SjisAppendBackslash(char* text);

// Make the text empty.
char* SjisMakeEmpty(char* text);
