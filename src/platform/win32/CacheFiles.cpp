// Windows keeps no cache files: GDI names no font file to key them by, so
// the glyph masks are built at every start (under a millisecond).
#include "platform/CacheFiles.h"

std::string CacheFilePath(const char*)
{
    return std::string();
}

bool ReadCacheFile(const std::string&, std::size_t, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    return false;
}

bool WriteCacheFile(const std::string&, const std::vector<std::uint8_t>&)
{
    return false;
}

std::string FontFileIdentity(const char*)
{
    return std::string();
}
