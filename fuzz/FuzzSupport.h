#pragma once
// What the fuzz targets share: a check that aborts (so libFuzzer reports the
// input) and a reader that takes fixed-size values from the input, zero
// past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vxfuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

struct SReader {
    const uint8_t* p;
    size_t n;
    template <class T>
    T Take() {
        T v{};
        const size_t k = n < sizeof(T) ? n : sizeof(T);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

}  // namespace vxfuzz
