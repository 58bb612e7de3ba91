#include "ProgramRun.h"

#include "FileContent.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace {

// The environment without a display: render needs none, and a program that
// tried to open one would fail.
std::vector<std::string> EnvironmentWithoutDisplay()
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "XSCREENSAVER_WINDOW") {
            result.push_back(text);
        }
    }
    return result;
}

}  // namespace

// Runs "mosaira ARGS" with no shell in between and no display; its output
// streams go to files in a scratch folder apart from the folder under test.
Outcome RunMosaira(std::vector<std::string> all)
{
    return RunProgram(MOSAIRA_PROGRAM, std::move(all));
}

Outcome RunProgram(const std::string& program, std::vector<std::string> all)
{
    static TempFolder scratch;
    const std::string outPath = scratch.File("stdout"), errPath = scratch.File("stderr");
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = EnvironmentWithoutDisplay();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    }
    outcome.err = ReadText(errPath);
    outcome.out = ReadText(outPath);
    return outcome;
}

std::string CopyProgramAlone(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/mosaira";
    std::filesystem::copy_file(MOSAIRA_PROGRAM, copy);
    return copy;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

