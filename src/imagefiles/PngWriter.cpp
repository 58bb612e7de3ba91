// libpng writing, with the library's long jump caught in a frame that holds
// nothing with a destructor. A picture of at most 256 colours, as a mosaic
// of green glyphs on black is, is written with a palette: a third of the
// data to compress, and the same pixels.
#include "imagefiles/PngWriter.h"

#include "imaging/ColorImage.h"
#include "support/WorkerThreads.h"
#include "support/ZeroedBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <png.h>
#include <zlib.h>

namespace {

constexpr int kMaxPaletteColours = 256;
constexpr std::uint32_t kNoColour = 0xFFFFFFFF;
constexpr std::size_t kSlots = 1024;  // open addressing for 256 colours

[[noreturn]] void PngWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

// The picture's colours, when there are no more than 256 of them.
struct Palette {
    std::uint32_t keys[kSlots];
    std::uint8_t slotIndex[kSlots];
    png_color colours[kMaxPaletteColours];
    int count = 0;

    Palette() { std::memset(keys, 0xFF, sizeof keys); }

    // The colour's index, added when new; -1 once a 257th colour appears.
    int IndexOf(std::uint32_t key)
    {
        std::size_t slot = (key * 2654435761u) >> 22;  // top 10 bits of the product
        while (keys[slot] != kNoColour) {
            if (keys[slot] == key) {
                return slotIndex[slot];
            }
            slot = (slot + 1) % kSlots;
        }
        if (count == kMaxPaletteColours) {
            return -1;
        }
        keys[slot] = key;
        slotIndex[slot] = static_cast<std::uint8_t>(count);
        colours[count] = png_color{static_cast<png_byte>(key >> 16), static_cast<png_byte>(key >> 8),
                                   static_cast<png_byte>(key)};
        return count++;
    }
};

inline std::uint32_t KeyOf(const std::uint8_t* bgr)
{
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// Indexes every pixel into indices (width x height bytes); false when the
// picture has more than 256 colours. Once black has its index, four black
// pixels (12 bytes) are taken at once, and a black pixel needs no look-up:
// a mosaic is mostly black.
bool IndexPixels(const ColorImage& image, Palette& palette, std::uint8_t* indices)
{
    constexpr int kGroup = 4;
    std::uint32_t lastKey = kNoColour;
    int lastIndex = 0;
    int black = -1;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* in = image.RowAddress(y);
        std::uint8_t* out = indices + static_cast<std::size_t>(y) * image.Width();
        std::int32_t x = 0;
        while (x < image.Width()) {
            if (black >= 0 && x + kGroup <= image.Width()) {
                std::uint64_t first = 0;
                std::uint32_t second = 0;
                std::memcpy(&first, in + 3 * x, sizeof first);
                std::memcpy(&second, in + 3 * x + sizeof first, sizeof second);
                if ((first | second) == 0) {
                    std::memset(out + x, black, kGroup);
                    x += kGroup;
                    continue;
                }
            }
            const std::int32_t end = x + kGroup < image.Width() ? x + kGroup : image.Width();
            for (; x < end; ++x) {
                const std::uint32_t key = KeyOf(in + 3 * x);
                if (key == 0 && black >= 0) {
                    out[x] = static_cast<std::uint8_t>(black);
                    continue;
                }
                if (key != lastKey) {
                    lastIndex = palette.IndexOf(key);
                    if (lastIndex < 0) {
                        return false;
                    }
                    lastKey = key;
                    if (key == 0) {
                        black = lastIndex;
                    }
                }
                out[x] = static_cast<std::uint8_t>(lastIndex);
            }
        }
    }
    return true;
}

int WriteRows(png_structp png, png_infop info, std::FILE* file, const ColorImage* image, png_bytep row,
              const Palette* palette, const std::uint8_t* indices)
{
    if (setjmp(png_jmpbuf(png))) {
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->Width()), static_cast<png_uint_32>(image->Height()), 8,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_set_PLTE(png, info, palette->colours, palette->count);
    }
    // Fast compression: one fixed filter instead of libpng's per-row trial
    // of all five, and run-length matching, which suits a mosaic's long
    // black runs; the picture is written once and looked at, not archived.
    // The filter is "up": a glyph's strokes repeat from row to row, so the
    // differences are mostly zero runs, and a mosaic compresses in two
    // thirds of the time to a fifth less than unfiltered.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < image->Height(); ++y) {
        if (palette != nullptr) {
            png_write_row(png, indices + static_cast<std::size_t>(y) * image->Width());
            continue;
        }
        const std::uint8_t* in = image->RowAddress(y);
        for (std::int32_t x = 0; x < image->Width(); ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

int SavePng(const ColorImage& image, std::FILE* file)
{
    if (file == nullptr || image.Depth() != 24 || image.Storage() == nullptr) {
        return 0;
    }
    const std::size_t pixels = static_cast<std::size_t>(image.Width()) * image.Height();
    auto* palette = new (std::nothrow) Palette;
    // A block of its own: a screen's worth of indices is filled in one call
    // rather than faulted in a page at a time.
    auto* indices = static_cast<std::uint8_t*>(AllocateZeroedBlock(pixels));
    const bool indexed = palette != nullptr && indices != nullptr && IndexPixels(image, *palette, indices);
    auto* row = static_cast<png_bytep>(std::malloc(static_cast<std::size_t>(image.Width()) * 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int result = info != nullptr && row != nullptr
                           ? WriteRows(png, info, file, &image, row, indexed ? palette : nullptr, indices)
                           : 0;
    if (png != nullptr) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    std::free(row);
    ReleaseZeroedBlock(indices, pixels);
    delete palette;
    return result != 0 && std::fflush(file) == 0 && std::ferror(file) == 0 ? 1 : 0;
}

// One band of the picture, filtered and compressed: raw deflate data that
// ends on a byte boundary (the last band's ends the stream), and the
// Adler-32 of the filtered bytes.
struct PackedBand {
    std::vector<std::uint8_t> data;
    uLong crc = 0;  // the CRC-32 of data, for its chunk's
    uLong adler = 1;
    std::size_t rawBytes = 0;
    bool packed = false;  // given to Pack, whether or not it failed
    bool failed = false;
};

namespace {

// PNG's filters over one row of one-byte pixels, the row above given (or
// null for the first row, which filters against zeros).
void FilterRow(int filter, const std::uint8_t* row, const std::uint8_t* above, std::int32_t width, std::uint8_t* out)
{
    out[0] = static_cast<std::uint8_t>(filter);
    ++out;
    switch (filter) {
    case PNG_FILTER_VALUE_SUB:
        out[0] = row[0];
        for (std::int32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - row[x - 1]);
        }
        break;
    case PNG_FILTER_VALUE_UP:
        for (std::int32_t x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - (above != nullptr ? above[x] : 0));
        }
        break;
    case PNG_FILTER_VALUE_AVG:
        for (std::int32_t x = 0; x < width; ++x) {
            const int left = x > 0 ? row[x - 1] : 0;
            const int up = above != nullptr ? above[x] : 0;
            out[x] = static_cast<std::uint8_t>(row[x] - (left + up) / 2);
        }
        break;
    case PNG_FILTER_VALUE_PAETH:
        for (std::int32_t x = 0; x < width; ++x) {
            const int a = x > 0 ? row[x - 1] : 0;
            const int b = above != nullptr ? above[x] : 0;
            const int c = x > 0 && above != nullptr ? above[x - 1] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            out[x] = static_cast<std::uint8_t>(row[x] - predictor);
        }
        break;
    default:
        std::memcpy(out, row, static_cast<std::size_t>(width));
        break;
    }
}

void PackBand(const PaletteRows& picture, const PngPacking& packing, std::int32_t band, PackedBand& packed)
{
    packed.packed = true;
    const std::int32_t top = band * kPngBandRows;
    const std::int32_t count = std::min(kPngBandRows, picture.height - top);
    // The row above the band, for the filters that look up.
    const bool needsAbove = top > 0 && packing.filter >= PNG_FILTER_VALUE_UP;
    const std::int32_t first = needsAbove ? top - 1 : top;
    const auto width = static_cast<std::size_t>(picture.width);
    thread_local std::vector<std::uint8_t> rows, filtered;
    try {
        rows.resize(width * static_cast<std::size_t>(count + 1));
        filtered.resize((width + 1) * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        packed.failed = true;
        return;
    }
    picture.draw(picture.context, first, top + count - first, rows.data());
    const std::uint8_t* own = rows.data() + (needsAbove ? width : 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* above = i > 0 || needsAbove ? own + (static_cast<std::ptrdiff_t>(i) - 1) * width : nullptr;
        FilterRow(packing.filter, own + i * width, above, picture.width, filtered.data() + i * (width + 1));
    }
    packed.rawBytes = filtered.size();
    packed.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
    z_stream stream{};
    if (deflateInit2(&stream, packing.level, Z_DEFLATED, -MAX_WBITS, 8, packing.strategy) != Z_OK) {
        packed.failed = true;
        return;
    }
    const bool last = top + count >= picture.height;
    // Compressed into the thread's scratch block, room for the worst case,
    // and kept at its real size: the bands together then hold about the
    // file's size, not the worst case of each.
    thread_local std::vector<std::uint8_t> compressed;
    try {
        compressed.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())) + 16);
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        packed.failed = true;
        return;
    }
    stream.next_in = filtered.data();
    stream.avail_in = static_cast<uInt>(filtered.size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int flushed = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    packed.failed = flushed != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0;
    try {
        packed.data.assign(compressed.data(), compressed.data() + (compressed.size() - stream.avail_out));
    } catch (const std::bad_alloc&) {
        packed.failed = true;
    }
    packed.crc = crc32(0, packed.data.data(), static_cast<uInt>(packed.data.size()));
    deflateEnd(&stream);
}

int WritePaletteHeader(png_structp png, png_infop info, std::FILE* file, const PaletteRows& picture,
                       const png_color* colours, int colourCount)
{
    if (setjmp(png_jmpbuf(png))) {
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, colourCount);
    png_write_info(png, info);
    return 1;
}

// The image data after the header, to the stream libpng wrote it to: the
// zlib stream (its header, the level's FLEVEL as zlib writes it, the bands'
// deflate data, the Adler-32 of everything), a chunk a band, each chunk's
// CRC joined from the one of its band's data; then the end chunk. Gathered
// into writes of about a megabyte: a band at a time would be hundreds of
// small writes.
bool WriteImageData(std::FILE* file, const PackedBand* bands, std::size_t bandCount, int level)
{
    const unsigned flevel = level <= 1 ? 0 : (level <= 5 ? 1 : (level == 6 ? 2 : 3));
    unsigned header = 0x78u << 8 | flevel << 6;
    header += 31 - header % 31;
    uLong adler = 1;
    for (std::size_t i = 0; i < bandCount; ++i) {
        adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].rawBytes));
    }
    const png_byte head[2] = {static_cast<png_byte>(header >> 8), static_cast<png_byte>(header)};
    const png_byte tail[4] = {static_cast<png_byte>(adler >> 24), static_cast<png_byte>(adler >> 16),
                              static_cast<png_byte>(adler >> 8), static_cast<png_byte>(adler)};
    static const png_byte kIdat[4] = {'I', 'D', 'A', 'T'};
    static const png_byte kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
    std::vector<png_byte> out;
    try {
        out.reserve(kWriteBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto put = [&](const png_byte* bytes, std::size_t count) {
        if (out.size() + count > kWriteBytes && !out.empty()) {
            if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
                return false;
            }
            out.clear();
        }
        if (count >= kWriteBytes) {
            return std::fwrite(bytes, 1, count, file) == count;
        }
        out.insert(out.end(), bytes, bytes + count);
        return true;
    };
    for (std::size_t i = 0; i < bandCount; ++i) {
        const bool first = i == 0, last = i + 1 == bandCount;
        const PackedBand& band = bands[i];
        const std::size_t length = band.data.size() + (first ? sizeof head : 0) + (last ? sizeof tail : 0);
        uLong crc = crc32(0, kIdat, sizeof kIdat);
        if (first) {
            crc = crc32(crc, head, sizeof head);
        }
        crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.data.size()));
        if (last) {
            crc = crc32(crc, tail, sizeof tail);
        }
        const png_byte start[8] = {static_cast<png_byte>(length >> 24), static_cast<png_byte>(length >> 16),
                                   static_cast<png_byte>(length >> 8),  static_cast<png_byte>(length),
                                   kIdat[0], kIdat[1], kIdat[2], kIdat[3]};
        const png_byte end[4] = {static_cast<png_byte>(crc >> 24), static_cast<png_byte>(crc >> 16),
                                 static_cast<png_byte>(crc >> 8), static_cast<png_byte>(crc)};
        const bool written = put(start, sizeof start) && (!first || put(head, sizeof head)) &&
                             put(band.data.data(), band.data.size()) && (!last || put(tail, sizeof tail)) &&
                             put(end, sizeof end);
        if (!written) {
            return false;
        }
    }
    return put(kIend, sizeof kIend) && std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace

PalettePngBands::PalettePngBands() = default;
PalettePngBands::~PalettePngBands() = default;

bool PalettePngBands::Begin(const PaletteRows& picture, const PngPacking& packing)
{
    bands_.reset();
    count_ = 0;
    if (picture.width < 1 || picture.height < 1 || picture.draw == nullptr) {
        return false;
    }
    picture_ = picture;
    packing_ = packing;
    const std::int32_t count = (picture.height + kPngBandRows - 1) / kPngBandRows;
    bands_.reset(new (std::nothrow) PackedBand[static_cast<std::size_t>(count)]);
    count_ = bands_ != nullptr ? count : 0;
    return bands_ != nullptr;
}

void PalettePngBands::Pack(std::int32_t band)
{
    if (band >= 0 && band < count_) {
        PackBand(picture_, packing_, band, bands_[static_cast<std::size_t>(band)]);
    }
}

bool PalettePngBands::Failed() const
{
    for (std::int32_t i = 0; i < count_; ++i) {
        if (bands_[static_cast<std::size_t>(i)].failed) {
            return true;
        }
    }
    return false;
}

int PalettePngBands::Write(std::FILE* file, const std::uint8_t* colours, int colourCount) const
{
    if (file == nullptr || count_ < 1 || colourCount < 1 || colourCount > kMaxPaletteColours || colours == nullptr) {
        return 0;
    }
    for (std::int32_t i = 0; i < count_; ++i) {
        const PackedBand& band = bands_[static_cast<std::size_t>(i)];
        if (!band.packed || band.failed || band.data.size() > PNG_UINT_31_MAX - 8) {
            return 0;
        }
    }
    png_color entries[kMaxPaletteColours];
    for (int i = 0; i < colourCount; ++i) {
        entries[i] = png_color{colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int result = info != nullptr && WritePaletteHeader(png, info, file, picture_, entries, colourCount) != 0 &&
                               WriteImageData(file, bands_.get(), static_cast<std::size_t>(count_), packing_.level)
                           ? 1
                           : 0;
    if (png != nullptr) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    return result != 0 && std::fflush(file) == 0 && std::ferror(file) == 0 ? 1 : 0;
}

int SavePalettePng(const PaletteRows& picture, std::FILE* file, const PngPacking& packing)
{
    if (file == nullptr || picture.colourCount < 1 || picture.colourCount > kMaxPaletteColours ||
        picture.colours == nullptr) {
        return 0;
    }
    PalettePngBands bands;
    if (!bands.Begin(picture, packing)) {
        return 0;
    }
    ParallelFor(bands.Count(), 1, [&](std::int64_t band) { bands.Pack(static_cast<std::int32_t>(band)); });
    return bands.Write(file, picture.colours, picture.colourCount);
}
