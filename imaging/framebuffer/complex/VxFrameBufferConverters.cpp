// The registered converters, the optimised converter and the registry.
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxColourRoutines.h"
#include "imaging/framebuffer/complex/detail/VxComplexPixels.h"
#include "imaging/kernels/ChannelConvert.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

inline bool Aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Image row of the i-th stored row: in-place conversions must walk the
// storage forwards, since each target row may overlay the source rows
// before it.
inline u32 StoredOrderRow(const F& format, u32 height, u32 i) { return format.topToBottom ? i : height - 1 - i; }

// Bytes of a row's pixels, without the minimum stride.
u64 RowBytes(const F& format, u32 width) {
    F f = format;
    f.minLineStride = 0;
    return f.LineStrideFor(width);
}

// Bytes of a row's pixels alone: what a row may be read for. A cropped
// view's rows and a tight buffer's last row end there, not at a stride.
u64 PixelBytes(const F& format, u32 width) {
    const u32 bpp = format.BytesPerPixel();
    const bool packed = format.precision == F::kPrecision10 && format.GetChannelCount() != 3;
    return packed || bpp == 0 ? RowBytes(format, width) : u64(bpp) * width;
}

bool RowsAligned(const CVxComplexFrameBuffer& b) { return Aligned16(b.GetRowTable()[0]) && b.GetLineStride() % 16 == 0; }

// The address range of a buffer's rows.
void RowSpan(const CVxComplexFrameBuffer& b, uintptr_t& lo, uintptr_t& hi) {
    const u8* const* rows = b.GetRowTable();
    const uintptr_t a = reinterpret_cast<uintptr_t>(rows[0]), z = reinterpret_cast<uintptr_t>(rows[b.GetHeight() - 1]);
    lo = std::min(a, z);
    hi = std::max(a, z) + b.GetLineStride();
}

// Whether stored rows can be converted in any order: the two buffers do
// not meet, or each target row lies exactly over its own source row. An
// in-place conversion to another stride must walk forwards on one thread.
bool RowsIndependent(const CVxComplexFrameBuffer& source, const CVxComplexFrameBuffer& target) {
    if (source.GetHeight() == 0) return true;
    uintptr_t sl, sh, tl, th;
    RowSpan(source, sl, sh);
    RowSpan(target, tl, th);
    if (sh <= tl || th <= sl) return true;
    const u32 h = source.GetHeight();
    return source.GetLineStride() == target.GetLineStride() && source.GetRowTable()[0] == target.GetRowTable()[0] &&
           source.GetRowTable()[h - 1] == target.GetRowTable()[h - 1];
}

// Runs band(begin, end) over the stored rows [0, h) in row bands, or on the
// calling thread alone when the rows overlay each other.
template <class Band>
void ForBands(const CVxComplexFrameBuffer& source, const CVxComplexFrameBuffer& target, Band&& band) {
    const u32 bands = RowsIndependent(source, target) ? 0 : 1;
    CVxRowBands::RunFrame(
        source.GetHeight(), [&](u32 begin, u32 end, u32) { band(begin, end); }, bands);
}

// The same for work that needs nothing per band: row(y) for each image row y
// in stored order.
template <class Row>
void ForRows(const CVxComplexFrameBuffer& source, const CVxComplexFrameBuffer& target, Row&& row) {
    const F& s = source.GetFormat();
    const u32 h = source.GetHeight();
    ForBands(source, target, [&](u32 begin, u32 end) {
        for (u32 i = begin; i < end; ++i) row(StoredOrderRow(s, h, i));
    });
}

// ---------------------------------------------------------------------------
// Default converter tables: for each source code the target sample.

struct STable {
    std::unique_ptr<u32[]> entries;
    u32 opaque = 0;  // the target sample of 1.0, for sources without alpha
};

u32 SourceCodes(u32 precision) { return precision == 0 ? 256 : precision <= 2 ? 1024 : 65536; }

u32 Encode(f64 x, u32 precision) {
    auto scaled = [x](f64 max) { return u32(std::min(max, std::max(0.0, x * max + 0.5))); };
    switch (precision) {
        case F::kPrecision8:
            return scaled(255.0);
        case F::kPrecision10:
        case F::kPrecision10Plus2:
            return scaled(1023.0);
        case F::kPrecision16Int:
            return scaled(65535.0);
        case F::kPrecision16Float:
            return FloatToHalf(f32(x));
        case F::kPrecision32Int:
            return scaled(4294967294.0);
        default: {
            const f32 f = f32(x);
            u32 bits;
            std::memcpy(&bits, &f, 4);
            return bits;
        }
    }
}

STable* BuildTable(u32 sp, u32 tp) {
    STable* t = new (std::nothrow) STable;
    if (!t) return nullptr;
    const u32 n = SourceCodes(sp);
    t->entries.reset(new (std::nothrow) u32[n]);
    if (!t->entries) {
        delete t;
        return nullptr;
    }
    for (u32 i = 0; i < n; ++i) {
        f64 x;
        if (sp == F::kPrecision16Float)
            x = (i & 0x7C00) == 0x7C00 ? 1e9 : f64(VxHalfToFloatTable[i]);  // infinities and NaNs count as 1e9
        else
            x = f64(i) / (n - 1);
        t->entries[i] = Encode(x, tp);
    }
    t->opaque = Encode(1.0, tp);
    return t;
}

CVxMutex& TableMutex() {
    static CVxMutex mutex;
    return mutex;
}

std::atomic<const STable*> g_Tables[7][7];

const STable* GetTable(u32 sp, u32 tp) {
    if (const STable* t = g_Tables[sp][tp].load(std::memory_order_acquire)) return t;
    CVxMutexLock lock(TableMutex());
    const STable* t = g_Tables[sp][tp].load(std::memory_order_relaxed);
    if (!t) {
        t = BuildTable(sp, tp);
        // A failed build caches nothing.
        if (t) g_Tables[sp][tp].store(t, std::memory_order_release);
    }
    return t;
}

// Codes of pixel x in stored order; the fourth is absent without alpha.
void ReadCodes(const u8* row, u32 x, const F& f, u32 c[4]) {
    const u32 n = f.GetChannelCount();
    switch (f.precision) {
        case F::kPrecision8:
            for (u32 i = 0; i < n; ++i) c[i] = row[u64(x) * n + i];
            break;
        case F::kPrecision10:
            if (n == 4) {
                for (u32 i = 0; i < 4; ++i) c[i] = vxcomplex::GetStreamSample(row, u64(x) * 4 + i, f.bigEndian);
                break;
            }
            [[fallthrough]];
        case F::kPrecision10Plus2: {
            u32 w;
            std::memcpy(&w, row + u64(x) * 4, 4);
            if (f.bigEndian) w = vxcomplex::Swap32(w);
            c[0] = w >> 22;
            c[1] = (w >> 12) & 0x3FF;
            c[2] = (w >> 2) & 0x3FF;
            c[3] = (w & 3) * 341;  // two bits to a ten-bit code
            break;
        }
        default:
            for (u32 i = 0; i < n; ++i) {
                u16 v;
                std::memcpy(&v, row + (u64(x) * n + i) * 2, 2);
                c[i] = v;
            }
    }
}

void WriteSamples(u8* row, u32 x, const F& f, const u32 v[4]) {
    const u32 n = f.GetChannelCount();
    const bool swap = f.bigEndian != 0;
    switch (f.precision) {
        case F::kPrecision8:
            for (u32 i = 0; i < n; ++i) row[u64(x) * n + i] = u8(v[i]);
            break;
        case F::kPrecision10:
            if (n == 4) {
                for (u32 i = 0; i < 4; ++i) vxcomplex::SetStreamSample(row, u64(x) * 4 + i, v[i], swap);
                break;
            }
            [[fallthrough]];
        case F::kPrecision10Plus2: {
            u32 w = v[0] << 22 | v[1] << 12 | v[2] << 2;
            if (f.precision == F::kPrecision10Plus2 && n == 4) w |= v[3] >> 8;
            if (swap) w = vxcomplex::Swap32(w);
            std::memcpy(row + u64(x) * 4, &w, 4);
            break;
        }
        case F::kPrecision16Int:
        case F::kPrecision16Float:
            for (u32 i = 0; i < n; ++i) {
                u16 s = u16(v[i]);
                if (swap) s = vxcomplex::Swap16(s);
                std::memcpy(row + (u64(x) * n + i) * 2, &s, 2);
            }
            break;
        default:
            for (u32 i = 0; i < n; ++i) {
                const u32 s = swap ? vxcomplex::Swap32(v[i]) : v[i];
                std::memcpy(row + (u64(x) * n + i) * 4, &s, 4);
            }
    }
}

// The kernel paths of the default converter: 16-bit and packed 10-bit rows
// to 8-bit four-channel rows, top bits without rounding. False when the
// pair has none.
bool DefaultKernelRows(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) {
    const F& s = source.GetFormat();
    const F& t = target.GetFormat();
    if (t.precision != F::kPrecision8 || t.type != F::kTypeRGBA) return false;
    const bool swap = s.channelOrder != t.channelOrder;
    const bool aligned = RowsAligned(source) && RowsAligned(target);
    const bool ssse3 = CVxCPUInfo::Get().Has(eVxSSSE3);
    const u32 w = source.GetWidth(), h = source.GetHeight();
    enum { kNone, k16x4, k16x3, k10 } path = kNone;
    if (s.precision == F::kPrecision16Int && s.type == F::kTypeRGBA)
        path = k16x4;
    else if (s.precision == F::kPrecision16Int && s.type == F::kTypeRGB && ssse3)
        path = k16x3;
    else if ((s.precision == F::kPrecision10 || s.precision == F::kPrecision10Plus2) && s.type == F::kTypeRGB)
        path = k10;
    if (path == kNone) return false;
    (void)h;
    const VxChannelConvertFn pack16 = swap ? SelectPack16To8Swap(CVxCPUInfo::Get()) : SelectPack16To8(CVxCPUInfo::Get());
    ForRows(source, target, [&](u32 y) {
        const u8* in = source.GetRowTable()[y];
        u8* out = const_cast<u8*>(target.GetRowTable()[y]);
        u32 done = 0;
        switch (path) {
            case k16x4:
                if (aligned) {
                    done = w / 16 * 16;
                    if (done) pack16(out, in, done);
                }
                VxPack16To8_Ref(out + 4 * u64(done), in + 8 * u64(done), w - done, swap);
                break;
            case k16x3:
                if (aligned) {
                    done = w / 8 * 8;
                    if (done) VxPack16To8RGB_SSSE3(out, in, done, swap ? 32 : 0);
                }
                VxPack16To8RGB_Ref(out + 4 * u64(done), in + 6 * u64(done), w - done, swap ? 32 : 0);
                break;
            default: {
                // The kernels put the first field in byte 2, the Swap forms in
                // byte 0: equal orders keep the first field first.
                const bool first0 = !swap;
                if (aligned) {
                    done = w / 8 * 8;
                    if (done) {
                        if (s.bigEndian)
                            (first0 ? SVxConverterSlots::unpack10BETo8Swap : SVxConverterSlots::unpack10BETo8)(out, in, done);
                        else
                            (first0 ? VxUnpack10To8Swap_SSE : VxUnpack10To8_SSE)(out, in, done);
                    }
                }
                VxUnpack10To8_Ref(out + 4 * u64(done), in + 4 * u64(done), w - done, s.bigEndian, first0);
            }
        }
    });
    return true;
}

// Rows of whole-byte samples (8-bit, 16-bit, half) to whole-word targets
// (8, 16 or 32 bits): one table load per sample. Each pixel is read whole
// before it is written, so rows may overlay (in place).
template <class V>
inline V Ld(const u8* p, u32 i) {
    V v;
    std::memcpy(&v, p + i * sizeof(V), sizeof(V));
    return v;
}
template <class V>
inline void St(u8* p, u32 i, V v) {
    std::memcpy(p + i * sizeof(V), &v, sizeof(V));
}

// Rows of whole-byte samples (8-bit, 16-bit, half) to whole-word targets
// (8, 16 or 32 bits): one table load per sample. Each pixel is read whole
// before it is written, so rows may overlay (in place). Rows of views need
// not be aligned to their samples.
template <class S, class T>
void PlainRows(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target, const STable& table, bool swap) {
    const F& s = source.GetFormat();
    const F& t = target.GetFormat();
    const u32 sc = s.GetChannelCount(), tc = t.GetChannelCount();
    const u32 w = source.GetWidth(), h = source.GetHeight();
    const u32* tab = table.entries.get();
    const u32 first = swap ? 2 : 0, third = swap ? 0 : 2;
    const T opaque = T(table.opaque);
    (void)h;
    ForRows(source, target, [&](u32 y) {
        const u8* in = source.GetRowTable()[y];
        u8* const row = const_cast<u8*>(target.GetRowTable()[y]);
        u8* out = row;
        const u32 inStep = sc * sizeof(S), outStep = tc * sizeof(T);
        for (u32 x = 0; x < w; ++x, in += inStep, out += outStep) {
            const T a = T(tab[Ld<S>(in, first)]), b = T(tab[Ld<S>(in, 1)]), c = T(tab[Ld<S>(in, third)]);
            const T d = sc == 4 ? T(tab[Ld<S>(in, 3)]) : opaque;
            St<T>(out, 0, a);
            St<T>(out, 1, b);
            St<T>(out, 2, c);
            if (tc == 4) St<T>(out, 3, d);
        }
        if (t.bigEndian && sizeof(T) == 2)
            SwapBytes16Row(row, row, u64(w) * tc);
        else if (t.bigEndian && sizeof(T) == 4)
            SwapBytes32Row(row, row, u64(w) * tc);
    });
}

template <class S>
bool PlainRowsFrom(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target, const STable& table, bool swap) {
    switch (target.GetFormat().precision) {
        case F::kPrecision8:
            PlainRows<S, u8>(source, target, table, swap);
            return true;
        case F::kPrecision16Int:
        case F::kPrecision16Float:
            PlainRows<S, u16>(source, target, table, swap);
            return true;
        case F::kPrecision32Int:
        case F::kPrecision32Float:
            PlainRows<S, u32>(source, target, table, swap);
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Default channel converter

bool CVxDefaultChannelConverter::CanConvert(const SVxFrameBufferFormat& s, const SVxFrameBufferFormat& t) const {
    if (!vxcomplex::IsValidFormat(s) || !vxcomplex::IsValidFormat(t)) return false;
    if (s.GetChannelCount() < 3 || t.GetChannelCount() < 3) return false;
    if ((s.precision == F::kPrecision16Int || s.precision == F::kPrecision16Float) && s.bigEndian) return false;
    if (s.precision >= F::kPrecision32Int || s.precision == t.precision) return false;
    if (t.precision == F::kPrecision10Plus2) return false;
    if (s.precision == F::kPrecision10Plus2 && t.precision == F::kPrecision10) return false;
    return true;
}

bool CVxDefaultChannelConverter::Convert(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) const {
    const F& s = source.GetFormat();
    const F& t = target.GetFormat();
    if (!source.GetRowTable() || !target.GetRowTable() || source.GetWidth() != target.GetWidth() ||
        source.GetHeight() != target.GetHeight())
        return false;
    if (DefaultKernelRows(source, target)) return true;
    const STable* table = GetTable(s.precision, t.precision);
    if (!table) return false;
    const bool swap = s.channelOrder != t.channelOrder;
    if (s.precision == F::kPrecision8                                              ? PlainRowsFrom<u8>(source, target, *table, swap)
        : s.precision == F::kPrecision16Int || s.precision == F::kPrecision16Float ? PlainRowsFrom<u16>(source, target, *table, swap)
                                                                                   : false)
        return true;
    const bool sourceAlpha = s.GetChannelCount() == 4;
    const u32 w = source.GetWidth();
    ForRows(source, target, [&](u32 y) {
        const u8* in = source.GetRowTable()[y];
        u8* out = const_cast<u8*>(target.GetRowTable()[y]);
        for (u32 x = 0; x < w; ++x) {
            u32 c[4] = {};
            ReadCodes(in, x, s, c);
            u32 v[4] = {table->entries[c[swap ? 2 : 0]], table->entries[c[1]], table->entries[c[swap ? 0 : 2]],
                        sourceAlpha ? table->entries[c[3]] : table->opaque};
            WriteSamples(out, x, t, v);
        }
    });
    return true;
}

// ---------------------------------------------------------------------------
// Scalar converter

bool CVxScalarFrameBufferConverter::CanConvert(const SVxFrameBufferFormat& s, const SVxFrameBufferFormat& t) const {
    return s.type == F::kTypeIntensity && t.type == F::kTypeIntensity && s.precision == F::kPrecision16Int && !s.bigEndian &&
           t.precision == F::kPrecision8;
}

bool CVxScalarFrameBufferConverter::Convert(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) const {
    const u32 w = source.GetWidth(), h = source.GetHeight();
    if (!source.GetRowTable() || !target.GetRowTable() || w != target.GetWidth() || h != target.GetHeight()) return false;
    const bool dense = w % 32 == 0 && RowsAligned(source) && RowsAligned(target);
    // Rows by image index keep the orientation whatever the directions.
    ForRows(source, target, [&](u32 y) {
        const u8* in = source.GetRowTable()[y];
        u8* out = const_cast<u8*>(target.GetRowTable()[y]);
        if (dense)
            VxPack16To8Dense_SSE(out, in, w);
        else
            VxPack16To8Dense_Ref(out, in, w);
    });
    return true;
}

// ---------------------------------------------------------------------------
// Optimised converter

namespace {

// A row kernel of whole steps: pixels a step, source and target bytes a
// step, and the kernel's count for one step.
struct SStepKernel {
    VxChannelConvertFn fn;
    u32 pixels, inBytes, outBytes, count;
};

// One row of w pixels: whole steps straight from the row, the last partial
// step through zeroed scratch, so nothing past the row's pixels is read or
// written (a view's rows and a tight buffer's last row have no padding).
void RunSteps(const SStepKernel& k, u8* out, const u8* in, u32 w) {
    const u64 whole = w / k.pixels;
    if (whole) k.fn(out, in, whole * k.count);
    const u32 rest = u32(w - whole * k.pixels);
    if (!rest) return;
    alignas(16) u8 inTail[128] = {};
    alignas(16) u8 outTail[64];
    std::memcpy(inTail, in + whole * k.inBytes, u64(rest) * (k.inBytes / k.pixels));
    k.fn(outTail, inTail, k.count);
    std::memcpy(out + whole * k.outBytes, outTail, u64(rest) * (k.outBytes / k.pixels));
}

}  // namespace

bool CVxOptimizedFrameBufferConverter::Convert(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) const {
    const F& s = source.GetFormat();
    const F& t = target.GetFormat();
    const u32 w = source.GetWidth();
    if (!source.GetRowTable() || !target.GetRowTable() || w != target.GetWidth() || source.GetHeight() != target.GetHeight() || w == 0)
        return false;
    if (!Aligned16(source.GetData()) || !Aligned16(target.GetData()) || source.GetLineStride() % 16 || target.GetLineStride() % 16 ||
        s.bigEndian)
        return false;
    const bool swap = s.channelOrder != t.channelOrder;

    if (s.precision == F::kPrecision16Int && s.type == F::kTypeRGBA) {
        if (t.precision != F::kPrecision8 || t.type != F::kTypeRGBA) return false;
        const SStepKernel k{swap ? SelectPack16To8Swap(CVxCPUInfo::Get()) : SelectPack16To8(CVxCPUInfo::Get()), 16, 128, 64, 16};
        ForRows(source, target, [&](u32 y) { RunSteps(k, const_cast<u8*>(target.GetRowTable()[y]), source.GetRowTable()[y], w); });
        return true;
    }
    if (s.precision != F::kPrecision32Float || (s.type != F::kTypeRGBA && s.type != F::kTypeRGB)) return false;
    // Pick the kernel whose source layout matches the row: four-channel
    // floats to 8-bit or 10-bit words, three-channel floats to 10-bit words.
    const bool four = s.type == F::kTypeRGBA;
    const bool ten = t.precision == F::kPrecision10 && t.type == F::kTypeRGB;
    VxChannelConvertFn kernel = nullptr;
    u32 outBytes = 0;  // per step of four pixels
    if (four && t.precision == F::kPrecision8 && t.type == F::kTypeRGBA && CVxCPUInfo::Get().Has(eVxSSE41)) {
        kernel = VxPackFloatTo8_SSE41;
        outBytes = 16;
    } else if (four && t.precision == F::kPrecision8 && t.type == F::kTypeRGB) {
        kernel = [](void* d, const void* s, size_t n) { SVxConverterSlots::packFloatTo8RGB(d, s, n); };
        outBytes = 12;
    } else if (four && ten) {
        kernel =
            t.bigEndian ? +[](void* d, const void* s, size_t n) { SVxConverterSlots::packFloatTo10BE(d, s, n); } : &VxPackFloatTo10_SSE;
        outBytes = 16;
    } else if (!four && ten) {
        kernel = t.bigEndian ? +[](void* d, const void* s, size_t n) { SVxConverterSlots::packFloatRGBTo10BE(d, s, n); }
                             : +[](void* d, const void* s, size_t n) { SVxConverterSlots::packFloatRGBTo10(d, s, n); };
        outBytes = 16;
    }
    if (!kernel) return false;
    const u32 channels = four ? 4 : 3;
    // Three-channel kernels count 16-byte source units, three a step.
    const SStepKernel k{kernel, 4, 16 * channels, outBytes, four ? 4u : 3u};
    std::atomic<bool> ok{true};
    ForBands(source, target, [&](u32 begin, u32 end) {
        // The swapped copy of a row: its own pixels only, 16-aligned.
        std::unique_ptr<f32[]> temp;
        f32* scratch = nullptr;
        if (swap) {
            temp.reset(new (std::nothrow) f32[u64(w) * channels + 4]);
            if (!temp) {
                ok = false;
                return;
            }
            scratch = temp.get();
            while (!Aligned16(scratch)) ++scratch;
        }
        for (u32 i = begin; i < end; ++i) {
            const u32 y = StoredOrderRow(s, source.GetHeight(), i);
            const u8* in = source.GetRowTable()[y];
            if (swap) {
                SwapFloatRow(scratch, F::kOrderRGB, reinterpret_cast<const f32*>(in), F::kOrderBGR, w, channels);
                in = reinterpret_cast<const u8*>(scratch);
            }
            RunSteps(k, const_cast<u8*>(target.GetRowTable()[y]), in, w);
        }
    });
    return ok.load();
}

// ---------------------------------------------------------------------------
// Fallback converter

bool CVxFallbackFrameBufferConverter::CanConvert(const SVxFrameBufferFormat& s, const SVxFrameBufferFormat& t) const {
    if (!vxcomplex::IsValidFormat(s) || !vxcomplex::IsValidFormat(t)) return false;
    return (s.GetChannelCount() > 2 && t.GetChannelCount() > 2) || s.type == t.type;
}

bool CVxFallbackFrameBufferConverter::Convert(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) const {
    const F& s = source.GetFormat();
    const F& t = target.GetFormat();
    const u32 w = source.GetWidth(), h = source.GetHeight();
    if (!source.GetRowTable() || !target.GetRowTable() || w != target.GetWidth() || h != target.GetHeight()) return false;
    const u32 sc = s.GetChannelCount(), tc = t.GetChannelCount();
    const bool sameOrder = s.channelOrder == t.channelOrder || (sc == 1 && tc == 1);
    if (s.precision == t.precision && (s.precision == F::kPrecision8 || (s.type == t.type && sameOrder))) {
        if (sc != tc) {
            // 8-bit RGB to RGBA or back.
            const bool swap = s.channelOrder != t.channelOrder;
            if (sc < 3 || tc < 3) return false;
            ForRows(source, target, [&](u32 y) {
                const u8* in = source.GetRowTable()[y];
                u8* out = const_cast<u8*>(target.GetRowTable()[y]);
                for (u32 x = 0; x < w; ++x) {
                    const u8* p = in + u64(x) * sc;
                    u8* q = out + u64(x) * tc;
                    const u8 r = p[swap ? 2 : 0], g = p[1], b = p[swap ? 0 : 2], a = sc == 4 ? p[3] : 255;
                    q[0] = r;
                    q[1] = g;
                    q[2] = b;
                    if (tc == 4) q[3] = a;
                }
            });
            return true;
        }
        // The pixels only: a view's rows and a tight buffer's last row end
        // there, whatever the strides.
        const u64 rowBytes = PixelBytes(s, w);
        if (s.precision != F::kPrecision8 && s.bigEndian != t.bigEndian) {
            const bool sixteen = s.precision == F::kPrecision16Int || s.precision == F::kPrecision16Float;
            ForRows(source, target, [&](u32 y) {
                u8* out = const_cast<u8*>(target.GetRowTable()[y]);
                if (sixteen)
                    SwapBytes16Row(out, source.GetRowTable()[y], rowBytes / 2);
                else
                    SwapBytes32Row(out, source.GetRowTable()[y], rowBytes / 4);
            });
            return true;
        }
        if (sameOrder) {
            if (s.topToBottom == t.topToBottom && source.GetLineStride() == target.GetLineStride() && source.GetData() == target.GetData())
                return true;
            ForRows(source, target, [&](u32 y) {
                const u8* in = source.GetRowTable()[y];
                u8* out = const_cast<u8*>(target.GetRowTable()[y]);
                if (in != out) std::memmove(out, in, rowBytes);
            });
            return true;
        }
        // 8-bit, orders differ.
        ForRows(source, target, [&](u32 y) {
            const u8* in = source.GetRowTable()[y];
            u8* out = const_cast<u8*>(target.GetRowTable()[y]);
            if (sc == 3)
                SwapRGB24Row(out, t.channelOrder, in, s.channelOrder, w);
            else if (sc == 4)
                SwapRGBA32Row(out, t.channelOrder, in, s.channelOrder, w);
        });
        return true;
    }
    const bool floatSource = s.precision == F::kPrecision32Float && sc >= 3;
    const bool sixteenTo8 = s.precision == F::kPrecision16Int && sc == 4 && t.precision == F::kPrecision8;
    if ((floatSource || sixteenTo8) && CVxOptimizedFrameBufferConverter().Convert(source, target)) return true;
    std::atomic<bool> ok{true};
    ForBands(source, target, [&](u32 begin, u32 end) {
        std::unique_ptr<f32[]> row(new (std::nothrow) f32[u64(w) * 4]);
        if (!row) {
            ok = false;
            return;
        }
        for (u32 i = begin; i < end; ++i) {
            const u32 y = StoredOrderRow(s, h, i);
            source.ReadRowFloat4(y, 0, w, row.get());
            target.WriteRowFloat4(y, 0, w, row.get(), true);
        }
    });
    return ok.load();
}

// ---------------------------------------------------------------------------
// Registry

namespace Tintora {

CVxChannelConverterList::CVxChannelConverterList() {
    AddTail(new CVxDefaultChannelConverter);
    AddTail(new CVxScalarFrameBufferConverter);
    AddTail(new CVxFallbackFrameBufferConverter);
}

CVxChannelConverterList& CVxChannelConverterList::Get() {
    static CVxChannelConverterList list;
    return list;
}

namespace {
// Fills the registry during static initialisation, before any entry point.
[[maybe_unused]] const CVxChannelConverterList& g_StartUpRegistry = CVxChannelConverterList::Get();
}  // namespace

}  // namespace Tintora

VX_NAMESPACE_END
