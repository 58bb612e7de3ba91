// Reading and writing the settings file; where it and the user's image
// folder are is the platform's (platform/SettingsStore.h).
#include "settings/SettingsFile.h"

#include "platform/CommandLine.h"
#include "platform/FileAccess.h"
#include "platform/SettingsStore.h"
#include "platform/TextEncoding.h"
#include "settings/PathParts.h"
#include "support/SjisText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kExtension[] = "T2I";
constexpr std::size_t kMaxLine = kFolderBytes - 1;

std::string& PathStore()
{
    static std::string path;
    return path;
}

bool pathDerived = false;

std::string ProgramPath()
{
    char path[kPathBufferBytes];
    std::string line = WholeCommandLine();
    if (line.size() >= kPathBufferBytes) {
        line.resize(kPathBufferBytes - 1);
    }
    SjisGetToken(path, line.c_str(), 1);
    return path;
}

std::string Derive()
{
    const std::string folder = SettingsFolder();
    if (folder.empty()) {
        return std::string();
    }
    // The program's file name with the settings extension ("mosaira.T2I").
    PathParts parts;
    const std::string program = ProgramPath();
    SplitPath(program.c_str(), parts);
    const std::string name = parts.name[0] != '\0' ? parts.name : "mosaira";
    char fileName[kPathBufferBytes];
    ChangeExtension(fileName, name.c_str(), kExtension);
    const std::string path = folder + fileName;
    return path.size() < kPathBufferBytes ? path : std::string();
}

// Opening follows the reader's rule: a path of blanks only opens nothing.
bool Usable(const char* sjisPath, std::string& utf8)
{
    char trimmed[kPathBufferBytes];
    if (std::strlen(sjisPath) >= sizeof trimmed) {
        return false;
    }
    std::strcpy(trimmed, sjisPath);
    return SjisTrim(trimmed)[0] != '\0' && SjisToUtf8(sjisPath, utf8);
}

}  // namespace

const char* SettingsPath()
{
    std::string& path = PathStore();
    if (!pathDerived) {
        path = Derive();
        pathDerived = true;
    }
    return path.c_str();
}

void ResetSettingsPath()
{
    pathDerived = false;
}

void DefaultImageFolder(char (&folder)[kFolderBytes])
{
    std::string own;
    if (UserImageFolder(own, kFolderBytes)) {
        std::strcpy(folder, own.c_str());
        return;
    }
    FolderOf(ProgramPath().c_str(), folder);
}

void ReadSettings(char (&folder)[kFolderBytes])
{
    DefaultImageFolder(folder);
    std::string path;
    if (!Usable(SettingsPath(), path)) {
        return;
    }
    // Regular files only, opened without blocking: a FIFO in the file's
    // place must not hang start-up.
    std::FILE* file = OpenFileForReading(SettingsPath());
    if (file == nullptr) {
        return;
    }
    // One line: up to the first line feed, a carriage return right before
    // it not part of the folder, at most 511 bytes kept. 511 bytes with CR
    // LF are the most a kept line can take.
    char bytes[kMaxLine + 2];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (got == 0) {
        return;
    }
    std::size_t length = got;
    if (const void* feed = std::memchr(bytes, '\n', got)) {
        length = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
        if (length > 0 && bytes[length - 1] == '\r') {
            --length;
        }
    }
    if (length > kMaxLine) {
        length = kMaxLine;
    }
    std::memcpy(folder, bytes, length);
    folder[length] = '\0';
}

int WriteSettings(const char* folder)
{
    std::string path;
    if (folder == nullptr || !Usable(SettingsPath(), path)) {
        return 0;
    }
    std::string content = folder;
    content += "\r\n";
    return ReplaceFileContent(SettingsPath(), content);
}
