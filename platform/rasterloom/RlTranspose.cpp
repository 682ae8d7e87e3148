#include "platform/rasterloom/RlTranspose.h"

#include <cstring>

namespace {

// In blocks of a few source columns: each source row is read a cache line
// at a time, and the block's destination rows are written in order. Going
// down a whole column instead would read rows whose equal offsets share one
// cache set when the rows are a power of two apart.
template <std::uint32_t N>
void TransposeFixed(const std::uint8_t* s, std::int64_t sourceRowBytes, std::uint8_t* d, std::int64_t destinationRowBytes,
                    std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kBlock = 64 / N * 64;
    for (std::uint32_t x0 = 0; x0 < width; x0 += kBlock) {
        const std::uint32_t x1 = width - x0 < kBlock ? width : x0 + kBlock;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = s + std::int64_t(y) * sourceRowBytes;
            for (std::uint32_t x = x0; x < x1; ++x)
                std::memcpy(d + std::int64_t(x) * destinationRowBytes + std::int64_t(y) * N, in + std::int64_t(x) * N, N);
        }
    }
}

}  // namespace

bool RL_Transpose(const void* source, std::int64_t sourceRowBytes, void* destination, std::int64_t destinationRowBytes, std::uint32_t width,
                  std::uint32_t height, std::uint32_t elementBytes) {
    if (!source || !destination || elementBytes == 0 || elementBytes > 64) return false;
    if (sourceRowBytes < std::int64_t(width) * elementBytes || destinationRowBytes < std::int64_t(height) * elementBytes) return false;
    const auto* s = static_cast<const std::uint8_t*>(source);
    auto* d = static_cast<std::uint8_t*>(destination);
    switch (elementBytes) {
        case 4:
            TransposeFixed<4>(s, sourceRowBytes, d, destinationRowBytes, width, height);
            return true;
        case 8:
            TransposeFixed<8>(s, sourceRowBytes, d, destinationRowBytes, width, height);
            return true;
        case 16:
            TransposeFixed<16>(s, sourceRowBytes, d, destinationRowBytes, width, height);
            return true;
        default:
            break;
    }
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(d + std::int64_t(x) * destinationRowBytes + std::int64_t(y) * elementBytes,
                        s + std::int64_t(y) * sourceRowBytes + std::int64_t(x) * elementBytes, elementBytes);
    return true;
}
