// A face's font file, remembered between runs. fontconfig parses its whole
// configuration (some fifty files) before it can answer, which takes longer
// than the rest of a start; its answer can only change when a configuration
// file, a font folder or what it reads from the environment changes. The
// record keeps the answer with the state of each of those; it is used only
// when every one of them is found exactly as it was.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

// The file and face index the Shift-JIS face resolved to in an earlier run,
// when nothing that answer depended on has changed since.
bool RecallFontLookup(const char* face, std::string& file, int& index);

// Keeps fontconfig's answer for the face, with what it depended on: every
// configuration file and folder the configuration loaded and the folders
// holding them, the files its includes name (found or not), its font
// folders, the resolved file, the environment fontconfig reads, its version
// and the program's name. Nothing is kept when there is no cache folder.
void RememberFontLookup(FcConfig* config, const char* face, const std::string& file, int index);
