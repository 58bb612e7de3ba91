// File opening on Windows: CreateFile with no sharing, as the readers expect
// (nobody else can open the file while it is read, and the open fails while
// another handle on it is open), then a binary C stream over the handle.
// Only disk files are handed on: a folder fails to open, and a device name
// such as "NUL" or "CON" (which Windows resolves in any folder) is refused.
#include "platform/FileAccess.h"

#include "platform/win32/WideText.h"

#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

std::FILE* OpenFileForReading(const char* sjisPath)
{
    if (sjisPath == nullptr || sjisPath[0] == '\0') {
        return nullptr;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (AnsiCodePageIsShiftJis()) {
        handle = CreateFileA(sjisPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        std::wstring path;
        if (!SjisToWide(sjisPath, path)) {
            return nullptr;
        }
        handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);  // closes the handle too
    }
    return file;
}
