// Prints the 104 glyph masks as text, one block of 16 rows of 12 characters
// ("#" lit, "." unlit) for each, so that the masks of two builds can be
// compared with diff:
//   glyph_masks > masks.txt
#include "rain/GlyphAtlas.h"

#include <cstdio>

int main()
{
    static GlyphAtlas atlas;
    BuildGlyphAtlas(atlas);
    for (int i = 0; i < atlas.count; ++i) {
        std::printf("glyph %d\n", i);
        for (int j = 0; j < kMaskHeight; ++j) {
            char row[kMaskWidth + 1] = {};
            for (int k = 0; k < kMaskWidth; ++k) {
                row[k] = atlas.masks[i].TestBit(k, j) ? '#' : '.';
            }
            std::printf("%s\n", row);
        }
    }
    return 0;
}
