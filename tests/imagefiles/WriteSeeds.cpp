// Writes the readers' seed corpora: imagefile_seeds FOLDER makes
// FOLDER/bmp, FOLDER/jpeg, FOLDER/png, FOLDER/gif, FOLDER/tiff,
// FOLDER/webp, FOLDER/jxl, FOLDER/heif and FOLDER/avif.
#include "Fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagefile_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::pair<const char*, std::vector<NamedFile>> groups[] = {
        {"bmp", BmpSeeds()}, {"jpeg", JpegSeeds()}, {"png", PngSeeds()},
        {"gif", GifSeeds()}, {"tiff", TiffSeeds()}, {"webp", WebpSeeds()}, {"jxl", JxlSeeds()},
        {"heif", HeifSeeds()}, {"avif", AvifSeeds()}};
    for (const auto& [folder, seeds] : groups) {
        std::error_code error;
        std::filesystem::create_directories(root / folder, error);
        for (const NamedFile& seed : seeds) {
            std::ofstream out(root / folder / seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.content.data()),
                      static_cast<std::streamsize>(seed.content.size()));
            if (!out) {
                std::fprintf(stderr, "imagefile_seeds: cannot write %s\n", (root / folder / seed.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
