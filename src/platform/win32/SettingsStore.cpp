// The settings file on Windows: %APPDATA%\Mosaira\, because the .scr sits
// in the Windows folder, which its users cannot write (a setting that
// silently fails to save is lost data). The file is written this way:
// opened with no sharing, created or emptied, and deleted when a
// write fails, so that no partial file remains.
#include "platform/SettingsStore.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <shlobj.h>

namespace {

constexpr char kSubfolder[] = "Mosaira";

HANDLE CreateForWriting(const char* sjisPath)
{
    if (AnsiCodePageIsShiftJis()) {
        return CreateFileA(sjisPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::wstring path;
    if (!SjisToWide(sjisPath, path)) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Delete(const char* sjisPath)
{
    std::wstring path;
    if (AnsiCodePageIsShiftJis()) {
        DeleteFileA(sjisPath);
    } else if (SjisToWide(sjisPath, path)) {
        DeleteFileW(path.c_str());
    }
}

// Creates the folder (one level: %APPDATA% itself exists).
bool MakeFolder(const std::string& sjisFolder)
{
    std::wstring folder;
    if (!SjisToWide(sjisFolder.c_str(), folder)) {
        return false;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

char FolderSeparator()
{
    return '\\';
}

std::string SettingsFolder()
{
    wchar_t appData[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK) {
        return std::string();
    }
    std::string sjis;
    std::wstring back;
    // A folder whose Shift-JIS form names another folder would put the
    // settings somewhere else.
    if (!WideToSjis(appData, sjis) || !SjisToWide(sjis.c_str(), back) || back != appData) {
        return std::string();
    }
    if (!sjis.empty() && sjis.back() != '\\') {
        sjis += '\\';
    }
    return sjis + kSubfolder + "\\";
}

bool UserImageFolder(std::string&, std::size_t)
{
    return false;  // the default stays the program's own folder
}

int ReplaceFileContent(const char* sjisPath, const std::string& content)
{
    const std::string path = sjisPath;
    const std::size_t separator = path.find_last_of('\\');
    if (separator != std::string::npos && separator > 0 && !MakeFolder(path.substr(0, separator))) {
        return 0;
    }
    HANDLE file = CreateForWriting(sjisPath);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0 &&
                    written == content.size();
    CloseHandle(file);
    if (!ok) {
        Delete(sjisPath);
        return 0;
    }
    return 1;
}
