// The settings file on a Linux desktop: the XDG configuration folder, the
// XDG pictures folder, and a write that replaces the file atomically.
#include "platform/SettingsStore.h"

#include "platform/TextEncoding.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kConfigSubfolder[] = "mosaira";

// ${XDG_CONFIG_HOME:-$HOME/.config}, in UTF-8; empty when neither is known.
std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {  // relative values are ignored, as XDG says
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config";
    }
    return std::string();
}

// Creates the folder and the folders above it that are missing (private to
// the user, as configuration folders are).
bool MakeFolders(const std::string& folder)
{
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            const std::string part = folder.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The pictures folder from user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Path"
// or "/Path".
std::string XdgPicturesDir(const std::string& home)
{
    const std::string configHome = ConfigHome();
    if (configHome.empty()) {
        return std::string();
    }
    std::FILE* file = std::fopen((configHome + "/user-dirs.dirs").c_str(), "re");
    if (file == nullptr) {
        return std::string();
    }
    std::string found;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        constexpr char kKey[] = "XDG_PICTURES_DIR=\"";
        if (std::strncmp(p, kKey, sizeof kKey - 1) != 0) {
            continue;
        }
        p += sizeof kKey - 1;
        const char* end = std::strchr(p, '"');
        if (end == nullptr) {
            continue;
        }
        std::string value(p, static_cast<std::size_t>(end - p));
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    std::fclose(file);
    return found;
}

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A UTF-8 folder as a Shift-JIS folder text ending with "/", if it fits.
bool ToFolderText(std::string utf8, std::string& folder, std::size_t capacity)
{
    while (utf8.size() > 1 && utf8.back() == '/') {
        utf8.pop_back();
    }
    std::string sjis;
    if (!Utf8ToSjisExact(utf8.c_str(), sjis)) {
        return false;
    }
    if (sjis != "/") {
        sjis += '/';
    }
    if (sjis.size() >= capacity) {
        return false;
    }
    folder = sjis;
    return true;
}

constexpr mode_t kNewFileMode = 0600;
// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// The file a path names once every symbolic link at its end is followed
// (the folders above are left to the kernel). A link whose file is missing
// gives that missing file; a loop, or a link that cannot be read, gives
// false.
bool ResolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link[0] != '/') {
            // Relative to the folder that holds the link.
            const std::size_t slash = target.rfind('/');
            link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = link;
    }
    return false;
}

// The permissions the new file takes: the old file's, or 0600 for a new
// one. Anything but a regular file in the place is left alone.
bool ModeToKeep(const std::string& target, mode_t& mode)
{
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) {
        mode = kNewFileMode;
        return errno == ENOENT;
    }
    mode = status.st_mode & 07777;
    return S_ISREG(status.st_mode);
}

bool WriteAll(int fd, const std::string& content)
{
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = write(fd, p, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SyncFolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

char FolderSeparator()
{
    return '/';
}

std::string SettingsFolder()
{
    const std::string configHome = ConfigHome();
    std::string sjisConfig;
    // A folder whose Shift-JIS form names another folder would put the
    // settings somewhere else.
    if (configHome.empty() || !Utf8ToSjisExact(configHome.c_str(), sjisConfig)) {
        return std::string();
    }
    return sjisConfig + "/" + kConfigSubfolder + "/";
}

bool UserImageFolder(std::string& folder, std::size_t capacity)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return false;
    }
    const std::string pictures = XdgPicturesDir(home);
    if (!pictures.empty() && ToFolderText(pictures, folder, capacity)) {
        return true;
    }
    if (IsFolder(std::string(home) + "/Pictures") && ToFolderText(std::string(home) + "/Pictures", folder, capacity)) {
        return true;
    }
    return ToFolderText(home, folder, capacity);
}

int ReplaceFileContent(const char* sjisPath, const std::string& content)
{
    std::string path;
    if (!SjisToUtf8(sjisPath, path)) {
        return 0;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
        return 0;
    }
    // Through a symbolic link the file it names is replaced, so the link
    // stays a link; the temporary file lies beside that file, for the
    // rename must not cross file systems.
    std::string target;
    mode_t mode = kNewFileMode;
    if (!ResolveLinks(path, target) || !ModeToKeep(target, mode)) {
        return 0;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return 0;
    }
    // The rename itself is on disk only once the folder is.
    return SyncFolderOf(target) ? 1 : 0;
}
