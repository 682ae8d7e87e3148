#pragma once
// The kernels of the CPU device: each named kernel runs the CPU engine's
// own pass (loader and kernel) over the launch's rows, so a device render
// computes what a CPU render computes. A kernel row says which CPU pass
// stands in for the device kernel, how the launch's record is read, how
// the record's flag word drives the CPU pass's switches and which gamma
// stages the kernel folds in.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// The seventeen argument records, as a launch reads them.
enum class EVxDeviceRecord : u8 {
    Texture,
    TextureFlags,
    ColorTextureFlags,
    ExtraTexture,
    ExtraTextureFlags,
    TwoTexture,
    Image,
    ColorImage,
    ToneCurves,
    Curves,
    ColorCurves,
    GammaImage,
    ColorConvertImage,
    Blend,
    MaskBlend,
    SecondaryKey,
    ColorSecondaryKey,
    kCount
};

// The device signature of a record kind.
KG::KernelSignature VxDeviceRecordSignature(EVxDeviceRecord kind);

// Device flag bit -> CPU switch byte.
struct SVxSwitchBit {
    u8 bit;
    u8 sw;
};

inline constexpr u8 kVxNoGammaBit = 0xFF;

// One device kernel computed by a CPU pass.
struct SVxDeviceKernelRow {
    const char* module = nullptr;
    const char* entry = nullptr;
    // The CPU pass that computes it (its name key selects loader and kernel).
    const char* twin = nullptr;
    EVxDeviceRecord record = EVxDeviceRecord::Texture;
    // The uniform block: element i is the vec4 uniforms[i].
    const char* const* uniforms = nullptr;
    u8 uniformCount = 0;
    // Flag bits that set CPU switches; CPU switches in alwaysOn have no
    // device bit and run always (at neutral values they change nothing).
    const SVxSwitchBit* switchMap = nullptr;
    u8 switchCount = 0;
    u16 alwaysOn = 0;
    // A CPU switch the CPU engine turns on only where one of these block
    // vectors has x off 0 (0xFF: none), whatever the device bit says: the
    // device counts the stage's sliders from another neutral value.
    u8 fromZeroSwitch = 0xFF;
    u8 fromZeroVectors[2] = {};
    u8 fromZeroCount = 0;
    // The folded linearize layers: the flag bit that runs "Linearize" with
    // GammaPre over the source first, and the one that runs it with
    // GammaPost over the result (kVxNoGammaBit: not this kernel's).
    u8 gammaPreBit = kVxNoGammaBit;
    u8 gammaPostBit = kVxNoGammaBit;
    // Uniforms the twin reads that the device block lacks, set to 1.
    const char* const* ones = nullptr;
    u8 onesCount = 0;
    // The device result equals the CPU twin bit for bit.
    bool exact = true;
    // A fixed "Gamma" for the twin (0: none), and whether the twin must
    // then resolve to a colour-managed "Linearize" variant.
    f32 gamma = 0.0f;
    bool colourManagedOnly = false;
};

// Registers a row's kernel under (module, entry); the row must outlive the
// process (rows are tables of static storage). False when the twin is not a
// CPU pass or the name is taken with another signature.
bool VxRegisterDeviceKernel(const SVxDeviceKernelRow& row);

// Registers every kernel of the CPU device (the pass rows, the final mix
// and fade kernels, the key kernels, the tetrahedral LUT kernels) and the
// device blur. Idempotent; any thread.
void VxInstallDeviceKernels();

// The processor whose primitive table the device kernels use (what-if
// tables for tests and comparisons); null: the machine's own. Process-wide.
void VxSetDeviceKernelProcessor(const CVxCPUInfo* cpu);
const CVxCPUInfo& VxDeviceKernelProcessor();

// Statuses a launch of these kernels answers besides the device's own.
inline constexpr KG::Status kVxDeviceTextureMismatch = KG::kErrorArgumentMismatch;

}  // namespace Tintora

VX_NAMESPACE_END
