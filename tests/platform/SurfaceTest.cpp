// The window's pixel store: row layout per format, the sizes it refuses,
// storage borrowed from a shared-memory image, and the damage record that
// lets a window repaint only what changed.
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

bool PixelBytesAllEqual(const Surface& surface, std::uint8_t value)
{
    const int rowBytes = surface.Width() * BitsPerPixel(surface.Format()) / 8;
    for (int y = 0; y < surface.Height(); ++y) {
        for (int i = 0; i < rowBytes; ++i) {
            if (surface.Row(y)[i] != value) {
                return false;
            }
        }
    }
    return true;
}

void ExpectNoPixels(const Surface& surface)
{
    EXPECT_EQ(surface.Pixels(), nullptr);
    EXPECT_EQ(surface.Width(), 0);
    EXPECT_EQ(surface.Height(), 0);
    EXPECT_EQ(surface.Stride(), 0);
}

void ExpectRect(const Surface::Rect& rect, int x, int y, int width, int height)
{
    EXPECT_EQ(rect.x, x);
    EXPECT_EQ(rect.y, y);
    EXPECT_EQ(rect.width, width);
    EXPECT_EQ(rect.height, height);
}

TEST(Surface, RowsArePaddedToFourBytes)
{
    struct Case {
        PixelFormat format;
        int width;
        int stride;
    };
    // X11 images pad every row to a multiple of 32 bits.
    const Case cases[] = {
        {PixelFormat::Xrgb32, 1, 4},  {PixelFormat::Xrgb32, 3, 12},  {PixelFormat::Xrgb32, 152, 608},
        {PixelFormat::Bgr24, 1, 4},   {PixelFormat::Bgr24, 2, 8},    {PixelFormat::Bgr24, 3, 12},
        {PixelFormat::Bgr24, 4, 12},  {PixelFormat::Bgr24, 5, 16},   {PixelFormat::Bgr24, 1921, 5764},
        {PixelFormat::Rgb565, 1, 4},  {PixelFormat::Rgb565, 2, 4},   {PixelFormat::Rgb565, 3, 8},
        {PixelFormat::Rgb565, 4, 8},  {PixelFormat::Rgb565, 5, 12},  {PixelFormat::Rgb565, 1919, 3840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << BitsPerPixel(c.format) << " width " << c.width);
        const Surface surface(c.width, 7, c.format);
        ASSERT_NE(surface.Pixels(), nullptr);
        EXPECT_EQ(surface.Width(), c.width);
        EXPECT_EQ(surface.Height(), 7);
        EXPECT_EQ(surface.Format(), c.format);
        EXPECT_EQ(surface.Stride(), c.stride);
        EXPECT_EQ(surface.Row(6), surface.Pixels() + 6 * c.stride);
    }
}

TEST(Surface, BitsPerPixelFollowTheFormat)
{
    EXPECT_EQ(BitsPerPixel(PixelFormat::Xrgb32), 32);
    EXPECT_EQ(BitsPerPixel(PixelFormat::Bgr24), 24);
    EXPECT_EQ(BitsPerPixel(PixelFormat::Rgb565), 16);
    EXPECT_EQ(BitsPerPixel(PixelFormat::Unusable), 8);
}

TEST(Surface, NewStorageIsBlack)
{
    // Small sizes matter too: the sanitizer's allocator scribbles on the
    // first kilobytes of fresh memory, so a missing clear shows there.
    const PixelFormat formats[] = {PixelFormat::Xrgb32, PixelFormat::Bgr24, PixelFormat::Rgb565};
    const int sizes[][2] = {{1, 1}, {5, 3}, {37, 29}, {1920, 1080}};
    for (PixelFormat format : formats) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << "bits " << BitsPerPixel(format) << " size " << size[0] << "x"
                                            << size[1]);
            const Surface surface(size[0], size[1], format);
            ASSERT_NE(surface.Pixels(), nullptr);
            EXPECT_TRUE(PixelBytesAllEqual(surface, 0));
        }
    }
}

TEST(Surface, RefusedSizesGiveNoPixels)
{
    struct Case {
        int width;
        int height;
        PixelFormat format;
    };
    // The large cases lie beyond 2^31 - 1 bytes, so they must be refused by
    // arithmetic before any allocation is attempted.
    const Case cases[] = {
        {0, 10, PixelFormat::Xrgb32},
        {10, 0, PixelFormat::Xrgb32},
        {-1, 10, PixelFormat::Bgr24},
        {10, -1, PixelFormat::Rgb565},
        {-2147483647 - 1, -2147483647 - 1, PixelFormat::Xrgb32},
        {16384, 32768, PixelFormat::Xrgb32},   // 65536-byte rows: exactly 2^31 bytes
        {21846, 32767, PixelFormat::Bgr24},    // 65540-byte rows, 2^31 + 65532 bytes
        {32768, 32768, PixelFormat::Rgb565},   // 2^31 bytes
        {65536, 65536, PixelFormat::Xrgb32},   // 2^34 bytes: a 32-bit product would wrap to 0
        {2147483647, 1, PixelFormat::Xrgb32},  // one row of 8 GiB
        {1, 2147483647, PixelFormat::Rgb565},  // 4-byte rows, 8 GiB in all
        {2147483647, 2147483647, PixelFormat::Bgr24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << BitsPerPixel(c.format));
        const Surface surface(c.width, c.height, c.format);
        ExpectNoPixels(surface);
    }
}

TEST(Surface, UnusableFormatHasNoPixels)
{
    Surface owned(64, 48, PixelFormat::Unusable);
    ExpectNoPixels(owned);
    EXPECT_EQ(owned.Format(), PixelFormat::Unusable);

    std::vector<std::uint8_t> storage(64 * 48, 0x5A);
    Surface borrowed(64, 48, PixelFormat::Unusable, storage.data(), 64);
    ExpectNoPixels(borrowed);

    // Nothing can be painted or damaged on a surface without pixels.
    for (Surface* surface : {&owned, &borrowed}) {
        surface->FillBlack();
        surface->AddDamage(0, 0, 64, 48);
        ExpectRect(surface->TakeDamage(), 0, 0, 0, 0);
    }
    for (std::uint8_t byte : storage) {
        ASSERT_EQ(byte, 0x5A);
    }
}

TEST(Surface, BorrowedStorageIsUsedInPlaceAndNotFreed)
{
    constexpr int kWidth = 10;
    constexpr int kHeight = 6;
    constexpr int kStride = 48;  // wider than the 40 bytes of pixels, as a shared image may be
    // Allocated with new[]: a free() of it would also be reported by the
    // sanitizer as a mismatched deallocation.
    std::vector<std::uint8_t> storage(kStride * kHeight);
    for (std::size_t i = 0; i < storage.size(); ++i) {
        storage[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const std::vector<std::uint8_t> original = storage;
    {
        Surface surface(kWidth, kHeight, PixelFormat::Xrgb32, storage.data(), kStride);
        EXPECT_EQ(surface.Pixels(), storage.data());
        EXPECT_EQ(surface.Width(), kWidth);
        EXPECT_EQ(surface.Height(), kHeight);
        EXPECT_EQ(surface.Stride(), kStride);
        EXPECT_EQ(surface.Row(5), storage.data() + 5 * kStride);
        // The shared image holds what the window shows; wrapping it must
        // not change it.
        EXPECT_EQ(storage, original);
    }
    EXPECT_EQ(storage, original);
}

TEST(Surface, BorrowedStorageNeedsPixelsAndASize)
{
    std::vector<std::uint8_t> storage(64, 0);
    ExpectNoPixels(Surface(4, 4, PixelFormat::Xrgb32, nullptr, 16));
    ExpectNoPixels(Surface(0, 4, PixelFormat::Xrgb32, storage.data(), 16));
    ExpectNoPixels(Surface(4, -3, PixelFormat::Xrgb32, storage.data(), 16));
}

TEST(Surface, FillBlackClearsEveryPixelOfEveryRow)
{
    struct Case {
        PixelFormat format;
        int width;
        int stride;
    };
    const Case cases[] = {
        {PixelFormat::Xrgb32, 7, 28},
        {PixelFormat::Xrgb32, 7, 40},
        {PixelFormat::Bgr24, 5, 16},
        {PixelFormat::Bgr24, 5, 24},
        {PixelFormat::Rgb565, 3, 8},
        {PixelFormat::Rgb565, 3, 12},
    };
    constexpr int kHeight = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << BitsPerPixel(c.format) << " stride " << c.stride);
        std::vector<std::uint8_t> storage(static_cast<std::size_t>(c.stride) * kHeight, 0xFF);
        Surface surface(c.width, kHeight, c.format, storage.data(), c.stride);
        ASSERT_TRUE(PixelBytesAllEqual(surface, 0xFF));
        surface.FillBlack();
        EXPECT_TRUE(PixelBytesAllEqual(surface, 0));
        // The whole window changed.
        ExpectRect(surface.TakeDamage(), 0, 0, c.width, kHeight);
    }
}

TEST(Surface, FillBlackRepaintsOwnStorage)
{
    Surface surface(33, 17, PixelFormat::Bgr24);
    ASSERT_NE(surface.Pixels(), nullptr);
    for (int y = 0; y < surface.Height(); ++y) {
        for (int i = 0; i < surface.Width() * 3; ++i) {
            surface.Row(y)[i] = static_cast<std::uint8_t>(y + i + 1);
        }
    }
    surface.FillBlack();
    EXPECT_TRUE(PixelBytesAllEqual(surface, 0));
}

TEST(Surface, FreshSurfaceHasNoDamage)
{
    Surface surface(100, 50, PixelFormat::Xrgb32);
    const Surface::Rect damage = surface.TakeDamage();
    EXPECT_TRUE(damage.width == 0 || damage.height == 0);
}

TEST(Surface, DamageIsClippedToTheSurface)
{
    struct Case {
        int x, y, width, height;
        Surface::Rect expected;
    };
    // A 100 x 50 surface.
    const Case cases[] = {
        {10, 20, 30, 5, {10, 20, 30, 5}},
        {-10, -5, 30, 20, {0, 0, 20, 15}},
        {90, 40, 30, 30, {90, 40, 10, 10}},
        {-10, -10, 200, 200, {0, 0, 100, 50}},
        {99, 49, 1, 1, {99, 49, 1, 1}},
        {-2147483647 - 1, 10, 2147483647, 5, {0, 0, 0, 0}},  // ends far left of the surface
        {100, 0, 5, 5, {0, 0, 0, 0}},                       // just right of the surface
        {0, 50, 5, 5, {0, 0, 0, 0}},                        // just below it
        {-5, 0, 5, 5, {0, 0, 0, 0}},                        // ends at its left edge
        {0, -5, 5, 5, {0, 0, 0, 0}},                        // ends at its top edge
        {10, 10, 0, 5, {0, 0, 0, 0}},
        {10, 10, 5, 0, {0, 0, 0, 0}},
        {10, 10, -5, 5, {0, 0, 0, 0}},
        {10, 10, 5, -5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        Surface surface(100, 50, PixelFormat::Rgb565);
        surface.AddDamage(c.x, c.y, c.width, c.height);
        ExpectRect(surface.TakeDamage(), c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
}

TEST(Surface, DamageGrowsToTheUnion)
{
    struct Case {
        Surface::Rect first;
        Surface::Rect second;
        Surface::Rect expected;
    };
    const Case cases[] = {
        {{10, 10, 5, 5}, {30, 20, 10, 10}, {10, 10, 30, 20}},  // apart
        {{30, 20, 10, 10}, {10, 10, 5, 5}, {10, 10, 30, 20}},  // the same, the other way round
        {{10, 10, 20, 20}, {15, 15, 5, 5}, {10, 10, 20, 20}},  // contained
        {{15, 15, 5, 5}, {10, 10, 20, 20}, {10, 10, 20, 20}},  // containing
        {{10, 10, 10, 10}, {15, 5, 10, 10}, {10, 5, 15, 15}},  // overlapping
        {{50, 10, 5, 5}, {-20, 40, 40, 40}, {0, 10, 55, 40}},  // the second one clipped first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second.x << "," << c.second.y);
        Surface surface(100, 50, PixelFormat::Xrgb32);
        surface.AddDamage(c.first.x, c.first.y, c.first.width, c.first.height);
        surface.AddDamage(c.second.x, c.second.y, c.second.width, c.second.height);
        ExpectRect(surface.TakeDamage(), c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
}

TEST(Surface, EmptyDamageNeitherStartsNorWidensTheRecord)
{
    // Empty or off-surface requests, some of them at the origin, which an
    // empty record must not be mistaken for.
    const Surface::Rect ignored[] = {
        {0, 0, 0, 0}, {90, 45, 0, 3}, {5, 5, 3, -1}, {200, 200, 10, 10}, {-20, -20, 5, 5},
    };
    for (const Surface::Rect& empty : ignored) {
        SCOPED_TRACE(testing::Message() << empty.x << "," << empty.y << " " << empty.width << "x" << empty.height);
        Surface surface(100, 50, PixelFormat::Xrgb32);
        surface.AddDamage(empty.x, empty.y, empty.width, empty.height);
        surface.AddDamage(40, 20, 10, 10);
        surface.AddDamage(empty.x, empty.y, empty.width, empty.height);
        ExpectRect(surface.TakeDamage(), 40, 20, 10, 10);
    }
}

TEST(Surface, TakeDamageResetsTheRecord)
{
    Surface surface(100, 50, PixelFormat::Bgr24);
    surface.AddDamage(60, 30, 10, 10);
    ExpectRect(surface.TakeDamage(), 60, 30, 10, 10);
    ExpectRect(surface.TakeDamage(), 0, 0, 0, 0);
    // What follows a take starts afresh instead of joining the old damage.
    surface.AddDamage(5, 5, 2, 2);
    ExpectRect(surface.TakeDamage(), 5, 5, 2, 2);
}

// Every pixel the rectangles cover, for comparing records.
std::vector<bool> Covered(const std::vector<Surface::Rect>& rects, int width, int height)
{
    std::vector<bool> covered(static_cast<std::size_t>(width) * height, false);
    for (const Surface::Rect& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                covered[static_cast<std::size_t>(y) * width + x] = true;
            }
        }
    }
    return covered;
}

TEST(Surface, DamageRectsCoverExactlyWhatWasAddedAndMergeRunsAndColumns)
{
    struct Case {
        const char* name;
        std::vector<Surface::Rect> added;
        std::size_t expectedCount;
    };
    const Case cases[] = {
        {"apart", {{10, 10, 5, 5}, {30, 20, 10, 10}}, 2},
        {"a column of bands", {{16, 0, 32, 8}, {16, 8, 32, 8}, {16, 16, 32, 8}}, 1},
        {"a row of runs", {{0, 8, 16, 8}, {16, 8, 16, 8}, {40, 8, 8, 8}}, 2},
        {"held by an earlier one", {{0, 0, 50, 50}, {10, 10, 5, 5}}, 1},
        {"holding an earlier one", {{10, 10, 5, 5}, {0, 0, 50, 50}}, 1},
        {"overlapping, kept apart", {{0, 0, 20, 20}, {10, 10, 20, 20}}, 2},
        {"clipped first", {{-10, -10, 20, 20}, {90, 40, 30, 30}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface(100, 50, PixelFormat::Xrgb32);
        Surface expected(100, 50, PixelFormat::Xrgb32);
        std::vector<Surface::Rect> clipped;
        for (const Surface::Rect& r : c.added) {
            surface.AddDamage(r.x, r.y, r.width, r.height);
            expected.AddDamage(r.x, r.y, r.width, r.height);
            const Surface::Rect one = expected.TakeDamage();
            clipped.push_back(one);
        }
        const std::vector<Surface::Rect> rects = surface.TakeDamageRects();
        EXPECT_EQ(rects.size(), c.expectedCount);
        EXPECT_EQ(Covered(rects, 100, 50), Covered(clipped, 100, 50));
        EXPECT_TRUE(surface.TakeDamageRects().empty()) << "taken";
        ExpectRect(surface.TakeDamage(), 0, 0, 0, 0);
    }
}

TEST(Surface, TooManyDamageRectsBecomeTheirUnion)
{
    Surface surface(1000, 1000, PixelFormat::Xrgb32);
    for (int i = 0; i <= Surface::kMaxDamageRects; ++i) {
        surface.AddDamage(3 * i, 2 * i, 2, 1);  // neither holding nor continuing
    }
    const std::vector<Surface::Rect> rects = surface.TakeDamageRects();
    ASSERT_EQ(rects.size(), 1u);
    ExpectRect(rects[0], 0, 0, 3 * Surface::kMaxDamageRects + 2, 2 * Surface::kMaxDamageRects + 1);
    // One fewer stays separate, and TakeDamage empties that record too.
    for (int i = 0; i < Surface::kMaxDamageRects; ++i) {
        surface.AddDamage(3 * i, 2 * i, 2, 1);
    }
    ExpectRect(surface.TakeDamage(), 0, 0, 3 * Surface::kMaxDamageRects - 1, 2 * Surface::kMaxDamageRects - 1);
    EXPECT_TRUE(surface.TakeDamageRects().empty());
    for (int i = 0; i < Surface::kMaxDamageRects; ++i) {
        surface.AddDamage(3 * i, 2 * i, 2, 1);
    }
    EXPECT_EQ(surface.TakeDamageRects().size(), static_cast<std::size_t>(Surface::kMaxDamageRects));
}

}  // namespace

namespace {

// A part of a surface (a monitor of the window): clipped to the surface,
// drawing into it draws into the surface itself, and its damage is its own.
TEST(SurfacePart, ClippedAndSharingThePixels)
{
    struct Case {
        int x, y, width, height;
        bool exists;
        Surface::Rect part;
    };
    const Case cases[] = {
        {10, 5, 20, 10, true, {10, 5, 20, 10}},
        {-5, -5, 20, 10, true, {0, 0, 15, 5}},      // clipped at the top-left
        {50, 30, 100, 100, true, {50, 30, 14, 18}},  // clipped at the bottom-right
        {64, 0, 10, 10, false, {}},                 // wholly beside it
        {0, 0, 0, 10, false, {}},
    };
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Rgb565, PixelFormat::Unusable}) {
        for (const Case& c : cases) {
            Surface surface(64, 48, format);
            Surface::Rect part {-1, -1, -1, -1};
            std::unique_ptr<Surface> view = surface.Part(c.x, c.y, c.width, c.height, part);
            // A surface without pixels (a palette display) has no parts.
            ASSERT_EQ(view != nullptr, c.exists && format != PixelFormat::Unusable) << c.x << "," << c.y;
            if (!view) {
                continue;
            }
            EXPECT_EQ(part.x, c.part.x);
            EXPECT_EQ(part.y, c.part.y);
            EXPECT_EQ(part.width, view->Width());
            EXPECT_EQ(part.height, view->Height());
            EXPECT_EQ(part.width, c.part.width);
            EXPECT_EQ(part.height, c.part.height);
            EXPECT_EQ(view->Format(), format);
            EXPECT_EQ(view->Stride(), surface.Stride());
            (void)surface.TakeDamage();
            view->FillBlack();
            // Its corner is the surface's pixel at the part's corner.
            EXPECT_EQ(view->Row(0), surface.Row(part.y) + part.x * BitsPerPixel(format) / 8);
            const Surface::Rect damage = view->TakeDamage();
            EXPECT_EQ(damage.width, part.width);
            EXPECT_EQ(surface.TakeDamage().width, 0) << "the part's damage is its own";
        }
    }
}

}  // namespace
