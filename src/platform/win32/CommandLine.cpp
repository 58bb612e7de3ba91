// The command line on Windows: GetCommandLineA, as a Windows saver reads it. Its
// first token is the program's path as it was started; the argument text is
// what follows it, as a GUI program's entry receives it. When the run
// options were taken out of the arguments, the argument text is the rest,
// joined the way the Linux build joins it.
#include "platform/CommandLine.h"

#include "platform/win32/WideText.h"

#include <cstdlib>
#include <vector>
#include <windows.h>

namespace {

std::string& Whole()
{
    static std::string whole;
    return whole;
}

std::string& Arguments()
{
    static std::string arguments;
    return arguments;
}

// GetCommandLineA in Shift-JIS: on a code-page-932 system the bytes as they
// are, elsewhere the UTF-16 command line converted.
std::string SjisCommandLine()
{
    if (AnsiCodePageIsShiftJis()) {
        return GetCommandLineA();
    }
    std::string sjis;
    if (!WideToSjis(GetCommandLineW(), sjis)) {
        return GetCommandLineA();
    }
    return sjis;
}

// Where the arguments begin: after the program's token (quoted, or up to
// the first blank), and the blanks after it.
std::size_t ArgumentsStart(const std::string& line)
{
    std::size_t i = 0;
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
            ++i;
        }
        if (i < line.size()) {
            ++i;
        }
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    return i;
}

}  // namespace

void SetCommandLine(int argc, char** argv)
{
    const std::string line = SjisCommandLine();
    const std::size_t start = ArgumentsStart(line);
    if (argc == __argc) {
        Whole() = line;
        Arguments() = line.substr(start);
        return;
    }
    std::vector<std::string> tokens(argv + 1, argv + argc);
    Arguments() = JoinCommandLine(tokens.data(), static_cast<int>(tokens.size()));
    std::string program = line.substr(0, start);
    while (!program.empty() && (program.back() == ' ' || program.back() == '\t')) {
        program.pop_back();
    }
    Whole() = Arguments().empty() ? program : program + " " + Arguments();
}

const std::string& WholeCommandLine()
{
    return Whole();
}

const std::string& ArgumentText()
{
    return Arguments();
}

// A Windows program without standard streams has none to mistake.
void OpenStandardStreams() {}
