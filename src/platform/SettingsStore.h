// Where the settings file lives on this platform, the user's own image
// folder, and replacing the settings file's content. Paths cross as
// Shift-JIS texts.
#pragma once

#include <cstddef>
#include <string>

// The separator the system appends to a folder on the user's behalf: "/"
// on Linux, a backslash on Windows.
char FolderSeparator();

// The folder that holds the settings file, ending with the platform's
// folder separator; empty when none is known. Linux:
// ${XDG_CONFIG_HOME:-$HOME/.config}/mosaira/; Windows:
// %APPDATA%\Mosaira\ (the program's own folder is not writable there).
std::string SettingsFolder();

// The user's pictures folder as a folder text ending with the separator,
// shorter than capacity bytes; false when the platform has none to offer
// (the program's folder is the default then).
bool UserImageFolder(std::string& folder, std::size_t capacity);

// Makes content the whole of the file at path, creating the folders above
// it that are missing. 1 on success; on failure no partial file remains.
int ReplaceFileContent(const char* sjisPath, const std::string& content);
