// Building the glyph masks: each code is stamped in white into a small black
// scratch image with the same text stamping that later draws the mosaic, and
// the white pixels of the 12 x 16 window become the mask.
#include "rain/GlyphAtlas.h"

#include "rain/GlyphAtlasCache.h"

#include "imaging/ColorImage.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphCodes.h"
#include "rain/GlyphMatcher.h"
#include "rain/TextStamping.h"

#include <string>

namespace {

constexpr int kScratchWidth = 14;
constexpr int kScratchHeight = 18;
constexpr int kStampX = 2;
constexpr int kStampY = 1;
constexpr int kWhite = 255;

}  // namespace

AtlasOrigin BuildGlyphAtlas(GlyphAtlas& atlas)
{
    const std::string path = GlyphAtlasCachePath();
    const std::string key = path.empty() ? std::string() : GlyphAtlasCacheKey();
    if (!key.empty()) {
        // The matcher's copy of the masks it was given is stale from here on.
        ForgetPreparedGlyphs();
        if (LoadGlyphAtlasCache(path, key, atlas)) {
            return AtlasOrigin::Cached;
        }
    }
    StampGlyphAtlas(atlas);
    if (!key.empty()) {
        SaveGlyphAtlasCache(path, key, atlas);
    }
    return AtlasOrigin::Built;
}

void StampGlyphAtlas(GlyphAtlas& atlas)
{
    // The matcher's copy of the masks it was given is stale from here on.
    ForgetPreparedGlyphs();
    ColorImage scratch;
    atlas.count = 0;
    for (std::uint8_t code : kGlyphPunctuation) {
        atlas.codes[atlas.count++] = code;
    }
    for (const GlyphCodeRange& range : kGlyphRanges) {
        for (int code = range.first; code <= range.last; ++code) {
            atlas.codes[atlas.count++] = static_cast<std::uint8_t>(code);
        }
    }
    for (int i = 0; i < atlas.count; ++i) {
        scratch.Create(kScratchWidth, kScratchHeight, 24);
        scratch.FillRect(0, 0, kMaskWidth - 1, kMaskHeight - 1, 0, 0, 0);
        const char text[2] = {static_cast<char>(atlas.codes[i]), '\0'};
        StampText(scratch, kStampX, kStampY, kCellWidth, kCellHeight, 0, text, kWhite, kWhite, kWhite, kGothicFace);
        BitPlane& mask = atlas.masks[i];
        mask.Create(kMaskWidth, kMaskHeight);
        for (int j = 0; j < kMaskHeight; ++j) {
            for (int k = 0; k < kMaskWidth; ++k) {
                int red = 0, green = 0, blue = 0;
                scratch.GetPixel24(k + 1, j + 1, red, green, blue);
                if (red == kWhite) {
                    mask.SetBit(k, j, 1);
                }
            }
        }
        scratch.Empty();
    }
}
