// Opening the files the system reads. Paths are Shift-JIS inside the system
// and become UTF-8 only here, where the file is opened.
#pragma once

#include <cstdio>

// Opens a regular file for binary reading, or gives nullptr: the path has no
// UTF-8 form, the file is missing or unreadable, or it is not a regular file
// (a directory, a FIFO that would block the saver, a device). The stream is
// close-on-exec.
std::FILE* OpenFileForReading(const char* sjisPath);
