// The pass table's kernels on the CPU device: one generic kernel per
// kernel entry of the table (plain and colour-space-aware forms), each
// running the row's CPU twin.
#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"

// Turns the device pass table into rows that the generic device kernel can run, and registers
// them. On first use, Built() pairs each device pass with the CPU pass of the same key and makes a
// plain row, plus a second row where the pass has a colour-space-aware form; Fill() decodes the
// uniforms and switches of each. Registration keeps the address of a row, not a copy, so the rows
// sit in a function static and must not move or change once built.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

EVxDeviceRecord RecordOf(PassRecordKind k) {
    switch (k) {
        case PassRecordKind::TextureArgs:
            return EVxDeviceRecord::Texture;
        case PassRecordKind::TextureFlagsArgs:
            return EVxDeviceRecord::TextureFlags;
        case PassRecordKind::ColorTextureFlagsArgs:
            return EVxDeviceRecord::ColorTextureFlags;
        case PassRecordKind::ExtraTextureArgs:
            return EVxDeviceRecord::ExtraTexture;
        case PassRecordKind::ExtraTextureFlagsArgs:
            return EVxDeviceRecord::ExtraTextureFlags;
        case PassRecordKind::TwoTextureArgs:
            return EVxDeviceRecord::TwoTexture;
        case PassRecordKind::ImageArgs:
            return EVxDeviceRecord::Image;
        case PassRecordKind::ColorImageArgs:
            return EVxDeviceRecord::ColorImage;
        case PassRecordKind::ToneCurvesArgs:
            return EVxDeviceRecord::ToneCurves;
        case PassRecordKind::CurvesArgs:
            return EVxDeviceRecord::Curves;
        case PassRecordKind::ColorCurvesArgs:
            return EVxDeviceRecord::ColorCurves;
        case PassRecordKind::GammaImageArgs:
            return EVxDeviceRecord::GammaImage;
        case PassRecordKind::ColorConvertImageArgs:
            return EVxDeviceRecord::ColorConvertImage;
        case PassRecordKind::BlendArgs:
            return EVxDeviceRecord::Blend;
        case PassRecordKind::MaskBlendArgs:
            return EVxDeviceRecord::MaskBlend;
        case PassRecordKind::None:
            break;
    }
    // VxRegisterDeviceKernel refuses kCount, so a row of kind None stays in the table but gets no
    // kernel.
    return EVxDeviceRecord::kCount;
}

// The switch column's encoding (VxDevicePassTable.cpp).
constexpr u32 kGammaPreSwitch = 0xFE, kGammaPostSwitch = 0xFD, kAlwaysBit = 0xFF;

const char* const kOnes[] = {"prePostScale"};

// Stages the CPU engine runs only where a slider is off 0 while the
// device's flag counts it from 1: at 0 the stage is no identity (Blacks and
// Whites of 0 give 1 everywhere), so the CPU's rule decides.
struct SFromZero {
    const char* twin;
    u8 sw;
    const char* vectors[2];
};
// Applies once the launch flag has set switch 7: the launch then keeps it on only if the x of
// Blacks or Whites differs from 0 by more than 1e-9.
const SFromZero kFromZero[] = {{"KvColor.BasicCorrection3", 7, {"Blacks", "Whites"}}};

struct SBuilt {
    std::vector<SVxDeviceKernelRow> rows;
    // Storage the rows point into; never moves.
    std::deque<std::vector<const char*>> uniforms;
    std::deque<std::vector<SVxSwitchBit>> maps;
    std::deque<std::string> twins;
};

// Needs r.twin set beforehand, since the from-zero rules are matched by it. The name pointers are
// borrowed from p, whose strings must outlive the row.
void Fill(SBuilt& b, SVxDeviceKernelRow& r, const SDevicePass& p, bool colourSpaceAware) {
    const SDevicePassRow& row = *p.row;
    const SPassUniforms& u = colourSpaceAware ? p.csUniforms : p.uniforms;
    auto& names = b.uniforms.emplace_back();
    for (const std::string& n : u.names) names.push_back(n.c_str());
    // Taken after the last push_back, as growth would move the array. The order matters too: name
    // i is set from the i-th vec4 of the launch's parameter block.
    r.uniforms = names.data();
    r.uniformCount = u8(names.size());
    auto& map = b.maps.emplace_back();
    for (u32 i = 0; i < row.switchCount; ++i) {
        // Low byte is the flag bit, next byte the switch: 0x0703 lets flag bit 3 drive switch 7,
        // 0xFE05 makes bit 5 the GammaPre flag, and 0x02FF turns switch 2 on for every launch.
        const u32 bit = row.switches[i].value & 0xFF, sw = (row.switches[i].value >> 8) & 0xFF;
        if (bit == kAlwaysBit) {
            if (sw < 16) r.alwaysOn = u16(r.alwaysOn | (1u << sw));
        } else if (sw == kGammaPreSwitch) {
            // Colour-space-aware kernels have no GammaPre and GammaPost.
            if (!colourSpaceAware) r.gammaPreBit = u8(bit);
        } else if (sw == kGammaPostSwitch) {
            if (!colourSpaceAware) r.gammaPostBit = u8(bit);
        } else if (sw < 16) {
            map.push_back({u8(bit), u8(sw)});
        }
    }
    for (const SFromZero& z : kFromZero) {
        if (std::strcmp(z.twin, r.twin) != 0) continue;
        r.fromZeroSwitch = z.sw;
        // Stores positions in this form's own uniform list: with Blacks at 3 and Whites at 4, the
        // launch reads vectors 3 and 4. A name the form lacks is skipped.
        for (const char* v : z.vectors)
            for (u32 i = 0; i < names.size(); ++i)
                if (std::strcmp(names[i], v) == 0 && r.fromZeroCount < 2) r.fromZeroVectors[r.fromZeroCount++] = u8(i);
    }
    r.switchMap = map.data();
    r.switchCount = u8(map.size());
    // Registration sets all four components of prePostScale to 1 for these forms.
    if (colourSpaceAware) {
        r.ones = kOnes;
        r.onesCount = 1;
    }
    r.exact = row.exact;
}

SBuilt& Built() {
    static SBuilt built = [] {
        SBuilt b;
        u32 passCount = 0;
        const SVxShaderPass* cpu = VxShaderPasses(&passCount);
        // Null when no CPU pass has the key.
        auto twinName = [&](u32 key) -> const char* {
            for (u32 i = 0; i < passCount; ++i)
                if (cpu[i].key == key) return cpu[i].name;
            return nullptr;
        };
        for (const SDevicePass& p : DevicePasses()) {
            const char* twin = twinName(p.CPUKey());
            // Kernels of their own (the tetrahedral LUTs) are registered apart.
            if (!twin) continue;
            SVxDeviceKernelRow r;
            r.module = p.row->module;
            r.entry = p.entry.c_str();
            r.twin = twin;
            r.record = RecordOf(p.row->kind);
            Fill(b, r, p, false);
            b.rows.push_back(r);
            if (!p.HasColorSpaceAwareKernel()) continue;
            SVxDeviceKernelRow c;
            c.module = p.row->module;
            c.entry = p.csEntry.c_str();
            c.twin = twin;
            c.record = RecordOf(p.row->csKind);
            Fill(b, c, p, true);
            // The colour-managed pair that Gamma.x > 1 and below select.
            if (p.row->family == PassFamily::Linearize) {
                // Written to all four Gamma components before the pass is resolved, so the choice
                // falls on the side above 1. Should it still resolve to plain Linearize, the
                // launch returns kErrorNotSupported.
                c.gamma = 2.0f;
                c.colourManagedOnly = true;
            }
            b.rows.push_back(c);
        }
        // Shares the Linearize twin; 0.5 selects the side below 1. Fill() is not run, so the row
        // keeps its default uniforms and switches.
        const SFinalKernel& d = DelinearizeKernel();
        SVxDeviceKernelRow r;
        r.module = d.module;
        r.entry = d.entry;
        r.twin = "Linearize";
        r.record = RecordOf(d.kind);
        r.gamma = 0.5f;
        r.colourManagedOnly = true;
        b.rows.push_back(r);
        return b;
    }();
    return built;
}

}  // namespace

// The array stays valid after the call; count may be null.
const SVxDeviceKernelRow* VxDevicePassRows(u32* count) {
    SBuilt& b = Built();
    if (count) *count = u32(b.rows.size());
    return b.rows.data();
}

void VxRegisterPassRows() {
    u32 n = 0;
    const SVxDeviceKernelRow* rows = VxDevicePassRows(&n);
    // A refused row does not stop the others. Rows are recognised by address, so a repeated call
    // reuses their launch state.
    for (u32 i = 0; i < n; ++i) VxRegisterDeviceKernel(rows[i]);
}

}  // namespace Tintora

VX_NAMESPACE_END
