// The key file that stands for the desktop's registry values.
#include "platform/DesktopSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ParseValue(const std::string& text, std::uint32_t& value)
{
    for (const char* word : {"yes", "true", "on"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            value = 1;
            return true;
        }
    }
    for (const char* word : {"no", "false", "off"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            value = 0;
            return true;
        }
    }
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (text[0] >= '0' && text[0] <= '9' && *end == '\0' && errno == 0 && number <= UINT32_MAX) {
        value = static_cast<std::uint32_t>(number);
        return true;
    }
    // A value that is none of these still says something is set; where a
    // password may hang on it, it counts as on rather than off.
    value = 1;
    return true;
}

}  // namespace

std::string DesktopSettingsPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/mosaira/desktop.conf";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/mosaira/desktop.conf";
    }
    return std::string();
}

DesktopRead ReadDesktopValue(const char* name, std::uint32_t& value)
{
    const std::string path = DesktopSettingsPath();
    if (path.empty()) {
        return DesktopRead::Missing;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? DesktopRead::Missing : DesktopRead::Unreadable;
    }
    if (!S_ISREG(status.st_mode)) {
        return DesktopRead::Unreadable;
    }
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return DesktopRead::Unreadable;
    }
    DesktopRead result = DesktopRead::Missing;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::string text = line;
        const std::size_t equals = text.find('=');
        // Names are matched as the registry matches value names: without
        // regard to ASCII letter case.
        if (equals == std::string::npos || strcasecmp(Trimmed(text.substr(0, equals)).c_str(), name) != 0) {
            continue;
        }
        // An empty value sets nothing: it never takes back a value given
        // earlier in the file (a password turned on stays on).
        std::uint32_t parsed = 0;
        if (ParseValue(Trimmed(text.substr(equals + 1)), parsed)) {
            value = parsed;
            result = DesktopRead::Value;
        }
    }
    if (std::ferror(file) != 0) {
        result = DesktopRead::Unreadable;
    }
    std::fclose(file);
    return result;
}
