// The pixels of a window as the display holds them: what the system draws
// into and reads back from, whether or not a display is attached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class PixelFormat {
    Xrgb32,    // 4 bytes a pixel: blue, green, red, unused (TrueColor, depth 24 or 32)
    Bgr24,     // 3 bytes a pixel: blue, green, red
    Rgb565,    // little-endian 16-bit words, 5 bits red, 6 green, 5 blue
    Unusable,  // a palette display (8 bits): no pixels the system can use
};

// Bits a pixel of the format, as a device reports it: 32, 24, 16 or 8.
int BitsPerPixel(PixelFormat format);

class Surface {
public:
    // A surface with storage of its own, all black. A size below 1 or beyond
    // the signed 32-bit byte range, or an unusable format, gives a surface
    // without pixels.
    Surface(int width, int height, PixelFormat format);
    // A surface over storage owned elsewhere (a shared-memory image).
    Surface(int width, int height, PixelFormat format, std::uint8_t* pixels, int stride);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    int Stride() const { return stride_; }
    std::uint8_t* Pixels() { return pixels_; }
    const std::uint8_t* Pixels() const { return pixels_; }
    std::uint8_t* Row(int y) { return pixels_ + static_cast<std::int64_t>(y) * stride_; }
    const std::uint8_t* Row(int y) const { return pixels_ + static_cast<std::int64_t>(y) * stride_; }

    struct Rect;
    // A surface over the part (x, y, width, height) of this one, clipped to
    // it and sharing its pixels; part gets the clipped rectangle. Null when
    // nothing of it lies inside, and for a surface without pixels.
    std::unique_ptr<Surface> Part(int x, int y, int width, int height, Rect& part);

    // Paints every pixel black.
    void FillBlack();

    // The rectangle changed since the last TakeDamage, for a window that
    // shows only what changed. Empty when width or height is 0.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    void AddDamage(int x, int y, int width, int height);
    Rect TakeDamage();
    // The same record as separate rectangles, for a window that can be sent
    // several parts at once: each added rectangle, clipped, merged into one
    // recorded shortly before where one holds the other or they continue
    // each other in a row or a column. They may overlap. More than
    // kMaxDamageRects of them give just their union. Empties the record, as
    // TakeDamage does.
    static constexpr int kMaxDamageRects = 256;
    std::vector<Rect> TakeDamageRects();

private:
    void AddDamageRect(const Rect& rect);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_;
    int stride_ = 0;
    std::uint8_t* pixels_ = nullptr;
    bool owned_ = false;
    Rect damage_;
    std::vector<Rect> rects_;
    bool rectsOverflowed_ = false;
};
