// The one place where sizes that decide an allocation are multiplied and
// added: each helper says whether the result stays within a limit, so no
// buffer is ever sized by a product that wrapped around.
#pragma once

#include <cstdint>
#include <limits>

// Largest byte count or bit width an image or plane may have.
inline constexpr std::int64_t kMaxSigned32 = std::numeric_limits<std::int32_t>::max();
// Largest byte count a record container may have.
inline constexpr std::uint64_t kMaxUnsigned32 = std::numeric_limits<std::uint32_t>::max();

// a x b, if the exact product of the non-negative a and b is at most limit.
inline bool CheckedMultiply(std::uint64_t a, std::uint64_t b, std::uint64_t limit, std::uint64_t& product)
{
    if (a != 0 && b > limit / a) {
        return false;
    }
    product = a * b;
    return product <= limit;
}

// a x b + c, if the exact result for the non-negative a, b and c is at most limit.
inline bool CheckedMultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t limit,
                               std::uint64_t& result)
{
    std::uint64_t product = 0;
    if (!CheckedMultiply(a, b, limit, product) || c > limit - product) {
        return false;
    }
    result = product + c;
    return true;
}
