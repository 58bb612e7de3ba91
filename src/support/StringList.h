// A list of texts kept in one growing character pool and found through a
// 1-based index of pool positions; both are RecordArrays that grow in large
// fixed steps. Texts are only ever added, and the list is emptied whole.
#pragma once

#include "support/RecordArray.h"

#include <cstdint>

class StringList {
public:
    static constexpr std::uint32_t kIndexGrowth = 32768;
    static constexpr std::uint32_t kPoolGrowth = 32768;

    StringList() = default;
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // Room for records texts in a pool of bytes bytes.
    int Init(std::uint32_t records, std::uint32_t bytes);
    // The new text's 1-based index, or 0 (no storage, no memory).
    std::uint32_t Add(const char* text);
    // The text's address inside the pool, valid until the next Add or Reset;
    // nullptr for an index out of range.
    const char* Get(std::uint32_t index) const;
    std::uint32_t Count() const { return count_; }
    std::uint32_t PoolUsed() const { return poolUsed_; }
    // 1-based pool position of a text, 0 when out of range.
    std::uint32_t PoolPosition(std::uint32_t index) const;
    void Reset();

private:
    int state_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t poolUsed_ = 0;
    RecordArray index_;
    RecordArray pool_;
};
