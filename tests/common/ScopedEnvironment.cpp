// Environment changes undone at the end of a scope, the latest first.
#include "ScopedEnvironment.h"

#include <algorithm>
#include <cstdlib>

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            SetEnvironmentValue(it->first, *it->second);
        } else {
            RemoveEnvironmentValue(it->first);
        }
    }
}

void ScopedEnvironment::Set(const std::string& name, const std::optional<std::string>& value)
{
    Remember(name);
    if (value) {
        SetEnvironmentValue(name, *value);
    } else {
        RemoveEnvironmentValue(name);
    }
}

// Only the value before the first change is kept: that is the one to restore.
void ScopedEnvironment::Remember(const std::string& name)
{
    const bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& entry) { return entry.first == name; });
    if (!known) {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
}
