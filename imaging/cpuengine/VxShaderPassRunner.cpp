// The pass runner of the shader machine: resolves a pass list, checks it
// against the bound textures, lays out source, intermediates and
// destination, runs loaders and kernels row by row and mixes the last pass
// with the source.
#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/MixRowsFloat.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// What loaders and kernels read when the caller passes no switches.
const u8 kNoSwitches[16] = {};

// Rectangle fetches address texels with 32-bit offsets.
constexpr u64 kMaxTextureBytes = u64(INT32_MAX);

// Rounds up to whole groups of 8: 17 gives (17 + 7) & ~7 = 24, while 16 stays 16.
u32 Round8(u32 v) { return (v + 7u) & ~7u; }

bool Aligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31u) == 0; }

// An AlignedAlloc block freed with its owner.
struct Block {
    f32* p = nullptr;
    ~Block() { Tintora::AlignedFree(p); }
    // The limit of 2^38 floats (2^40 bytes) keeps floats * 4 from overflowing. Call it once per
    // Block, as a second call would overwrite p without freeing it.
    bool Allocate(u64 floats, bool zero) {
        if (floats > (u64(1) << 40) / 4) return false;
        p = static_cast<f32*>(Tintora::AlignedAlloc(size_t(floats * 4)));
        if (p && zero) std::memset(p, 0, size_t(floats * 4));
        return p != nullptr;
    }
};

// Every image row of fb lies in its storage with a whole stride after it,
// so 8-pixel groups past the width stay inside.
bool WholeRows(const CVxComplexFrameBuffer& fb) {
    const Tintora::CVxSharedBuffer* s = fb.GetStorage();
    if (!s || !s->GetData()) return false;
    const u64 avail = s->GetAvailable();
    const u64 need = u64(fb.GetLineStride()) * fb.GetHeight();
    // The offset is compared first, so that avail - offset cannot wrap below zero.
    return fb.GetOffset() <= avail && need <= avail - fb.GetOffset();
}

// The layout in which the kernels write their output; a destination that has it can take rows
// without conversion.
bool IsFloatRGBA(const F& f) {
    return f.precision == F::kPrecision32Float && !f.bigEndian && f.channelOrder == F::kOrderRGB && f.type == F::kTypeRGBA;
}

// Which record each unit reads in pass p of n (the exchange of units 0, 1
// and 7 between passes).
void UnitRecords(u32 p, u32 n, u32 rec[8]) {
    for (u32 i = 0; i < 8; ++i) rec[i] = i;
    if (p == 0) return;
    // After the first pass, unit 0 reads the previous pass's output and unit 1 the source. Record
    // 1 holds intermediate A and record 7 intermediate B. With n = 3, pass 0 writes B, pass 1
    // reads it through rec[0] = 7 and writes A, and pass 2 reads A through rec[0] = 1. With n = 2,
    // pass 0 writes A, so the odd pass 1 needs rec[0] = 1 too. Keep this in step with the choice
    // of target in Run.
    if (n == 2 || p % 2 == 0) {
        rec[0] = 1;
        rec[1] = 0;
    } else {
        rec[0] = 7;
        rec[7] = 1;
        rec[1] = 0;
    }
}

// Tells whether a bound texture can be read the way a pass declares. Zero bound channels marks a
// record that holds no texture.
bool UnitServes(const SVxCPUTextureUnit& t, u32 boundChannels, const SVxShaderUnitUse& use, u32 width, u32 height) {
    if (boundChannels == 0 || t.target != use.target) return false;
    // A one-channel read of four channels stays inside the rows; the reverse does not.
    if (use.channels == 4 && boundChannels != 4) return false;
    // Interior rows fetch rectangles unclamped, as the image's size.
    if (use.target == kVxTextureRectangle && (t.width[0] != f32(width) || t.height[0] != f32(height))) return false;
    return true;
}

bool NameMentions(const CVxString& name, const char* word) { return name.Find(word, 0, false) >= 0; }

}  // namespace

// The state of one run. RunPasses or RunPassRows fills the first part, Run the rest. The staging
// and mix pointers refer to blocks owned by Run and are dead once it returns.
struct CVxCPUShaderContext::SRun {
    CVxComplexFrameBuffer* dst = nullptr;
    CVxComplexFrameBuffer* src = nullptr;
    SVxResolvedPass passes[kMaxPasses];
    u32 count = 0;
    // A half-open range, used only when rowRange is set; otherwise rows 0 to height - 1 are
    // computed.
    u32 rowBegin = 0, rowEnd = 0;
    bool rowRange = false;
    // Filled by Run.
    u32 width = 0, height = 0, groups = 0, interiorEnd = 0;
    bool directDestination = false;
    u8* const* dstRows = nullptr;
    // One output row, or a ring of eight rows when the run is in place.
    f32* staging = nullptr;
    f32* mixSource = nullptr;
    f32* mixMask = nullptr;
};

bool CVxCPUShaderContext::RunPasses(CVxComplexFrameBuffer* destination, CVxComplexFrameBuffer* source, const CVxString* names, u32 count,
                                    CVxScriptParser* interpreter, u8 noMix, f32 opacity, const f32* mask, u32 alphaMode, u32 maskMode,
                                    const u8* switches, u32 switchValue) {
    if (!destination || !source) return false;
    if (destination->GetWidth() != source->GetWidth() || destination->GetHeight() != source->GetHeight()) return false;
    // An empty list succeeds and leaves the destination as it was; the source is not copied into
    // it.
    if (count == 0) return true;
    if (count > kMaxPasses || !names) return false;
    SRun run;
    run.dst = destination;
    run.src = source;
    run.count = count;
    run.rowEnd = source->GetHeight();
    // Every name is looked at; one unknown fails the run.
    bool known = true;
    for (u32 p = 0; p < count; ++p) known = VxResolveShaderPass(names[p], interpreter, &run.passes[p]) && known;
    if (!known) return false;
    // A mosaic whose first pass does not develop it runs on its debayered
    // copy, released at the end; no copy fails the run.
    std::unique_ptr<CVxComplexFrameBuffer> developed;
    if (source->m_bMosaic && source->GetFormat().type == F::kTypeIntensity && !NameMentions(names[0], "DeBayer") &&
        !NameMentions(names[0], "RAW")) {
        developed.reset(source->DeBayer(nullptr, nullptr));
        if (!developed) return false;
        // Run compares the addresses of source and destination, so a call with one buffer for both
        // no longer counts as in place once the copy stands in.
        run.src = developed.get();
    }
    // Loaders and kernels receive nothing but the context, so the parameters travel in members.
    // Mask and switches are kept as pointers and must stay valid for the whole run.
    m_interpreter = interpreter;
    m_noMix = noMix;
    m_opacity = opacity;
    m_maskRowData = mask;
    m_alphaMode = alphaMode;
    m_maskMode = maskMode;
    m_switches = switches ? switches : kNoSwitches;
    m_switchValue = switchValue;
    return Run(run);
}

// Runs one pass over a band of rows without mixing. The buffers must be two different ones,
// because a band also reads source rows up to 7 outside itself. Unlike RunPasses, it makes no
// debayered copy of a mosaic.
bool CVxCPUShaderContext::RunPassRows(CVxComplexFrameBuffer* destination, CVxComplexFrameBuffer* source, const CVxString& name,
                                      CVxScriptParser* interpreter, const u8* switches, u32 switchValue, u32 rowBegin, u32 rowEnd) {
    if (!destination || !source || destination == source) return false;
    SRun run;
    run.dst = destination;
    run.src = source;
    run.count = 1;
    run.rowRange = true;
    run.rowBegin = rowBegin;
    run.rowEnd = std::min(rowEnd, source->GetHeight());
    if (!VxResolveShaderPass(name, interpreter, &run.passes[0])) return false;
    // Tested after the name is resolved, so an empty range succeeds only for a known pass.
    if (run.rowBegin >= run.rowEnd) return true;
    m_interpreter = interpreter;
    m_noMix = 1;
    m_opacity = 1.0f;
    m_maskRowData = nullptr;
    m_alphaMode = 0;
    m_maskMode = 0;
    m_switches = switches ? switches : kNoSwitches;
    m_switchValue = switchValue;
    return Run(run);
}

// Describes a float image as a rectangle texture, with each value repeated in four lanes. The
// pointer is to the top image row; the pitch is negative when rows run upwards in memory.
void CVxCPUShaderContext::BindRectangle(u32 record, u32 width, u32 height, u32 channels, const f32* top, i64 pitchBytes) {
    SVxCPUTextureUnit& t = m_units[record];
    t.data = reinterpret_cast<const u8*>(top);
    t.dataCopy = t.data;
    const f32 w = f32(width), h = f32(height);
    for (u32 k = 0; k < 4; ++k) {
        // For w = 16 the nearest limit is 15.499, which gives column 15 whether cut or rounded.
        // The linear limit is 14.99: its whole part is 14, so the right-hand neighbour is column
        // 15, still inside.
        t.nearestClampW[k] = w - 0.501f;
        t.linearClampW[k] = w - 1.01f;
        t.width[k] = w;
        t.nearestClampH[k] = h - 0.501f;
        t.linearClampH[k] = h - 1.01f;
        t.height[k] = h;
        // The cast loses nothing, since Run has refused images larger than INT32_MAX bytes.
        t.rowPitch[k] = i32(pitchBytes);
    }
    t.target = kVxTextureRectangle;
    m_boundChannels[record] = u8(channels);
}

// Works in a fixed order: choose the memory layout, check the units of every pass, allocate,
// convert the source if its memory cannot be read directly, bind the buffers, run the passes and
// put the caller's units back.
bool CVxCPUShaderContext::Run(SRun& run) {
    CVxComplexFrameBuffer& S = *run.src;
    CVxComplexFrameBuffer& D = *run.dst;
    const u32 w = S.GetWidth(), h = S.GetHeight();
    if (w == 0 || h == 0 || D.GetWidth() != w || D.GetHeight() != h) return false;
    if (!S.GetData() || !S.GetRowTable() || !D.GetData() || !D.GetRowTable()) return false;
    const F& sf = S.GetFormat();
    const F& df = D.GetFormat();
    const u32 n = run.count;
    const bool same = &S == &D;

    // A one-channel source becomes RGBA when a pass reads four channels of it.
    u32 channels = sf.type == F::kTypeIntensity ? 1 : 4;
    if (channels == 1) {
        for (u32 p = 0; p < n; ++p) {
            const SVxShaderPass& e = *run.passes[p].pass;
            // The first pass reads the source on unit 0; later passes find it on unit 1, where
            // UnitRecords puts it. Stages switched off do not force the widening.
            if (p == 0 && e.unit0Channels == 4) channels = 4;
            for (u32 u = 0; u < e.unitCount && u < 8; ++u)
                if (p > 0 && e.units[u].unit == 1 && e.units[u].channels == 4 && VxShaderUnitRead(e.units[u], m_switches)) channels = 4;
        }
    }
    const bool widened = channels == 4 && sf.type == F::kTypeIntensity;

    const u8* const* srcRows = S.GetRowTable();
    // The kernels read the source's own memory only if it already looks like a converted copy:
    // aligned native floats whose stride is a whole number of 8-pixel groups. 32 * channels bytes
    // is one such group, 128 for RGBA and 32 for one channel. Failing one condition is no error;
    // the rows are then converted into a buffer.
    const bool directSource = !widened && u64(S.GetLineStride()) % (32 * channels) == 0 && (!same || h >= 8) && w >= 16 &&
                              sf.precision == F::kPrecision32Float && (sf.type == F::kTypeRGBA || sf.type == F::kTypeIntensity) &&
                              !sf.bigEndian && (channels == 1 || sf.channelOrder == F::kOrderRGB) && Aligned32(S.GetData()) && WholeRows(S);
    // When source and destination are one buffer but directSource is false, the kernels read a
    // converted copy, so finished rows can go back at once and no delay is needed.
    const bool inPlace = directSource && same;
    // Ruled out for a shared buffer, since the kernels would overwrite rows that later rows still
    // read.
    run.directDestination =
        !same && u64(D.GetLineStride()) % 128 == 0 && w >= 16 && IsFloatRGBA(df) && Aligned32(D.GetData()) && WholeRows(D);

    // Rows hold whole groups and at least two of them: w = 20 gives 24, w = 5 gives 16.
    const u32 padded = Round8(std::max(w, 16u));
    // These lengths count floats, not bytes: a converted RGBA row 20 pixels wide takes 24 * 4 =
    // 96.
    const u64 sourceRowLength = directSource ? u64(S.GetLineStride()) / 4 : u64(padded) * channels;
    const u64 interRowLength = u64(padded) * 4;
    const u64 outputRowLength = run.directDestination ? u64(D.GetLineStride()) / 4 : interRowLength;
    // Fetch offsets are 32-bit: refuse textures that do not fit them.
    if (sourceRowLength * 4 * h > kMaxTextureBytes || interRowLength * 4 * h > kMaxTextureBytes) return false;

    // Every unit every pass reads must hold a texture of the kind it reads.
    {
        // The check works on copies of the records, arranged as each pass will see them, so a
        // refused run leaves the bound units untouched.
        SVxCPUTextureUnit probe[kUnitCount];
        u8 bound[kUnitCount];
        std::memcpy(probe, m_units, sizeof(probe));
        std::memcpy(bound, m_boundChannels, sizeof(bound));
        probe[0].target = kVxTextureRectangle;
        probe[0].width[0] = f32(w);
        probe[0].height[0] = f32(h);
        bound[0] = u8(channels);
        // Two or more passes take record 1 for intermediate A, and three or more take record 7 for
        // B. A caller's texture there is therefore visible only to shorter lists.
        if (n > 1) {
            probe[1] = probe[0];
            bound[1] = 4;
        }
        if (n > 2) {
            probe[7] = probe[0];
            bound[7] = 4;
        }
        for (u32 p = 0; p < n; ++p) {
            const SVxShaderPass& e = *run.passes[p].pass;
            u32 rec[8];
            UnitRecords(p, n, rec);
            const u32 unit0 = p == 0 ? channels : 4;
            if (e.unit0Channels == 4 && unit0 != 4) return false;
            for (u32 u = 0; u < e.unitCount && u < 8; ++u) {
                const SVxShaderUnitUse& use = e.units[u];
                // Stages switched off read nothing.
                if (!VxShaderUnitRead(use, m_switches)) continue;
                if (use.unit >= kUnitCount) return false;
                const u32 r = rec[use.unit];
                if (!UnitServes(probe[r], bound[r], use, w, h)) return false;
            }
        }
    }

    // Buffers, all before the first write.
    Block convertedSource, greyRow, interA, interB, staging, mixSource, mixMask;
    // Zeroing gives the columns between the width and the padded width, and rows a band does not
    // convert, a defined value.
    if (!directSource && !convertedSource.Allocate(sourceRowLength * h, true)) return false;
    if (!directSource && channels == 1 && !greyRow.Allocate(interRowLength, false)) return false;
    if (n > 1 && !interA.Allocate(interRowLength * h, true)) return false;
    if (n > 2 && !interB.Allocate(interRowLength * h, true)) return false;
    if (!run.directDestination && !staging.Allocate(outputRowLength * (inPlace ? 8 : 1), true)) return false;
    if (!m_noMix && !mixSource.Allocate(interRowLength, true)) return false;
    if (!m_noMix && m_maskRowData && !mixMask.Allocate(padded, true)) return false;

    if (run.directDestination) {
        // Rows are computed straight into the destination's memory.
        run.dstRows = m_writeThrough ? const_cast<u8* const*>(D.GetRowTable()) : D.GetWritableRowTable();
        // A count still above 1 means another buffer shares this memory and would see the computed
        // rows. With write-through that sharing is intended, so the test is skipped.
        if (!m_writeThrough && D.GetStorage()->GetShareCount() > 1) return false;  // no memory to make it unique
    }
    const f32* sourceTop;
    i64 sourcePitch;  // floats from one image row to the next
    if (directSource) {
        sourceTop = reinterpret_cast<const f32*>(srcRows[0]);
        // A bottom-up image is walked with a negative pitch from its top row, so that row y lies
        // at sourceTop + y * sourcePitch in both directions.
        sourcePitch = sf.topToBottom ? i64(sourceRowLength) : -i64(sourceRowLength);
        m_sourcePixels = const_cast<f32*>(reinterpret_cast<const f32*>(S.GetData()));
        m_sourceTopToBottom = sf.topToBottom;
    } else {
        f32* out = convertedSource.p;
        // A row range reads source rows at most 7 away from its own.
        const u32 firstRead = run.rowRange && run.rowBegin > 7 ? run.rowBegin - 7 : 0;
        // For rows 20 to 29 of 100, firstRead is 13 and endRead is 37, so rows 13 to 36 are
        // converted. Each keeps its place in a buffer of full height, so fetches need no row
        // offset. The sum is taken in 64 bits so that it cannot wrap.
        const u32 endRead = run.rowRange ? u32(std::min<u64>(h, u64(run.rowEnd) + 7)) : h;
        if (channels == 4) {
            for (u32 y = firstRead; y < endRead; ++y) S.ReadRowFloat4(y, 0, w, out + u64(y) * sourceRowLength);
        } else {
            // Grey rows read as (v, v, v, 1).
            for (u32 y = firstRead; y < endRead; ++y) {
                f32* row = out + u64(y) * sourceRowLength;
                S.ReadRowFloat4(y, 0, w, greyRow.p);
                for (u32 x = 0; x < w; ++x) row[x] = greyRow.p[4 * u64(x)];
            }
        }
        sourceTop = out;
        sourcePitch = i64(sourceRowLength);
        m_sourcePixels = out;
        m_sourceTopToBottom = 1;
    }
    m_sourceFrameBuffer = &S;
    m_sourceChannels = channels;
    m_sourceRowLength = u32(sourceRowLength);
    m_outputRowLength = u32(outputRowLength);
    m_lastRow = h - 1;
    m_inPlace = inPlace;
    m_intermediateA = interA.p;
    m_intermediateB = interB.p;

    run.width = w;
    run.height = h;
    run.groups = padded / 8;
    // Groups whose reach (-7 to +14 columns) lies inside the width.
    run.interiorEnd = w >= 15 ? (w - 15) / 8 + 1 : 0;
    run.staging = staging.p;
    run.mixSource = mixSource.p;
    run.mixMask = mixMask.p;

    // The caller's textures on units 1 and 7 come back after the run.
    const SVxCPUTextureUnit saved1 = m_units[1], saved7 = m_units[7];
    const u8 bound1 = m_boundChannels[1], bound7 = m_boundChannels[7];
    // From here to the restoring of the units there must be no return: leaving early would keep
    // records 1 and 7 pointing at intermediates that are freed with this function.
    BindRectangle(0, w, h, channels, sourceTop, sourcePitch * 4);
    if (n > 1) BindRectangle(1, w, h, 4, interA.p, i64(interRowLength) * 4);
    if (n > 2) BindRectangle(7, w, h, 4, interB.p, i64(interRowLength) * 4);

    m_mixScratchSource = run.mixSource;
    m_mixScratchMask = run.mixMask;
    m_sourceTop = sourceTop;
    m_sourcePitch = sourcePitch;
    for (u32 p = 0; p < n; ++p) {
        m_lastPass = p + 1 == n;
        // Only the last pass writes to the destination, so only it has to hold rows back when that
        // is also the source.
        m_delayedWrite = m_lastPass && inPlace;
        // The loader runs before this pass's unit exchange; the table is set back after each pass,
        // so later loaders do not see the exchange of the pass before.
        if (run.passes[p].pass->loader) run.passes[p].pass->loader(*this);
        u32 rec[8];
        UnitRecords(p, n, rec);
        for (u32 i = 0; i < kUnitCount; ++i) m_unitTable[i] = &m_units[rec[i]];
        if (m_observer) m_observer(*this, p, m_observerUser);
        if (m_lastPass) {
            m_outputRowAdvance = run.directDestination ? u32(outputRowLength) : 0;
        } else {
            m_outputRowAdvance = u32(interRowLength);
        }
        // The intermediates alternate so that unit 0 never reads the buffer being written. With n
        // = 4, passes 0 and 2 write B, pass 1 writes A and pass 3 gets null, meaning the
        // destination. With n = 2 there is no B and pass 0 writes A.
        f32* target = m_lastPass ? nullptr : (n > 2 && p % 2 == 0 ? interB.p : interA.p);
        RunRows(run, p, target);
        for (u32 i = 0; i < kUnitCount; ++i) m_unitTable[i] = &m_units[i];
    }

    m_units[1] = saved1;
    m_units[7] = saved7;
    m_boundChannels[1] = bound1;
    m_boundChannels[7] = bound7;
    // Unit 0 described buffers that are gone or the caller's.
    m_boundChannels[0] = 0;
    m_sourcePixels = nullptr;
    m_intermediateA = m_intermediateB = nullptr;
    m_sourceFrameBuffer = nullptr;
    m_mixScratchSource = m_mixScratchMask = nullptr;
    m_sourceTop = nullptr;
    return true;
}

// Computes the rows of one pass, eight pixels per kernel call. With a target, rows land in that
// intermediate; with null they are mixed with the source and reach the destination directly,
// through one staging row, or through the ring of eight.
void CVxCPUShaderContext::RunRows(SRun& run, u32 pass, f32* target) {
    // Register 120 is pointed into the output row for every group. On leaving, this sets the
    // register and its four components back to the context's own storage, so they do not keep
    // addresses in buffers about to be freed.
    struct OutputRegister {
        CVxCPUShaderContext& ctx;
        ~OutputRegister() {
            ctx.m_registerTable[120] = ctx.m_registers[120];
            for (u32 c = 0; c < 4; ++c) ctx.m_componentTable[4 * 120 + c] = ctx.m_registers[120] + c;
        }
    } restore{*this};
    const u32 w = run.width, h = run.height, groups = run.groups;
    const VxShaderKernelFn kernel = run.passes[pass].kernel;
    CVxComplexFrameBuffer& D = *run.dst;
    f32* r124 = R(124);
    f32* r125 = R(125);
    const u32 y0 = run.rowRange ? run.rowBegin : 0;
    const u32 y1 = run.rowRange ? run.rowEnd : h;
    const bool writeThrough = m_writeThrough != 0;
    for (u32 y = y0; y < y1; ++y) {
        f32* out;
        if (target) {
            // A group is 8 pixels of 4 floats, so groups * 32 equals the intermediate row length
            // set in Run.
            out = target + u64(y) * (run.groups * 32);
        } else if (run.directDestination) {
            out = reinterpret_cast<f32*>(run.dstRows[y]);
        } else {
            out = run.staging + (m_delayedWrite ? u64(y % 8) * m_outputRowLength : 0);
        }
        {
            // The inner block ends this scope after the last group, so mixing and writing the row
            // lie outside it.
            CVxRoundDownScope rounding(m_roundDown != 0, &m_savedRoundingState);
            // True for rows with 8 rows on both sides: with h = 20 these are rows 8 to 11, and
            // with h up to 16 there are none.
            const bool interiorRow = y >= 8 && u64(y) + 8 < h;
            for (u32 g = 0; g < groups; ++g) {
                // The kernel's output register is the group's place in the
                // output row, so nothing is copied after the call.
                f32* o = out + 32 * u64(g);
                m_registerTable[120] = o;
                for (u32 c = 0; c < 4; ++c) m_componentTable[4 * 120 + c] = o + c;
                // Whole lanes in one store each: the fetches load them as
                // vectors, which single-float stores could not forward to.
                const __m128 lane0 = _mm_setr_ps(f32(8 * g) + 0.5f, f32(y) + 0.5f, 0.0f, 0.0f);
                // Each pixel gets the coordinates of its centre: for y = 3, g = 2, k = 5 that is
                // (21.5, 3.5). Both registers are filled again for every group, so values a kernel
                // leaves there do not reach the next one.
                for (u32 k = 0; k < 8; ++k) {
                    const __m128 v = _mm_add_ps(lane0, _mm_setr_ps(f32(k), 0.0f, 0.0f, 0.0f));
                    _mm_store_ps(r124 + 4 * k, v);
                    _mm_store_ps(r125 + 4 * k, v);
                }
                // Group 0 reaches left of the image, so interior fetches can start at group 1. For
                // w = 32, interiorEnd is (32 - 15) / 8 + 1 = 3: group 2 starts at column 16 and
                // reaches 30, but group 3 would reach 38. They go on at g = 1 and off at g = 3.
                // For w = 20 interiorEnd is 1, and they stay off.
                if (interiorRow && (g == 1 || g == run.interiorEnd)) SetInteriorFetches(g == 1 && g < run.interiorEnd);
                kernel(*this);
            }
            SetInteriorFetches(false);
        }
        if (target) continue;
        MixRowWithSource(out, y);
        if (run.directDestination) continue;
        if (m_delayedWrite) {
            // In place, a row may be overwritten only when no later row reads it. After row y, the
            // next one reaches up to y - 6, so y - 7 is free. At y = 9, row 2 is written from slot
            // 2, which row 10 then reuses. A shorter delay would feed results back into the
            // kernels.
            if (y >= 7) D.WriteRowFloat4(y - 7, 0, w, run.staging + u64((y - 7) % 8) * m_outputRowLength, writeThrough);
        } else {
            D.WriteRowFloat4(y, 0, w, out, writeThrough);
        }
    }
    if (m_delayedWrite && !target) {
        // Writes the rows still held in the ring: with 20 rows the loop has written 0 to 12,
        // leaving 13 to 19.
        for (u32 y = y1 >= 7 ? y1 - 7 : 0; y < y1; ++y)
            D.WriteRowFloat4(y, 0, w, run.staging + u64(y % 8) * m_outputRowLength, writeThrough);
    }
}

// Mixes a finished output row with the same source row, in place. It relies on the source members
// set by Run, and leaves the row alone when mixing is off. For an in-place run the source row is
// still unchanged here, because its write is delayed.
void CVxCPUShaderContext::MixRowWithSource(f32* row, u32 y) {
    if (m_noMix || !m_sourceTop) return;
    const u32 w = m_sourceFrameBuffer ? m_sourceFrameBuffer->GetWidth() : 0;
    const f32* src = m_sourceTop + i64(y) * m_sourcePitch;
    u32 maskMode = m_maskMode;
    const f32* mask = nullptr;
    if (!m_maskRowData) {
        // Without a mask the mode the caller asked for is dropped, so the row kernel is not told
        // to use a null mask.
        maskMode = 0;
    } else if (m_mixScratchMask) {
        // Zero-padded to whole groups of 8 for the row kernels.
        std::memcpy(m_mixScratchMask, m_maskRowData + u64(y) * w, u64(w) * 4);
        // Mask rows are packed at exactly w floats. For w = 20, 20 values are copied and the 4 up
        // to 24 cleared.
        std::memset(m_mixScratchMask + w, 0, u64(Round8(w) - w) * 4);
        mask = m_mixScratchMask;
    } else {
        mask = m_maskRowData + u64(y) * w;
    }
    // The mix takes RGBA rows, so a grey source row is spread to (v, v, v, 1) first.
    if (m_sourceChannels == 1) {
        if (!m_mixScratchSource) return;
        for (u32 x = 0; x < w; ++x) {
            f32* p = m_mixScratchSource + 4 * u64(x);
            p[0] = p[1] = p[2] = src[x];
            p[3] = 1.0f;
        }
        src = m_mixScratchSource;
    }
    VxMixRowsFloat(m_alphaMode, maskMode, row, src, mask, w, &m_opacity);
}

// Takes over registers, units, fetch settings and parameters from another context. Textures, mask,
// switches and interpreter are shared by pointer, so they must outlive both users. The source and
// intermediate pointers of a run are not taken over; Run sets them.
void CVxCPUShaderContext::CopyStateFrom(const CVxCPUShaderContext& t) {
    if (&t == this) return;
    std::memcpy(m_registers, t.m_registers, sizeof(m_registers));
    std::memcpy(m_units, t.m_units, sizeof(m_units));
    std::memcpy(m_boundChannels, t.m_boundChannels, sizeof(m_boundChannels));
    // The entries point into t's own records, so each is turned into an index and applied to this
    // context's records. If t maps unit 0 to its record 7, this one maps unit 0 to its own record
    // 7.
    for (u32 i = 0; i < kUnitCount; ++i) m_unitTable[i] = &m_units[t.m_unitTable[i] - t.m_units];
    std::memcpy(m_primitives, t.m_primitives, sizeof(m_primitives));
    std::memcpy(m_edgeFetches, t.m_edgeFetches, sizeof(m_edgeFetches));
    m_interior = t.m_interior;
    m_roundDown = t.m_roundDown;
    m_interpreter = t.m_interpreter;
    m_switches = t.m_switches;
    m_switchValue = t.m_switchValue;
    m_noMix = t.m_noMix;
    m_opacity = t.m_opacity;
    m_maskRowData = t.m_maskRowData;
    m_alphaMode = t.m_alphaMode;
    m_maskMode = t.m_maskMode;
    m_writeThrough = t.m_writeThrough;
}

namespace {

constexpr u32 kLayoutRGBA = 1, kLayoutSingle = 15, kOrderRGBA = 1, kOrderBGRA = 6, kOrderSingle = 33;

// Float RGBA or float one-channel, top to bottom, as the runner reads it.
bool ToFloatTopDown(CVxFastFrameBuffer& b) {
    if (b.m_bBottomUp && !b.Mirror(3, 0)) return false;
    const bool one = b.m_uChannels == 1;
    return b.ConvertLayout(kVxSampleF32, one ? kLayoutSingle : kLayoutRGBA, one ? kOrderSingle : kOrderRGBA, one);
}

}  // namespace

// Runs a pass list on fast frame buffers by exporting them as complex ones that share their
// planes. The source is brought to float first if needed, and the destination is described anew
// where its size or format does not fit.
bool RunCPUShaderOnFastFrameBuffers(CVxCPUShaderContext* ctx, CVxFastFrameBuffer* destination, CVxFastFrameBuffer* source,
                                    const CVxString* names, u32 count, CVxScriptParser* interpreter, u8 noMix, f32 opacity, const f32* mask,
                                    u32 alphaMode, u32 maskMode, const u8* switches, u32 switchValue) {
    if (!ctx || !destination || !source || !source->PlanesHoldDescription()) return false;
    const bool inPlace = destination == source;
    CVxFastFrameBuffer* src = source;
    std::unique_ptr<CVxFastFrameBuffer> clone;
    const bool asIs =
        source->m_uSampleType == kVxSampleF32 &&
        (source->m_uChannels == 1 || (!source->m_bPlanar && source->m_uLayout == kLayoutRGBA && source->m_uChannelOrder != kOrderBGRA));
    if (!asIs) {
        // A separate source is converted in a clone and keeps its own format. In place, the
        // caller's buffer itself is converted, and stays so even if a later step fails.
        if (!inPlace) {
            // Shared planes where the conversion makes new ones anyway.
            const bool share = source->m_uChannelOrder == kOrderRGBA && source->m_uLayout == kLayoutRGBA && !source->m_bBottomUp &&
                               source->m_uBytesPerPixel != 16;
            clone.reset(source->Clone(share ? 2 : 1));
            if (!clone) return false;
            src = clone.get();
        }
        if (!ToFloatTopDown(*src)) return false;
    }
    std::unique_ptr<CVxComplexFrameBuffer> S(src->ExportToComplexFrameBuffer(false));
    if (!S) return false;

    const u32 w = src->m_uWidth, h = src->m_uHeight;
    std::unique_ptr<CVxComplexFrameBuffer> Dholder;
    // In place, one export serves as both source and destination. Run recognises this case by
    // comparing addresses; two exports of the same planes would look like separate buffers, and
    // rows could be overwritten while still needed.
    CVxComplexFrameBuffer* D = S.get();
    if (!inPlace) {
        CVxFastFrameBuffer& d = *destination;
        if (d.m_uState == 0) {
            if (!d.Describe(w, h, false, kVxSampleF32, kLayoutRGBA, kOrderRGBA, false, false)) return false;
        } else {
            // A destination already described keeps its kind: one channel stays one channel, and
            // anything else becomes RGBA, both as floats.
            const bool one = d.m_uChannels == 1;
            const u32 layout = one ? kLayoutSingle : kLayoutRGBA, order = one ? kOrderSingle : kOrderRGBA;
            if (d.m_uWidth != w || d.m_uHeight != h || d.m_uSampleType != kVxSampleF32 || d.m_bPlanar != u8(one) || d.m_uLayout != layout ||
                d.m_uChannelOrder != order) {
                std::unique_ptr<CVxFastFrameBuffer> previous(d.Redescribe(w, h, one, kVxSampleF32, layout, order, false, false, false));
                if (!previous) return false;
            }
        }
        if (d.m_uChannels == 1) d.m_uMosaicPattern = source->m_uMosaicPattern;
        // Planes are allocated only if the present ones do not fit the description, and before the
        // export, which has to share them.
        if (!d.PlanesHoldDescription() && !d.AllocatePlanes()) return false;
        Dholder.reset(d.ExportToComplexFrameBuffer(false));
        if (!Dholder) return false;
        D = Dholder.get();
    }
    // Both exports share the planes: rows go into the planes as they are.
    ctx->m_writeThrough = 1;
    const bool ok = ctx->RunPasses(D, S.get(), names, count, interpreter, noMix, opacity, mask, alphaMode, maskMode, switches, switchValue);
    // Cleared whether or not the run succeeded, so that a later run on this context does not write
    // into shared memory unasked.
    ctx->m_writeThrough = 0;
    return ok;
}

VX_NAMESPACE_END
