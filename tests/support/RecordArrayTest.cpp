// Tests of the record array: 1-based indexing, the 16-bit record size, the
// 32-bit byte limit and what a refused request leaves behind.
#include "support/RecordArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Content that differs between any two records and any two bytes of one
// record, so a misplaced or overlapping record shows.
std::vector<std::uint8_t> RecordContent(std::uint32_t index, std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        // Record 1 of four bytes holds 38, 41, 44, 47 and record 2 holds 75, 78, 81, 84. A read
        // that is off by one record or by one byte therefore gives different values.
        bytes[i] = static_cast<std::uint8_t>(index * 37 + i * 3 + 1);
    }
    return bytes;
}

// Takes both the count and the record size from the array, so a wrong Count() would go unnoticed
// here. Tests compare those values themselves. A failed ASSERT_EQ leaves this helper only, and the
// calling test goes on.
void PutAll(RecordArray& array)
{
    for (std::uint32_t index = 1; index <= array.Count(); ++index) {
        ASSERT_EQ(array.Put(index, RecordContent(index, array.RecordSize()).data()), 1) << index;
    }
}

// The count is a parameter because after Grow the array holds more records than have been filled.
// The record size must still be the one PutAll used, since the expected bytes are built from it.
void ExpectAll(const RecordArray& array, std::uint32_t count)
{
    for (std::uint32_t index = 1; index <= count; ++index) {
        std::vector<std::uint8_t> read(array.RecordSize(), 0xEE);
        ASSERT_EQ(array.Get(index, read.data()), 1) << index;
        EXPECT_EQ(read, RecordContent(index, array.RecordSize())) << "record " << index;
    }
}

// Leaves RecordSize() out on purpose: it is 0 for a new array, but keeps its old value after Empty
// or after a Create refused for its total size. Callers that care check it themselves.
void ExpectEmpty(const RecordArray& array)
{
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.At(1), nullptr);
    std::uint8_t byte = 0xAB;
    EXPECT_EQ(array.Get(1, &byte), 0);
    EXPECT_EQ(byte, 0xAB);
}

// ---------------------------------------------------------------- Construction

TEST(RecordArrayConstruction, StartsEmpty)
{
    RecordArray array;
    EXPECT_EQ(array.RecordSize(), 0u);
    ExpectEmpty(array);
    const std::uint8_t byte = 1;
    EXPECT_EQ(array.Put(1, &byte), 0);
    // Grow does not stand in for Create: a new array has no record size to grow with.
    EXPECT_EQ(array.Grow(5), 0);
    EXPECT_EQ(array.Count(), 0u);
}

// ---------------------------------------------------------------- Create

TEST(RecordArrayCreate, SetsCountAndRecordSize)
{
    // The size is cut to 16 bits before it counts: 0xFFFFFFFF becomes a record of 65,535 bytes,
    // and 0x20001 becomes 1, so that case needs 1000 bytes in total.
    const struct {
        std::uint32_t count;
        std::uint32_t recordSize;
        std::uint32_t expectedSize;
    } cases[] = {
        {1, 1, 1},
        {3, 4, 4},
        {12, 120, 120},
        {2, 0x10004, 4},          // only the low 16 bits count
        {2, 0xFFFF, 0xFFFF},
        {1, 0xFFFFFFFF, 0xFFFF},
        {1000, 0x20001, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.recordSize));
        RecordArray array;
        ASSERT_EQ(array.Create(c.count, c.recordSize), 1);
        EXPECT_EQ(array.Count(), c.count);
        EXPECT_EQ(array.RecordSize(), c.expectedSize);
        PutAll(array);
        ExpectAll(array, c.count);
    }
}

TEST(RecordArrayCreate, RefusedArgumentsLeaveTheArrayAsItWas)
{
    // These arguments have to be rejected before the old records are released. The size is tested
    // after the cut to 16 bits, so 0xFFFF0000 counts as 0 although the argument itself is not.
    const struct {
        std::uint32_t count;
        std::uint32_t recordSize;
    } cases[] = {
        {10, 0},
        {0, 4},
        {0, 0},
        {10, 0x10000},            // low 16 bits are 0
        {10, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.recordSize));
        RecordArray array;
        ASSERT_EQ(array.Create(3, 4), 1);
        PutAll(array);
        EXPECT_EQ(array.Create(c.count, c.recordSize), 0);
        EXPECT_EQ(array.Count(), 3u);
        EXPECT_EQ(array.RecordSize(), 4u);
        // Count and size alone would not show that the storage survived, so the contents are
        // compared too.
        ExpectAll(array, 3);
    }
}

TEST(RecordArrayCreate, RefusesSizesBeyondThirtyTwoBitsAndIsLeftEmpty)
{
    // Every product exceeds 0xFFFFFFFF and is refused before allocating.
    const struct {
        // In 32 bits these products would wrap to something small or to zero: 0x10002 times 0xFFFF
        // becomes 65,534, and 0x10000000 times 0x100 becomes 0. A wrapped size would pass for a
        // valid request.
        std::uint32_t count;
        std::uint32_t recordSize;
    } cases[] = {
        {0x10000000, 0x100},      // 2^36 bytes
        {0x10002, 0xFFFF},        // 0xFFFFFFFF + 0xFFFF bytes
        {0x80000000, 2},          // exactly 2^32 bytes
        {0x20000, 0x8001},        // 2^32 + 2^17: wraps to 128 KiB in 32 bits
        {0xFFFFFFFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.recordSize));
        RecordArray array;
        ASSERT_EQ(array.Create(3, 4), 1);
        EXPECT_EQ(array.Create(c.count, c.recordSize), 0);
        // Unlike a zero argument, an oversized total costs the old records. A caller that gets 0
        // from Create has to look at Count() to learn whether its records are still there.
        ExpectEmpty(array);
        EXPECT_EQ(array.RecordSize(), 4u);    // the old record size stays
        // Still usable afterwards.
        ASSERT_EQ(array.Create(2, 8), 1);
        PutAll(array);
        ExpectAll(array, 2);
    }
}

TEST(RecordArrayCreate, ReplacesTheOldRecords)
{
    RecordArray array;
    ASSERT_EQ(array.Create(3, 4), 1);
    PutAll(array);
    // Both the count and the record size change, from 12 bytes in all to 80, so neither the old
    // storage nor the old stride can serve the new records.
    ASSERT_EQ(array.Create(5, 16), 1);
    EXPECT_EQ(array.Count(), 5u);
    EXPECT_EQ(array.RecordSize(), 16u);
    EXPECT_EQ(array.At(6), nullptr);
    PutAll(array);
    ExpectAll(array, 5);
}

// ---------------------------------------------------------------- Get, Put and At

TEST(RecordArrayAccess, RecordsAreBackToBackFromIndexOne)
{
    RecordArray array;
    ASSERT_EQ(array.Create(3, 4), 1);
    // An ASSERT, because the lines below do pointer arithmetic on this address.
    ASSERT_NE(array.At(1), nullptr);
    EXPECT_EQ(array.At(2), array.At(1) + 4);
    // Record n starts (n - 1) times the record size after record 1, so record 3 is at byte 8 with
    // no padding between records.
    EXPECT_EQ(array.At(3), array.At(1) + 8);
    // The const reference selects the const overload of At, which has to return the same address
    // as the other one.
    const RecordArray& constArray = array;
    EXPECT_EQ(constArray.At(3), array.At(3));

    PutAll(array);
    // Put and At reach the same bytes.
    EXPECT_EQ(std::memcmp(array.At(2), RecordContent(2, 4).data(), 4), 0);
    const std::uint8_t written[4] = {9, 8, 7, 6};
    // At gives direct access without a length check, so the copy must not exceed the record size,
    // here 4. Record 3 is the last one, and a longer copy would run off the end.
    std::memcpy(array.At(3), written, sizeof written);
    std::uint8_t read[4] = {};
    ASSERT_EQ(array.Get(3, read), 1);
    EXPECT_EQ(std::memcmp(read, written, sizeof written), 0);
}

TEST(RecordArrayAccess, EveryRecordKeepsItsOwnContent)
{
    RecordArray array;
    // With an odd size such as 7, back-to-back records mostly start at unaligned addresses; record
    // 100 starts at byte 693.
    ASSERT_EQ(array.Create(100, 7), 1);
    PutAll(array);
    ExpectAll(array, 100);
}

TEST(RecordArrayAccess, OutOfRangeIndicesAreRefused)
{
    RecordArray array;
    ASSERT_EQ(array.Create(3, 4), 1);
    PutAll(array);
    // Index 0 would wrap to 0xFFFFFFFF when 1 is subtracted, 4 is the first index past the end,
    // and the two largest values turn negative if treated as signed.
    const std::uint32_t indices[] = {0, 4, 5, 0x80000000, 0xFFFFFFFF};
    for (const std::uint32_t index : indices) {
        SCOPED_TRACE(index);
        std::uint8_t destination[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(array.Get(index, destination), 0);
        for (const std::uint8_t byte : destination) {
            EXPECT_EQ(byte, 0xEE);
        }
        const std::uint8_t source[4] = {0, 0, 0, 0};
        EXPECT_EQ(array.Put(index, source), 0);
        EXPECT_EQ(array.At(index), nullptr);
        // The cast is there to reach the const overload, which needs the same range check.
        EXPECT_EQ(static_cast<const RecordArray&>(array).At(index), nullptr);
    }
    ExpectAll(array, 3);
}

// ---------------------------------------------------------------- Grow

TEST(RecordArrayGrow, KeepsTheRecordsAndAddsNewOnes)
{
    RecordArray array;
    ASSERT_EQ(array.Create(3, 4), 1);
    PutAll(array);
    // The argument is the new total, not the number of records to add: 3 records become 5.
    ASSERT_EQ(array.Grow(5), 1);
    EXPECT_EQ(array.Count(), 5u);
    EXPECT_EQ(array.RecordSize(), 4u);
    // Records 4 and 5 exist now, but their content is not checked until PutAll has filled them.
    ExpectAll(array, 3);
    EXPECT_EQ(array.At(6), nullptr);
    PutAll(array);
    ExpectAll(array, 5);
    // Repeated growth keeps every earlier record.
    ASSERT_EQ(array.Grow(1000), 1);
    ExpectAll(array, 5);
}

TEST(RecordArrayGrow, RefusesNoGrowthAndLeavesTheArrayUnchanged)
{
    // The current count, 3, is refused just like a smaller one, so a return of 0 does not mean the
    // array is too small.
    const std::uint32_t counts[] = {0, 1, 2, 3};
    for (const std::uint32_t count : counts) {
        SCOPED_TRACE(count);
        RecordArray array;
        ASSERT_EQ(array.Create(3, 4), 1);
        PutAll(array);
        // An unchanged address shows that a refused Grow does not move the records, so pointers
        // obtained from At stay usable.
        const std::uint8_t* before = array.At(1);
        EXPECT_EQ(array.Grow(count), 0);
        EXPECT_EQ(array.Count(), 3u);
        EXPECT_EQ(array.At(1), before);
        ExpectAll(array, 3);
    }
}

TEST(RecordArrayGrow, RefusesSizesBeyondThirtyTwoBits)
{
    RecordArray array;
    // With 256-byte records, 0x01000000 of them come to exactly 2^32 bytes, which would wrap to 0
    // in 32 bits.
    ASSERT_EQ(array.Create(0x100, 0x100), 1);
    PutAll(array);
    const std::uint32_t counts[] = {0x01000000, 0x80000000, 0xFFFFFFFF};   // from exactly 2^32 bytes
    for (const std::uint32_t count : counts) {
        SCOPED_TRACE(count);
        EXPECT_EQ(array.Grow(count), 0);
        EXPECT_EQ(array.Count(), 0x100u);
        // Here Grow differs from Create: a total that is too large leaves the existing records in
        // place.
        ExpectAll(array, 0x100);
    }
}

TEST(RecordArrayGrow, NeedsACreatedArray)
{
    RecordArray never;
    EXPECT_EQ(never.Grow(5), 0);
    EXPECT_EQ(never.Count(), 0u);

    // An emptied array still has its record size of 4, so a nonzero record size does not tell Grow
    // that there is something to grow.
    RecordArray emptied;
    ASSERT_EQ(emptied.Create(3, 4), 1);
    emptied.Empty();
    EXPECT_EQ(emptied.Grow(5), 0);
    ExpectEmpty(emptied);
}

// ---------------------------------------------------------------- Empty

TEST(RecordArrayEmpty, FreesTheRecordsButKeepsTheRecordSize)
{
    RecordArray array;
    ASSERT_EQ(array.Create(3, 4), 1);
    array.Empty();
    ExpectEmpty(array);
    EXPECT_EQ(array.RecordSize(), 4u);
    array.Empty();   // a second time is harmless
    ExpectEmpty(array);
    // The kept size is no default for later: Create takes its own, and 6 replaces 4.
    ASSERT_EQ(array.Create(2, 6), 1);
    PutAll(array);
    ExpectAll(array, 2);
}

}  // namespace
