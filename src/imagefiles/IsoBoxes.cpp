// Walking the top-level boxes of a HEIF or AVIF file by their headers.
#include "imagefiles/IsoBoxes.h"

#include <sys/types.h>

namespace {

constexpr int kHeaderBytes = 8;
constexpr int kLargeHeaderBytes = 16;

std::uint64_t BigEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

bool ReadAt(std::FILE* file, std::int64_t offset, unsigned char* bytes, std::size_t count)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

}  // namespace

bool IsoBoxesWhole(std::FILE* file, std::int64_t start, std::int64_t size)
{
    std::int64_t at = 0;
    for (int boxes = 0; boxes < kMaxTopLevelBoxes; ++boxes) {
        if (at == size) {
            return boxes > 0;
        }
        if (size - at < kHeaderBytes) {
            return false;
        }
        unsigned char header[kLargeHeaderBytes];
        if (!ReadAt(file, start + at, header, kHeaderBytes)) {
            return false;
        }
        std::uint64_t boxSize = BigEndian(header, 4);
        std::uint64_t headerSize = kHeaderBytes;
        if (boxSize == 0) {
            return true;
        }
        if (boxSize == 1) {
            if (size - at < kLargeHeaderBytes || !ReadAt(file, start + at + kHeaderBytes, header + kHeaderBytes, 8)) {
                return false;
            }
            boxSize = BigEndian(header + kHeaderBytes, 8);
            headerSize = kLargeHeaderBytes;
        }
        if (boxSize < headerSize || boxSize > static_cast<std::uint64_t>(size - at)) {
            return false;
        }
        at += static_cast<std::int64_t>(boxSize);
    }
    return false;
}
