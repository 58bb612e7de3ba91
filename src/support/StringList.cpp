// The pool and index of the StringList.
#include "support/StringList.h"

#include <cstring>

namespace {

// Packs texts end to end in pool_, each with its terminator, while index_ holds the 1-based pool
// position where each one starts. Add writes to both, and Get goes back through PoolPosition to
// reach the address. Add refuses everything until Init has succeeded, and again after Reset.
constexpr std::uint32_t kIndexRecordBytes = sizeof(std::uint32_t);

}  // namespace

StringList::~StringList()
{
    Reset();
}

int StringList::Init(std::uint32_t records, std::uint32_t bytes)
{
    if (state_ == 1) {
        Reset();
    }
    if (!index_.Create(records, kIndexRecordBytes)) {
        return 0;
    }
    if (!pool_.Create(bytes, 1)) {
        index_.Empty();
        return 0;
    }
    // Set only once both arrays exist, so after a failed Init the list still refuses every Add.
    state_ = 1;
    count_ = 0;
    poolUsed_ = 0;
    return 1;
}

std::uint32_t StringList::Add(const char* text)
{
    if (state_ != 1 || text == nullptr) {
        return 0;
    }
    if (count_ >= index_.Count()) {
        // Summed in 64 bits so that a count past the 32-bit range is seen and refused instead of
        // wrapping round.
        const std::uint64_t grown = std::uint64_t{index_.Count()} + kIndexGrowth;
        if (grown > UINT32_MAX || !index_.Grow(static_cast<std::uint32_t>(grown))) {
            return 0;
        }
    }
    ++count_;
    const std::uint32_t noPosition = 0;
    if (!index_.Put(count_, &noPosition)) {
        --count_;
        return 0;
    }
    // A text longer than one growth step grows the pool by as many steps as
    // it needs, so it is never copied past the pool's end.
    const std::uint64_t needed = std::uint64_t{poolUsed_} + std::strlen(text) + 1;
    if (needed > pool_.Count()) {
        // Rounds up to whole steps: a pool of 100 bytes that needs 111 is 11 short, which makes
        // one step and a new size of 32868.
        const std::uint64_t steps = (needed - pool_.Count() + kPoolGrowth - 1) / kPoolGrowth;
        const std::uint64_t grown = pool_.Count() + steps * kPoolGrowth;
        if (grown > UINT32_MAX || !pool_.Grow(static_cast<std::uint32_t>(grown))) {
            --count_;
            return 0;
        }
    }
    // With an empty pool, "abc" goes to position 1 and uses 4 bytes, so the next text starts at 5.
    const std::uint32_t position = poolUsed_ + 1;
    std::memcpy(pool_.At(position), text, static_cast<std::size_t>(needed - poolUsed_));
    poolUsed_ = static_cast<std::uint32_t>(needed);
    index_.Put(count_, &position);
    return count_;
}

std::uint32_t StringList::PoolPosition(std::uint32_t index) const
{
    if (index == 0 || index > count_) {
        return 0;
    }
    std::uint32_t position = 0;
    index_.Get(index, &position);
    return position;
}

const char* StringList::Get(std::uint32_t index) const
{
    const std::uint32_t position = PoolPosition(index);
    if (position == 0) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(pool_.At(position));
}

void StringList::Reset()
{
    count_ = 0;
    poolUsed_ = 0;
    if (state_ == 1) {
        index_.Empty();
        pool_.Empty();
    }
    state_ = 0;
}
