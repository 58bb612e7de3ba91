// Surface storage and the record of what changed on it.
#include "platform/Surface.h"

#include "support/CheckedSize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Holds a window's pixels, either in zeroed storage of its own or over memory lent by someone
// else, together with a record of the areas changed. AddDamage clips each change and enters it
// twice: in a short list of rectangles and in one union that covers them all. The caller draws,
// adds damage, then takes the record in one of its two forms. Either take empties both, so a
// second take before new damage finds nothing.
int BitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Xrgb32:
        return 32;
    case PixelFormat::Bgr24:
        return 24;
    case PixelFormat::Rgb565:
        return 16;
    case PixelFormat::Unusable:
        break;
    }
    return 8;
}

Surface::Surface(int width, int height, PixelFormat format) : format_(format)
{
    if (width < 1 || height < 1 || format == PixelFormat::Unusable) {
        return;
    }
    // Rows padded to 4 bytes, as X11 images are.
    std::uint64_t rowBytes = 0;
    if (!CheckedMultiplyAdd(static_cast<std::uint64_t>(width), BitsPerPixel(format) / 8, 3, kMaxSigned32, rowBytes)) {
        return;
    }
    // The 3 added above rounds up to whole 4-byte groups: 5 pixels of Bgr24 are 15 bytes, 18 with
    // the 3, and 16 here.
    const std::uint64_t stride = rowBytes / 4 * 4;
    std::uint64_t bytes = 0;
    if (!CheckedMultiply(stride, static_cast<std::uint64_t>(height), kMaxSigned32, bytes)) {
        return;
    }
    // Zero bytes are black in each usable format. Size and stride are set only after this
    // succeeds, so a failed surface stays 0 by 0 and later clipping rejects everything.
    pixels_ = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (pixels_ == nullptr) {
        return;
    }
    owned_ = true;
    width_ = width;
    height_ = height;
    stride_ = static_cast<int>(stride);
}

// The storage is borrowed: owned_ stays false, so the destructor leaves it alone, and it must
// outlive this surface.
Surface::Surface(int width, int height, PixelFormat format, std::uint8_t* pixels, int stride)
    : format_(format)
{
    if (pixels == nullptr || width < 1 || height < 1 || format == PixelFormat::Unusable) {
        return;
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
    pixels_ = pixels;
}

Surface::~Surface()
{
    if (owned_) {
        std::free(pixels_);
    }
}

// The part keeps a damage record of its own, so drawing through it marks nothing here; the caller
// has to add that damage. It must not be used after this surface's pixels are freed.
std::unique_ptr<Surface> Surface::Part(int x, int y, int width, int height, Rect& part)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // Added in 64 bits, since x + width may exceed an int before the clip brings it back into
    // range.
    const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t {x} + width, width_));
    const int bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t {y} + height, height_));
    if (pixels_ == nullptr || right <= left || bottom <= top) {
        return nullptr;
    }
    part = Rect {left, top, right - left, bottom - top};
    return std::make_unique<Surface>(part.width, part.height, format_,
                                     Row(top) + static_cast<std::ptrdiff_t>(left) * (BitsPerPixel(format_) / 8), stride_);
}

void Surface::FillBlack()
{
    if (pixels_ == nullptr) {
        return;
    }
    for (int y = 0; y < height_; ++y) {
        // Clears only the pixels' bytes, not the row padding, which in a part belongs to its
        // neighbours.
        std::memset(Row(y), 0, static_cast<std::size_t>(width_) * BitsPerPixel(format_) / 8);
    }
    AddDamage(0, 0, width_, height_);
}

namespace {

constexpr int kMergeLookBack = 8;

bool Holds(const Surface::Rect& outer, const Surface::Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// One rectangle for both, if they are the same columns touching or
// overlapping in rows, or the same rows in columns.
bool Continue(Surface::Rect& into, const Surface::Rect& next)
{
    // Rows 0 to 9 and 10 to 19 of the same columns touch (10 <= 0 + 10) and become one rectangle
    // of height 20.
    if (into.x == next.x && into.width == next.width && next.y <= into.y + into.height &&
        into.y <= next.y + next.height) {
        const int top = std::min(into.y, next.y);
        into.height = std::max(into.y + into.height, next.y + next.height) - top;
        into.y = top;
        return true;
    }
    if (into.y == next.y && into.height == next.height && next.x <= into.x + into.width &&
        into.x <= next.x + next.width) {
        const int left = std::min(into.x, next.x);
        into.width = std::max(into.x + into.width, next.x + next.width) - left;
        into.x = left;
        return true;
    }
    return false;
}

}  // namespace

void Surface::AddDamageRect(const Rect& rect)
{
    if (rectsOverflowed_) {
        return;
    }
    const std::size_t from = rects_.size() > kMergeLookBack ? rects_.size() - kMergeLookBack : 0;
    // Newest first, and only the last eight, which bounds the cost of each addition.
    for (std::size_t i = rects_.size(); i-- > from;) {
        if (Holds(rects_[i], rect)) {
            return;
        }
        if (Holds(rect, rects_[i])) {
            // The larger one takes the slot without being compared with the others, so overlaps
            // can remain.
            rects_[i] = rect;
            return;
        }
        if (Continue(rects_[i], rect)) {
            return;
        }
    }
    if (rects_.size() >= static_cast<std::size_t>(kMaxDamageRects)) {
        // The 257th separate rectangle drops the list; damage_ still covers everything, so no
        // change is lost.
        rectsOverflowed_ = true;
        rects_.clear();
        return;
    }
    rects_.push_back(rect);
}

void Surface::AddDamage(int x, int y, int width, int height)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + width, width_));
    const int bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, height_));
    if (left >= right || top >= bottom) {
        return;
    }
    AddDamageRect({left, top, right - left, bottom - top});
    // An empty record is replaced, not merged, as its zero corner would stretch the union to the
    // origin.
    if (damage_.width == 0 || damage_.height == 0) {
        damage_ = {left, top, right - left, bottom - top};
        return;
    }
    const int unionLeft = std::min(damage_.x, left);
    const int unionTop = std::min(damage_.y, top);
    const int unionRight = std::max(damage_.x + damage_.width, right);
    const int unionBottom = std::max(damage_.y + damage_.height, bottom);
    damage_ = {unionLeft, unionTop, unionRight - unionLeft, unionBottom - unionTop};
}

Surface::Rect Surface::TakeDamage()
{
    const Rect taken = damage_;
    damage_ = Rect{};
    rects_.clear();
    rectsOverflowed_ = false;
    return taken;
}

std::vector<Surface::Rect> Surface::TakeDamageRects()
{
    std::vector<Rect> taken;
    if (rectsOverflowed_) {
        taken.push_back(damage_);
    } else {
        taken.swap(rects_);
    }
    damage_ = Rect{};
    rects_.clear();
    rectsOverflowed_ = false;
    return taken;
}
