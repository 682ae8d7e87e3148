/*
 * Builds frame buffers with a repeatable byte pattern and reads them back as single samples, whole
 * planes, pixel bytes or a line of text. The sample and pixel helpers step through rows by the
 * buffer's own stride, so they stay correct whatever padding a row has. The feature guard changes
 * the CPU information object shared through CVxCPUInfo::Get(), so code run inside its scope sees
 * the restricted set.
 */
#pragma once
// Small fixtures of the fast-frame-buffer operation tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace fasttest {

using Buffer = std::unique_ptr<CVxFastFrameBuffer>;

// An allocated buffer whose bytes (padding included) follow a pattern.
inline Buffer Make(u32 w, u32 h, bool planar, u32 type, u32 layout, u32 order, u32 seed = 1) {
    Buffer b(new CVxFastFrameBuffer(w, h, planar, type, layout, order, false, false));
    EXPECT_TRUE(b->AllocatePlanes());
    // Byte i of plane p is (7i + 31p + 13 * seed) / 2, cut to eight bits. With seed 1, plane 0
    // starts 6, 10 and plane 1 starts at 22, so swapped planes show up.
    for (u32 p = 0; p < b->m_uPlanesUsed; ++p)
        for (u64 i = 0; i < b->m_uPlaneBytes; ++i) b->PlaneData(p)[i] = u8((i * 7 + p * 31 + seed * 13) >> 1);
    return b;
}

// The index counts samples of T, not pixels: channel c of pixel x in a four-channel row is 4 * x +
// c. Copying bytes avoids alignment and aliasing trouble.
template <class T>
T At(const CVxFastFrameBuffer& b, u32 plane, u32 y, u32 index) {
    T v;
    std::memcpy(&v, b.PlaneData(plane) + u64(y) * b.m_uStride + sizeof(T) * index, sizeof(T));
    return v;
}
template <class T>
void Set(CVxFastFrameBuffer& b, u32 plane, u32 y, u32 index, T v) {
    std::memcpy(b.PlaneData(plane) + u64(y) * b.m_uStride + sizeof(T) * index, &v, sizeof(T));
}

// Every plane's bytes, for "left unchanged" checks.
inline std::vector<u8> Snapshot(const CVxFastFrameBuffer& b) {
    std::vector<u8> v;
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p)
        if (b.PlaneData(p)) v.insert(v.end(), b.PlaneData(p), b.PlaneData(p) + b.m_uPlaneBytes);
    return v;
}

// Only the pixel bytes of every row (padding may hold anything).
inline std::vector<u8> Pixels(const CVxFastFrameBuffer& b) {
    std::vector<u8> v;
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p)
        for (u32 y = 0; p < 4 && b.PlaneData(p) && y < b.m_uHeight; ++y)
            v.insert(v.end(), b.PlaneData(p) + u64(y) * b.m_uStride, b.PlaneData(p) + u64(y) * b.m_uStride + b.m_uRowBytes);
    return v;
}

inline std::string Describe(const CVxFastFrameBuffer& b) {
    return std::to_string(b.m_uState) + " " + std::to_string(b.m_uWidth) + "x" + std::to_string(b.m_uHeight) + " p" +
           std::to_string(b.m_bPlanar) + " t" + std::to_string(b.m_uSampleType) + " l" + std::to_string(b.m_uLayout) + " o" +
           std::to_string(b.m_uChannelOrder) + " bu" + std::to_string(b.m_bBottomUp) + " m" + std::to_string(b.m_bMirrored) + " s" +
           std::to_string(b.m_uStride);
}

// Restricts the usable features for a scope.
class AllowedFeatures {
public:
    explicit AllowedFeatures(const char* names) {
        // The current set must be read before it is restricted, since the destructor restores from
        // these names. Nested guards therefore unwind correctly to the outer guard's set.
        CVxCPUInfo& cpu = CVxCPUInfo::Get();
        for (u32 k = 0; k < eVxFeatureCount; ++k)
            if (cpu.Has(EVxCPUFeature(k))) m_saved += std::string(CVxCPUInfo::GetFeatureName(k)) + " ";
        cpu.SetAllowedFeatures(names);
    }
    ~AllowedFeatures() { CVxCPUInfo::Get().SetAllowedFeatures(m_saved.c_str()); }

private:
    std::string m_saved;
};

}  // namespace fasttest
