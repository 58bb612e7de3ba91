// File search by pattern: the folder part of the pattern is listed, and the
// names that match its name part ("*" any run, "?" any one character,
// letters without regard to case) come back in a stable order.
#pragma once

#include <string>
#include <vector>

// The Shift-JIS names in the pattern's folder (the current folder when the
// pattern has none) matching its name part, sorted by their case-folded
// form, then bytewise. Names without a Shift-JIS form, and names whose
// Shift-JIS form converts back to other bytes (〜, ‖, −, —, ¢, ¥ and the
// like), are skipped; nothing else is filtered (a folder whose name matches
// is found too). Empty when the folder cannot be listed.
std::vector<std::string> FindFiles(const char* sjisPattern);

// Whether a Shift-JIS name matches a pattern, letters compared without
// regard to case outside two-byte characters.
bool MatchesPattern(const char* pattern, const char* name);

// One entry of a folder, as a walk through a tree of folders sees it.
struct FolderEntry {
    std::string sjisName;   // empty when the name has no exact Shift-JIS form
    std::string shownName;  // the name as the system spells it, for messages
    bool folder = false;    // a folder, or a link to one
    bool hidden = false;    // a name that begins with "." (on Windows also the hidden attribute)
    std::string folderKey;  // for a folder: what tells it from every other one (a link's target's)
};

// Every entry of the folder (Shift-JIS, ending with a separator) but "."
// and "..", sorted as FindFiles sorts its names. False when the folder
// cannot be listed.
bool ListFolder(const char* sjisFolder, std::vector<FolderEntry>& entries);
// The key of a folder, as ListFolder gives its entries' keys; empty when
// the folder cannot be looked at.
std::string FolderKey(const char* sjisFolder);
