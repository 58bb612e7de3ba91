// Choosing the reader by the extension of the path.
#include "imagefiles/ImageFiles.h"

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
            i += path[i + 1] != '\0' ? 2 : 1;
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

int LoadImageFile(const char* path, ColorImage& photo)
{
    photo.Empty();
    char extension[kMaxExtensionBytes + 1];
    PathExtension(path, extension);
    SjisUpperAscii(extension);
    SjisReplaceAll(extension, ".", "", sizeof extension);
    if (std::strcmp(extension, "JPG") == 0) {
        return LoadJpeg(path, &photo);
    }
    if (std::strcmp(extension, "PNG") == 0) {
        return LoadPng(path, &photo);
    }
    if (std::strcmp(extension, "BMP") == 0) {
        return photo.LoadBmp(path);
    }
    return 0;
}
