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

// Puts /dev/null (Linux) in place of any standard stream the process was
// started without, so that no file, pipe or connection it opens later is
// taken for stdin, stdout or stderr (a message would go down the X
// connection). Call first thing.
void OpenStandardStreams();
