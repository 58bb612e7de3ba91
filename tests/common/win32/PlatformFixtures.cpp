// Making a temporary folder, changing the environment and counting open
// handles, on Windows: a stream the readers leave open shows as a kernel
// handle still held.
#include "OpenDescriptors.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <windows.h>

std::string TempFolder::Make(const std::string& purpose)
{
    char base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = std::string(base) + "mosaira-" + purpose + "-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            return path;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The C runtime's copy of the environment, which getenv reads.
void SetEnvironmentValue(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

void RemoveEnvironmentValue(const std::string& name)
{
    _putenv_s(name.c_str(), "");
}

int OpenDescriptorCount()
{
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) {
        throw std::runtime_error("cannot count the process's handles");
    }
    return static_cast<int>(count);
}
