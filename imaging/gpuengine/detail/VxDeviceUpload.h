#pragma once
// Device memory for kernel parameters: uniform blocks shared through the
// device's asset cache by content, and the colour-convert parameters
// copied into a module's global.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/moxcore/MoxUtility.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Asset type of uniform buffers in the device's cache.
inline constexpr u32 kUniformAssetType = 3;

// The cache key of a block of count vec4: a hash of "TintoraParameters",
// count as 8 bytes and the block.
moxcore::utility::Guid UniformCacheKey(const f32* data, u64 count);

// The device buffer holding count vec4 (4 * count floats), from the cache
// or uploaded once through staging memory and then cached; empty on any
// failure (nothing is cached then) and for count 0.
std::shared_ptr<void> UploadShaderParameters(const std::shared_ptr<KG::Device>& device, const f32* data, u64 count);

// Looks the module's "inColorConvertParams" up once per device context
// (per device slot and module), then copies the parameters for the kernel;
// buffer receives the device memory the kernel is given. The copy's result;
// a failure is logged and traced. kNotLaunched for a device outside the
// known slots, with nothing touched.
i32 UploadColorParams(const char* module, std::shared_ptr<KG::Device> device, const moxcore::utility::Guid& key,
                      std::shared_ptr<KG::ColorConvertParams> params, std::shared_ptr<void>& buffer);

}  // namespace Tintora

VX_NAMESPACE_END
