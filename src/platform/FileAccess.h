// Opening the files the system reads. Paths are Shift-JIS inside the system
// and become UTF-8 only here, where the file is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens a regular file for binary reading, or gives nullptr: the path has no
// UTF-8 form, the file is missing or unreadable, or it is not a regular file
// (a directory, a FIFO that would block the saver, a device). The stream is
// close-on-exec.
std::FILE* OpenFileForReading(const char* sjisPath);

// What lies at a path as the user typed it (UTF-8), for the command line's
// checks of the files and folders it names. error gets the system's words
// for a path that cannot be looked at (Missing) or a file that cannot be
// read (UnreadableFile).
enum class PathKind { Missing, ReadableFile, UnreadableFile, Folder, Other };
PathKind LookAtPath(const char* utf8Path, std::string& error);

// Makes a path (UTF-8) absolute against the current folder; false when the
// current folder is unknown.
bool MakeAbsolutePath(std::string& utf8Path);

// The size in bytes of an open file; -1 when it cannot be told.
std::int64_t OpenFileSize(std::FILE* file);

// A file written whole or not at all: the bytes go to a temporary file
// beside the path (temporary gets its name), which FinishOutputFile closes
// and renames onto the path, with the permissions a new file gets. Null
// (error set) when the temporary file cannot be made.
std::FILE* BeginOutputFile(const std::string& utf8Path, std::string& temporary, std::string& error);
// Closes the file; when complete and closed, renames it into place. False
// otherwise, with the temporary file removed: error gets the system's words
// when the rename failed, and stays empty when the writing did.
bool FinishOutputFile(std::FILE* file, const std::string& temporary, const std::string& utf8Path, bool complete,
                      std::string& error);

// Each backend's part of an output file: the temporary file made from the
// name's pattern (ending in XXXXXX, which becomes the name made) and opened
// for binary writing, and the complete file renamed onto the path, replacing
// what was there, with the permissions a new file gets.
std::FILE* CreateTemporaryFile(std::string& pattern, std::string& error);
bool MoveIntoPlace(const std::string& temporary, const std::string& utf8Path, std::string& error);
