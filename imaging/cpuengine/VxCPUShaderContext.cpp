/*
 * Holds the state a pixel kernel runs on (registers, texture units and a table of primitive
 * functions) and drives the kernel over a grid of rows and groups. Construction fills the
 * primitive table and points the lookup tables into the object's own arrays. Callers then bind
 * textures and set uniforms, and RunKernelRows calls the kernel with this object as its state.
 * While it runs, the rounding mode and four fetch entries of the primitive table are switched, and
 * scope objects put both back on each way out.
 */
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"

#include <xmmintrin.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace {

// The two-bit rounding field of the SSE control register; 01 in that field rounds toward negative
// infinity.
constexpr u32 kMxcsrRoundingBits = 0x6000;
constexpr u32 kMxcsrRoundDown = 0x2000;

// Constant registers R96 to R111.
const f32 kConstants[16] = {0.0f,        1.0f,        2.0f,  3.0f,  4.0f, -2.0f,       1.0f / 6.0f, -3.0f,
                            2.0f / 3.0f, 1.0f / 9.0f, -0.5f, -1.0f, 0.5f, 1.0f / 3.0f, 0.25f,       1.0f / 16.0f};

void Fill4(f32* v, f32 x) { v[0] = v[1] = v[2] = v[3] = x; }
void Fill4(i32* v, i32 x) { v[0] = v[1] = v[2] = v[3] = x; }
void Fill8(f32* v, f32 x) {
    for (int i = 0; i < 8; ++i) v[i] = x;
}
void Fill8(i32* v, i32 x) {
    for (int i = 0; i < 8; ++i) v[i] = x;
}

// Slots that the interior rows exchange: edge-safe fetch, its row fetch.
constexpr u32 kInteriorSwap[4][2] = {{VxShaderOp::TexRect, VxShaderOp::TexRectRow},
                                     {VxShaderOp::TexRect1, VxShaderOp::TexRectRow1},
                                     {VxShaderOp::AccTexRectBegin, VxShaderOp::AccTexRectRowBegin},
                                     {VxShaderOp::TexRectCopy, VxShaderOp::TexRectRowCopy}};

// Restores the edge-safe fetches on every way out of a run.
struct InteriorGuard {
    CVxCPUShaderContext& ctx;
    ~InteriorGuard() { ctx.SetInteriorFetches(false); }
};

}  // namespace

// Only the rounding field changes, so exception masks and flush modes stay as the caller had them.
// The register belongs to the thread, so the scope must end on the thread that opened it. An
// inactive scope leaves *saved unwritten.
CVxRoundDownScope::CVxRoundDownScope(bool active, u32* saved) : m_active(active), m_saved(0) {
    if (!m_active) return;
    m_saved = _mm_getcsr();
    if (saved) *saved = m_saved;
    _mm_setcsr((m_saved & ~kMxcsrRoundingBits) | kMxcsrRoundDown);
}

CVxRoundDownScope::~CVxRoundDownScope() {
    // Puts the whole register back, so exception flags raised inside the scope are dropped too.
    if (m_active) _mm_setcsr(m_saved);
}

CVxCPUShaderContext::CVxCPUShaderContext() { Init(CVxCPUInfo::Get()); }

CVxCPUShaderContext::CVxCPUShaderContext(const CVxCPUInfo& cpu) { Init(cpu); }

void CVxCPUShaderContext::Init(const CVxCPUInfo& cpu) {
    FillPrimitiveTable(cpu);
    std::memset(m_registers, 0, sizeof(m_registers));
    std::memset(m_units, 0, sizeof(m_units));
    for (u32 i = 0; i < kRegisterCount; ++i) {
        m_registerTable[i] = m_registers[i];
        // Component k of register i is entry 4 * i + k, so the second component of R97 is entry
        // 389.
        for (u32 k = 0; k < 4; ++k) m_componentTable[4 * i + k] = m_registers[i] + k;
    }
    // A register holds eight groups of four floats, and a constant has to fill all 32 so that each
    // pixel and component reads the same value.
    for (u32 lane = 0; lane < 8; ++lane) {
        for (u32 r = 0; r < 16; ++r) Fill4(m_registers[96 + r] + 4 * lane, kConstants[r]);
        Fill4(m_registers[126] + 4 * lane, 8.0f);
        Fill4(m_registers[127] + 4 * lane, 1.0f);
    }
    for (u32 u = 0; u < kUnitCount; ++u) m_unitTable[u] = &m_units[u];
}

void CVxCPUShaderContext::FillPrimitiveTable() { FillPrimitiveTable(CVxCPUInfo::Get()); }

void CVxCPUShaderContext::FillPrimitiveTable(const CVxCPUInfo& cpu) {
    VxFillShaderPrimitiveTable(cpu, m_primitives, &m_roundDown);
    // A fresh table has the edge-safe fetches in place, so the flag must agree or the next swap
    // would be skipped or would restore stale entries.
    m_interior = false;
}

// Keeps the data pointer without copying, so the texels must outlive the runs that read them.
// Refusals by the checks at the top leave the unit as it was.
bool CVxCPUShaderContext::BindTexture(u32 unit, u32 width, u32 height, u32 depth, u32 target, u32 channels, const void* data, u8 flip) {
    if (channels != 1 && channels != 4) return false;
    if (unit >= kUnitCount) return false;
    if (unit == 0 && target != kVxTextureRectangle) return false;
    // Sizes the fetches cannot serve without reading outside the data: an
    // empty texture; a linear axis of one texel (the fetch always reads the
    // next texel too); a 2D row pitch that is not the power of two the 2D
    // fetch addresses rows by.
    if (width == 0 || (target != kVxTexture1D && height == 0) || (target == kVxTexture3D && depth == 0)) return false;
    const bool linear = target == kVxTexture1D || target == kVxTexture2D || target == kVxTexture3D;
    if (linear && width < 2) return false;
    if (target == kVxTexture3D && (height < 2 || depth < 2)) return false;
    if (target == kVxTexture2D && (width & (width - 1)) != 0) return false;
    SVxCPUTextureUnit& t = m_units[unit];
    m_boundChannels[unit] = static_cast<u8>(channels);
    t.data = static_cast<const u8*>(data);
    t.dataCopy = t.data;
    const f32 w = static_cast<f32>(width);
    // The limits keep a fetch inside the row. For width 4 the linear limit is 2.99, whose floor 2
    // still has texel 3 as its neighbour; the nearest limit 3.499 truncates to 3.
    Fill4(t.nearestClampW, w - 0.501f);
    Fill4(t.linearClampW, w - 1.01f);
    Fill4(t.width, w);
    t.target = target;
    if (target == kVxTexture1D) return true;

    const f32 h = static_cast<f32>(height);
    Fill4(t.nearestClampH, h - 0.501f);
    Fill4(t.linearClampH, h - 1.01f);
    Fill4(t.height, h);
    const i32 pitch = static_cast<i32>(static_cast<u64>(width) * channels * 4);
    Fill4(t.rowPitch, pitch);
    // Starts at the last row and steps backwards: with 3 rows of 64 bytes the data moves on by 128
    // and the pitch becomes -64. Other targets ignore flip.
    if (flip && target == kVxTextureRectangle) {
        if (height > 0) t.data += static_cast<i64>(height - 1) * pitch;
        t.dataCopy = t.data;
        Fill4(t.rowPitch, -pitch);
        return true;
    }
    if (target == kVxTexture2D) {
        u32 s = 0;
        while (s < 63 && (u64(1) << s) < u64(4) * width) ++s;
        // For 2D the pitch is a shift count, not a byte count. Width 256 gives s = 10; four
        // channels add 2, and 1 << 12 is the 4096 bytes of a row. One channel adds 0, for 1024
        // bytes. The next lane is cleared so the low 64 bits hold just the count.
        t.rowPitch[0] = static_cast<i32>(channels / 2 + s);
        t.rowPitch[1] = 0;
        return true;
    }
    if (target == kVxTexture3D) {
        // Texel indices are computed in floats, which hold whole numbers exactly up to 2^24. A
        // cube of 256 just fits, one of 257 is refused.
        if (static_cast<u64>(width) * height * depth > 0x1000000u) {
            m_boundChannels[unit] = 0;  // the record is partly written
            return false;
        }
        const f32 dd = static_cast<f32>(depth);
        Fill4(t.nearestClampD, dd - 0.501f);
        Fill4(t.linearClampD, dd - 1.01f);
        Fill4(t.depth, dd);
        Fill4(t.widthTimesHeight, w * h);
        const i32 slice = static_cast<i32>(static_cast<u64>(pitch) * height);
        Fill4(t.rowPitch3D, pitch);
        Fill4(t.slicePitch3D, slice);
        t.rowBytes = 16u * width;
        t.sliceBytes = static_cast<u32>(16ull * width * height);
        if (CVxCPUInfo::Get().Has(eVxAVX)) {
            Fill8(t.widthTimesHeight8, w * h);
            Fill8(t.width8, w);
            Fill8(t.height8, h);
            Fill8(t.depth8, dd);
            Fill8(t.linearClampW8, w - 1.01f);
            Fill8(t.linearClampH8, h - 1.01f);
            Fill8(t.linearClampD8, dd - 1.01f);
            Fill8(t.rowPitch8, pitch);
            Fill8(t.slicePitch8, slice);
        }
    }
    return true;
}

void CVxCPUShaderContext::SetUniform(f32* reg, f64 v) { SetUniform(reg, v, v, v, v); }
void CVxCPUShaderContext::SetUniform(f32* reg, f64 x, f64 y) { SetUniform(reg, x, y, 0.0, 1.0); }
void CVxCPUShaderContext::SetUniform(f32* reg, f64 x, f64 y, f64 z) { SetUniform(reg, x, y, z, 1.0); }
// Writes the four values to all eight pixels, so reg needs room for 32 floats. The shorter forms
// fill a missing z with 0 and w with 1.
void CVxCPUShaderContext::SetUniform(f32* reg, f64 x, f64 y, f64 z, f64 w) {
    const f32 lane[4] = {static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(z), static_cast<f32>(w)};
    for (int i = 0; i < 8; ++i) std::memcpy(reg + 4 * i, lane, 16);
}

void CVxCPUShaderContext::SetInteriorFetches(bool interior) {
    // More than a shortcut: a second swap in the same direction would save the row fetches as the
    // edge-safe ones and lose the originals.
    if (interior == m_interior) return;
    for (u32 k = 0; k < 4; ++k) {
        if (interior) {
            m_edgeFetches[k] = m_primitives[kInteriorSwap[k][0]];
            m_primitives[kInteriorSwap[k][0]] = m_primitives[kInteriorSwap[k][1]];
        } else {
            m_primitives[kInteriorSwap[k][0]] = m_edgeFetches[k];
        }
    }
    m_interior = interior;
}

bool CVxCPUShaderContext::RunKernelRows(u32 height, u32 groups, VxShaderGroupFn fn, void* user) {
    InteriorGuard restore{*this};
    for (u32 y = 0; y < height; ++y) {
        CVxRoundDownScope rounding(m_roundDown != 0, &m_savedRoundingState);
        // Eight rows at each end keep the clamped fetches. With height 20 rows 8 to 11 are
        // interior; up to height 16 none are.
        const bool interiorRow = y >= 8 && static_cast<u64>(y) + 8 < height;
        for (u32 g = 0; g < groups; ++g) {
            // Interior groups of interior rows read whole rows unclamped.
            SetInteriorFetches(interiorRow && g > 0 && g + 1 < groups);
            // A false from the kernel ends the run at once, leaving later groups and rows undone.
            if (!fn(*this, y, g, user)) return false;
        }
        SetInteriorFetches(false);
    }
    return true;
}

// Components default to 0, w included, when there is no interpreter, the variable is unknown or
// the name is too long.
void CVxCPUShaderContext::SetUniformFromScript(f32* reg, const char* name) const {
    f64 v[4] = {0.0, 0.0, 0.0, 0.0};
    if (m_interpreter) {
        static const char kSuffix[4][3] = {".x", ".y", ".z", ".w"};
        char full[256];
        const size_t n = std::strlen(name);
        // The suffix takes two characters and the terminator one, so names of up to 253 characters
        // fit.
        if (n + 3 <= sizeof(full)) {
            std::memcpy(full, name, n);
            for (int k = 0; k < 4; ++k) {
                std::memcpy(full + n, kSuffix[k], 3);
                v[k] = m_interpreter->GetVariableValue(full, 0.0);
            }
        }
    }
    SetUniform(reg, v[0], v[1], v[2], v[3]);
}

VX_NAMESPACE_END
