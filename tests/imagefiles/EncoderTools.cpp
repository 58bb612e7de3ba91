#include "EncoderTools.h"

#include "FileContent.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

Bytes PngOfPicture(const RgbPicture& picture, const Bytes& alpha)
{
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.colourType = alpha.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < picture.height; ++y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            row.insert(row.end(), p, p + 3);
            if (!alpha.empty()) {
                row.push_back(alpha[static_cast<std::size_t>(y) * picture.width + x]);
            }
        }
        layout.rows.push_back(std::move(row));
    }
    return EncodePng(layout);
}

Bytes RunEncoder(const std::vector<std::string>& arguments, const Bytes& input, const std::string& inName,
                 const std::string& outName)
{
    TempFolder folder("encoder");
    const std::string in = folder.Write(inName, input);
    const std::string out = folder.File(outName);
    const std::string log = folder.File("messages.txt");
    std::vector<std::string> words;
    for (std::string word : arguments) {
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
            for (std::size_t at = word.find(mark); at != std::string::npos; at = word.find(mark)) {
                word.replace(at, mark.size(), path);
            }
        }
        words.push_back(word);
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(arguments[0] + " cannot be run (is its package installed?)");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    std::ifstream messages(log);
    std::stringstream said;
    said << messages.rdbuf();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed: " + said.str());
    }
    Bytes result = ReadBytes(out);
    if (result.empty()) {
        throw std::runtime_error(arguments[0] + " wrote nothing: " + said.str());
    }
    return result;
}
