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
