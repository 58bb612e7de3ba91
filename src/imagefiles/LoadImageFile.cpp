// Choosing the reader by the extension of the path.
#include "imagefiles/ImageFiles.h"

#include "imagefiles/BmpReader.h"
#include "imaging/ColorImage.h"
#include "support/SjisText.h"

#include <cstring>

void PathExtension(const char* path, char (&extension)[kMaxExtensionBytes + 1])
{
    // The file-name part begins after the last separator and after a
    // leading drive letter with its colon; trail bytes of two-byte
    // characters are stepped over, so they are never taken for "." or "\".
    std::size_t i = path[0] != '\0' && path[1] == ':' ? 2 : 0;
    std::size_t dot = 0;
    bool haveDot = false;
    while (path[i] != '\0') {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        if (SjisIsLeadByte(byte)) {
            i += SjisCharLength(path + i);
            continue;
        }
        if (byte == '\\' || byte == '/') {
            haveDot = false;
        } else if (byte == '.') {
            dot = i;
            haveDot = true;
        }
        ++i;
    }
    extension[0] = '\0';
    if (haveDot) {
        std::strncat(extension, path + dot, kMaxExtensionBytes);
    }
}

std::string ImageFileKind(const char* path)
{
    char extension[kMaxExtensionBytes + 1];
    PathExtension(path, extension);
    SjisUpperAscii(extension);
    SjisReplaceAll(extension, ".", "", sizeof extension);
    for (const char* kind : {"JPG", "PNG", "BMP"}) {
        if (std::strcmp(extension, kind) == 0) {
            return kind;
        }
    }
    return std::string();
}

int LoadImageFile(const char* path, ColorImage& photo)
{
    photo.Empty();
    const std::string kind = ImageFileKind(path);
    if (kind == "JPG") {
        return LoadJpeg(path, &photo);
    }
    if (kind == "PNG") {
        return LoadPng(path, &photo);
    }
    if (kind == "BMP") {
        return LoadBmp(path, &photo);
    }
    return 0;
}
