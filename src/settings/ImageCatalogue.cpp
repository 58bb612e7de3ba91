// Filling the catalogue from the platform's file search.
#include "settings/ImageCatalogue.h"

#include "platform/FileSearch.h"
#include "platform/TextEncoding.h"
#include "settings/PathParts.h"
#include "support/StringList.h"

#include <cstdio>
#include <iterator>
#include <set>

void AddMatchingFiles(StringList& catalogue, const char* pattern, const char* folder)
{
    for (const std::string& name : FindFiles(pattern)) {
        char path[kPathBufferBytes];
        const int length = std::snprintf(path, sizeof path, "%s%s", folder, name.c_str());
        if (length < 0 || length >= kPathBufferBytes) {
            continue;
        }
        catalogue.Add(path);
    }
}

void FillImageCatalogue(StringList& catalogue, const char* folder)
{
    for (const char* format : {"%s*.BMP", "%s*.JPG", "%s*.PNG"}) {
        char pattern[kPathBufferBytes];
        const int length = std::snprintf(pattern, sizeof pattern, format, folder);
        if (length < 0 || length >= kPathBufferBytes) {
            continue;  // a folder too long for the pattern has no searchable files
        }
        AddMatchingFiles(catalogue, pattern, folder);
    }
}

namespace {

// The saver's own three searches, then those of the other formats.
const char* const kSaverPatterns[] = {"*.BMP", "*.JPG", "*.PNG"};
const char* const kOtherPatterns[] = {"*.JPEG", "*.JPE", "*.JFIF", "*.GIF", "*.TIF", "*.TIFF",
                                      "*.WEBP", "*.HEIC", "*.HEIF", "*.HIF", "*.AVIF", "*.JXL"};

struct FolderFiles {
    std::string sjisFolder;                // ending with "/"
    std::vector<std::string> names;        // Shift-JIS, sorted
    std::vector<std::string> shownNames;   // the same names as the system spells them
};

std::string Shown(const std::string& sjisFolder, const std::string& shownName)
{
    std::string folder;
    if (!SjisToUtf8(sjisFolder.c_str(), folder)) {
        folder = sjisFolder;
    }
    return folder + shownName;
}

// The folders of the tree, depth first, each one's files.
void Walk(const std::string& sjisFolder, bool recursive, std::set<std::string>& seen, std::vector<FolderFiles>& tree,
          PhotoSearchReport* report)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(sjisFolder.c_str(), entries)) {
        if (report != nullptr) {
            report->leftOut.push_back({Shown(sjisFolder, ""), "the folder cannot be read"});
        }
        return;
    }
    tree.push_back(FolderFiles{sjisFolder, {}, {}});
    const std::size_t mine = tree.size() - 1;
    std::vector<std::string> subfolders;
    for (FolderEntry& entry : entries) {
        if (entry.folder) {
            if (!recursive || entry.hidden) {
                continue;
            }
            if (entry.sjisName.empty()) {
                if (report != nullptr) {
                    report->leftOut.push_back(
                        {Shown(sjisFolder, entry.shownName + "/"), "the name has characters that Mosaira's paths cannot hold"});
                }
                continue;
            }
            if (!entry.folderKey.empty() && !seen.insert(entry.folderKey).second) {
                continue;  // reached before, through a link or as a link's target
            }
            subfolders.push_back(sjisFolder + entry.sjisName + "/");
            continue;
        }
        if (entry.sjisName.empty()) {
            if (report != nullptr) {
                report->leftOut.push_back(
                    {Shown(sjisFolder, entry.shownName), "the name has characters that Mosaira's paths cannot hold"});
            }
            continue;
        }
        tree[mine].names.push_back(std::move(entry.sjisName));
        tree[mine].shownNames.push_back(std::move(entry.shownName));
    }
    for (const std::string& subfolder : subfolders) {
        if (subfolder.size() >= kPathBufferBytes) {
            if (report != nullptr) {
                report->leftOut.push_back({Shown(subfolder, ""), "the path is too long"});
            }
            continue;
        }
        Walk(subfolder, recursive, seen, tree, report);
    }
}

}  // namespace

void FillPhotoCatalogue(StringList& catalogue, const char* folder, const PhotoSearch& search, PhotoSearchReport* report)
{
    if (!search.recursive && !search.allFormats && report == nullptr) {
        FillImageCatalogue(catalogue, folder);
        return;
    }
    std::set<std::string> seen;
    const std::string top = folder;
    seen.insert(FolderKey(top.c_str()));
    std::vector<FolderFiles> tree;
    Walk(top, search.recursive, seen, tree, report);

    std::vector<const char*> patterns(std::begin(kSaverPatterns), std::end(kSaverPatterns));
    if (search.allFormats) {
        patterns.insert(patterns.end(), std::begin(kOtherPatterns), std::end(kOtherPatterns));
    }
    // A name is taken by the first group it matches (where the platform's
    // search would have found it twice).
    std::set<std::string> taken;
    std::size_t count = 0;
    for (const char* pattern : patterns) {
        for (const FolderFiles& files : tree) {
            for (std::size_t i = 0; i < files.names.size(); ++i) {
                const std::string& name = files.names[i];
                if (!MatchesPattern(pattern, name.c_str())) {
                    continue;
                }
                const std::string path = files.sjisFolder + name;
                if (!taken.insert(path).second) {
                    continue;
                }
                if (path.size() >= static_cast<std::size_t>(kPathBufferBytes)) {
                    if (report != nullptr) {
                        report->leftOut.push_back({Shown(files.sjisFolder, files.shownNames[i]), "the path is too long"});
                    }
                    continue;
                }
                if (count >= search.maxPhotos) {
                    if (report != nullptr) {
                        ++report->beyondLimit;
                    }
                    continue;
                }
                if (catalogue.Add(path.c_str()) != 0) {  // a full catalogue takes no more
                    ++count;
                }
            }
        }
    }
    if (report == nullptr) {
        return;
    }
    // Every other file, with what would have it shown.
    for (const FolderFiles& files : tree) {
        for (std::size_t i = 0; i < files.names.size(); ++i) {
            if (taken.count(files.sjisFolder + files.names[i]) != 0) {
                continue;
            }
            std::string reason = "not a photo Mosaira shows";
            if (!search.allFormats) {
                for (const char* pattern : kOtherPatterns) {
                    if (MatchesPattern(pattern, files.names[i].c_str())) {
                        std::string extension = pattern + 1;  // ".HEIC"
                        for (char& c : extension) {
                            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                        }
                        reason = extension + " files are shown with --all-formats";
                        break;
                    }
                }
            }
            report->leftOut.push_back({Shown(files.sjisFolder, files.shownNames[i]), reason});
        }
    }
}
