#include "PhotoChecks.h"

#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

double MeanDifference(const ColorImage& image, const RgbPicture& picture)
{
    if (image.Depth() != 24 || image.Width() != picture.width || image.Height() != picture.height ||
        picture.width < 1 || picture.height < 1) {
        return 255;
    }
    double total = 0;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = image.RowAddress(y);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            // The image is blue, green, red; the picture red, green, blue.
            for (int c = 0; c < 3; ++c) {
                total += std::abs(int{row[x * 3 + 2 - c]} - int{p[c]});
            }
        }
    }
    return total / (3.0 * picture.width * picture.height);
}

double MeanDifference(const RgbPicture& a, const RgbPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty()) {
        return 255;
    }
    double total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        total += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
    }
    return total / static_cast<double>(a.pixels.size());
}

RgbPicture PictureOf(const ColorImage& image)
{
    RgbPicture picture;
    if (image.Depth() != 24 || image.Storage() == nullptr) {
        return picture;
    }
    picture.width = image.Width();
    picture.height = image.Height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = image.RowAddress(y);
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
            p[0] = row[x * 3 + 2];
            p[1] = row[x * 3 + 1];
            p[2] = row[x * 3];
        }
    }
    return picture;
}

namespace {

template <typename Reader>
int ThroughFile(const Bytes& content, Reader&& read)
{
    TempFolder folder("photo");
    const std::string path = folder.Write("photo", content);
    const int before = OpenDescriptorCount();
    std::FILE* file = OpenFileForReading(path.c_str());
    if (file == nullptr) {
        ADD_FAILURE() << "the fixture cannot be opened";
        return -1;
    }
    const int result = read(file);
    std::fclose(file);
    EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
    return result;
}

}  // namespace

int LoadThrough(PhotoLoader loader, const Bytes& file, ColorImage& image, int& orientation)
{
    return ThroughFile(file, [&](std::FILE* stream) { return loader(stream, image, orientation); });
}

int SizeThrough(PhotoSizeReader reader, const Bytes& file, std::int32_t& width, std::int32_t& height)
{
    return ThroughFile(file, [&](std::FILE* stream) { return reader(stream, width, height); });
}

Bytes Truncated(const Bytes& file, std::size_t size)
{
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())));
}

