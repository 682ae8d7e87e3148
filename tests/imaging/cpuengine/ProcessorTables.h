#pragma once
// The primitive tables of the processors the library tells apart, from
// plain SSE2 up, for the harnesses that run shader kernels on each.
#include <vector>

#include "support/KernelTestSupport.h"

namespace cputables {

// T: a record of a name, a CVxCPUInfo (*make)() and the features this
// machine needs to run the table.
template <class T>
std::vector<T> Standard() {
    return {
        {"SSE2",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
         },
         {eVxSSE2}},
        {"SSE3",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3});
         },
         {eVxSSE3}},
        {"SSSE3",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
         },
         {eVxSSSE3}},
        {"SSE41",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
         },
         {eVxSSE41}},
        {"AVX",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
         },
         {eVxAVX}},
        {"AVX_FMA",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA});
         },
         {eVxAVX, eVxFMA}},
        {"AVX2_FMA",
         [] {
             return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2});
         },
         {eVxAVX, eVxFMA, eVxAVX2}},
    };
}

}  // namespace cputables
