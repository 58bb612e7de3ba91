// The desktop's settings the system reads (and never writes): lines
// Name=Value in ${XDG_CONFIG_HOME:-$HOME/.config}/mosaira/desktop.conf.
#pragma once

#include <cstdint>
#include <string>

enum class DesktopRead {
    Value,       // the name was found; value holds it
    Missing,     // no file, no such name, or an empty value
    Unreadable,  // the file exists but cannot be read
};

// Names match without regard to ASCII letter case; when a name is given
// more than once the last non-empty value counts. A decimal value is taken as it is; "no", "false" and "off" are 0 and
// "yes", "true" and "on" 1 (any letter case); any other text counts as 1.
DesktopRead ReadDesktopValue(const char* name, std::uint32_t& value);

// The file's path; empty when no configuration folder is known.
std::string DesktopSettingsPath();
