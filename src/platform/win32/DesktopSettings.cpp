// The desktop's settings on Windows: the registry key "Control Panel\desktop"
// of the current user, opened with RegCreateKeyExA (for
// all access, created when missing), a value read into at most 4 bytes
// whatever its type, and never written.
#include "platform/DesktopSettings.h"

#include <windows.h>

namespace {

constexpr char kDesktopKey[] = "Control Panel\\desktop";

}  // namespace

DesktopRead ReadDesktopValue(const char* name, std::uint32_t& value)
{
    HKEY key = nullptr;
    char noClass[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return DesktopRead::Unreadable;
    }
    std::uint32_t data = 0;
    DWORD size = sizeof data;
    const LONG read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) {
        return DesktopRead::Missing;  // missing, or longer than 4 bytes
    }
    value = data;
    return DesktopRead::Value;
}

std::string DesktopSettingsPath()
{
    return std::string("HKEY_CURRENT_USER\\") + kDesktopKey;
}
