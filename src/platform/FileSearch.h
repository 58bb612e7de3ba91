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
