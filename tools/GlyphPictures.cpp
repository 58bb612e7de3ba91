// Writes pictures of the glyph rain for a person to look at:
//   glyph_pictures FOLDER
// FOLDER/atlas.png: the 104 glyph masks, enlarged 6 times, 13 to a row, on
// a grid; FOLDER/preview.png: one preview frame of 320 x 240.
#include "imagefiles/PngWriter.h"
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphAtlas.h"
#include "rain/UniformRandom.h"

#include <cstdio>
#include <string>

namespace {

// Draws two pictures and passes both through one save routine. The atlas sheet is painted mask by
// mask and written first; when that fails, the program ends with 1 before the preview is made. The
// preview is painted only after the random generator has been given a fixed seed, so each run
// starts from the same state.
constexpr int kScale = 6;
constexpr int kPerRow = 13;
constexpr int kGap = 2;

bool Save(const ColorImage& image, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool saved = file != nullptr && SavePng(image, file) != 0;
    // fclose writes out what is still buffered, so a full disk may show only here. It also runs
    // when SavePng failed, so the file does not stay open.
    if (file != nullptr && std::fclose(file) != 0) {
        return false;
    }
    if (!saved) {
        std::fprintf(stderr, "glyph_pictures: cannot write %s\n", path.c_str());
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_pictures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    static GlyphAtlas atlas;
    BuildGlyphAtlas(atlas);
    const int cellW = kMaskWidth * kScale + kGap;
    const int cellH = kMaskHeight * kScale + kGap;
    // Rounds up, so that a partly filled last row still gets its space: 104 glyphs give (104 + 12)
    // / 13 = 8 rows.
    const int rows = (atlas.count + kPerRow - 1) / kPerRow;
    ColorImage sheet;
    sheet.Create(kPerRow * cellW + kGap, rows * cellH + kGap, 24);
    sheet.FillRect(0, 0, sheet.Width() - 1, sheet.Height() - 1, 90, 90, 90);
    for (int i = 0; i < atlas.count; ++i) {
        const int left = kGap + (i % kPerRow) * cellW;
        const int top = kGap + (i / kPerRow) * cellH;
        for (int j = 0; j < kMaskHeight; ++j) {
            for (int k = 0; k < kMaskWidth; ++k) {
                const int level = atlas.masks[i].TestBit(k, j) ? 255 : 0;
                // Mask columns 2 to 7 hold a half-width character: tint them.
                const int tint = k >= 2 && k <= 7 && level == 0 ? 30 : 0;
                // Both corners belong to the rectangle, hence the - 1: with left = 76, column 0
                // covers 76 to 81 and column 1 starts at 82.
                sheet.FillRect(left + k * kScale, top + j * kScale, left + (k + 1) * kScale - 1,
                               top + (j + 1) * kScale - 1, level, level, level + tint);
            }
        }
    }
    if (!Save(sheet, folder + "/atlas.png")) {
        return 1;
    }

    Surface surface(320, 240, PixelFormat::Xrgb32);
    ColorImage canvas;
    canvas.Create(320, 240, 24);
    SeedUniformRandom(12345);
    PaintPreview(&surface, canvas, 320, 240);
    return Save(canvas, folder + "/preview.png") ? 0 : 1;
}
