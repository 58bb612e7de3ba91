// Shift-JIS <-> UTF-8 through UTF-16, with the Windows code-page tables.
#include "platform/TextEncoding.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace {

bool Utf8ToWide(const char* utf8, std::wstring& wide)
{
    wide.clear();
    if (utf8[0] == '\0') {
        return true;
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length) != length) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length) - 1);
    return true;
}

bool WideToUtf8(const std::wstring& wide, std::string& utf8)
{
    utf8.clear();
    if (wide.empty()) {
        return true;
    }
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return false;
    }
    utf8.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr) !=
        length) {
        utf8.clear();
        return false;
    }
    utf8.resize(static_cast<std::size_t>(length) - 1);
    return true;
}

}  // namespace

bool SjisToUtf8(const char* sjis, std::string& utf8)
{
    std::wstring wide;
    if (sjis == nullptr || !SjisToWide(sjis, wide) || !WideToUtf8(wide, utf8)) {
        utf8.clear();
        return false;
    }
    return true;
}

bool Utf8ToSjis(const char* utf8, std::string& sjis)
{
    std::wstring wide;
    if (utf8 == nullptr || !Utf8ToWide(utf8, wide) || !WideToSjis(wide.c_str(), sjis)) {
        sjis.clear();
        return false;
    }
    return true;
}

// The exact conversion is built on the two above alone; it is the same text
// as the Linux layer's, which keeps it beside its iconv calls.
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
