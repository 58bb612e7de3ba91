// The on-disk glyph atlas: its key, its exact layout, and reading and
// writing it without trusting what is found on disk.
#include "rain/GlyphAtlasCache.h"

#include "rain/FrameDriver.h"
#include "rain/GlyphCodes.h"
#include "rain/TextStamping.h"

#include <cstdlib>
#include <cstring>

#include "platform/CacheFiles.h"

namespace {

// Compared byte for byte before anything else is parsed, so a file that starts differently is
// rejected at once.
constexpr char kMagic[8] = {'M', 'O', 'S', 'A', 'T', 'L', 'S', '1'};
constexpr std::uint32_t kMaxKeyBytes = 4096;
// Whole bytes per mask row, rounded up: a width of 12 gives (12 + 7) / 8 = 2, and 16 such rows
// make a mask of 32 bytes.
constexpr int kMaskStride = (kMaskWidth + 7) / 8;
constexpr int kMaskBytes = kMaskStride * kMaskHeight;
// Larger than any file of this layout: nothing bigger is read.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The glyph codes in the atlas's order, as BuildGlyphAtlas fills them.
std::vector<std::uint8_t> CodeTable()
{
    std::vector<std::uint8_t> codes(std::begin(kGlyphPunctuation), std::end(kGlyphPunctuation));
    for (const GlyphCodeRange& range : kGlyphRanges) {
        // The counter is an int because a byte counter could never pass a range that ended at
        // 0xFF.
        for (int code = range.first; code <= range.last; ++code) {
            codes.push_back(static_cast<std::uint8_t>(code));
        }
    }
    return codes;
}

std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        // The product wraps modulo 2^32, which is well defined for this unsigned type and part of
        // the hash.
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // Shifting out the low byte first fixes the order whatever the processor's own: 16 becomes
        // 10 00 00 00 in hexadecimal.
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Reads the fields in order; any read past the end fails for good.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool U32(std::uint32_t& value)
    {
        if (!Fits(4)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
        }
        at_ += 4;
        return true;
    }
    // The result points into the vector given to the constructor rather than to a copy, so that
    // vector must outlive it and not be resized meanwhile.
    const std::uint8_t* Bytes(std::size_t count)
    {
        if (!Fits(count)) {
            return nullptr;
        }
        const std::uint8_t* start = bytes_.data() + at_;
        at_ += count;
        return start;
    }
    std::size_t At() const { return at_; }

private:
    // at_ advances only after this test succeeds, so it never exceeds the size and the subtraction
    // cannot wrap. Testing at_ + count instead could overflow for a huge count.
    bool Fits(std::size_t count) const { return count <= bytes_.size() - at_; }
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeGlyphAtlas(const GlyphAtlas& atlas, const std::string& key)
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutU32(out, static_cast<std::uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    PutU32(out, static_cast<std::uint32_t>(atlas.count));
    out.insert(out.end(), atlas.codes, atlas.codes + atlas.count);
    PutU32(out, kMaskWidth);
    PutU32(out, kMaskHeight);
    PutU32(out, kMaskStride);
    for (int i = 0; i < atlas.count; ++i) {
        const BitPlane& mask = atlas.masks[i];
        // Tested before the copy below, which reads 32 bytes straight from the storage and relies
        // on this exact stride.
        if (mask.Storage() == nullptr || mask.PlaneWidth() != kMaskWidth || mask.PlaneHeight() != kMaskHeight ||
            mask.PlaneStride() != kMaskStride) {
            return {};  // an atlas with a missing mask is not kept
        }
        out.insert(out.end(), mask.Storage(), mask.Storage() + kMaskBytes);
    }
    // The hash is computed before PutU32 appends anything, so it covers all the bytes so far and
    // not itself.
    PutU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

bool DecodeGlyphAtlas(const std::vector<std::uint8_t>& bytes, const std::string& key, GlyphAtlas& atlas)
{
    // The length test has to come first: it keeps the magic comparison and the size() - 4 below
    // within the data.
    if (bytes.size() < sizeof kMagic + 4 || bytes.size() > kMaxFileBytes ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    // The checksum first: it covers everything else.
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        stored |= static_cast<std::uint32_t>(bytes[bytes.size() - 4 + i]) << (8 * i);
    }
    if (Fnv1a(bytes.data(), bytes.size() - 4) != stored) {
        return false;
    }
    Reader reader(bytes);
    reader.Bytes(sizeof kMagic);
    std::uint32_t keyLength = 0;
    // Equal lengths are required before the memcmp below, which would otherwise read past the end
    // of key.
    if (!reader.U32(keyLength) || keyLength > kMaxKeyBytes || keyLength != key.size()) {
        return false;
    }
    const std::uint8_t* keyBytes = reader.Bytes(keyLength);
    if (keyBytes == nullptr || std::memcmp(keyBytes, key.data(), keyLength) != 0) {
        return false;
    }
    const std::vector<std::uint8_t> table = CodeTable();
    std::uint32_t count = 0;
    // This pins the count to the table's 104, which bounds the comparison with the table and keeps
    // the later size products small.
    if (!reader.U32(count) || count != table.size()) {
        return false;
    }
    const std::uint8_t* codes = reader.Bytes(count);
    if (codes == nullptr || std::memcmp(codes, table.data(), count) != 0) {
        return false;
    }
    std::uint32_t width = 0, height = 0, stride = 0;
    if (!reader.U32(width) || !reader.U32(height) || !reader.U32(stride) || width != kMaskWidth ||
        height != kMaskHeight || stride != kMaskStride) {
        return false;
    }
    const std::uint8_t* masks = reader.Bytes(static_cast<std::size_t>(count) * kMaskBytes);
    // Exactly the four checksum bytes must remain. With a 100-byte key the masks end at 8 + 4 +
    // 100 + 4 + 104 + 12 + 3328 = 3560, so only a 3564-byte file passes.
    if (masks == nullptr || reader.At() + 4 != bytes.size()) {
        return false;
    }
    // Bits beyond the mask's width are clear in every row.
    const auto beyond = static_cast<std::uint8_t>(0xFF >> (kMaskWidth - 8 * (kMaskStride - 1)));
    for (std::uint32_t i = 0; i < count * kMaskHeight; ++i) {
        if ((masks[i * kMaskStride + kMaskStride - 1] & beyond) != 0) {
            return false;
        }
    }
    // Everything checked: now the atlas is filled.
    atlas.count = static_cast<int>(count);
    std::memset(atlas.codes, 0, sizeof atlas.codes);
    std::memcpy(atlas.codes, codes, count);
    // Every slot is emptied, not just the first count, so no mask from earlier contents stays
    // behind the new ones.
    for (int i = 0; i < kGlyphSlots; ++i) {
        atlas.masks[i].Empty();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        BitPlane& mask = atlas.masks[i];
        if (!mask.Create(kMaskWidth, kMaskHeight) || mask.PlaneStride() != kMaskStride) {
            return false;
        }
        // One copy moves all 16 rows because the plane's stride equals the file's.
        std::memcpy(mask.Storage(), masks + static_cast<std::size_t>(i) * kMaskBytes, kMaskBytes);
    }
    return true;
}

std::string GlyphAtlasCachePath()
{
    const char* off = std::getenv("MOSAIRA_ATLAS_CACHE");
    // Only the exact text 0 turns the cache off. The empty path then makes loading and saving
    // return false before they reach the file.
    if (off != nullptr && std::strcmp(off, "0") == 0) {
        return std::string();
    }
    return CacheFilePath("glyph-atlas");
}

std::string GlyphAtlasCacheKey()
{
    const std::string font = FontFileIdentity(kGothicFace);
    if (font.empty()) {
        return std::string();
    }
    // The cell size is part of the text, so changing it makes the key comparison in
    // DecodeGlyphAtlas fail for older files.
    return font + "\ncell " + std::to_string(kCellWidth) + "x" + std::to_string(kCellHeight) + "\n";
}

bool LoadGlyphAtlasCache(const std::string& path, const std::string& key, GlyphAtlas& atlas)
{
    if (path.empty() || key.empty()) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // Decoding runs only after a successful read. An unreadable file and a mismatched one both
    // give false, so the caller cannot tell them apart.
    return ReadCacheFile(path, kMaxFileBytes, bytes) && DecodeGlyphAtlas(bytes, key, atlas);
}

bool SaveGlyphAtlasCache(const std::string& path, const std::string& key, const GlyphAtlas& atlas)
{
    if (path.empty() || key.empty()) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = EncodeGlyphAtlas(atlas, key);
    // Empty bytes mean the atlas could not be encoded, and then WriteCacheFile is not called.
    return !bytes.empty() && WriteCacheFile(path, bytes);
}
