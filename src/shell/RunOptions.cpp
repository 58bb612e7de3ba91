// The run options and the checks of their values.
#include "shell/RunOptions.h"

#include "platform/FileAccess.h"
#include "platform/TextEncoding.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// "--name VALUE" or "--name=VALUE"; value is null when the option is not
// this one, and the index moves past what was taken.
bool TakeValue(int argc, char** argv, int& i, const char* name, const char*& value, std::string& error)
{
    const std::size_t length = std::strlen(name);
    value = nullptr;
    if (std::strncmp(argv[i], name, length) != 0) {
        return true;
    }
    if (argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    if (argv[i][length] != '\0') {
        return true;  // another option that begins the same way
    }
    if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return false;
    }
    value = argv[++i];
    return true;
}

bool ParseTick(const char* text, int& tickMs)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || text[0] == '+' || text[0] == ' ' || value < kMinTickMs ||
        value > kMaxTickMs) {
        return false;
    }
    tickMs = static_cast<int>(value);
    return true;
}

}  // namespace

bool ParseFolderPath(const char* text, const std::string& label, char (&folder)[kFolderBytes], std::string& error)
{
    std::string path = text;
    if (path.empty()) {
        error = label + " needs a folder";
        return false;
    }
    std::string why;
    const PathKind kind = LookAtPath(path.c_str(), why);
    if (kind == PathKind::Missing) {
        error = label + " " + path + ": " + why;
        return false;
    }
    if (kind != PathKind::Folder) {
        error = label + " " + path + ": not a folder";
        return false;
    }
    if (!MakeAbsolutePath(path)) {
        error = label + " " + path + ": the current folder is unknown";
        return false;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::string sjis;
    if (!Utf8ToSjisExact(path.c_str(), sjis)) {
        error = label + " " + path + ": the name has characters that Mosaira's paths cannot hold";
        return false;
    }
    if (sjis != "/") {
        sjis += '/';
    }
    if (sjis.size() >= kFolderBytes) {
        error = label + " " + path + ": the name is too long";
        return false;
    }
    std::memcpy(folder, sjis.c_str(), sjis.size() + 1);
    return true;
}

bool ParseRunOptions(int argc, char** argv, RunOptions& options, std::vector<char*>& rest, std::string& error)
{
    rest.clear();
    if (argc > 0) {
        rest.push_back(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--fit") == 0 || std::strcmp(argv[i], "-fit") == 0) {
            options.fit = true;
            options.given.emplace_back(argv[i]);
            continue;
        }
        // The daemon's settings page turns --fit off by adding this after it.
        if (std::strcmp(argv[i], "--no-fit") == 0 || std::strcmp(argv[i], "-no-fit") == 0) {
            options.fit = false;
            options.given.emplace_back(argv[i]);
            continue;
        }
        // Switches that come in pairs, the later one winning: the daemon's
        // settings page adds the "--no-" one after its default.
        bool* flag = nullptr;
        bool set = false;
        for (const auto& [name, target] : {std::pair<const char*, bool*>{"recursive", &options.search.recursive},
                                           {"all-formats", &options.search.allFormats}}) {
            for (const char* dashes : {"--", "-"}) {
                if (std::strcmp(argv[i], (std::string(dashes) + name).c_str()) == 0) {
                    flag = target;
                    set = true;
                } else if (std::strcmp(argv[i], (std::string(dashes) + "no-" + name).c_str()) == 0) {
                    flag = target;
                    set = false;
                }
            }
        }
        if (flag != nullptr) {
            *flag = set;
            options.given.emplace_back(argv[i]);
            continue;
        }
        const int at = i;
        if (!TakeValue(argc, argv, i, "--tick", value, error)) {
            return false;
        }
        if (value != nullptr) {
            if (!ParseTick(value, options.tickMs)) {
                error = "bad --tick '" + std::string(value) + "': give whole milliseconds from 1 to 1000";
                return false;
            }
            options.given.insert(options.given.end(), argv + at, argv + i + 1);
            continue;
        }
        if (!TakeValue(argc, argv, i, "--folder", value, error)) {
            return false;
        }
        if (value != nullptr) {
            if (!ParseFolderPath(value, "--folder", options.folder, error)) {
                return false;
            }
            options.folderGiven = true;
            options.given.insert(options.given.end(), argv + at, argv + i + 1);
            continue;
        }
        i = at;
        rest.push_back(argv[i]);
    }
    rest.push_back(nullptr);
    return true;
}
