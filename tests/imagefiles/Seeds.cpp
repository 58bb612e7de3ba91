// Seed files for the readers' fuzzers: small good files of every kind the
// readers accept and a few they refuse, so that mutation starts from inside
// each format.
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
    return seeds;
}
