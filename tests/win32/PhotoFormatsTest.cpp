// The photo formats beyond BMP, JPEG and PNG in the Windows build, on files
// the formats' own encoders made at build time (photos/make-photo-files.sh,
// in MOSAIRA_PHOTO_FILES): the GIF, TIFF and WebP readers and the static
// libraries under them, and the HEIF, AVIF and JPEG XL readers over the
// Windows Imaging Component, which fail cleanly where the system has no
// codec (Wine has none) and decode where it has one. The WIC reader's own
// pixel path is checked on PNG files, whose decoder every system has.
#include "Fixtures.h"
#include "FileContent.h"
#include "TempFolder.h"

#include "imagefiles/PhotoReaders.h"
#include "imagefiles/win32/WicReader.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <windows.h>
#include <wincodec.h>

namespace {

std::string PhotoFile(const std::string& name)
{
    return std::string(MOSAIRA_PHOTO_FILES) + "/" + name;
}

// A picture as red, green, blue samples, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// A binary netpbm file (P5 grey or P6 colour, 8 bits a sample) as RGB.
Picture ReadNetpbm(const std::string& path)
{
    const Bytes bytes = ReadBytes(path);
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
    std::string magic;
    int maxValue = 0;
    Picture picture;
    header >> magic >> picture.width >> picture.height >> maxValue;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const int channels = magic == "P6" ? 3 : 1;
    const std::size_t samples = static_cast<std::size_t>(picture.width) * picture.height * channels;
    if ((magic != "P5" && magic != "P6") || maxValue != 255 || bytes.size() < start + samples) {
        throw std::runtime_error(path + " is not an 8-bit netpbm file");
    }
    for (std::size_t i = 0; i < samples; i += channels) {
        for (int c = 0; c < 3; ++c) {
            picture.rgb.push_back(bytes[start + i + (channels == 3 ? c : 0)]);
        }
    }
    return picture;
}

// The source picture over black through the opacity picture's samples.
Picture OverBlack(Picture picture, const Picture& opacity)
{
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        picture.rgb[i] = static_cast<std::uint8_t>((picture.rgb[i] * opacity.rgb[i] + 127) / 255);
    }
    return picture;
}

Picture FromImage(const ColorImage& image)
{
    Picture picture;
    picture.width = image.Width();
    picture.height = image.Height();
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.RowAddress(y);
        for (int x = 0; x < image.Width(); ++x, row += 3) {
            picture.rgb.insert(picture.rgb.end(), {row[2], row[1], row[0]});
        }
    }
    return picture;
}

// How far a decoded picture is from what it should show: the mean and the
// largest difference of a sample.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const Picture& expected, const Picture& actual)
{
    Difference difference;
    if (expected.rgb.empty() || expected.rgb.size() != actual.rgb.size()) {
        difference.mean = 1e9;
        difference.largest = 256;
        return difference;
    }
    double total = 0;
    for (std::size_t i = 0; i < expected.rgb.size(); ++i) {
        const int d = std::abs(int {expected.rgb[i]} - int {actual.rgb[i]});
        total += d;
        difference.largest = std::max(difference.largest, d);
    }
    difference.mean = total / static_cast<double>(expected.rgb.size());
    return difference;
}

// A C stream over a file, closed when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

OpenFile Open(const std::string& path)
{
    return OpenFile(std::fopen(path.c_str(), "rb"));
}

using Reader = int (*)(std::FILE*, ColorImage&, int&);
using SizeReader = int (*)(std::FILE*, std::int32_t&, std::int32_t&);
using LibraryDecoder = bool (*)(const std::string& path, Picture& picture);

// The libraries themselves, as scripts/build-windows built them: the
// first frame, transparent pixels over black.
bool DecodeWithLibwebp(const std::string& path, Picture& picture)
{
    const Bytes file = ReadBytes(path);
    const WebPData data {file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (demuxer == nullptr) {
        return false;
    }
    const bool oneFrame = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT) == 1;
    WebPDemuxDelete(demuxer);
    std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &picture.width, &picture.height);
    if (!oneFrame || rgba == nullptr) {
        WebPFree(rgba);
        return false;
    }
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        for (int c = 0; c < 3; ++c) {
            picture.rgb.push_back(static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255));
        }
    }
    WebPFree(rgba);
    return true;
}

bool DecodeWithGiflib(const std::string& path, Picture& picture)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        return false;
    }
    bool decoded = false;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        if (map != nullptr && frame.ImageDesc.Left == 0 && frame.ImageDesc.Top == 0) {
            picture.width = frame.ImageDesc.Width;
            picture.height = frame.ImageDesc.Height;
            decoded = true;
            for (int i = 0; i < picture.width * picture.height && decoded; ++i) {
                const int index = frame.RasterBits[i];
                decoded = index < map->ColorCount;
                if (decoded) {
                    const GifColorType colour = map->Colors[index];
                    picture.rgb.insert(picture.rgb.end(), {colour.Red, colour.Green, colour.Blue});
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

bool DecodeWithLibtiff(const std::string& path, Picture& picture)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    const bool decoded =
        !raster.empty() && TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1) == 1;
    TIFFClose(tiff);
    if (decoded) {
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        for (const std::uint32_t pixel : raster) {
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(TIFFGetR(pixel)),
                                                   static_cast<std::uint8_t>(TIFFGetG(pixel)),
                                                   static_cast<std::uint8_t>(TIFFGetB(pixel))});
        }
    }
    return decoded;
}

// One encoded file: its source picture (over black through an opacity
// picture when the file has transparency), how close a decoding must come
// to it, and the reader and the library that decode it.
struct PhotoCase {
    const char* name;
    const char* file;
    const char* source;
    const char* opacity;  // nullptr: opaque
    double meanLimit;
    int largestLimit;
    Reader reader;
    SizeReader sizeReader;
    LibraryDecoder library;
};

std::ostream& operator<<(std::ostream& out, const PhotoCase& c)
{
    return out << c.file;
}

Picture Expected(const PhotoCase& c)
{
    const Picture source = ReadNetpbm(PhotoFile(c.source));
    return c.opacity != nullptr ? OverBlack(source, ReadNetpbm(PhotoFile(c.opacity))) : source;
}

class PhotoFiles : public testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoFiles, TheCrossBuiltLibraryDecodesThePicture)
{
    const PhotoCase& c = GetParam();
    const Picture expected = Expected(c);
    Picture decoded;
    ASSERT_TRUE(c.library(PhotoFile(c.file), decoded));
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    const Difference difference = Compare(expected, decoded);
    EXPECT_LE(difference.mean, c.meanLimit);
    EXPECT_LE(difference.largest, c.largestLimit);
}

TEST_P(PhotoFiles, TheReaderDecodesThePicture)
{
    const PhotoCase& c = GetParam();
    const Picture expected = Expected(c);
    OpenFile file = Open(PhotoFile(c.file));
    ASSERT_NE(file, nullptr);
    ColorImage image;
    int orientation = 0;
    ASSERT_EQ(c.reader(file.get(), image, orientation), 1);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(image.Depth(), 24);
    EXPECT_EQ(image.Width(), expected.width);
    EXPECT_EQ(image.Height(), expected.height);
    const Difference difference = Compare(expected, FromImage(image));
    EXPECT_LE(difference.mean, c.meanLimit);
    EXPECT_LE(difference.largest, c.largestLimit);
}

TEST_P(PhotoFiles, TheReaderReadsTheSizeFromTheHeader)
{
    const PhotoCase& c = GetParam();
    const Picture expected = ReadNetpbm(PhotoFile(c.source));
    OpenFile file = Open(PhotoFile(c.file));
    ASSERT_NE(file, nullptr);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_EQ(c.sizeReader(file.get(), width, height), 1);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
}

// Cut at a quarter, a half and three quarters of its length, the file ends
// in the middle of the picture's data or of what describes it: the reader
// fails, and the image it was given is left empty. (The last bytes of a
// TIFF file may be tag values the picture does not need.)
TEST_P(PhotoFiles, TheReaderRefusesTheFileCutShort)
{
    const PhotoCase& c = GetParam();
    const Bytes whole = ReadBytes(PhotoFile(c.file));
    ASSERT_GT(whole.size(), 32u);
    TempFolder folder("photo-cut");
    for (const std::size_t kept : {whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4}) {
        SCOPED_TRACE(kept);
        const std::string path = folder.Write("cut", Bytes(whole.begin(), whole.begin() + kept));
        OpenFile file = Open(path);
        ASSERT_NE(file, nullptr);
        ColorImage image;
        ASSERT_TRUE(image.Create(5, 5, 24));
        int orientation = 0;
        EXPECT_EQ(c.reader(file.get(), image, orientation), 0);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.RowAddress(0), nullptr);
    }
}

std::string CaseName(const testing::TestParamInfo<PhotoCase>& info)
{
    return info.param.name;
}

// Lossless files match their source sample for sample; transparency over
// black within the rounding of one premultiplication; lossy files come
// close to what the format's own tool decodes them to on the build
// machine, with room for another rounding of the colour conversion.
const PhotoCase kWebpCases[] = {
    {"Lossless", "photo-lossless.webp", "photo.ppm", nullptr, 0, 0, LoadWebp, ReadWebpSize, DecodeWithLibwebp},
    {"Lossy", "photo-lossy.webp", "photo-lossy.webp.ppm", nullptr, 0.5, 16, LoadWebp, ReadWebpSize, DecodeWithLibwebp},
    {"Transparent", "photo-alpha.webp", "photo.ppm", "alpha.pgm", 0.5, 1, LoadWebp, ReadWebpSize,
     DecodeWithLibwebp},
};
const PhotoCase kGifCases[] = {
    {"Plain", "blocks.gif", "blocks.ppm", nullptr, 0, 0, LoadGif, ReadGifSize, DecodeWithGiflib},
    {"Interlaced", "blocks-interlaced.gif", "blocks.ppm", nullptr, 0, 0, LoadGif, ReadGifSize, DecodeWithGiflib},
};
const PhotoCase kTiffCases[] = {
    {"Uncompressed", "photo-none.tif", "photo.ppm", nullptr, 0, 0, LoadTiff, ReadTiffSize, DecodeWithLibtiff},
    {"Lzw", "photo-lzw.tif", "photo.ppm", nullptr, 0, 0, LoadTiff, ReadTiffSize, DecodeWithLibtiff},
    {"Deflate", "photo-zip.tif", "photo.ppm", nullptr, 0, 0, LoadTiff, ReadTiffSize, DecodeWithLibtiff},
    {"PackBits", "photo-packbits.tif", "photo.ppm", nullptr, 0, 0, LoadTiff, ReadTiffSize, DecodeWithLibtiff},
    {"Jpeg", "photo-jpeg.tif", "photo-jpeg.tif.ppm", nullptr, 0.5, 16, LoadTiff, ReadTiffSize, DecodeWithLibtiff},
};
INSTANTIATE_TEST_SUITE_P(Webp, PhotoFiles, testing::ValuesIn(kWebpCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Gif, PhotoFiles, testing::ValuesIn(kGifCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Tiff, PhotoFiles, testing::ValuesIn(kTiffCases), CaseName);

// Wine says so through ntdll.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct SystemCodecCase {
    const char* file;
    Reader reader;
    SizeReader sizeReader;
    bool (*present)();
};

// Where the system has the codec, the reader decodes the file (lossy: a
// few levels from the source on average); where it has none, as under
// Wine, the reader and the size reader fail and the image is left empty.
TEST(SystemCodecs, DecodeWhereTheSystemHasTheCodecAndFailCleanlyWhereNot)
{
    const SystemCodecCase cases[] = {
        {"photo.heic", LoadHeif, ReadHeifSize, HeifDecoderPresent},
        {"photo.avif", LoadAvif, ReadAvifSize, AvifDecoderPresent},
        {"photo.jxl", LoadJxl, ReadJxlSize, JxlDecoderPresent},
    };
    const Picture source = ReadNetpbm(PhotoFile("photo.ppm"));
    for (const SystemCodecCase& c : cases) {
        SCOPED_TRACE(c.file);
        const bool present = c.present();
        if (UnderWine()) {
            EXPECT_FALSE(present);
        }
        OpenFile file = Open(PhotoFile(c.file));
        ASSERT_NE(file, nullptr);
        ColorImage image;
        ASSERT_TRUE(image.Create(5, 5, 24));
        int orientation = 0;
        const int loaded = c.reader(file.get(), image, orientation);
        EXPECT_EQ(orientation, 1);
        std::int32_t width = 0;
        std::int32_t height = 0;
        const int sized = c.sizeReader(file.get(), width, height);
        if (present) {
            EXPECT_EQ(loaded, 1);
            EXPECT_LE(Compare(source, FromImage(image)).mean, 6);
            EXPECT_EQ(sized, 1);
            EXPECT_EQ(width, source.width);
            EXPECT_EQ(height, source.height);
        } else {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(image.Width(), 0);
            EXPECT_EQ(image.RowAddress(0), nullptr);
            EXPECT_EQ(sized, 0);
        }
    }
}

// The same refusal for files that are no such picture at all.
TEST(SystemCodecs, EmptyAndForeignFilesFail)
{
    TempFolder folder("system-codecs");
    const std::string empty = folder.Write("empty", Bytes());
    const std::string png = PhotoFile("photo.png");
    for (const std::string& path : {empty, png}) {
        for (const Reader reader : {LoadHeif, LoadAvif, LoadJxl}) {
            OpenFile file = Open(path);
            ASSERT_NE(file, nullptr);
            ColorImage image;
            ASSERT_TRUE(image.Create(5, 5, 24));
            int orientation = 0;
            EXPECT_EQ(reader(file.get(), image, orientation), 0) << path;
            EXPECT_EQ(image.Width(), 0) << path;
        }
    }
}

// The decoders found by the extensions they claim, as the AVIF decoder is,
// among those every system has: PNG (".png"), JPEG (".jpeg,.jpe,.jpg,..."
// on Windows, ".jpg;.jpeg;.jfif" under Wine) and TIFF: a whole entry of the
// list, first, inside or last, in any letter case.
TEST(SystemCodecs, DecodersAreFoundByAWholeExtensionOfTheirList)
{
    for (const wchar_t* claimed : {L".png", L".PNG", L".jpg", L".jpeg", L".jfif", L".tif", L".tiff", L".Gif"}) {
        EXPECT_TRUE(WicDecoderClaims(claimed)) << testing::PrintToString(std::wstring(claimed));
    }
    for (const wchar_t* unclaimed : {L".pn", L".png2", L"png", L".", L"", L".p,ng", L".jpg;.jpeg"}) {
        EXPECT_FALSE(WicDecoderClaims(unclaimed)) << testing::PrintToString(std::wstring(unclaimed));
    }
}

// The WIC reader's decoding, conversion and copying, on PNG files made by
// libpng.
class WicPng : public testing::Test {
protected:
    // A picture whose every pixel differs from its neighbours.
    static std::uint8_t Sample(int x, int y, int channel)
    {
        return static_cast<std::uint8_t>((x * (channel + 3) + y * (7 - channel) * 5 + channel * 40) & 0xFF);
    }

    static Bytes Png(int width, int height, bool alpha)
    {
        PngLayout layout;
        layout.width = width;
        layout.height = height;
        layout.colourType = alpha ? 6 : 2;  // RGB with alpha, RGB
        for (int y = 0; y < height; ++y) {
            Bytes row;
            for (int x = 0; x < width; ++x) {
                row.insert(row.end(), {Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)});
                if (alpha) {
                    row.push_back(static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)));
                }
            }
            layout.rows.push_back(std::move(row));
        }
        return EncodePng(layout);
    }

    static Picture Expected(int width, int height, bool alpha)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int opacity = alpha ? x * 255 / std::max(1, width - 1) : 255;
                for (int c = 0; c < 3; ++c) {
                    picture.rgb.push_back(static_cast<std::uint8_t>((Sample(x, y, c) * opacity + 127) / 255));
                }
            }
        }
        return picture;
    }

    int Load(const Bytes& content, ColorImage& image, const GUID& container = GUID_ContainerFormatPng)
    {
        const std::string path = folder_.Write("picture", content);
        OpenFile file = Open(path);
        return file != nullptr ? LoadWicContainer(file.get(), container, image) : -1;
    }

    TempFolder folder_ {"wic-png"};
};

// Odd widths leave padding at the end of every image row; 1500 x 900 takes
// more than one band of converted rows.
TEST_F(WicPng, OpaquePicturesComeOutSampleForSample)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {61, 43}, {1500, 900}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ColorImage image;
        ASSERT_EQ(Load(Png(size.width, size.height, false), image), 1);
        EXPECT_EQ(image.Depth(), 24);
        const Difference difference = Compare(Expected(size.width, size.height, false), FromImage(image));
        EXPECT_EQ(difference.largest, 0);
    }
}

// Grey samples come out in all three channels, and 16-bit samples reduced
// to their nearest 8-bit level.
TEST_F(WicPng, GreyAndSixteenBitPicturesComeOutAs24Bit)
{
    const int width = 37;
    const int height = 11;
    PngLayout grey;
    PngLayout deep;
    grey.width = deep.width = width;
    grey.height = deep.height = height;
    grey.colourType = 0;
    deep.colourType = 2;
    deep.bitDepth = 16;
    Picture expected;
    expected.width = width;
    expected.height = height;
    Picture expectedGrey = expected;
    for (int y = 0; y < height; ++y) {
        Bytes greyRow;
        Bytes deepRow;
        for (int x = 0; x < width; ++x) {
            greyRow.push_back(Sample(x, y, 1));
            expectedGrey.rgb.insert(expectedGrey.rgb.end(), 3, Sample(x, y, 1));
            for (int c = 0; c < 3; ++c) {
                const int value = Sample(x, y, c) * 257 + (c == 1 ? 100 : -100) * (Sample(x, y, c) % 2);
                const int level = std::clamp(value, 0, 65535);
                deepRow.insert(deepRow.end(), {static_cast<std::uint8_t>(level >> 8), static_cast<std::uint8_t>(level)});
                expected.rgb.push_back(static_cast<std::uint8_t>((level * 255 + 32767) / 65535));
            }
        }
        grey.rows.push_back(std::move(greyRow));
        deep.rows.push_back(std::move(deepRow));
    }
    ColorImage image;
    ASSERT_EQ(Load(EncodePng(grey), image), 1);
    EXPECT_EQ(Compare(expectedGrey, FromImage(image)).largest, 0);
    ASSERT_EQ(Load(EncodePng(deep), image), 1);
    EXPECT_LE(Compare(expected, FromImage(image)).largest, 1);
}

TEST_F(WicPng, TransparentPixelsComeOutOverBlack)
{
    ColorImage image;
    ASSERT_EQ(Load(Png(61, 43, true), image), 1);
    const Difference difference = Compare(Expected(61, 43, true), FromImage(image));
    EXPECT_LE(difference.largest, 1);
    // The left edge is fully transparent.
    int red = -1;
    int green = -1;
    int blue = -1;
    image.GetPixel24(0, 20, red, green, blue);
    EXPECT_EQ(red + green + blue, 0);
}

// A file is read into memory only up to 256 MB: the same PNG file followed
// by zeros, which the PNG decoder leaves unread, decodes with 1000 of them
// and is refused with 256 MB and one byte in all (a sparse file here).
TEST_F(WicPng, FilesAbove256MegabytesAreNotRead)
{
    const Bytes png = Png(61, 43, false);
    const struct {
        std::uintmax_t size;
        int result;
    } cases[] = {{png.size() + 1000, 1}, {256u * 1024 * 1024 + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = folder_.Write("long", png);
        std::filesystem::resize_file(path, c.size);
        OpenFile file = Open(path);
        ASSERT_NE(file, nullptr);
        ColorImage image;
        EXPECT_EQ(LoadWicContainer(file.get(), GUID_ContainerFormatPng, image), c.result);
        EXPECT_EQ(image.Width(), c.result == 1 ? 61 : 0);
    }
}

// A file cut short, bytes of another container, and a picture of 8001 x
// 8001 pixels (one row of zeros after another, a small file), just above
// the largest the readers take: each fails with the image empty. The last
// decodes fine without the size check.
TEST_F(WicPng, RefusedFilesLeaveTheImageEmpty)
{
    const Bytes whole = Png(61, 43, false);
    const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
    const std::uint32_t side = 8001;
    const Bytes huge = AssemblePng({{"IHDR", PngHeader(side, side, 1, 0)},
                                    {"IDAT", ZeroImageData((side + 7) / 8, side)},
                                    {"IEND", {}}});
    const struct {
        const char* name;
        const Bytes* content;
        const GUID* container;
    } cases[] = {
        {"cut short", &cut, &GUID_ContainerFormatPng},
        {"a PNG through the GIF decoder", &whole, &GUID_ContainerFormatGif},
        {"8001 x 8001", &huge, &GUID_ContainerFormatPng},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColorImage image;
        ASSERT_TRUE(image.Create(5, 5, 24));
        EXPECT_EQ(Load(*c.content, image, *c.container), 0);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.RowAddress(0), nullptr);
    }
}

}  // namespace
