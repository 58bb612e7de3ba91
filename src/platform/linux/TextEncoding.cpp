// iconv between CP932 and UTF-8. A conversion descriptor is opened for each
// call: conversions happen at file opens and directory listings, never in a
// frame, and a per-call descriptor keeps the functions re-entrant.
#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

bool Convert(const char* to, const char* from, const char* text, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::size_t inLeft = std::strlen(text);
    char* in = const_cast<char*>(text);
    char buffer[256];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;  // EILSEQ or EINVAL: a sequence without a counterpart
            break;
        }
    }
    iconv_close(cd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

}  // namespace

bool SjisToUtf8(const char* sjis, std::string& utf8)
{
    return Convert("UTF-8", "CP932", sjis, utf8);
}

bool Utf8ToSjis(const char* utf8, std::string& sjis)
{
    return Convert("CP932", "UTF-8", utf8, sjis);
}
