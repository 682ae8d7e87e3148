#pragma once
// Forced feature sets for the builder tests, each adding to the one before,
// so a builder's choice can be checked on every processor this library
// selects for, whatever the test machine has.
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"

namespace vxtest {

enum { kSSE2, kSSSE3, kSSE41, kAVX, kAVX2, kAVX512, kSets };
inline const char* const kSetNames[kSets] = {"SSE2", "SSSE3", "SSE4.1", "AVX", "AVX2+FMA+F16C", "AVX-512BW"};

inline CVxCPUInfo MakeSet(int s) {
    std::vector<EVxCPUFeature> f = {eVxMMX, eVxSSE, eVxSSE2};
    if (s >= kSSSE3) f.insert(f.end(), {eVxSSE3, eVxSSSE3});
    if (s >= kSSE41) f.insert(f.end(), {eVxSSE41});
    if (s >= kAVX) f.insert(f.end(), {eVxSSE42, eVxAVX});
    if (s >= kAVX2) f.insert(f.end(), {eVxAVX2, eVxFMA, eVxF16C});
    if (s >= kAVX512) f.insert(f.end(), {eVxAVX512F, eVxAVX512CD, eVxAVX512DQ, eVxAVX512VL, eVxAVX512BW});
    SVxCPUFeatureRecord raw{};
    for (EVxCPUFeature x : f) raw.flags[x] = 1;
    return CVxCPUInfo(raw, 4);
}

}  // namespace vxtest
