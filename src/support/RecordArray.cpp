// The growable record array under the image catalogue's string list and the
// cell grid of the reveal cycle.
#include "support/RecordArray.h"

#include "support/CheckedSize.h"
#include "support/ZeroedBlock.h"

#include <cstdlib>
#include <cstring>

namespace {

// Records are at most 65535 bytes; the upper bits of a passed size are noise.
constexpr std::uint32_t kRecordSizeMask = 0xFFFF;

}  // namespace

RecordArray::~RecordArray()
{
    Empty();
}

int RecordArray::Create(std::uint32_t count, std::uint32_t recordSize)
{
    const std::uint32_t size = recordSize & kRecordSizeMask;
    // Arguments that can never describe an array leave a created one alone.
    if (size == 0 || count == 0) {
        return 0;
    }
    Empty();
    std::uint64_t bytes = 0;
    if (!CheckedMultiply(count, size, kMaxUnsigned32, bytes)) {
        return 0;
    }
    // Every user writes a record before reading it; the block comes zeroed
    // all the same, and a large one (a screen's cell grid) filled in one call.
    auto* records = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes));
    if (records == nullptr) {
        return 0;
    }
    records_ = records;
    recordSize_ = size;
    count_ = count;
    return 1;
}

void RecordArray::Empty()
{
    ReleaseZeroedBlock(records_, std::size_t{count_} * recordSize_);
    records_ = nullptr;
    count_ = 0;
}

int RecordArray::Get(std::uint32_t index, void* destination) const
{
    const std::uint8_t* record = At(index);
    if (record == nullptr) {
        return 0;
    }
    std::memcpy(destination, record, recordSize_);
    return 1;
}

int RecordArray::Put(std::uint32_t index, const void* source)
{
    std::uint8_t* record = At(index);
    if (record == nullptr) {
        return 0;
    }
    std::memcpy(record, source, recordSize_);
    return 1;
}

std::uint8_t* RecordArray::At(std::uint32_t index)
{
    return const_cast<std::uint8_t*>(static_cast<const RecordArray*>(this)->At(index));
}

const std::uint8_t* RecordArray::At(std::uint32_t index) const
{
    if (index == 0 || index > count_) {
        return nullptr;
    }
    return records_ + std::size_t{index - 1} * recordSize_;
}

int RecordArray::Grow(std::uint32_t newCount)
{
    // The array never shrinks, and an array never created has no record size
    // to grow with.
    if (records_ == nullptr || newCount == 0 || newCount <= count_) {
        return 0;
    }
    std::uint64_t bytes = 0;
    if (!CheckedMultiply(newCount, recordSize_, kMaxUnsigned32, bytes)) {
        return 0;
    }
    auto* records = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes));
    if (records == nullptr) {
        return 0;
    }
    std::memcpy(records, records_, std::size_t{count_} * recordSize_);
    ReleaseZeroedBlock(records_, std::size_t{count_} * recordSize_);
    records_ = records;
    count_ = newCount;
    return 1;
}
