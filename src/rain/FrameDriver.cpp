// Presentation, capture and the preview painter.
#include "rain/FrameDriver.h"

#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/TextStamping.h"
#include "rain/UniformRandom.h"
#include "rain/simd/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies 24-bit pictures to a window surface and back, and builds canvases and the preview from
// them. Pictures are stored bottom row first while surfaces run top down, so the copies made
// straight from storage turn the row number round. Presenting has one clipped routine behind both
// public calls, which differ only in the clip rectangle they hand it. Painting the preview runs
// the full circle: it draws on the canvas, presents it, then reads the surface back into the same
// canvas.
constexpr int kPreviewLevels = 5;
constexpr int kLevelStep = 64;
constexpr int kByteValues = 256;
constexpr int kGlyphRed = 20;
constexpr int kGlyphBlue = 20;

// Keeps the top 5, 6 and 5 bits of red, green and blue. Red 255, green 128 and blue 20 pack to
// 0xFC02.
inline std::uint16_t PackRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<std::uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

}  // namespace

namespace {

// Presents the image at (x, y) like PresentImage, but writes only the
// surface pixels inside the clip rectangle.
void PresentClipped(Surface* surface, const ColorImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int64_t clipLeft, std::int64_t clipTop, std::int64_t clipRight,
                    std::int64_t clipBottom)
{
    if (surface == nullptr || surface->Pixels() == nullptr || image.Depth() != 24 || image.Storage() == nullptr) {
        return;
    }
    // The picture's scan lines are the image's stored rows, bottom row first:
    // scan line i shows at y + height - 1 - i.
    const std::int32_t columns = std::min(width, image.Width());
    // Neither count may pass the image's own size, or the copy would read beyond its rows.
    const std::int32_t lines = std::min(height, image.Height());
    if (columns < 1 || lines < 1) {
        return;
    }
    // Each edge is the tightest of picture, surface and clip rectangle. The 64-bit type keeps x +
    // columns from overflowing and lets the widest clip limits take part.
    const std::int64_t left = std::max<std::int64_t>({x, 0, clipLeft});
    const std::int64_t right = std::min<std::int64_t>({std::int64_t{x} + columns, surface->Width(), clipRight});
    const std::int64_t top = std::max<std::int64_t>({std::int64_t{y} + height - lines, 0, clipTop});
    const std::int64_t bottom = std::min<std::int64_t>({std::int64_t{y} + height, surface->Height(), clipBottom});
    if (left >= right || top >= bottom) {
        return;
    }
    const std::uint8_t* storage = image.Storage();
    const int bytesPerPixel = BitsPerPixel(surface->Format()) / 8;
    const std::int64_t count = right - left;
    const BgrToXrgbRow toXrgb = SelectedBgrToXrgb();
    for (std::int64_t ty = top; ty < bottom; ++ty) {
        const std::int64_t line = std::int64_t{y} + height - 1 - ty;
        // left - x is the number of picture columns cut off on the left, by the surface edge or
        // the clip rectangle.
        const std::uint8_t* in = storage + static_cast<std::size_t>(line) * image.Stride() + 3 * (left - x);
        std::uint8_t* out = surface->Row(static_cast<int>(ty)) + left * bytesPerPixel;
        switch (surface->Format()) {
        case PixelFormat::Xrgb32:
            toXrgb(in, out, count);
            break;
        case PixelFormat::Bgr24:
            std::memcpy(out, in, static_cast<std::size_t>(count) * 3);
            break;
        case PixelFormat::Rgb565:
            for (std::int64_t i = 0; i < count; ++i, in += 3, out += 2) {
                const std::uint16_t v = PackRgb565(in[2], in[1], in[0]);
                // The low byte goes first, the order in which CaptureWindow reads it back.
                out[0] = static_cast<std::uint8_t>(v);
                out[1] = static_cast<std::uint8_t>(v >> 8);
            }
            break;
        case PixelFormat::Unusable:
            // Leaves before the damage record, as no pixel was written.
            return;
        }
    }
    surface->AddDamage(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                       static_cast<int>(bottom - top));
}

}  // namespace

void PresentImage(Surface* surface, const ColorImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height)
{
    // The extreme limits never win the max and min, so only the surface and the picture's size
    // clip.
    PresentClipped(surface, image, x, y, width, height, INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX);
}

void PresentImageRegion(Surface* surface, const ColorImage& image, std::int32_t left, std::int32_t top,
                        std::int32_t width, std::int32_t height)
{
    // The picture stays at (0, 0) and only the clip moves, so each pixel lands where a full
    // presentation puts it. The right and bottom edges are summed in 64 bits.
    PresentClipped(surface, image, 0, 0, image.Width(), image.Height(), left, top, std::int64_t{left} + width,
                   std::int64_t{top} + height);
}

int CaptureWindow(const Surface* surface, ColorImage* canvas, std::int32_t width, std::int32_t height)
{
    if (surface == nullptr || canvas == nullptr || width < 1 || height < 1) {
        return 0;
    }
    const int bits = BitsPerPixel(surface->Format());
    if (surface->Pixels() == nullptr || (bits != 16 && bits != 24 && bits != 32)) {
        return 0;
    }
    // Create comes after the surface has been checked, so a refusal above leaves the old canvas in
    // place.
    if (!canvas->Create(width, height, 24)) {
        return 0;
    }
    // The canvas is black after creation; only the part of the window the
    // surface holds is copied.
    const std::int32_t columns = std::min(width, surface->Width());
    const std::int32_t rows = std::min(height, surface->Height());
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = surface->Row(y);
        std::uint8_t* out = canvas->RowAddress(y);
        switch (surface->Format()) {
        case PixelFormat::Xrgb32:
            for (std::int32_t x = 0; x < columns; ++x, in += 4, out += 3) {
                // The first three bytes are blue, green and red in both formats; the fourth byte
                // of the surface pixel is dropped.
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            break;
        case PixelFormat::Bgr24:
            std::memcpy(out, in, static_cast<std::size_t>(columns) * 3);
            break;
        case PixelFormat::Rgb565:
            for (std::int32_t x = 0; x < columns; ++x, in += 2, out += 3) {
                const unsigned v = in[0] | in[1] << 8;
                // Each channel returns to the top of its byte with its low bits zero: 0xFC02 reads
                // as blue 16, green 128 and red 248. A picture that went through such a surface
                // therefore comes back slightly darker in places.
                out[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
                out[1] = static_cast<std::uint8_t>((v >> 3) & 0xFC);
                out[2] = static_cast<std::uint8_t>((v >> 8) & 0xF8);
            }
            break;
        case PixelFormat::Unusable:
            break;
        }
    }
    return 1;
}

int ComposeCanvas(const ColorImage& photo, ColorImage* canvas, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height)
{
    if (canvas == nullptr || width < 1 || height < 1 || photo.Depth() != 24 || photo.Storage() == nullptr) {
        return 0;
    }
    // A canvas of the size already is cleared only where the photo does
    // not cover it; any other is made anew, all black.
    const bool reused = canvas->Width() == width && canvas->Height() == height && canvas->Depth() == 24 &&
                        canvas->Storage() != nullptr;
    // Create runs only when the canvas cannot be reused, so a matching canvas keeps its storage
    // and its old pixels, which the loop below must overwrite or clear.
    if (!reused && !canvas->Create(width, height, 24)) {
        return 0;
    }
    // The rows and columns PresentImage writes on a width x height surface:
    // scan line i of the photo's bottom-up storage shows at y + height - 1 - i.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + photo.Width(), width);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + photo.Height(), height);
    // A photo wholly outside the canvas gives crossed edges; every row then takes the black branch
    // and the result is still 1.
    const bool covers = left < right && top < bottom;
    const auto stride = static_cast<std::size_t>(canvas->Stride());
    const std::uint8_t* storage = photo.Storage();
    for (std::int32_t ty = 0; ty < height; ++ty) {
        std::uint8_t* row = canvas->RowAddress(ty);
        if (!covers || ty < top || ty >= bottom) {
            if (reused) {
                // A new canvas is black already, so only a reused one needs clearing.
                std::memset(row, 0, stride);
            }
            continue;
        }
        if (reused) {
            std::memset(row, 0, static_cast<std::size_t>(3 * left));
            // Runs to the end of the stride, so the row's padding is cleared along with the pixels
            // right of the photo.
            std::memset(row + 3 * right, 0, stride - static_cast<std::size_t>(3 * right));
        }
        const std::int64_t line = std::int64_t{y} + photo.Height() - 1 - ty;
        const std::uint8_t* in = storage + static_cast<std::size_t>(line) * photo.Stride() + 3 * (left - x);
        std::memcpy(row + 3 * left, in, static_cast<std::size_t>(right - left) * 3);
    }
    return 1;
}

void FillWindowBlack(Surface* surface, std::int32_t width, std::int32_t height)
{
    if (surface == nullptr || surface->Pixels() == nullptr) {
        return;
    }
    const int columns = std::min(width, surface->Width());
    const int rows = std::min(height, surface->Height());
    if (columns < 1 || rows < 1) {
        return;
    }
    // Only the bytes of the covered columns are cleared, not the whole row; pixels to the right
    // keep their content.
    const std::size_t bytes = static_cast<std::size_t>(columns) * (BitsPerPixel(surface->Format()) / 8);
    for (int y = 0; y < rows; ++y) {
        std::memset(surface->Row(y), 0, bytes);
    }
    surface->AddDamage(0, 0, columns, rows);
}

// Goes through the cells row by row with two random draws for each, so changing the order of cells
// or draws gives a different picture from the same random sequence.
void PaintPreview(Surface* surface, ColorImage& canvas, std::int32_t width, std::int32_t height)
{
    const int columns = CellColumns(width);
    const int rows = CellRows(height);
    char text[2] = {};
    for (int r = 0; r < rows; ++r) {
        const int y = kCellHeight * r;
        for (int c = 0; c < columns; ++c) {
            // The stamp starts one pixel right of the cell's left edge; the fill below takes that
            // pixel back with x - 1.
            const int x = kCellWidth * c + 1;
            // The level is drawn before the character; k = 0 gives -1, which
            // the pixel writes store as 255.
            const auto k = static_cast<int>(std::trunc(kPreviewLevels * UniformRandom()));
            // Values of k from 1 to 4 give the levels 63, 127, 191 and 255.
            const int level = kLevelStep * k - 1;
            // Only the first byte changes; the second stays zero and ends the string.
            text[0] = static_cast<char>(static_cast<int>(std::trunc(kByteValues * UniformRandom())));
            // The corners are inclusive: for column 0 the fill covers x from 0 to 11, one whole
            // cell. It comes before the stamp, which would otherwise be wiped out.
            canvas.FillRect(x - 1, y, x + kCellWidth - 2, y + kCellHeight - 1, 0, 0, 0);
            StampText(canvas, x, y, kCellWidth, kCellHeight, 0, text, kGlyphRed, level, kGlyphBlue, kGothicFace);
        }
    }
    PresentImage(surface, canvas, 0, 0, width, height);
    // The canvas takes on what the surface holds, including colours cut to 16 bits and black
    // beyond the surface's edges. Without a usable surface the capture returns early and the
    // painted canvas stays. The present has to come first, or old window content would replace the
    // new cells.
    CaptureWindow(surface, &canvas, width, height);
}
