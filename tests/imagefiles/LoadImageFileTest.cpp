// Choosing the reader by the extension, and Shift-JIS paths reaching the
// file system.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks how the extension is cut out of a path, how it alone picks the decoder, and which picture
// sizes are accepted. The path and size tests run tables of plain values. The loading tests share
// a fixture that encodes a tiny JPEG, PNG and BMP in memory, writes them to a temporary folder
// under chosen names and loads them into one photo, whose width of 16, 2 or 1 tells which content
// was decoded.
TEST(PathExtension, TakesTheLastDotOfTheFileName)
{
    struct Case {
        const char* path;
        const char* extension;
    };
    // Slash and backslash both end a folder name, but only as whole characters: a bytewise scan of
    // the last 0x95 0x5C case would see a separator after the dot and return nothing.
    const Case cases[] = {
        {"photo.jpg", ".jpg"},
        {"/home/u/Pictures/a.b.PNG", ".PNG"},
        {"/home/u/dir.d/photo", ""},
        {"C:\\dir.d\\photo", ""},
        {"C:photo.bmp", ".bmp"},
        {"photo.", "."},
        {"noextension", ""},
        {"", ""},
        // 表 is 0x95 0x5C: its trail byte is not a separator.
        {"dir.x/\x95\x5C" "photo.jpg", ".jpg"},
        {"a.b\\\x95\x5C", ""},
        {"dir.d\\\x95\x5C" "x", ""},
        {"name.\x95\x5C", ".\x95\x5C"},
        // A trail byte equal to "." is part of its character.
        {"name\x81.x", ""},
    };
    for (const Case& c : cases) {
        // The extra byte holds the terminating zero.
        char extension[kMaxExtensionBytes + 1];
        PathExtension(c.path, extension);
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
}

TEST(PathExtension, CutsALongExtensionTo255Bytes)
{
    const std::string path = "a." + std::string(400, 'x');
    char extension[kMaxExtensionBytes + 1];
    PathExtension(path.c_str(), extension);
    // The dot counts towards the limit: 401 bytes shrink to the dot and 254 letters.
    EXPECT_EQ(std::string(extension), "." + std::string(254, 'x'));
}

class LoadImageFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        jpeg_ = EncodeJpeg(Quadrants(16, 16), {});
        PngLayout layout;
        layout.width = 2;
        layout.rows = {Bytes{1, 2, 3, 4, 5, 6}};
        png_ = EncodePng(layout);
        BmpLayout bmp;
        // One pixel of three bytes, then a zero that pads the row to BMP's four-byte boundary.
        bmp.rows = {9, 8, 7, 0};
        bmp_ = MakeBmp(bmp);
    }

    // Fills the photo first, so a failed load must leave it empty.
    int Load(const std::string& path)
    {
        // No case expects width 3, so a leftover picture cannot pass for a loaded one.
        photo_.Create(3, 3, 24);
        const int before = OpenDescriptorCount();
        const int result = LoadImageFile(path.c_str(), photo_);
        EXPECT_EQ(OpenDescriptorCount(), before);
        return result;
    }

    TempFolder dir_;
    ColorImage photo_;
    Bytes jpeg_, png_, bmp_;
};

TEST_F(LoadImageFileTest, TheExtensionAloneChoosesTheReader)
{
    struct Case {
        const char* name;
        const Bytes* content;
        int result;
        int width;
    };
    // Mismatched pairs such as a PNG named .jpg must fail, which shows that the content is not
    // used to find another reader.
    const Case cases[] = {
        {"photo.jpg", &jpeg_, 1, 16}, {"photo.Jpg", &jpeg_, 1, 16}, {"PHOTO.JPG", &jpeg_, 1, 16},
        {"photo.png", &png_, 1, 2},   {"photo.PnG", &png_, 1, 2},   {"photo.bmp", &bmp_, 1, 1},
        {"photo.BMP", &bmp_, 1, 1},   {"photo.jpeg", &jpeg_, 0, 0}, {"photo.jpe", &jpeg_, 0, 0},
        {"photo", &jpeg_, 0, 0},      {"png.jpg", &png_, 0, 0},     {"bmp.jpg", &bmp_, 0, 0},
        {"jpg.png", &jpeg_, 0, 0},    {"jpg.bmp", &jpeg_, 0, 0},    {"photo.gif", &png_, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write(c.name, *c.content);
        EXPECT_EQ(Load(path), c.result);
        EXPECT_EQ(photo_.Width(), c.width);
    }
}

TEST_F(LoadImageFileTest, DotInAFolderNameIsNoExtension)
{
    const std::string folder = dir_.Path() + "/holiday.jpg";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The content is a valid JPEG, so the name alone makes this load fail.
    dir_.Write("holiday.jpg/photo", jpeg_);
    EXPECT_EQ(Load(folder + "/photo"), 0);
    EXPECT_EQ(photo_.Storage(), nullptr);
    // The folder itself, named like a photo, fails to load.
    EXPECT_EQ(Load(folder), 0);
}

TEST(PictureSizeAllowed, AtMostSixtyFourMillionPixels)
{
    struct Case {
        std::int64_t width, height;
        bool allowed;
    };
    // 8000 x 8000 is exactly the limit. The sides need their own sign check, since -1 times -64 is
    // a harmless-looking 64.
    const Case cases[] = {
        {1, 1, true},
        {8000, 8000, true},
        {8001, 8000, false},
        {64000000, 1, true},
        {1, 64000000, true},
        {64000001, 1, false},
        {0, 1, false},
        {1, 0, false},
        {-1, -64, false},
        {0x7FFFFFFF, 0x7FFFFFFF, false},
        {std::int64_t{1} << 32, std::int64_t{1} << 32, false},  // the product wraps to 0 in 64 bits
        {std::int64_t{1} << 62, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
    }
}

}  // namespace
