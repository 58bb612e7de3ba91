// The program's own modules, loaded the first time they are needed rather
// than at every start: the GTK dialogs (mosaira-dialogs.so) and the HEIF,
// AVIF and JPEG XL readers (mosaira-readers.so), whose libraries take
// milliseconds to load and initialise.
#pragma once

// Loads the module named fileName, looked for beside the program (the
// build tree) and then in the installed module folder, and gives the
// address of its entry symbol; nullptr when no module of that name loads
// or none has the symbol. A module found stays loaded for the process.
// Every call looks again: callers keep what it gives.
void* ProgramModuleEntry(const char* fileName, const char* symbol);
