// Finding the photos of a tree of 50,000 files in 1,000 folders (20 years of
// 50 folders of 50 small JPEG files), as the saver's start-up with
// --recursive finds them, and as mosaira list does, which also reads each
// photo's header. The tree is made once, in a temporary folder; the runs
// after the first find it in the system's caches, as a saver started again
// does.
#include "Fixtures.h"

#include "imagefiles/PhotoFormats.h"
#include "platform/FileAccess.h"
#include "settings/ImageCatalogue.h"
#include "support/StringList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kYears = 20;
constexpr int kFoldersAYear = 50;
constexpr int kPhotosAFolder = 50;

struct Tree {
    TempFolder dir{"tree"};
    std::string folder;
    Tree()
    {
        const Bytes photo = EncodeJpeg(Quadrants(16, 12), {});
        int n = 0;
        for (int year = 0; year < kYears; ++year) {
            for (int month = 0; month < kFoldersAYear; ++month) {
                const std::string sub = std::to_string(2000 + year) + "/" + std::to_string(month);
                std::filesystem::create_directories(dir.File(sub));
                for (int i = 0; i < kPhotosAFolder; ++i, ++n) {
                    dir.Write(sub + "/IMG_" + std::to_string(n) + ".jpg", photo);
                }
            }
        }
        folder = dir.Path() + "/";
    }
};

const Tree& TheTree()
{
    static const Tree tree;
    return tree;
}

void BM_RecursiveCatalogue(benchmark::State& state)
{
    PhotoSearch search;
    search.recursive = true;
    for (auto _ : state) {
        StringList catalogue;
        catalogue.Init(1024, 32768);
        FillPhotoCatalogue(catalogue, TheTree().folder.c_str(), search);
        if (catalogue.Count() != kYears * kFoldersAYear * kPhotosAFolder) {
            state.SkipWithError("the catalogue misses photos");
        }
    }
}

// The catalogue, then every photo's header, as the list command reads them.
void BM_ListRecursive(benchmark::State& state)
{
    PhotoSearch search;
    search.recursive = true;
    search.allFormats = true;
    for (auto _ : state) {
        StringList catalogue;
        catalogue.Init(1024, 32768);
        PhotoSearchReport report;
        FillPhotoCatalogue(catalogue, TheTree().folder.c_str(), search, &report);
        std::size_t sized = 0;
        for (std::uint32_t i = 1; i <= catalogue.Count(); ++i) {
            std::FILE* file = OpenFileForReading(catalogue.Get(i));
            std::int32_t width = 0, height = 0;
            if (file != nullptr) {
                sized += ReadPhotoSize(file, PhotoFormatOfFile(file, catalogue.Get(i)), width, height);
                std::fclose(file);
            }
        }
        if (sized != catalogue.Count() || !report.leftOut.empty()) {
            state.SkipWithError("a photo's header was not read");
        }
    }
}

}  // namespace

BENCHMARK(BM_RecursiveCatalogue)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListRecursive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
