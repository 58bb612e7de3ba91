// GIF files through giflib into a 24-bit image: the first frame alone,
// drawn onto a black canvas of the logical screen's size at the frame's
// position. The file is read record by record only as far as that frame's
// last row, so an animation's later frames are never read.
//
// Pixels of the frame's transparent index (named by the Graphics Control
// Extension before it) stay black, as do the parts of the screen the frame
// does not cover. The frame's own colour map comes first, then the global
// one; a file with neither fails. Interlaced frames arrive in four passes
// and are put back in row order.
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gif_lib.h>

namespace {

constexpr int kRgbDepth = 24;
constexpr int kNoTransparency = -1;
// The Graphics Control Extension's block: packed fields, delay (2 bytes),
// transparent index; bit 0 of the packed fields says the index is used.
constexpr int kControlBlockBytes = 4;
constexpr int kTransparentFlag = 0x01;

// giflib's input callback: the bytes come from the stream handed to
// DGifOpen. A short read is reported as such, and giflib fails the record.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int length)
{
    if (length <= 0) {
        return 0;
    }
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), file));
}

// Closes what DGifOpen opened, whatever state the reading stopped in.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        if (gif != nullptr) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

GifFileType* OpenGif(std::FILE* file)
{
    int error = 0;
    return DGifOpen(file, ReadGifBytes, &error);
}

// Reads an extension's blocks to their end; the transparent index of a
// Graphics Control Extension goes to transparent (kNoTransparency when its
// flag is off). False when the file ends inside the extension.
bool ReadExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return false;
    }
    // The first byte of every block is its length.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kControlBlockBytes) {
        transparent = (block[1] & kTransparentFlag) != 0 ? block[4] : kNoTransparency;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// The frame's rows in the order the file stores them: row order, or the
// four passes of an interlaced frame (every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1).
std::vector<int> StoredRowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

// Decodes the frame just described by DGifGetImageDesc onto the canvas.
// Every row is decoded, also those outside the screen, so that a frame
// whose data ends early fails wherever it ends.
bool DrawFrame(GifFileType* gif, int transparent, ColorImage& image)
{
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount < 1) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    const int screenWidth = image.Width();
    const int screenHeight = image.Height();
    // The columns of the frame that lie on the screen.
    const int first = std::clamp(-frame.Left, 0, frame.Width);
    const int last = std::clamp(screenWidth - frame.Left, 0, frame.Width);
    for (const int row : StoredRowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
            return false;
        }
        const int y = frame.Top + row;
        if (y < 0 || y >= screenHeight) {
            continue;
        }
        std::uint8_t* out = image.RowAddress(y);
        for (int x = first; x < last; ++x) {
            const int index = line[static_cast<std::size_t>(x)];
            // Indices past the map's end have no colour: they stay black.
            if (index == transparent || index >= map->ColorCount) {
                continue;
            }
            const GifColorType& colour = map->Colors[index];
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(frame.Left + x) * 3;
            pixel[0] = colour.Blue;
            pixel[1] = colour.Green;
            pixel[2] = colour.Red;
        }
    }
    return true;
}

int DecodeGif(GifFileType* gif, ColorImage& image)
{
    // Refused from the screen descriptor, before anything is allocated.
    if (!PictureSizeAllowed(gif->SWidth, gif->SHeight)) {
        return 0;
    }
    int transparent = kNoTransparency;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return 0;
        }
        switch (record) {
        case EXTENSION_RECORD_TYPE:
            if (!ReadExtension(gif, transparent)) {
                return 0;
            }
            break;
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                return 0;
            }
            // The frame's line buffer is allocated from its own size, which
            // the same limit bounds.
            if (!PictureSizeAllowed(gif->Image.Width, gif->Image.Height)) {
                return 0;
            }
            if (!image.Create(gif->SWidth, gif->SHeight, kRgbDepth)) {
                return 0;
            }
            return DrawFrame(gif, transparent, image) ? 1 : 0;
        }
        default:
            // The trailer before any frame, or a record type GIF has not.
            return 0;
        }
    }
}

}  // namespace

int LoadGif(std::FILE* file, ColorImage& image, int& orientation)
{
    orientation = kUpright;
    image.Empty();
    GifCloser closer{file != nullptr ? OpenGif(file) : nullptr};
    const int result = closer.gif != nullptr ? DecodeGif(closer.gif, image) : 0;
    if (result == 0) {
        image.Empty();
    }
    return result;
}

int ReadGifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    GifCloser closer{file != nullptr ? OpenGif(file) : nullptr};
    if (closer.gif == nullptr || closer.gif->SWidth < 1 || closer.gif->SHeight < 1) {
        return 0;
    }
    width = closer.gif->SWidth;
    height = closer.gif->SHeight;
    return 1;
}
