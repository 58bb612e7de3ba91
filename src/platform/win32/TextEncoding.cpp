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
    // The length -1 makes the call count the terminator too, so a valid text gives at least 1. A
    // result of 0 means malformed UTF-8, which MB_ERR_INVALID_CHARS rejects instead of replacing.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length) != length) {
        return false;
    }
    // Drops the terminator the call wrote: a two-byte UTF-8 letter gives a length of 2, and one
    // UTF-16 unit stays.
    wide.resize(static_cast<std::size_t>(length) - 1);
    return true;
}

bool WideToUtf8(const std::wstring& wide, std::string& utf8)
{
    utf8.clear();
    if (wide.empty()) {
        return true;
    }
    // WC_ERR_INVALID_CHARS makes a lone surrogate fail here instead of becoming U+FFFD.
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
    // The chain stops at the first failure, possibly before WideToUtf8 has emptied utf8, so the
    // clear below keeps the caller's old text from surviving.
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
