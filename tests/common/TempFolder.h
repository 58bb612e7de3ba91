// A folder of its own under the temporary folder for one test or fixture,
// removed with everything in it at the end of its scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
public:
    // The folder is named mosaira-PURPOSE-... so that one left behind says
    // which test made it. Throws std::runtime_error when none can be made.
    explicit TempFolder(const std::string& purpose = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The full path of a name in the folder; nothing is made.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file into the folder and gives its full path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& content) const;
    std::string Write(const std::string& name, const std::string& content) const;

private:
    // Each platform's own: a new, empty folder under its temporary folder.
    static std::string Make(const std::string& purpose);

    std::string path_;
};
