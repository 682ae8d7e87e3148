#pragma once
// The steps of the automatic tone correction after the frame is reduced:
// the weighted cumulative distribution of an 8-bit frame and the search for
// the tone parameters whose curve follows it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/grading/document/VxAutoTone.h"

VX_NAMESPACE_BEGIN

class CVxFastFrameBuffer;

namespace Tintora {

// (i / 255)^2.4 in float, the luminance weights' inputs of 8-bit samples.
const f32* Gamma24Table8();

// The luminance of an 8-bit interleaved frame (one or more bytes per
// pixel, red, green and blue at the given byte positions), in display
// order: the rows of a bottom-up buffer are read last first.
void Luminance8(const CVxFastFrameBuffer& frame, u32 redAt, u32 greenAt, u32 blueAt, f32* L);

// LocalGradientMean of every pixel, row after row (the same values, by
// sums shared between neighbours).
void LocalGradientMeans(const f32* G, u32 width, u32 height, f32* E);

// floor(L^(1/2.4) x 256) within 0 to 255: the histogram bin of a luminance.
u32 ToneBin(f32 l);

// The normalised cumulative distribution of the luminance binned in gamma
// 2.4, each pixel weighted by (E / Emax)^0.5 (0 everywhere when Emax is 0).
// False when the weights sum below 0.001: nothing to match.
bool ToneDistribution(const f32* L, const f32* E, u64 count, f32 D[kToneCurveEntries]);

// The parameter search. Accepted candidates are reported in order.
struct SToneSearch {
    f64 p[5] = {};
    f32 fDistance = 0.0f;
    u32 uRounds = 0;
    bool bChanged = false;
};
using ToneSearchObserver = void (*)(void* context, const f64 p[5], f32 distance, const f32 curve[kToneCurveEntries]);
void SearchToneParameters(const f32 D[kToneCurveEntries], u32 version, SToneSearch& out, ToneSearchObserver observer = nullptr,
                          void* context = nullptr);

}  // namespace Tintora

VX_NAMESPACE_END
