// Loading a 1920 x 1080 photo through the readers, against decoding the same
// file with the bare library into an RGB buffer, in one run.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <jpeglib.h>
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
