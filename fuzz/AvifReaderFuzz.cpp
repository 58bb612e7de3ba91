// Fuzz target: arbitrary bytes through the AVIF reader, as a whole
// picture and as a header alone.
#include "StreamReaderFuzz.h"

#include "imagefiles/PhotoReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzStreamReader(LoadAvif, ReadAvifSize, data, size);
}
