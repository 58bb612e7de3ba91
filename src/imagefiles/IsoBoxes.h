// The box structure that HEIF and AVIF files share (ISO/IEC 14496-12): a
// file is a run of top-level boxes, each opening with its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Whether the size bytes of the file from start on are a whole run of
// top-level boxes: each box's size at least its header, none reaching past
// the end, no bytes left over, at most kMaxTopLevelBoxes of them. A file
// cut anywhere short (in its picture data too, which comes in the last box)
// is not, whatever its header says. A box of size 0, which runs to the end,
// ends the run. The stream's position is left anywhere.
inline constexpr int kMaxTopLevelBoxes = 1000;
bool IsoBoxesWhole(std::FILE* file, std::int64_t start, std::int64_t size);

// The output size of the primary image where it is derived from others, as
// a 'grid' of tiles or an 'iovl' overlay: the size its own description
// gives, which libheif makes the canvas before any tile is decoded, whatever
// the item's 'ispe' says. Read from the top-level 'meta' box (its 'iinf',
// 'iloc' and 'idat'). NotDerived where the item is a coded picture.
enum class DerivedImage { NotDerived, Sized, Unreadable };
DerivedImage DerivedImageSize(std::FILE* file, std::int64_t start, std::int64_t size, std::uint32_t itemId,
                              std::uint32_t& width, std::uint32_t& height);

// The primary item's id ('pitm') and the first bytes of its data (its
// first extent, at most maxBytes of it), from the top-level 'meta' box.
bool PrimaryItemStart(std::FILE* file, std::int64_t start, std::int64_t size, std::uint32_t& itemId,
                      std::vector<unsigned char>& data, std::size_t maxBytes);

// Whether every picture a derived image is made of ('dimg' references:
// a grid's tiles, an overlay's layers, the picture an 'iden' shows) is an
// image item of the file. libheif 1.15 stops the process on a reference to
// any other item.
bool ImageReferencesResolve(std::FILE* file, std::int64_t start, std::int64_t size);
