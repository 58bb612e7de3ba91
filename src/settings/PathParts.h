// Splitting a Shift-JIS path into drive, directory, file name and extension,
// character by character, so that a trail byte is never taken for "\", "/"
// or ".".
#pragma once

inline constexpr int kPathBufferBytes = 512;

struct PathParts {
    char drive[8];
    // Sized like the path buffers: a Linux directory is often longer than
    // the 127 bytes a Windows directory field held, and a cut directory
    // would name another place.
    char directory[kPathBufferBytes];
    char name[256];
    char extension[256];
    // The directory part did not fit its field and was cut.
    bool directoryCut;
};

// Drive: the first two bytes when the second is ":". Directory: up to and
// including the last separator. Name: up to the last "." after that.
// Extension: from that "." on. Name and extension are cut to 255 bytes.
void SplitPath(const char* path, PathParts& parts);
// Drive followed by directory, into a buffer of kPathBufferBytes.
char* FolderOf(const char* path, char* destination);
// Drive + directory + name + "." + extension, into a buffer of
// kPathBufferBytes; the old extension is dropped.
char* ChangeExtension(char* destination, const char* path, const char* extension);
