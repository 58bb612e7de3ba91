// The size limit every image reader checks from the header, before anything
// is allocated or decoded.
#pragma once

#include <cstdint>

// The largest picture any reader accepts: 64 million pixels (a 24-bit
// image of it takes 192 MB). Every camera photo of the last years fits (61
// Mpx is the most a full-frame body gives); a file that claims more is
// refused at once, so that a small download cannot make one tick decode
// for seconds or take gigabytes of memory.
inline constexpr std::uint64_t kMaxPicturePixels = 64'000'000;
// Whether width x height pixels are a picture the readers take: both at
// least 1 and their product at most kMaxPicturePixels.
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);
