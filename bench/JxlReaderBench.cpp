// Loading a 4000 x 3000 JPEG XL photo (cjxl at distance 1) through the
// reader, against decoding the same file with the bare library into an RGB
// buffer on as many threads as it suggests, in one run.
#include "EncoderTools.h"
#include "JxlFixtures.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct File {
    TempFolder dir;
    std::string path;
    Bytes content;
    File()
    {
        RgbPicture picture = PhotoLikePicture(kWidth, kHeight);
        std::mt19937 random(5);
        for (std::uint8_t& sample : picture.pixels) {
            sample = static_cast<std::uint8_t>(std::min<unsigned>(255, sample + static_cast<unsigned>(random() % 12)));
        }
        content = EncodeJxl(PngOfPicture(picture), "in.png", {"-d", "1"});
        path = dir.Write("photo.jxl", content);
    }
};

const File& TheFile()
{
    static const File file;
    return file;
}

void ReaderLoadsJxl(benchmark::State& state)
{
    const std::string& path = TheFile().path;
    for (auto _ : state) {
        std::FILE* file = OpenFileForReading(path.c_str());
        ColorImage image;
        int orientation = 0;
        if (file == nullptr || LoadJxl(file, image, orientation) != 1) {
            state.SkipWithError("the reader failed");
        }
        if (file != nullptr) {
            std::fclose(file);
        }
        benchmark::DoNotOptimize(image.Storage());
    }
}
BENCHMARK(ReaderLoadsJxl)->Unit(benchmark::kMillisecond)->UseRealTime();

void LibjxlDecodesJxl(benchmark::State& state)
{
    const Bytes& content = TheFile().content;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        auto runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
        JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
        JxlDecoder* dec = decoder.get();
        JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get());
        JxlDecoderSubscribeEvents(dec, JXL_DEC_FULL_IMAGE);
        JxlDecoderSetInput(dec, content.data(), content.size());
        JxlDecoderCloseInput(dec);
        const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        for (bool done = false; !done;) {
            switch (JxlDecoderProcessInput(dec)) {
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                JxlDecoderSetImageOutBuffer(dec, &format, pixels.data(), pixels.size());
                break;
            case JXL_DEC_FULL_IMAGE:
                done = true;
                break;
            default:
                state.SkipWithError("libjxl failed");
                done = true;
                break;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(LibjxlDecodesJxl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
