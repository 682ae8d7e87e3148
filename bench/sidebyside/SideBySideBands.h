#pragma once
// Side-by-side runs on all cores: the thread setting of both sides and the
// banded copy that is then the copy limit.
#include <cstring>

#include "imaging/foundation/threads/VxRowBands.h"

namespace vxside {

// The copy limit on the threads a banded job uses: rows of rowBytes from
// src to dst, in the bands the band runner gives (one band: a plain copy).
inline void BandedCopy(void* dst, const void* src, size_t rowBytes, unsigned rows) {
    CVxRowBands::RunFrame(rows, [&](unsigned b, unsigned e, unsigned) {
        std::memcpy(static_cast<char*>(dst) + b * rowBytes, static_cast<const char*>(src) + b * rowBytes, (e - b) * rowBytes);
    });
}

// Threads of a side-by-side run: 1, or every core on both sides (0: our
// band setting and the other library's default thread count).
inline unsigned UseThreads(unsigned threads, void (*setOtherThreads)(int)) {
    CVxRowBands::SetBandCount(threads);
    setOtherThreads(threads == 1 ? 1 : -1);
    return threads ? threads : CVxRowBands::PlanFrame(1u << 20).uCount;
}

}  // namespace vxside
