// Walking the top-level boxes of a HEIF or AVIF file by their headers.
#include "imagefiles/IsoBoxes.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

namespace {

// A 'meta' box larger than this is not read: a phone's holds a few
// kilobytes.
constexpr std::uint64_t kMaxMetaBytes = 4 << 20;

// A run of boxes held in memory, read from its start.
struct BoxReader {
    const unsigned char* at;
    const unsigned char* end;

    bool Has(std::uint64_t count) const { return static_cast<std::uint64_t>(end - at) >= count; }
    bool Take(int count, std::uint64_t& value)
    {
        if (count < 0 || count > 8 || !Has(static_cast<std::uint64_t>(count))) {
            return false;
        }
        value = BigEndian(at, count);
        at += count;
        return true;
    }
    // The next box's type and payload; false at the end or on a box that
    // does not fit.
    bool NextBox(char (&type)[4], BoxReader& payload)
    {
        std::uint64_t boxSize = 0;
        if (!Take(4, boxSize) || !Has(4)) {
            return false;
        }
        std::memcpy(type, at, 4);
        at += 4;
        std::uint64_t headerSize = kHeaderBytes;
        if (boxSize == 1) {
            if (!Take(8, boxSize)) {
                return false;
            }
            headerSize = kLargeHeaderBytes;
        } else if (boxSize == 0) {
            boxSize = static_cast<std::uint64_t>(end - at) + headerSize;
        }
        if (boxSize < headerSize || !Has(boxSize - headerSize)) {
            return false;
        }
        payload = {at, at + (boxSize - headerSize)};
        at = payload.end;
        return true;
    }
};

bool IsType(const char (&type)[4], const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// The payload of the top-level 'meta' box, read whole.
bool ReadMeta(std::FILE* file, std::int64_t start, std::int64_t size, std::vector<unsigned char>& meta,
              std::int64_t& metaAt)
{
    std::int64_t at = 0;
    for (int boxes = 0; boxes < kMaxTopLevelBoxes && size - at >= kHeaderBytes; ++boxes) {
        unsigned char header[kLargeHeaderBytes];
        if (!ReadAt(file, start + at, header, kHeaderBytes)) {
            return false;
        }
        std::uint64_t boxSize = BigEndian(header, 4);
        std::uint64_t headerSize = kHeaderBytes;
        if (boxSize == 1) {
            if (size - at < kLargeHeaderBytes || !ReadAt(file, start + at + kHeaderBytes, header + kHeaderBytes, 8)) {
                return false;
            }
            boxSize = BigEndian(header + kHeaderBytes, 8);
            headerSize = kLargeHeaderBytes;
        } else if (boxSize == 0) {
            boxSize = static_cast<std::uint64_t>(size - at);
        }
        if (boxSize < headerSize || boxSize > static_cast<std::uint64_t>(size - at)) {
            return false;
        }
        if (std::memcmp(header + 4, "meta", 4) == 0) {
            if (boxSize - headerSize > kMaxMetaBytes) {
                return false;
            }
            meta.resize(boxSize - headerSize);
            metaAt = at + static_cast<std::int64_t>(headerSize);
            return ReadAt(file, start + metaAt, meta.data(), meta.size());
        }
        at += static_cast<std::int64_t>(boxSize);
    }
    return false;
}

// The item's type from 'iinf' (its 'infe' entries of versions 2 and 3).
bool ItemType(BoxReader iinf, std::uint32_t itemId, char (&itemType)[4])
{
    std::uint64_t versionFlags = 0, count = 0;
    if (!iinf.Take(4, versionFlags) || !iinf.Take(versionFlags >> 24 == 0 ? 2 : 4, count)) {
        return false;
    }
    char type[4];
    BoxReader infe{nullptr, nullptr};
    while (iinf.NextBox(type, infe)) {
        std::uint64_t entryVersion = 0, id = 0, protection = 0;
        if (!IsType(type, "infe") || !infe.Take(4, versionFlags)) {
            continue;
        }
        entryVersion = versionFlags >> 24;
        if (entryVersion < 2 || !infe.Take(entryVersion == 2 ? 2 : 4, id) || !infe.Take(2, protection) ||
            !infe.Has(4)) {
            continue;
        }
        if (id == itemId) {
            std::memcpy(itemType, infe.at, 4);
            return true;
        }
    }
    return false;
}

// Where the item's data begins, from 'iloc': an offset in the file
// (construction method 0) or in the 'idat' payload (method 1).
bool ItemDataOffset(BoxReader iloc, std::uint32_t itemId, std::uint64_t& offset, std::uint64_t& length, int& method)
{
    std::uint64_t versionFlags = 0, sizes = 0, moreSizes = 0, count = 0;
    if (!iloc.Take(4, versionFlags) || !iloc.Take(1, sizes) || !iloc.Take(1, moreSizes)) {
        return false;
    }
    const int version = static_cast<int>(versionFlags >> 24);
    const int offsetSize = static_cast<int>(sizes >> 4), lengthSize = static_cast<int>(sizes & 15);
    const int baseOffsetSize = static_cast<int>(moreSizes >> 4);
    const int indexSize = version == 1 || version == 2 ? static_cast<int>(moreSizes & 15) : 0;
    if (version > 2 || !iloc.Take(version < 2 ? 2 : 4, count)) {
        return false;
    }
    for (std::uint64_t item = 0; item < count; ++item) {
        std::uint64_t id = 0, construction = 0, reference = 0, base = 0, extents = 0;
        if (!iloc.Take(version < 2 ? 2 : 4, id) || (version >= 1 && !iloc.Take(2, construction)) ||
            !iloc.Take(2, reference) || !iloc.Take(baseOffsetSize, base) || !iloc.Take(2, extents)) {
            return false;
        }
        for (std::uint64_t extent = 0; extent < extents; ++extent) {
            std::uint64_t index = 0, extentOffset = 0, extentLength = 0;
            if (!iloc.Take(indexSize, index) || !iloc.Take(offsetSize, extentOffset) ||
                !iloc.Take(lengthSize, extentLength)) {
                return false;
            }
            if (id == itemId && extent == 0) {
                offset = base + extentOffset;
                length = extentLength;
                method = static_cast<int>(construction & 15);
                return reference == 0 && (method == 0 || method == 1);
            }
        }
    }
    return false;
}

// The top-level 'meta' box read whole, with the boxes the item lookups use.
struct MetaBox {
    std::vector<unsigned char> bytes;
    std::int64_t at = 0;  // where its payload starts in the file
    BoxReader iinf{nullptr, nullptr}, iloc{nullptr, nullptr}, idat{nullptr, nullptr}, pitm{nullptr, nullptr};
    BoxReader iref{nullptr, nullptr};

    bool Read(std::FILE* file, std::int64_t start, std::int64_t size)
    {
        if (!ReadMeta(file, start, size, bytes, at)) {
            return false;
        }
        BoxReader boxes{bytes.data(), bytes.data() + bytes.size()};
        std::uint64_t versionFlags = 0;
        if (!boxes.Take(4, versionFlags)) {
            return false;
        }
        char type[4];
        BoxReader payload{nullptr, nullptr};
        while (boxes.NextBox(type, payload)) {
            if (IsType(type, "iinf")) {
                iinf = payload;
            } else if (IsType(type, "iloc")) {
                iloc = payload;
            } else if (IsType(type, "idat")) {
                idat = payload;
            } else if (IsType(type, "pitm")) {
                pitm = payload;
            } else if (IsType(type, "iref")) {
                iref = payload;
            }
        }
        return true;
    }

    // Where the item's data (its first extent) lies in the file.
    bool ItemData(std::uint32_t itemId, std::int64_t fileSize, std::uint64_t& offset, std::uint64_t& length) const
    {
        int method = 0;
        if (iloc.at == nullptr || !ItemDataOffset(iloc, itemId, offset, length, method)) {
            return false;
        }
        if (method == 1) {
            // In the 'idat' payload.
            const std::uint64_t idatBytes = idat.at != nullptr ? static_cast<std::uint64_t>(idat.end - idat.at) : 0;
            if (idat.at == nullptr || offset > idatBytes) {
                return false;
            }
            length = std::min(length == 0 ? idatBytes - offset : length, idatBytes - offset);
            offset += static_cast<std::uint64_t>(at + (idat.at - bytes.data()));
            return true;
        }
        if (offset > static_cast<std::uint64_t>(fileSize)) {
            return false;
        }
        // A length of 0 is the rest of the file.
        const std::uint64_t rest = static_cast<std::uint64_t>(fileSize) - offset;
        length = length == 0 ? rest : std::min(length, rest);
        return true;
    }
};

}  // namespace

DerivedImage DerivedImageSize(std::FILE* file, std::int64_t start, std::int64_t size, std::uint32_t itemId,
                              std::uint32_t& width, std::uint32_t& height)
{
    MetaBox meta;
    if (!meta.Read(file, start, size)) {
        return DerivedImage::Unreadable;
    }
    char itemType[4];
    if (meta.iinf.at == nullptr || !ItemType(meta.iinf, itemId, itemType)) {
        return DerivedImage::Unreadable;
    }
    // A grid: version, flags, rows - 1, columns - 1, then the size. An
    // overlay: version, flags, four 16-bit fill values, then the size. The
    // size's fields are 32 bits where the flags' low bit is set, else 16.
    const bool grid = IsType(itemType, "grid");
    if (!grid && !IsType(itemType, "iovl")) {
        return DerivedImage::NotDerived;
    }
    std::uint64_t offset = 0, length = 0;
    if (!meta.ItemData(itemId, size, offset, length)) {
        return DerivedImage::Unreadable;
    }
    const std::uint64_t sizeAt = grid ? 4 : 10;
    unsigned char description[18] = {};
    const std::uint64_t held = std::min<std::uint64_t>(sizeof description, length);
    if (!ReadAt(file, start + static_cast<std::int64_t>(offset), description, held)) {
        return DerivedImage::Unreadable;
    }
    const int fieldBytes = held >= 2 && (description[1] & 1) != 0 ? 4 : 2;
    if (held < sizeAt + 2 * fieldBytes) {
        return DerivedImage::Unreadable;
    }
    width = static_cast<std::uint32_t>(BigEndian(description + sizeAt, fieldBytes));
    height = static_cast<std::uint32_t>(BigEndian(description + sizeAt + fieldBytes, fieldBytes));
    return DerivedImage::Sized;
}

bool PrimaryItemStart(std::FILE* file, std::int64_t start, std::int64_t size, std::uint32_t& itemId,
                      std::vector<unsigned char>& data, std::size_t maxBytes)
{
    MetaBox meta;
    BoxReader pitm{nullptr, nullptr};
    std::uint64_t versionFlags = 0, id = 0;
    if (!meta.Read(file, start, size) || (pitm = meta.pitm).at == nullptr || !pitm.Take(4, versionFlags) ||
        !pitm.Take(versionFlags >> 24 == 0 ? 2 : 4, id)) {
        return false;
    }
    std::uint64_t offset = 0, length = 0;
    if (!meta.ItemData(static_cast<std::uint32_t>(id), size, offset, length)) {
        return false;
    }
    itemId = static_cast<std::uint32_t>(id);
    data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, maxBytes)));
    return data.empty() || ReadAt(file, start + static_cast<std::int64_t>(offset), data.data(), data.size());
}

bool ImageReferencesResolve(std::FILE* file, std::int64_t start, std::int64_t size)
{
    MetaBox meta;
    if (!meta.Read(file, start, size)) {
        return false;
    }
    if (meta.iref.at == nullptr) {
        return true;
    }
    BoxReader iref = meta.iref;
    std::uint64_t versionFlags = 0;
    if (!iref.Take(4, versionFlags) || meta.iinf.at == nullptr) {
        return false;
    }
    const int idBytes = versionFlags >> 24 == 0 ? 2 : 4;
    char type[4];
    BoxReader reference{nullptr, nullptr};
    while (iref.NextBox(type, reference)) {
        if (!IsType(type, "dimg")) {
            continue;
        }
        std::uint64_t from = 0, count = 0;
        if (!reference.Take(idBytes, from) || !reference.Take(2, count)) {
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t to = 0;
            char itemType[4];
            if (!reference.Take(idBytes, to) || !ItemType(meta.iinf, static_cast<std::uint32_t>(to), itemType)) {
                return false;
            }
            bool image = false;
            for (const char* kind : {"hvc1", "av01", "grid", "iden", "iovl", "jpeg"}) {
                image = image || IsType(itemType, kind);
            }
            if (!image) {
                return false;
            }
        }
    }
    return true;
}
