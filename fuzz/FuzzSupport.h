#pragma once
// What the fuzz targets share: a check that aborts (so libFuzzer reports the
// input), a reader that takes fixed-size values from the input, zero past
// its end, and the comparison of one input's results at several band counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/foundation/threads/VxRowBands.h"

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

// The input a byte at a time, zero past its end; words are read big-endian
// from those bytes.
struct SByteReader {
    const uint8_t* p;
    size_t n;
    u8 Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    template <class T = u32>
    T Word() {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v = T(v << 8 | Byte());
        return v;
    }
};

// The key run gives for one input must not depend on the band split: runs it
// at one, two and seven row bands, then leaves the setting at all cores.
template <class Run>
void SameAtEveryBandCount(Run&& run) {
    std::string first;
    for (u32 bands : {1u, 2u, 7u}) {
        CVxRowBands::SetBandCount(bands);
        const std::string k = run();
        if (bands == 1)
            first = k;
        else
            Check(k == first);
    }
    CVxRowBands::SetBandCount(0);
}

}  // namespace vxfuzz
