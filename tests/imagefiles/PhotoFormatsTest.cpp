// Telling the formats apart by their first bytes and by their extensions,
// reading sizes from headers, and loading a photo of any format as what it
// holds, against the saver's loading by extension.
#include "EncoderTools.h"
#include "Fixtures.h"
#include "JxlFixtures.h"
#include "PhotoFixtures.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoFormats.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// An ISO media file's first box: ftyp with a major brand and compatible
// brands, its size as given (the true size when 0).
Bytes FileTypeBox(const std::string& major, const std::vector<std::string>& compatible, std::uint32_t size = 0)
{
    const std::uint32_t trueSize = 16 + 4 * static_cast<std::uint32_t>(compatible.size());
    const std::uint32_t written = size == 0 ? trueSize : size;
    Bytes box = {static_cast<std::uint8_t>(written >> 24), static_cast<std::uint8_t>(written >> 16),
                 static_cast<std::uint8_t>(written >> 8), static_cast<std::uint8_t>(written)};
    const std::string rest = "ftyp" + major + std::string(4, '\0');
    box.insert(box.end(), rest.begin(), rest.end());
    for (const std::string& brand : compatible) {
        box.insert(box.end(), brand.begin(), brand.end());
    }
    return box;
}

TEST(SniffPhotoFormat, TellsEachFormatByItsFirstBytes)
{
    PngLayout png;
    png.rows = {Bytes{1, 2, 3}};
    const Bytes riffWebp = Text(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
    struct Case {
        const char* what;
        Bytes bytes;
        PhotoFormat format;
    };
    const Case cases[] = {
        {"a JPEG file", EncodeJpeg(Quadrants(8, 8), {}), PhotoFormat::Jpeg},
        {"a PNG file", EncodePng(png), PhotoFormat::Png},
        {"a BMP file", MakeBmp({}), PhotoFormat::Bmp},
        {"GIF 89a", Text("GIF89a\x01\x00\x01\x00"), PhotoFormat::Gif},
        {"GIF 87a", Text("GIF87a\x01\x00\x01\x00"), PhotoFormat::Gif},
        {"TIFF, little-endian", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, PhotoFormat::Tiff},
        {"TIFF, big-endian", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}, PhotoFormat::Tiff},
        {"BigTIFF", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, PhotoFormat::Tiff},
        {"WebP", riffWebp, PhotoFormat::Webp},
        {"a JPEG XL codestream", Bytes{0xFF, 0x0A, 0xFA, 0x7F}, PhotoFormat::Jxl},
        {"a JPEG XL container", Bytes{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, PhotoFormat::Jxl},
        {"HEIC", FileTypeBox("heic", {"mif1", "heic"}), PhotoFormat::Heif},
        {"HEIF by its generic brand", FileTypeBox("mif1", {"mif1"}), PhotoFormat::Heif},
        {"a HEIF image sequence", FileTypeBox("msf1", {}), PhotoFormat::Heif},
        {"AVIF", FileTypeBox("avif", {"mif1", "miaf"}), PhotoFormat::Avif},
        {"AVIF behind the generic brand", FileTypeBox("mif1", {"miaf", "avif"}), PhotoFormat::Avif},
        {"an AVIF sequence", FileTypeBox("avis", {"msf1"}), PhotoFormat::Avif},
        // Neither: other files of the same families, and too little to tell.
        {"an MP4 video", FileTypeBox("isom", {"iso2", "mp41"}), PhotoFormat::Unknown},
        {"a brand past the box's end", Bytes(FileTypeBox("isom", {"avif"}, 16)), PhotoFormat::Unknown},
        {"a box too small to hold its brands", FileTypeBox("heic", {}, 8), PhotoFormat::Unknown},
        {"a RIFF sound", Text(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), PhotoFormat::Unknown},
        {"JPEG's first two bytes only", Bytes{0xFF, 0xD8}, PhotoFormat::Unknown},
        {"text", Text("hello, photos"), PhotoFormat::Unknown},
        {"nothing", Bytes{}, PhotoFormat::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffPhotoFormat(c.bytes.data(), c.bytes.size()), c.format) << c.what;
    }
}

TEST(PhotoFormatOfExtension, KnowsEveryPhotoExtensionInAnyCase)
{
    struct Case {
        const char* path;
        PhotoFormat format;
    };
    const Case cases[] = {
        {"a.jpg", PhotoFormat::Jpeg},       {"a.JPEG", PhotoFormat::Jpeg},     {"a.Jpe", PhotoFormat::Jpeg},
        {"a.jfif", PhotoFormat::Jpeg},      {"a.png", PhotoFormat::Png},       {"a.BMP", PhotoFormat::Bmp},
        {"a.gif", PhotoFormat::Gif},        {"a.tif", PhotoFormat::Tiff},      {"a.TIFF", PhotoFormat::Tiff},
        {"a.webp", PhotoFormat::Webp},      {"IMG_0001.HEIC", PhotoFormat::Heif}, {"a.heif", PhotoFormat::Heif},
        {"a.hif", PhotoFormat::Heif},       {"a.avif", PhotoFormat::Avif},     {"a.JXL", PhotoFormat::Jxl},
        {"a.jpg.txt", PhotoFormat::Unknown}, {"a.mov", PhotoFormat::Unknown},  {"album.jpg/photo", PhotoFormat::Unknown},
        {"jpg", PhotoFormat::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhotoFormatOfExtension(c.path), c.format) << c.path;
    }
}

// The size from the header alone, for the formats whose headers the
// program reads itself.
TEST(ReadPhotoSize, ReadsTheSizeFromTheHeaderAlone)
{
    TempFolder folder;
    PngLayout png;
    png.width = 3;
    png.height = 2;
    png.rows = {Bytes(9, 7), Bytes(9, 8)};
    BmpLayout bmp;
    bmp.width = 5;
    bmp.height = 3;
    bmp.rows = Bytes(16 * 3, 0);
    Bytes pngClaimingMuch = EncodePng(png);
    const Bytes bigHeader = PngHeader(20000, 10000, 8, 2);
    std::memcpy(pngClaimingMuch.data() + 16, bigHeader.data(), 8);
    JpegOptions progressive;
    progressive.progressive = true;
    const Bytes jpeg = EncodeJpeg(Quadrants(40, 24), {}, ExifWithOrientation(6));
    struct Case {
        const char* what;
        Bytes file;
        PhotoFormat format;
        int read;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {"a JPEG with EXIF data before its frame", jpeg, PhotoFormat::Jpeg, 1, 40, 24},
        {"a progressive JPEG", EncodeJpeg(Quadrants(17, 9), progressive), PhotoFormat::Jpeg, 1, 17, 9},
        {"a JPEG claiming 65535 x 65535", WithJpegSize(jpeg, 65535, 65535), PhotoFormat::Jpeg, 1, 65535, 65535},
        {"a JPEG cut before its frame", Bytes(jpeg.begin(), jpeg.begin() + 30), PhotoFormat::Jpeg, 0, 0, 0},
        {"a PNG", EncodePng(png), PhotoFormat::Png, 1, 3, 2},
        {"a PNG claiming 200 million pixels", pngClaimingMuch, PhotoFormat::Png, 1, 20000, 10000},
        {"a PNG cut in its header", Bytes(png.rows[0].begin(), png.rows[0].end()), PhotoFormat::Png, 0, 0, 0},
        {"a BMP", MakeBmp(bmp), PhotoFormat::Bmp, 1, 5, 3},
        {"a PNG read as a JPEG", EncodePng(png), PhotoFormat::Jpeg, 0, 0, 0},
        {"a JPEG read as a BMP", jpeg, PhotoFormat::Bmp, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write("photo", c.file);
        std::FILE* file = OpenFileForReading(path.c_str());
        ASSERT_NE(file, nullptr);
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(ReadPhotoSize(file, c.format, width, height), c.read);
        if (c.read == 1) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        EXPECT_EQ(std::ftell(file), 0) << "the file is left at its start";
        std::fclose(file);
    }
}

class LoadAnyPhotoTest : public testing::Test {
protected:
    TempFolder folder_;
    ColorImage photo_;
};

// What the saver's loading by extension refuses, loading by content shows.
TEST_F(LoadAnyPhotoTest, TheBytesChooseTheReaderNotTheName)
{
    const RgbPicture picture = Quadrants(16, 8);
    JpegOptions best;
    best.quality = 100;
    const Bytes jpeg = EncodeJpeg(picture, best);
    PngLayout png;
    png.width = 2;
    png.height = 1;
    png.rows = {Bytes{200, 100, 50, 10, 20, 30}};
    const Bytes pngFile = EncodePng(png);
    struct Case {
        const char* name;
        Bytes content;
        bool byExtension;  // whether LoadImageFile shows it too
        std::int32_t width;
    };
    const Case cases[] = {
        {"photo.jpg", jpeg, true, 16},      {"photo.jpeg", jpeg, false, 16}, {"photo.JFIF", jpeg, false, 16},
        {"photo.png", jpeg, false, 16},     {"photo", jpeg, false, 16},      {"graphic.jpg", pngFile, false, 2},
        {"graphic.png", pngFile, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Write(c.name, c.content);
        EXPECT_EQ(LoadImageFile(path.c_str(), photo_), c.byExtension ? 1 : 0);
        int orientation = 0;
        ASSERT_EQ(LoadAnyPhoto(path.c_str(), photo_, orientation), 1);
        EXPECT_EQ(photo_.Width(), c.width);
        EXPECT_EQ(photo_.Depth(), 24);
        EXPECT_EQ(orientation, kUpright);
    }
    // The PNG's two pixels, as stored.
    int r = 0, g = 0, b = 0;
    photo_.GetPixel24(0, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{200, 100, 50}));
    photo_.GetPixel24(1, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{10, 20, 30}));
}

TEST_F(LoadAnyPhotoTest, PalettePicturesComeOutInColour)
{
    PngLayout grey;
    grey.width = 3;
    grey.height = 1;
    grey.colourType = 0;  // grey, 8 bits
    grey.rows = {Bytes{0, 128, 255}};
    PngLayout palette;
    palette.width = 2;
    palette.height = 1;
    palette.colourType = 3;
    palette.palette = {255, 0, 0, 0, 0, 255};
    palette.rows = {Bytes{1, 0}};
    const std::string greyPath = folder_.Write("grey.png", EncodePng(grey));
    const std::string palettePath = folder_.Write("palette.png", EncodePng(palette));
    int orientation = 0;
    ASSERT_EQ(LoadAnyPhoto(greyPath.c_str(), photo_, orientation), 1);
    ASSERT_EQ(photo_.Depth(), 24);
    int r = 0, g = 0, b = 0;
    photo_.GetPixel24(1, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{128, 128, 128}));
    photo_.GetPixel24(2, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 255, 255}));
    ASSERT_EQ(LoadAnyPhoto(palettePath.c_str(), photo_, orientation), 1);
    photo_.GetPixel24(0, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 0, 255}));
    photo_.GetPixel24(1, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));
}

TEST_F(LoadAnyPhotoTest, WhatNoReaderTakesLoadsNothing)
{
    const Bytes jpeg = EncodeJpeg(Quadrants(16, 8), {});
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"notes.jpg", Text("not a photo at all\n")},
        {"notes.txt", Text("not a photo at all\n")},
        {"empty.png", Bytes{}},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 40)},
        {"huge.jpg", WithJpegSize(jpeg, 65535, 65535)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Write(c.name, c.content);
        int orientation = 0;
        EXPECT_EQ(LoadAnyPhoto(path.c_str(), photo_, orientation), 0);
        EXPECT_EQ(photo_.Width(), 0) << "the photo is left empty";
    }
    int orientation = 0;
    EXPECT_EQ(LoadAnyPhoto(folder_.File("missing.jpg").c_str(), photo_, orientation), 0);
}

// A JPEG's EXIF orientation is reported, the picture kept as stored; the
// fitted load turns it upright.
TEST_F(LoadAnyPhotoTest, TheOrientationIsReportedAndTheFittedLoadApplies)
{
    const std::string path = folder_.Write("turned.jpeg", EncodeJpeg(Quadrants(32, 16), {}, ExifWithOrientation(6)));
    int orientation = 0;
    ASSERT_EQ(LoadAnyPhoto(path.c_str(), photo_, orientation), 1);
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(photo_.Width(), 32);
    ASSERT_EQ(LoadAnyPhotoFitted(path.c_str(), photo_, 1000, 1000), 1);
    EXPECT_EQ(photo_.Width(), 16);
    EXPECT_EQ(photo_.Height(), 32);
    // Scaled down to the screen, its shape kept.
    ASSERT_EQ(LoadAnyPhotoFitted(path.c_str(), photo_, 8, 8), 1);
    EXPECT_EQ(photo_.Width(), 4);
    EXPECT_EQ(photo_.Height(), 8);
}

// The same turn stored the way each format stores it: EXIF orientation 6
// (turn a quarter clockwise to show) in a JPEG's APP1, a PNG's eXIf, a
// WebP's EXIF chunk, a TIFF's Orientation tag and a JPEG XL header (cjxl
// takes it from the PNG's eXIf), and AVIF's irot (three quarters
// anticlockwise). Fitted, each comes out upright: the stored top-left
// quadrant (red) at the top right.
TEST_F(LoadAnyPhotoTest, EachFormatsOrientationTurnsTheFittedPhotoUpright)
{
    const RgbPicture picture = Quadrants(32, 16);
    const Bytes app1 = ExifWithOrientation(6);
    const Bytes tiffExif(app1.begin() + 6, app1.end());
    Bytes png = PngOfPicture(picture);
    const Bytes exifChunk = AssemblePng({{"eXIf", tiffExif}});
    png.insert(png.begin() + 33, exifChunk.begin() + 8, exifChunk.end());
    const std::string exifPath = folder_.Write("exif.bin", tiffExif);
    const Bytes lossless = RunEncoder({"cwebp", "-quiet", "-lossless", "{in}", "-o", "{out}"}, PngOfPicture(picture),
                                      "in.png", "out.webp");
    TiffPage page = TiffPageOf(picture);
    page.orientation = 6;
    struct Case {
        const char* name;
        Bytes file;
        int reported;  // the orientation LoadAnyPhoto gives, the picture as stored
    };
    const Case cases[] = {
        {"turned.jpg", EncodeJpeg(picture, {JpegKind::Rgb, false, 95}, app1), 6},
        {"turned.png", png, 6},
        {"turned.webp", RunEncoder({"webpmux", "-set", "exif", exifPath, "{in}", "-o", "{out}"}, lossless, "in.webp",
                                   "out.webp"), 6},
        {"turned.tif", EncodeTiff({page}), 6},
        {"turned.jxl", EncodeJxl(png, "in.png", {"-d", "0"}), 6},
        // libavif turns it while decoding.
        {"turned.avif", RunEncoder({"avifenc", "-l", "--irot", "3", "{in}", "{out}"}, PngOfPicture(picture), "in.png",
                                   "out.avif"), kUpright},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Write(c.name, c.file);
        int orientation = 0;
        ASSERT_EQ(LoadAnyPhoto(path.c_str(), photo_, orientation), 1);
        EXPECT_EQ(orientation, c.reported);
        ASSERT_EQ(LoadAnyPhotoFitted(path.c_str(), photo_, 1000, 1000), 1);
        ASSERT_EQ(photo_.Width(), 16);
        ASSERT_EQ(photo_.Height(), 32);
        int red = 0, green = 0, blue = 0;
        photo_.GetPixel24(12, 4, red, green, blue);
        EXPECT_GT(red, 200);
        EXPECT_LT(green + blue, 60);
        photo_.GetPixel24(4, 28, red, green, blue);  // the stored bottom right: white
        EXPECT_GT(red + green + blue, 600);
    }
}

}  // namespace
