// The parts of a temporary folder every platform shares; making one is each
// platform's own (linux/, win32/).
#include "TempFolder.h"

#include "FileContent.h"

#include <filesystem>
#include <system_error>

TempFolder::TempFolder(const std::string& purpose) : path_(Make(purpose)) {}

TempFolder::~TempFolder()
{
    // A test may have taken the write permission away from something inside.
    std::error_code ignored;
    for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::vector<std::uint8_t>& content) const
{
    const std::string path = File(name);
    WriteBytes(path, content);
    return path;
}

std::string TempFolder::Write(const std::string& name, const std::string& content) const
{
    const std::string path = File(name);
    WriteText(path, content);
    return path;
}
