// The program run as a child process with no shell in between and no
// display, its output streams read back.
#pragma once

#include <string>
#include <vector>

struct Outcome {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string err;
    std::string out;
};

// Runs "mosaira ARGS"; its output streams go to files in a scratch folder
// apart from the folder under test.
Outcome RunMosaira(std::vector<std::string> all);
// The same with another copy of the program.
Outcome RunProgram(const std::string& program, std::vector<std::string> all);

// Copies the program alone into a new folder (no module beside it) and
// gives the copy's path.
std::string CopyProgramAlone(const std::string& folder);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
