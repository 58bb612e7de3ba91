// TIFF files through libtiff into a 24-bit image: the first directory (the
// first page) alone, through libtiff's RGBA interface, which converts every
// common photometric interpretation (grey, palette, RGB, CMYK, YCbCr,
// CIE L*a*b*) at 1 to 16 bits a sample, strips and tiles alike, with any
// compression the library was built with.
//
// The picture comes out as the file stores it: libtiff is asked for the
// file's own orientation, so that it turns and mirrors nothing, and the
// Orientation tag is handed to the caller instead, whose values are the
// EXIF ones. 16-bit samples are reduced with rounding by the library's
// table ((v + 128) / 257). The RGBA interface gives colours premultiplied
// by alpha for RGB with associated or unassociated alpha (which is the
// picture over black) but leaves grey with unassociated alpha as stored;
// that one is multiplied here.
//
// The file is read through the stream alone (never mapped), band by band of
// whole strips or tiles, so that the RGBA buffer stays a band's size. Every
// error libtiff reports through the handle's handler fails the read, as do
// libjpeg's warnings and any strip or tile that cannot be read or decoded:
// a damaged picture is never returned half drawn.
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

namespace {

constexpr int kRgbDepth = 24;
constexpr int kLastOrientation = 8;
// The most libtiff may allocate at once: a strip holding the whole of the
// largest picture accepted at 16 bits for each of four samples. Headers
// that would have it allocate more (huge strip tables, strips far larger
// than the picture) fail instead.
constexpr tmsize_t kMaxTiffAllocation = static_cast<tmsize_t>(kMaxPicturePixels * 8);
// The rows converted at a time, rounded up to whole strips or tiles so that
// none is decoded twice.
constexpr std::uint32_t kBandRows = 64;

// The stream and its size, for libtiff's input procedures.
struct TiffStream {
    std::FILE* file;
    std::int64_t size;
    // Set by the error handler: something in the file could not be read.
    bool failed;
    // The raw buffer of an uncompressed tiled file (see RawTileBuffer),
    // which must outlive the handle.
    std::vector<std::uint8_t> rawTile;
};

tmsize_t ReadTiffBytes(thandle_t handle, void* buffer, tmsize_t length)
{
    auto* stream = static_cast<TiffStream*>(handle);
    if (length <= 0) {
        return 0;
    }
    return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<std::size_t>(length), stream->file));
}

// Reading only: nothing is ever written.
tmsize_t WriteNoTiffBytes(thandle_t, void*, tmsize_t)
{
    return 0;
}

// Offsets past the end are allowed (the next read then gets nothing), but
// not past what std::fseek can reach on every system.
toff_t SeekTiff(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<TiffStream*>(handle);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = std::ftell(stream->file);
    } else if (whence == SEEK_END) {
        base = stream->size;
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    // libtiff passes negative relative offsets in the unsigned type.
    const auto target = base + static_cast<std::int64_t>(offset);
    if (base < 0 || target < 0 || target > LONG_MAX ||
        std::fseek(stream->file, static_cast<long>(target), SEEK_SET) != 0) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(target);
}

// The stream belongs to the caller, who closes it.
int CloseNoTiff(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<toff_t>(static_cast<TiffStream*>(handle)->size);
}

// The file is never mapped into memory.
int MapNoTiff(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapNoTiff(thandle_t, void*, toff_t) {}

// Errors mark the read as failed; neither they nor warnings are shown (the
// saver has nobody to show them to), and returning 1 keeps libtiff's
// process-wide handlers from printing them. Other warnings (unknown tags,
// byte counts libtiff recomputes for uncompressed strips) leave the
// picture whole.
int TiffError(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<TiffStream*>(user)->failed = true;
    return 1;
}

// libjpeg's warnings, which libtiff passes on as its own under the module
// name "JPEGLib", are the JPEG codec saying that a strip or tile is
// damaged or ends early: libjpeg then fills the rest with grey and goes on.
// They fail the read like errors.
int TiffWarning(TIFF*, void* user, const char* module, const char*, va_list)
{
    if (module != nullptr && std::strcmp(module, "JPEGLib") == 0) {
        static_cast<TiffStream*>(user)->failed = true;
    }
    return 1;
}

// Opens the first directory, with the handlers and the allocation limit.
TIFF* OpenTiff(TiffStream& stream)
{
    stream.size = OpenFileSize(stream.file);
    if (stream.size < 0) {
        return nullptr;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &stream);
    // "m": never memory-mapped. Opening reads the first directory alone.
    TIFF* tiff = TIFFClientOpenExt("photo", "rm", &stream, ReadTiffBytes, WriteNoTiffBytes, SeekTiff, CloseNoTiff,
                                   TiffSize, MapNoTiff, UnmapNoTiff, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Closes the handle whatever state the reading stopped in.
struct TiffCloser {
    TIFF* tiff;
    ~TiffCloser()
    {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
    }
};

struct RgbaImageEnd {
    TIFFRGBAImage* image;
    ~RgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

bool ReadSize(TIFF* tiff, std::uint32_t& width, std::uint32_t& height)
{
    return TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
}

// The rows a band holds: whole strips or tiles, at least kBandRows.
std::uint32_t BandRows(TIFF* tiff, std::uint32_t height)
{
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    unit = std::clamp<std::uint32_t>(unit, 1, height);
    const std::uint64_t rows = (std::uint64_t{kBandRows} + unit - 1) / unit * unit;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
}

// libtiff 4.5.0 refuses the first tile of an uncompressed tiled file that
// is not memory-mapped unless its raw buffer is exactly one tile: its own
// buffer is rounded up to a multiple of 1024 bytes, so tiles of any other
// size fail ("Invalid tile byte count"). A buffer of the reader's own,
// set before the first tile is read, has the tile's size exactly; a tile
// stored with more bytes than that then fails as too large.
bool RawTileBuffer(TIFF* tiff, TiffStream& stream)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsTiled(tiff) || compression != COMPRESSION_NONE) {
        return true;
    }
    const tmsize_t size = TIFFTileSize(tiff);
    if (size <= 0 || size > kMaxTiffAllocation) {
        return false;
    }
    stream.rawTile.resize(static_cast<std::size_t>(size));
    return TIFFReadBufferSetup(tiff, stream.rawTile.data(), size) == 1;
}

// Grey with unassociated alpha is the one kind the RGBA interface does not
// premultiply.
bool NeedsPremultiplying(const TIFFRGBAImage& rgba)
{
    return rgba.alpha == EXTRASAMPLE_UNASSALPHA &&
           (rgba.photometric == PHOTOMETRIC_MINISBLACK || rgba.photometric == PHOTOMETRIC_MINISWHITE);
}

// One band of the RGBA buffer (rows top-down, each pixel red, green, blue,
// alpha from the low byte up) into the image rows from y on.
void ConvertBand(const std::vector<std::uint32_t>& raster, std::uint32_t width, std::uint32_t rows, std::uint32_t y,
                 bool premultiply, ColorImage& image)
{
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t* in = raster.data() + static_cast<std::size_t>(row) * width;
        std::uint8_t* out = image.RowAddress(static_cast<std::int32_t>(y + row));
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const std::uint32_t pixel = in[x];
            int red = static_cast<int>(TIFFGetR(pixel));
            int green = static_cast<int>(TIFFGetG(pixel));
            int blue = static_cast<int>(TIFFGetB(pixel));
            if (premultiply) {
                const int alpha = static_cast<int>(TIFFGetA(pixel));
                red = (red * alpha + 127) / 255;
                green = (green * alpha + 127) / 255;
                blue = (blue * alpha + 127) / 255;
            }
            out[0] = static_cast<std::uint8_t>(blue);
            out[1] = static_cast<std::uint8_t>(green);
            out[2] = static_cast<std::uint8_t>(red);
        }
    }
}

int DecodeTiff(TIFF* tiff, TiffStream& stream, ColorImage& image, int& orientation)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Refused from the directory, before any strip or tile is read.
    if (stream.failed || !ReadSize(tiff, width, height) || !PictureSizeAllowed(width, height)) {
        return 0;
    }
    char message[1024];
    if (TIFFRGBAImageOK(tiff, message) != 1) {
        return 0;
    }
    TIFFRGBAImage rgba {};
    // Stop at the first strip or tile that cannot be read.
    if (TIFFRGBAImageBegin(&rgba, tiff, 1, message) != 1) {
        return 0;
    }
    RgbaImageEnd end{&rgba};
    // The file's own orientation asked for: nothing is turned or mirrored.
    if (rgba.orientation < kUpright || rgba.orientation > kLastOrientation) {
        rgba.orientation = kUpright;
    }
    rgba.req_orientation = rgba.orientation;
    if (!RawTileBuffer(tiff, stream)) {
        return 0;
    }
    const bool premultiply = NeedsPremultiplying(rgba);
    const std::uint32_t band = BandRows(tiff, height);
    std::vector<std::uint32_t> raster;
    raster.resize(static_cast<std::size_t>(band) * width);
    if (!image.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), kRgbDepth)) {
        return 0;
    }
    for (std::uint32_t y = 0; y < height; y += band) {
        const std::uint32_t rows = std::min(band, height - y);
        rgba.row_offset = static_cast<int>(y);
        rgba.col_offset = 0;
        if (TIFFRGBAImageGet(&rgba, raster.data(), width, rows) != 1 || stream.failed) {
            return 0;
        }
        ConvertBand(raster, width, rows, y, premultiply, image);
    }
    orientation = rgba.orientation;
    return 1;
}

}  // namespace

int LoadTiff(std::FILE* file, ColorImage& image, int& orientation)
{
    orientation = kUpright;
    image.Empty();
    if (file == nullptr) {
        return 0;
    }
    TiffStream stream{file, 0, false, {}};
    TiffCloser closer{OpenTiff(stream)};
    int result = 0;
    try {
        result = closer.tiff != nullptr ? DecodeTiff(closer.tiff, stream, image, orientation) : 0;
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    if (result == 0) {
        image.Empty();
        orientation = kUpright;
    }
    return result;
}

int ReadTiffSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    if (file == nullptr) {
        return 0;
    }
    TiffStream stream{file, 0, false, {}};
    TiffCloser closer{OpenTiff(stream)};
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (closer.tiff == nullptr || !ReadSize(closer.tiff, w, h) || w < 1 || h < 1 || w > INT32_MAX ||
        h > INT32_MAX) {
        return 0;
    }
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return 1;
}
