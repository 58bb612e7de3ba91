// The settings file in the user's configuration folder: where it is, how its
// first line is read, the bytes a write leaves, that a failed write keeps the
// old settings, and the default image folder of a Linux desktop. Every test
// runs with HOME and XDG_CONFIG_HOME pointing into a fresh temporary folder.
#include "settings/SettingsFile.h"

#include "FileContent.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same two characters in both encodings: tests put the UTF-8 bytes into the environment and on
// disk, and expect the Shift-JIS bytes back from SettingsPath and in folder names.
const std::string kShashinUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真
const std::string kShashinSjis = "\x8E\xCA\x90\x5E";
const std::string kEmojiUtf8 = "\xF0\x9F\x98\x80";  // no Shift-JIS form
// 写真〜: the wave dash's Shift-JIS code reads back as the full-width tilde.
const std::string kWaveDashUtf8 = kShashinUtf8 + "\xE3\x80\x9C";

std::string ExePath()
{
    char buffer[4096];
    // readlink does not add a terminating zero, so the string is built from the returned length. A
    // failure returns -1 and gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// The program path is always this binary, so the settings file is named
// after it, whatever argv[0] says.
std::string SettingsFileName()
{
    // Adding 1 to rfind also covers a path without a slash: npos + 1 wraps to 0 and the whole text
    // is kept.
    std::string name = ExePath().substr(ExePath().rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.b.c" becomes "a.b". The npos check is needed because
    // resize(npos) would throw for a name without a dot.
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name + ".T2I";
}

std::string ExeFolder()
{
    const std::string exe = ExePath();
    // The trailing slash stays, because the default folder is compared with this text and folders
    // end in a slash here.
    return exe.substr(0, exe.rfind('/') + 1);
}

// Lists one level, bare names only. The error_code overload makes a missing folder look like an
// empty one instead of throwing. Directory order is unspecified, so the names are sorted to make
// whole-list comparisons stable.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFolder()
{
    char folder[kFolderBytes];
    // Starting from a buffer full of 'J' shows up a result that counts on zeroed memory for its
    // terminator: the extra letters would end up in the returned string and fail the comparison.
    std::fill(std::begin(folder), std::end(folder), 'J');
    ReadSettings(folder);
    return folder;
}

// Asks for the default directly, without the settings file; ReadFolder reaches the same default
// when there is no usable file. The buffer is prefilled for the same reason as there.
std::string DefaultFolder()
{
    char folder[kFolderBytes];
    std::fill(std::begin(folder), std::end(folder), 'J');
    DefaultImageFolder(folder);
    return folder;
}

// Members are built in the order they are declared, so folder_ must stay above root_, which is
// initialised from its path. home_ and config_ are filled in by SetUp.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = root_ + "/home";
        config_ = root_ + "/config";
        // Only the home folder is made. The configuration folder stays missing, so a test starts
        // without a settings file and a first write has to create the folders itself.
        fs::create_directory(home_);
        environment_.Set("HOME", home_);
        environment_.Set("XDG_CONFIG_HOME", config_);
        // A settings name taken from argv[0] would come out as "path.T2I" and miss the name that
        // SettingsFileName expects.
        static char program[] = "not/the/program/path";
        static char option[] = "/s";
        char* argv[] = {program, option, nullptr};
        SetCommandLine(2, argv);
        // Must come after the environment is set: the path is derived once and kept, so one from
        // an earlier test would otherwise still be in use.
        ResetSettingsPath();
    }

    void TearDown() override
    {
        // Drops the path into this test's temporary folder so that later code in the same process
        // does not inherit it.
        ResetSettingsPath();
    }

    // Follows config_, not the current XDG_CONFIG_HOME. A test that points the variable elsewhere
    // has to build its expected path itself.
    std::string SettingsFolder() const { return config_ + "/mosaira"; }
    std::string SettingsFilePath() const { return SettingsFolder() + "/" + SettingsFileName(); }

    // Writes the bytes directly rather than through WriteSettings, so the reading tests can use
    // content that WriteSettings would not produce and do not depend on it.
    void PutSettingsFile(const std::string& bytes) const
    {
        fs::create_directories(SettingsFolder());
        WriteText(SettingsFilePath(), bytes);
    }

    ScopedEnvironment environment_;
    const TempFolder folder_ {"settings"};
    const std::string root_ = folder_.Path();
    std::string home_;
    std::string config_;
};

TEST_F(SettingsFile, PathIsTheProgramNameInTheConfigurationFolder)
{
    struct Case {
        const char* what;
        std::optional<std::string> config;
        std::string expected;  // Shift-JIS
    };
    const std::string name = SettingsFileName();
    // Unset, empty and relative values all fall back to ~/.config, as the XDG base directory rules
    // ask. The last case goes in as UTF-8 and must come out as Shift-JIS.
    const Case cases[] = {
        {"absolute XDG_CONFIG_HOME", config_, config_ + "/mosaira/" + name},
        {"unset", std::nullopt, home_ + "/.config/mosaira/" + name},
        {"empty", std::string(), home_ + "/.config/mosaira/" + name},
        {"relative", std::string("relative/config"), home_ + "/.config/mosaira/" + name},
        {"Japanese", root_ + "/" + kShashinUtf8, root_ + "/" + kShashinSjis + "/mosaira/" + name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_.Set("XDG_CONFIG_HOME", c.config);
        ResetSettingsPath();
        EXPECT_EQ(std::string(SettingsPath()), c.expected);
    }
}

// The path is derived once; only ResetSettingsPath picks up a new environment.
TEST_F(SettingsFile, PathStaysUntilReset)
{
    // Copied into a string, so the later comparison is between texts and not between two pointers
    // that may refer to the same storage.
    const std::string first = SettingsPath();
    environment_.Set("XDG_CONFIG_HOME", root_ + "/elsewhere");
    EXPECT_EQ(std::string(SettingsPath()), first);
    ResetSettingsPath();
    EXPECT_EQ(std::string(SettingsPath()), root_ + "/elsewhere/mosaira/" + SettingsFileName());
}

TEST_F(SettingsFile, WithoutAUsableConfigurationFolderNothingIsWritten)
{
    struct Case {
        const char* what;
        std::optional<std::string> home;
        std::optional<std::string> config;
    };
    // In the last case "/" + 245 + "/" + 245 makes 492 bytes and "/mosaira/" adds 9, giving 501,
    // so the temporary folder and the file name need only a little over 10 bytes together to pass
    // 511. Each component stays below the usual 255-byte limit, which leaves the total length as
    // the only reason to refuse.
    const Case cases[] = {
        {"neither HOME nor XDG_CONFIG_HOME", std::nullopt, std::nullopt},
        {"configuration folder without a Shift-JIS form", home_, root_ + "/" + kEmojiUtf8},
        {"configuration folder whose Shift-JIS form names another", home_, root_ + "/" + kWaveDashUtf8},
        {"settings path longer than 511 bytes", home_,
         root_ + "/" + std::string(245, 'c') + "/" + std::string(245, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_.Set("HOME", c.home);
        environment_.Set("XDG_CONFIG_HOME", c.config);
        ResetSettingsPath();
        // An empty path is how an unusable configuration folder is reported, and WriteSettings
        // must then return 0.
        EXPECT_STREQ(SettingsPath(), "");
        EXPECT_EQ(WriteSettings("/photos/"), 0);
        // The root still holding just "home" shows that no configuration folder was made under a
        // wrongly converted name; the empty home shows that there was no quiet fallback to
        // ~/.config either.
        EXPECT_EQ(Names(root_), std::vector<std::string>{"home"});
        EXPECT_EQ(Names(home_), std::vector<std::string>{});
    }
}

TEST_F(SettingsFile, ReadTakesTheFirstLine)
{
    struct Case {
        const char* what;
        std::optional<std::string> file;  // no file when absent
        std::optional<std::string> folder;  // the default folder when absent
    };
    // The longest folder a read returns; anything beyond 511 bytes is cut off.
    const std::string a511(511, 'a');
    // An empty file gives the default, but an empty first line is a stored empty folder and is
    // returned as such. The lengths probe the cut at 511 bytes: with 510 bytes and CR LF, the CR
    // is byte 511 and the LF byte 512, so a reader that stops at 511 bytes sees a CR without its
    // LF and must still drop it.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"empty file", std::string(), std::nullopt},
        {"empty first line, CR LF", std::string("\r\n/second/\r\n"), std::string()},
        {"empty first line, LF", std::string("\n"), std::string()},
        {"two lines", std::string("/D/Photos/\r\n/X/other/\r\n"), std::string("/D/Photos/")},
        {"lone LF endings", std::string("/photos/\n/other/\n"), std::string("/photos/")},
        {"no line end", std::string("/photos/"), std::string("/photos/")},
        {"CR not before LF stays", std::string("/a\rb/\r\n"), std::string("/a\rb/")},
        {"blanks are kept", std::string("  /padded/ \r\n"), std::string("  /padded/ ")},
        {"Shift-JIS", "/" + kShashinSjis + "/\r\n", "/" + kShashinSjis + "/"},
        {"over 511 bytes, no line end", std::string(600, 'a'), a511},
        {"over 511 bytes, CR LF", std::string(600, 'a') + "\r\n", a511},
        {"512 bytes, CR LF", std::string(512, 'a') + "\r\n", a511},
        {"exactly 511 bytes, CR LF", a511 + "\r\n/next/\r\n", a511},
        {"exactly 511 bytes, LF", a511 + "\n", a511},
        {"510 bytes, CR LF", std::string(510, 'a') + "\r\nzz", std::string(510, 'a')},
    };
    // The home folder holds no Pictures folder here, so the default is the home folder itself.
    const std::string defaultFolder = home_ + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        // Removes the previous case's file, so that the "no file" case does not depend on its
        // place in the table. The path itself does not change, so no reset is needed.
        fs::remove_all(config_, error);
        if (c.file) {
            PutSettingsFile(*c.file);
        }
        EXPECT_EQ(ReadFolder(), c.folder.value_or(defaultFolder));
    }
}

TEST_F(SettingsFile, ReadOfAFolderInTheFilesPlaceGivesTheDefault)
{
    // Makes a folder with the settings file's own name. Linux lets a folder be opened for reading
    // and fails only at the read, so a successful open is not enough to tell that there is a file.
    fs::create_directories(SettingsFilePath());
    EXPECT_EQ(ReadFolder(), home_ + "/");
}

TEST_F(SettingsFile, WriteLeavesTheFolderAndCrLfOnly)
{
    struct Case {
        std::string folder;
        std::string bytes;
    };
    const Case cases[] = {
        {"/photos/", std::string("/photos/\r\n")},
        {"", std::string("\r\n")},
        {"/My Photos/", std::string("/My Photos/\r\n")},
        {"/" + kShashinSjis + "/", "/" + kShashinSjis + "/\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(WriteSettings(c.folder.c_str()), 1);
        EXPECT_EQ(ReadText(SettingsFilePath()), c.bytes);
        // No temporary file is left beside it.
        EXPECT_EQ(Names(SettingsFolder()), std::vector<std::string>{SettingsFileName()});
        // Reading back closes the circle: the empty folder is written as a bare CR LF and must
        // return as empty, not as the default.
        EXPECT_EQ(ReadFolder(), c.folder);
    }
    WriteSettings("/photos/");
    // 8 bytes of "/photos/" plus CR LF make 10, so neither a terminating zero nor padding is
    // stored.
    EXPECT_EQ(fs::file_size(SettingsFilePath()), 10u);
}

TEST_F(SettingsFile, WriteReplacesALongerFileWhole)
{
    // The old content is 34 bytes and the new one 5. Overwriting in place without truncating would
    // leave the old tail behind, and the exact comparison would catch it.
    PutSettingsFile("/a/much/longer/folder/\r\n/second/\r\n");
    ASSERT_EQ(WriteSettings("/b/"), 1);
    EXPECT_EQ(ReadText(SettingsFilePath()), "/b/\r\n");
}

TEST_F(SettingsFile, WriteCreatesTheMissingConfigurationFolders)
{
    // Three levels are missing, "new", "deeper" and "mosaira", so creating just the last one would
    // not do.
    const std::string config = root_ + "/new/deeper";
    environment_.Set("XDG_CONFIG_HOME", config);
    ResetSettingsPath();
    ASSERT_EQ(WriteSettings("/photos/"), 1);
    EXPECT_TRUE(fs::is_directory(config + "/mosaira"));
    EXPECT_EQ(ReadText(config + "/mosaira/" + SettingsFileName()), "/photos/\r\n");
}

// The path is Shift-JIS inside the system, but the folders on disk are UTF-8.
TEST_F(SettingsFile, JapaneseConfigurationFolderAndImageFolderRoundTrip)
{
    const std::string config = root_ + "/" + kShashinUtf8;
    environment_.Set("XDG_CONFIG_HOME", config);
    ResetSettingsPath();
    // The byte 0x5C is also the ASCII backslash. Code that looks at single bytes would take the
    // second half of this character for a separator, so it must survive both the write and the
    // read.
    const std::string folder = "/" + kShashinSjis + "/\x95\x5C/";  // 表, trail byte 0x5C
    ASSERT_EQ(WriteSettings(folder.c_str()), 1);
    // The file is opened by its UTF-8 path, which proves the folder's name on disk, while its
    // content must still be the Shift-JIS bytes.
    EXPECT_EQ(ReadText(config + "/mosaira/" + SettingsFileName()), folder + "\r\n");
    EXPECT_EQ(ReadFolder(), folder);
}

// Root ignores permissions but not the file size limit: under RLIMIT_FSIZE
// the write of the new content really fails (at once, or after a partial
// write). A child process takes the limit so the test program keeps none.
TEST_F(SettingsFile, FailedWriteKeepsTheOldFileByteForByte)
{
    const std::string old = "/old/folder/\r\n";
    PutSettingsFile(old);
    const std::string scratch = root_ + "/scratch";
    // With 0 not a single byte can be written; with 4 the first four go through, so a half-written
    // file exists at the moment of failure.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{4}}) {
        SCOPED_TRACE(limit);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action of SIGXFSZ ends the process. With the signal ignored, write
            // returns an error and WriteSettings gets the chance to handle it.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size{};
            // Reading the limits first keeps the hard limit as it is; only the soft limit is
            // lowered.
            getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &size);
            // Make sure the technique works before blaming WriteSettings.
            const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Any result other than 10 counts as refused, which covers both outcomes: -1 under the
            // limit 0, and a short write of 4 bytes under the limit 4.
            const bool refused = fd >= 0 && write(fd, "0123456789", 10) != 10;
            if (fd >= 0) {
                close(fd);
            }
            unlink(scratch.c_str());
            if (!refused) {
                // The exit status is the child's only report: 0 means WriteSettings failed as
                // wanted, 1 that it claimed success, 2 that the limit had no effect. _exit skips
                // the exit handlers and the flushing of buffered output that the child copied from
                // the test program.
                _exit(2);
            }
            _exit(WriteSettings("/a/new/and/longer/folder/") == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status, so this has to hold before WEXITSTATUS
        // means anything.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "the size limit did not make writes fail";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "WriteSettings reported success";
        // The parent makes the checks on disk, without the size limit, since the child shares the
        // file system but not the test's results.
        EXPECT_EQ(ReadText(SettingsFilePath()), old);
        EXPECT_EQ(Names(SettingsFolder()), std::vector<std::string>{SettingsFileName()});
        EXPECT_EQ(ReadFolder(), "/old/folder/");
    }
}

// A folder in the settings file's place makes the final rename fail.
TEST_F(SettingsFile, FailedRenameLeavesNoTemporaryFile)
{
    fs::create_directories(SettingsFilePath());
    // The content makes the folder non-empty, so the final check also shows that nothing was
    // cleared away to make room for the new file.
    WriteText(SettingsFilePath() + "/inside", "keep");
    EXPECT_EQ(WriteSettings("/photos/"), 0);
    EXPECT_EQ(Names(SettingsFolder()), std::vector<std::string>{SettingsFileName()});
    EXPECT_EQ(ReadText(SettingsFilePath() + "/inside"), "keep");
}

// The settings file may be a symbolic link (a dotfiles repository keeps
// the real file elsewhere): the file it names gets the new content, and the
// link stays a link to it.
TEST_F(SettingsFile, WriteThroughALinkReplacesTheFileItNames)
{
    struct Case {
        const char* what;
        // The name "SETTINGS" is turned into the settings file's path below, because the real name
        // depends on the test binary. That link comes first in each list, which the check on
        // links[0] relies on.
        std::vector<std::pair<std::string, std::string>> links;  // link (under root), its text
        std::string target;                                      // under root; the file the chain ends in
        bool targetExists;
    };
    // A relative link is resolved from the folder that holds it. From config/mosaira,
    // "../../dotfiles/b.T2I" leads to dotfiles/b.T2I under the root, while the "c.T2I" in
    // dotfiles/hop means a neighbour in dotfiles.
    const Case cases[] = {
        {"an absolute link", {{"SETTINGS", root_ + "/dotfiles/a.T2I"}}, "dotfiles/a.T2I", true},
        {"a relative link", {{"SETTINGS", "../../dotfiles/b.T2I"}}, "dotfiles/b.T2I", true},
        {"a link to a link", {{"SETTINGS", "../../dotfiles/hop"}, {"dotfiles/hop", "c.T2I"}}, "dotfiles/c.T2I",
         true},
        {"a link whose file is missing", {{"SETTINGS", root_ + "/dotfiles/d.T2I"}}, "dotfiles/d.T2I", false},
    };
    // A fixed mask makes the modes below predictable: under 022 a file created with the common
    // 0666 would get 0644, which differs from both expected values.
    const mode_t savedMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(SettingsFolder());
        fs::create_directories(root_ + "/dotfiles");
        // Removes the link left by the previous case, not the file it names; create_symlink fails
        // if the name is taken.
        fs::remove(SettingsFilePath());
        const std::string target = root_ + "/" + c.target;
        if (c.targetExists) {
            WriteText(target, "/old/\r\n");
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }
        for (auto [link, text] : c.links) {
            const std::string at = link == "SETTINGS" ? SettingsFilePath() : root_ + "/" + link;
            fs::remove(at);
            fs::create_symlink(text, at);
        }
        // Taken after the links are made, so the intermediate "hop" counts as already there.
        const std::vector<std::string> dotfilesBefore = Names(root_ + "/dotfiles");
        ASSERT_EQ(WriteSettings("/new/"), 1);
        ASSERT_TRUE(fs::is_symlink(SettingsFilePath())) << "the link was replaced by a file";
        EXPECT_EQ(fs::read_symlink(SettingsFilePath()).string(), c.links[0].second);
        EXPECT_EQ(ReadText(target), "/new/\r\n");
        EXPECT_EQ(ReadFolder(), "/new/");
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // An existing target keeps its 0640 although its content is replaced; one created through
        // the link gets 0600. The mask 07777 drops the file type bits and keeps the permission and
        // special bits.
        EXPECT_EQ(status.st_mode & 07777, c.targetExists ? 0640u : 0600u);
        // No temporary file stays in either folder.
        EXPECT_EQ(Names(SettingsFolder()), std::vector<std::string>{SettingsFileName()});
        std::vector<std::string> dotfilesAfter = dotfilesBefore;
        // Where the target was missing, its own name is the single addition allowed in the folder.
        if (!c.targetExists) {
            dotfilesAfter.push_back(fs::path(target).filename().string());
            std::sort(dotfilesAfter.begin(), dotfilesAfter.end());
        }
        EXPECT_EQ(Names(root_ + "/dotfiles"), dotfilesAfter);
        fs::remove_all(root_ + "/dotfiles");
    }
    umask(savedMask);
}

TEST_F(SettingsFile, WriteThroughALinkThatGoesNowhereChangesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link (under the settings folder), its text
    };
    // The first two never reach a file. The third differs from the missing file of the previous
    // test in that its folder is missing too, and that folder must not be created. The "." in the
    // last one is the settings folder itself.
    const Case cases[] = {
        {"a link to itself", {{"SETTINGS", "SELF"}}},
        {"two links to each other", {{"SETTINGS", "other"}, {"other", "SETTINGS"}}},
        {"a link into a folder that does not exist", {{"SETTINGS", "missing/folder/x.T2I"}}},
        {"a link to a folder", {{"SETTINGS", "."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(SettingsFolder());
        fs::create_directories(SettingsFolder());
        for (auto [link, text] : c.links) {
            // Applied to link names and link texts alike, because in the pair of links the second
            // one has to point back at the real settings file name.
            const auto name = [&](const std::string& n) { return n == "SETTINGS" ? SettingsFileName() : n; };
            fs::create_symlink(text == "SELF" ? SettingsFileName() : name(text), SettingsFolder() + "/" + name(link));
        }
        const std::vector<std::string> before = Names(SettingsFolder());
        EXPECT_EQ(WriteSettings("/new/"), 0);
        // The same names as before mean no temporary file, no "missing" folder and no link
        // removed.
        EXPECT_EQ(Names(SettingsFolder()), before);
        EXPECT_TRUE(fs::is_symlink(SettingsFilePath()));
    }
}

// Whatever the umask: the old file's permissions are kept, and a new file
// is the user's alone, in a folder that is the user's alone.
TEST_F(SettingsFile, WriteKeepsTheOldPermissionsAndMakesNewFilesPrivate)
{
    struct Case {
        mode_t umask;
        std::optional<mode_t> old;  // the old file's mode; none: no old file
        mode_t expected;
    };
    // The expected mode never depends on the mask. Creating a file with 0644 under 077 would give
    // 0600, so the old mode has to be set explicitly; and under mask 0 a new file must still come
    // out as 0600. The unusual 0604 shows that the bits are copied as they are, not rounded to a
    // common mode.
    const Case cases[] = {
        {0, std::nullopt, 0600}, {077, std::nullopt, 0600}, {022, std::nullopt, 0600},
        {0, 0644, 0644},         {077, 0644, 0644},         {022, 0640, 0640},
        {022, 0600, 0600},       {0, 0604, 0604},
    };
    for (const Case& c : cases) {
        // to_string prints decimal, so in a failure message the mode 0644 appears as 420 and the
        // mask 077 as 63.
        SCOPED_TRACE("umask " + std::to_string(c.umask) + ", old " + (c.old ? std::to_string(*c.old) : "none"));
        fs::remove_all(config_);
        if (c.old) {
            PutSettingsFile("/old/\r\n");
            ASSERT_EQ(chmod(SettingsFilePath().c_str(), *c.old), 0);
        }
        // The mask covers the write alone. It is restored before the first assertion, so a failing
        // case cannot pass it on to later tests.
        const mode_t saved = umask(c.umask);
        const int written = WriteSettings("/new/");
        umask(saved);
        ASSERT_EQ(written, 1);
        struct stat status {};
        ASSERT_EQ(stat(SettingsFilePath().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
        // Only without an old file did WriteSettings create the folder; otherwise PutSettingsFile
        // made it, and its mode says nothing about the code under test.
        if (!c.old) {
            ASSERT_EQ(stat(SettingsFolder().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
    }
}

TEST_F(SettingsFile, WriteFailsWhereTheConfigurationFolderCannotBeMade)
{
    struct Case {
        const char* what;
        std::string config;  // XDG_CONFIG_HOME
        std::string blocker;  // made before the write; empty for none
        bool fifo;
    };
    // The 256-byte name is one over the usual limit for a component, yet the whole path stays
    // short enough to be derived, so the failure comes when the folder is made.
    const Case cases[] = {
        {"a file where the mosaira folder goes", root_ + "/c1", root_ + "/c1/mosaira", false},
        {"a FIFO where the mosaira folder goes", root_ + "/c2", root_ + "/c2/mosaira", true},
        {"a file above the configuration folder", root_ + "/c3/file/config", root_ + "/c3/file", false},
        {"a name component over 255 bytes", root_ + "/" + std::string(256, 'x'), std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.blocker.empty()) {
            fs::create_directories(fs::path(c.blocker).parent_path());
            if (c.fifo) {
                ASSERT_EQ(mkfifo(c.blocker.c_str(), 0600), 0);
            } else {
                WriteText(c.blocker, "keep");
            }
        }
        // Taken after the obstacle is in place, so what it holds is setup and any difference later
        // is due to the write.
        const std::vector<std::string> before = Names(root_);
        environment_.Set("XDG_CONFIG_HOME", c.config);
        ResetSettingsPath();
        // A non-empty path shows that the write gets as far as the file system, unlike the cases
        // refused while the path is derived.
        ASSERT_STRNE(SettingsPath(), "");
        EXPECT_EQ(WriteSettings("/photos/"), 0);
        EXPECT_EQ(Names(root_), before);
        if (!c.blocker.empty()) {
            // The obstacle must keep its kind: the FIFO is still a FIFO, and the plain file has
            // not become one.
            EXPECT_EQ(fs::is_fifo(c.blocker), c.fifo);
            if (!c.fifo) {
                EXPECT_EQ(ReadText(c.blocker), "keep");
            }
        }
        // No settings file can exist behind the obstacle, so reading must fall back to the default
        // as well.
        EXPECT_EQ(ReadFolder(), home_ + "/");
    }
}

TEST_F(SettingsFile, DefaultFolderIsThePicturesFolderOrHome)
{
    struct Case {
        const char* what;
        bool configUnderHome;  // XDG_CONFIG_HOME unset, so ~/.config is used
        std::optional<std::string> userDirs;
        std::vector<std::string> folders;  // made in the home folder
        std::vector<std::string> files;  // made in the home folder
        std::string expected;  // "~" stands for the home folder
    };
    // The blank in the name checks that the quoted value is taken whole and not cut at the space.
    const std::string shared = root_ + "/shared pics";
    // Together the cases fix an order: the XDG_PICTURES_DIR entry, then ~/Pictures if it is a
    // folder, then the home folder. A commented-out entry or one without a faithful Shift-JIS form
    // falls through to ~/Pictures. A relative value is not resolved against the home folder:
    // "Bilder" exists there, yet the result is "~/".
    const Case cases[] = {
        {"nothing", false, std::nullopt, {}, {}, "~/"},
        {"Pictures present", false, std::nullopt, {"Pictures"}, {}, "~/Pictures/"},
        {"a file named Pictures", false, std::nullopt, {}, {"Pictures"}, "~/"},
        {"$HOME path", false, std::string("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"), {"Bilder", "Pictures"}, {},
         "~/Bilder/"},
        {"$HOME path in ~/.config", true, std::string("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"), {"Bilder"}, {},
         "~/Bilder/"},
        {"absolute path", false, "XDG_PICTURES_DIR=\"" + shared + "\"\n", {"Pictures"}, {}, shared + "/"},
        {"trailing slash", false, std::string("XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n"), {"Bilder"}, {},
         "~/Bilder/"},
        {"Japanese", false, "XDG_PICTURES_DIR=\"$HOME/" + kShashinUtf8 + "\"\n", {kShashinUtf8}, {},
         "~/" + kShashinSjis + "/"},
        {"a whole user-dirs.dirs", false,
         std::string("# This file is written by xdg-user-dirs-update\n"
                     "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                     "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"),
         {"Bilder", "Desktop", "Pictures"}, {}, "~/Bilder/"},
        {"a pictures folder whose Shift-JIS form names another", false,
         "XDG_PICTURES_DIR=\"$HOME/" + kWaveDashUtf8 + "\"\n", {kWaveDashUtf8, "Pictures"}, {}, "~/Pictures/"},
        {"commented out", false, std::string("# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"), {"Bilder", "Pictures"}, {},
         "~/Pictures/"},
        {"relative value", false, std::string("XDG_PICTURES_DIR=\"Bilder\"\n"), {"Bilder"}, {}, "~/"},
        {"no pictures entry", false, std::string("XDG_MUSIC_DIR=\"$HOME/Musik\"\n"), {"Musik", "Pictures"}, {},
         "~/Pictures/"},
    };
    fs::create_directory(shared);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered home and configuration folder, so a Pictures folder or
        // user-dirs.dirs from one case cannot decide the next.
        const std::string home = root_ + "/home" + std::to_string(++number);
        fs::create_directory(home);
        for (const std::string& folder : c.folders) {
            fs::create_directory(home + "/" + folder);
        }
        for (const std::string& file : c.files) {
            WriteText(home + "/" + file, "not a folder");
        }
        const std::string config = c.configUnderHome ? home + "/.config" : root_ + "/config" + std::to_string(number);
        if (c.userDirs) {
            fs::create_directories(config);
            WriteText(config + "/user-dirs.dirs", *c.userDirs);
        }
        environment_.Set("HOME", home);
        environment_.Set("XDG_CONFIG_HOME", c.configUnderHome ? std::nullopt : std::optional<std::string>(config));
        ResetSettingsPath();
        // substr(1) keeps the slash after the tilde, so "~/Bilder/" becomes the home path followed
        // by "/Bilder/".
        const std::string expected = c.expected[0] == '~' ? home + c.expected.substr(1) : c.expected;
        EXPECT_EQ(DefaultFolder(), expected);
        EXPECT_EQ(ReadFolder(), expected);  // there is no settings file
    }
}

TEST_F(SettingsFile, DefaultFolderOfAHomeWithTrailingSlashHasOneSlash)
{
    // Simply appending a slash to HOME would end in two.
    environment_.Set("HOME", home_ + "/");
    EXPECT_EQ(DefaultFolder(), home_ + "/");
}

// Without a home the Windows saver's default is left: the program's folder.
TEST_F(SettingsFile, WithoutHomeTheDefaultIsTheProgramsFolder)
{
    environment_.Set("HOME", std::nullopt);
    // The two values reach the default in different ways: without either variable there is no
    // settings path at all, while with config_ there is a path but no file behind it.
    for (const std::optional<std::string>& config : {std::optional<std::string>(), std::optional(config_)}) {
        SCOPED_TRACE(config.value_or("XDG_CONFIG_HOME unset"));
        environment_.Set("XDG_CONFIG_HOME", config);
        ResetSettingsPath();
        EXPECT_EQ(DefaultFolder(), ExeFolder());
        EXPECT_EQ(ReadFolder(), ExeFolder());
    }
}

}  // namespace
