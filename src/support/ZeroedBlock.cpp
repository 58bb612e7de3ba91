#include "support/ZeroedBlock.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* AllocateZeroedBlock(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes >= kHugePage) {
        // glibc's aligned_alloc takes any size and the block is freed with
        // free; only whole spans inside the block are advised, so no byte
        // beyond it is ever backed for it.
        void* block = std::aligned_alloc(kHugePage, bytes);
        if (block != nullptr) {
            madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
            std::memset(block, 0, bytes);
            return block;
        }
    }
#endif
    return std::calloc(bytes, 1);
}
