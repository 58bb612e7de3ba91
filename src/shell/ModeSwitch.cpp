// The switch table is searched row by row: the first row whose two
// characters occur anywhere in the text wins, whatever its position.
#include "shell/ModeSwitch.h"

#include <cstdlib>
#include <cstring>

namespace {

struct SwitchRow {
    const char* text;
    int mode;
};

const SwitchRow kSwitches[] = {
    {"-c", kModeConfigure}, {"-C", kModeConfigure}, {"/c", kModeConfigure}, {"/C", kModeConfigure},
    {"-p", kModePreview},   {"-P", kModePreview},   {"/p", kModePreview},   {"/P", kModePreview},
    {"-s", kModeSaver},     {"-S", kModeSaver},     {"/s", kModeSaver},     {"/S", kModeSaver},
    {"-a", kModeChangePassword}, {"-A", kModeChangePassword}, {"/a", kModeChangePassword},
    {"/A", kModeChangePassword},
};

}  // namespace

bool ParseModeSwitch(const char* arguments, ModeSwitch& result)
{
    result.hostWindow = 0;
    if (arguments[0] == '\0') {
        result.saverMode = kModeConfigure;
        return true;
    }
    for (const SwitchRow& row : kSwitches) {
        const char* found = std::strstr(arguments, row.text);
        if (found == nullptr) {
            continue;
        }
        result.saverMode = row.mode;
        // A signed decimal number: leading white space, a sign, digits; 0
        // when no digit follows. A handle is 32 bits.
        const long long number = std::strtoll(found + 2, nullptr, 10);
        result.hostWindow = static_cast<std::uint32_t>(number);
        return true;
    }
    return false;
}
