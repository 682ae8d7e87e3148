#include "platform/rasterloom/RlTranspose.h"

#include <cstring>

bool RL_Transpose(const void* source, std::int64_t sourceRowBytes, void* destination, std::int64_t destinationRowBytes, std::uint32_t width,
                  std::uint32_t height, std::uint32_t elementBytes) {
    if (!source || !destination || elementBytes == 0 || elementBytes > 64) return false;
    if (sourceRowBytes < std::int64_t(width) * elementBytes || destinationRowBytes < std::int64_t(height) * elementBytes) return false;
    const auto* s = static_cast<const std::uint8_t*>(source);
    auto* d = static_cast<std::uint8_t*>(destination);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(d + std::int64_t(x) * destinationRowBytes + std::int64_t(y) * elementBytes,
                        s + std::int64_t(y) * sourceRowBytes + std::int64_t(x) * elementBytes, elementBytes);
    return true;
}
