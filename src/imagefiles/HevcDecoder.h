// The HEVC decoder the HEIF reader has libheif use: libde265, the same
// decoder as libheif's built-in one, driven by a decoder plugin of our own
// so that
// - a picture libde265 had to conceal errors in fails instead of coming out
//   grey or smeared (the built-in plugin drops libde265's warnings, so a
//   file damaged in its picture data decodes "successfully"),
// - a stream whose sequence header claims a picture PictureSizeAllowed
//   refuses is refused before libde265 allocates anything for it,
// - a large picture is decoded by several threads (libde265 splits the
//   rows of a wavefront-coded picture, as the encoders write them, between
//   its worker threads; the built-in plugin starts only one).
#pragma once

#include <cstddef>
#include <cstdint>

// Registers the plugin with libheif once per process (it is then chosen
// for every HEVC image, grid tiles and alpha planes included) and gives its
// id for heif_decoding_options.decoder_id.
const char* RegisterHevcDecoder();

// The width and height that an HEVC sequence parameter set (a NAL unit of
// type 33, its two-byte header included, emulation prevention bytes still
// in) codes; false when it cannot be parsed.
bool HevcSequenceSize(const std::uint8_t* nal, std::size_t size, std::uint32_t& width, std::uint32_t& height);

// How many worker threads libde265 gets for a picture of that many pixels:
// one for small pictures (grid tiles, thumbnails, which libheif already
// decodes several at a time), more for large ones, at most one a core.
int HevcDecoderThreads(std::uint64_t pixels);
