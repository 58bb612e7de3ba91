// Names that come back the same from Shift-JIS: built on the platform's two
// conversions alone, so every backend shares it.
#include "platform/TextEncoding.h"

#include <string>

bool Utf8ToSjisExact(const char* utf8, std::string& sjis)
{
    std::string back;
    if (!Utf8ToSjis(utf8, sjis) || !SjisToUtf8(sjis.c_str(), back) || back != utf8) {
        sjis.clear();
        return false;
    }
    return true;
}

std::string FirstUnusableCharacter(const char* utf8)
{
    std::string sjis;
    if (Utf8ToSjisExact(utf8, sjis)) {
        return std::string();
    }
    // Shift-JIS has no shift states, so a text comes back unchanged exactly
    // when each of its characters does.
    for (std::size_t i = 0; utf8[i] != '\0';) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                           : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                           : 0;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                length = 0;  // cut short (the terminator included) or not a continuation
                break;
            }
        }
        if (length == 0) {
            return std::string(1, utf8[i]);
        }
        const std::string character(utf8 + i, length);
        if (!Utf8ToSjisExact(character.c_str(), sjis)) {
            return character;
        }
        i += length;
    }
    return std::string();
}
