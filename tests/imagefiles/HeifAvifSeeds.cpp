// Seeds for the HEIF and AVIF fuzzers: small files from heif-enc and
// avifenc (both must be installed) in the layouts the readers handle
// differently: plain, with alpha, deeper samples, a grid of one larger
// tile, rotated and mirrored, cropped, an image sequence.
#include "EncoderTools.h"
#include "Fixtures.h"
#include "JxlFixtures.h"

#include <string>
#include <vector>

namespace {

Bytes AlphaRamp(int width, int height)
{
    Bytes alpha;
    for (int i = 0; i < width * height; ++i) {
        alpha.push_back(static_cast<std::uint8_t>(i * 11));
    }
    return alpha;
}

// A 16-bit PNG of the picture, each sample v as v x 257.
Bytes Png16Of(const RgbPicture& picture)
{
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.bitDepth = 16;
    for (int y = 0; y < picture.height; ++y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                row.push_back(picture.At(x, y)[c]);
                row.push_back(picture.At(x, y)[c]);
            }
        }
        layout.rows.push_back(row);
    }
    return EncodePng(layout);
}

}  // namespace

std::vector<NamedFile> HeifSeeds()
{
    const RgbPicture photo = PhotoLikePicture(32, 24);
    const Bytes png = PngOfPicture(photo);
    const auto heif = [](std::vector<std::string> options, const Bytes& input) {
        std::vector<std::string> arguments{"heif-enc"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-o", "{out}", "{in}"});
        return RunEncoder(arguments, input, "in.png", "out.heic");
    };
    return {
        {"plain.heic", heif({"-q", "50"}, png)},
        {"alpha.heic", heif({"-q", "50"}, PngOfPicture(photo, AlphaRamp(photo.width, photo.height)))},
        {"ten-bit.heic", heif({"-q", "50", "-b", "10"}, Png16Of(photo))},
        {"grid.heic", heif({"-q", "50"}, PngOfPicture(PhotoLikePicture(33, 17)))},
        {"chroma444.heic", heif({"-q", "50", "-p", "chroma=444"}, png)},
    };
}

std::vector<NamedFile> AvifSeeds()
{
    const RgbPicture photo = PhotoLikePicture(32, 24);
    const Bytes png = PngOfPicture(photo);
    const auto avif = [&png](std::vector<std::string> options, const Bytes* input = nullptr) {
        std::vector<std::string> arguments{"avifenc", "-s", "10"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"{in}", "{out}"});
        return RunEncoder(arguments, input != nullptr ? *input : png, "in.png", "out.avif");
    };
    const Bytes withAlpha = PngOfPicture(photo, AlphaRamp(photo.width, photo.height));
    const Bytes deep = Png16Of(photo);
    // Two frames: avifenc makes an image sequence of several inputs.
    const Bytes sequence = RunEncoder({"avifenc", "-s", "10", "{in}", "{in}", "-o", "{out}"}, png, "in.png",
                                      "out.avif");
    return {
        {"plain.avif", avif({"-y", "420"})},
        {"alpha.avif", avif({}, &withAlpha)},
        {"ten-bit.avif", avif({"-d", "10"}, &deep)},
        {"rotated.avif", avif({"--irot", "1", "--imir", "0"})},
        {"cropped.avif", avif({"--crop", "2,2,24,16"})},
        {"sequence.avif", sequence},
    };
}
