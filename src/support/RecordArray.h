// A growable array of fixed-size records, indexed from 1.
//
// Records are copied in and out by value or reached by address. Neither
// creation nor growth clears memory: a record's content is undefined until it
// is written. Every operation is silent: a refused request returns 0 (or
// nullptr) and changes nothing unless stated.
#pragma once

#include <cstdint>

class RecordArray {
public:
    RecordArray() = default;
    ~RecordArray();
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    // Only the low 16 bits of recordSize are used. Refused (array untouched)
    // when they are 0 or count is 0; refused (array left empty) when
    // count x record size does not fit in 32 bits or memory runs out.
    int Create(std::uint32_t count, std::uint32_t recordSize);
    // Frees the block; count becomes 0, the record size stays.
    void Empty();
    int Get(std::uint32_t index, void* destination) const;
    int Put(std::uint32_t index, const void* source);
    // Address of record index, or nullptr when index is 0 or above the count.
    std::uint8_t* At(std::uint32_t index);
    const std::uint8_t* At(std::uint32_t index) const;
    // Enlarges to newCount records, keeping the existing ones. Addresses from
    // At() are invalid afterwards. On failure the array is unchanged.
    int Grow(std::uint32_t newCount);
    std::uint32_t Count() const { return count_; }
    std::uint32_t RecordSize() const { return recordSize_; }

private:
    std::uint32_t recordSize_ = 0;
    std::uint32_t count_ = 0;
    std::uint8_t* records_ = nullptr;
};
