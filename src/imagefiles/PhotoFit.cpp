// Turning and area-average scaling of 24-bit images. The scaling runs in two
// passes, across then down, each output sample the coverage-weighted mean
// of the input samples under it, in 32-bit fixed point: weights in 1/65536
// of a pixel, so that a row of up to 65535 pixels sums without overflow.
#include "imagefiles/PhotoFit.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kBytesPerPixel = 3;
constexpr std::uint64_t kUnit = 65536;  // one pixel's weight

// For each output position, the input positions it covers and their
// weights, which add up to kUnit.
struct Span {
    std::int32_t first = 0;
    std::vector<std::uint32_t> weights;
};

std::vector<Span> Spans(std::int32_t from, std::int32_t to)
{
    std::vector<Span> spans(static_cast<std::size_t>(to));
    // Output pixel i covers input [i * from / to, (i + 1) * from / to);
    // the bounds are kept exact in units of 1 / to of an input pixel.
    for (std::int32_t i = 0; i < to; ++i) {
        const std::uint64_t begin = std::uint64_t(i) * from;  // in 1/to input pixels
        const std::uint64_t end = std::uint64_t(i + 1) * from;
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = static_cast<std::int32_t>(begin / to);
        std::uint64_t given = 0;
        for (std::uint64_t x = begin / to; x * to < end; ++x) {
            const std::uint64_t left = std::max(begin, x * to);
            const std::uint64_t right = std::min(end, (x + 1) * to);
            const std::uint64_t weight = (right - left) * kUnit / from;
            span.weights.push_back(static_cast<std::uint32_t>(weight));
            given += weight;
        }
        // What rounding took goes to the largest share, so that every
        // output sample is a true mean.
        auto largest = std::max_element(span.weights.begin(), span.weights.end());
        *largest += static_cast<std::uint32_t>(kUnit - given);
    }
    return spans;
}

}  // namespace

void FitSize(std::int32_t width, std::int32_t height, std::int32_t maxWidth, std::int32_t maxHeight,
             std::int32_t& fitWidth, std::int32_t& fitHeight)
{
    fitWidth = width;
    fitHeight = height;
    if (width < 1 || height < 1 || maxWidth < 1 || maxHeight < 1 || (width <= maxWidth && height <= maxHeight)) {
        return;
    }
    // The side that binds decides; the other follows, rounded to nearest.
    if (std::int64_t(width) * maxHeight >= std::int64_t(height) * maxWidth) {
        fitWidth = maxWidth;
        fitHeight = static_cast<std::int32_t>((std::int64_t(height) * maxWidth * 2 + width) / (2 * std::int64_t(width)));
    } else {
        fitHeight = maxHeight;
        fitWidth = static_cast<std::int32_t>((std::int64_t(width) * maxHeight * 2 + height) / (2 * std::int64_t(height)));
    }
    fitWidth = std::clamp(fitWidth, 1, maxWidth);
    fitHeight = std::clamp(fitHeight, 1, maxHeight);
}

int OrientImage(ColorImage& image, int orientation)
{
    if (orientation <= kUpright || orientation > 8 || image.Depth() != 24) {
        return 1;
    }
    const std::int32_t w = image.Width();
    const std::int32_t h = image.Height();
    const bool turned = orientation >= 5;
    ColorImage upright;
    if (!upright.Create(turned ? h : w, turned ? w : h, 24)) {
        return 0;
    }
    const std::int32_t uw = upright.Width();
    const std::int32_t uh = upright.Height();
    // Where the upright picture's pixel (x, y) comes from in the stored one.
    for (std::int32_t y = 0; y < uh; ++y) {
        std::uint8_t* out = upright.RowAddress(y);
        for (std::int32_t x = 0; x < uw; ++x) {
            std::int32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; sy = y; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sx = x; sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(out + x * kBytesPerPixel, image.RowAddress(sy) + sx * kBytesPerPixel, kBytesPerPixel);
        }
    }
    if (!image.Create(uw, uh, 24)) {
        return 0;
    }
    for (std::int32_t y = 0; y < uh; ++y) {
        std::memcpy(image.RowAddress(y), upright.RowAddress(y), static_cast<std::size_t>(uw) * kBytesPerPixel);
    }
    return 1;
}

int ScaleImageDown(ColorImage& image, std::int32_t width, std::int32_t height)
{
    const std::int32_t w = image.Width();
    const std::int32_t h = image.Height();
    if (image.Depth() != 24 || width < 1 || height < 1 || width > w || height > h) {
        return 0;
    }
    if (width == w && height == h) {
        return 1;
    }
    const std::vector<Span> across = Spans(w, width);
    const std::vector<Span> down = Spans(h, height);
    // Across: every input row to width pixels, kept as 16.16 sums.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * kBytesPerPixel * h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.RowAddress(y);
        std::uint32_t* out = rows.data() + static_cast<std::size_t>(y) * width * kBytesPerPixel;
        for (std::int32_t x = 0; x < width; ++x) {
            const Span& span = across[static_cast<std::size_t>(x)];
            std::uint64_t sum[kBytesPerPixel] = {};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* pixel = in + (span.first + static_cast<std::int32_t>(k)) * kBytesPerPixel;
                for (int c = 0; c < kBytesPerPixel; ++c) {
                    sum[c] += std::uint64_t(span.weights[k]) * pixel[c];
                }
            }
            for (int c = 0; c < kBytesPerPixel; ++c) {
                out[x * kBytesPerPixel + c] = static_cast<std::uint32_t>(sum[c]);  // at most 255 * 65536
            }
        }
    }
    ColorImage scaled;
    if (!scaled.Create(width, height, 24)) {
        return 0;
    }
    // Down: the sums of the rows under each output row, rounded to nearest.
    const std::size_t rowSamples = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::vector<std::uint64_t> sum(rowSamples);
    for (std::int32_t y = 0; y < height; ++y) {
        const Span& span = down[static_cast<std::size_t>(y)];
        std::fill(sum.begin(), sum.end(), 0);
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::uint32_t* row = rows.data() + (span.first + k) * rowSamples;
            for (std::size_t i = 0; i < rowSamples; ++i) {
                sum[i] += std::uint64_t(span.weights[k]) * row[i];
            }
        }
        std::uint8_t* out = scaled.RowAddress(y);
        for (std::size_t i = 0; i < rowSamples; ++i) {
            out[i] = static_cast<std::uint8_t>((sum[i] + kUnit * kUnit / 2) / (kUnit * kUnit));
        }
    }
    if (!image.Create(width, height, 24)) {
        return 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(image.RowAddress(y), scaled.RowAddress(y), rowSamples);
    }
    return 1;
}

int LoadImageFileFitted(const char* path, ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight)
{
    if (ImageFileKind(path) == "JPG") {
        photo.Empty();
        JpegFit fit;
        fit.maxWidth = maxWidth;
        fit.maxHeight = maxHeight;
        if (LoadJpegFitted(path, &photo, &fit) == 0 || OrientImage(photo, fit.orientation) == 0) {
            photo.Empty();
            return 0;
        }
    } else if (LoadImageFile(path, photo) == 0) {
        return 0;
    }
    if (photo.Depth() != 24) {
        return 1;  // palette and grey pictures are the engine's to refuse
    }
    if (FitPhotoToScreen(photo, maxWidth, maxHeight) == 0) {
        photo.Empty();
        return 0;
    }
    return 1;
}

int FitPhotoToScreen(ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight)
{
    std::int32_t width = 0, height = 0;
    FitSize(photo.Width(), photo.Height(), maxWidth, maxHeight, width, height);
    return ScaleImageDown(photo, width, height);
}
