// Shift-JIS text functions: every path, command line and settings line of the
// saver goes through these, so they must never split a two-byte character or
// take its trail byte for a backslash, space, quote or letter.
#include "support/SjisText.h"

#include <cstdint>
#include <cstring>

namespace {

unsigned char ByteAt(const char* text, std::size_t offset)
{
    return static_cast<unsigned char>(text[offset]);
}


// Whether the first characterCount characters of pattern equal, character for
// character, the characters of text from its first byte on. Each side is cut
// into characters by its own walk, so a lone lead byte never matches the first
// half of a two-byte character.
bool MatchesAt(const char* pattern, const char* text, int characterCount)
{
    for (int i = 0; i < characterCount; ++i) {
        if (*text == '\0') {
            return false;
        }
        const std::size_t patternLength = SjisCharLength(pattern);
        const std::size_t textLength = SjisCharLength(text);
        if (patternLength != textLength || std::memcmp(pattern, text, patternLength) != 0) {
            return false;
        }
        pattern += patternLength;
        text += textLength;
    }
    return true;
}

}  // namespace

int SjisIsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0 ? 1 : 0;
}

int SjisCharCount(const char* text)
{
    int count = 0;
    while (*text != '\0') {
        text += SjisCharLength(text);
        ++count;
    }
    return count;
}

const char* SjisLastChar(const char* text)
{
    const char* last = text;
    while (*text != '\0') {
        last = text;
        text += SjisCharLength(text);
    }
    return last;
}

char* SjisLastChar(char* text)
{
    return const_cast<char*>(SjisLastChar(static_cast<const char*>(text)));
}

char* SjisTrimLeft(char* text)
{
    std::size_t spaces = 0;
    while (text[spaces] == ' ') {
        ++spaces;
    }
    if (spaces > 0) {
        std::memmove(text, text + spaces, std::strlen(text + spaces) + 1);
    }
    return text;
}

char* SjisTrimRight(char* text)
{
    // Byte-wise from the end: no lead byte is a space and no valid trail byte
    // (0x40 and above) is one, so no walk from the start is needed.
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') {
        text[--length] = '\0';
    }
    return text;
}

char* SjisTrim(char* text)
{
    return SjisTrimRight(SjisTrimLeft(text));
}

char* SjisUpperAscii(char* text)
{
    char* cursor = text;
    while (*cursor != '\0') {
        const std::size_t length = SjisCharLength(cursor);
        if (length == 1 && *cursor >= 'a' && *cursor <= 'z') {
            *cursor = static_cast<char>(*cursor - ('a' - 'A'));
        }
        cursor += length;
    }
    return text;
}

char* SjisDeleteBytes(char* text, int start, int count)
{
    const std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
    if (length < 1 || start < 1 || start > length || count < 1) {
        return text;
    }
    // 64-bit, as the callers pass 65535 or more for "to the end".
    const std::int64_t end = std::int64_t{start} + count - 1;
    if (end >= length) {
        text[start - 1] = '\0';
        return text;
    }
    std::memmove(text + (start - 1), text + end, static_cast<std::size_t>(length - end) + 1);
    return text;
}

char* SjisSubstring(char* destination, const char* text, int start, int count)
{
    const std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
    if (start < 1 || start > length || count < 1) {
        destination[0] = '\0';
        return destination;
    }
    std::int64_t taken = count;
    if (std::int64_t{start} + count - 1 > length) {
        taken = length - start + 1;
    }
    // memmove, so that a destination that is the text itself still works.
    std::memmove(destination, text + (start - 1), static_cast<std::size_t>(taken));
    destination[taken] = '\0';
    return destination;
}

int SjisFind(const char* pattern, const char* text)
{
    const int patternCount = SjisCharCount(pattern);
    const int candidates = SjisCharCount(text) - patternCount + 1;
    const char* cursor = text;
    for (int i = 0; i < candidates; ++i) {
        if (MatchesAt(pattern, cursor, patternCount)) {
            return static_cast<int>(cursor - text) + 1;
        }
        cursor += SjisCharLength(cursor);
    }
    return 0;
}

void SjisReplaceAll(char* text, const char* oldText, const char* newText, std::size_t capacity)
{
    // A text without a terminator inside its buffer is not one the caller
    // meant; looking for the terminator within capacity keeps even that case
    // from reading past the buffer.
    const void* terminator = capacity == 0 ? nullptr : std::memchr(text, '\0', capacity);
    if (terminator == nullptr || std::strcmp(oldText, newText) == 0 || oldText[0] == '\0') {
        return;
    }
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(terminator) - text);
    const std::size_t oldLength = std::strlen(oldText);
    const std::size_t newLength = std::strlen(newText);
    // The search goes on behind each inserted text only, so a newText that
    // contains oldText cannot make the replacing run forever. The remainder
    // starts where the occurrence ended, which is a character boundary.
    char* remainder = text;
    while (*remainder != '\0') {
        const int position = SjisFind(oldText, remainder);
        if (position == 0) {
            return;
        }
        const std::size_t newTotal = length - oldLength + newLength;
        if (newTotal >= capacity) {
            return;
        }
        char* occurrence = remainder + (position - 1);
        const std::size_t tailLength = length - static_cast<std::size_t>(occurrence - text) - oldLength;
        std::memmove(occurrence + newLength, occurrence + oldLength, tailLength + 1);
        std::memcpy(occurrence, newText, newLength);
        length = newTotal;
        remainder = occurrence + newLength;
    }
}

char* SjisGetToken(char* destination, const char* text, int index)
{
    destination[0] = '\0';
    if (text[0] == '\0' || index < 1) {
        return destination;
    }
    std::memmove(destination, text, std::strlen(text) + 1);
    for (int i = 1;; ++i) {
        SjisTrim(destination);
        // Once nothing is left every further token is empty; stopping here
        // spares a huge index its pointless passes.
        if (destination[0] == '\0') {
            return destination;
        }
        const bool quoted = destination[0] == '"';
        if (i == index) {
            if (quoted) {
                SjisDeleteBytes(destination, 1, 1);
                const int quote = SjisFind("\"", destination);
                if (quote != 0) {
                    destination[quote - 1] = '\0';
                }
                return destination;
            }
            const int space = SjisFind(" ", destination);
            if (space != 0) {
                destination[space - 1] = '\0';
                SjisTrim(destination);
            }
            return destination;
        }
        if (quoted) {
            SjisDeleteBytes(destination, 1, 1);
            // Without a closing quote the rest is read as the following tokens.
            const int quote = SjisFind("\"", destination);
            if (quote != 0) {
                SjisDeleteBytes(destination, 1, quote);
            }
        } else {
            const int space = SjisFind(" ", destination);
            if (space == 0) {
                destination[0] = '\0';
            } else {
                SjisDeleteBytes(destination, 1, space - 1);
            }
        }
    }
}

void SjisStripNewline(char* text)
{
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        text[length - 1] = '\0';
    }
}

char* SjisAppendBackslash(char* text)
{
    // 0x5C is no lead byte, so a last character starting with it is the
    // one-byte backslash, never the trail of a character such as 0x95 0x5C.
    if (*SjisLastChar(text) == '\\') {
        return text;
    }
    const std::size_t length = std::strlen(text);
    text[length] = '\\';
    text[length + 1] = '\0';
    return text;
}

char* SjisMakeEmpty(char* text)
{
    text[0] = '\0';
    return text;
}

std::size_t SjisCharLength(const char* text)
{
    // A lead byte directly before the terminator stands alone, so a walk
    // never steps over the terminator.
    if (SjisIsLeadByte(ByteAt(text, 0)) && text[1] != '\0') {
        return 2;
    }
    return 1;
}
