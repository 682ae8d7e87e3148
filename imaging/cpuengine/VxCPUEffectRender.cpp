// Rendering one compiled layer: tables and textures bound where the
// effect's kernels read them, stage switches from the interpreter values,
// and the effects that run extra passes around their colour pass.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/grading/curves/VxColorCurveManager.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxCPUTexture.h"

// RenderLayer chooses a branch by the name of the layer's first pass, binds the tables and
// textures that branch reads, and turns interpreter values into switch bytes that tell the kernels
// which steps are needed. Nearly all of this ends in Run, which notes the call in m_LastRun and
// hands it to the shader context; colour curves and the key display fills go their own way. Some
// branches run only the first pass, others the whole list. Colour space, adaptive LUT and
// secondary effects have their own functions, because they write interpreter variables or need
// several dependent runs. False means that a needed input was absent or that a step failed.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CLayer = CVxCPUCompositingEngine::COperator::CLayer;

namespace {

// Differences up to this size count as none, so a gain of 1.0000000005 is still treated as 1 and
// switches nothing on.
constexpr f64 kTol = 1e-9;

// Read access to interpreter values by name and component, as in "gain.x". Without a parser each
// read gives the default.
struct SValues {
    const CVxScriptParser* p;
    f64 Get(const char* name, const char* comp, f64 def) const {
        char key[160];
        std::snprintf(key, sizeof key, "%s.%s", name, comp);
        return p ? p->GetVariableValue(key, def) : def;
    }
    f64 X(const char* name, f64 def) const { return Get(name, "x", def); }
    // The value compared with is also the default of the read, so a variable that falls back to it
    // counts as unchanged. A NaN counts as unchanged too, since its comparison with kTol is false.
    bool DiffersXYZ3(const char* name, f64 dx, f64 dy, f64 dz) const {
        return std::fabs(Get(name, "x", dx) - dx) > kTol || std::fabs(Get(name, "y", dy) - dy) > kTol ||
               std::fabs(Get(name, "z", dz) - dz) > kTol;
    }
    bool DiffersXYZ(const char* name, f64 d) const { return DiffersXYZ3(name, d, d, d); }
    bool DiffersXYZW(const char* name, f64 dx, f64 dy, f64 dz, f64 dw) const {
        return DiffersXYZ3(name, dx, dy, dz) || std::fabs(Get(name, "w", dw) - dw) > kTol;
    }
    // Tells whether the three components are unequal among themselves, whatever their level: (1,
    // 1, 1.2) differs, (1.2, 1.2, 1.2) does not.
    bool ComponentsDiffer(const char* name) const {
        const f64 x = Get(name, "x", 0), y = Get(name, "y", 0), z = Get(name, "z", 0);
        return std::fabs(x - y) > kTol || std::fabs(y - z) > kTol;
    }
    // Compares three variables built from one stem: "gain" gives gainLow, gainMid and gainHigh.
    // Low and High are each held against Mid, component by component, so gainLow.x = 1 with
    // gainMid.x = 1.1 is enough for true.
    bool LowMidHighDiffer(const char* name) const {
        char low[96], mid[96], high[96];
        std::snprintf(low, sizeof low, "%sLow", name);
        std::snprintf(mid, sizeof mid, "%sMid", name);
        std::snprintf(high, sizeof high, "%sHigh", name);
        for (const char* c : {"x", "y", "z"}) {
            const f64 m = Get(mid, c, 0);
            if (std::fabs(Get(low, c, 0) - m) > kTol || std::fabs(m - Get(high, c, 0)) > kTol) return true;
        }
        return false;
    }
};

bool EqualsNoCase(const CVxString& a, const char* b) { return a.Compare(b, 1) == 0; }

// The text of a layer parameter is set and its curve is not the identity.
bool CurveChanged(const CVxShaderParamStorage* layer, const char* name) {
    const CVxValue* v = layer ? layer->FindValue(name) : nullptr;
    if (!v) return false;
    CVxString text;
    CVxMetaDataStorage::GetValueText(*v, text);
    return !text.IsEmpty() && !text.EndsWith(":0@0;1@1");
}

// Owns an uninitialised float buffer aligned to 64 bytes. data is null when the allocation failed,
// so check it before use. Copying is deleted because two owners would free the same block.
struct SAlignedFloats {
    f32* data = nullptr;
    explicit SAlignedFloats(size_t n) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the bytes are rounded
        // up: 20 floats are 80 bytes and become 128. A count of zero still asks for 64 bytes.
        const size_t bytes = (n * sizeof(f32) + 63) & ~size_t(63);
        data = static_cast<f32*>(std::aligned_alloc(64, bytes ? bytes : 64));
    }
    ~SAlignedFloats() { std::free(data); }
    SAlignedFloats(const SAlignedFloats&) = delete;
    SAlignedFloats& operator=(const SAlignedFloats&) = delete;
};

}  // namespace

// If several tables name the same unit, the first one wins; the general branch of RenderLayer uses
// this to bind one table per unit.
const CVxShaderLookupTable* CLayer::FindTableOfUnit(u32 unit) const {
    for (u32 i = 0; i < m_Tables.GetCount(); ++i)
        if (const CVxShaderLookupTable* t = m_Tables.GetValue(i); t && t->GetUnit() == unit) return t;
    return nullptr;
}

// Binds a lookup table as a 2D texture, kEntries wide and as high as its row capacity. It fails
// when the unit has no table or the table has no rows, and callers then give up the layer rather
// than run a pass without its input.
bool CLayer::BindTable(u32 unit) {
    const CVxShaderLookupTable* t = FindTableOfUnit(unit);
    if (!t || !t->GetRows() || !t->GetRowCapacity()) return false;
    return m_Context.BindTexture(unit, CVxShaderLookupTable::kEntries, t->GetRowCapacity(), 1, kVxTexture2D, 4, t->GetRows(), 0);
}

// A LUT is bound as what its table holds: a cube as 3D, anything else as
// 1D, whatever target the template asked for.
bool CLayer::BindLUT(u32 unit, const CVx3DLUT& table) {
    const u32 n = table.GetSize();
    if (table.IsEmpty() || !table.GetData()) return false;
    return table.Is3D() ? m_Context.BindTexture(unit, n, n, n, kVxTexture3D, 4, table.GetData(), 0)
                        : m_Context.BindTexture(unit, n, 1, 1, kVxTexture1D, 4, table.GetData(), 0);
}

// Common way into the shader context, adding the layer's opacity, mask mode and interpreter.
// m_LastRun is written before the passes start, so it describes the attempted run even when that
// fails.
bool CLayer::Run(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const CVxString* names, u32 count, const f32* mask,
                 u32 maskMode, const u8* switches, u32 switchValue) {
    m_LastRun.firstPass = count ? names[0] : CVxString();
    m_LastRun.passCount = count;
    // Without switches the record is zeroed, so bytes of an earlier run do not linger there; the
    // context still receives the null pointer.
    if (switches)
        std::memcpy(m_LastRun.switches, switches, kSwitchBytes);
    else
        std::memset(m_LastRun.switches, 0, kSwitchBytes);
    m_LastRun.switchValue = switchValue;
    m_LastRun.maskMode = maskMode;
    return m_Context.RunPasses(target, current, names, count, m_pInterpreter.get(), 0, m_fOpacity, mask, m_uMaskMode, maskMode, switches,
                               switchValue);
}

bool CLayer::RenderLayer(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask) {
    if (!target || !current || m_uPassCount == 0) return false;
    const CVxString& first = m_Passes[0];
    const SValues v{m_pInterpreter.get()};
    // All switches start at zero, so a branch sets only the ones its kernel needs.
    u8 sw[kSwitchBytes] = {};
    const u32 vm = m_uVectorMaskMode;

    if (EqualsNoCase(first, "SecondaryPass1")) {
        if (!BindTable(2)) return false;
        m_pEngine->CountPass(m_uPassCount);
        return Run(target, current, m_Passes, m_uPassCount, mask, vm, nullptr, 0);
    }
    if (EqualsNoCase(first, "QUORAN.Primary")) {
        if (!BindTable(2)) return false;
        // R is true when low, mid and high ranges need separate treatment. Switches 1 to 3 and 7
        // to 9 then describe the ranges one by one; otherwise 4 to 6 describe the single setting
        // they share.
        const bool R = v.ComponentsDiffer("saturationLMH") || v.LowMidHighDiffer("gain") || v.LowMidHighDiffer("offset") ||
                       v.LowMidHighDiffer("gamma") || v.ComponentsDiffer("postSaturationLMH");
        sw[0] = R;
        if (R) {
            sw[1] = v.DiffersXYZ("gammaLow", 1);
            sw[2] = v.DiffersXYZ("gammaMid", 1);
            sw[3] = v.DiffersXYZ("gammaHigh", 1);
            sw[7] = std::fabs(v.Get("postSaturationLMH", "x", 1) - 1) > kTol;
            sw[8] = std::fabs(v.Get("postSaturationLMH", "y", 1) - 1) > kTol;
            sw[9] = std::fabs(v.Get("postSaturationLMH", "z", 1) - 1) > kTol;
        } else {
            // With the ranges equal, the Low variables and the x component stand for all three. If
            // gainLow, gainMid and gainHigh are all 1.2 and the rest is neutral, R is 0, switches
            // 5 and 6 stay 0 and switch 4 becomes 1.
            sw[5] = v.DiffersXYZ("gammaLow", 1);
            sw[6] = std::fabs(v.Get("postSaturationLMH", "x", 1) - 1) > kTol;
            sw[4] = sw[5] || sw[6] || v.DiffersXYZ("saturationLMH", 1) || v.DiffersXYZ("gainLow", 1) || v.DiffersXYZ("offsetLow", 0);
        }
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "QUORAN.SimplePrimary")) {
        sw[0] = v.DiffersXYZ("gamma", 1);
        sw[1] = std::fabs(v.X("presaturation", 1) - 1) > kTol;
        sw[2] = std::fabs(v.X("postsaturation", 1) - 1) > kTol;
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "QUORAN.ColorSpace")) return RenderColorSpace(target, current, mask);
    if (EqualsNoCase(first, "QUORAN.AutoColorMatch") || EqualsNoCase(first, "QUORAN.StereoColorMatch")) {
        // The kernel needs the range split only if gain or offset varies between low, mid and
        // high.
        sw[0] = v.LowMidHighDiffer("gain") || v.LowMidHighDiffer("offset");
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (first.StartsWith("KvColor.BasicCorrection", false)) {
        if (!BindTable(2)) return false;
        const bool H = std::fabs(v.X("HDR", 0)) > kTol;
        sw[0] = H;
        sw[1] = v.DiffersXYZ("tempTint", 1);
        sw[2] = std::fabs(v.X("Slope", 1) - 1) > kTol || std::fabs(v.X("Power", 1) - 1) > kTol;
        // Set ahead of switch 3, which reads it.
        sw[7] = std::fabs(v.X("Blacks", 0)) > kTol || std::fabs(v.X("Whites", 0)) > kTol;
        // The last character of the pass name decides whether Blacks and Whites also turn on
        // switch 3. With only Blacks at 0.1, a name ending in 3 to 9 sets switch 7 alone, while
        // plain "KvColor.BasicCorrection" ends in 'n' and sets both 7 and 3.
        const char last = first.GetLength() ? first.GetText()[first.GetLength() - 1] : '\0';
        sw[3] = std::fabs(v.X("Contrast", 0)) > kTol || std::fabs(v.X("Highlights", 0)) > kTol || std::fabs(v.X("Shadows", 0)) > kTol ||
                (sw[7] && !(last >= '3' && last <= '9'));
        // Raising and lowering saturation are separate switches, at most one of which is set;
        // within the tolerance around 1 both stay off.
        sw[4] = v.X("Saturation", 1) > 1.000000001;
        sw[5] = v.X("Saturation", 1) < 0.999999999;
        sw[6] = H && std::fabs(v.X("Specular", 1) - 1) > kTol;
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "KvColor.LookAdjustments")) {
        if (!BindTable(2)) return false;
        sw[0] = v.DiffersXYZ3("ShadowTint", 1, 1, 1) || v.DiffersXYZ3("HighlightTint", 1, 1, 1);
        // Only a positive Fade counts, whereas Vibrance has one switch for each sign.
        sw[1] = v.X("Fade", 0) > kTol;
        sw[2] = v.X("Vibrance", 0) > kTol;
        sw[3] = v.X("Vibrance", 0) < -kTol;
        sw[4] = v.X("Saturation", 1) > 1.000000001;
        sw[5] = v.X("Saturation", 1) < 0.999999999;
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "KvColor.ToneCurves")) {
        if (!BindTable(2)) return false;
        // The curves are tested through their text in the grading parameters rather than through
        // interpreter numbers. If the layer is gone, CurveChanged reports no change. Red, green
        // and blue share one switch, so a change in one of them turns it on for all.
        const CVxShaderParamStorage* layer = GetLayerParams();
        sw[0] = std::fabs(v.X("HDR", 0)) > kTol;
        sw[1] = CurveChanged(layer, "ToneCurvesLuma");
        sw[2] = CurveChanged(layer, "ToneCurvesRed") || CurveChanged(layer, "ToneCurvesGreen") || CurveChanged(layer, "ToneCurvesBlue");
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "KvColor.Wheels")) {
        if (!BindTable(2)) return false;
        sw[0] = std::fabs(v.X("HDR", 0)) > kTol;
        return Run(target, current, m_Passes, 1, mask, vm, sw, 0);
    }
    if (EqualsNoCase(first, "KvColor.SecondaryLayer")) return RenderSecondary(target, current, mask);
    if (EqualsNoCase(first, "QUORAN.LUT.Adaptive")) return RenderAdaptiveLUT(target, current, mask);
    if (EqualsNoCase(first, "fxTechnicolor(3strip)")) {
        const CVxCPUTexture* t = GetTexture(2);
        // The kernel reads a cube; a 1D table there would be read past its end.
        if (!t || !t->Is3D() || !BindLUT(2, *t)) return false;
        m_pEngine->CountPass(m_uPassCount);
        return Run(target, current, m_Passes, m_uPassCount, mask, vm, nullptr, 0);
    }
    if (EqualsNoCase(first, "PrimaryRGBCurves") || EqualsNoCase(first, "Wheels")) {
        if (!BindTable(2)) return false;
        return Run(target, current, m_Passes, 1, mask, vm, nullptr, 0);
    }
    if (EqualsNoCase(first, "ColorCurves")) {
        const CVxShaderLookupTable* a = FindTableOfUnit(2);
        const CVxShaderLookupTable* b = FindTableOfUnit(3);
        // The pass reads both tables: without either the layer fails.
        if (!a || !b) return false;
        m_pEngine->CountPass();
        // This pass does not go through Run, so its name and count are noted here.
        m_LastRun.firstPass = first;
        m_LastRun.passCount = 1;
        return CVxCPUCompositingEngine::RunColorCurvesPass(target, current, a, b, GetLayerParams(), m_pInterpreter.get(), true, m_fOpacity,
                                                           m_uMaskMode, vm);
    }
    // Any other effect: its tables and LUT textures at their own units (the
    // shader machine has units 1 to 7), then all its passes.
    for (u32 i = 0; i < m_Tables.GetCount(); ++i) {
        const CVxShaderLookupTable* t = m_Tables.GetValue(i);
        // Tables outside the context's units are passed over, and so is a second table for a unit
        // already served. One that qualifies but cannot be bound fails the layer.
        if (t && t->GetUnit() >= 1 && t->GetUnit() < CVxCPUShaderContext::kUnitCount && FindTableOfUnit(t->GetUnit()) == t)
            if (!BindTable(t->GetUnit())) return false;
    }
    // Slots can hold textures for units up to 15, but only those below kUnitCount are bound here.
    // They come after the tables, so for a unit that has both, the texture is bound last.
    for (u32 u = 1; u < CVxCPUShaderContext::kUnitCount; ++u)
        if (const CVxCPUTexture* t = GetTexture(u))
            if (!BindLUT(u, *t)) return false;
    m_pEngine->CountPass(m_uPassCount);
    return Run(target, current, m_Passes, m_uPassCount, mask, vm, nullptr, 0);
}

// Handles up to two LUTs, at units 3 and 6, each optionally preceded by a 1D shaper stored as the
// cube's sub-table. The scale and offset variables must be in the interpreter before Run, which
// passes it to the kernel.
bool CLayer::RenderColorSpace(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask) {
    CVxScriptParser* interp = m_pInterpreter.get();
    const SValues v{interp};
    u8 sw[kSwitchBytes] = {};
    for (u32 u : {6u, 3u}) {
        const CVxCPUTexture* t = GetTexture(u);
        if (!t) continue;
        const CVx3DLUT* sub = t->Is3D() ? t->GetSubTable() : nullptr;
        // Scale and offset belong to the table that is read first: the shaper if there is one,
        // else the LUT itself. With a shaper, the shaper takes unit u and the cube u + 1, so 3
        // spills into 4 and 6 into 7.
        const CVx3DLUT& first = sub ? *sub : *t;
        const f32* s = first.GetTextureScale();
        const f32* o = first.GetTextureOffset();
        char name[32];
        for (u32 c = 0; c < 4; ++c) {
            static const char kComp[] = "xyzw";
            std::snprintf(name, sizeof name, "__scale%u.%c", u, kComp[c]);
            // The tables supply three components; the fourth gets scale 1 and offset 0, which
            // leave it unchanged.
            interp->SetVariable(name, nullptr, c < 3 ? f64(s[c]) : 1.0);
            std::snprintf(name, sizeof name, "__offset%u.%c", u, kComp[c]);
            interp->SetVariable(name, nullptr, c < 3 ? f64(o[c]) : 0.0);
        }
        // The shaper is read as the 1D table it is.
        if (sub ? !(BindLUT(u + 1, *t) && BindLUT(u, *sub)) : !BindLUT(u, *t)) return false;
    }
    const CVxCPUTexture* t3 = GetTexture(3);
    const CVxCPUTexture* t6 = GetTexture(6);
    sw[0] = t3 != nullptr;
    // On when the three rows differ from the identity matrix; the fourth column counts as well, so
    // a mere offset turns the matrix step on.
    sw[1] = v.DiffersXYZW("matrixR", 1, 0, 0, 0) || v.DiffersXYZW("matrixG", 0, 1, 0, 0) || v.DiffersXYZW("matrixB", 0, 0, 1, 0);
    sw[2] = t3 && t3->Is3D();
    sw[3] = t3 && t3->Is3D() && t3->GetSubTable();
    sw[4] = t6 != nullptr;
    sw[5] = t6 && t6->Is3D();
    sw[6] = t6 && t6->Is3D() && t6->GetSubTable();
    sw[7] = v.DiffersXYZ3("BlackLevel", 0, 0, 0) || v.DiffersXYZ3("Exposure", 1, 1, 1);
    // Rounds to the nearest curve index and clamps it: 2.6 gives 3, a negative value or NaN gives
    // 0, anything past the end gives the last curve. The range is tested before the cast because
    // converting an out-of-range double to u32 is undefined.
    const f64 curve = std::floor(v.X("InputCurve", 0) + 0.5);
    const u32 last = CVxColorCurveManager::kCurveCount - 1;
    const u32 value = curve >= 0.0 ? (curve < f64(last) ? u32(curve) : last) : 0;
    return Run(target, current, m_Passes, 1, mask, m_uVectorMaskMode, sw, value);
}

// Replaces the layer's own pass name by one that fits the loaded table: 1D, 3D, or a 1D shaper
// followed by a cube.
bool CLayer::RenderAdaptiveLUT(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask) {
    const CVxCPUTexture* t = GetTexture(1);
    // Without a LUT the image passes through unchanged, and there is nothing to copy when both
    // arguments are the same buffer.
    if (!t) return target == current || current->CopyInto(*target);
    const CVx3DLUT* sub = t->Is3D() ? t->GetSubTable() : nullptr;
    const CVxString pass(sub ? "QUORAN.LUT.1D3D" : (t->Is3D() ? "QUORAN.LUT.3D" : "QUORAN.LUT.1D"));
    const CVx3DLUT& first = sub ? *sub : *t;
    CVxScriptParser* interp = m_pInterpreter.get();
    const f32* s = first.GetTextureScale();
    const f32* o = first.GetTextureOffset();
    interp->SetVariable("__scale1.x", nullptr, s[0]);
    interp->SetVariable("__scale1.y", nullptr, s[1]);
    interp->SetVariable("__scale1.z", nullptr, s[2]);
    interp->SetVariable("__scale1.w", nullptr, 1.0);
    interp->SetVariable("__offset1.x", nullptr, o[0]);
    interp->SetVariable("__offset1.y", nullptr, o[1]);
    interp->SetVariable("__offset1.z", nullptr, o[2]);
    interp->SetVariable("__offset1.w", nullptr, 0.0);
    // The shaper goes to unit 1 and the cube to unit 2. A sub-table that is itself a cube is
    // refused, since the chosen pass is the 1D-then-3D one.
    if (sub ? !(BindLUT(2, *t) && !sub->Is3D() && BindLUT(1, *sub)) : !BindLUT(1, *t)) return false;
    return Run(target, current, &pass, 1, mask, m_uVectorMaskMode, nullptr, 0);
}

// Works in stages: render the key into K, copy it into a float mask, blur that, then use it as the
// mask for colour correction, sharpening and the key display. K serves again later as a spare
// buffer, so the key has to be copied out first.
bool CLayer::RenderSecondary(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask) {
    const u32 w = target->GetWidth(), h = target->GetHeight();
    if (!BindTable(2)) return false;
    CVxComplexFrameBuffer K;
    if (!K.Allocate(w, h, target->GetFormat(), nullptr)) return false;
    const SValues v{m_pInterpreter.get()};
    const bool hdr = std::fabs(v.X("HDR", 0)) > kTol;
    u8 keySw[kSwitchBytes] = {};
    keySw[0] = v.X("Denoise", 0) > kTol;
    keySw[1] = hdr;
    const CVxString keyPass("KvColor.SecondaryKey");
    // The caller's mask enters only here; the later stages take the key in its place.
    if (!Run(&K, current, &keyPass, 1, mask, 1, keySw, 0)) return false;

    SAlignedFloats key(size_t(w) * h);
    if (!key.data) return false;
    for (u32 y = 0; y < h; ++y) {
        const f32* row = reinterpret_cast<const f32*>(K.GetRowTable()[y]);
        // Only the first channel of the key image is kept. In an RGBA buffer the floats of one
        // pixel are four apart, so pixel 3 is read from row[12].
        const u32 step = K.GetFormat().type == SVxFrameBufferFormat::kTypeRGBA ? 4 : 1;
        for (u32 x = 0; x < w; ++x) key.data[size_t(y) * w + x] = row[size_t(x) * step];
    }
    const f64 blur = v.X("Blur", 0);
    if (blur > 0.01) {
        // Blur is given in the same measure as the pixel size, so the division turns it into
        // pixels: 2.0 at a pixel size of 0.5 becomes 4. The guard keeps a zero size or a
        // non-finite result away from the blur, which works in place.
        const f64 pixel = v.X("__PixelSize", 1);
        const i32 stride = i32(w * sizeof(f32));
        if (pixel > 0 && std::isfinite(blur / pixel))
            VxRecursiveGaussianBlur(key.data, stride, key.data, stride, w, h, blur / pixel, kVxBlurRows | kVxBlurColumns);
        m_pEngine->CountPass();
    }

    u8 sw[kSwitchBytes] = {};
    // Specular counts only in HDR, like the tint and wheel values it is otherwise tested with.
    sw[0] =
        v.DiffersXYZ("Shadows", 1) || v.DiffersXYZ("Midtones", 1) || v.DiffersXYZ("Highlights", 1) || (hdr && v.DiffersXYZ("Specular", 1));
    sw[1] = hdr;
    sw[2] = v.DiffersXYZ("tempTint", 1);
    sw[3] = std::fabs(v.X("Contrast", 0)) > kTol;
    sw[4] = v.X("Saturation", 1) > 1.000000001;
    sw[5] = v.X("Saturation", 1) < 0.999999999;
    const bool sharpen = std::fabs(v.X("Sharpness", 0)) > kTol;
    // Rounded to the nearest integer, so 2.6 selects 3. Non-finite or huge values become 0, which
    // means no key display and also keeps the cast to i32 defined.
    const f64 show = std::floor(v.X("ShowKey", 0) + 0.5);
    const i32 showKey = std::isfinite(show) && std::fabs(show) < 1e6 ? i32(show) : 0;

    bool ran = false;
    bool ok = true;
    // From 3 upwards the correction and sharpening are skipped and only the display fills below
    // run.
    if (showKey < 3) {
        // The HDR switch is left out on purpose of the test: it only modifies the other steps and
        // does not call for a pass alone.
        if (sw[0] || sw[2] || sw[3] || sw[4] || sw[5]) {
            if (!BindTable(3)) return false;
            m_pEngine->CountPass();
            ok = Run(target, current, m_Passes, 1, key.data, 1, sw, 0);
            ran = true;
        }
        if (ok && sharpen && m_uPassCount > 1) {
            // Pass 0 is the colour correction and the rest do the sharpening, so a list of three
            // leaves two to run here.
            const u32 n = m_uPassCount - 1;
            m_pEngine->CountPass(n);
            // Sharpening continues from the corrected image if there is one. When target and
            // current are the same buffer, the comparison below also picks the detour through K,
            // so the passes do not read and write one buffer.
            CVxComplexFrameBuffer* from = ran ? target : current;
            // Into the other buffer: the key's buffer is free now.
            if (from == target) {
                ok = Run(&K, from, m_Passes + 1, n, key.data, 1, nullptr, 0);
                if (ok) target->Swap(K);
            } else {
                ok = Run(target, from, m_Passes + 1, n, key.data, 1, nullptr, 0);
            }
            ran = true;
        }
    }
    if (!ok) return false;
    if (showKey != 0) {
        // The fills have an interpreter of their own, so the layer's variables are not disturbed,
        // and they run at full opacity instead of the layer's.
        CVxScriptParser fill;
        const CVxString solid("SolidFill");
        auto setColor = [&](f64 r, f64 g, f64 b) {
            fill.SetVariable("FillColor.x", nullptr, r);
            fill.SetVariable("FillColor.y", nullptr, g);
            fill.SetVariable("FillColor.z", nullptr, b);
            fill.SetVariable("FillColor.w", nullptr, 1.0);
        };
        auto run = [&](const f32* m, u32 maskMode) {
            // The first fill starts from current if nothing was drawn yet; setting ran makes a
            // following fill build on the target.
            CVxComplexFrameBuffer* from = ran ? target : current;
            ran = true;
            return m_Context.RunPasses(target, from, &solid, 1, &fill, 0, 1.0f, m, 0, maskMode, nullptr, 0);
        };
        // Value 3 lays down plain white without a mask and then black through the key. The other
        // non-zero values need one fill through the key, grey for 1 and black for the rest, over
        // the image as it stands.
        if (showKey == 3) {
            setColor(1, 1, 1);
            if (!run(nullptr, 0)) return false;
            setColor(0, 0, 0);
            return run(key.data, 2);
        }
        if (showKey == 1)
            setColor(0.456, 0.456, 0.456);
        else
            setColor(0, 0, 0);
        return run(key.data, 2);
    }
    // Nothing ran: the target still has to hold the image.
    if (!ran && target != current) return current->CopyInto(*target);
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
