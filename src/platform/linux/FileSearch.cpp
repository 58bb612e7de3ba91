// Listing a folder with opendir/readdir. readdir's order is arbitrary, so
// the names are sorted to give every run the same catalogue.
#include "platform/FileSearch.h"

#include "platform/TextEncoding.h"
#include "support/SjisText.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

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
