// The TIFF reader against files written by libtiff's encoder and its tiffcp
// tool (every compression the reader must know, strips and tiles, pages),
// and against hand-built layouts whose directory comes before the strip
// data, so that a cut or damaged strip is reached with the directory whole.
#include "EncoderTools.h"
#include "PhotoChecks.h"
#include "PhotoFixtures.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <tiffio.h>

namespace {

class TiffReader : public testing::Test {
protected:
    int Load(const Bytes& file)
    {
        orientation_ = -1;
        return LoadThrough(LoadTiff, file, image_, orientation_);
    }

    ColorImage image_;
    int orientation_ = -1;
};

void PutLe16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A little-endian TIFF laid out by hand: the header, the directory right
// after it, then the strips. Grey at bitsPerSample bits (1 or 8) or RGB
// at 8, one value per tag.
struct HandTiff {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint16_t samplesPerPixel = 3;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t compression = COMPRESSION_NONE;
    std::vector<Bytes> strips;  // each as stored; rows per strip = height / count, rounded up
};

Bytes AssembleTiff(const HandTiff& layout)
{
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const auto strips = static_cast<std::uint32_t>(layout.strips.size());
    const std::uint32_t rowsPerStrip = (layout.height + strips - 1) / strips;
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const std::uint32_t entries = 10;
    const std::uint32_t directoryBytes = 2 + entries * 12 + 4;
    // The offsets and counts of more than one strip live after the
    // directory, then the strips.
    const std::uint32_t tablesAt = 8 + directoryBytes;
    const std::uint32_t tableBytes = strips > 1 ? strips * 4 : 0;
    std::uint32_t dataAt = tablesAt + 2 * tableBytes;
    std::vector<std::uint32_t> offsets, counts;
    for (const Bytes& strip : layout.strips) {
        offsets.push_back(dataAt);
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        dataAt += static_cast<std::uint32_t>(strip.size());
    }
    const Entry table[] = {
        {TIFFTAG_IMAGEWIDTH, kLong, 1, layout.width},
        {TIFFTAG_IMAGELENGTH, kLong, 1, layout.height},
        {TIFFTAG_BITSPERSAMPLE, kShort, 1, layout.bitsPerSample},
        {TIFFTAG_COMPRESSION, kShort, 1, layout.compression},
        {TIFFTAG_PHOTOMETRIC, kShort, 1,
         static_cast<std::uint32_t>(layout.samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK)},
        {TIFFTAG_STRIPOFFSETS, kLong, strips, strips > 1 ? tablesAt : offsets[0]},
        {TIFFTAG_SAMPLESPERPIXEL, kShort, 1, layout.samplesPerPixel},
        {TIFFTAG_ROWSPERSTRIP, kLong, 1, rowsPerStrip},
        {TIFFTAG_STRIPBYTECOUNTS, kLong, strips, strips > 1 ? tablesAt + tableBytes : counts[0]},
        {TIFFTAG_PLANARCONFIG, kShort, 1, PLANARCONFIG_CONTIG},
    };
    Bytes out = {'I', 'I', 42, 0};
    PutLe32(out, 8);
    PutLe16(out, static_cast<std::uint16_t>(entries));
    for (const Entry& e : table) {
        PutLe16(out, e.tag);
        PutLe16(out, e.type);
        PutLe32(out, e.count);
        if (e.type == kShort && e.count == 1) {
            PutLe16(out, static_cast<std::uint16_t>(e.value));
            PutLe16(out, 0);
        } else {
            PutLe32(out, e.value);
        }
    }
    PutLe32(out, 0);  // no next directory
    if (strips > 1) {
        for (const std::uint32_t offset : offsets) {
            PutLe32(out, offset);
        }
        for (const std::uint32_t count : counts) {
            PutLe32(out, count);
        }
    }
    for (const Bytes& strip : layout.strips) {
        out.insert(out.end(), strip.begin(), strip.end());
    }
    return out;
}

// The picture as a hand-built file of uncompressed RGB strips of `rows`
// rows each, or Deflate-compressed strips.
HandTiff HandTiffOf(const RgbPicture& picture, int rows, bool deflate)
{
    HandTiff layout;
    layout.width = static_cast<std::uint32_t>(picture.width);
    layout.height = static_cast<std::uint32_t>(picture.height);
    layout.compression = deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; y += rows) {
        const int count = std::min(rows, picture.height - y);
        Bytes strip(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                    picture.pixels.begin() + static_cast<std::ptrdiff_t>((y + count) * rowBytes));
        layout.strips.push_back(deflate ? Deflate(strip) : strip);
    }
    return layout;
}

// libtiff's file (little-endian, one directory) with the last strip's or
// tile's byte count cut to a third: its data ends early while the
// directory stays whole.
Bytes WithLastStripShortened(Bytes file)
{
    const auto at16 = [&file](std::size_t at) { return static_cast<std::uint32_t>(file.at(at) | file.at(at + 1) << 8); };
    const auto at32 = [&](std::size_t at) { return at16(at) | at16(at + 2) << 16; };
    const std::uint32_t directory = at32(4);
    const std::uint32_t entries = at16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        const std::uint32_t tag = at16(entry);
        if (tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS) {
            continue;
        }
        const std::uint32_t type = at16(entry + 2);
        const std::uint32_t count = at32(entry + 4);
        const std::size_t size = type == 3 ? 2 : 4;
        const std::size_t values = count * size <= 4 ? entry + 8 : at32(entry + 8);
        const std::size_t last = values + (count - 1) * size;
        const std::uint32_t shorter = (size == 2 ? at16(last) : at32(last)) / 3;
        for (std::size_t b = 0; b < size; ++b) {
            file.at(last + b) = static_cast<std::uint8_t>(shorter >> (8 * b));
        }
        return file;
    }
    throw std::runtime_error("no strip or tile byte counts");
}

TEST_F(TiffReader, CompressionsAndLayoutsMatchTheirSource)
{
    const RgbPicture picture = Scene(150, 100);
    const Bytes plain = EncodeTiff({TiffPageOf(picture)});
    struct Case {
        std::string why;
        Bytes file;
        double bound;  // mean difference allowed
    };
    std::vector<Case> cases = {{"uncompressed", plain, 0}};
    for (const auto& [compression, bound] : {std::pair<std::string, double>{"lzw", 0}, {"zip", 0}, {"packbits", 0},
                                             {"jpeg", 3}, {"lzw:2", 0}, {"none", 0}}) {
        cases.push_back({"tiffcp -c " + compression,
                         RunEncoder({"tiffcp", "-r", "16", "-c", compression, "{in}", "{out}"}, plain, "in.tif", "out.tif"),
                         bound});
        cases.push_back({"tiffcp -t -c " + compression,
                         RunEncoder({"tiffcp", "-t", "-w", "32", "-l", "48", "-c", compression, "{in}", "{out}"},
                                    plain, "in.tif", "out.tif"),
                         bound});
    }
    // Strips of 7 rows: bands of several strips, the last one short.
    TiffPage strips = TiffPageOf(picture);
    strips.rowsPerStrip = 7;
    strips.compression = COMPRESSION_LZW;
    cases.push_back({"LZW strips of 7 rows", EncodeTiff({strips}), 0});
    TiffPage tiles = TiffPageOf(picture);
    tiles.tileSide = 16;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    cases.push_back({"Deflate tiles of 16 x 16", EncodeTiff({tiles}), 0});
    TiffPage jpeg = TiffPageOf(picture);
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.rowsPerStrip = 16;
    cases.push_back({"JPEG strips of RGB", EncodeTiff({jpeg}), 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(Load(c.file), 1);
        EXPECT_LE(MeanDifference(image_, picture), c.bound);
        EXPECT_EQ(orientation_, 1);
    }
}

TEST_F(TiffReader, GreyAndPalettePagesMatchTheirSource)
{
    const RgbPicture scene = Scene(40, 30);
    RgbPicture grey = scene;
    TiffPage grey8;
    grey8.width = 40;
    grey8.height = 30;
    grey8.samplesPerPixel = 1;
    grey8.photometric = PHOTOMETRIC_MINISBLACK;
    TiffPage grey16 = grey8;
    grey16.bitsPerSample = 16;
    TiffPage white = grey8;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    for (std::size_t i = 0; i < grey.pixels.size(); i += 3) {
        const std::uint8_t v = scene.pixels[i + 1];
        grey.pixels[i] = grey.pixels[i + 1] = grey.pixels[i + 2] = v;
        grey8.samples.push_back(v);
        grey16.samples.push_back(static_cast<std::uint16_t>(v * 257));
        white.samples.push_back(static_cast<std::uint16_t>(255 - v));
    }
    // A palette of 256 colours: index i is (i, 255 - i, i / 2).
    TiffPage palette = grey8;
    palette.photometric = PHOTOMETRIC_PALETTE;
    RgbPicture paletted = grey;
    for (int i = 0; i < 256; ++i) {
        palette.colourMap.push_back(static_cast<std::uint16_t>(i * 257));
    }
    for (int i = 0; i < 256; ++i) {
        palette.colourMap.push_back(static_cast<std::uint16_t>((255 - i) * 257));
    }
    for (int i = 0; i < 256; ++i) {
        palette.colourMap.push_back(static_cast<std::uint16_t>(i / 2 * 257));
    }
    for (std::size_t i = 0; i < paletted.pixels.size(); i += 3) {
        const std::uint8_t v = grey.pixels[i];
        paletted.pixels[i] = v;
        paletted.pixels[i + 1] = static_cast<std::uint8_t>(255 - v);
        paletted.pixels[i + 2] = static_cast<std::uint8_t>(v / 2);
    }
    struct Case {
        const char* why;
        TiffPage page;
        const RgbPicture* picture;
    };
    const Case cases[] = {
        {"8-bit grey", grey8, &grey},
        {"16-bit grey", grey16, &grey},
        {"8-bit grey, white is zero", white, &grey},
        {"8-bit palette", palette, &paletted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
            TiffPage page = c.page;
            page.compression = compression;
            ASSERT_EQ(Load(EncodeTiff({page})), 1);
            EXPECT_EQ(MeanDifference(image_, *c.picture), 0.0);
        }
    }
}

// 16-bit samples become the nearest 8-bit value, v x 255 / 65535 rounded:
// values just below a step (0x12FF is 18.93) go up, where keeping the high
// byte would give the step below.
TEST_F(TiffReader, SixteenBitSamplesAreRounded)
{
    TiffPage page;
    page.width = 64;
    page.height = 16;
    page.bitsPerSample = 16;
    RgbPicture expected{64, 16, {}};
    int truncatedWrong = 0;
    for (int i = 0; i < 64 * 16 * 3; ++i) {
        const auto value = static_cast<std::uint16_t>((i * 7919 + (i % 3) * 0x80) % 65536 | 0xFF);
        page.samples.push_back(value);
        const auto rounded = static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
        expected.pixels.push_back(rounded);
        truncatedWrong += (value >> 8) != rounded;
    }
    ASSERT_GT(truncatedWrong, 1000) << "the values must tell rounding from truncation";
    for (const int compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        page.compression = compression;
        ASSERT_EQ(Load(EncodeTiff({page})), 1);
        EXPECT_EQ(MeanDifference(image_, expected), 0.0);
    }
}

// Alpha, associated (stored premultiplied) or not, comes out over black.
TEST_F(TiffReader, AlphaIsDrawnOverBlack)
{
    const RgbPicture scene = Scene(32, 24);
    const auto alphaAt = [](int x, int y) { return (x * 8 + y * 3) % 256; };
    struct Case {
        const char* why;
        int samples, bits, photometric, extra;
    };
    const Case cases[] = {
        {"RGB, unassociated alpha", 4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA},
        {"RGB, associated alpha", 4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA},
        {"16-bit RGB, unassociated alpha", 4, 16, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA},
        {"grey, unassociated alpha", 2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA},
        {"grey, associated alpha", 2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TiffPage page;
        page.width = 32;
        page.height = 24;
        page.samplesPerPixel = c.samples;
        page.bitsPerSample = c.bits;
        page.photometric = c.photometric;
        page.extraSample = c.extra;
        RgbPicture expected{32, 24, {}};
        RgbPicture unblended{32, 24, {}};
        const int scale = c.bits == 16 ? 257 : 1;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int alpha = alphaAt(x, y);
                const std::uint8_t* p = scene.At(x, y);
                for (int s = 0; s < c.samples - 1; ++s) {
                    // Associated alpha stores the colour already multiplied.
                    const int colour = c.extra == EXTRASAMPLE_ASSOCALPHA ? p[s] * alpha / 255 : p[s];
                    page.samples.push_back(static_cast<std::uint16_t>(colour * scale));
                }
                page.samples.push_back(static_cast<std::uint16_t>(alpha * scale));
                for (int k = 0; k < 3; ++k) {
                    const int colour = p[c.samples == 2 ? 0 : k];
                    expected.pixels.push_back(static_cast<std::uint8_t>((colour * alpha + 127) / 255));
                    unblended.pixels.push_back(static_cast<std::uint8_t>(colour));
                }
            }
        }
        ASSERT_EQ(Load(EncodeTiff({page})), 1);
        EXPECT_LE(MeanDifference(image_, expected), 1.0);
        // Alpha taken as opaque would give the colours unchanged.
        ASSERT_GT(MeanDifference(unblended, expected), 20.0);
        EXPECT_GT(MeanDifference(image_, unblended), 20.0);
    }
}

TEST_F(TiffReader, FirstPageOnly)
{
    const RgbPicture first = Scene(48, 32, 0);
    const RgbPicture second = Scene(48, 32, 1);
    const RgbPicture larger = Scene(64, 40, 1);
    struct Case {
        const char* why;
        Bytes file;
    };
    const Bytes a = EncodeTiff({TiffPageOf(first)});
    TempFolder folder("tiff-pages");
    const std::string b = folder.Write("second.tif", EncodeTiff({TiffPageOf(second)}));
    const Case cases[] = {
        {"two pages of one size", EncodeTiff({TiffPageOf(first), TiffPageOf(second)})},
        {"a larger second page", EncodeTiff({TiffPageOf(first), TiffPageOf(larger)})},
        // tiffcp joins its inputs as pages, LZW-compressed here.
        {"tiffcp of two files",
         RunEncoder({"tiffcp", "-c", "lzw", "{in}", b, "{out}"}, a, "in.tif", "out.tif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(Load(c.file), 1);
        EXPECT_EQ(MeanDifference(image_, first), 0.0);
        ASSERT_GT(MeanDifference(image_, second), 40.0);
    }
}

// The Orientation tag is reported, the picture left as stored.
TEST_F(TiffReader, OrientationTagIsReportedNotApplied)
{
    const RgbPicture picture = Scene(40, 24);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        for (const int tileSide : {0, 16}) {
            SCOPED_TRACE(tileSide == 0 ? "strips" : "tiles");
            TiffPage page = TiffPageOf(picture);
            page.orientation = orientation;
            page.tileSide = tileSide;
            ASSERT_EQ(Load(EncodeTiff({page})), 1);
            EXPECT_EQ(orientation_, orientation);
            EXPECT_EQ(MeanDifference(image_, picture), 0.0);
        }
    }
    // tiffset changes the tag of a file another tool wrote.
    const Bytes file = RunEncoder({"sh", "-c", "cp \"$0\" \"$1\" && tiffset -s 274 6 \"$1\"", "{in}", "{out}"},
                                  EncodeTiff({TiffPageOf(picture)}), "in.tif", "out.tif");
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(orientation_, 6);
    EXPECT_EQ(MeanDifference(image_, picture), 0.0);
}

// A file cut anywhere, or whose strips cannot be read or decoded, fails,
// and the image is left empty.
TEST_F(TiffReader, DamagedFilesFail)
{
    const RgbPicture picture = Scene(60, 40);
    struct Case {
        std::string why;
        Bytes file;
    };
    std::vector<Case> cases;
    const Bytes raw = AssembleTiff(HandTiffOf(picture, 8, false));
    const Bytes deflated = AssembleTiff(HandTiffOf(picture, 8, true));
    ASSERT_EQ(Load(raw), 1) << "the hand-built file itself must load";
    EXPECT_EQ(MeanDifference(image_, picture), 0.0);
    ASSERT_EQ(Load(deflated), 1);
    EXPECT_EQ(MeanDifference(image_, picture), 0.0);
    for (const auto& [name, file] : {std::pair{"uncompressed", raw}, {"Deflate", deflated}}) {
        for (const std::size_t at : {std::size_t{4}, std::size_t{20}, std::size_t{200}, file.size() / 2,
                                     file.size() - 100, file.size() - 1}) {
            cases.push_back({std::string(name) + " cut at " + std::to_string(at), Truncated(file, at)});
        }
    }
    // libtiff's own files keep the directory at the end: any cut loses it.
    TiffPage jpegPage = TiffPageOf(picture);
    jpegPage.compression = COMPRESSION_JPEG;
    const Bytes jpeg = EncodeTiff({jpegPage});
    for (const std::size_t at : {std::size_t{8}, jpeg.size() / 2, jpeg.size() - 10}) {
        cases.push_back({"JPEG cut at " + std::to_string(at), Truncated(jpeg, at)});
    }
    // Each compression's last strip, or tile, ending early. (Uncompressed
    // strips are left out: libtiff takes a byte count that does not fit the
    // rows for a damaged tag and reads the rows the file does hold.)
    for (const auto& [name, compression] :
         {std::pair{"uncompressed", COMPRESSION_NONE}, {"LZW", COMPRESSION_LZW}, {"Deflate", COMPRESSION_ADOBE_DEFLATE},
          {"PackBits", COMPRESSION_PACKBITS}, {"JPEG", COMPRESSION_JPEG}}) {
        for (const int tileSide : {0, 16}) {
            if (compression == COMPRESSION_NONE && tileSide == 0) {
                continue;
            }
            TiffPage page = TiffPageOf(picture);
            page.compression = compression;
            page.rowsPerStrip = 16;
            page.tileSide = tileSide;
            const Bytes whole = EncodeTiff({page});
            ASSERT_EQ(Load(whole), 1) << name;
            cases.push_back({std::string(name) + (tileSide > 0 ? " last tile" : " last strip") + " ends early",
                             WithLastStripShortened(whole)});
        }
    }
    // The Deflate data of the second strip overwritten: zlib finds no valid
    // block there.
    HandTiff broken = HandTiffOf(picture, 8, true);
    std::fill(broken.strips[1].begin() + 2, broken.strips[1].end(), 0xFF);
    cases.push_back({"Deflate data damaged", AssembleTiff(broken)});
    // A strip whose count claims more bytes than the file holds.
    HandTiff longer = HandTiffOf(picture, 40, false);
    Bytes overlong = AssembleTiff(longer);
    overlong.resize(overlong.size() - 500);
    cases.push_back({"single strip cut short", overlong});
    // The last strip's zlib stream cut, its count saying so.
    HandTiff shortStream = HandTiffOf(picture, 8, true);
    shortStream.strips.back().resize(shortStream.strips.back().size() / 2);
    cases.push_back({"Deflate stream ends early", AssembleTiff(shortStream)});
    Bytes magic = raw;
    magic[2] = 43;  // BigTIFF's number, with a classic header after it
    cases.push_back({"wrong version number", magic});
    Bytes directory = raw;
    directory[4] = 0xF0;  // the first directory's offset past the end
    cases.push_back({"directory past the end", directory});
    cases.push_back({"not a TIFF", Bytes(64, 'I')});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        image_.Create(2, 2, 24);
        EXPECT_EQ(Load(c.file), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "a failed read left an image";
        EXPECT_EQ(orientation_, 1);
    }
}

// A bilevel file of the size, its one strip all black: the data is what
// the directory claims, so only the limit can refuse it.
Bytes BlackBilevel(std::uint32_t width, std::uint32_t height)
{
    HandTiff layout;
    layout.width = width;
    layout.height = height;
    layout.samplesPerPixel = 1;
    layout.bitsPerSample = 1;
    layout.compression = COMPRESSION_ADOBE_DEFLATE;
    const std::uint64_t bytes = std::uint64_t{(width + 7) / 8} * height;
    layout.strips = {Deflate(Bytes(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 8'000'000)), 0))};
    return AssembleTiff(layout);
}

// Directories that claim more than the pixel limit are refused before any
// strip is read or the image allocated.
TEST_F(TiffReader, SizesBeyondTheLimitAreRefusedFromTheDirectory)
{
    struct Case {
        const char* why;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"100000 x 100000", 100000, 100000},
        {"4294967295 x 4294967295", 0xFFFFFFFF, 0xFFFFFFFF},
        {"8001 x 8000", 8001, 8000},
        {"64000001 x 1", 64000001, 1},
        {"0 x 10", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(BlackBilevel(c.width, c.height)), 0);
        EXPECT_EQ(image_.Storage(), nullptr);
    }
}

TEST_F(TiffReader, PictureAtTheLimitLoads)
{
    ASSERT_EQ(Load(BlackBilevel(8000, 8000)), 1);
    EXPECT_EQ(image_.Width(), 8000);
    EXPECT_EQ(image_.Height(), 8000);
}

TEST_F(TiffReader, SizeFromTheDirectory)
{
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadTiffSize, EncodeTiff({TiffPageOf(Scene(37, 23))}), width, height), 1);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
    EXPECT_EQ(SizeThrough(ReadTiffSize, Bytes(64, 'M'), width, height), 0);
}

}  // namespace
