#pragma once
// Frames for the compositing jobs: a premultiplied B, G, R, A source with
// every alpha from 0 to 255 (so no all-opaque or all-clear shortcut
// applies) and an opaque destination, at 1920x1080 and 3840x2160, and a
// copy of the destination's bytes as the copy limit.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace vxside {

struct SCompositeFrames {
    SCompositeFrames(u32 w, u32 h)
        : uWidth(w), uHeight(h), source(CVxSimpleFrameBuffer::Create(w, h, 4, false)), ours(CVxSimpleFrameBuffer::Create(w, h, 4, false)),
          background(size_t(w) * h * 4), theirs(size_t(w) * h * 4), copyTo(size_t(w) * h * 4) {
        for (u32 y = 0; y < h; ++y) {
            u8* p = source->GetWritableRowTable()[y];
            for (u32 x = 0; x < w; ++x, p += 4) {
                const u32 a = (x * 7 + y * 3) & 255;
                p[0] = u8((((x + y) & 255) * (a + 1)) >> 8);
                p[1] = u8(((x & 255) * (a + 1)) >> 8);
                p[2] = u8(((y & 255) * (a + 1)) >> 8);
                p[3] = u8(a);
            }
        }
        for (size_t i = 0; i < background.size(); i += 4) {
            background[i] = u8(i * 13 >> 4);
            background[i + 1] = u8(i >> 9);
            background[i + 2] = u8(255 - (i >> 7));
            background[i + 3] = 255;
        }
    }
    // Resets both destinations to the background.
    void Reset() {
        for (u32 y = 0; y < uHeight; ++y) std::memcpy(ours->GetWritableRowTable()[y], &background[size_t(y) * uWidth * 4], size_t(uWidth) * 4);
        std::memcpy(theirs.data(), background.data(), background.size());
    }
    // Our destination's pixels, row after row.
    std::vector<u8> OursPacked() const {
        std::vector<u8> out(size_t(uWidth) * uHeight * 4);
        for (u32 y = 0; y < uHeight; ++y) std::memcpy(&out[size_t(y) * uWidth * 4], ours->GetWritableRowTable()[y], size_t(uWidth) * 4);
        return out;
    }
    const u8* SourceRow(u32 y) const { return source->GetWritableRowTable()[y]; }
    void Copy() { std::memcpy(copyTo.data(), background.data(), background.size()); }
    std::string Text() const { return std::to_string(uWidth) + "x" + std::to_string(uHeight) + " BGRA u8 premultiplied"; }

    u32 uWidth, uHeight;
    std::unique_ptr<CVxSimpleFrameBuffer> source, ours;
    std::vector<u8> background, theirs, copyTo;
};

}  // namespace vxside
