#pragma once
// Textures of the CPU device: device memory seen as width x height (x
// depth) texels of four samples. A texture's first word is its id in the
// device's handle table, which is what a raw-argument API passes to a
// kernel; the handle APIs pass the texture itself.
#include <cstdint>
#include <memory>

#include "platform/kestrel/KgDevice.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/opencl/ClDriver.h"

namespace KG {

class Texture {
public:
    // First member: the id a raw-argument push carries.
    std::uint64_t id = 0;
    DeviceAddress memory = 0;
    std::uint64_t bytes = 0;
    std::uint32_t width = 0, height = 0, depth = 0;
    std::uint32_t rowBytes = 0;
    std::uint32_t channels = 4;
    std::uint32_t bytesPerSample = 4;

    Texture(std::shared_ptr<detail::DeviceCore> core, bool ownsMemory);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    const std::shared_ptr<detail::DeviceCore>& GetCore() const { return m_pCore; }

private:
    std::shared_ptr<detail::DeviceCore> m_pCore;
    bool m_bOwnsMemory;
};

// Two samples for the 16-bit float formats, four otherwise: the sample code
// (bits 1-3 of the second word) 3 is the half float.
inline bool IsHalfFloatFormat(moxmediatypes::PixelFormat format) { return (format.properties & 0xE) == 6; }

// Binds width x height texels of memory (rows rowBytes apart; 0 means
// packed) as a texture; the memory must lie in one allocation.
Status BindTexture(const DeviceRef& device, DeviceAddress memory, std::uint32_t rowBytes, std::uint32_t width, std::uint32_t height,
                   moxmediatypes::PixelFormat format, TextureRef& texture);
// The same for a packed 3-D table of width x height x depth texels.
Status Bind3DTexture(const DeviceRef& device, DeviceAddress memory, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                     moxmediatypes::PixelFormat format, TextureRef& texture);
// Copies a buffer (from offset) into a texture that owns its memory.
Status CopyBufferToImage(const DeviceRef& device, DeviceAddress buffer, std::uint64_t offset, const TextureRef& image);
// Copies width x height texels of a buffer whose rows are rowBytes apart
// into the first rows of an image; the rows must lie in one allocation.
Status CopyBufferToImage(const DeviceRef& device, DeviceAddress buffer, std::uint32_t rowBytes, moxmediatypes::PixelFormat format,
                         const TextureRef& image, std::uint32_t width, std::uint32_t height);
// A handle naming memory bound through a module's texture reference or an
// array (CUDA); it owns nothing.
TextureRef WrapTextureMemory(const DeviceRef& device, DeviceAddress memory, std::uint32_t rowBytes, std::uint32_t width,
                             std::uint32_t height, std::uint32_t depth);
// The texture behind an image of the OpenCL table's clCreateImage (null
// for a null image).
TextureRef GetCLImageTexture(opencl::cl_mem image);
// The image format of a pixel format: RGBA of half or float samples; false
// for formats that are neither.
bool GetCLImageFormat(moxmediatypes::PixelFormat format, opencl::cl_image_format& imageFormat);

}  // namespace KG
