// Whole files as bytes, with no translation of line ends on any platform.
#include "FileContent.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

// Moves whole files through binary streams, with ReadText and ReadBytes built on ReadIfPresent,
// and WriteBytes on WriteText. Only ReadIfPresent tells a file that cannot be opened from an empty
// one; the other two readers give an empty result for both.
std::optional<std::string> ReadIfPresent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path)
{
    return ReadIfPresent(path).value_or(std::string());
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteText(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error, like a failed open, shows in
    // the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    WriteText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
