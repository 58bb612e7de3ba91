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

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
