// Options that photo people ask for, around the saver's own behaviour,
// which stays every mode's default: --fit (each photo whole and upright;
// --no-fit after it takes it back), --recursive (the photos of every
// subfolder too) and --all-formats (every format Mosaira reads, by the
// file's content; each with its --no- form),
// --tick MS (the timer period) and --folder DIR (the image folder for one
// run). They carry no mode switch, so they are taken out of the arguments
// before the switch is looked for, wherever they stand.
#pragma once

#include "settings/ImageCatalogue.h"
#include "settings/SettingsFile.h"

#include <string>
#include <vector>

inline constexpr int kMinTickMs = 1;
inline constexpr int kMaxTickMs = 1000;
inline constexpr int kDefaultTickMs = 5;

struct RunOptions {
    bool fit = false;
    PhotoSearch search;
    int tickMs = kDefaultTickMs;
    bool folderGiven = false;
    char folder[kFolderBytes] = {};  // Shift-JIS, ending with "/"
    // The options as they were given, in their order: what a process
    // started to draw the same saver is given.
    std::vector<std::string> given;
};

// Takes the options out of argv (argv[0] stays first); rest gets what is
// left. False, with a message for the user, when an option's value is bad.
bool ParseRunOptions(int argc, char** argv, RunOptions& options, std::vector<char*>& rest, std::string& error);

// A folder the user named (UTF-8) as the image folder setting holds it:
// absolute, Shift-JIS, ending with "/". A name that does not come back the
// same from Shift-JIS could never be opened. False, with a message that
// begins with label, for a missing folder, a file, or a name Mosaira's
// paths cannot hold.
bool ParseFolderPath(const char* text, const std::string& label, char (&folder)[kFolderBytes], std::string& error);
