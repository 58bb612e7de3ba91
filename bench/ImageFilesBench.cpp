// Loading a 1920 x 1080 photo through the readers, against decoding the same
// file with the bare library into an RGB buffer, in one run; and a 12 Mpx
// (4000 x 3000) photo as HEIC and AVIF, made by heif-enc and avifenc,
// through their readers and through libheif's and libavif's own defaults.
// With MOSAIRA_BENCH_PHOTOS naming a folder, the HEIC and AVIF files are
// left there as photo.heic and photo.avif (scripts/bench-photo-readers
// times the libraries' command-line decoders on them).
#include "EncoderTools.h"
#include "FileContent.h"
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <avif/avif.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Smooth gradients with some grain, roughly as compressible as a photo.
RgbPicture PhotoLike()
{
    RgbPicture picture{kWidth, kHeight, Bytes(static_cast<std::size_t>(kWidth) * kHeight * 3)};
    std::mt19937 random(3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
            const int grain = static_cast<int>(random() % 24);
            p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + grain) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y * 255 / kHeight + grain) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x + y) / 12 + grain) & 0xFF);
        }
    }
    return picture;
}

struct Files {
    TempFolder dir;
    std::string jpeg;
    std::string png;
    Files()
    {
        const RgbPicture picture = PhotoLike();
        jpeg = dir.Write("photo.jpg", EncodeJpeg(picture, {JpegKind::Rgb, false, 90}));
        PngLayout layout;
        layout.width = kWidth;
        layout.height = kHeight;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * kWidth * 3;
            layout.rows.emplace_back(row, row + kWidth * 3);
        }
        png = dir.Write("photo.png", EncodePng(layout));
    }
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// Soft colour fields, a disc, bars and fine texture with a little grain:
// compressed at the encoders' photo settings to about what a camera's
// 12 Mpx photo takes (HEIC some 5 MB, AVIF some 2 MB).
RgbPicture TwelveMegapixelPhoto()
{
    RgbPicture picture{kPhotoWidth, kPhotoHeight,
                       Bytes(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3)};
    std::mt19937 random(3);
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            const double u = static_cast<double>(x) / kPhotoWidth;
            const double v = static_cast<double>(y) / kPhotoHeight;
            const double base = 0.5 + 0.25 * std::sin(6.0 * u + 2.0 * std::sin(4.0 * v)) + 0.15 * std::cos(9.0 * v + 3.0 * u);
            const double dx = u - 0.6, dy = v - 0.4;
            const bool disc = dx * dx + dy * dy < 0.04;
            const bool bar = static_cast<int>(u * 12) % 3 == 0 && v > 0.7;
            const double texture = 0.05 * std::sin(x * 0.35) * std::sin(y * 0.27);
            const int grain = static_cast<int>(random() % 9) - 4;
            const double rgb[3] = {base + texture + (disc ? 0.25 : 0) - (bar ? 0.3 : 0),
                                   base * 0.8 + 0.1 + texture * 0.5 - (disc ? 0.2 : 0),
                                   0.9 - base * 0.6 + (bar ? 0.2 : 0)};
            std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * kPhotoWidth + x) * 3;
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(rgb[c] * 255)) + grain, 0, 255));
            }
        }
    }
    return picture;
}

struct Photos {
    TempFolder dir{"bench-photos"};
    std::string heic;
    std::string avif;
    Bytes heicBytes;
    Bytes avifBytes;
    Photos()
    {
        const Bytes png = PngOfPicture(TwelveMegapixelPhoto());
        heicBytes = RunEncoder({"heif-enc", "-q", "75", "-o", "{out}", "{in}"}, png, "photo.png", "photo.heic");
        avifBytes = RunEncoder({"avifenc", "-j", "all", "--min", "8", "--max", "12", "{in}", "{out}"}, png, "photo.png",
                               "photo.avif");
        const char* keep = std::getenv("MOSAIRA_BENCH_PHOTOS");
        const std::string folder = keep != nullptr && keep[0] != '\0' ? keep : dir.Path();
        heic = folder + "/photo.heic";
        avif = folder + "/photo.avif";
        WriteBytes(heic, heicBytes);
        WriteBytes(avif, avifBytes);
    }
};

const Photos& ThePhotos()
{
    static const Photos photos;
    return photos;
}

void BM_LoadHeif12Mpx(benchmark::State& state)
{
    const Photos& photos = ThePhotos();  // made before the timing starts
    ColorImage image;
    for (auto _ : state) {
        std::FILE* file = std::fopen(photos.heic.c_str(), "rb");
        int orientation = 1;
        benchmark::DoNotOptimize(LoadHeif(file, image, orientation));
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(photos.heicBytes.size());
}

// libheif's defaults: its own libde265 plugin (one worker thread),
// interleaved RGB.
void BM_BareLibheif12Mpx(benchmark::State& state)
{
    const Photos& photos = ThePhotos();  // made before the timing starts
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        heif_context_read_from_file(context, photos.heic.c_str(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context, &handle);
        heif_decoding_options* options = heif_decoding_options_alloc();
        options->decoder_id = "libde265";
        heif_image* image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options);
        benchmark::DoNotOptimize(image);
        heif_decoding_options_free(options);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

void BM_LoadAvif12Mpx(benchmark::State& state)
{
    const Photos& photos = ThePhotos();  // made before the timing starts
    ColorImage image;
    for (auto _ : state) {
        std::FILE* file = std::fopen(photos.avif.c_str(), "rb");
        int orientation = 1;
        benchmark::DoNotOptimize(LoadAvif(file, image, orientation));
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(photos.avifBytes.size());
}

// libavif's defaults (one thread), 8-bit RGBA as avifdec makes it.
void BM_BareLibavif12Mpx(benchmark::State& state)
{
    const Photos& photos = ThePhotos();  // made before the timing starts
    for (auto _ : state) {
        avifDecoder* decoder = avifDecoderCreate();
        avifImage* image = avifImageCreateEmpty();
        avifDecoderReadFile(decoder, image, photos.avif.c_str());
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = 8;
        avifRGBImageAllocatePixels(&rgb);
        avifImageYUVToRGB(image, &rgb);
        benchmark::DoNotOptimize(rgb.pixels);
        avifRGBImageFreePixels(&rgb);
        avifImageDestroy(image);
        avifDecoderDestroy(decoder);
    }
}

void BM_LoadJpeg(benchmark::State& state)
{
    ColorImage image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadJpeg(TheFiles().jpeg.c_str(), &image));
    }
}

void BM_BareLibjpeg(benchmark::State& state)
{
    Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        std::FILE* file = std::fopen(TheFiles().jpeg.c_str(), "rb");
        jpeg_decompress_struct decoder {};
        jpeg_error_mgr errors {};
        decoder.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decoder);
        jpeg_stdio_src(&decoder, file);
        jpeg_read_header(&decoder, TRUE);
        jpeg_start_decompress(&decoder);
        while (decoder.output_scanline < decoder.output_height) {
            JSAMPROW row = pixels.data() + static_cast<std::size_t>(decoder.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&decoder, &row, 1);
        }
        jpeg_finish_decompress(&decoder);
        jpeg_destroy_decompress(&decoder);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_LoadPng(benchmark::State& state)
{
    ColorImage image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadPng(TheFiles().png.c_str(), &image));
    }
}

void BM_BareLibpng(benchmark::State& state)
{
    Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        rows[y] = pixels.data() + static_cast<std::size_t>(y) * kWidth * 3;
    }
    for (auto _ : state) {
        std::FILE* file = std::fopen(TheFiles().png.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHeif12Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibheif12Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAvif12Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibavif12Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();
