// Listing the catalogue: the same search the saver makes, and for each photo
// the header its reader would read first, so that a file the saver would
// pass over is named here with the reason.
#include "shell/ListCommand.h"

#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoFormats.h"
#include "imagefiles/PictureLimits.h"
#include "platform/FileAccess.h"
#include "platform/TextEncoding.h"
#include "settings/ImageCatalogue.h"
#include "settings/SettingsFile.h"
#include "shell/RunOptions.h"
#include "support/StringList.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] = "usage: mosaira list [--recursive] [--all-formats] [FOLDER]\n";

// The reader the saver would use: by content with --all-formats, else by
// the extension, JPG, PNG or BMP.
PhotoFormat ReaderFor(std::FILE* file, const char* sjisPath, bool allFormats)
{
    if (allFormats) {
        return PhotoFormatOfFile(file, sjisPath);
    }
    const std::string kind = ImageFileKind(sjisPath);
    return kind == "JPG" ? PhotoFormat::Jpeg : kind == "PNG" ? PhotoFormat::Png : kind == "BMP" ? PhotoFormat::Bmp
                                                                                                : PhotoFormat::Unknown;
}

// Why the photo would not be shown, or an empty text.
std::string Problem(const char* sjisPath, bool allFormats)
{
    std::FILE* file = OpenFileForReading(sjisPath);
    if (file == nullptr) {
        return "cannot be opened";
    }
    const PhotoFormat format = ReaderFor(file, sjisPath, allFormats);
    std::string problem;
    std::int32_t width = 0, height = 0;
    if (format == PhotoFormat::Unknown) {
        problem = "unknown format";
    } else if (!PhotoFormatDecodable(format)) {
        problem = std::string("this system has no ") + PhotoFormatName(format) + " decoder";
    } else if (!ReadPhotoSize(file, format, width, height)) {
        problem = "unreadable header (damaged, or not " + PhotoFormatWithArticle(format) + " file)";
    } else if (!PictureSizeAllowed(width, height)) {
        problem = "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels (at most 64 million)";
    }
    std::fclose(file);
    return problem;
}

std::string Shown(const char* sjis)
{
    std::string utf8;
    return SjisToUtf8(sjis, utf8) ? utf8 : std::string(sjis);
}

}  // namespace

int RunListCommand(int argc, char** argv, const RunOptions& options)
{
    char folder[kFolderBytes];
    if (options.folderGiven) {
        std::memcpy(folder, options.folder, sizeof folder);
    } else {
        ReadSettings(folder);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mosaira list: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        if (i != argc - 1 || options.folderGiven) {
            std::fprintf(stderr, "mosaira list: name one folder at most\n%s", kUsage);
            return 2;
        }
        std::string error;
        if (!ParseFolderPath(argv[i], "mosaira list:", folder, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }

    StringList catalogue;
    catalogue.Init(1024, 32768);
    PhotoSearchReport report;
    FillPhotoCatalogue(catalogue, folder, options.search, &report);
    const std::string shownFolder = Shown(folder);
    if (!report.leftOut.empty() && report.leftOut.front().reason == "the folder cannot be read" &&
        report.leftOut.front().shownPath == shownFolder) {
        std::fprintf(stderr, "mosaira list: %s: the folder cannot be read\n", shownFolder.c_str());
        return 1;
    }
    std::size_t shown = 0;
    std::size_t leftOut = report.leftOut.size();
    for (std::uint32_t i = 1; i <= catalogue.Count(); ++i) {
        const char* path = catalogue.Get(i);
        const std::string problem = Problem(path, options.search.allFormats);
        if (problem.empty()) {
            std::printf("%s\n", Shown(path).c_str());
            ++shown;
        } else {
            std::fprintf(stderr, "%s: %s\n", Shown(path).c_str(), problem.c_str());
            ++leftOut;
        }
    }
    for (const LeftOutFile& file : report.leftOut) {
        std::fprintf(stderr, "%s: %s\n", file.shownPath.c_str(), file.reason.c_str());
    }
    if (report.beyondLimit > 0) {
        std::fprintf(stderr, "mosaira list: %zu more photos beyond the %zu the saver takes\n", report.beyondLimit,
                     options.search.maxPhotos);
    }
    std::fflush(stdout);
    const std::size_t left = leftOut + report.beyondLimit;
    std::fprintf(stderr, "mosaira list: %zu %s to show, %zu %s left out%s\n", shown, shown == 1 ? "photo" : "photos",
                 left, left == 1 ? "file" : "files", options.search.recursive ? " (subfolders included)" : "");
    return 0;
}
