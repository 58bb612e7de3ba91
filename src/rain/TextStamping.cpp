// Text stamping over the platform's monochrome font rasteriser.
#include "rain/TextStamping.h"

#include "imaging/ColorImage.h"
#include "platform/FontRasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

const char kGothicFace[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

namespace {

const char kMinchoFace[] = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::size_t kFaceBufferBytes = 256;
// The map's margin: the text box is placed 4 pixels inside it on each side.
constexpr int kMargin = 4;
// Bitmap coordinates beyond this are refused rather than converted.
constexpr double kCoordinateLimit = 1 << 30;
// The largest angle, either way, whose escapement in tenths of a degree
// fits the font's signed 32-bit field.
constexpr double kMaxAngle = 214748364.0;

struct FaceAlias {
    const char* passed;
    const char* used;
};
const FaceAlias kFaceAliases[] = {{"MS-Gothic", kGothicFace}, {"MS-Mincho", kMinchoFace}};

// Sets the image pixels under the lit pixels of the map, leaving out the
// map's outermost rows and columns; map pixel (j, i) is image pixel
// (shiftX + j, shiftY + i). Only the map's part that falls inside the image
// is visited, and a byte without ink is skipped whole.
void CopyLitPixels(ColorImage& image, const BitPlane& map, std::int64_t shiftX, std::int64_t shiftY, int red,
                   int green, int blue)
{
    if (image.Storage() == nullptr) {
        return;
    }
    const std::int64_t firstColumn = std::max<std::int64_t>(1, -shiftX);
    const std::int64_t lastColumn = std::min<std::int64_t>(map.PlaneWidth() - 2, image.Width() - 1 - shiftX);
    const std::int64_t firstRow = std::max<std::int64_t>(1, -shiftY);
    const std::int64_t lastRow = std::min<std::int64_t>(map.PlaneHeight() - 2, image.Height() - 1 - shiftY);
    if (firstColumn > lastColumn || firstRow > lastRow) {
        return;
    }
    const auto b = static_cast<std::uint8_t>(blue);
    const auto g = static_cast<std::uint8_t>(green);
    const auto r = static_cast<std::uint8_t>(red);
    const std::uint8_t* bits = map.Storage();
    const auto stride = static_cast<std::size_t>(map.PlaneStride());
    for (std::int64_t i = firstRow; i <= lastRow; ++i) {
        const std::uint8_t* row = bits + static_cast<std::size_t>(i) * stride;
        std::uint8_t* out = image.RowAddress(static_cast<std::int32_t>(shiftY + i));
        for (std::int64_t byte = firstColumn >> 3; byte <= lastColumn >> 3; ++byte) {
            unsigned ink = row[byte];
            while (ink != 0) {
                // The highest set bit is the leftmost lit pixel of the byte.
                const int bit = std::countl_zero(static_cast<std::uint8_t>(ink));
                ink &= ~(0x80u >> bit);
                const std::int64_t j = byte * 8 + bit;
                if (j < firstColumn || j > lastColumn) {
                    continue;
                }
                std::uint8_t* pixel = out + 3 * static_cast<std::size_t>(shiftX + j);
                pixel[0] = b;
                pixel[1] = g;
                pixel[2] = r;
            }
        }
    }
}

}  // namespace

bool UsableAngle(double angle)
{
    // NaN fails both comparisons.
    return angle >= -kMaxAngle && angle <= kMaxAngle;
}

double DegreesToRadians(double degrees)
{
    return (3.141592653589793 * degrees) * 0.005555555555555556;
}

RotatedPoint RotatePoint(double centreX, double centreY, double pointX, double pointY, double radians)
{
    const double dx = pointX - centreX;
    const double dy = pointY - centreY;
    return {centreX + dx * std::cos(radians) - dy * std::sin(radians),
            centreY + dx * std::sin(radians) + dy * std::cos(radians)};
}

void PutTextWithFont(BitPlane& map, std::int32_t x, std::int32_t y, std::uint32_t colour, std::int32_t cellWidth,
                     std::int32_t cellHeight, double angle, const char* text, const char* face)
{
    if (!UsableAngle(angle) || map.Storage() == nullptr || text == nullptr || text[0] == '\0') {
        return;
    }
    const auto escapement = static_cast<int>(std::trunc(angle * 10));
    // The caller's face is copied (at most 255 bytes of it), and the alias
    // applied to the copy.
    char faceBuffer[kFaceBufferBytes];
    faceBuffer[0] = '\0';
    if (face != nullptr) {
        const std::size_t bytes = strnlen(face, sizeof faceBuffer - 1);
        std::memcpy(faceBuffer, face, bytes);
        faceBuffer[bytes] = '\0';
    }
    if (faceBuffer[0] != '\0') {
        for (const FaceAlias& alias : kFaceAliases) {
            if (std::strcmp(faceBuffer, alias.passed) == 0) {
                std::strcpy(faceBuffer, alias.used);
                break;
            }
        }
    }
    // A monochrome map holds white or black; only white ink shows on it.
    if ((colour & kWhite) == 0) {
        return;
    }
    const MonoBitmapView view{map.Storage(), map.PlaneWidth(), map.PlaneHeight(), map.PlaneStride()};
    DrawMonoText(view, x, y, text, TextFont{faceBuffer, cellHeight, cellWidth / 2, escapement});
}

int StampText(ColorImage& image, std::int32_t x, std::int32_t y, std::int32_t cellWidth, std::int32_t cellHeight,
              double angle, const char* text, int red, int green, int blue, const char* face)
{
    if (face == nullptr || face[0] == '\0' || text == nullptr || !UsableAngle(angle)) {
        return 0;
    }
    const double theta = DegreesToRadians(angle);
    const double length = static_cast<double>(std::strlen(text)) * cellWidth;
    if (length < 1) {
        return 0;
    }
    // The text box turned about (x, y) the way the text turns on the screen:
    // RotatePoint's arithmetic, with the sine and cosine taken once.
    const double cosine = std::cos(-theta);
    const double sine = std::sin(-theta);
    const auto turned = [&](double pointX, double pointY) {
        const double dx = pointX - x;
        const double dy = pointY - y;
        return RotatedPoint{x + dx * cosine - dy * sine, y + dx * sine + dy * cosine};
    };
    const RotatedPoint corners[4] = {
        {static_cast<double>(x), static_cast<double>(y)},
        turned(x + length, y),
        turned(x + length, y + static_cast<double>(cellHeight)),
        turned(x, y + static_cast<double>(cellHeight)),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const RotatedPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (!(std::fabs(minX) < kCoordinateLimit && std::fabs(maxX) < kCoordinateLimit &&
          std::fabs(minY) < kCoordinateLimit && std::fabs(maxY) < kCoordinateLimit && maxX - minX < kCoordinateLimit &&
          maxY - minY < kCoordinateLimit)) {
        return 0;
    }
    const std::int64_t offX = x - static_cast<std::int64_t>(std::trunc(minX)) + kMargin;
    const std::int64_t offY = y - static_cast<std::int64_t>(std::trunc(minY)) + kMargin;
    const auto mapWidth = static_cast<std::int32_t>(std::trunc(maxX - minX)) + 2 * kMargin;
    const auto mapHeight = static_cast<std::int32_t>(std::trunc(maxY - minY)) + 2 * kMargin;

    BitPlane map;
    if (!map.Create(mapWidth, mapHeight)) {  // zero-filled: black
        return 0;
    }
    PutTextWithFont(map, static_cast<std::int32_t>(offX), static_cast<std::int32_t>(offY), kWhite, cellWidth,
                    cellHeight, angle, text, face);

    // Copy the lit pixels, leaving out the map's outermost rows and columns:
    // map pixel (j, i) is image pixel (x + 1 + j - offX, y + 1 + i - offY).
    if (image.Depth() != 24) {
        return 1;
    }
    CopyLitPixels(image, map, x + 1 - offX, y + 1 - offY, red, green, blue);
    return 1;
}
