// Uncompressed Windows bitmaps into a ColorImage. The reader looks at five
// header fields only (offset of the rows, width, height, bit count, palette
// size): anything with plausible values there is read as uncompressed rows,
// stored bottom-up from the row offset.
#include "imagefiles/BmpReader.h"

#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"
#include "support/CheckedSize.h"
#include "support/SjisText.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPathBufferBytes = 512;
constexpr std::uint32_t kMaxPaletteEntries = ColorImage::kPaletteEntries;
constexpr std::uint16_t kMaxPalettedDepth = 8;
constexpr std::uint64_t kBitsPerWord = 32;
constexpr std::uint64_t kBytesPerWord = 4;
// Sizes beyond this cannot describe a file (off_t is signed 64-bit).
constexpr std::uint64_t kMaxFileBytes = std::numeric_limits<std::int64_t>::max();

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A path of blanks only is refused before the file system is asked.
std::FILE* OpenBmp(const char* path)
{
    char trimmed[kPathBufferBytes];
    if (path == nullptr || std::strlen(path) >= sizeof trimmed) {
        return nullptr;
    }
    std::strcpy(trimmed, path);
    if (SjisTrim(trimmed)[0] == '\0') {
        return nullptr;
    }
    return OpenFileForReading(path);
}

// Whether the file holds at least `bytes` bytes, so that a tiny file claiming
// a huge picture is refused before the image is allocated.
bool FileHolds(std::FILE* file, std::int64_t bytes)
{
    return OpenFileSize(file) >= bytes;
}

}  // namespace

std::int32_t BmpFileHeader::OffBits() const
{
    return static_cast<std::int32_t>(ReadLe32(bytes + 10));
}

std::int32_t BmpInfoHeader::Width() const
{
    return static_cast<std::int32_t>(ReadLe32(bytes + 4));
}

std::int32_t BmpInfoHeader::Height() const
{
    return static_cast<std::int32_t>(ReadLe32(bytes + 8));
}

std::uint16_t BmpInfoHeader::BitCount() const
{
    return static_cast<std::uint16_t>(bytes[14] | bytes[15] << 8);
}

std::uint32_t BmpInfoHeader::ClrUsed() const
{
    return ReadLe32(bytes + 32);
}

int FileExists(const char* path)
{
    std::FILE* file = OpenBmp(path);
    if (file == nullptr) {
        return 0;
    }
    std::fclose(file);
    return 1;
}

int ReadExact(std::FILE* file, void* buffer, std::int64_t count)
{
    if (count < 0) {
        return 0;
    }
    if (count == 0) {
        return 1;
    }
    return std::fread(buffer, 1, static_cast<std::size_t>(count), file) == static_cast<std::size_t>(count) ? 1 : 0;
}

int ReadBmpHeaders(std::FILE* file, BmpFileHeader& fileHeader, BmpInfoHeader& infoHeader)
{
    if (file == nullptr) {
        return 0;
    }
    return ReadExact(file, fileHeader.bytes, kBmpFileHeaderBytes) &&
           ReadExact(file, infoHeader.bytes, kBmpInfoHeaderBytes);
}

std::int32_t BmpRowBytes(std::int32_t bits)
{
    // Computed wide so that a bit length near the 32-bit limit cannot wrap.
    if (bits <= 0) {
        return 0;
    }
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(bits) + kBitsPerWord - 1) / kBitsPerWord *
                                     kBytesPerWord);
}

int LoadBmp(const char* path, ColorImage* image)
{
    if (image == nullptr || !FileExists(path)) {
        return 0;
    }
    BmpFileHeader fileHeader;
    BmpInfoHeader infoHeader;
    {
        std::FILE* file = OpenBmp(path);
        if (file == nullptr) {
            return 0;
        }
        const int read = ReadBmpHeaders(file, fileHeader, infoHeader);
        std::fclose(file);
        if (!read) {
            return 0;
        }
    }
    std::FILE* file = OpenBmp(path);
    if (file == nullptr) {
        return 0;
    }
    const auto fail = [file]() {
        std::fclose(file);
        return 0;
    };

    const std::int32_t width = infoHeader.Width();
    const std::int32_t height = infoHeader.Height();
    const std::uint16_t bitCount = infoHeader.BitCount();
    const bool paletted = bitCount <= kMaxPalettedDepth;
    const std::uint32_t paletteCount = infoHeader.ClrUsed() == 0 ? kMaxPaletteEntries : infoHeader.ClrUsed();
    if (paletted && paletteCount > kMaxPaletteEntries) {
        return fail();
    }
    // A picture beyond the pixel limit, and rows that the file cannot hold
    // (which would fail the load anyway), are refused before the image is
    // allocated. Every size here is exact: the header's fields are taken as
    // unsigned values and multiplied through the checked helpers.
    const std::int64_t offBits = fileHeader.OffBits();
    std::uint64_t rowBytes = 0;
    if (width > 0 && height > 0) {
        if (!PictureSizeAllowed(width, height) || offBits < 0) {
            return fail();
        }
        std::uint64_t rowBits = 0;
        std::uint64_t end = 0;
        if (!CheckedMultiplyAdd(static_cast<std::uint64_t>(width), bitCount, kBitsPerWord - 1, kMaxFileBytes,
                                rowBits) ||
            !CheckedMultiplyAdd(rowBits / kBitsPerWord * kBytesPerWord, static_cast<std::uint64_t>(height),
                                static_cast<std::uint64_t>(offBits), kMaxFileBytes, end) ||
            !FileHolds(file, static_cast<std::int64_t>(end))) {
            return fail();
        }
        rowBytes = rowBits / kBitsPerWord * kBytesPerWord;
    }

    if (!image->Create(width, height, bitCount)) {
        return fail();
    }
    image->SetPaletteCount(0);
    if (paletted) {
        if (!ReadBmpHeaders(file, fileHeader, infoHeader)) {
            return fail();
        }
        image->SetPaletteCount(static_cast<int>(paletteCount));
        if (!ReadExact(file, image->PaletteStorage(), std::int64_t{paletteCount} * ColorImage::kPaletteEntryBytes)) {
            return fail();
        }
    }
    if (std::fseek(file, offBits, SEEK_SET) != 0) {
        return fail();
    }
    for (std::int32_t i = 0; i < image->Height(); ++i) {
        if (!ReadExact(file, image->RowAddress(image->Height() - 1 - i), static_cast<std::int64_t>(rowBytes))) {
            return fail();
        }
    }
    std::fclose(file);
    return 1;
}
