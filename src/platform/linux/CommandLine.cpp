// Building the Shift-JIS command line from argv.
#include "platform/CommandLine.h"

#include "platform/TextEncoding.h"
#include "platform/linux/ProgramFile.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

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

// A token in Shift-JIS; one without a Shift-JIS form keeps its bytes, so
// that the token count and the separators stay as they were.
std::string ToSjis(const char* utf8)
{
    std::string sjis;
    if (!Utf8ToSjis(utf8, sjis)) {
        sjis = utf8;
    }
    return sjis;
}

std::string ProgramPath(const char* argv0)
{
    const std::string file = ProgramFile();
    if (!file.empty()) {
        return file;
    }
    return argv0 != nullptr ? argv0 : "mosaira";
}

}  // namespace

// readlink adds no terminator, so the string is built from the returned length. Failure gives an
// empty string, and ProgramPath then falls back to argv[0].
std::string ProgramFile()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string ProgramFolder()
{
    const std::string path = ProgramFile();
    // The + 1 keeps the slash: /usr/bin/mosaira gives /usr/bin/.
    return path.empty() ? path : path.substr(0, path.rfind('/') + 1);
}

void SetCommandLine(int argc, char** argv)
{
    std::vector<std::string> tokens;
    // Pushed even when argc is 0, so there is at least one token and the "data() + 1, size - 1"
    // below stays in range, with a count of 0 when there are no arguments.
    tokens.push_back(ToSjis(ProgramPath(argc > 0 ? argv[0] : nullptr).c_str()));
    for (int i = 1; i < argc; ++i) {
        tokens.push_back(ToSjis(argv[i]));
    }
    Whole() = JoinCommandLine(tokens.data(), static_cast<int>(tokens.size()));
    Arguments() = JoinCommandLine(tokens.data() + 1, static_cast<int>(tokens.size()) - 1);
}

const std::string& WholeCommandLine()
{
    return Whole();
}

const std::string& ArgumentText()
{
    return Arguments();
}

void OpenStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // open returns the lowest free descriptor, so going up from 0 puts /dev/null exactly on
        // the closed fd. Otherwise a file opened later could land on 2 and receive the error
        // messages.
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) {
            return;
        }
    }
}
