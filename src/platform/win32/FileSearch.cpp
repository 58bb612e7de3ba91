// File search on Windows: FindFirstFileA / FindNextFileA with the pattern as
// it is, in the platform's order (the W functions
// with converted texts on a code page other than 932). Names that have no
// Shift-JIS form are skipped: they could never be opened through a
// Shift-JIS path.
#include "platform/FileSearch.h"

#include "platform/win32/WideText.h"
#include "support/SjisText.h"

#include <windows.h>

namespace {

bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::vector<std::string> FindFiles(const char* sjisPattern)
{
    std::vector<std::string> names;
    if (AnsiCodePageIsShiftJis()) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(sjisPattern, &found);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            if (!IsDotEntry(found.cFileName)) {
                names.push_back(found.cFileName);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }
    std::wstring pattern;
    if (!SjisToWide(sjisPattern, pattern)) {
        return names;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string sjis;
        std::wstring back;
        // A name whose Shift-JIS form converts back to another name names
        // another file.
        if (WideToSjis(found.cFileName, sjis) && SjisToWide(sjis.c_str(), back) && back == found.cFileName &&
            !IsDotEntry(sjis.c_str())) {
            names.push_back(sjis);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
