// The StringList: pool positions, growth of the index and of the pool.
#include "support/StringList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a StringList through its life: Init gives it storage, Add returns 1-based numbers, Get
// reads texts back by number, and Reset takes the storage away until the next Init. Each test
// builds its own list, so no state passes between them.
TEST(StringList, FreshListHasNoTexts)
{
    StringList list;
    ASSERT_EQ(list.Init(1024, 32768), 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.Get(1), nullptr);
}

TEST(StringList, TextsFollowEachOtherInThePool)
{
    StringList list;
    ASSERT_EQ(list.Init(4, 64), 1);
    EXPECT_EQ(list.Add("a"), 1u);
    EXPECT_EQ(list.Add("bc"), 2u);
    EXPECT_EQ(list.Add(""), 3u);
    EXPECT_EQ(list.Count(), 3u);
    // Positions also count from 1, and each text takes its length plus a terminator: "a" fills 1
    // and 2, "bc" 3 to 5, the empty text 6.
    EXPECT_EQ(list.PoolPosition(1), 1u);
    EXPECT_EQ(list.PoolPosition(2), 3u);
    EXPECT_EQ(list.PoolPosition(3), 6u);
    EXPECT_EQ(list.PoolUsed(), 6u);
    EXPECT_STREQ(list.Get(2), "bc");
    EXPECT_STREQ(list.Get(3), "");
    EXPECT_EQ(list.Get(4), nullptr);
}

TEST(StringList, IndexGrowsByItsStepAndKeepsEarlierTexts)
{
    StringList list;
    ASSERT_EQ(list.Init(1024, 32768), 1);
    // The 1025th text is one more than Init's first argument. With terminators all of them take
    // 4018 bytes, well under 32768, so only the index has to grow.
    for (int i = 1; i <= 1025; ++i) {
        ASSERT_EQ(list.Add(std::to_string(i).c_str()), static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(list.Count(), 1025u);
    for (int i : {1, 512, 1024, 1025}) {
        EXPECT_EQ(std::string(list.Get(static_cast<std::uint32_t>(i))), std::to_string(i));
    }
}

TEST(StringList, PoolGrowsForTextsOfAnyLength)
{
    StringList list;
    ASSERT_EQ(list.Init(8, 16), 1);
    ASSERT_EQ(list.Add("0123456789"), 1u);
    // Past the pool's end: one growth step.
    ASSERT_EQ(list.Add("abcdefghij"), 2u);
    // Longer than a whole step: as many steps as it needs.
    const std::string longText(3 * StringList::kPoolGrowth + 5, 'x');
    ASSERT_EQ(list.Add(longText.c_str()), 3u);
    EXPECT_EQ(list.Get(3), longText);
    EXPECT_STREQ(list.Get(1), "0123456789");
    EXPECT_STREQ(list.Get(2), "abcdefghij");
    // 22 is two texts of ten characters with their terminators; the last 1 is the long text's
    // terminator.
    EXPECT_EQ(list.PoolUsed(), 22u + longText.size() + 1);
}

TEST(StringList, WithoutStorageNothingIsAdded)
{
    StringList never;
    EXPECT_EQ(never.Add("a"), 0u);
    never.Reset();  // only zeroes the counters
    EXPECT_EQ(never.Count(), 0u);

    StringList refused;
    // A zero for either size makes Init fail, and Add then reports 0, which is never a valid
    // number.
    EXPECT_EQ(refused.Init(0, 100), 0);
    EXPECT_EQ(refused.Add("a"), 0u);
    EXPECT_EQ(refused.Init(10, 0), 0);
    EXPECT_EQ(refused.Add("a"), 0u);
}

TEST(StringList, ResetEmptiesAndInitStartsAgain)
{
    StringList list;
    ASSERT_EQ(list.Init(4, 64), 1);
    list.Add("one");
    list.Reset();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Add("two"), 0u);
    ASSERT_EQ(list.Init(4, 64), 1);
    // Numbering restarts at 1, with nothing left of "one".
    EXPECT_EQ(list.Add("three"), 1u);
    EXPECT_STREQ(list.Get(1), "three");
    // Init on a live list resets it first.
    ASSERT_EQ(list.Init(4, 64), 1);
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
