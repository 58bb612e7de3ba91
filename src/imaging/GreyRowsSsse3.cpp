// The grey row built with -mssse3; only called where the processor reports
// SSSE3.
#include "imaging/GreyRows.h"
#include "imaging/GreyRowsLoop.h"

void GreyRowSsse3(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width)
{
    GreyRowLoop(bgr, grey, width);
}
