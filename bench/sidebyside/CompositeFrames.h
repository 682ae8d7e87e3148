#pragma once
// Frames for the compositing jobs: a premultiplied B, G, R, A source with
// every alpha from 0 to 255 (so no all-opaque or all-clear shortcut
// applies) and an opaque destination, at 1920x1080 and 3840x2160, and a
// copy of the destination's bytes as the copy limit.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "SideBySide.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace vxside {

struct SCompositeFrames {
    SCompositeFrames(u32 w, u32 h)
        : uWidth(w),
          uHeight(h),
          source(CVxSimpleFrameBuffer::Create(w, h, 4, false)),
          ours(CVxSimpleFrameBuffer::Create(w, h, 4, false)),
          background(size_t(w) * h * 4),
          theirs(size_t(w) * h * 4),
          copyTo(size_t(w) * h * 4) {
        vxbench::FillPremultipliedSource(*source);
        for (size_t i = 0; i < background.size(); i += 4) {
            background[i] = u8(i * 13 >> 4);
            background[i + 1] = u8(i >> 9);
            background[i + 2] = u8(255 - (i >> 7));
            background[i + 3] = 255;
        }
    }
    // Resets both destinations to the background.
    void Reset() {
        for (u32 y = 0; y < uHeight; ++y)
            std::memcpy(ours->GetWritableRowTable()[y], &background[size_t(y) * uWidth * 4], size_t(uWidth) * 4);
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

// Runs a compositing job: both sides draw over the same background and
// must agree within tolerance before the two and the copy are timed.
template <class Ours, class Theirs>
void RunCompositeJob(benchmark::State& state, SCompositeFrames& f, const SRow& row, double tolerance, const Ours& ours,
                     const Theirs& theirs) {
    RunJob(
        state, row,
        [&] {
            f.Reset();
            ours();
            theirs();
            const std::vector<u8> o = f.OursPacked();
            return Agreed(state, Compare(o.data(), f.theirs.data(), o.size(), tolerance), tolerance, "BGRA u8");
        },
        ours, theirs, [&] { f.Copy(); });
}

}  // namespace vxside
