// Zeroed blocks: every byte zero and writable at sizes on both sides of the
// huge-page span, also when the memory comes back after being dirtied, and
// given back with the size it was asked for.
#include "support/ZeroedBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kSpan = std::size_t{2} << 20;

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
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kSpan - 1, kSpan, kSpan + 1,
                                    kSpan * 2 + 4095, std::size_t{6220800}}) {
        SCOPED_TRACE(bytes);
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(AllZero(block, bytes));
            // Dirtied and freed: the next block of the size may be the same
            // memory, and must still come zeroed.
            std::memset(block, 0xA5, bytes);
            EXPECT_EQ(block[bytes - 1], 0xA5);
            ReleaseZeroedBlock(block, bytes);
        }
    }
    ReleaseZeroedBlock(nullptr, kSpan);
}

}  // namespace
