// Environment variables set or removed for a scope: at its end each one
// touched is put back as it was before the first change, set or absent.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable, or removes it for nothing.
    void Set(const std::string& name, const std::optional<std::string>& value);
    void Unset(const std::string& name) { Set(name, std::nullopt); }

private:
    void Remember(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each platform's own way of changing this process's environment.
void SetEnvironmentValue(const std::string& name, const std::string& value);
void RemoveEnvironmentValue(const std::string& name);
