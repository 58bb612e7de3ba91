// Text stamping: a Shift-JIS text rendered in white on a black 1-bit map
// and every lit pixel copied into a 24-bit image in one colour, so that the
// image keeps its content around and between the strokes.
#pragma once

#include <cstdint>

class BitPlane;
class ColorImage;

struct RotatedPoint {
    double x;
    double y;
};

// Whether an angle in degrees can be drawn: finite, and small enough that
// its escapement in tenths of a degree is a signed 32-bit number (about
// 214.7 million degrees either way). Stamping with any other angle draws
// nothing and gives 0.
bool UsableAngle(double angle);

// (pi x degrees) x 0.005555555555555556.
double DegreesToRadians(double degrees);
// The point turned about the centre by radians (doubles throughout).
RotatedPoint RotatePoint(double centreX, double centreY, double pointX, double pointY, double radians);

// Draws the text into the coverage map with the top-left corner of its first
// character cell at (x, y): lit where the colour (0x00BBGGRR) is not black.
// The font is cellHeight pixels high and cellWidth / 2 wide; the faces
// "MS-Gothic" and "MS-Mincho" stand for the Japanese Gothic and Mincho faces.
void PutTextWithFont(BitPlane& map, std::int32_t x, std::int32_t y, std::uint32_t colour, std::int32_t cellWidth,
                     std::int32_t cellHeight, double angle, const char* text, const char* face);

// Draws a Shift-JIS text in one colour (red, green, blue) into the image,
// with the top-left corner of its first character cell one pixel right of
// and below (x, y), turned by angle degrees. The text is rendered into a 1-bit
// map first, so only its lit pixels change the image; an image that is not
// 24-bit stays untouched. 0 without a face, a text or a usable angle, for a
// text of no width, for a box beyond the coordinates the map can hold, and
// when the map cannot be made; 1 otherwise.
int StampText(ColorImage& image, std::int32_t x, std::int32_t y, std::int32_t cellWidth, std::int32_t cellHeight,
              double angle, const char* text, int red, int green, int blue, const char* face);

// The face every glyph of the system is drawn in: "ＭＳ ゴシック" in Shift-JIS.
extern const char kGothicFace[];
