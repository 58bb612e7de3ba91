// The configuration dialog's logic: the folder shown when it opens, what OK
// stores, what the folder browser gives the field. The GTK dialog itself is
// in platform/linux/gtk/.
#pragma once

#include <string>

// Appends the platform's folder separator ("/" on Linux, a backslash on Windows)
// unless the last character is that one-byte separator: a two-byte
// character whose trail byte looks like a separator is no separator.
void AppendFolderSeparator(std::string& folder);

// The text the field starts with: the image folder from the settings.
std::string InitialFolderText();
// OK: the field's text with its separator, stored as the image folder.
// 1 when the settings were written.
int AcceptFolderText(const char* field);
// The folder browser's choice as the field shows it, with its separator.
bool BrowseFolderText(std::string& field);

// Runs the dialog. False when there is no display to show it on.
bool RunConfiguration();
