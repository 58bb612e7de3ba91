// Path splitting: the Windows-style paths of the Windows saver, the
// Linux paths the port feeds it, Shift-JIS characters whose trail byte is a
// backslash, and results too long for their buffers.
#include "settings/PathParts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 表: its trail byte 0x5C is a backslash and must never end a directory.
const std::string kHyo = "\x95\x5C";
// Neither trail byte (0xCA, 0x5E) is a separator or a dot, so this is the plain two-byte case
// beside kHyo.
const std::string kShashin = "\x8E\xCA\x90\x5E";  // 写真

// In each case the four parts joined in order give the path back: separators stay with the
// directory and the dot stays with the extension.
struct SplitCase {
    std::string path;
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

TEST(PathParts, SplitsIntoDriveDirectoryNameAndExtension)
{
    // The last separator of either kind ends the directory, and only a dot after it can start the
    // extension. So "/home/u/my.dir/glyph" has no extension, "glyph.tar.gz" splits at its second
    // dot, and ".profile" is all extension with an empty name.
    const SplitCase cases[] = {
        {"C:\\Tools\\glyph.scr", "C:", "\\Tools\\", "glyph", ".scr"},
        {"C:\\My Tools\\glyph.scr", "C:", "\\My Tools\\", "glyph", ".scr"},
        {"C:\\Tools\\glyph", "C:", "\\Tools\\", "glyph", ""},
        {"C:\\my.dir\\glyph", "C:", "\\my.dir\\", "glyph", ""},
        {"C:glyph.scr", "C:", "", "glyph", ".scr"},
        {"glyph.scr", "", "", "glyph", ".scr"},
        {"/usr/local/bin/mosaira", "", "/usr/local/bin/", "mosaira", ""},
        {"/home/u/my.dir/glyph", "", "/home/u/my.dir/", "glyph", ""},
        {"/home/u/glyph.tar.gz", "", "/home/u/", "glyph.tar", ".gz"},
        {"/home/u/.profile", "", "/home/u/", "", ".profile"},
        {"/home/u/folder/", "", "/home/u/folder/", "", ""},
        {"C:\\mixed/seps\\x.y", "C:", "\\mixed/seps\\", "x", ".y"},
        {"", "", "", "", ""},
        // A byte-wise scan would end the directory inside the second 表.
        {"\\" + kHyo + "\\" + kHyo + ".scr", "", "\\" + kHyo + "\\", kHyo, ".scr"},
        {"C:\\" + kHyo, "C:", "\\", kHyo, ""},
        {"/u/" + kHyo, "", "/u/", kHyo, ""},
        {"/" + kShashin + "/" + kShashin + ".jpg", "", "/" + kShashin + "/", kShashin, ".jpg"},
        // A lead byte right before the end is a character of its own.
        {"/u/a\x95", "", "/u/", "a\x95", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        PathParts parts;
        std::memset(&parts, 'J', sizeof parts);  // stale bytes must not show through
        SplitPath(c.path.c_str(), parts);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

// Each field is cut on its own: a 256-byte name loses its last byte, yet ".scr" after it is still
// found. The extension's 255 bytes include the dot, which leaves room for 254 more.
TEST(PathParts, NameAndExtensionAreCutTo255Bytes)
{
    struct Case {
        std::string path;
        std::string name;
        std::string extension;
    };
    const Case cases[] = {
        {"/d/" + std::string(255, 'n') + ".scr", std::string(255, 'n'), ".scr"},
        {"/d/" + std::string(256, 'n') + ".scr", std::string(255, 'n'), ".scr"},
        {"/d/" + std::string(300, 'n'), std::string(255, 'n'), ""},
        {"/d/n." + std::string(254, 'e'), "n", "." + std::string(254, 'e')},
        {"/d/n." + std::string(300, 'e'), "n", "." + std::string(254, 'e')},
    };
    for (const Case& c : cases) {
        // The length identifies the case; the paths themselves are hundreds of repeated letters.
        SCOPED_TRACE(c.path.size());
        PathParts parts;
        SplitPath(c.path.c_str(), parts);
        EXPECT_EQ(parts.directory, std::string("/d/"));
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

// Linux directories are often longer than the 127 bytes a Windows field held.
TEST(PathParts, DirectoryOf511BytesIsKeptWhole)
{
    // One slash, 509 letters and one slash make 511 bytes, which with the terminator need a
    // 512-byte field.
    const std::string directory = "/" + std::string(509, 'd') + "/";
    ASSERT_EQ(directory.size(), 511u);
    PathParts parts;
    SplitPath((directory + "glyph.scr").c_str(), parts);
    EXPECT_EQ(parts.directory, directory);
    EXPECT_EQ(parts.name, std::string("glyph"));
    EXPECT_EQ(parts.extension, std::string(".scr"));
}

// The folder keeps its closing separator, so a file name can be appended directly. A drive without
// a directory gives just "C:", and a bare file name gives an empty string.
TEST(PathParts, FolderOfIsDriveAndDirectory)
{
    struct Case {
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {"C:\\My Tools\\glyph.scr", "C:\\My Tools\\"},
        {"C:\\Tools\\glyph", "C:\\Tools\\"},
        {"C:glyph.scr", "C:"},
        {"glyph.scr", ""},
        {"/usr/local/bin/mosaira", "/usr/local/bin/"},
        {"/home/u/my.dir/glyph", "/home/u/my.dir/"},
        {"/" + kHyo, "/"},
        {"/" + kHyo + "/" + kHyo, "/" + kHyo + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char folder[kPathBufferBytes];
        std::memset(folder, 'J', sizeof folder);
        // Both sides are char pointers, so this compares addresses: the function returns the
        // caller's buffer. The next line checks the text.
        EXPECT_EQ(FolderOf(c.path.c_str(), folder), folder);
        EXPECT_EQ(std::string(folder), c.folder);
    }
}

// The extension is passed without its dot and the function supplies it, even for an empty
// extension, which turns "glyph.scr" into "glyph.". Only the last extension is replaced:
// "glyph.tar.gz" becomes "glyph.tar.T2I".
TEST(PathParts, ChangeExtensionReplacesOrAddsTheExtension)
{
    struct Case {
        std::string path;
        std::string extension;
        std::string result;
    };
    const Case cases[] = {
        {"C:\\My Tools\\glyph.scr", "T2I", "C:\\My Tools\\glyph.T2I"},
        {"C:\\Tools\\glyph", "T2I", "C:\\Tools\\glyph.T2I"},
        {"C:\\my.dir\\glyph", "T2I", "C:\\my.dir\\glyph.T2I"},
        {"glyph.scr", "T2I", "glyph.T2I"},
        {"/usr/local/bin/mosaira", "T2I", "/usr/local/bin/mosaira.T2I"},
        {"/home/u/my.dir/glyph", "T2I", "/home/u/my.dir/glyph.T2I"},
        {"/home/u/glyph.tar.gz", "T2I", "/home/u/glyph.tar.T2I"},
        {"/home/u/glyph.scr", "", "/home/u/glyph."},
        {"\\" + kHyo + "\\" + kHyo + ".scr", "T2I", "\\" + kHyo + "\\" + kHyo + ".T2I"},
        {"/" + kShashin + "/" + kShashin, "T2I", "/" + kShashin + "/" + kShashin + ".T2I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char destination[kPathBufferBytes];
        std::memset(destination, 'J', sizeof destination);
        EXPECT_EQ(ChangeExtension(destination, c.path.c_str(), c.extension.c_str()), destination);
        EXPECT_EQ(std::string(destination), c.result);
    }
}

// Start-up rewrites the program path in its own buffer.
TEST(PathParts, ChangeExtensionWorksInPlace)
{
    // Source and destination are the same array, so the path's parts must be taken out before the
    // result is written over them.
    char path[kPathBufferBytes] = "/usr/local/bin/glyph.scr";
    ChangeExtension(path, path, "T2I");
    EXPECT_STREQ(path, "/usr/local/bin/glyph.T2I");
}

// A cut result would name another place, so what does not fit stays empty.
TEST(PathParts, ResultsThatDoNotFitAreLeftEmpty)
{
    // The two slashes count towards each length: 509, 498 and 598 letters give 511, 500 and 600
    // bytes.
    const std::string directory511 = "/" + std::string(509, 'd') + "/";
    const std::string directory500 = "/" + std::string(498, 'd') + "/";
    const std::string directory600 = "/" + std::string(598, 'd') + "/";
    struct Case {
        const char* what;
        std::string path;
        // The two flags are separate because a folder can fit where the changed path does not.
        bool folderFits;
        bool changedFits;  // with the extension "T2I"
    };
    // The longest result that fits is 511 bytes. The drive adds two, so "C:" with the 511-byte
    // directory makes 513. After the 500-byte directory, "glyph12" and ".T2I" add 7 + 4 and reach
    // exactly 511, while "glyph123" makes 512 and is refused, although its folder alone still
    // fits.
    const Case cases[] = {
        {"511-byte directory alone", directory511 + "g", true, false},
        {"drive + 511-byte directory", "C:" + directory511 + "g", false, false},
        {"change to exactly 511 bytes", directory500 + "glyph12.scr", true, true},
        {"change to 512 bytes", directory500 + "glyph123.scr", true, false},
        {"600-byte directory", directory600 + "g.scr", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char folder[kPathBufferBytes];
        // With the buffer prefilled, an empty result proves that the function wrote the terminator
        // itself and did not just leave the buffer alone.
        std::memset(folder, 'J', sizeof folder);
        FolderOf(c.path.c_str(), folder);
        if (c.folderFits) {
            // A byte-wise search for the slash is enough here, since these paths are plain ASCII.
            EXPECT_EQ(std::string(folder), c.path.substr(0, c.path.rfind('/') + 1));
        } else {
            EXPECT_STREQ(folder, "");
        }
        char changed[kPathBufferBytes];
        std::memset(changed, 'J', sizeof changed);
        ChangeExtension(changed, c.path.c_str(), "T2I");
        if (c.changedFits) {
            const std::string expected = c.path.substr(0, c.path.rfind('.')) + ".T2I";
            // Keeps the fitting case exactly on the limit. A new case marked changedFits with a
            // shorter result would stop the test here.
            ASSERT_EQ(expected.size(), 511u);
            EXPECT_EQ(std::string(changed), expected);
        } else {
            EXPECT_STREQ(changed, "");
        }
    }
}

}  // namespace
