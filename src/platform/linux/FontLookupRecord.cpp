// The remembered font lookup: a text record of lines, every name and value
// in hexadecimal so that any byte may appear in them, ending with a line
// that shows it was written whole.
#include "platform/linux/FontLookupRecord.h"

#include "platform/CacheFiles.h"
#include "platform/linux/ProgramFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kHeader[] = "mosaira font lookup 1";
constexpr std::size_t kMaxRecordBytes = 1 << 20;
constexpr std::size_t kMaxConfigBytes = 1 << 20;
constexpr std::size_t kMaxFaceBytes = 64;

// What fontconfig reads from the environment that can change its answer:
// where its configuration is, the user's folders its includes and font
// folders name, and the languages it adds to a pattern.
const char* const kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",   "XDG_DATA_DIRS",   "FC_LANG",            "LC_ALL", "LC_CTYPE",
    "LANG",
};

std::string Hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "-" : Hex(value);
}

std::string StatusText(const struct stat& status)
{
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_mode) +
           ":" + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + ":" + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec);
}

// The state of a name: "-" when nothing is there; for a link, the link's
// own state and its target's.
std::string PathState(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "-";
    }
    std::string state = StatusText(status);
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        state += '/';
        state += stat(path.c_str(), &target) == 0 ? StatusText(target) : std::string("-");
    }
    return state;
}

std::string ProgramName()
{
    const std::string full = ProgramFile();
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// The names a configuration file's <include> elements give, as fontconfig
// finds them: "~/" from the home folder, prefix="xdg" from the user's
// configuration folder, others from the configuration's folder (and, to be
// safe, from the including file's own). Comments are not told apart: a name
// too many only means a lookup made afresh more often.
void IncludedNames(const std::string& file, const std::string& configFolder, std::set<std::string>& names)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > kMaxConfigBytes) {
        return;
    }
    std::size_t at = 0;
    while ((at = text.find("<include", at)) != std::string::npos) {
        const std::size_t tagEnd = text.find('>', at);
        if (tagEnd == std::string::npos) {
            return;
        }
        const std::size_t close = text.find("</include>", tagEnd);
        if (close == std::string::npos) {
            return;
        }
        const std::string attributes = text.substr(at, tagEnd - at);
        std::string name = text.substr(tagEnd + 1, close - tagEnd - 1);
        at = close;
        const std::size_t first = name.find_first_not_of(" \t\r\n");
        const std::size_t last = name.find_last_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        name = name.substr(first, last - first + 1);
        if (name[0] == '/') {
            names.insert(name);
        } else if (name == "~" || name.rfind("~/", 0) == 0) {
            names.insert(Home() + name.substr(1));
        } else if (attributes.find("prefix=\"xdg\"") != std::string::npos) {
            const char* xdg = std::getenv("XDG_CONFIG_HOME");
            names.insert((xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : Home() + "/.config") + "/" + name);
        } else {
            names.insert(configFolder + "/" + name);
            names.insert(FolderOf(file) + "/" + name);
        }
    }
}

std::string RecordPath(const char* face)
{
    if (face == nullptr || face[0] == '\0' || std::strlen(face) > kMaxFaceBytes) {
        return std::string();
    }
    return CacheFilePath(("font-lookup-" + Hex(face)).c_str());
}

// The lines every record starts with: what the answer depends on besides
// the files.
std::vector<std::string> Preamble(const char* face)
{
    std::vector<std::string> lines = {kHeader, "fontconfig " + std::to_string(FcGetVersion()),
                                      "program " + Hex(ProgramName())};
    for (const char* name : kEnvironment) {
        lines.push_back(std::string("env ") + name + " " + EnvironmentValue(name));
    }
    lines.push_back("face " + Hex(face));
    return lines;
}

bool Unhex(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) {
                return false;
            }
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return true;
}

}  // namespace

bool RecallFontLookup(const char* face, std::string& file, int& index)
{
    const std::string path = RecordPath(face);
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !ReadCacheFile(path, kMaxRecordBytes, bytes)) {
        return false;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            lines.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
            start = i + 1;
        }
    }
    if (start != bytes.size()) {
        return false;  // the last line lacks its end: not written whole
    }
    const std::vector<std::string> preamble = Preamble(face);
    // The preamble, the file, the index, at least the file's own state, the end.
    if (lines.size() < preamble.size() + 4 || lines.back() != "end") {
        return false;
    }
    for (std::size_t i = 0; i < preamble.size(); ++i) {
        if (lines[i] != preamble[i]) {
            return false;
        }
    }
    std::size_t at = preamble.size();
    std::string recalledFile;
    if (lines[at].rfind("file ", 0) != 0 || !Unhex(lines[at].substr(5), recalledFile) || recalledFile.empty()) {
        return false;
    }
    ++at;
    if (lines[at].rfind("index ", 0) != 0) {
        return false;
    }
    char* end = nullptr;
    const long recalledIndex = std::strtol(lines[at].c_str() + 6, &end, 10);
    if (end == lines[at].c_str() + 6 || *end != '\0' || recalledIndex < 0 || recalledIndex > 0xFFFF) {
        return false;
    }
    // The file itself is among what the answer depends on; a record whose
    // file line names anything else (or no regular file) is not whole.
    bool fileRecorded = false;
    for (++at; at + 1 < lines.size(); ++at) {
        const std::string& line = lines[at];
        const std::size_t space = line.find(' ', 5);
        std::string name;
        if (line.rfind("path ", 0) != 0 || space == std::string::npos || !Unhex(line.substr(5, space - 5), name) ||
            PathState(name) != line.substr(space + 1)) {
            return false;
        }
        fileRecorded = fileRecorded || name == recalledFile;
    }
    struct stat status {};
    if (!fileRecorded || stat(recalledFile.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    file = recalledFile;
    index = static_cast<int>(recalledIndex);
    return true;
}

void RememberFontLookup(FcConfig* config, const char* face, const std::string& file, int index)
{
    const std::string path = RecordPath(face);
    if (path.empty() || config == nullptr || file.empty()) {
        return;
    }
    std::set<std::string> names = {file};
    const FcChar8* mainFile = FcConfigGetFilename(config, nullptr);
    std::string configFolder = "/etc/fonts";
    if (mainFile != nullptr) {
        const std::string main = reinterpret_cast<const char*>(mainFile);
        names.insert(main);
        configFolder = FolderOf(main);
        FcStrFree(const_cast<FcChar8*>(mainFile));
    }
    names.insert(configFolder);
    if (FcStrList* loaded = FcConfigGetConfigFiles(config)) {
        while (const FcChar8* entry = FcStrListNext(loaded)) {
            const std::string name = reinterpret_cast<const char*>(entry);
            names.insert(name);
            names.insert(FolderOf(name));
            struct stat status {};
            if (stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                IncludedNames(name, configFolder, names);
            }
        }
        FcStrListDone(loaded);
    }
    if (FcStrList* folders = FcConfigGetFontDirs(config)) {
        while (const FcChar8* entry = FcStrListNext(folders)) {
            names.insert(reinterpret_cast<const char*>(entry));
        }
        FcStrListDone(folders);
    }
    std::string text;
    for (const std::string& line : Preamble(face)) {
        text += line + "\n";
    }
    text += "file " + Hex(file) + "\nindex " + std::to_string(index) + "\n";
    for (const std::string& name : names) {
        text += "path " + Hex(name) + " " + PathState(name) + "\n";
    }
    text += "end\n";
    WriteCacheFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
