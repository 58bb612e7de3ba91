#include "support/ZeroedBlock.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on a block is a mapping of its own, filled in one call.
constexpr std::size_t kOwnMappingBytes = std::size_t{256} << 10;
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kOwnMappings = true;
#else
constexpr bool kOwnMappings = false;
#endif

}  // namespace

void* AllocateZeroedBlock(std::size_t bytes, BlockPages pages)
{
    if (!kOwnMappings || bytes < kOwnMappingBytes) {
        return std::calloc(bytes, 1);
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes > SIZE_MAX - kHugePage) {
        return nullptr;
    }
    // For a block of huge pages, one huge page more than needed, then the
    // ends cut off so that the block starts on a boundary.
    const std::size_t mapped = bytes >= kHugePage ? bytes + kHugePage : bytes;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t aligned = bytes >= kHugePage ? (start + kHugePage - 1) & ~(kHugePage - 1) : start;
    const std::uintptr_t end = start + mapped;
    const std::uintptr_t kept = aligned + ((bytes + 4095) & ~std::size_t{4095});
    if (aligned > start) {
        munmap(region, aligned - start);
    }
    if (end > kept) {
        munmap(reinterpret_cast<void*>(kept), end - kept);
    }
    void* block = reinterpret_cast<void*>(aligned);
    if (bytes >= kHugePage) {
        madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    }
    // A block written whole soon after (pixels decoded, copied or cleared
    // into the whole plane) is filled in one call, at a fraction of the
    // cost of a fault a page. Kernels before 5.14 refuse, and the pages come
    // one fault at a time.
    if (pages == BlockPages::AtOnce) {
        madvise(block, bytes, MADV_POPULATE_WRITE);
    }
    return block;
#else
    (void)pages;
    return nullptr;
#endif
}

void ReleaseZeroedBlock(void* block, std::size_t bytes)
{
    if (block == nullptr) {
        return;
    }
    if (!kOwnMappings || bytes < kOwnMappingBytes) {
        std::free(block);
        return;
    }
#if defined(__linux__)
    munmap(block, bytes);
#endif
}
