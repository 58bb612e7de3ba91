#include "PhotoFixtures.h"

#include "FileContent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <tiffio.h>

RgbPicture Scene(int width, int height, int variant)
{
    RgbPicture picture{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    const double cx = width * (variant == 0 ? 0.35 : 0.65);
    const double cy = height * 0.5;
    const double radius = std::min(width, height) * 0.25;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            const int gx = width > 1 ? x * 255 / (width - 1) : 0;
            const int gy = height > 1 ? y * 255 / (height - 1) : 0;
            p[0] = static_cast<std::uint8_t>(variant == 0 ? gx : 255 - gx);
            p[1] = static_cast<std::uint8_t>(gy);
            p[2] = static_cast<std::uint8_t>(variant == 0 ? 64 : 192);
            if (std::hypot(x - cx, y - cy) < radius) {
                p[0] = 250;
                p[1] = 240;
                p[2] = variant == 0 ? 20 : 230;
            }
            if (x > width * 3 / 4 && y < height / 4) {
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
    return picture;
}

namespace {

int WriteGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A giflib colour map of the triples; nullptr for none.
ColorMapObject* MakeMap(const Bytes& triples)
{
    if (triples.empty()) {
        return nullptr;
    }
    const int count = static_cast<int>(triples.size() / 3);
    std::vector<GifColorType> colours(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        colours[i] = {triples[i * 3], triples[i * 3 + 1], triples[i * 3 + 2]};
    }
    ColorMapObject* map = GifMakeMapObject(count, colours.data());
    if (map == nullptr) {
        throw std::runtime_error("a GIF colour map needs a power of two from 2 to 256 entries");
    }
    return map;
}

}  // namespace

Bytes EncodeGif(const GifLayout& layout)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteGifBytes, &error);
    if (gif == nullptr) {
        throw std::runtime_error("giflib cannot start a file");
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(layout.globalMap);
    bool ok = EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const GifFrame& frame : layout.frames) {
        if (!ok) {
            break;
        }
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.DelayTime = 10;
            control.TransparentColor = frame.transparent;
            GifByteType extension[4];
            const auto length = EGifGCBToExtension(&control, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
        }
        ColorMapObject* local = MakeMap(frame.localMap);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                    local) == GIF_OK;
        GifFreeMapObject(local);
        // An interlaced frame's rows go into the file in the order of its
        // four passes.
        std::vector<int> order;
        if (frame.interlaced) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int y = start; y < frame.height; y += step) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < frame.height; ++y) {
                order.push_back(y);
            }
        }
        Bytes line(static_cast<std::size_t>(frame.width));
        for (const int y : order) {
            if (!ok) {
                break;
            }
            std::memcpy(line.data(), frame.indices.data() + static_cast<std::size_t>(y) * frame.width, line.size());
            ok = EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) {
        throw std::runtime_error("giflib cannot write the file: error " + std::to_string(error));
    }
    return out;
}

std::size_t FirstGifFrameAt(const Bytes& file)
{
    if (file.size() < 13) {
        return 0;
    }
    std::size_t at = 13;
    if ((file[10] & 0x80) != 0) {
        at += 3u << ((file[10] & 0x07) + 1);
    }
    while (at < file.size()) {
        if (file[at] == ',') {
            return at;
        }
        if (file[at] != '!' || at + 2 >= file.size()) {
            return 0;
        }
        at += 2;  // the separator and the label, then the sub-blocks
        while (at < file.size() && file[at] != 0) {
            at += file[at] + 1u;
        }
        ++at;
    }
    return 0;
}

GifFrame GifFrameOf(const RgbPicture& picture)
{
    GifFrame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    std::map<std::uint32_t, std::uint8_t> indices;
    frame.localMap = Bytes(256 * 3, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            const std::uint32_t key = p[0] << 16 | p[1] << 8 | p[2];
            auto found = indices.find(key);
            if (found == indices.end()) {
                if (indices.size() == 256) {
                    throw std::runtime_error("more than 256 colours");
                }
                const auto index = static_cast<std::uint8_t>(indices.size());
                std::memcpy(&frame.localMap[index * 3u], p, 3);
                found = indices.emplace(key, index).first;
            }
            frame.indices.push_back(found->second);
        }
    }
    return frame;
}

namespace {

// libtiff's messages would clutter the test output; a failure shows as a
// failed write.
void QuietTiff(const char*, const char*, va_list) {}

}  // namespace

Bytes EncodeTiff(const std::vector<TiffPage>& pages)
{
    TempFolder folder("tiff");
    const std::string path = folder.File("out.tif");
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(QuietTiff);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    bool ok = tiff != nullptr;
    for (std::size_t page = 0; ok && page < pages.size(); ++page) {
        const TiffPage& p = pages[page];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(p.samplesPerPixel));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(p.bitsPerSample));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(p.photometric));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(p.compression));
        if (p.compression == COMPRESSION_JPEG) {
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        }
        if (p.extraSample >= 0) {
            const std::uint16_t kind = static_cast<std::uint16_t>(p.extraSample);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
        }
        if (p.orientation >= 1 && p.orientation <= 8) {
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(p.orientation));
        }
        if (!p.colourMap.empty()) {
            const std::size_t entries = p.colourMap.size() / 3;
            TIFFSetField(tiff, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + entries,
                         p.colourMap.data() + 2 * entries);
        }
        if (pages.size() > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page),
                         static_cast<std::uint16_t>(pages.size()));
        }
        const std::size_t rowSamples = static_cast<std::size_t>(p.width) * p.samplesPerPixel;
        const std::size_t rowBytes = rowSamples * (p.bitsPerSample == 16 ? 2 : 1);
        // Each row packed as the file stores it: bytes, or 16-bit values in
        // this machine's order (libtiff records the byte order).
        std::vector<Bytes> rows(static_cast<std::size_t>(p.height), Bytes(rowBytes));
        for (int y = 0; y < p.height; ++y) {
            for (std::size_t i = 0; i < rowSamples; ++i) {
                const std::uint16_t value = p.samples.at(y * rowSamples + i);
                if (p.bitsPerSample == 16) {
                    std::memcpy(&rows[y][i * 2], &value, 2);
                } else {
                    rows[y][i] = static_cast<std::uint8_t>(value);
                }
            }
        }
        if (p.tileSide > 0) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(p.tileSide));
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(p.tileSide));
            const std::size_t pixelBytes = rowBytes / p.width;
            Bytes tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
            for (int ty = 0; ok && ty < p.height; ty += p.tileSide) {
                for (int tx = 0; ok && tx < p.width; tx += p.tileSide) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = 0; y < p.tileSide && ty + y < p.height; ++y) {
                        const int columns = std::min(p.tileSide, p.width - tx);
                        std::memcpy(&tile[y * p.tileSide * pixelBytes], &rows[ty + y][tx * pixelBytes],
                                    columns * pixelBytes);
                    }
                    ok = TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx),
                                       static_cast<std::uint32_t>(ty), 0, 0) >= 0;
                }
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                         p.rowsPerStrip > 0 ? static_cast<std::uint32_t>(p.rowsPerStrip)
                                            : TIFFDefaultStripSize(tiff, 0));
            for (int y = 0; ok && y < p.height; ++y) {
                ok = TIFFWriteScanline(tiff, rows[y].data(), static_cast<std::uint32_t>(y), 0) == 1;
            }
        }
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    if (tiff != nullptr) {
        TIFFClose(tiff);
    }
    TIFFSetWarningHandler(oldWarning);
    if (!ok) {
        throw std::runtime_error("libtiff cannot write the file");
    }
    return ReadBytes(path);
}

TiffPage TiffPageOf(const RgbPicture& picture)
{
    TiffPage page;
    page.width = picture.width;
    page.height = picture.height;
    page.samples.assign(picture.pixels.begin(), picture.pixels.end());
    return page;
}
