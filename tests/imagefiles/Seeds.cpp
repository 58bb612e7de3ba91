// Seed files for the readers' fuzzers: small good files of every kind the
// readers accept and a few they refuse, so that mutation starts from inside
// each format, and files at the edges (sizes near 2^31, 1 x 1, 0, the
// pixel limit, huge palettes, truncated rows), where size arithmetic and
// limits are decided and random mutation seldom gets to.
#include "Fixtures.h"

#include <png.h>

std::vector<NamedFile> BmpSeeds()
{
    std::vector<NamedFile> seeds;
    BmpLayout rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.rows = Bytes(24, 0x40);
    seeds.push_back({"rgb24.bmp", MakeBmp(rgb)});
    for (std::uint16_t bits : {1, 4, 8}) {
        BmpLayout paletted;
        paletted.width = 5;
        paletted.height = 3;
        paletted.bitCount = bits;
        paletted.clrUsed = 1u << bits;
        paletted.palette = Bytes(4u << bits, 0x33);
        paletted.rows = Bytes(12, 0x21);
        seeds.push_back({"paletted" + std::to_string(bits) + ".bmp", MakeBmp(paletted)});
    }
    BmpLayout deep = rgb;
    deep.bitCount = 16;
    deep.compression = 3;
    deep.extra = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    deep.rows = Bytes(16, 0x7E);
    seeds.push_back({"bitfields16.bmp", MakeBmp(deep)});
    BmpLayout v5 = rgb;
    v5.infoSize = 124;
    seeds.push_back({"v5.bmp", MakeBmp(v5)});

    // Headers only (54 bytes), with sizes where the arithmetic overflows
    // unless it is checked.
    const auto header = [&seeds](const std::string& name, std::int32_t width, std::int32_t height,
                                 std::uint16_t bitCount, std::int64_t offBits) {
        BmpLayout layout;
        layout.width = width;
        layout.height = height;
        layout.bitCount = bitCount;
        layout.offBitsField = offBits;
        seeds.push_back({name, MakeBmp(layout)});
    };
    header("edge-max-24.bmp", 0x7FFFFFFF, 0x7FFFFFFF, 24, -1);
    header("edge-max-48.bmp", 0x7FFFFFFF, 0x7FFFFFFF, 48, -1);
    header("edge-wide-1.bmp", 0x7FFFFFFF, 1, 1, -1);
    header("edge-tall-24.bmp", 1, 0x7FFFFFFF, 24, -1);
    header("edge-2p32-pixels.bmp", 65536, 65536, 24, -1);
    header("edge-bitcount-65535.bmp", 1, 1, 65535, -1);
    header("edge-offbits-max.bmp", 1, 1, 24, 0x7FFFFFFF);
    header("edge-offbits-negative.bmp", 1, 1, 24, 0x80000000LL);
    header("edge-zero.bmp", 0, 0, 24, -1);
    header("edge-negative.bmp", static_cast<std::int32_t>(0x80000000u), -1, 24, -1);
    header("edge-over-limit.bmp", 8001, 8000, 24, -1);
    BmpLayout one = rgb;
    one.width = 1;
    one.height = 1;
    one.rows = {1, 2, 3, 0};
    seeds.push_back({"edge-1x1.bmp", MakeBmp(one)});
    BmpLayout truncated = rgb;
    truncated.rows = Bytes(21, 0x40);  // 3 bytes short of the 2 rows of 12
    seeds.push_back({"edge-truncated-rows.bmp", MakeBmp(truncated)});
    for (std::uint32_t clrUsed : {256u, 257u, 0xFFFFFFFFu}) {
        BmpLayout palette;
        palette.width = 2;
        palette.height = 2;
        palette.bitCount = 8;
        palette.clrUsed = clrUsed;
        palette.palette = Bytes(4 * 256, 0x77);
        palette.rows = Bytes(8, 0x01);
        seeds.push_back({"edge-palette-" + std::to_string(clrUsed) + ".bmp", MakeBmp(palette)});
    }
    return seeds;
}

std::vector<NamedFile> JpegSeeds()
{
    std::vector<NamedFile> seeds;
    const RgbPicture picture = Quadrants(24, 16);
    seeds.push_back({"baseline.jpg", EncodeJpeg(picture, {JpegKind::Rgb, false, 75})});
    seeds.push_back({"progressive.jpg", EncodeJpeg(picture, {JpegKind::Rgb, true, 75})});
    seeds.push_back({"grey.jpg", EncodeJpeg(picture, {JpegKind::Grey, false, 75})});
    seeds.push_back({"cmyk.jpg", EncodeJpeg(picture, {JpegKind::CmykAdobe, false, 75})});
    seeds.push_back({"ycck.jpg", EncodeJpeg(picture, {JpegKind::Ycck, false, 75})});

    // Frame headers that claim more than the data holds (the library pads
    // what is missing), up to the format's largest size.
    const Bytes baseline = EncodeJpeg(picture, {JpegKind::Rgb, false, 75});
    const Bytes progressive = EncodeJpeg(picture, {JpegKind::Rgb, true, 75});
    seeds.push_back({"edge-65535.jpg", WithJpegSize(baseline, 65535, 65535)});
    seeds.push_back({"edge-60000-progressive.jpg", WithJpegSize(progressive, 60000, 60000)});
    seeds.push_back({"edge-over-limit.jpg", WithJpegSize(baseline, 8001, 8000)});
    seeds.push_back({"edge-zero-width.jpg", WithJpegSize(baseline, 0, 16)});
    seeds.push_back({"edge-1x1.jpg", EncodeJpeg(Quadrants(1, 1), {JpegKind::Rgb, false, 75})});
    seeds.push_back({"edge-truncated.jpg", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2)});
    return seeds;
}

std::vector<NamedFile> PngSeeds()
{
    std::vector<NamedFile> seeds;
    const auto add = [&](const std::string& name, int bitDepth, int colourType, int bytesPerRow, bool interlaced) {
        PngLayout layout;
        layout.width = 4;
        layout.height = 3;
        layout.bitDepth = bitDepth;
        layout.colourType = colourType;
        layout.interlaced = interlaced;
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            layout.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        }
        for (int y = 0; y < layout.height; ++y) {
            Bytes row(static_cast<std::size_t>(bytesPerRow));
            for (int i = 0; i < bytesPerRow; ++i) {
                // Palette indices stay within the four entries.
                const bool indices = colourType == PNG_COLOR_TYPE_PALETTE && bitDepth == 8;
                row[i] = static_cast<std::uint8_t>(indices ? (i + y) % 4 : i * 37 + y);
            }
            layout.rows.push_back(row);
        }
        seeds.push_back({name, EncodePng(layout)});
    };
    add("rgb8.png", 8, PNG_COLOR_TYPE_RGB, 12, false);
    add("rgb8-interlaced.png", 8, PNG_COLOR_TYPE_RGB, 12, true);
    add("rgb16.png", 16, PNG_COLOR_TYPE_RGB, 24, false);
    add("palette2.png", 2, PNG_COLOR_TYPE_PALETTE, 1, false);
    add("palette8.png", 8, PNG_COLOR_TYPE_PALETTE, 4, false);
    add("grey1.png", 1, PNG_COLOR_TYPE_GRAY, 1, false);
    add("grey16.png", 16, PNG_COLOR_TYPE_GRAY, 8, true);
    add("rgba8.png", 8, PNG_COLOR_TYPE_RGB_ALPHA, 16, false);

    // Hand-built headers at the edges, each with a little image data.
    const auto chunks = [&seeds](const std::string& name, const Bytes& header, const Bytes& palette,
                                 const Bytes& data) {
        std::vector<PngChunk> list = {{"IHDR", header}};
        if (!palette.empty()) {
            list.push_back({"PLTE", palette});
        }
        list.push_back({"IDAT", data});
        list.push_back({"IEND", {}});
        seeds.push_back({name, AssemblePng(list)});
    };
    const Bytes little = ZeroImageData(4, 4);
    chunks("edge-max.png", PngHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, PNG_COLOR_TYPE_RGB), {}, little);
    chunks("edge-20000.png", PngHeader(20000, 20000, 8, PNG_COLOR_TYPE_RGB), {}, little);
    chunks("edge-over-limit.png", PngHeader(8001, 8000, 1, PNG_COLOR_TYPE_GRAY), {}, ZeroImageData(1001, 8000));
    chunks("edge-zero.png", PngHeader(0, 0, 8, PNG_COLOR_TYPE_RGB), {}, little);
    chunks("edge-1x1.png", PngHeader(1, 1, 16, PNG_COLOR_TYPE_RGB), {}, ZeroImageData(6, 1));
    chunks("edge-palette-256.png", PngHeader(2, 2, 8, PNG_COLOR_TYPE_PALETTE), Bytes(768, 0x55), ZeroImageData(2, 2));
    chunks("edge-palette-300.png", PngHeader(2, 2, 8, PNG_COLOR_TYPE_PALETTE), Bytes(900, 0x55), ZeroImageData(2, 2));
    const Bytes rows = ZeroImageData(12, 4);
    chunks("edge-truncated-rows.png", PngHeader(4, 4, 8, PNG_COLOR_TYPE_RGB), {},
           Bytes(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2)));
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes inflating = Deflate(Bytes(65536, 'A'));
    text.insert(text.end(), inflating.begin(), inflating.end());
    seeds.push_back({"edge-ztxt.png", AssemblePng({{"IHDR", PngHeader(1, 1, 8, PNG_COLOR_TYPE_RGB)},
                                                   {"zTXt", text},
                                                   {"IDAT", ZeroImageData(3, 1)},
                                                   {"IEND", {}}})});
    // eXIf chunks: TIFF data alone and with the APP1 prefix, before and
    // after the image data.
    const Bytes app1 = ExifWithOrientation(6, true);
    const Bytes tiff(app1.begin() + 6, app1.end());
    const auto withExif = [&](const std::string& name, const Bytes& exif, bool afterImage) {
        std::vector<PngChunk> list = {{"IHDR", PngHeader(4, 4, 8, PNG_COLOR_TYPE_RGB)}};
        if (!afterImage) {
            list.push_back({"eXIf", exif});
        }
        list.push_back({"IDAT", ZeroImageData(12, 4)});
        if (afterImage) {
            list.push_back({"eXIf", exif});
        }
        list.push_back({"IEND", {}});
        seeds.push_back({name, AssemblePng(list)});
    };
    withExif("exif-before.png", tiff, false);
    withExif("exif-after.png", tiff, true);
    withExif("exif-prefixed.png", app1, false);
    return seeds;
}
