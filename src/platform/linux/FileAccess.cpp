// File opening on Linux: the Shift-JIS path is converted to UTF-8 and opened
// without blocking, so that a FIFO named like a photo cannot hang the saver,
// and only regular files are handed on as streams.
#include "platform/FileAccess.h"

#include "platform/TextEncoding.h"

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
