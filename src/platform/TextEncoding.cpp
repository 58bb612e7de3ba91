// iconv between CP932 and UTF-8. A conversion descriptor is opened for each
// call: conversions happen at file opens and directory listings, never in a
// frame, and a per-call descriptor keeps the functions re-entrant.
#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

bool Convert(const char* to, const char* from, const char* text, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::size_t inLeft = std::strlen(text);
    char* in = const_cast<char*>(text);
    char buffer[256];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;  // EILSEQ or EINVAL: a sequence without a counterpart
            break;
        }
    }
    iconv_close(cd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

}  // namespace

bool SjisToUtf8(const char* sjis, std::string& utf8)
{
    return Convert("UTF-8", "CP932", sjis, utf8);
}

bool Utf8ToSjis(const char* utf8, std::string& sjis)
{
    return Convert("CP932", "UTF-8", utf8, sjis);
}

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
