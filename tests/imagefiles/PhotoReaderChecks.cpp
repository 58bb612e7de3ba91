#include "PhotoReaderChecks.h"

#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

RgbPicture SmoothPicture(int width, int height)
{
    RgbPicture picture{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double dx = u - 0.6, dy = v - 0.4;
            const double disc = std::exp(-(dx * dx + dy * dy) * 18.0);
            const double base = 0.5 + 0.3 * std::sin(4.0 * u + 1.5 * std::sin(3.0 * v));
            const double rgb[3] = {base + 0.3 * disc, 0.2 + 0.6 * v, 0.9 - 0.6 * u + 0.2 * disc};
            for (int c = 0; c < 3; ++c) {
                picture.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255.0));
            }
        }
    }
    return picture;
}

RgbPicture FlatPicture(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    RgbPicture picture{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i] = red;
        picture.pixels[i + 1] = green;
        picture.pixels[i + 2] = blue;
    }
    return picture;
}

namespace {

double Difference(const ColorImage& image, const RgbPicture& picture, const Bytes* alpha)
{
    if (image.Width() != picture.width || image.Height() != picture.height || image.Depth() != 24) {
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int rgb[3] = {};
            image.GetPixel24(x, y, rgb[0], rgb[1], rgb[2]);
            const int a = alpha != nullptr ? (*alpha)[static_cast<std::size_t>(y) * picture.width + x] : 255;
            for (int c = 0; c < 3; ++c) {
                const double expected = picture.At(x, y)[c] * a / 255.0;
                sum += std::abs(rgb[c] - expected);
            }
        }
    }
    return sum / (3.0 * picture.width * picture.height);
}

void PutBe32(Bytes& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

std::uint32_t Be32(const Bytes& file, std::size_t at)
{
    return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) | (std::uint32_t{file[at + 2]} << 8) |
           file[at + 3];
}

}  // namespace

double MeanDifferenceOverBlack(const ColorImage& image, const RgbPicture& picture, const Bytes& alpha)
{
    return Difference(image, picture, &alpha);
}

Bytes Png16(int width, int height, const std::vector<std::uint16_t>& samples)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitDepth = 16;
    layout.colourType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int i = 0; i < width * 3; ++i) {
            const std::uint16_t value = samples[static_cast<std::size_t>(y) * width * 3 + i];
            row.push_back(static_cast<std::uint8_t>(value >> 8));
            row.push_back(static_cast<std::uint8_t>(value));
        }
        layout.rows.push_back(std::move(row));
    }
    return EncodePng(layout);
}

Bytes Png16OfPicture(const RgbPicture& picture)
{
    std::vector<std::uint16_t> samples(picture.pixels.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(picture.pixels[i] * 257);
    }
    return Png16(picture.width, picture.height, samples);
}

std::vector<std::size_t> FindBoxes(const Bytes& file, const char* type)
{
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + 8 <= file.size(); ++at) {
        if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
            const std::uint32_t size = Be32(file, at);
            if (size >= 8 && size <= file.size() - at) {
                found.push_back(at);
            }
        }
    }
    return found;
}

Bytes WithIspe(Bytes file, std::uint32_t width, std::uint32_t height)
{
    const std::vector<std::size_t> boxes = FindBoxes(file, "ispe");
    if (boxes.empty()) {
        throw std::runtime_error("no ispe box");
    }
    for (std::size_t at : boxes) {
        // size, type, version and flags, then width and height
        PutBe32(file, at + 12, width);
        PutBe32(file, at + 16, height);
    }
    return file;
}

std::pair<std::size_t, std::size_t> MdatPayload(const Bytes& file)
{
    std::size_t at = 0;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = Be32(file, at);
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 8), "mdat")) {
            return {at + 8, (size == 0 ? file.size() - at : size) - 8};
        }
        if (size < 8) {
            break;
        }
        at += size;
    }
    throw std::runtime_error("no mdat box");
}

Bytes WithBytesFlipped(Bytes file, std::size_t offset, std::size_t count)
{
    for (std::size_t i = offset; i < offset + count && i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(~file[i]);
    }
    return file;
}
