// The tone map of HdrToSdr.h, with tables for the transfer functions.
#include "imagefiles/HdrToSdr.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReferenceWhiteNits = 203.0;
constexpr double kDefaultPeakNits = 1000.0;
constexpr double kHlgDisplayNits = 1000.0;
constexpr double kHlgSystemGamma = 1.2;
constexpr float kKnee = 0.75f;
constexpr int kSrgbSteps = 16384;
constexpr int kHlgGainSteps = 4096;

// SMPTE ST 2084 EOTF: signal 0..1 to cd/m².
double PqToNits(double signal)
{
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(signal, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// ITU-R BT.2100 HLG inverse OETF: signal 0..1 to scene light 0..1.
double HlgToScene(double signal)
{
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
}

double SrgbEncode(double light)
{
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
}

// Linear BT.2020 to linear BT.709 (ITU-R BT.2087).
constexpr float kBt2020To709[3][3] = {
    {1.6605f, -0.5876f, -0.0728f},
    {-0.1246f, 1.1329f, -0.0083f},
    {-0.0182f, -0.1006f, 1.1187f},
};

}  // namespace

HdrTransfer HdrTransferOf(int transferCharacteristics)
{
    switch (transferCharacteristics) {
    case kTransferPq:
        return HdrTransfer::Pq;
    case kTransferHlg:
        return HdrTransfer::Hlg;
    default:
        return HdrTransfer::None;
    }
}

HdrToneMap::HdrToneMap(HdrTransfer transfer, int primaries, int bits, double peakNits)
    : transfer_(transfer),
      fromBt2020_(primaries == kPrimariesBt2020),
      maxSample_((1u << std::clamp(bits, 8, 16)) - 1),
      toLight_(maxSample_ + 1),
      toSrgb_(kSrgbSteps + 1)
{
    if (peakNits <= 0.0) {
        peakNits = transfer == HdrTransfer::Hlg ? kHlgDisplayNits : kDefaultPeakNits;
    }
    peak_ = static_cast<float>(std::max(peakNits, kReferenceWhiteNits) / kReferenceWhiteNits);
    for (std::uint32_t i = 0; i <= maxSample_; ++i) {
        const double signal = static_cast<double>(i) / maxSample_;
        toLight_[i] = static_cast<float>(transfer == HdrTransfer::Hlg ? HlgToScene(signal)
                                                                      : PqToNits(signal) / kReferenceWhiteNits);
    }
    if (transfer == HdrTransfer::Hlg) {
        // Display light = 1000 cd/m² x Ys^(gamma - 1) x scene light.
        hlgGain_.resize(kHlgGainSteps + 1);
        for (int i = 0; i <= kHlgGainSteps; ++i) {
            const double luminance = static_cast<double>(i) / kHlgGainSteps;
            hlgGain_[i] = static_cast<float>(kHlgDisplayNits / kReferenceWhiteNits *
                                             std::pow(std::max(luminance, 1e-6), kHlgSystemGamma - 1.0));
        }
    }
    for (int i = 0; i <= kSrgbSteps; ++i) {
        toSrgb_[i] = static_cast<std::uint8_t>(std::lround(255.0 * SrgbEncode(static_cast<double>(i) / kSrgbSteps)));
    }
}

void HdrToneMap::MapRow(const std::uint16_t* in, int channels, int width, std::uint8_t* bgr) const
{
    const float shoulder = 1.0f - kKnee;
    for (int x = 0; x < width; ++x, in += channels, bgr += 3) {
        float light[3];
        for (int c = 0; c < 3; ++c) {
            light[c] = toLight_[std::min<std::uint32_t>(in[c], maxSample_)];
        }
        if (transfer_ == HdrTransfer::Hlg) {
            // BT.2100 luminance weights (HLG pictures are BT.2020).
            const float luminance = 0.2627f * light[0] + 0.6780f * light[1] + 0.0593f * light[2];
            const float gain = hlgGain_[static_cast<int>(std::clamp(luminance, 0.0f, 1.0f) * kHlgGainSteps)];
            for (float& value : light) {
                value *= gain;
            }
        }
        if (fromBt2020_) {
            float converted[3];
            for (int r = 0; r < 3; ++r) {
                converted[r] = std::max(0.0f, kBt2020To709[r][0] * light[0] + kBt2020To709[r][1] * light[1] +
                                                  kBt2020To709[r][2] * light[2]);
            }
            std::copy(converted, converted + 3, light);
        }
        const float brightest = std::max({light[0], light[1], light[2]});
        if (brightest > kKnee && peak_ > 1.0f) {
            const float mapped = kKnee + shoulder * (1.0f - std::exp(-(brightest - kKnee) / shoulder));
            const float scale = mapped / brightest;
            for (float& value : light) {
                value *= scale;
            }
        }
        unsigned alpha = 255;
        if (channels == 4) {
            alpha = (std::min<std::uint32_t>(in[3], maxSample_) * 255u + maxSample_ / 2) / maxSample_;
        }
        for (int c = 0; c < 3; ++c) {
            const int step = static_cast<int>(std::clamp(light[c], 0.0f, 1.0f) * kSrgbSteps + 0.5f);
            const unsigned value = toSrgb_[step];
            bgr[2 - c] = static_cast<std::uint8_t>((value * alpha + 127) / 255);
        }
    }
}
