// Zeroed blocks: every byte zero and writable at sizes on both sides of the
// own-mapping and huge-page thresholds, also when the memory comes back after
// being dirtied; on Linux a large block is new memory of its own, aligned
// for huge pages when it is large enough, and gone once given back.
#include "support/ZeroedBlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kSpan = std::size_t{2} << 20;
constexpr std::size_t kOwn = std::size_t{256} << 10;

const std::size_t kSizes[] = {1, 4096, kOwn - 1, kOwn, kOwn + 1, kSpan - 1, kSpan, kSpan + 1, kSpan * 2 + 4095,
                              6220800};

bool AllZero(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(ZeroedBlock, EveryByteIsZeroAndWritableAtEverySize)
{
    for (const BlockPages pages : {BlockPages::AtOnce, BlockPages::AsWritten}) {
        for (const std::size_t bytes : kSizes) {
            SCOPED_TRACE(testing::Message() << bytes << (pages == BlockPages::AtOnce ? " at once" : " as written"));
            for (int round = 0; round < 2; ++round) {
                auto* block = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes, pages));
                ASSERT_NE(block, nullptr);
                EXPECT_TRUE(AllZero(block, bytes));
                // Dirtied and given back: the next block of the size may be
                // the same memory, and must still come zeroed.
                std::memset(block, 0xA5, bytes);
                EXPECT_EQ(block[bytes - 1], 0xA5);
                ReleaseZeroedBlock(block, bytes);
            }
        }
    }
    ReleaseZeroedBlock(nullptr, kSpan);
}

TEST(ZeroedArray, HoldsZeroedValuesUntilReleasedAndRefusesWhatCannotFit)
{
    ZeroedArray<std::int32_t> values;
    EXPECT_EQ(values.size(), 0u);
    ASSERT_TRUE(values.Allocate(100000, BlockPages::AsWritten));
    ASSERT_EQ(values.size(), 100000u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], 0) << i;
        values[i] = static_cast<std::int32_t>(i);
    }
    EXPECT_EQ(values.data()[99999], 99999);
    ASSERT_TRUE(values.Allocate(3)) << "a second allocation gives the first back";
    EXPECT_EQ(values[2], 0);
    EXPECT_FALSE(values.Allocate(static_cast<std::size_t>(-1) / 2)) << "more bytes than there are addresses";
    EXPECT_EQ(values.size(), 0u);
    EXPECT_EQ(values.data(), nullptr);
    EXPECT_TRUE(values.Allocate(0));
    values.Release();
    EXPECT_EQ(values.size(), 0u);
}

#if defined(__linux__)

TEST(ZeroedBlock, ABlockOfPagesAsWrittenHoldsNoneUntilWritten)
{
    // Its pages come in on the threads that write them.
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t bytes = kSpan * 2 + 4095;
    auto* block = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes, BlockPages::AsWritten));
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    ASSERT_EQ(mincore(block, bytes, resident.data()), 0);
    for (const unsigned char r : resident) {
        ASSERT_EQ(r & 1, 0);
    }
    block[0] = 1;
    ASSERT_EQ(mincore(block, bytes, resident.data()), 0);
    EXPECT_EQ(resident[0] & 1, 1);
    ReleaseZeroedBlock(block, bytes);
}

// The address ranges the process has mapped.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> Mappings()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        fields >> std::hex >> start >> dash >> end;
        ranges.emplace_back(start, end);
    }
    return ranges;
}

TEST(ZeroedBlock, ALargeBlockIsNewMemoryOfItsOwnAndGoneWhenGivenBack)
{
    const long page = sysconf(_SC_PAGESIZE);
    for (const std::size_t bytes : kSizes) {
        if (bytes < kOwn) {
            continue;
        }
        SCOPED_TRACE(bytes);
        const auto before = Mappings();
        auto* block = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes));
        ASSERT_NE(block, nullptr);
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        // No byte of it lies in memory that was mapped before: it neither
        // reaches into a neighbour nor reuses anything.
        for (const auto& [from, to] : before) {
            EXPECT_FALSE(start < to && from < start + bytes) << std::hex << from << "-" << to;
        }
        if (bytes >= kSpan) {
            EXPECT_EQ(start % kSpan, 0u);
        }
        std::memset(block, 1, bytes);
        ReleaseZeroedBlock(block, bytes);
        // Every page of it is unmapped again.
        std::vector<unsigned char> resident((bytes + page - 1) / page);
        errno = 0;
        EXPECT_EQ(mincore(block, bytes, resident.data()), -1);
        EXPECT_EQ(errno, ENOMEM);
    }
}

#endif

}  // namespace
