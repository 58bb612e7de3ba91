// The 1-bit plane: creation, bit layout and the bounds rectangle.
#include "imaging/BitPlane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(BitPlane, NewPlaneHasNoStorageAndAnswersZero)
{
    BitPlane plane;
    EXPECT_EQ(plane.Storage(), nullptr);
    EXPECT_EQ(plane.PlaneWidth(), 0);
    EXPECT_EQ(plane.PlaneStride(), 0);
    EXPECT_EQ(plane.TestBit(0, 0), 0);
    plane.SetBit(0, 0, 1);  // no storage: nothing to write
    EXPECT_EQ(plane.TestBit(0, 0), 0);
}

TEST(BitPlane, CreateSetsStrideAndZeroFills)
{
    struct Case {
        std::int32_t width, height, stride;
    };
    for (const Case c : {Case{1, 1, 1}, Case{8, 2, 1}, Case{9, 3, 2}, Case{12, 16, 2}, Case{17, 1, 3}}) {
        SCOPED_TRACE(c.width);
        BitPlane plane;
        ASSERT_EQ(plane.Create(c.width, c.height), 1);
        EXPECT_EQ(plane.PlaneStride(), c.stride);
        EXPECT_EQ(plane.PlaneHeight(), c.height);
        for (int i = 0; i < c.stride * c.height; ++i) {
            EXPECT_EQ(plane.Storage()[i], 0);
        }
    }
}

TEST(BitPlane, RefusedSizeBelowOneLeavesPlaneUntouched)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    plane.SetBit(3, 4, 1);
    const std::uint8_t* storage = plane.Storage();
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5}, std::pair{5, -7}}) {
        EXPECT_EQ(plane.Create(w, h), 0);
    }
    EXPECT_EQ(plane.Storage(), storage);
    EXPECT_EQ(plane.TestBit(3, 4), 1);
}

TEST(BitPlane, ByteCountBeyondSigned32BitsIsRefusedAndEmpties)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    // 268435456 bytes a row times 9 rows leaves the signed 32-bit range.
    EXPECT_EQ(plane.Create(std::numeric_limits<std::int32_t>::max(), 9), 0);
    EXPECT_EQ(plane.Storage(), nullptr);
    EXPECT_EQ(plane.TestBit(0, 0), 0);
}

TEST(BitPlane, LeftmostPixelIsMostSignificantBit)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    plane.SetBit(9, 3, 1);
    // Row 3 starts at byte 6; pixel 9 is bit 6 of its second byte.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(plane.Storage()[i], i == 7 ? 0x40 : 0) << i;
    }
    plane.SetBit(0, 0, 1);
    EXPECT_EQ(plane.Storage()[0], 0x80);
    EXPECT_EQ(plane.TestBit(9, 3), 1);
    EXPECT_EQ(plane.TestBit(8, 3), 0);
}

TEST(BitPlane, OnlyExactlyOneSetsABit)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    for (int value : {2, -1, 0, 255}) {
        plane.SetBit(5, 5, 1);
        plane.SetBit(5, 5, value);
        EXPECT_EQ(plane.TestBit(5, 5), 0) << value;
    }
}

TEST(BitPlane, AccessOutsideTheBoundsIsIgnored)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    // Column 12 still lies inside the second byte of the row; the bounds
    // rectangle, not the storage, decides.
    for (auto [x, y] : {std::pair{12, 0}, std::pair{0, 16}, std::pair{-1, 0}, std::pair{0, -1}, std::pair{15, 15}}) {
        plane.SetBit(x, y, 1);
        EXPECT_EQ(plane.TestBit(x, y), 0) << x << "," << y;
    }
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(plane.Storage()[i], 0) << i;
    }
}

TEST(BitPlane, EmptyFreesTheStorage)
{
    BitPlane plane;
    ASSERT_EQ(plane.Create(12, 16), 1);
    plane.SetBit(1, 1, 1);
    plane.Empty();
    EXPECT_EQ(plane.Storage(), nullptr);
    EXPECT_EQ(plane.TestBit(1, 1), 0);
    ASSERT_EQ(plane.Create(12, 16), 1);
    EXPECT_EQ(plane.TestBit(1, 1), 0);
}

}  // namespace
