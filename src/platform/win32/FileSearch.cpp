// File search on Windows: FindFirstFileA / FindNextFileA with the pattern as
// it is, in the platform's order (the W functions
// with converted texts on a code page other than 932). Names that have no
// Shift-JIS form are skipped: they could never be opened through a
// Shift-JIS path.
#include "platform/FileSearch.h"

#include "platform/win32/WideText.h"
#include "support/SjisText.h"

#include <algorithm>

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

namespace {

std::string Utf8Of(const wchar_t* wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(bytes - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string Folded(const std::string& name)
{
    std::string folded = name;
    SjisUpperAscii(folded.data());
    return folded;
}

// The volume and the file index: the same for every path to one folder,
// junctions and links included.
std::string KeyOfFolder(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    BY_HANDLE_FILE_INFORMATION info;
    std::string key;
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        key = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
              std::to_string(info.nFileIndexLow);
    }
    CloseHandle(handle);
    return key;
}

}  // namespace

bool ListFolder(const char* sjisFolder, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::wstring folder;
    if (!SjisToWide(sjisFolder, folder)) {
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) {
            continue;
        }
        FolderEntry entry;
        entry.shownName = Utf8Of(name);
        entry.hidden = name[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        std::wstring back;
        if (!WideToSjis(name, entry.sjisName) || !SjisToWide(entry.sjisName.c_str(), back) || back != name) {
            entry.sjisName.clear();
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            entry.folder = true;
            entry.folderKey = KeyOfFolder(folder + name);
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const std::string foldedA = Folded(a.sjisName.empty() ? a.shownName : a.sjisName);
        const std::string foldedB = Folded(b.sjisName.empty() ? b.shownName : b.sjisName);
        return foldedA != foldedB ? foldedA < foldedB : a.shownName < b.shownName;
    });
    return true;
}

std::string FolderKey(const char* sjisFolder)
{
    std::wstring folder;
    if (!SjisToWide(sjisFolder, folder)) {
        return std::string();
    }
    return KeyOfFolder(folder.empty() ? L"." : folder);
}
