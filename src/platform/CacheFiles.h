// Files the program keeps between runs to start faster (the glyph masks),
// which it never has to trust: read only as regular files of a bounded size
// and never through a link, written to a temporary file beside their place
// and renamed into it. Each platform's backend implements them; where a
// platform keeps no such files, the path is empty and nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The path of the named file in the user's cache folder
// (${XDG_CACHE_HOME:-$HOME/.cache}/mosaira/ on Linux); empty when no
// absolute folder is known.
std::string CacheFilePath(const char* name);

// The file's bytes, when it is a regular file of 1 to maxBytes bytes
// reached without a link at its end.
bool ReadCacheFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Writes the bytes whole or not at all; the folders above are made for the
// user alone.
bool WriteCacheFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// What identifies the rendering of a face: the font file it resolves to
// (its real path, modification time and size) and the renderer's own
// identity, as lines of text; empty when the face has no file to look at.
std::string FontFileIdentity(const char* face);
