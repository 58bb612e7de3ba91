// The BMP reader, and its building blocks.
#pragma once

#include <cstdint>
#include <cstdio>

class ColorImage;

// Reads an uncompressed BMP file into the image: its rows as stored, at the
// file's bit count, with the file's palette for 8 bits and less. 0 for a
// file that cannot be read whole or claims a size beyond the readers' limit
// (PictureLimits.h), and for a null image.
int LoadBmp(const char* path, ColorImage* image);

inline constexpr int kBmpFileHeaderBytes = 14;
inline constexpr int kBmpInfoHeaderBytes = 40;
inline constexpr int kBmpPaletteOffset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

// The two headers as raw file bytes, with the few fields the reader uses.
struct BmpFileHeader {
    std::uint8_t bytes[kBmpFileHeaderBytes];
    std::int32_t OffBits() const;
};

struct BmpInfoHeader {
    std::uint8_t bytes[kBmpInfoHeaderBytes];
    std::int32_t Width() const;
    std::int32_t Height() const;
    std::uint16_t BitCount() const;
    std::uint32_t ClrUsed() const;
};

// 1 when the path can be opened for reading; the file is closed again.
int FileExists(const char* path);
// 1 only when all count bytes arrived; a count of 0 succeeds.
int ReadExact(std::FILE* file, void* buffer, std::int64_t count);
// 14 bytes of file header, then 40 of info header, from the current position.
int ReadBmpHeaders(std::FILE* file, BmpFileHeader& fileHeader, BmpInfoHeader& infoHeader);
// A row of the given bit length rounded up to whole 4-byte words.
std::int32_t BmpRowBytes(std::int32_t bits);
