// One window's Surface split into a surface a monitor: the parts share the
// whole surface's pixels, are clipped to it, and report what changed on them
// in the whole surface's coordinates.
#include "platform/SurfaceParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Area = WindowSession::Area;

// Rectangles are compared as text such as "10,20 5x6", so a failed expectation shows position and
// size at once, and a list of them can be checked against a list of strings.
std::string Text(const Surface::Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// A rectangle with no width or no height counts as empty wherever it lies. Two empty ones give all
// zeros, so the 5,6 of the second case does not survive into the result.
TEST(BoundingRect, HoldsBothAndLeavesEmptiesOut)
{
    struct Case {
        Surface::Rect a, b, bounds;
    };
    // For 0,0 10x10 and 20,5 5x20 the far edges are x = 25 and y = 25, hence 25x25 from the
    // origin. The same pair follows in reverse, as the order of the arguments must not matter.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{5, 6, 0, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}},      // no width: empty
        {{2, 3, 4, 5}, {0, 0, 0, 0}, {2, 3, 4, 5}},
        {{0, 0, 0, 0}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{100, 100, 9, 0}, {2, 3, 4, 5}, {2, 3, 4, 5}},  // an empty one far away adds nothing
        {{0, 0, 10, 10}, {20, 5, 5, 20}, {0, 0, 25, 25}},
        {{20, 5, 5, 20}, {0, 0, 10, 10}, {0, 0, 25, 25}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.a) + " and " + Text(c.b));
        const Surface::Rect r = BoundingRect(c.a, c.b);
        EXPECT_EQ(Text(r), Text(c.bounds));
    }
}

TEST(SurfaceParts, EachAreaClippedToTheWholeAndSharingItsPixels)
{
    // The place is in the whole surface's coordinates and is read only where a part is expected.
    struct Case {
        Area area;
        bool part;
        Surface::Rect place;
    };
    // The area at -10,-5 of 30x25 ends at x = 20 and y = 20, so clipping moves its origin to 0,0
    // and leaves 20x20, not the full size shifted inwards.
    const Case cases[] = {
        {{0, 0, 100, 60}, true, {0, 0, 100, 60}},
        {{50, 10, 30, 20}, true, {50, 10, 30, 20}},
        {{80, 40, 50, 50}, true, {80, 40, 20, 20}},     // over the right and bottom edges
        {{-10, -5, 30, 25}, true, {0, 0, 20, 20}},      // over the left and top edges
        {{100, 0, 10, 10}, false, {}},                  // just beyond the right edge
        {{0, 60, 10, 10}, false, {}},
        {{10, 10, 0, 10}, false, {}},
    };
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Bgr24, PixelFormat::Rgb565}) {
        SCOPED_TRACE(BitsPerPixel(format));
        Surface whole(100, 60, format);
        const int bytes = BitsPerPixel(format) / 8;
        std::vector<Area> areas;
        for (const Case& c : cases) {
            areas.push_back(c.area);
        }
        SurfaceParts parts;
        const std::vector<Surface*> split = parts.Split(&whole, areas);
        // Counts parts apart from cases, since an area that misses the surface leaves no gap in
        // the result: seven areas give four parts, in the order of the areas.
        std::size_t k = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "area " << c.area.x << "," << c.area.y);
            if (!c.part) {
                continue;
            }
            ASSERT_LT(k, split.size());
            Surface* part = split[k++];
            EXPECT_EQ(part->Width(), c.place.width);
            EXPECT_EQ(part->Height(), c.place.height);
            EXPECT_EQ(part->Format(), format);
            // A part's rows lie within the rows of the whole, so a step down must cover a full row
            // of the whole, however narrow the part is.
            EXPECT_EQ(part->Stride(), whole.Stride());
            // The part's last pixel is the whole surface's pixel at its place.
            EXPECT_EQ(part->Row(part->Height() - 1) + (part->Width() - 1) * bytes,
                      whole.Row(c.place.y + c.place.height - 1) + (c.place.x + c.place.width - 1) * bytes);
        }
        EXPECT_EQ(k, split.size()) << "areas that miss the surface give no part";
        EXPECT_FALSE(parts.Empty());
    }
}

TEST(SurfaceParts, NoPartsWithoutAWholeSurfaceWithPixels)
{
    SurfaceParts parts;
    const std::vector<Area> areas = {{0, 0, 10, 10}};
    EXPECT_TRUE(parts.Split(nullptr, areas).empty());
    Surface unusable(10, 10, PixelFormat::Unusable);
    EXPECT_TRUE(parts.Split(&unusable, areas).empty());
    EXPECT_TRUE(parts.Empty());
    Surface whole(10, 10, PixelFormat::Xrgb32);
    // A split that succeeds comes first, so that the empty list after it shows the earlier part
    // being dropped.
    EXPECT_EQ(parts.Split(&whole, areas).size(), 1u);
    EXPECT_TRUE(parts.Split(&whole, {}).empty());
    EXPECT_TRUE(parts.Empty());
}

TEST(SurfaceParts, DamageComesBackInTheWholeSurfacesCoordinates)
{
    Surface whole(200, 100, PixelFormat::Xrgb32);
    // Takes whatever the new surface has already recorded, so that the last check of this test
    // speaks for the parts' damage alone.
    whole.TakeDamage();
    whole.TakeDamageRects();
    SurfaceParts parts;
    const std::vector<Surface*> split = parts.Split(&whole, {{0, 0, 100, 100}, {100, 0, 100, 100}});
    ASSERT_EQ(split.size(), 2u);
    split[0]->AddDamage(10, 20, 5, 6);
    split[1]->AddDamage(0, 0, 3, 4);
    split[1]->AddDamage(50, 90, 40, 30);  // clipped to the part: 40 x 10
    const std::vector<Surface::Rect> rects = parts.TakeDamageRects();
    std::vector<std::string> texts;
    for (const Surface::Rect& r : rects) {
        texts.push_back(Text(r));
    }
    // The second part starts at x = 100, which is added to its damage: 50,90 becomes 150,90. The
    // rectangles come part by part, in the order they were added.
    EXPECT_EQ(texts, (std::vector<std::string> {"10,20 5x6", "100,0 3x4", "150,90 40x10"}));
    EXPECT_TRUE(parts.TakeDamageRects().empty()) << "taken once";

    split[0]->AddDamage(10, 20, 5, 6);
    split[1]->AddDamage(50, 90, 40, 30);
    // One rectangle now covers both parts: x from 10 to 190 and y from 20 to 100, hence 180x80.
    EXPECT_EQ(Text(parts.TakeDamage()), "10,20 180x80");
    EXPECT_EQ(Text(parts.TakeDamage()), "0,0 0x0") << "taken once";
    // The parts' damage is theirs: the whole surface records none of it.
    EXPECT_EQ(Text(whole.TakeDamage()), "0,0 0x0");
}

TEST(SurfaceParts, ANewSplitForgetsTheOldPartsDamage)
{
    Surface whole(50, 50, PixelFormat::Bgr24);
    SurfaceParts parts;
    parts.Split(&whole, {{10, 10, 20, 20}})[0]->AddDamage(0, 0, 5, 5);
    const std::vector<Surface*> again = parts.Split(&whole, {{0, 0, 50, 50}});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(parts.TakeDamageRects().empty());
    again[0]->AddDamage(1, 2, 3, 4);
    // Clearing drops the parts together with the damage just added and not yet taken.
    parts.Clear();
    EXPECT_TRUE(parts.Empty());
    EXPECT_EQ(Text(parts.TakeDamage()), "0,0 0x0");
}

}  // namespace
