#pragma once
// The device passes: one row per pass name the dispatcher knows, with its
// module, uniform lists, argument-record kind, where its extra textures
// come from, and one kernel cache per kernel entry point. Keys are the
// name keys of the names, computed at compile time.
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// The library's name key: CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF,
// no final inversion) of the upper-cased bytes.
constexpr u32 NameKey(std::string_view name) {
    u32 crc = 0xFFFFFFFFu;
    for (char ch : name) {
        u8 c = u8(ch);
        if (c >= 'a' && c <= 'z') c = u8(c - 'a' + 'A');
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// The argument-record kinds a pass kernel can take.
enum class PassRecordKind : u8 {
    None,
    TextureArgs,
    TextureFlagsArgs,
    ColorTextureFlagsArgs,
    ExtraTextureArgs,
    ExtraTextureFlagsArgs,
    TwoTextureArgs,
    ImageArgs,
    ColorImageArgs,
    ToneCurvesArgs,
    CurvesArgs,
    ColorCurvesArgs,
    GammaImageArgs,
    ColorConvertImageArgs,
    BlendArgs,
    MaskBlendArgs,
};

// The device signature of a kind's records (empty for None).
KG::KernelSignature PassKernelSignature(PassRecordKind kind);
const char* PassRecordKindName(PassRecordKind kind);

// Where an extra texture field of a record comes from.
enum class PassTexture : u8 {
    None,
    // The layer's input frame, bound by the pass as "texture1_RECT".
    InputFrame,
    // The caller's extraTexture1 / extraTexture2.
    Extra1,
    Extra2,
};

// How the colour-space-aware form of a pass runs.
enum class PassFamily : u8 {
    // Input bound as "texture0_RECT"; one kernel.
    Texture,
    // As Texture, with a "_CSAware" twin that binds its input the same way.
    Convolution,
    // The six colour-correction passes with device images.
    ColorImage,
    ToneCurves,
    ColorCurves,
    Linearize,
};

// A kernel loaded once per device slot and context: 5 API rows by 4
// device indexes of {context id, handle}. A failed load is kept until the
// context id changes. Each table has its own lock, so engines on several
// threads may share a slot.
class KernelCacheTable {
public:
    struct SEntry {
        u64 contextID = 0;
        KG::KernelHandle kernel = nullptr;
    };

    // Null for a device outside the table's slots (nothing touched).
    KG::KernelHandle Get(const KG::DeviceRef& device, const char* module, const char* entry);
    SEntry Peek(i32 api, u32 index) const;

private:
    mutable std::mutex m_Mutex;
    SEntry m_Entries[5][4];
};

// A named setting the CPU twin of a pass takes (filled with the device
// kernels).
struct SPassSwitch {
    const char* name = nullptr;
    u32 value = 0;
};

// One row of the pass table, as written.
struct SDevicePassRow {
    // The name as hashed, and its key.
    const char* name;
    u32 key;
    // The name without "-", ".", "(" and ")"; the kernel entries are
    // "ShaderKernel_" + module (+ "_CSAware").
    const char* module;
    PassFamily family;
    // Uniforms in block order, comma-separated ("" for none).
    const char* uniforms;
    PassRecordKind kind;
    // Sources of the record's extra texture fields, in field order.
    PassTexture extra;
    PassTexture second;
    // The colour-space-aware kernel (None: the pass has none).
    const char* csUniforms;
    PassRecordKind csKind;
    // The "kernel invoked" trace of the colour-space-aware branch.
    const char* trace;
    // Filled with the device kernels: the CPU twin's name key (0: the
    // name key of the same name), its settings, and whether the twin is
    // expected to agree bit for bit.
    u32 cpuKey;
    const SPassSwitch* switches;
    u32 switchCount;
    bool exact;

    // The row with its CPU twin filled in.
    constexpr SDevicePassRow Twin(u32 twinKey, const SPassSwitch* twinSwitches, u32 twinSwitchCount, bool twinExact) const {
        SDevicePassRow r = *this;
        r.cpuKey = twinKey;
        r.switches = twinSwitches;
        r.switchCount = twinSwitchCount;
        r.exact = twinExact;
        return r;
    }
};

// A uniform list prepared for gathering: "U.x", "U.y", "U.z", "U.w" for
// each uniform U, in block order.
struct SPassUniforms {
    std::vector<std::string> names;
    std::vector<std::string> components;
    u32 Count() const { return u32(names.size()); }
};

// A row ready to run: its entries, uniform lists and kernel caches.
struct SDevicePass {
    const SDevicePassRow* row = nullptr;
    std::string entry;
    std::string csEntry;
    SPassUniforms uniforms;
    SPassUniforms csUniforms;
    KernelCacheTable* cache = nullptr;
    KernelCacheTable* csCache = nullptr;

    bool HasColorSpaceAwareKernel() const { return row->csKind != PassRecordKind::None; }
    // The twin's key: the row's cpuKey, or the pass's own key.
    u32 CPUKey() const { return row->cpuKey ? row->cpuKey : row->key; }
};

inline constexpr u32 kDevicePassCount = 73;

// The written rows, in table order.
std::span<const SDevicePassRow> DevicePassRows();
// The prepared passes, in the same order (built once, any thread).
std::span<const SDevicePass> DevicePasses();
// The pass of a name key, or null.
const SDevicePass* FindDevicePass(u32 key);
inline const SDevicePass* FindDevicePass(std::string_view name) { return FindDevicePass(NameKey(name)); }

// Every kernel entry of the table with the signature of its record, for
// registering the device kernels: each pass's plain and colour-space-aware
// kernels, "ShaderKernel_Delinearize_CSAware", the eight blends and the fade.
struct SPassKernelEntry {
    const SDevicePass* pass;  // null for the final-pass kernels and Delinearize
    const char* module;
    const char* entry;
    PassRecordKind kind;
    bool colorSpaceAware;
};
std::vector<SPassKernelEntry> DevicePassKernelEntries();

// The kernels outside the rows, each with its own cache.
struct SFinalKernel {
    const char* module;
    const char* entry;
    PassRecordKind kind;
    KernelCacheTable* cache;
};
// 0-5 the mask blends (Normal_ANormal, Normal_AInverted, Normal,
// Inverted_ANormal, Inverted_AInverted, Inverted), 6-7 Blend_Normal and
// Blend_Inverted, 8 the fade.
std::span<const SFinalKernel> FinalPassKernels();
const SFinalKernel& DelinearizeKernel();

// The eight passes whose kernels take their frames as device images.
bool IsImageArgPass(u32 key);

// The module name of a pass name as given: "-", ".", "(" and ")" removed.
std::string PassModuleName(std::string_view name);

}  // namespace Tintora

VX_NAMESPACE_END
