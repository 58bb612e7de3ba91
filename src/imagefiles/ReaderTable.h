// The readers module's entry table. On Linux the HEIF, AVIF and JPEG XL
// readers (PhotoReaders.h) live in a module of their own
// (mosaira-readers.so), loaded the first time a file of those formats is
// read, so that the saver and the renderer start without loading libheif,
// libde265, libavif, libjxl and the codec libraries they bring with them.
#pragma once

#include <cstdint>
#include <cstdio>

class ColorImage;

struct PhotoReaderTable {
    int (*loadHeif)(std::FILE* file, ColorImage& image, int& orientation);
    int (*readHeifSize)(std::FILE* file, std::int32_t& width, std::int32_t& height);
    int (*loadAvif)(std::FILE* file, ColorImage& image, int& orientation);
    int (*readAvifSize)(std::FILE* file, std::int32_t& width, std::int32_t& height);
    int (*loadJxl)(std::FILE* file, ColorImage& image, int& orientation);
    int (*readJxlSize)(std::FILE* file, std::int32_t& width, std::int32_t& height);
};

inline constexpr char kReaderModuleName[] = "mosaira-readers.so";
inline constexpr char kReaderTableSymbol[] = "MosairaReaderTable";
