// Seed files for the GIF, TIFF and WebP readers' fuzzers: small files of
// the kinds each reader takes (made by giflib's and libtiff's encoders and
// by cwebp, img2webp and webpmux), and files at the edges: sizes past the
// pixel limit, cut files, missing colour maps.
#include "EncoderTools.h"
#include "PhotoFixtures.h"

#include <tiffio.h>

namespace {

Bytes Cut(const Bytes& file, std::size_t size)
{
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())));
}

RgbPicture FewColours(int width, int height)
{
    RgbPicture picture = Scene(width, height);
    for (std::uint8_t& v : picture.pixels) {
        v = static_cast<std::uint8_t>(v / 64 * 85);
    }
    return picture;
}

}  // namespace

std::vector<NamedFile> GifSeeds()
{
    std::vector<NamedFile> seeds;
    GifFrame frame = GifFrameOf(FewColours(12, 9));
    GifLayout local;
    local.screenWidth = 16;
    local.screenHeight = 12;
    local.frames = {frame};
    local.frames[0].left = 2;
    local.frames[0].top = 1;
    seeds.push_back({"local-map.gif", EncodeGif(local)});
    GifLayout global = local;
    global.globalMap = frame.localMap;
    global.frames[0].localMap.clear();
    global.frames[0].interlaced = true;
    global.frames[0].transparent = 3;
    seeds.push_back({"global-map-interlaced-transparent.gif", EncodeGif(global)});
    GifLayout animation = global;
    GifFrame second = GifFrameOf(FewColours(16, 12));
    animation.frames.push_back(second);
    const Bytes animated = EncodeGif(animation);
    seeds.push_back({"animation.gif", animated});
    seeds.push_back({"edge-truncated.gif", Cut(animated, FirstGifFrameAt(animated) + 20)});
    Bytes huge = EncodeGif(local);
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    seeds.push_back({"edge-screen-65535.gif", huge});
    Bytes hugeFrame = EncodeGif(local);
    const std::size_t at = FirstGifFrameAt(hugeFrame);
    for (std::size_t i = at + 5; i < at + 9; ++i) {
        hugeFrame[i] = 0xFF;
    }
    seeds.push_back({"edge-frame-65535.gif", hugeFrame});
    Bytes zero = EncodeGif(local);
    zero[6] = zero[7] = 0;
    seeds.push_back({"edge-screen-zero.gif", zero});
    return seeds;
}

std::vector<NamedFile> TiffSeeds()
{
    std::vector<NamedFile> seeds;
    const RgbPicture picture = Scene(16, 12);
    const auto add = [&seeds](const std::string& name, const std::vector<TiffPage>& pages) {
        seeds.push_back({name, EncodeTiff(pages)});
    };
    TiffPage rgb = TiffPageOf(picture);
    add("rgb.tif", {rgb});
    for (const auto& [name, compression] : {std::pair{"lzw", COMPRESSION_LZW}, {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                            {"packbits", COMPRESSION_PACKBITS}, {"jpeg", COMPRESSION_JPEG}}) {
        TiffPage page = rgb;
        page.compression = compression;
        page.rowsPerStrip = 8;  // JPEG takes whole blocks of 8 rows
        add(std::string("rgb-") + name + ".tif", {page});
    }
    TiffPage tiled = rgb;
    tiled.tileSide = 16;
    tiled.compression = COMPRESSION_LZW;
    tiled.orientation = 6;
    add("tiled-oriented.tif", {tiled});
    TiffPage deep = rgb;
    deep.bitsPerSample = 16;
    deep.samplesPerPixel = 4;
    deep.extraSample = EXTRASAMPLE_UNASSALPHA;
    deep.samples.clear();
    for (int i = 0; i < 16 * 12 * 4; ++i) {
        deep.samples.push_back(static_cast<std::uint16_t>(i * 977));
    }
    add("rgba16.tif", {deep});
    TiffPage grey = rgb;
    grey.samplesPerPixel = 2;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.extraSample = EXTRASAMPLE_ASSOCALPHA;
    grey.samples.resize(16 * 12 * 2);
    add("grey-alpha.tif", {grey});
    TiffPage palette = rgb;
    palette.samplesPerPixel = 1;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.samples.assign(16 * 12, 7);
    for (int i = 0; i < 3 * 256; ++i) {
        palette.colourMap.push_back(static_cast<std::uint16_t>(i * 85));
    }
    add("palette.tif", {palette});
    add("two-pages.tif", {rgb, grey});
    const Bytes plain = EncodeTiff({rgb});
    seeds.push_back({"edge-truncated.tif", Cut(plain, plain.size() / 2)});
    // The width and height tags of libtiff's file (the directory after the
    // data) set to 2^32 - 1 and 100000.
    Bytes huge = plain;
    const std::size_t directory = huge[4] | huge[5] << 8 | huge[6] << 16 | std::size_t{huge[7]} << 24;
    for (std::size_t entry = directory + 2; entry + 12 <= huge.size(); entry += 12) {
        const int tag = huge[entry] | huge[entry + 1] << 8;
        if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH) {
            const std::uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? 0xFFFFFFFF : 100000;
            huge[entry + 2] = 4;  // LONG
            huge[entry + 3] = 0;
            for (int i = 0; i < 4; ++i) {
                huge[entry + 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
        if (tag > TIFFTAG_IMAGELENGTH) {
            break;
        }
    }
    seeds.push_back({"edge-huge.tif", huge});
    return seeds;
}

std::vector<NamedFile> WebpSeeds()
{
    std::vector<NamedFile> seeds;
    const RgbPicture picture = Scene(16, 12);
    Bytes alpha(16 * 12);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        alpha[i] = static_cast<std::uint8_t>(i * 11);
    }
    const auto cwebp = [&](std::vector<std::string> options, const Bytes& withAlpha) {
        std::vector<std::string> arguments = {"cwebp", "-quiet"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"{in}", "-o", "{out}"});
        return RunEncoder(arguments, PngOfPicture(picture, withAlpha), "in.png", "out.webp");
    };
    const Bytes lossy = cwebp({"-q", "70"}, {});
    seeds.push_back({"lossy.webp", lossy});
    seeds.push_back({"lossless.webp", cwebp({"-lossless"}, {})});
    seeds.push_back({"lossy-alpha.webp", cwebp({"-q", "70"}, alpha)});
    seeds.push_back({"lossless-alpha.webp", cwebp({"-lossless"}, alpha)});
    TempFolder folder("webp-seeds");
    const std::string second = folder.Write("second.png", PngOfPicture(Scene(16, 12, 1)));
    const Bytes animation = RunEncoder({"img2webp", "-lossy", "{in}", second, "-o", "{out}"}, PngOfPicture(picture),
                                       "first.png", "out.webp");
    seeds.push_back({"animation.webp", animation});
    Bytes exif = ExifWithOrientation(6);
    exif.erase(exif.begin(), exif.begin() + 6);
    const std::string exifPath = folder.Write("exif.bin", exif);
    seeds.push_back(
        {"exif.webp", RunEncoder({"webpmux", "-set", "exif", exifPath, "{in}", "-o", "{out}"}, lossy, "in.webp",
                                 "out.webp")});
    seeds.push_back({"edge-truncated.webp", Cut(lossy, lossy.size() / 2)});
    Bytes canvas = animation;
    for (int i = 24; i < 30; ++i) {
        canvas[i] = 0xFF;
    }
    seeds.push_back({"edge-canvas-huge.webp", canvas});
    return seeds;
}
