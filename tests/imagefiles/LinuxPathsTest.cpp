// What the readers meet in a Linux file system: named pipes that would block
// a reader, names whose trailing blanks are part of the name, and file names
// stored in UTF-8 that the system names in Shift-JIS.
#include "Fixtures.h"

#include "imagefiles/BmpReader.h"
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

TEST(LinuxPaths, NamedPipeOpensNothing)
{
    TempFolder dir;
    const std::string fifo = dir.Path() + "/pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ColorImage image;
    const int before = OpenDescriptorCount();
    EXPECT_EQ(FileExists(fifo.c_str()), 0);
    EXPECT_EQ(LoadBmp(fifo.c_str(), &image), 0);
    EXPECT_EQ(LoadImageFile(fifo.c_str(), image), 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(LinuxPaths, TrailingBlankIsPartOfTheName)
{
    TempFolder dir;
    BmpLayout bmp;
    bmp.rows = {1, 2, 3, 0};
    const std::string path = dir.Write(" spaced.bmp ", MakeBmp(bmp));
    ColorImage image;
    EXPECT_EQ(LoadBmp(path.c_str(), &image), 1);
    EXPECT_EQ(LoadBmp((dir.Path() + "/ spaced.bmp").c_str(), &image), 0);
}

TEST(LinuxPaths, ShiftJisPathsOpenTheirUtf8Files)
{
    TempFolder dir;
    BmpLayout bmp;
    bmp.rows = {9, 8, 7, 0};
    // "写真" in UTF-8 on disk, in Shift-JIS (0x8E 0xCA 0x90 0x5E) in the system.
    dir.Write("\xE5\x86\x99\xE7\x9C\x9F.jpg", EncodeJpeg(Quadrants(16, 16), {}));
    dir.Write("\xE8\xA1\xA8.bmp", MakeBmp(bmp));  // 表: Shift-JIS 0x95 0x5C
    ColorImage photo;
    EXPECT_EQ(LoadImageFile((dir.Path() + "/\x8E\xCA\x90\x5E.jpg").c_str(), photo), 1);
    EXPECT_EQ(photo.Width(), 16);
    EXPECT_EQ(LoadImageFile((dir.Path() + "/\x95\x5C.bmp").c_str(), photo), 1);
    EXPECT_EQ(photo.Width(), 1);
    // A lone lead byte has no UTF-8 form: nothing is opened.
    EXPECT_EQ(LoadImageFile((dir.Path() + "/\x95.bmp").c_str(), photo), 0);
    EXPECT_EQ(photo.Storage(), nullptr);
}

}  // namespace
