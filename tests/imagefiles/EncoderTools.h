// Test files made by the formats' own command-line encoders (cwebp,
// heif-enc, avifenc, cjxl, tiffcp, the netpbm tools...), run on a PNG the
// fixtures made.
#pragma once

#include "Fixtures.h"

#include <string>
#include <vector>

// The PNG of a picture, 8 bits a sample: RGB, or RGBA with alpha (one byte
// a pixel, rows top-down) when alpha is not empty.
Bytes PngOfPicture(const RgbPicture& picture, const Bytes& alpha = Bytes());

// Writes input into a temporary folder as inName, runs the program with
// the arguments, "{in}" and "{out}" in them standing for the input's path
// and for outName's, and gives what the program wrote to outName. Throws
// std::runtime_error, with the program's words, when it cannot be run,
// fails or writes nothing.
Bytes RunEncoder(const std::vector<std::string>& arguments, const Bytes& input, const std::string& inName,
                 const std::string& outName);
