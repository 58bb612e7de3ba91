#include "JxlFixtures.h"

#include "EncoderTools.h"

#include <algorithm>
#include <cmath>
#include <sstream>

RgbPicture PhotoLikePicture(int width, int height)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double red = 128 + 90 * std::sin(x / 9.0) * std::cos(y / 13.0);
            const double green = 40 + 170.0 * x / std::max(1, width - 1);
            const double blue = 220 - 150.0 * y / std::max(1, height - 1) + 12 * std::sin((x + y) / 3.0);
            for (double value : {red, green, blue}) {
                picture.pixels.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))));
            }
        }
    }
    return picture;
}

Bytes PamOfPicture(const RgbPicture& picture, const Bytes& alpha)
{
    std::ostringstream header;
    header << "P7\nWIDTH " << picture.width << "\nHEIGHT " << picture.height << "\nDEPTH "
           << (alpha.empty() ? 3 : 4) << "\nMAXVAL 255\nTUPLTYPE " << (alpha.empty() ? "RGB" : "RGB_ALPHA")
           << "\nENDHDR\n";
    const std::string text = header.str();
    Bytes out(text.begin(), text.end());
    for (int i = 0; i < picture.width * picture.height; ++i) {
        out.insert(out.end(), picture.pixels.begin() + i * 3, picture.pixels.begin() + i * 3 + 3);
        if (!alpha.empty()) {
            out.push_back(alpha[static_cast<std::size_t>(i)]);
        }
    }
    return out;
}

Bytes PgmOfRed(const RgbPicture& picture)
{
    const std::string text = "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    Bytes out(text.begin(), text.end());
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        out.push_back(picture.pixels[i]);
    }
    return out;
}

Bytes TwoFrameGif(const GifFrames& frames)
{
    const std::size_t colours = frames.palette.size() / 3;
    std::ostringstream text;
    text << "screen width " << frames.width << "\nscreen height " << frames.height << "\nscreen colors "
         << (colours <= 2 ? 2 : colours <= 4 ? 4 : colours <= 8 ? 8 : 16)
         << "\nscreen background 0\npixel aspect byte 0\nscreen map\n\tsort flag off\n";
    for (std::size_t i = 0; i < colours; ++i) {
        text << "\trgb " << int{frames.palette[i * 3]} << " " << int{frames.palette[i * 3 + 1]} << " "
             << int{frames.palette[i * 3 + 2]} << " is " << i << "\n";
    }
    text << "end\nnetscape loop 0\n";
    int number = 1;
    for (const Bytes* frame : {&frames.first, &frames.second}) {
        text << "graphics control\n\tdisposal mode 1\n\tdelay 10\nend\nimage # " << number++
             << "\nimage left 0\nimage top 0\nimage bits " << frames.width << " by " << frames.height << "\n";
        for (int y = 0; y < frames.height; ++y) {
            for (int x = 0; x < frames.width; ++x) {
                text << "0123456789abcdef"[(*frame)[static_cast<std::size_t>(y) * frames.width + x] & 15];
            }
            text << "\n";
        }
    }
    const std::string description = text.str();
    return RunEncoder({"sh", "-c", "gifbuild \"$0\" > \"$1\"", "{in}", "{out}"},
                      Bytes(description.begin(), description.end()), "frames.txt", "frames.gif");
}

Bytes EncodeJxl(const Bytes& input, const std::string& inName, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"cjxl", "{in}", "{out}"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunEncoder(arguments, input, inName, "out.jxl");
}

namespace {

// Bits in the codestream's order: each field's low bit first, bytes filled
// from their low bit.
class BitWriter {
public:
    void Put(std::uint64_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++count_) {
            if (count_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if ((value >> i) & 1) {
                bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << (count_ % 8)));
            }
        }
    }
    // A side of the size header in its widest form: selector 3, then the
    // side less one in 30 bits.
    void PutSide(std::uint32_t side)
    {
        Put(3, 2);
        Put(side - 1, 30);
    }
    Bytes Take() { return bytes_; }

private:
    Bytes bytes_;
    std::uint64_t count_ = 0;
};

void Put32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutBox(Bytes& out, const std::string& type, const Bytes& payload)
{
    Put32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

Bytes JxlCodestreamHeader(std::uint32_t width, std::uint32_t height, std::size_t padding)
{
    BitWriter bits;
    bits.Put(0xFF, 8);
    bits.Put(0x0A, 8);
    bits.Put(0, 1);  // not a small size
    bits.PutSide(height);
    bits.Put(0, 3);  // no ratio: the width follows
    bits.PutSide(width);
    bits.Put(1, 1);  // image metadata all default
    Bytes out = bits.Take();
    out.resize(out.size() + padding, 0);
    return out;
}

Bytes JxlContainer(const Bytes& codestream, const std::string& type, std::uint64_t boxSize)
{
    Bytes out;
    PutBox(out, "JXL ", {0x0D, 0x0A, 0x87, 0x0A});
    PutBox(out, "ftyp", {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '});
    Bytes payload;
    if (type == "jxlp") {
        Put32(payload, 0x80000000u);
    }
    payload.insert(payload.end(), codestream.begin(), codestream.end());
    const std::uint64_t size = boxSize != 0 ? boxSize : payload.size() + 8;
    if (size > 0xFFFFFFFFu) {
        // The 64-bit form: size 1, the type, then the size.
        Put32(out, 1);
        out.insert(out.end(), type.begin(), type.end());
        Put32(out, static_cast<std::uint32_t>(size >> 32));
        Put32(out, static_cast<std::uint32_t>(size));
    } else {
        Put32(out, static_cast<std::uint32_t>(size));
        out.insert(out.end(), type.begin(), type.end());
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

double SrgbToLinear(std::uint8_t sample)
{
    const double value = sample / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

std::uint8_t LinearToSrgb(double light)
{
    light = std::clamp(light, 0.0, 1.0);
    const double value = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(value * 255));
}

Bytes HdrPngOfPicture(const RgbPicture& picture, double whiteNits, HdrTransfer transfer, bool rec2020)
{
    constexpr double kM1 = 2610.0 / 16384;
    constexpr double kM2 = 2523.0 / 4096 * 128;
    constexpr double kC1 = 3424.0 / 4096;
    constexpr double kC2 = 2413.0 / 4096 * 32;
    constexpr double kC3 = 2392.0 / 4096 * 32;
    constexpr double kA = 0.17883277;
    constexpr double kB = 0.28466892;
    constexpr double kC = 0.55991073;
    // sRGB (BT.709) light into BT.2020 primaries.
    constexpr double kTo2020[9] = {0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956};
    const auto code = [&](double light) {
        const double nits = std::max(light, 0.0) * whiteNits;
        if (transfer == HdrTransfer::Pq) {
            const double power = std::pow(nits / 10000, kM1);
            return std::pow((kC1 + kC2 * power) / (1 + kC3 * power), kM2);
        }
        const double scene = std::pow(nits / 1000, 1 / 1.2);
        return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : kA * std::log(12 * scene - kB) + kC;
    };
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.bitDepth = 16;
    for (int y = 0; y < picture.height; ++y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            double light[3];
            for (int c = 0; c < 3; ++c) {
                light[c] = SrgbToLinear(picture.At(x, y)[c]);
            }
            for (int c = 0; c < 3; ++c) {
                const double mixed = rec2020 ? kTo2020[c * 3] * light[0] + kTo2020[c * 3 + 1] * light[1] +
                                                   kTo2020[c * 3 + 2] * light[2]
                                             : light[c];
                const auto value = static_cast<std::uint16_t>(std::lround(std::clamp(code(mixed), 0.0, 1.0) * 65535));
                row.push_back(static_cast<std::uint8_t>(value >> 8));
                row.push_back(static_cast<std::uint8_t>(value));
            }
        }
        layout.rows.push_back(row);
    }
    return EncodePng(layout);
}

std::vector<NamedFile> JxlSeeds()
{
    const RgbPicture photo = PhotoLikePicture(19, 13);
    Bytes alpha;
    for (int i = 0; i < photo.width * photo.height; ++i) {
        alpha.push_back(static_cast<std::uint8_t>(i * 7));
    }
    const Bytes png = PngOfPicture(photo);
    const Bytes app1 = ExifWithOrientation(6);
    const Bytes exifChunk = AssemblePng({{"eXIf", Bytes(app1.begin() + 6, app1.end())}});
    Bytes oriented = png;
    oriented.insert(oriented.begin() + 33, exifChunk.begin() + 8, exifChunk.end());
    PngLayout wide;
    wide.width = 9;
    wide.height = 5;
    wide.bitDepth = 16;
    for (int y = 0; y < wide.height; ++y) {
        wide.rows.push_back(Bytes(static_cast<std::size_t>(wide.width) * 6, static_cast<std::uint8_t>(y * 50 + 3)));
    }
    GifFrames frames;
    frames.width = 8;
    frames.height = 6;
    frames.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (int i = 0; i < frames.width * frames.height; ++i) {
        frames.first.push_back(static_cast<std::uint8_t>(i % 4));
        frames.second.push_back(static_cast<std::uint8_t>((i / 3) % 4));
    }
    std::vector<NamedFile> seeds = {
        {"lossless.jxl", EncodeJxl(png, "in.png", {"-d", "0"})},
        {"lossy.jxl", EncodeJxl(png, "in.png", {"-d", "1"})},
        {"lossy-modular.jxl", EncodeJxl(png, "in.png", {"-d", "2", "-m", "1"})},
        {"alpha.jxl", EncodeJxl(PngOfPicture(photo, alpha), "in.png", {"-d", "1"})},
        {"grey.jxl", EncodeJxl(PgmOfRed(photo), "in.pgm", {"-d", "0"})},
        {"16bit.jxl", EncodeJxl(EncodePng(wide), "in.png", {"-d", "0"})},
        {"oriented.jxl", EncodeJxl(oriented, "in.png", {"-d", "1"})},
        {"animated.jxl", EncodeJxl(TwoFrameGif(frames), "in.gif", {"-d", "1"})},
        {"pq.jxl", EncodeJxl(HdrPngOfPicture(photo, 203, HdrTransfer::Pq, false), "in.png",
                             {"-d", "1", "-x", "color_space=RGB_D65_SRG_Rel_PeQ"})},
        {"pq-lossless.jxl", EncodeJxl(HdrPngOfPicture(photo, 203, HdrTransfer::Pq, true), "in.png",
                                      {"-d", "0", "-x", "color_space=RGB_D65_202_Rel_PeQ"})},
        {"hlg-lossless.jxl", EncodeJxl(HdrPngOfPicture(photo, 203, HdrTransfer::Hlg, true), "in.png",
                                       {"-d", "0", "-x", "color_space=RGB_D65_202_Rel_HLG"})},
        {"header-8001x8000.jxl", JxlCodestreamHeader(8001, 8000)},
        {"header-largest-sides.jxl", JxlCodestreamHeader(1u << 30, 1u << 30)},
        {"header-100x100.jxl", JxlCodestreamHeader(100, 100)},
        {"container-huge-box.jxl", JxlContainer(JxlCodestreamHeader(1u << 20, 1u << 20), "jxlc", 0xFFFFFFF0)},
    };
    const Bytes lossy = seeds[1].content;
    seeds.push_back({"lossy-in-jxlp.jxl", JxlContainer(lossy, "jxlp")});
    seeds.push_back({"lossy-cut.jxl", Bytes(lossy.begin(), lossy.begin() + static_cast<std::ptrdiff_t>(lossy.size() / 2))});
    return seeds;
}
