// The running program's own file, as the kernel names it (/proc/self/exe).
#pragma once

#include <string>

// Its absolute path; empty when the kernel does not say.
std::string ProgramFile();
// The folder holding it, ending with '/'; empty when unknown.
std::string ProgramFolder();
