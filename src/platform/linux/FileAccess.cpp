// File opening on Linux: the Shift-JIS path is converted to UTF-8 and opened
// without blocking, so that a FIFO named like a photo cannot hang the saver,
// and only regular files are handed on as streams.
#include "platform/FileAccess.h"

#include "platform/TextEncoding.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenFileForReading(const char* sjisPath)
{
    std::string path;
    if (sjisPath == nullptr || !SjisToUtf8(sjisPath, path) || path.empty()) {
        return nullptr;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

PathKind LookAtPath(const char* utf8Path, std::string& error)
{
    struct stat status {};
    if (stat(utf8Path, &status) != 0) {
        error = std::strerror(errno);
        return PathKind::Missing;
    }
    if (S_ISDIR(status.st_mode)) {
        return PathKind::Folder;
    }
    if (!S_ISREG(status.st_mode)) {
        return PathKind::Other;
    }
    if (access(utf8Path, R_OK) != 0) {
        error = std::strerror(errno);
        return PathKind::UnreadableFile;
    }
    return PathKind::ReadableFile;
}

bool MakeAbsolutePath(std::string& utf8Path)
{
    if (!utf8Path.empty() && utf8Path[0] == '/') {
        return true;
    }
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
        return false;
    }
    utf8Path = std::string(here) + "/" + utf8Path;
    return true;
}

std::int64_t OpenFileSize(std::FILE* file)
{
    struct stat status {};
    return fstat(fileno(file), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

std::FILE* CreateTemporaryFile(std::string& pattern, std::string& error)
{
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(fd);
        unlink(pattern.c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& temporary, const std::string& utf8Path, std::string& error)
{
    // mkstemp makes the file readable by its owner only; an output file is
    // made for sharing, so it gets the usual permissions under the umask.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (std::rename(temporary.c_str(), utf8Path.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
