// Filling the image catalogue from a real folder: the BMP, JPEG and PNG
// groups in that order, each path the folder followed by the name, Shift-JIS
// paths that open, and the paths the 512-byte buffer cannot hold left out.
#include "settings/ImageCatalogue.h"

#include "platform/FileAccess.h"
#include "support/StringList.h"

#include "FileContent.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kShashinSjis = "\x8E\xCA\x90\x5E";  // 写真
const std::string kShashinUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";
const std::string kHyoSjis = "\x95\x5C";  // 表, trail byte 0x5C
const std::string kHyoUtf8 = "\xE8\xA1\xA8";

std::vector<std::string> Entries(const StringList& catalogue)
{
    std::vector<std::string> entries;
    for (std::uint32_t i = 1; i <= catalogue.Count(); ++i) {
        const char* entry = catalogue.Get(i);
        entries.push_back(entry != nullptr ? entry : "<none>");
    }
    return entries;
}

class ImageCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = root_ + "/";  // ASCII, so the same in Shift-JIS
        // The sizes start-up uses.
        ASSERT_EQ(catalogue_.Init(1024, 32768), 1);
    }

    static void Put(const std::string& path, const std::string& bytes = std::string()) { WriteText(path, bytes); }

    std::vector<std::string> WithFolder(const std::string& folder, const std::vector<std::string>& names) const
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(folder + name);
        }
        return paths;
    }

    const TempFolder temp_ {"catalogue"};
    const std::string root_ = temp_.Path();
    std::string folder_;
    StringList catalogue_;
};

TEST_F(ImageCatalogue, BmpThenJpegThenPngEachSortedWithoutRegardToCase)
{
    for (const char* name : {"b.bmp", "a.jpg", "c.png", "D.JPG", "e.Png", "B.bmp", "C.jpg", "2.PNG", "x.jpeg",
                             "y.gif", "photobmp", "bmp", "x.bmp.txt", "noext", "png.jpg.old"}) {
        Put(folder_ + name);
    }
    fs::create_directory(folder_ + "z.jpg");  // the search does not filter folders
    FillImageCatalogue(catalogue_, folder_.c_str());
    EXPECT_EQ(Entries(catalogue_), WithFolder(folder_, {"B.bmp", "b.bmp", "a.jpg", "C.jpg", "D.JPG", "z.jpg",
                                                        "2.PNG", "c.png", "e.Png"}));
}

// The folder 表 has a backslash as its trail byte; names come back in
// Shift-JIS, and the Shift-JIS paths open the UTF-8 files.
TEST_F(ImageCatalogue, JapaneseNamesComeBackInShiftJisAndOpen)
{
    const std::string utf8Folder = folder_ + kHyoUtf8 + "/";
    const std::string sjisFolder = folder_ + kHyoSjis + "/";
    fs::create_directory(utf8Folder);
    Put(utf8Folder + kShashinUtf8 + ".jpg", "shashin");
    Put(utf8Folder + "plain.png", "plain");
    Put(utf8Folder + "\xF0\x9F\x98\x80.jpg", "emoji");  // no Shift-JIS form: left out
    FillImageCatalogue(catalogue_, sjisFolder.c_str());
    ASSERT_EQ(Entries(catalogue_), (std::vector<std::string>{sjisFolder + kShashinSjis + ".jpg", sjisFolder + "plain.png"}));
    const char* const contents[] = {"shashin", "plain"};
    for (std::uint32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        std::FILE* file = OpenFileForReading(catalogue_.Get(i));
        ASSERT_NE(file, nullptr);
        char bytes[16] = {};
        const std::size_t got = std::fread(bytes, 1, sizeof bytes - 1, file);
        std::fclose(file);
        EXPECT_EQ(std::string(bytes, got), contents[i - 1]);
    }
}

TEST_F(ImageCatalogue, FoldersWithNothingToListGiveNothing)
{
    Put(folder_ + "file.jpg");
    const std::string folders[] = {folder_ + "missing/", folder_ + "empty/", folder_ + "file.jpg/"};
    fs::create_directory(folder_ + "empty");
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        FillImageCatalogue(catalogue_, folder.c_str());
        EXPECT_EQ(catalogue_.Count(), 0u);
    }
}

// A path cut to the buffer would name another file, so it is left out, and
// the search goes on with the next names.
TEST_F(ImageCatalogue, PathsLongerThan511BytesAreLeftOut)
{
    std::string folder = folder_;
    while (folder.size() < 500) {
        folder += std::string(std::min<std::size_t>(100, 500 - folder.size() - 1), 'd') + "/";
    }
    ASSERT_EQ(folder.size(), 500u);
    fs::create_directories(folder);
    const std::string fits = "abcdef1.jpg";    // 511 bytes with the folder
    const std::string tooLong = "abcdef12.jpg";  // 512
    for (const std::string& name : {std::string("a.jpg"), fits, tooLong, std::string("z.png")}) {
        Put(folder + name);
    }
    FillImageCatalogue(catalogue_, folder.c_str());
    EXPECT_EQ(Entries(catalogue_), WithFolder(folder, {"a.jpg", fits, "z.png"}));
}

// 1100 entries pass the first 1024 index records and the first 32768 pool
// bytes, so both arrays grow while the catalogue fills.
TEST_F(ImageCatalogue, GrowthKeepsEveryEntry)
{
    std::vector<std::string> names;
    char name[16];
    for (int i = 0; i < 1100; ++i) {
        std::snprintf(name, sizeof name, "f%04d.jpg", i);
        names.push_back(name);
        Put(folder_ + name);
    }
    FillImageCatalogue(catalogue_, folder_.c_str());
    ASSERT_GT(catalogue_.PoolUsed(), 32768u);
    EXPECT_EQ(Entries(catalogue_), WithFolder(folder_, names));
}

// The path is the folder argument followed by the name, whatever folder the
// pattern searched.
TEST_F(ImageCatalogue, AddMatchingFilesPrefixesTheGivenFolder)
{
    Put(folder_ + "one.jpg");
    Put(folder_ + "two.png");
    AddMatchingFiles(catalogue_, (folder_ + "*.JPG").c_str(), "X:/elsewhere/");
    EXPECT_EQ(Entries(catalogue_), std::vector<std::string>{"X:/elsewhere/one.jpg"});
}

// Without storage every addition fails, and the search still ends cleanly.
TEST_F(ImageCatalogue, ListWithoutStorageStaysEmpty)
{
    Put(folder_ + "one.jpg");
    StringList uninitialised;
    FillImageCatalogue(uninitialised, folder_.c_str());
    EXPECT_EQ(uninitialised.Count(), 0u);
    EXPECT_EQ(uninitialised.Get(1), nullptr);
}

}  // namespace

namespace {

// A tree of folders for the searches beyond the saver's own: photos in the
// folder, in subfolders two deep, in a hidden folder, behind links that
// lead back up and across, and files no search takes.
class PhotoTree : public ImageCatalogue {
protected:
    void SetUp() override
    {
        ImageCatalogue::SetUp();
        for (const char* name : {"top.jpg", "top.png", "top.jpeg", "top.heic", "notes.txt", "2021/b.jpg",
                                 "2021/a.BMP", "2021/03/deep.jpg", "2021/03/deep.webp", "2021/03/.hidden.jpg",
                                 ".thumbnails/t.jpg", "Z/last.png"}) {
            fs::create_directories(fs::path(folder_ + name).parent_path());
            Put(folder_ + name);
        }
        // Back up to the top, and across to a folder the walk reaches anyway.
        fs::create_directory_symlink("../..", folder_ + "2021/03/up");
        fs::create_directory_symlink("../2021", folder_ + "Z/also-2021");
    }

    std::vector<std::string> Found(const PhotoSearch& search, PhotoSearchReport* report = nullptr)
    {
        catalogue_.Reset();
        EXPECT_EQ(catalogue_.Init(1024, 32768), 1);
        FillPhotoCatalogue(catalogue_, folder_.c_str(), search, report);
        return Entries(catalogue_);
    }
};

TEST_F(PhotoTree, WithoutOptionsTheSearchIsTheSaversOwn)
{
    StringList own;
    ASSERT_EQ(own.Init(1024, 32768), 1);
    FillImageCatalogue(own, folder_.c_str());
    EXPECT_EQ(Found({}), Entries(own));
    EXPECT_EQ(Found({}), WithFolder(folder_, {"top.jpg", "top.png"}));
}

TEST_F(PhotoTree, EachGroupOfExtensionsOverTheWholeTreeInTurn)
{
    PhotoSearch recursive;
    recursive.recursive = true;
    // Every BMP, then every JPG, then every PNG; within a group the folder
    // first, then its subfolders by name, each before the next one's. Hidden
    // files are taken, hidden folders are not; a folder is entered once
    // however many links lead to it.
    EXPECT_EQ(Found(recursive), WithFolder(folder_, {"2021/a.BMP", "top.jpg", "2021/b.jpg", "2021/03/.hidden.jpg",
                                                     "2021/03/deep.jpg", "top.png", "Z/last.png"}));
    PhotoSearch every = recursive;
    every.allFormats = true;
    EXPECT_EQ(Found(every), WithFolder(folder_, {"2021/a.BMP", "top.jpg", "2021/b.jpg", "2021/03/.hidden.jpg",
                                                 "2021/03/deep.jpg", "top.png", "Z/last.png", "top.jpeg",
                                                 "2021/03/deep.webp", "top.heic"}));
    PhotoSearch flat;
    flat.allFormats = true;
    EXPECT_EQ(Found(flat), WithFolder(folder_, {"top.jpg", "top.png", "top.jpeg", "top.heic"}));
}

TEST_F(PhotoTree, TheReportNamesEveryFileLeftOutAndWhy)
{
    // A name with no Shift-JIS form: the wave dash.
    Put(folder_ + "\xE6\xB3\xA2\xE3\x80\x9C.jpg");
    PhotoSearch recursive;
    recursive.recursive = true;
    PhotoSearchReport report;
    Found(recursive, &report);
    std::vector<std::string> lines;
    for (const LeftOutFile& file : report.leftOut) {
        ASSERT_EQ(file.shownPath.rfind(root_, 0), 0u) << file.shownPath;
        lines.push_back(file.shownPath.substr(folder_.size()) + ": " + file.reason);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2021/03/deep.webp: .webp files are shown with --all-formats",
                         "notes.txt: not a photo Mosaira shows",
                         "top.heic: .heic files are shown with --all-formats",
                         "top.jpeg: .jpeg files are shown with --all-formats",
                         "\xE6\xB3\xA2\xE3\x80\x9C.jpg: the name has characters that Mosaira's paths cannot hold",
                     }));
    EXPECT_EQ(report.beyondLimit, 0u);
}

TEST_F(PhotoTree, PhotosBeyondTheLimitAreCountedNotTaken)
{
    PhotoSearch limited;
    limited.recursive = true;
    limited.maxPhotos = 3;
    PhotoSearchReport report;
    EXPECT_EQ(Found(limited, &report), WithFolder(folder_, {"2021/a.BMP", "top.jpg", "2021/b.jpg"}));
    EXPECT_EQ(report.beyondLimit, 4u);
}

TEST_F(PhotoTree, AFolderThatCannotBeReadIsReported)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    fs::permissions(folder_ + "2021", fs::perms::none);
    PhotoSearch recursive;
    recursive.recursive = true;
    PhotoSearchReport report;
    const std::vector<std::string> found = Found(recursive, &report);
    fs::permissions(folder_ + "2021", fs::perms::owner_all);
    EXPECT_EQ(found, WithFolder(folder_, {"top.jpg", "top.png", "Z/last.png"}));
    ASSERT_FALSE(report.leftOut.empty());
    EXPECT_EQ(report.leftOut.front().reason, "the folder cannot be read");
}

}  // namespace
