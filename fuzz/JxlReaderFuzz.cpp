// Fuzz target: arbitrary bytes through the JPEG XL reader, as a whole
// picture and as a header alone.
#include "StreamReaderFuzz.h"

#include "imagefiles/PhotoReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzStreamReader(LoadJxl, ReadJxlSize, data, size);
}
