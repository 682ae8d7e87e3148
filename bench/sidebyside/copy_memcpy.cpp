// The block copy beside the C library's memcpy, from 4 KiB (in the first
// cache level) to 64 MiB (beyond the last), one thread. Both copies must
// leave identical bytes; the copy limit column is memcpy itself.
#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/kernels/BlockKernels.h"

namespace {

using namespace vxside;

void BM_CopyMemcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    std::vector<u8> src(bytes), ours(bytes), theirs(bytes), dst(bytes);
    for (size_t i = 0; i < bytes; ++i) src[i] = u8(i * 31 + (i >> 9));
    // Small copies are timed in batches so that the clock's resolution does
    // not dominate: as many as make about 64 MiB.
    // The timed copies of both sides write one destination: with one each,
    // the side that ran after the other found its destination out of the
    // cache (with 16 copies of 4 MiB a round, 2-3 % of its time).
    const size_t batch = std::max<size_t>(1, (size_t(64) << 20) / bytes);
    const auto mine = [&] {
        for (size_t i = 0; i < batch; ++i) {
            VxCopyMemory(dst.data(), src.data(), bytes);
            benchmark::ClobberMemory();
        }
    };
    const auto libc = [&] {
        for (size_t i = 0; i < batch; ++i) {
            std::memcpy(dst.data(), src.data(), bytes);
            benchmark::ClobberMemory();
        }
    };
    SRow row{"block copy (VxCopyMemory)", std::to_string(bytes >> 10) + " KiB x " + std::to_string(batch), 1, "glibc memcpy",
             "bytes exact"};
    RunJob(
        state, row,
        [&] {
            VxCopyMemory(ours.data(), src.data(), bytes);
            std::memcpy(theirs.data(), src.data(), bytes);
            return Agreed(state, Compare(ours.data(), theirs.data(), bytes, 0.0), 0.0, "bytes");
        },
        mine, libc, libc);
}
BENCHMARK(BM_CopyMemcpy)
    ->ArgName("bytes")
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Arg(4 << 20)
    ->Arg(64 << 20)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
