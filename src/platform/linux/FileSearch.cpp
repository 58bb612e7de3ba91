// Listing a folder with opendir/readdir. readdir's order is arbitrary, so
// the names are sorted to give every run the same catalogue.
#include "platform/FileSearch.h"

#include "platform/TextEncoding.h"
#include "support/SjisText.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::string Folded(const std::string& name)
{
    std::string folded = name;
    SjisUpperAscii(folded.data());
    return folded;
}

}  // namespace

std::vector<std::string> FindFiles(const char* sjisPattern)
{
    std::vector<std::string> names;
    // The name part begins after the last separator, found character by
    // character so that a trail byte is never taken for one.
    std::size_t nameStart = 0;
    for (std::size_t i = 0; sjisPattern[i] != '\0'; i += SjisCharLength(sjisPattern + i)) {
        if (sjisPattern[i] == '/' || sjisPattern[i] == '\\') {
            nameStart = i + 1;
        }
    }
    const std::string folder(sjisPattern, nameStart);
    const char* namePattern = sjisPattern + nameStart;
    std::string utf8Folder(1, '.');  // the current folder when the pattern names none
    if (!folder.empty() && !SjisToUtf8(folder.c_str(), utf8Folder)) {
        return names;
    }
    DIR* dir = opendir(utf8Folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string sjisName;
        // A name without a Shift-JIS form, or whose form gives back another
        // name (波〜.jpg would be listed as 波～.jpg, a¥.jpg as a\.jpg), could
        // never be opened through its Shift-JIS path.
        if (!Utf8ToSjisExact(entry->d_name, sjisName)) {
            continue;
        }
        if (MatchesPattern(namePattern, sjisName.c_str())) {
            names.push_back(std::move(sjisName));
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string foldedA = Folded(a);
        const std::string foldedB = Folded(b);
        return foldedA != foldedB ? foldedA < foldedB : a < b;
    });
    return names;
}

namespace {

std::string KeyOf(const struct stat& info)
{
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

bool ListFolder(const char* sjisFolder, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::string utf8Folder;
    if (!SjisToUtf8(sjisFolder, utf8Folder)) {
        return false;
    }
    DIR* dir = opendir(utf8Folder.empty() ? "." : utf8Folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    const int dirFd = dirfd(dir);
    while (const dirent* found = readdir(dir)) {
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        FolderEntry entry;
        entry.shownName = name;
        entry.hidden = name[0] == '.';
        if (!Utf8ToSjisExact(name, entry.sjisName)) {
            entry.sjisName.clear();
        }
        // Most entries are plain files, told by readdir itself; folders,
        // links and entries of file systems that do not tell are looked at,
        // through links.
        if (found->d_type != DT_REG) {
            struct stat info;
            if (fstatat(dirFd, name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
                entry.folder = true;
                entry.folderKey = KeyOf(info);
            }
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const std::string foldedA = Folded(a.sjisName.empty() ? a.shownName : a.sjisName);
        const std::string foldedB = Folded(b.sjisName.empty() ? b.shownName : b.sjisName);
        return foldedA != foldedB ? foldedA < foldedB : a.shownName < b.shownName;
    });
    return true;
}

std::string FolderKey(const char* sjisFolder)
{
    std::string utf8Folder;
    struct stat info;
    if (!SjisToUtf8(sjisFolder, utf8Folder) || stat(utf8Folder.empty() ? "." : utf8Folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return std::string();
    }
    return KeyOf(info);
}
