// The orientation a camera records in a JPEG file's EXIF data (its APP1
// segment): how the stored picture must be turned and mirrored to be
// upright.
#pragma once

#include <cstddef>

// 1 upright, 2 mirrored, 3 turned half a turn, 4 mirrored top to bottom,
// 5 mirrored along the main diagonal, 6 to be turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 to be turned a quarter
// anticlockwise: the values of the EXIF Orientation tag.
inline constexpr int kUpright = 1;

// The orientation in an APP1 segment's payload (from "Exif\0\0" on); 1 when
// there is none, or the data is damaged or says something else.
int ExifOrientation(const unsigned char* app1, std::size_t size);
