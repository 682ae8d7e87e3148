#pragma once
// What the CPU device's kernels share: a launch's record read into frames,
// textures and values, float rows of the device's half and float frames,
// and aligned scratch memory.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxComplexFrameBuffer;

// A frame of four samples a pixel, half or single floats, rows rowBytes apart.
struct SVxDeviceFrame {
    u8* data = nullptr;
    // From data to the end of its memory.
    u64 bytes = 0;
    u32 width = 0, height = 0;
    u64 rowBytes = 0;
    bool half = false;

    u32 BytesPerPixel() const { return half ? 8u : 16u; }
    // Every pixel lies in the memory and rows do not overlap.
    bool Readable() const;
    // Pixels x0 .. x0 + count - 1 of row y as float RGBA.
    void ReadRow(u32 y, f32* out) const;
    // width pixels of float RGBA into row y; nothing else is written.
    void WriteRow(u32 y, const f32* in) const;
    // Float, rows in whole groups of 8 pixels 128 bytes apart, 32-byte
    // aligned and a whole row after the last: what the pass runner reads
    // and writes in place.
    bool RunnerLayout() const;
};

// Float memory aligned for the row kernels, freed with its owner.
struct SVxScratch {
    f32* p = nullptr;
    SVxScratch() = default;
    SVxScratch(const SVxScratch&) = delete;
    SVxScratch& operator=(const SVxScratch&) = delete;
    ~SVxScratch();
    bool Allocate(u64 floats);
};

// A float RGBA frame of width x height in scratch memory, rows padded to
// whole groups of 8 (at least 16 pixels).
struct SVxScratchFrame {
    SVxScratch memory;
    SVxDeviceFrame frame;
    bool Allocate(u32 width, u32 height);
};

// A complex frame over the memory of f, not owning it (null when its rows
// do not fit the memory).
std::unique_ptr<CVxComplexFrameBuffer> VxWrapDeviceFrame(const SVxDeviceFrame& f);

// The record of a launch, read by kind.
struct SVxDecodedLaunch {
    SVxDeviceFrame out;
    SVxDeviceFrame src;
    bool hasSource = false;
    const f32* params = nullptr;
    u64 paramBytes = 0;
    bool hasColourField = false;
    const KG::ColorConvertParams* colour = nullptr;
    bool hasFlags = false;
    u32 flags = 0;
    const KG::TextureView* extra[2] = {};
    u32 extraFields = 0;
    bool hasGamma = false;
    f32 gamma = 0.0f;
    bool hasVector = false;
    f32 vector[4] = {};
    f32 opacity = 1.0f;
    SVxDeviceFrame input;
    bool hasInput = false;
    const f32* mask = nullptr;
    bool hasMask = false;
    // The key kinds write one float a pixel here.
    f32* key = nullptr;
    u64 keyBytes = 0;
};

// Reads the record; kVxDeviceTextureMismatch for frames and textures that
// the kernel could not read or write whole.
KG::Status VxDecodeLaunch(const KG::LaunchContext& context, EVxDeviceRecord kind, SVxDecodedLaunch& out);

// A texture as a frame (four channels of half or single floats).
bool VxTextureFrame(const KG::TextureView& t, SVxDeviceFrame& f);

// Float RGBA texels of a texture packed width * 4 floats a row (depth rows
// of height rows): the texture's own memory when it is packed float, else
// converted into scratch. Null for other channel counts.
const f32* VxPackedTexels(const KG::TextureView& t, SVxScratch& scratch);

// Runs fn(begin, end) over the launch's rows in bands.
template <class Fn>
bool VxRunRows(const KG::LaunchContext& context, u32 rows, u32 width, Fn& fn) {
    return KG::RunLaunchBands(context, rows, width, &fn, [](void* f, std::uint32_t b, std::uint32_t e) { (*static_cast<Fn*>(f))(b, e); });
}

}  // namespace Tintora

VX_NAMESPACE_END
