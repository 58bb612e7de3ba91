// PNG files through libpng into an image whose depth follows the colour
// type. Rows arrive as the file stores them, straight into the image rows;
// only 16-bit RGB samples are reduced to their high byte, so that such files
// still give a 24-bit picture.
//
// libpng reports a fatal error through the error callback, which must not
// return: PngErrorHandler long-jumps back to the frame that called setjmp.
// That frame (DecodePng, or ReadChunksAfterImage) holds nothing with a
// destructor, and what it allocates is handed to its caller's frame at once.
//
// The orientation of an eXIf chunk is read only when it is asked for: the
// chunk is then taken as an unknown one, which the reader's own callback
// gets whole. libpng's eXIf handling would drop a chunk that starts with
// the "Exif\0\0" of a JPEG's APP1 segment, as some writers put it.
#include "imagefiles/ImageFiles.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"
#include "support/CheckedSize.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

constexpr int kColourTypeGrey = PNG_COLOR_TYPE_GRAY;
constexpr int kColourTypeRgb = PNG_COLOR_TYPE_RGB;
constexpr int kColourTypePalette = PNG_COLOR_TYPE_PALETTE;
constexpr int kBlackAndWhiteDepth = 1;
constexpr int kRgbDepth = 24;
constexpr int kPaletteDepth = 8;
constexpr int kWideSampleBits = 16;

// Either side alone may reach the pixel limit (the other being 1); libpng
// refuses a wider or higher header before the rest of the file is read.
constexpr png_uint_32 kMaxPngSide = static_cast<png_uint_32>(kMaxPicturePixels);
// The most one chunk may hold: libpng's own default, set here so that it
// does not depend on how the library was built. A longer chunk fails the
// read whether it is kept or not; a lower value would refuse ordinary
// photos with large colour profiles or metadata.
constexpr png_alloc_size_t kPngChunkMallocMax = 8'000'000;
// The most ancillary chunks libpng may keep in memory. None is kept (see
// kIgnoredChunks); the cap bounds what any kept later could take.
constexpr png_uint_32 kPngChunkCacheMax = 16;
// The ancillary chunks libpng knows, skipped unread: the picture needs
// none of them, and the compressed ones (zTXt, iTXt, iCCP) would otherwise
// be inflated into memory, up to the chunk limit each, from a few bytes.
constexpr png_byte kIgnoredChunks[] = {
    'b', 'K', 'G', 'D', 0, 'c', 'H', 'R', 'M', 0, 'e', 'X', 'I', 'f', 0, 'g', 'A', 'M', 'A', 0,
    'h', 'I', 'S', 'T', 0, 'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0, 'o', 'F', 'F', 's', 0,
    'p', 'C', 'A', 'L', 0, 'p', 'H', 'Y', 's', 0, 's', 'B', 'I', 'T', 0, 's', 'C', 'A', 'L', 0,
    's', 'P', 'L', 'T', 0, 's', 'T', 'E', 'R', 0, 's', 'R', 'G', 'B', 0, 't', 'E', 'X', 't', 0,
    't', 'I', 'M', 'E', 0, 't', 'R', 'N', 'S', 0, 'z', 'T', 'X', 't', 0,
};
constexpr int kChunkNameBytes = 5;

// The limits above, set on a new read record.
void LimitReader(png_structp png)
{
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kPngChunkMallocMax);
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                static_cast<int>(sizeof kIgnoredChunks / kChunkNameBytes));
}

// What the chunk callback found: the orientation of the first eXIf chunk.
struct ExifSearch {
    bool found = false;
    int orientation = kUpright;
};

constexpr png_byte kExifChunk[] = {'e', 'X', 'I', 'f', 0};
constexpr unsigned char kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};

// The orientation in an eXIf chunk's data: TIFF data, to which the APP1
// segment's "Exif\0\0" is put in front unless the chunk has it already.
int ExifChunkOrientation(const png_byte* data, std::size_t size)
{
    if (size >= sizeof kExifPrefix && std::memcmp(data, kExifPrefix, sizeof kExifPrefix) == 0) {
        return ExifOrientation(data, size);
    }
    std::vector<unsigned char> app1(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    app1.insert(app1.end(), data, data + size);
    return ExifOrientation(app1.data(), app1.size());
}

// Called for each chunk libpng handles as unknown: the eXIf chunk, and the
// chunks libpng does not know. 1 tells libpng the chunk is dealt with; an
// unknown critical chunk is left to libpng, which fails the read as it
// does without the callback.
int ReadExifChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto* search = static_cast<ExifSearch*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, kExifChunk, 4) == 0) {
        if (!search->found && chunk->data != nullptr) {
            search->found = true;
            search->orientation = ExifChunkOrientation(chunk->data, chunk->size);
        }
        return 1;
    }
    return (chunk->name[0] & 0x20) != 0 ? 1 : 0;
}

// Has the eXIf chunk, wherever it is, go to ReadExifChunk.
void WatchForExif(png_structp png, ExifSearch* search)
{
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kExifChunk, 1);
    png_set_read_user_chunk_fn(png, search, ReadExifChunk);
}

[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings do not stop reading, and the saver has nobody to show them to.
void PngSilentWarning(png_structp, png_const_charp) {}

// Creates the image for the colour type and sets its palette; false for the
// types the system does not read (alpha, 2-bit grey).
bool CreateForColourType(png_structp png, png_infop info, ColorImage* image, std::int32_t width, std::int32_t height,
                         int bitDepth, int colourType)
{
    switch (colourType) {
    case kColourTypeGrey:
        if (!image->Create(width, height, bitDepth)) {
            return false;
        }
        if (bitDepth == kBlackAndWhiteDepth) {
            image->SetPaletteEntry(0, 0, 0, 0);
            image->SetPaletteEntry(1, 255, 255, 255);
        } else {
            for (int i = 0; i < ColorImage::kPaletteEntries; ++i) {
                image->SetPaletteEntry(i, i, i, i);
            }
        }
        return true;
    case kColourTypeRgb:
        if (bitDepth == kWideSampleBits) {
            png_set_strip_16(png);
        }
        return image->Create(width, height, kRgbDepth) != 0;
    case kColourTypePalette: {
        if (!image->Create(width, height, kPaletteDepth)) {
            return false;
        }
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0) {
            for (int i = 0; i < count && i < ColorImage::kPaletteEntries; ++i) {
                image->SetPaletteEntry(i, palette[i].red, palette[i].green, palette[i].blue);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

int DecodePng(png_structp png, png_infop info, std::FILE* file, ColorImage* image, png_bytep** rowTable,
              ExifSearch* exif)
{
    if (setjmp(png_jmpbuf(png))) {
        return 0;
    }
    LimitReader(png);
    if (exif != nullptr) {
        WatchForExif(png, exif);
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    // Refused from the header, before the image or any row is allocated.
    if (!PictureSizeAllowed(width, height)) {
        return 0;
    }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    if (!CreateForColourType(png, info, image, w, h, bitDepth, colourType)) {
        return 0;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every row libpng delivers must fit the image row it goes into.
    if (png_get_rowbytes(png, info) > static_cast<std::size_t>(image->Stride())) {
        return 0;
    }
    std::uint64_t tableBytes = 0;
    if (!CheckedMultiply(height, sizeof(png_bytep), kMaxSigned32, tableBytes)) {
        return 0;
    }
    png_bytep* rows = static_cast<png_bytep*>(std::malloc(tableBytes));
    *rowTable = rows;
    if (rows == nullptr) {
        return 0;
    }
    for (std::int32_t y = 0; y < h; ++y) {
        rows[y] = image->RowAddress(y);
    }
    png_read_image(png, rows);
    if (colourType == kColourTypeRgb) {
        for (std::int32_t y = 0; y < h; ++y) {
            image->SwapRedBlue(0, w - 1, y);
        }
    }
    return 1;
}

// The chunks after the image, for an eXIf chunk placed there. The picture
// is already whole: a damaged chunk here only ends the search.
void ReadChunksAfterImage(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) {
        return;
    }
    png_read_end(png, info);
}

// Reads the file; exif, when not null, gets the eXIf chunk's orientation.
int ReadPng(const char* path, ColorImage* image, ExifSearch* exif)
{
    if (image == nullptr) {
        return 0;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngSilentWarning);
    if (png == nullptr) {
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    std::FILE* file = info != nullptr ? OpenFileForReading(path) : nullptr;
    png_bytep* rows = nullptr;
    const int result = file != nullptr ? DecodePng(png, info, file, image, &rows, exif) : 0;
    if (result != 0 && exif != nullptr && !exif->found) {
        ReadChunksAfterImage(png, info);
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (file != nullptr) {
        std::fclose(file);
    }
    std::free(rows);
    return result;
}

}  // namespace

int LoadPng(const char* path, ColorImage* image)
{
    return ReadPng(path, image, nullptr);
}

int LoadPngWithOrientation(const char* path, ColorImage* image, int* orientation)
{
    ExifSearch exif;
    const int result = ReadPng(path, image, &exif);
    if (orientation != nullptr) {
        *orientation = result != 0 ? exif.orientation : kUpright;
    }
    return result;
}
