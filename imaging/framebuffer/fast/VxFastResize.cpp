// Size changes of the fast frame buffer: exact 2:1 and 1:2 steps, the
// power-of-two mip chain with a blend of two levels, the general 12-bit
// fixed-point resample, a resize into another buffer and a canvas change.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/framebuffer/fast/detail/VxResizeBuilders.h"
#include "imaging/kernels/Resize.h"

VX_NAMESPACE_BEGIN

namespace {

using Buffer = CVxFastFrameBuffer;
using Recipe = CVxFastFrameBuffer::COpRecipe;
using RecipePtr = std::unique_ptr<Recipe>;
using BufferPtr = std::unique_ptr<CVxFastFrameBuffer>;

Buffer::ResizeStepSink g_pSink = nullptr;
void* g_pSinkContext = nullptr;

bool Report(u32 kind, u32 w, u32 h, u32 a, u32 b, bool ok) {
    if (g_pSink) g_pSink(g_pSinkContext, Buffer::SResizeStep{kind, w, h, a, b, ok});
    return ok;
}

u8* Row(const Buffer& b, u32 p, u32 y) { return b.PlaneData(p) + u64(y) * b.m_uStride; }

bool ValidExtent(u64 v) { return v >= 1 && v <= kVxMaxDimension; }

// Zeroed 64-byte aligned scratch rows, freed with the holder.
struct SScratch {
    u8* p = nullptr;
    u64 row = 0;
    SScratch(u64 rowBytes, u32 rows) : row((rowBytes + 63) / 64 * 64) {
        p = static_cast<u8*>(Tintora::AlignedAlloc(size_t(row * rows)));
        if (p) std::memset(p, 0, size_t(row * rows));
    }
    ~SScratch() { Tintora::AlignedFree(p); }
    SScratch(const SScratch&) = delete;
    SScratch& operator=(const SScratch&) = delete;
    u8* operator[](u32 k) const { return p + k * row; }
};

// 12-bit fixed-point positions over one axis from s source to t target
// pixels: pixel centres map onto pixel centres, and the limit keeps the
// right-hand tap of a linear pair inside the source.
struct SAxis {
    u32 step, start, limit;
};
SAxis AxisFor(u32 s, u32 t) {
    const u32 step = u32(f64(s) / f64(t) * 4096.0);
    return {step, step / 2, u32(u64(s) * 4096 - 2049)};
}

void RunBlend(const Recipe& r, void* out, const void* a, const void* b, u32 units) {
    const void* in[2] = {a, b};
    r.m_pKernel(out, in, units, r.m_pParams);
}

// The general resample; see Resample.
bool DoResample(Buffer& b, u32 w, u32 h, u32 hf, u32 vf) {
    if (b.m_uState == 0 || !ValidExtent(w) || !ValidExtent(h)) return false;
    const bool widthChanges = w != b.m_uWidth, heightChanges = h != b.m_uHeight;
    if (!widthChanges && !heightChanges) return b.CanApply();
    const bool recordOnly = b.m_bRecordMode && widthChanges;
    // A recorded step holds one row operation: it cannot change the height too.
    if (recordOnly && heightChanges) return false;
    if (!recordOnly && !b.PlanesHoldDescription()) return false;
    const u32 type = b.m_uSampleType;
    // No row blend exists for half float.
    if (vf == 4 && type == kVxSampleF16) return false;
    if (Buffer::PlaneSizeFor(w, h, type, b.m_bPlanar, nullptr) == 0) return false;

    // Every operation exists before the buffer is described anew, so a
    // missing kernel leaves it as it was.
    RecipePtr over, last;
    if (widthChanges) {
        // From one pixel wide a linear pair would mix in the row's padding
        // after it; every position takes that one pixel.
        if (b.m_uWidth == 1) hf = 0;
        const SAxis x = AxisFor(b.m_uWidth, w);
        over.reset(poMakeResampleOp(type, b.m_bPlanar, hf, x.start, x.step, x.limit, true));
        last.reset(poMakeResampleOp(type, b.m_bPlanar, hf, x.start, x.step, x.limit, false));
        if (!over || !last) return false;
    }
    if (recordOnly) return b.AppendRecipe(last.release());
    const u32 stride = Buffer::StrideFor(w, type, b.m_bPlanar);
    // Each band has its ring of source rows and its own blend (whose weight
    // changes per row); all exist before the buffer changes.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(h);
    struct SBand {
        std::unique_ptr<SScratch> ring;
        RecipePtr blend;
    };
    std::unique_ptr<SBand[]> bands(new (std::nothrow) SBand[plan.uCount]);
    if (!bands) return false;
    for (u32 k = 0; k < plan.uCount; ++k) {
        bands[k].ring.reset(new (std::nothrow) SScratch(stride, 2));
        if (!bands[k].ring || !bands[k].ring->p) return false;
        if (vf == 4 && heightChanges) {
            bands[k].blend.reset(poMakeBlendOp(type, 0));
            if (!bands[k].blend) return false;
        }
    }
    BufferPtr old(b.Redescribe(w, h, b.m_bPlanar, type, b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, true));
    if (!old) return false;

    const u32 oldH = old->m_uHeight, units = b.m_uStrideUnits;
    const SAxis y = AxisFor(oldH, h);
    // A build that passes two source rows at once shares their column work.
    const PFVxOpKernel twoRows = widthChanges ? ResampleTwoRowsOf(over->m_pKernel) : nullptr;
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p) {
        if (!old->PlaneData(p) || !b.PlaneData(p)) continue;
        CVxRowBands::RunBands(plan, [&](u32 jBegin, u32 jEnd, u32 k) {
            const SScratch& ring = *bands[k].ring;
            Recipe* blend = bands[k].blend.get();
            // The horizontal pass of a source row, once per row (ring of two
            // keyed by the row's parity). Only the last source row of the
            // plane has no readable bytes after it: it takes the operation
            // that reads nothing past the row.
            i64 held[2] = {-1, -1};
            auto source = [&](u32 r) -> const u8* {
                if (!widthChanges) return Row(*old, p, r);
                u8* s = ring[r & 1];
                if (held[r & 1] != i64(r)) {
                    const Recipe& op = r + 1 == oldH ? *last : *over;
                    op.m_pKernel(s, Row(*old, p, r), units, op.m_pParams);
                    held[r & 1] = r;
                }
                return s;
            };
            // Both rows of a blend in one pass when neither is held yet
            // and neither is the last.
            auto sourcePair = [&](u32 r0, u32 r1) {
                if (!twoRows || r1 != r0 + 1 || r1 + 1 >= oldH || held[r0 & 1] == i64(r0) || held[r1 & 1] == i64(r1)) return;
                u8* o[2] = {ring[r0 & 1], ring[r1 & 1]};
                const u8* i[2] = {Row(*old, p, r0), Row(*old, p, r1)};
                twoRows(o, i, units, over->m_pParams);
                held[r0 & 1] = r0;
                held[r1 & 1] = r1;
            };
            i64 previous = -1;
            // At an unchanged height the linear rows are the source rows
            // (weight 0): the nearest branch writes them straight into the
            // output.
            const bool linear = vf == 4 && heightChanges;
            for (u32 j = jBegin; j < jEnd; ++j) {
                u8* out = Row(b, p, j);
                if (linear) {
                    const u64 pos = std::min<u64>(u64(y.start) + u64(j) * y.step, y.limit);
                    const u32 q = u32(std::max<u64>(pos, 2048) - 2048);
                    const u32 r0 = q >> 12, r1 = std::min(r0 + 1, oldH - 1), f = q & 4095;
                    const bool significant = type == kVxSampleU8 ? f >= 16 : f != 0;
                    if (significant && r1 != r0) {
                        if (type == kVxSampleU8)
                            blend->SetParamU16(0, u16(f >> 4));
                        else if (type == kVxSampleF32)
                            blend->SetParamFloat(0, f32(f) / 4095.0f);
                        else
                            blend->SetParamU32(0, (f << 4) + (f & 1 ? 15 : 0));
                        sourcePair(r0, r1);
                        const u8* a = source(r0);
                        RunBlend(*blend, out, a, source(r1), units);
                    } else {
                        std::memcpy(out, source(r0), stride);
                    }
                    continue;
                }
                const u64 pos = std::min<u64>(u64(y.start) + 2048 + u64(j) * y.step, u64(y.limit) + 2048);
                const u32 r0 = u32((std::max<u64>(pos, 2048) - 2048) >> 12);
                if (i64(r0) == previous) {
                    std::memcpy(out, out - b.m_uStride, stride);
                } else if (widthChanges) {
                    const Recipe& op = r0 + 1 == oldH ? *last : *over;
                    op.m_pKernel(out, Row(*old, p, r0), units, op.m_pParams);
                } else {
                    std::memcpy(out, Row(*old, p, r0), stride);
                }
                previous = r0;
            }
        });
    }
    b.KeepPlanes(*old);
    return true;
}

// Work type of the exact steps: half float is averaged as float.
u32 WorkType(u32 type) { return type == kVxSampleF16 ? u32(kVxSampleF32) : type; }
bool ValidType(u32 t) { return t >= 1 && t <= kVxSampleTypeLast; }

bool DoHalve(Buffer& b, u32 outType, bool hw, bool hh) {
    if (!b.PlanesHoldDescription() || !ValidType(outType) || (!hw && !hh)) return false;
    const u32 type = b.m_uSampleType, work = WorkType(type);
    const u32 w = b.m_uWidth, h = b.m_uHeight, nw = hw ? w / 2 : w, nh = hh ? h / 2 : h;
    if (!ValidExtent(nw) || !ValidExtent(nh) || Buffer::PlaneSizeFor(nw, nh, outType, b.m_bPlanar, nullptr) == 0) return false;
    // A type change runs through scratch rows in the work type, which the
    // exact steps need on both axes.
    if ((type != work || outType != work) && !(hw && hh)) return false;
    RecipePtr toWork(type != work ? poMakeSampleTypeOp(type, work) : nullptr);
    RecipePtr fromWork(outType != work ? poMakeSampleTypeOp(work, outType) : nullptr);
    RecipePtr vertical(hh ? poMakeBlendOp(work, 32767) : nullptr);
    RecipePtr horizontal(hw ? poMakeHalveDoubleOp(work, b.m_bPlanar, false, 0) : nullptr);
    if ((type != work && !toWork) || (outType != work && !fromWork) || (hh && !vertical) || (hw && !horizontal)) return false;
    const u32 inWork = Buffer::StrideFor(w, work, b.m_bPlanar), outWork = Buffer::StrideFor(nw, work, b.m_bPlanar);
    // The halving reads two output rows' worth of input, which can be more
    // than an input row holds: such rows are read from scratch.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(nh);
    std::unique_ptr<std::unique_ptr<SScratch>[]> scratch(new (std::nothrow) std::unique_ptr<SScratch>[plan.uCount]);
    if (!scratch) return false;
    for (u32 k = 0; k < plan.uCount; ++k) {
        scratch[k].reset(new (std::nothrow) SScratch(std::max<u64>(inWork, 2 * u64(outWork)) + 512, 4));
        if (!scratch[k] || !scratch[k]->p) return false;
    }
    BufferPtr old(b.Redescribe(nw, nh, b.m_bPlanar, outType, b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, true));
    if (!old) return false;
    // The dropped odd row is the image's bottom row in either direction.
    const u32 first = b.m_bBottomUp && hh && (h & 1) ? 1 : 0;
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p) {
        if (!old->PlaneData(p) || !b.PlaneData(p)) continue;
        CVxRowBands::RunBands(plan, [&](u32 rBegin, u32 rEnd, u32 k) {
            const SScratch& s = *scratch[k];
            for (u32 r = rBegin; r < rEnd; ++r) {
                u8* out = Row(b, p, r);
                const u8* a = Row(*old, p, hh ? 2 * r + first : r);
                const u8* c = hh ? Row(*old, p, 2 * r + 1 + first) : nullptr;
                if (toWork) {
                    toWork->m_pKernel(s[0], a, old->m_uStrideUnits, toWork->m_pParams);
                    toWork->m_pKernel(s[1], c, old->m_uStrideUnits, toWork->m_pParams);
                    a = s[0], c = s[1];
                }
                const u8* line = a;
                if (hh) {
                    u8* d = hw || fromWork ? s[2] : out;
                    RunBlend(*vertical, d, a, c, inWork / 16);
                    line = d;
                }
                if (hw) {
                    if (!hh && !toWork && 2 * u64(outWork) > inWork) {
                        std::memcpy(s[2], line, inWork);
                        line = s[2];
                    }
                    u8* d = fromWork ? s[3] : out;
                    horizontal->m_pKernel(d, line, 2 * outWork / 16, horizontal->m_pParams);
                    line = d;
                }
                if (fromWork) fromWork->m_pKernel(out, line, fromWork->InputUnitsFor(b.m_uStrideUnits), fromWork->m_pParams);
            }
        });
    }
    b.KeepPlanes(*old);
    return true;
}

bool DoDouble(Buffer& b, u32 outType) {
    if (!b.PlanesHoldDescription() || !ValidType(outType)) return false;
    const u32 type = b.m_uSampleType, work = WorkType(type), w = b.m_uWidth, h = b.m_uHeight;
    if (!ValidExtent(2 * u64(w)) || !ValidExtent(2 * u64(h)) || Buffer::PlaneSizeFor(2 * w, 2 * h, outType, b.m_bPlanar, nullptr) == 0)
        return false;
    RecipePtr toWork(type != work ? poMakeSampleTypeOp(type, work) : nullptr);
    RecipePtr fromWork(outType != work ? poMakeSampleTypeOp(work, outType) : nullptr);
    RecipePtr widen(poMakeHalveDoubleOp(work, b.m_bPlanar, true, w));
    RecipePtr blend(poMakeBlendOp(work, 49151));
    if ((type != work && !toWork) || (outType != work && !fromWork) || !widen || !blend) return false;
    const u32 inWork = Buffer::StrideFor(w, work, b.m_bPlanar), outWork = Buffer::StrideFor(2 * w, work, b.m_bPlanar);
    // Rows 0 and 1: the ring of doubled rows; 2: the work-type source row;
    // 3: a blended row before its type change.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(2 * h);
    std::unique_ptr<std::unique_ptr<SScratch>[]> scratch(new (std::nothrow) std::unique_ptr<SScratch>[plan.uCount]);
    if (!scratch) return false;
    for (u32 k = 0; k < plan.uCount; ++k) {
        scratch[k].reset(new (std::nothrow) SScratch(2 * u64(inWork) + 512, 4));
        if (!scratch[k] || !scratch[k]->p) return false;
    }
    BufferPtr old(b.Redescribe(2 * w, 2 * h, b.m_bPlanar, outType, b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, true));
    if (!old) return false;
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p) {
        if (!old->PlaneData(p) || !b.PlaneData(p)) continue;
        CVxRowBands::RunBands(plan, [&](u32 rowBegin, u32 rowEnd, u32 band) {
            const SScratch& s = *scratch[band];
            i64 held[2] = {-1, -1};
            auto doubled = [&](u32 k) -> const u8* {
                u8* d = s[k & 1];
                if (held[k & 1] != i64(k)) {
                    const u8* src = Row(*old, p, k);
                    if (toWork) {
                        toWork->m_pKernel(s[2], src, old->m_uStrideUnits, toWork->m_pParams);
                        src = s[2];
                    }
                    widen->m_pKernel(d, src, inWork / 16, widen->m_pParams);
                    held[k & 1] = k;
                }
                return d;
            };
            auto emit = [&](u32 row, const u8* line) {
                if (fromWork)
                    fromWork->m_pKernel(Row(b, p, row), line, fromWork->InputUnitsFor(b.m_uStrideUnits), fromWork->m_pParams);
                else
                    std::memcpy(Row(b, p, row), line, b.m_uStride);
            };
            // a/4 + 3b/4 per sample.
            auto emitBlend = [&](u32 row, const u8* a, const u8* c) {
                u8* d = fromWork ? s[3] : Row(b, p, row);
                RunBlend(*blend, d, a, c, outWork / 16);
                if (fromWork) emit(row, d);
            };
            // Output row 2k - 1 leans on source row k, row 2k on row k - 1;
            // the first and last rows are the doubled end rows.
            for (u32 row = rowBegin; row < rowEnd; ++row) {
                if (row == 0 || row == 2 * h - 1) {
                    emit(row, doubled(row / 2));
                    continue;
                }
                const u32 k = (row + 1) / 2;
                const u8* before = doubled(k - 1);
                const u8* here = doubled(k);
                if (row & 1)
                    emitBlend(row, here, before);
                else
                    emitBlend(row, before, here);
            }
        });
    }
    b.KeepPlanes(*old);
    return true;
}

// Both filters 2: a run of exact halvings or doublings.
bool PowerOfTwo(Buffer& b, u32 w, u32 h, u32 rf, u32 ef, bool keepFloat) {
    if (rf != 2 || ef != 2) return false;
    const bool half = b.m_uSampleType == kVxSampleF16;
    const u32 work = WorkType(b.m_uSampleType);
    auto typeOf = [&](bool lastStep) { return lastStep && half && !keepFloat ? u32(kVxSampleF16) : work; };
    if (w <= b.m_uWidth && h <= b.m_uHeight) {
        u32 kw = 0, kh = 0;
        while ((b.m_uWidth >> kw) > w) ++kw;
        while ((b.m_uHeight >> kh) > h) ++kh;
        if ((b.m_uWidth >> kw) != w || (b.m_uHeight >> kh) != h) return false;
        const u32 n = std::max(kw, kh);
        for (u32 i = 0; i < n; ++i)
            if (!b.HalveSize(typeOf(i + 1 == n), b.m_uWidth != w, b.m_uHeight != h)) return false;
        return true;
    }
    u32 kw = 0, kh = 0;
    while ((u64(b.m_uWidth) << kw) < w) ++kw;
    while ((u64(b.m_uHeight) << kh) < h) ++kh;
    if ((u64(b.m_uWidth) << kw) != w || (u64(b.m_uHeight) << kh) != h || kw != kh) return false;
    for (u32 i = 0; i < kw; ++i)
        if (!b.DoubleSize(typeOf(i + 1 == kw))) return false;
    return true;
}

// Reduction filter 2 with some axis shrinking: box halvings as far as they
// go, a resample up to the next power-of-two multiple of the target, exact
// halvings down to it, and the final resample for an axis that grows.
bool MipThenResample(Buffer& b, u32 w, u32 h, u32 ef) {
    const u32 tw = std::min(w, b.m_uWidth), th = std::min(h, b.m_uHeight), type = b.m_uSampleType;
    bool ok = true;
    for (;;) {
        const bool hw = b.m_uWidth % 2 == 0 && b.m_uWidth / 2 >= tw, hh = b.m_uHeight % 2 == 0 && b.m_uHeight / 2 >= th;
        if (!hw && !hh) break;
        if (!b.HalveSize(type, hw, hh)) {
            ok = false;
            break;
        }
    }
    u64 sw = tw, sh = th;
    while (sw < b.m_uWidth) sw <<= 1;
    while (sh < b.m_uHeight) sh <<= 1;
    const bool final = sw <= w && sh <= h;
    if (final) sw = w, sh = h;
    if (!ok || !ValidExtent(sw) || !ValidExtent(sh) || !b.Resample(u32(sw), u32(sh), ef, ef)) return false;
    if (final) return true;
    while (b.m_uWidth > tw || b.m_uHeight > th)
        if (!b.HalveSize(type, b.m_uWidth > tw, b.m_uHeight > th)) return false;
    return b.Resample(w, h, ef, ef);
}

// Reduction filter 5 with some axis shrinking: the two mip levels around the
// shrunk size, both resampled to it, blended by where it lies between them.
// The buffer changes only when every step succeeds.
bool TwoLevelBlend(Buffer& b, u32 w, u32 h) {
    const u32 tw = std::min(w, b.m_uWidth), th = std::min(h, b.m_uHeight);
    BufferPtr lower(b.Clone(2)), upper(b.Clone(2));
    if (!lower || !upper || lower->m_uState != 2 || upper->m_uState != 2) return false;
    u32 pw = b.m_uWidth, ph = b.m_uHeight;
    while ((pw >> 1) >= tw) pw >>= 1;
    while ((ph >> 1) >= th) ph >>= 1;
    if (!upper->Resize(pw, ph, 2, 2, true)) return false;
    if (pw != tw || ph != th) {
        const u32 lw = pw == tw ? tw : pw / 2, lh = ph == th ? th : ph / 2;
        if (!lower->Resize(lw, lh, 2, 2, true) || !lower->Resize(tw, th, 4, 4, false) || !upper->Resize(tw, th, 4, 4, false)) return false;
        const f32 tx = pw == lw ? 0.5f : f32(tw - lw) / f32(pw - lw), ty = ph == lh ? 0.5f : f32(th - lh) / f32(ph - lh);
        const u16 weight = u16(std::max(tx, ty) * 65535.0f);
        // Every plane, not only the first: the others would keep the upper level.
        RecipePtr op(poMakeBlendOp(upper->m_uSampleType, weight));
        bool same = lower->m_uSampleType == upper->m_uSampleType && lower->m_uPlaneBytes == upper->m_uPlaneBytes &&
                    lower->m_uPlanesUsed == upper->m_uPlanesUsed && lower->PlanesHoldDescription() && upper->PlanesHoldDescription();
        if (!op || !same || !upper->MakePlanesUnique()) return Report(Buffer::kResizeBlend, tw, th, weight, 0, false);
        for (u32 p = 0; p < upper->m_uPlanesUsed; ++p)
            if (upper->PlaneData(p) && lower->PlaneData(p))
                RunBlend(*op, upper->PlaneData(p), lower->PlaneData(p), upper->PlaneData(p), upper->m_uPlaneUnits);
        Report(Buffer::kResizeBlend, tw, th, weight, 0, true);
    }
    b.Swap(*upper);
    return true;
}

}  // namespace

void CVxFastFrameBuffer::SetResizeStepSink(ResizeStepSink sink, void* context) {
    g_pSink = sink;
    g_pSinkContext = context;
}

bool CVxFastFrameBuffer::Resample(u32 w, u32 h, u32 hf, u32 vf) {
    return Report(kResizeResample, w, h, hf, vf, DoResample(*this, w, h, hf, vf));
}

bool CVxFastFrameBuffer::HalveSize(u32 outType, bool hw, bool hh) {
    const u32 w = hw ? m_uWidth / 2 : m_uWidth, h = hh ? m_uHeight / 2 : m_uHeight;
    const bool ok = DoHalve(*this, outType, hw, hh);
    return Report(kResizeHalve, w, h, outType, u32(hw) | u32(hh) << 1, ok);
}

bool CVxFastFrameBuffer::DoubleSize(u32 outType) {
    const u32 w = 2 * m_uWidth, h = 2 * m_uHeight;
    const bool ok = DoDouble(*this, outType);
    return Report(kResizeDouble, w, h, outType, 3, ok);
}

bool CVxFastFrameBuffer::Resize(u32 w, u32 h, u32 rf, u32 ef, bool keepFloat) {
    for (;;) {
        if (m_uState != 0 && w == m_uWidth && h == m_uHeight) return true;
        if (m_uState != 2 || !PlanesHoldDescription() || !ValidExtent(w) || !ValidExtent(h)) return false;
        // A mirrored buffer's stored columns run right to left: 2:1 steps
        // would drop the image's left column instead of its right.
        if (m_bMirrored && w < m_uWidth && (rf == 2 || rf == 5)) return false;
        if (ef < 3) return PowerOfTwo(*this, w, h, rf, ef, keepFloat);
        if (m_uSampleType == kVxSampleF16 && !(rf == 3 && ef == 3)) {
            if (!ConvertSampleType(kVxSampleF32) || !Resize(w, h, rf, ef, false)) return false;
            return keepFloat || ConvertSampleType(kVxSampleF16);
        }
        const bool shrinks = w < m_uWidth || h < m_uHeight;
        if (rf == 2 && shrinks) return MipThenResample(*this, w, h, ef);
        if (rf != 5 || !shrinks) return Resample(w, h, w > m_uWidth ? ef : rf, h > m_uHeight ? ef : rf);
        if (!TwoLevelBlend(*this, w, h)) return false;
        // An axis that grows is finished by the general resample.
        rf = 0;
        keepFloat = false;
    }
}

bool CVxFastFrameBuffer::ResizeInto(u32 rf, u32 ef, CVxFastFrameBuffer* d, bool makeUnique, bool acceptDirection) {
    if (!d || d == this || d->m_uState == 0 || !PlanesHoldDescription()) return false;
    const u32 dt = d->m_uSampleType;
    const bool sameSize = d->m_uWidth == m_uWidth && d->m_uHeight == m_uHeight;
    // The work runs on a sharing copy that records nothing.
    BufferPtr work(Clone(2));
    if (!work || work->m_uState != 2 || !work->SetRecordMode(false, nullptr)) return false;
    // The destination's kept planes serve the work's steps and come back
    // with the work's own (whatever happens).
    struct SLend {
        CVxFastFrameBuffer &d, &work;
        ~SLend() { d.SwapKeptPlanes(work); }
    } lend{*d, *work};
    d->SwapKeptPlanes(*work);
    const u32 first = !sameSize && m_uSampleType == kVxSampleF32 && dt == kVxSampleF16 && !(rf == 3 && ef == 3) ? u32(kVxSampleF32) : dt;
    if (!work->ConvertLayout(first, d->m_uLayout, d->m_uChannelOrder, d->m_bPlanar)) return false;
    if (!sameSize && (!work->Resize(d->m_uWidth, d->m_uHeight, rf, ef, m_uSampleType == kVxSampleF16 && dt == kVxSampleF32) ||
                      !work->ConvertSampleType(dt)))
        return false;
    // The destination keeps its own description, record mode and matrices;
    // only its pixels change, and only when everything succeeded.
    BufferPtr target(d->Clone(0));
    if (!target || target->m_uState != 1) return false;
    target->SwapKeptPlanes(*work);
    const bool copied = work->CopyTo(target.get(), makeUnique, acceptDirection);
    target->SwapKeptPlanes(*work);
    if (!copied) return false;
    if (!target->SetRecordMode(d->m_bRecordMode, d->m_pRecorded)) return false;
    target->m_MatrixA = d->m_MatrixA;
    target->m_MatrixB = d->m_MatrixB;
    target->m_uChannelTag = d->m_uChannelTag;
    target->m_uMosaicPattern = d->m_uMosaicPattern;
    if (makeUnique && !MakePlanesUnique()) return false;
    d->Swap(*target);
    work->KeepPlanes(*target);
    return true;
}

bool CVxFastFrameBuffer::ResizeCanvas(u32 w, u32 h) {
    if (m_uState != 0 && w == m_uWidth && h == m_uHeight) return true;
    if (!PlanesHoldDescription() || !ValidExtent(w) || !ValidExtent(h)) return false;
    // Top-down; the mirrored flag stays, as the region copy needs it equal.
    BufferPtr c(new (std::nothrow) CVxFastFrameBuffer(w, h, m_bPlanar, m_uSampleType, m_uLayout, m_uChannelOrder, false, m_bMirrored));
    if (!c || c->m_uState != 1 || !c->AllocatePlanes()) return false;
    if ((m_uWidth < w || m_uHeight < h) && !c->FillChannels(15, 0.0f, 0.0f, 0.0f, 1.0f)) return false;
    // A centred crop where the canvas is smaller, a centred placement where
    // it is larger.
    const u32 sx = m_uWidth >= w ? (m_uWidth - w) / 2 : 0, dx = m_uWidth < w ? (w - m_uWidth) / 2 : 0;
    const u32 sy = m_uHeight >= h ? (m_uHeight - h) / 2 : 0, dy = m_uHeight < h ? (h - m_uHeight) / 2 : 0;
    const CVxRect rect(i32(sx), i32(sy), i32(sx + std::min(w, m_uWidth)), i32(sy + std::min(h, m_uHeight)));
    if (!CopyRegion(rect, c.get(), i32(dx), i32(dy))) return false;
    if (!c->SetRecordMode(m_bRecordMode, m_pRecorded)) return false;
    c->m_MatrixA = m_MatrixA;
    c->m_MatrixB = m_MatrixB;
    c->m_uChannelTag = m_uChannelTag;
    c->m_uMosaicPattern = m_uMosaicPattern;
    Swap(*c);
    return true;
}

VX_NAMESPACE_END
