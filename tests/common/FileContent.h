// Whole files read and written as bytes, for fixtures and for checking what
// a program left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> ReadIfPresent(const std::string& path);
// The file's bytes; empty when it cannot be opened.
std::string ReadText(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Replaces the file's content with the bytes; throws std::runtime_error when
// they cannot all be written.
void WriteText(const std::string& path, std::string_view bytes);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
