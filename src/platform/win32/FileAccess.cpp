// File opening on Windows: CreateFile with no sharing, as the readers expect
// (nobody else can open the file while it is read, and the open fails while
// another handle on it is open), then a binary C stream over the handle.
// Only disk files are handed on: a folder fails to open, and a device name
// such as "NUL" or "CON" (which Windows resolves in any folder) is refused.
#include "platform/FileAccess.h"

#include "platform/win32/WideText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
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

// The C runtime's own calls, as the Linux build makes them: paths in the
// process's code page.
PathKind LookAtPath(const char* utf8Path, std::string& error)
{
    struct _stat64 status {};
    if (_stat64(utf8Path, &status) != 0) {
        error = std::strerror(errno);
        return PathKind::Missing;
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        return PathKind::Folder;
    }
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        return PathKind::Other;
    }
    if (_access(utf8Path, 4) != 0) {
        error = std::strerror(errno);
        return PathKind::UnreadableFile;
    }
    return PathKind::ReadableFile;
}

bool MakeAbsolutePath(std::string& utf8Path)
{
    const bool absolute = !utf8Path.empty() && (utf8Path[0] == '/' || utf8Path[0] == '\\' ||
                                                (utf8Path.size() > 1 && utf8Path[1] == ':'));
    if (absolute) {
        return true;
    }
    char* here = _getcwd(nullptr, 0);
    if (here == nullptr) {
        return false;
    }
    utf8Path = std::string(here) + "/" + utf8Path;
    std::free(here);
    return true;
}

std::int64_t OpenFileSize(std::FILE* file)
{
    struct _stat64 status {};
    return _fstat64(_fileno(file), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

std::FILE* CreateTemporaryFile(std::string& pattern, std::string& error)
{
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        _close(fd);
        _unlink(pattern.c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& temporary, const std::string& utf8Path, std::string& error)
{
    // rename() refuses an existing target on Windows: the output replaces
    // an earlier one, as on Linux.
    if (MoveFileExA(temporary.c_str(), utf8Path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        error = "the file could not be put in place (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}
