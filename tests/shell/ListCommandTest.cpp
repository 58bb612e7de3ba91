// mosaira list run as a child process on a folder of its own: the photos on
// stdout in the catalogue's order, every file left out on stderr with its
// reason, the counts last, and its refusals.
#include "EncoderTools.h"
#include "FileContent.h"
#include "JxlFixtures.h"
#include "ProgramRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";

// A PNG's signature and header only, claiming width x height pixels.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

class ListCommand : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(kCoffee, File("photo.png"));
        fs::copy_file(kCoffee, File("png-named.jpg"));
        fs::create_directories(File("2024/05"));
        fs::copy_file(kCoffee, File("2024/05/inner.png"));
        fs::create_directories(File(".cache"));
        fs::copy_file(kCoffee, File(".cache/hidden.png"));
        WriteBytes(File("huge.png"), PngHeaderOnly(20000, 10000));
        WriteText(File("notes.txt"), "photos to take\n");
        WriteText(File("clip.webp"), "RIFF");
    }

    std::string File(const std::string& name) const { return folder_.File(name); }

    // The lines of stderr but the last, sorted; the last apart.
    static std::vector<std::string> LeftOut(const Outcome& outcome, std::string& counts)
    {
        std::vector<std::string> lines = Lines(outcome.err);
        counts = lines.empty() ? std::string() : lines.back();
        if (!lines.empty()) {
            lines.pop_back();
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TempFolder folder_{"list"};
};

TEST_F(ListCommand, ListsWhatTheSaverWouldShowAndWhyTheRestIsLeftOut)
{
    const Outcome outcome = RunMosaira({"list", folder_.Path()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out), std::vector<std::string>{File("photo.png")});
    std::string counts;
    EXPECT_EQ(LeftOut(outcome, counts),
              (std::vector<std::string>{
                  File("clip.webp") + ": .webp files are shown with --all-formats",
                  File("huge.png") + ": too large: 20000 x 10000 pixels (at most 64 million)",
                  File("notes.txt") + ": not a photo Mosaira shows",
                  // The saver reads a .jpg as a JPEG, whatever it holds.
                  File("png-named.jpg") + ": unreadable header (damaged, or not a JPEG file)",
              }));
    EXPECT_EQ(counts, "mosaira list: 1 photo to show, 4 files left out");
}

TEST_F(ListCommand, RecursiveAndAllFormatsWidenTheSearch)
{
    const Outcome outcome = RunMosaira({"list", "--recursive", "--all-formats", folder_.Path()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // .jpg files come before .png ones; the hidden folder is not entered.
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{File("png-named.jpg"), File("photo.png"), File("2024/05/inner.png")}));
    std::string counts;
    const std::vector<std::string> leftOut = LeftOut(outcome, counts);
    EXPECT_EQ(leftOut.size(), 3u);
    EXPECT_NE(std::find(leftOut.begin(), leftOut.end(), File("notes.txt") + ": not a photo Mosaira shows"),
              leftOut.end());
    EXPECT_NE(std::find(leftOut.begin(), leftOut.end(),
                        File("clip.webp") + ": unreadable header (damaged, or not a WebP file)"),
              leftOut.end());
    EXPECT_EQ(counts, "mosaira list: 3 photos to show, 3 files left out (subfolders included)");
    // The options may stand before the command, and --folder names the folder.
    const Outcome before = RunMosaira({"--recursive", "--all-formats", "--folder", folder_.Path(), "list"});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    EXPECT_EQ(before.out, outcome.out);
    EXPECT_EQ(before.err, outcome.err);
}

// HEIF, AVIF and JPEG XL photos are read through the readers module: beside
// it they are shown; the program alone in a folder (none installed) has no
// decoder for them and leaves them out with that reason, as a system that
// lacks the codecs does.
TEST_F(ListCommand, HeifAvifAndJpegXlNeedTheReadersModule)
{
    if (access(MOSAIRA_INSTALLED_READERS, F_OK) == 0) {
        GTEST_SKIP() << "a readers module is installed at " << MOSAIRA_INSTALLED_READERS;
    }
    TempFolder photos("list-formats");
    const std::vector<std::uint8_t> png = PngOfPicture(PhotoLikePicture(48, 32));
    photos.Write("a.png", png);
    photos.Write("b.heic", RunEncoder({"heif-enc", "-q", "60", "-o", "{out}", "{in}"}, png, "in.png", "out.heic"));
    photos.Write("c.avif", RunEncoder({"avifenc", "{in}", "{out}"}, png, "in.png", "out.avif"));
    photos.Write("d.jxl", RunEncoder({"cjxl", "{in}", "{out}"}, png, "in.png", "out.jxl"));

    const Outcome beside = RunMosaira({"list", "--all-formats", photos.Path()});
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(Lines(beside.out), (std::vector<std::string>{photos.File("a.png"), photos.File("b.heic"),
                                                           photos.File("c.avif"), photos.File("d.jxl")}));
    EXPECT_EQ(beside.err, "mosaira list: 4 photos to show, 0 files left out\n");

    const std::string alone = CopyProgramAlone(folder_.File("alone"));
    const Outcome without = RunProgram(alone, {"list", "--all-formats", photos.Path()});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(Lines(without.out), std::vector<std::string>{photos.File("a.png")});
    std::string counts;
    EXPECT_EQ(LeftOut(without, counts), (std::vector<std::string>{
                                            photos.File("b.heic") + ": this system has no HEIF decoder",
                                            photos.File("c.avif") + ": this system has no AVIF decoder",
                                            photos.File("d.jxl") + ": this system has no JPEG XL decoder",
                                        }));
    EXPECT_EQ(counts, "mosaira list: 1 photo to show, 3 files left out");
}

TEST_F(ListCommand, RefusalsAreUsageErrorsWithAMessage)
{
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string culprit;
    };
    const Case cases[] = {
        {"a missing folder", {"list", File("missing")}, File("missing")},
        {"a file for a folder", {"list", File("notes.txt")}, File("notes.txt")},
        {"two folders", {"list", folder_.Path(), folder_.Path()}, "one folder"},
        {"an unknown option", {"list", "--deep", folder_.Path()}, "--deep"},
        {"a folder and --folder", {"--folder", folder_.Path(), "list", folder_.Path()}, "one folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome outcome = RunMosaira(c.args);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.out.empty());
        EXPECT_NE(outcome.err.find(c.culprit), std::string::npos) << outcome.err;
    }
    const Outcome help = RunMosaira({"list", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: mosaira list", 0), 0u) << help.out;
}

}  // namespace
