// The glyph masks kept on disk between runs, so that a start-up need not
// stamp the 104 glyphs again. The cache is keyed by the font file the Gothic
// face resolves to (its real path, modification time and size), the font
// renderer's identity and the mask geometry; a file that does not match the
// key, the code table or its exact size and checksum is ignored and
// replaced. Cached masks are the bytes of freshly built ones.
//
// File: ${XDG_CACHE_HOME:-$HOME/.cache}/mosaira/glyph-atlas, written to a
// temporary file beside it and renamed into place. Layout, integers
// little-endian:
//   8 bytes  "MOSATLS1"
//   u32      key length k (at most 4096), then k bytes of key text
//   u32      glyph count n (the code table's), then n code bytes
//   u32      mask width 12, u32 mask height 16, u32 mask stride 2
//   n x 32   mask rows, top-down, bits beyond the width clear
//   u32      FNV-1a of every byte before it
#pragma once

#include "rain/GlyphAtlas.h"

#include <cstdint>
#include <string>
#include <vector>

// The cache file's path; empty when neither XDG_CACHE_HOME nor HOME gives
// an absolute folder, or where the cache is not kept (MOSAIRA_ATLAS_CACHE=0).
std::string GlyphAtlasCachePath();

// The key for the current font; empty when the face does not resolve to a
// file that can be looked at (then nothing is cached).
std::string GlyphAtlasCacheKey();

// The file's bytes for an atlas, and the atlas from them: false, with the
// atlas untouched, unless every field is exactly as above for this key and
// the code table.
std::vector<std::uint8_t> EncodeGlyphAtlas(const GlyphAtlas& atlas, const std::string& key);
bool DecodeGlyphAtlas(const std::vector<std::uint8_t>& bytes, const std::string& key, GlyphAtlas& atlas);

// Reading and writing the file; both fail quietly.
bool LoadGlyphAtlasCache(const std::string& path, const std::string& key, GlyphAtlas& atlas);
bool SaveGlyphAtlasCache(const std::string& path, const std::string& key, const GlyphAtlas& atlas);
