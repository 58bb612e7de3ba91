// The process's command line as the system reads it: one Shift-JIS text,
// the program's absolute path (from /proc/self/exe) first, then every
// argument, joined by single spaces, a token that holds a space wrapped in
// double quotes.
#pragma once

#include <string>

// Builds both texts from the arguments main received; call once at start.
void SetCommandLine(int argc, char** argv);
// The whole command line, program path included.
const std::string& WholeCommandLine();
// The same without the program path.
const std::string& ArgumentText();

// Joins tokens the way the command line is built (exposed for tests).
std::string JoinCommandLine(const std::string* tokens, int count);
