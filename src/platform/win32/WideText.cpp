// MultiByteToWideChar / WideCharToMultiByte with code page 932, refusing
// every sequence that has no exact counterpart.
#include "platform/win32/WideText.h"

#include <windows.h>

namespace {

constexpr UINT kShiftJis = 932;

}  // namespace

bool AnsiCodePageIsShiftJis()
{
    return GetACP() == kShiftJis;
}

bool SjisToWide(const char* sjis, std::wstring& wide)
{
    wide.clear();
    if (sjis == nullptr) {
        return false;
    }
    // An empty text is a success with an empty result, so only the return value tells it from a
    // failure.
    if (sjis[0] == '\0') {
        return true;
    }
    // This call only measures, in UTF-16 units with the terminator; the second must write exactly
    // as many.
    const int length = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis, -1, wide.data(), length) != length) {
        wide.clear();
        return false;
    }
    wide.resize(static_cast<std::size_t>(length) - 1);  // the terminator
    return true;
}

bool WideToSjis(const wchar_t* wide, std::string& sjis)
{
    sjis.clear();
    if (wide == nullptr) {
        return false;
    }
    if (wide[0] == L'\0') {
        return true;
    }
    BOOL usedDefault = FALSE;
    // A character without a Shift-JIS form does not make the call fail: it is replaced and only
    // usedDefault tells, so both are checked. WC_NO_BEST_FIT_CHARS sends lookalikes the same way.
    const int length = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) {
        return false;
    }
    sjis.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide, -1, sjis.data(), length, nullptr, &usedDefault) !=
            length ||
        usedDefault) {
        sjis.clear();
        return false;
    }
    // The length counts bytes, not characters: one double-byte character gives 3 with the
    // terminator, and 2 stay.
    sjis.resize(static_cast<std::size_t>(length) - 1);
    return true;
}
