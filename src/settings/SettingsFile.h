// The settings file: one Shift-JIS line holding the image folder, ending
// with CR LF. It lives in ${XDG_CONFIG_HOME:-$HOME/.config}/mosaira/ under
// the program's file name with the extension "T2I" (mosaira.T2I).
#pragma once

inline constexpr int kFolderBytes = 512;

// The settings file's Shift-JIS path, derived from the command line's
// program path the first time it is asked for; empty when no configuration
// folder is known.
const char* SettingsPath();
// Derives the path anew (after the environment or the command line changed).
void ResetSettingsPath();

// The folder used while no settings file exists, ending with "/": the
// user's pictures folder (XDG_PICTURES_DIR), else ~/Pictures when it
// exists, else the home folder; the program's own folder when no home is
// known.
void DefaultImageFolder(char (&folder)[kFolderBytes]);

// The image folder: the settings file's first line (at most 511 bytes; CR
// LF or a lone LF ends it), or the default when there is no file or it is
// empty.
void ReadSettings(char (&folder)[kFolderBytes]);
// Stores the image folder. The file is written beside the old one under a
// temporary name, synced, and renamed over it, so a failed write leaves the
// old settings as they were and never a partial file; the folder is synced
// after the rename. When the settings file is a symbolic link, the file it
// names is replaced and the link stays. The old file's permissions are
// kept; a new file is private to the user (0600, in a 0700 folder). 1 on
// success.
int WriteSettings(const char* folder);
