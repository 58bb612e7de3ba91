// Path splitting with the character-aware scan of the Shift-JIS texts.
#include "settings/PathParts.h"

#include "support/SjisText.h"

#include <cstdio>
#include <cstring>

namespace {

// Size must be at least 1, or size - 1 wraps round. A length of 300 into 256 bytes copies 255 and
// the terminator.
void CopyCut(char* destination, std::size_t size, const char* from, std::size_t length)
{
    const std::size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(destination, from, n);
    destination[n] = '\0';
}

}  // namespace

// One pass from the left notes the last separator and the last dot after it; the parts are then
// cut out between these positions.
void SplitPath(const char* path, PathParts& parts)
{
    std::size_t start = 0;
    parts.drive[0] = '\0';
    // The first byte is tested before the second, so an empty path is not read past its
    // terminator.
    if (path[0] != '\0' && path[1] == ':') {
        CopyCut(parts.drive, sizeof parts.drive, path, 2);
        start = 2;
    }
    std::size_t directoryEnd = start;  // one past the last separator
    std::size_t dot = std::strlen(path);
    bool haveDot = false;
    for (std::size_t i = start; path[i] != '\0';) {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        // Steps over the whole character, so a trail byte of 0x5C never reaches the separator
        // test.
        if (SjisIsLeadByte(byte)) {
            i += SjisCharLength(path + i);
            continue;
        }
        if (byte == '\\' || byte == '/') {
            directoryEnd = i + 1;
            // A dot seen so far belongs to a folder's name: "/a.b/c" has the name "c" and no
            // extension.
            haveDot = false;
        } else if (byte == '.') {
            // A later dot replaces an earlier one, so "x.tar.gz" splits into "x.tar" and ".gz".
            dot = i;
            haveDot = true;
        }
        ++i;
    }
    const std::size_t length = std::strlen(path);
    const std::size_t nameEnd = haveDot ? dot : length;
    CopyCut(parts.directory, sizeof parts.directory, path + start, directoryEnd - start);
    // A directory of 511 bytes fits with its terminator; from 512 on it was cut.
    parts.directoryCut = directoryEnd - start >= sizeof parts.directory;
    CopyCut(parts.name, sizeof parts.name, path + directoryEnd, nameEnd - directoryEnd);
    if (haveDot) {
        CopyCut(parts.extension, sizeof parts.extension, path + dot, length - dot);
    } else {
        parts.extension[0] = '\0';
    }
}

// A result that would not fit the buffer is left empty rather than cut into
// the name of some other place.
char* FolderOf(const char* path, char* destination)
{
    PathParts parts;
    // The parts are copies, so the path is no longer needed when the destination is written, and
    // both may be the same buffer.
    SplitPath(path, parts);
    const int length = std::snprintf(destination, kPathBufferBytes, "%s%s", parts.drive, parts.directory);
    // The flag needs its own test: a cut directory is 511 bytes long and would pass the length
    // check without a drive.
    if (parts.directoryCut || length < 0 || length >= kPathBufferBytes) {
        destination[0] = '\0';
    }
    return destination;
}

// The extension comes without its dot: "/a/b.exe" with "T2I" gives "/a/b.T2I", and a path without
// an extension gains one.
char* ChangeExtension(char* destination, const char* path, const char* extension)
{
    PathParts parts;
    SplitPath(path, parts);
    const int length = std::snprintf(destination, kPathBufferBytes, "%s%s%s.%s", parts.drive, parts.directory,
                                     parts.name, extension);
    // As in FolderOf, a result that does not fit is left empty.
    if (parts.directoryCut || length < 0 || length >= kPathBufferBytes) {
        destination[0] = '\0';
    }
    return destination;
}
