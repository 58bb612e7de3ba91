// Zeroed blocks for pixel planes. A plane of a screen's size is faulted in
// page by page as it is first written: some six hundred faults for a
// 1024 x 768 picture of 24 bits, slower than decoding it. On Linux a block
// of 256 KB or more is a mapping of its own, zero as the kernel gives it and
// filled in one call; one of 2 MB or more starts on a 2 MB boundary and its
// whole 2 MB spans are offered for huge pages, each faulted in at once.
// Smaller blocks, and every block elsewhere, are ordinary memory.
#pragma once

#include <cstddef>

// bytes zeroed bytes, or nullptr when there is no memory for them.
void* AllocateZeroedBlock(std::size_t bytes);

// Gives back a block from AllocateZeroedBlock, with the size it was asked
// for; nullptr is ignored.
void ReleaseZeroedBlock(void* block, std::size_t bytes);
