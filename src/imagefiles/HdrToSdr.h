// HDR photos (HEIF or AVIF with the PQ or HLG transfer) made into the 8-bit
// sRGB pictures the saver shows, by a simple tone map: the samples are
// decoded to display light relative to SDR reference white (203 cd/m²,
// ITU-R BT.2408; HLG through its OOTF for a 1000 cd/m² display), taken
// from BT.2020 to BT.709 primaries where they are in BT.2020, then the
// brightest of each pixel's three channels is compressed above a knee at
// 75 % of reference white, smoothly towards white, all three scaled alike
// so that hue is kept; sRGB-encoded at last. Reference white so comes out
// near sRGB 244, shadows and mid-tones as they were mastered: the picture
// is neither darkened to fit its highlights nor shown as its raw signal,
// which looks pale and flat.
#pragma once

#include <cstdint>
#include <vector>

// H.273 transfer characteristics that make a picture HDR.
enum class HdrTransfer { None, Pq, Hlg };
inline constexpr int kTransferPq = 16;
inline constexpr int kTransferHlg = 18;
inline constexpr int kPrimariesBt2020 = 9;
HdrTransfer HdrTransferOf(int transferCharacteristics);

class HdrToneMap {
public:
    // For samples of `bits` bits (8 to 16), full range, with the H.273
    // colour primaries of the picture. peakNits: the brightest the
    // picture's content is (its content light level), 0 when unknown
    // (1000 is taken).
    HdrToneMap(HdrTransfer transfer, int primaries, int bits, double peakNits);

    // One row of width pixels, each red, green, blue (and alpha with
    // channels 4: drawn over black), into blue, green, red bytes.
    void MapRow(const std::uint16_t* in, int channels, int width, std::uint8_t* bgr) const;

private:
    HdrTransfer transfer_;
    bool fromBt2020_;
    std::uint32_t maxSample_;
    float peak_;                   // the brightest light, relative to reference white
    std::vector<float> toLight_;   // sample -> light (PQ: display light; HLG: scene light)
    std::vector<float> hlgGain_;   // HLG's OOTF factor by scene luminance
    std::vector<std::uint8_t> toSrgb_;  // light 0..1 in kSrgbSteps -> sRGB byte
};
