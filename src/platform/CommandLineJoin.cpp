// Joining tokens into a command line the way the system builds one: a space
// between them, quotes around a token that holds a space. Shared by every
// backend.
#include "platform/CommandLine.h"

std::string JoinCommandLine(const std::string* tokens, int count)
{
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            line += ' ';
        }
        if (tokens[i].find(' ') != std::string::npos) {
            line += '"' + tokens[i] + '"';
        } else {
            line += tokens[i];
        }
    }
    return line;
}
