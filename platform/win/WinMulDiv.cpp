/*
 * Multiplies in 64 bits, divides the magnitudes as unsigned numbers and then restores the sign, so
 * both signs round alike.
 */
#include "platform/win/WinMulDiv.h"

#include <limits>

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    // |product| <= 2^62 and |denominator| <= 2^31: no overflow below.
    const std::uint64_t p = product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    const std::uint64_t d =
        denominator < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(denominator)) : static_cast<std::uint64_t>(denominator);
    // Half the divisor is added first: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    const std::uint64_t q = (p + d / 2) / d;
    if (negative) {
        // The negative side reaches 2^31, one further than the positive.
        if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return -1;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(q));
    }
    if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    return static_cast<std::int32_t>(q);
}
