// Conversion tables of the sample-type recipes and their once-only creation.
#include "imaging/framebuffer/fast/detail/VxConversionTables.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/threads/VxMutex.h"

VX_NAMESPACE_BEGIN

namespace {

// 0xFFFFF >> type for the 16-bit kinds 4 to 11, else 0.
u32 CodeMax(u32 type) { return type >= 4 && type <= 11 ? 0xFFFFFu >> type : 0; }

// Half code by the exponent table: the mantissa rounds half up on the 13
// dropped bits. Results below the normal half range give +0 when flush is
// set, else go through the general conversion.
u16 TableHalf(f32 v, bool flush) {
    const u32 bits = std::bit_cast<u32>(v);
    const u16 e = VxFloatToHalfExponentTable[bits >> 23];
    if (e != 0) return u16(e + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
    if (flush && (bits & 0x7FFFFFFFu) < 0x47800000u) return 0;  // below 65536: only the small end misses the table
    return FloatToHalf(v);
}

// floor(clamp(h, 0, 1) * max + 0.5): the product in single precision, as
// the F16C kernels form it; NaN fails both compares and gives 0.
u32 HalfToCode(u16 h, f32 max) {
    const f32 x = VxHalfToFloatTable[h];
    if (!(x > 0.0f)) return 0;
    const f32 p = (x < 1.0f ? x : 1.0f) * max;
    return u32(std::floor(f64(p) + 0.5));
}

template <class T>
T* NewTable(size_t entries) {
    return static_cast<T*>(Tintora::AlignedAlloc(entries * sizeof(T)));
}

}  // namespace

u16* VxBuildByteToHalfTable() {
    u16* t = NewTable<u16>(256);
    if (!t) return nullptr;
    const f32 scale = 0.003921569f;  // float(1/255)
    for (u32 i = 0; i < 256; ++i) t[i] = TableHalf(f32(i) * scale, false);
    return t;
}

u8* VxBuildHalfTo8BitTable() {
    u8* t = NewTable<u8>(65536);
    if (!t) return nullptr;
    for (u32 h = 0; h < 65536; ++h) t[h] = u8(HalfToCode(u16(h), 255.0f));
    return t;
}

u32* VxBuildHalfToFloatTable() {
    u32* t = NewTable<u32>(65536);
    if (t) std::memcpy(t, VxHalfToFloatTable, 65536 * sizeof(u32));
    return t;
}

u16* VxBuildCodeToHalfTable(u32 sampleType) {
    const u32 max = CodeMax(sampleType);
    if (max == 0) return nullptr;
    u16* t = NewTable<u16>(65536);
    if (!t) return nullptr;
    const f32 scale = f32(1.0 / max);
    for (u32 v = 0; v < 65536; ++v) t[v] = v <= max ? TableHalf(f32(v) * scale, true) : 0;
    return t;
}

u16* VxBuildHalfToCodeTable(u32 sampleType) {
    const u32 max = CodeMax(sampleType);
    if (max == 0) return nullptr;
    u16* t = NewTable<u16>(65536);
    if (!t) return nullptr;
    for (u32 h = 0; h < 65536; ++h) t[h] = u16(HalfToCode(u16(h), f32(max)));
    return t;
}

f32* VxInitMinMaxBlock(void* block) {
    f32* f = static_cast<f32*>(block ? block : Tintora::AlignedAlloc(320));
    if (!f) return nullptr;
    for (u32 i = 0; i < 80; ++i) f[i] = i < 40 ? 3.4028235e38f : -3.4028235e38f;
    return f;
}

bool VxIsPointerSet(const void* address) {
    const void* p;
    std::memcpy(&p, address, sizeof p);
    return p != nullptr;
}

// ---------------------------------------------------------------- shared tables

namespace {

struct SSharedTable {
    std::atomic<void*> pTable{nullptr};
    CVxMutex mutex;
    std::atomic<u32> uBuilds{0};
};

// Byte to half, half to 8-bit, half to float, then eight code-to-half and
// eight half-to-code tables (types 4 to 11).
constinit SSharedTable g_Tables[3 + 8 + 8];

SSharedTable* SlotOf(EVxConversionTable kind, u32 type) {
    switch (kind) {
        case eVxTableByteToHalf:
            return &g_Tables[0];
        case eVxTableHalfTo8Bit:
            return &g_Tables[1];
        case eVxTableHalfToFloat:
            return &g_Tables[2];
        case eVxTableCodeToHalf:
            return CodeMax(type) ? &g_Tables[3 + type - 4] : nullptr;
        case eVxTableHalfToCode:
            return CodeMax(type) ? &g_Tables[11 + type - 4] : nullptr;
    }
    return nullptr;
}

void* Build(EVxConversionTable kind, u32 type) {
    switch (kind) {
        case eVxTableByteToHalf:
            return VxBuildByteToHalfTable();
        case eVxTableHalfTo8Bit:
            return VxBuildHalfTo8BitTable();
        case eVxTableHalfToFloat:
            return VxBuildHalfToFloatTable();
        case eVxTableCodeToHalf:
            return VxBuildCodeToHalfTable(type);
        case eVxTableHalfToCode:
            return VxBuildHalfToCodeTable(type);
    }
    return nullptr;
}

}  // namespace

const void* VxConversionTable(EVxConversionTable kind, u32 sampleType) {
    // The half-to-float table is a constant of the foundation: nothing to build.
    if (kind == eVxTableHalfToFloat) return VxHalfToFloatTable;
    SSharedTable* s = SlotOf(kind, sampleType);
    if (!s) return nullptr;
    if (void* t = s->pTable.load(std::memory_order_acquire)) return t;
    CVxMutexLock lock(s->mutex);  // waits without limit
    void* t = s->pTable.load(std::memory_order_acquire);
    if (!t) {
        t = Build(kind, sampleType);
        if (t) {
            s->uBuilds.fetch_add(1, std::memory_order_relaxed);
            s->pTable.store(t, std::memory_order_release);
        }
    }
    return t;
}

u32 VxConversionTableBuilds(EVxConversionTable kind, u32 sampleType) {
    const SSharedTable* s = SlotOf(kind, sampleType);
    return s ? s->uBuilds.load(std::memory_order_relaxed) : 0;
}

VX_NAMESPACE_END
