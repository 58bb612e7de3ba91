// Making a temporary folder, changing the environment and counting open
// descriptors, on Linux.
#include "OpenDescriptors.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <cstdlib>
#include <dirent.h>
#include <stdexcept>
#include <unistd.h>

// Provides the Linux calls behind the shared fixtures. Make uses /tmp when TMPDIR is unset or
// empty, and mkdtemp replaces the X's inside pattern itself, which is why pattern is then the
// folder's path.
std::string TempFolder::Make(const std::string& purpose)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/mosaira-" + purpose + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder " + pattern);
    }
    return pattern;
}

void SetEnvironmentValue(const std::string& name, const std::string& value)
{
    // The 1 lets a value replace an existing one.
    setenv(name.c_str(), value.c_str(), 1);
}

void RemoveEnvironmentValue(const std::string& name)
{
    unsetenv(name.c_str());
}

int OpenDescriptorCount()
{
    // Meant for comparing two counts: each includes the dot entries and the descriptor opendir
    // holds.
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}
