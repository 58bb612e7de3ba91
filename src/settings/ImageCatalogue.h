// The image catalogue: the paths of the image folder's BMP, JPEG and PNG
// files, filled once at start-up, BMP files first, then JPEG, then PNG.
#pragma once

class StringList;

// Adds folder + name for every name the file search finds for the pattern,
// in the search's order. Paths that would not fit the 512-byte path buffer
// are skipped, never cut; a failed addition does not stop the search.
void AddMatchingFiles(StringList& catalogue, const char* pattern, const char* folder);
// The three searches "*.BMP", "*.JPG" and "*.PNG" in the folder, which is
// used as it is (it ends with "/").
void FillImageCatalogue(StringList& catalogue, const char* folder);

#include <cstddef>
#include <string>
#include <vector>

// Where photos are looked for beyond the saver's own three searches:
// recursive, the photos of every subfolder too (hidden folders skipped, a
// folder reached through links taken once); allFormats, the extensions of
// every format Mosaira reads after the three.
// The most photos a catalogue takes from a tree of folders.
inline constexpr std::size_t kMaxCataloguePhotos = 100'000;

struct PhotoSearch {
    bool recursive = false;
    bool allFormats = false;
    std::size_t maxPhotos = kMaxCataloguePhotos;
};

// A file or folder the search came upon and did not take, with the reason.
struct LeftOutFile {
    std::string shownPath;  // as the system spells it
    std::string reason;
};

struct PhotoSearchReport {
    std::vector<LeftOutFile> leftOut;
    std::size_t beyondLimit = 0;  // photos past maxPhotos
};

// The catalogue for a search. With neither option it is FillImageCatalogue's.
// Otherwise the groups of extensions are taken in order, "*.BMP", "*.JPG",
// "*.PNG", then with allFormats "*.JPEG", "*.JPE", "*.JFIF", "*.GIF",
// "*.TIF", "*.TIFF", "*.WEBP", "*.HEIC", "*.HEIF", "*.HIF", "*.AVIF",
// "*.JXL"; each group over the folders in the walk's order (the folder
// first, then each subfolder and its own, by name), each folder's names
// sorted. report, when given, gets every file left out.
void FillPhotoCatalogue(StringList& catalogue, const char* folder, const PhotoSearch& search,
                        PhotoSearchReport* report = nullptr);
