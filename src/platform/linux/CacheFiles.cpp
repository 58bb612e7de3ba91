// Cache files on Linux: O_NOFOLLOW reads, mkstemp + fsync + rename writes.
#include "platform/CacheFiles.h"

#include "platform/FontRasterizer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Takes XDG_CACHE_HOME, then HOME, each only when it is an absolute path. With neither, the result
// is empty, which ReadCacheFile and WriteCacheFile both refuse, so caching is simply off.
std::string CacheFilePath(const char* name)
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/mosaira/" + name;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/mosaira/" + name;
    }
    return std::string();
}

bool ReadCacheFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (path.empty()) {
        return false;
    }
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
    // keeps a FIFO without a writer from stalling the open; the regular-file test below then turns
    // it down.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    // Asked of the open descriptor, so type and size belong to the very file being read, even if a
    // rename replaces the path meanwhile. An empty file counts as a failure; one of exactly
    // maxBytes is accepted.
    bool read = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
                static_cast<std::uint64_t>(status.st_size) <= maxBytes;
    if (read) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        // One read may deliver less than asked, so it repeats until the buffer is full. A return
        // of 0 means the file shrank after fstat, and the short count makes the whole read fail.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        read = got == bytes.size();
    }
    close(fd);
    if (!read) {
        bytes.clear();
    }
    return read;
}

bool WriteCacheFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || bytes.empty() || slash == std::string::npos) {
        return false;
    }
    // The folder and its parent (~/.cache) are made for the user alone.
    const std::string folder = path.substr(0, slash);
    const std::size_t parentSlash = folder.rfind('/');
    if (parentSlash != std::string::npos && parentSlash > 0) {
        // Both mkdir results are ignored: the folders usually exist already, and a real failure
        // shows up when mkstemp cannot create its file.
        mkdir(folder.substr(0, parentSlash).c_str(), 0700);
    }
    mkdir(folder.c_str(), 0700);
    // The temporary file sits in the target's folder so that rename stays within one file system
    // and replaces the old file in a single step. mkstemp writes the chosen name over the X's in
    // place.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // fsync comes before the rename, so that the final name is not given to data that has yet to
    // reach the disk. close runs even after a short write, to release the descriptor.
    const bool complete = written == bytes.size() && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!complete || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Builds a text that differs once the resolved path, modification time, size or renderer identity
// does. realpath follows links, so pointing a link at another font changes it too. Any step that
// fails gives an empty string.
std::string FontFileIdentity(const char* face)
{
    std::string file;
    if (!ResolveFontFace(face, file)) {
        return std::string();
    }
    char real[PATH_MAX];
    struct stat status {};
    if (realpath(file.c_str(), real) == nullptr || stat(real, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::string();
    }
    const std::string renderer = FontRendererIdentity();
    if (renderer.empty()) {
        return std::string();
    }
    return std::string("font ") + real + "\nmtime " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + "\nsize " + std::to_string(status.st_size) + "\n" + renderer;
}
