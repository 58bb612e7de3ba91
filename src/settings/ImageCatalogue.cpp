// Filling the catalogue from the platform's file search.
#include "settings/ImageCatalogue.h"

#include "platform/FileSearch.h"
#include "settings/PathParts.h"
#include "support/StringList.h"

#include <cstdio>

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
