// The colour image: creation with the DIB stride rules, pixel access, palette,
// channel tables, spans and rectangles.
#include "imaging/ColorImage.h"

#include "imaging/DefaultPalette.h"
#include "support/CheckedSize.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Keeps a padded, bottom-up picture in the storage of the underlying bit plane. Create turns width
// and depth into whole 32-bit words a row and asks for a plane exactly that many bits wide, so
// plane and image agree on the stride. Pixel, span and table operations then reach their bytes
// through RowAddress, which turns the top-down y into a stored row. BuildChannelTables has to run
// before ApplyChannelTables, because the tables start as zeros and would blacken the row.
constexpr int kBitsPerWord = 32;
constexpr int kBytesPerWord = 4;
constexpr int kTableSize = 256;
constexpr int kLevelMax = 255;

bool IsAcceptedDepth(std::int32_t depth)
{
    switch (depth) {
    case 1:
    case 3:
    case 4:
    case 8:
    case 16:
    case 24:
    case 48:
        return true;
    default:
        return false;
    }
}

// One table entry: with offset 16 and factor 1.5, index 100 gives 84 x 1.5 = 126, and index 10
// gives -9, which becomes 0.
std::uint8_t ChannelLevel(int index, int offset, double factor)
{
    const double v = (static_cast<double>(index) - offset) * factor;
    if (!(v > 0.0)) {  // also NaN
        return 0;
    }
    // Both ends are handled before the cast, since converting a double outside the byte range is
    // undefined.
    if (v >= kLevelMax) {
        return kLevelMax;
    }
    return static_cast<std::uint8_t>(v);
}

// The multiplier m with (i x m) >> 16 == table[i] for every i, or 0 when no
// such m exists. Each i > 0 bounds m to
// [table[i] x 65536 / i, (table[i] + 1) x 65536 / i); the lowest m in all
// the bounds is checked against the whole table.
std::uint32_t FindMultiplier(const std::uint8_t* table)
{
    // Index 0 times any multiplier is 0, so a table that starts higher cannot be matched.
    if (table[0] != 0) {
        return 0;
    }
    // Starting at 1 keeps 0 free to mean "no multiplier", even for an all-zero table, which yields
    // 1. The upper limit keeps the result within a 16-bit lane; the identity table would need
    // 65536 and is therefore refused.
    std::uint64_t low = 1;
    std::uint64_t high = 65535;
    for (std::uint64_t i = 1; i < kTableSize; ++i) {
        // Rounded up, while the upper bound below is the largest integer under its open limit. A
        // table of i / 2 gets 32768 from i = 2, and no later entry raises it.
        low = std::max(low, (table[i] * 65536 + i - 1) / i);
        high = std::min(high, ((table[i] + 1) * 65536 - 1) / i);
    }
    if (low > high) {
        return 0;
    }
    for (std::uint32_t i = 0; i < kTableSize; ++i) {
        if (((i * low) >> 16) != table[i]) {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(low);
}

// bytes[i] = (bytes[i] x m) >> 16 over a run of bytes.
void ScaleBytes(std::uint8_t* bytes, std::size_t count, std::uint32_t multiplier)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // The cast keeps the low 16 bits, which the unsigned multiplication below reads back as 0 to
    // 65535.
    const __m128i m = _mm_set1_epi16(static_cast<short>(multiplier));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // Bytes widened to 16 bits are multiplied and only the upper half of each product is kept,
        // which is the shift by 16: 200 x 32768 gives 100.
        const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), m);
        const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), m);
        // The saturation of the pack never takes effect, because a multiplier below 65536 cannot
        // make a byte larger.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(low, high));
    }
#endif
    // Handles the last 0 to 15 bytes, or the whole run in a build without SSE2.
    for (; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>((bytes[i] * multiplier) >> 16);
    }
}

}  // namespace

ColorImage::ColorImage()
{
    for (int i = 0; i < kPaletteEntries; ++i) {
        const PaletteColor c = DefaultPaletteColor(i);
        SetPaletteEntry(i, c.red, c.green, c.blue);
    }
}

ColorImage::~ColorImage()
{
    Empty();
}

int ColorImage::Create(std::int32_t width, std::int32_t height, std::int32_t depth)
{
    if (!IsAcceptedDepth(depth)) {
        return 0;
    }
    // The old pixels go; the plane may keep their block for the new ones
    // when the size is the same.
    depth_ = 0;
    stride_ = 0;
    width_ = 0;
    height_ = 0;
    if (width < 1 || height < 1) {
        // The plane's own Create would keep its old block for such a size, so the image has to
        // release it here.
        Empty();
        return 0;
    }
    // width x depth + 31 and the plane's bit width must stay signed 32-bit;
    // the plane itself refuses a byte count beyond that range.
    std::uint64_t bits = 0;
    // Adding 31 before the division rounds up to whole words: 5 pixels of 24 bits are 120 + 31 =
    // 151 bits, so 4 words or 16 bytes.
    if (!CheckedMultiplyAdd(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(depth), kBitsPerWord - 1,
                            kMaxSigned32, bits)) {
        Empty();
        return 0;
    }
    // Depth 3 takes three words for every started group of 32 pixels: width 40 needs 2 x 3 = 6
    // words, where the general rule would give 4.
    const std::uint64_t words = depth == 3 ? (static_cast<std::uint64_t>(width) + kBitsPerWord - 1) / kBitsPerWord * 3
                                           : bits / kBitsPerWord;
    std::uint64_t planeWidth = 0;
    if (!CheckedMultiply(words, kBitsPerWord, kMaxSigned32, planeWidth)) {
        Empty();
        return 0;
    }
    // With the width already known to be positive, a refusal leaves the plane empty, so no further
    // clean-up is needed. The plane's width counts bits of padded row, not pixels.
    if (!BitPlane::Create(static_cast<std::int32_t>(planeWidth), height)) {
        return 0;
    }
    depth_ = depth;
    stride_ = static_cast<std::int32_t>(words * kBytesPerWord);
    width_ = width;
    height_ = height;
    // A later Create with a smaller depth does not restore the count; SetPaletteCount has to do
    // that before colours can be matched again.
    if (depth >= 16) {
        paletteCount_ = 0;
    }
    return 1;
}

// Hides the plane's Empty without overriding it: BitPlane::Create calls its own version, which
// leaves the fields here alone. That is why Create resets them itself before it asks for the
// plane.
void ColorImage::Empty()
{
    BitPlane::Empty();
    depth_ = 0;
    stride_ = 0;
    width_ = 0;
    height_ = 0;
}

std::uint8_t* ColorImage::RowAddress(std::int32_t y)
{
    return const_cast<std::uint8_t*>(static_cast<const ColorImage*>(this)->RowAddress(y));
}

const std::uint8_t* ColorImage::RowAddress(std::int32_t y) const
{
    const std::uint8_t* storage = Storage();
    if (storage == nullptr || y < 0 || y >= height_) {
        return nullptr;
    }
    // With height 3 and stride 8, row 0 starts at byte 16 and row 2 at byte 0.
    return storage + static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
}

std::uint8_t* ColorImage::PixelAddress8(std::int32_t x, std::int32_t y)
{
    return const_cast<std::uint8_t*>(static_cast<const ColorImage*>(this)->PixelAddress8(x, y));
}

const std::uint8_t* ColorImage::PixelAddress8(std::int32_t x, std::int32_t y) const
{
    if (depth_ != 8 || Storage() == nullptr || !Inside(x, y)) {
        return nullptr;
    }
    return RowAddress(y) + x;
}

int ColorImage::GetPixel24(std::int32_t x, std::int32_t y, int& red, int& green, int& blue) const
{
    // Tested before the outputs are cleared, so a caller's values survive a call on an image of
    // the wrong depth.
    if (depth_ != 24 || Storage() == nullptr) {
        return 0;
    }
    red = 0;
    green = 0;
    blue = 0;
    if (!Inside(x, y)) {
        return 0;
    }
    const std::uint8_t* pixel = RowAddress(y) + 3 * static_cast<std::size_t>(x);
    blue = pixel[0];
    green = pixel[1];
    red = pixel[2];
    return 1;
}

int ColorImage::SetPixel24(std::int32_t x, std::int32_t y, int red, int green, int blue)
{
    if (depth_ != 24 || Storage() == nullptr || !Inside(x, y)) {
        return 0;
    }
    std::uint8_t* pixel = RowAddress(y) + 3 * static_cast<std::size_t>(x);
    // The casts keep the low 8 bits instead of clamping, so 256 is stored as 0.
    pixel[0] = static_cast<std::uint8_t>(blue);
    pixel[1] = static_cast<std::uint8_t>(green);
    pixel[2] = static_cast<std::uint8_t>(red);
    return 1;
}

int ColorImage::SetPixel8(std::int32_t x, std::int32_t y, int value)
{
    // PixelAddress8 makes all the checks: depth, storage and position.
    std::uint8_t* pixel = PixelAddress8(x, y);
    if (pixel == nullptr) {
        return 0;
    }
    *pixel = static_cast<std::uint8_t>(value);
    return 1;
}

int ColorImage::NearestPaletteIndex(int red, int green, int blue) const
{
    const int count = paletteCount_;
    if (count < 1) {
        return -1;
    }
    const auto distance = [&](int i) {
        const std::uint8_t* entry = palette_ + i * kPaletteEntryBytes;
        const std::int64_t dr = entry[2] - std::int64_t{red};
        const std::int64_t dg = entry[1] - std::int64_t{green};
        const std::int64_t db = entry[0] - std::int64_t{blue};
        return dr * dr + dg * dg + db * db;
    };
    int best = 0;
    std::int64_t bestDistance = distance(0);
    for (int i = 1; i < count; ++i) {
        const std::int64_t d = distance(i);
        // The strict comparison lets the lower index win a tie. In the default palette entries 164
        // and 248 are both (128, 128, 128), and 164 is returned.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Other depths are refused here, although Create accepts them.
int ColorImage::SetColor(std::int32_t x, std::int32_t y, int red, int green, int blue)
{
    if (depth_ == 8) {
        const int index = NearestPaletteIndex(red, green, blue);
        if (index < 0) {
            return 0;
        }
        return SetPixel8(x, y, index);
    }
    if (depth_ == 24) {
        return SetPixel24(x, y, red, green, blue);
    }
    return 0;
}

int ColorImage::SetPaletteEntry(int index, int red, int green, int blue)
{
    if (index < 0 || index >= kPaletteEntries) {
        return 0;
    }
    std::uint8_t* entry = palette_ + index * kPaletteEntryBytes;
    entry[0] = static_cast<std::uint8_t>(blue);
    entry[1] = static_cast<std::uint8_t>(green);
    entry[2] = static_cast<std::uint8_t>(red);
    entry[3] = 0;
    return 1;
}

int ColorImage::SetPaletteCount(int count)
{
    if (count < 0 || count > kPaletteEntries) {
        return 0;
    }
    // Entries past the count stay stored and are merely left out of the search, so raising the
    // count brings them back.
    paletteCount_ = count;
    return 1;
}

void ColorImage::BuildChannelTables(int redOffset, double redFactor, int greenOffset, double greenFactor,
                                    int blueOffset, double blueFactor)
{
    for (int i = 0; i < kTableSize; ++i) {
        redTable_[i] = ChannelLevel(i, redOffset, redFactor);
        greenTable_[i] = ChannelLevel(i, greenOffset, greenFactor);
        blueTable_[i] = ChannelLevel(i, blueOffset, blueFactor);
    }
    // ScaleBytes treats all bytes alike and cannot tell the channels apart, so the multiplier is
    // usable only when the three tables are equal.
    const bool oneTable = std::memcmp(redTable_, greenTable_, kTableSize) == 0 &&
                          std::memcmp(redTable_, blueTable_, kTableSize) == 0;
    // Assigned on every build, so a multiplier from earlier tables cannot outlive them. Offset 0
    // and factor 0.5 for all channels give 32768.
    tableMultiplier_ = oneTable ? FindMultiplier(redTable_) : 0;
}

// Works in place, so a second call maps the already mapped values again.
void ColorImage::ApplyChannelTables(std::int32_t y)
{
    std::uint8_t* row = RowAddress(y);
    if (stride_ < 1 || row == nullptr) {
        return;
    }
    // A 3-pixel row of 24 bits has stride 12 and 4 groups, the last one padding; a 2-pixel row has
    // stride 8 and 2 groups, and its last two bytes stay as they are.
    const std::int32_t groups = stride_ / 3;
    if (tableMultiplier_ != 0) {
        ScaleBytes(row, static_cast<std::size_t>(groups) * 3, tableMultiplier_);
        return;
    }
    // The lookups follow the stored order, blue first.
    for (std::int32_t i = 0; i < groups; ++i, row += 3) {
        row[0] = blueTable_[row[0]];
        row[1] = greenTable_[row[1]];
        row[2] = redTable_[row[2]];
    }
}

void ColorImage::FillSpan(std::int32_t x1, std::int32_t x2, std::int32_t y, int red, int green, int blue)
{
    if (depth_ != 24 || Storage() == nullptr || y < 0 || y >= height_) {
        return;
    }
    std::int32_t left = std::min(x1, x2);
    std::int32_t right = std::max(x1, x2);
    // Has to come before the clipping: for a span of 12 to 15 in a 10-pixel row only the right end
    // would move, to 9, and the negative length would become a huge byte count.
    if (left >= width_ || right < 0) {
        return;
    }
    left = std::max(left, 0);
    right = std::min(right, width_ - 1);
    std::uint8_t* pixel = RowAddress(y) + 3 * static_cast<std::size_t>(left);
    const auto b = static_cast<std::uint8_t>(blue);
    const auto g = static_cast<std::uint8_t>(green);
    const auto r = static_cast<std::uint8_t>(red);
    if (b == g && g == r) {
        // A grey (black, as a cell's background) is one byte repeated.
        std::memset(pixel, b, 3 * static_cast<std::size_t>(right - left + 1));
        return;
    }
    for (std::int32_t x = left; x <= right; ++x, pixel += 3) {
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
    }
}

void ColorImage::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int red, int green,
                          int blue)
{
    std::int32_t top = std::min(y1, y2);
    std::int32_t bottom = std::max(y1, y2);
    std::int32_t left = std::min(x1, x2);
    std::int32_t right = std::max(x1, x2);
    // As in FillSpan, a rectangle wholly outside is dropped before clipping can turn its ends
    // around.
    if (depth_ != 24 || Storage() == nullptr || top >= height_ || bottom < 0 || left >= width_ || right < 0) {
        return;
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, height_ - 1);
    left = std::max(left, 0);
    right = std::min(right, width_ - 1);
    // The spans of FillSpan, with the clipping and the row address worked
    // out once: rows are stored bottom-up, so each row down is one stride
    // lower.
    const std::size_t bytes = 3 * static_cast<std::size_t>(right - left + 1);
    // The top row has the highest address of the rectangle.
    std::uint8_t* row = RowAddress(top) + 3 * static_cast<std::size_t>(left);
    const auto b = static_cast<std::uint8_t>(blue);
    const auto g = static_cast<std::uint8_t>(green);
    const auto r = static_cast<std::uint8_t>(red);
    for (std::int32_t y = top; y <= bottom; ++y, row -= stride_) {
        if (b == g && g == r) {
            std::memset(row, b, bytes);
            continue;
        }
        // The byte count is a multiple of 3, so each step writes one whole pixel.
        for (std::size_t i = 0; i < bytes; i += 3) {
            row[i] = b;
            row[i + 1] = g;
            row[i + 2] = r;
        }
    }
}

int ColorImage::SwapRedBlue(std::int32_t x1, std::int32_t x2, std::int32_t y)
{
    if (depth_ != 24 || Storage() == nullptr || y < 0 || y >= height_) {
        return 0;
    }
    // A span wholly outside needs no test of its own: it leaves left above right, the loop does
    // nothing and the call still returns 1.
    const std::int32_t left = std::max(std::min(x1, x2), 0);
    const std::int32_t right = std::min(std::max(x1, x2), width_ - 1);
    std::uint8_t* row = RowAddress(y);
    for (std::int32_t x = left; x <= right; ++x) {
        std::swap(row[3 * static_cast<std::size_t>(x)], row[3 * static_cast<std::size_t>(x) + 2]);
    }
    return 1;
}
