/*
 * Makes textures over device memory, either newly allocated and owned or bound over memory that
 * stays someone else's, and copies buffers into them. The create, bind and wrap paths fill in a
 * Texture and then pass it to the core's AddTexture; the destructor erases its id from the core's
 * table. Each texture shares ownership of its core, so the core is still there when the destructor
 * runs. The copies look both ranges up in the allocation table again instead of relying on the
 * checks made at binding.
 */
#include "platform/kestrel/KgTexture.h"

#include "platform/kestrel/detail/KgDeviceCore.h"

namespace KG {

Texture::Texture(std::shared_ptr<detail::DeviceCore> core, bool ownsMemory) : m_pCore(std::move(core)), m_bOwnsMemory(ownsMemory) {}

// The table holds weak references, so an entry not erased here would stay behind expired. The lock
// ends with its block, and Free runs without it.
Texture::~Texture() {
    {
        std::lock_guard<std::mutex> lk(m_pCore->textureMutex);
        m_pCore->textures.erase(id);
    }
    if (m_bOwnsMemory && memory) m_pCore->Free(reinterpret_cast<void*>(memory));
}

Status Device::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t channels,
                             std::uint32_t bytesPerSample, TextureRef& texture) {
    // Cleared first, so a failed call leaves no earlier texture in the result.
    texture.reset();
    if (const Status s = m_pCore->Call(Op::CreateTexture); s < 0) return s;
    if (!width || !height || (channels != 1 && channels != 4) || (bytesPerSample != 2 && bytesPerSample != 4)) return kErrorInvalidValue;
    const std::uint64_t row = std::uint64_t(width) * channels * bytesPerSample;
    // Depth 0 marks a 2-D texture and counts as one slice: 64 x 32 with 4 channels of 2 bytes
    // gives rows of 512 bytes and 16384 in all.
    const std::uint64_t bytes = row * height * (depth ? depth : 1);
    // rowBytes is a 32-bit field, so a longer row is refused rather than cut off.
    if (row > 0xFFFFFFFFu) return kErrorInvalidValue;
    void* p = m_pCore->Allocate(bytes, false);
    if (!p) return kErrorOutOfMemory;
    // Texels read before the first copy are zero.
    std::memset(p, 0, bytes);
    auto t = std::make_shared<Texture>(m_pCore, true);
    t->memory = reinterpret_cast<DeviceAddress>(p);
    t->bytes = bytes;
    t->width = width;
    t->height = height;
    t->depth = depth;
    t->rowBytes = std::uint32_t(row);
    t->channels = channels;
    t->bytesPerSample = bytesPerSample;
    m_pCore->AddTexture(t);
    texture = std::move(t);
    return kSuccess;
}

namespace {

// Shared by the 2-D and 3-D binds. The texture does not own the memory, so the allocation must
// outlive its use.
Status Bind(const DeviceRef& device, Op op, DeviceAddress memory, std::uint64_t rowBytes, std::uint32_t width, std::uint32_t height,
            std::uint32_t depth, moxmediatypes::PixelFormat format, TextureRef& texture) {
    texture.reset();
    if (!device) return kErrorInvalidDevice;
    auto& core = device->Core();
    if (const Status s = core.Call(op); s < 0) return s;
    if (!core.IsValid()) return kErrorInvalidDevice;
    const std::uint32_t sample = IsHalfFloatFormat(format) ? 2 : 4;
    // The 4 is the channel count, which a bound texture keeps at its default.
    const std::uint64_t packed = std::uint64_t(width) * 4 * sample;
    if (!rowBytes) rowBytes = packed;
    if (!width || !height || rowBytes < packed || rowBytes > 0xFFFFFFFFu) return kErrorInvalidValue;
    const std::uint64_t slices = depth ? depth : 1;
    // The last row needs only its texels, not its padding, so a buffer may end right after them.
    // 100 float texels make 1600 bytes; with rows 2048 apart and 10 rows the range is 2048 * 9 +
    // 1600 = 20032. The zero-height test above keeps the subtraction from going below zero.
    const std::uint64_t bytes = rowBytes * (std::uint64_t(height) * slices - 1) + packed;
    if (!core.Find(memory, bytes).data) return kErrorInvalidMemory;
    auto t = std::make_shared<Texture>(device->SharedCore(), false);
    t->memory = memory;
    t->bytes = bytes;
    t->width = width;
    t->height = height;
    t->depth = depth;
    t->rowBytes = std::uint32_t(rowBytes);
    t->bytesPerSample = sample;
    core.AddTexture(t);
    texture = std::move(t);
    return kSuccess;
}

}  // namespace

Status BindTexture(const DeviceRef& device, DeviceAddress memory, std::uint32_t rowBytes, std::uint32_t width, std::uint32_t height,
                   moxmediatypes::PixelFormat format, TextureRef& texture) {
    return Bind(device, Op::BindTexture, memory, rowBytes, width, height, 0, format, texture);
}

Status Bind3DTexture(const DeviceRef& device, DeviceAddress memory, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                     moxmediatypes::PixelFormat format, TextureRef& texture) {
    // Bind would take depth 0 as a 2-D texture.
    if (!depth) return kErrorInvalidValue;
    return Bind(device, Op::Bind3DTexture, memory, 0, width, height, depth, format, texture);
}

Status CopyBufferToImage(const DeviceRef& device, DeviceAddress buffer, std::uint64_t offset, const TextureRef& image) {
    if (!device) return kErrorInvalidDevice;
    auto& core = device->Core();
    if (const Status s = core.Call(Op::CopyBufferToImage); s < 0) return s;
    // An image of another device is refused, since its memory belongs to another core's allocation
    // table.
    if (!image || image->GetCore().get() != &core) return kErrorInvalidHandle;
    // A sum smaller than buffer means that the address wrapped around.
    if (buffer + offset < buffer) return kErrorInvalidMemory;
    // Copies the image's full byte count, row padding included, so the buffer must have the
    // image's own row layout.
    const auto src = core.Find(buffer + offset, image->bytes);
    const auto dst = core.Find(image->memory, image->bytes);
    if (!src.data || !dst.data) return kErrorInvalidMemory;
    if (dst.writeProtected) {
        core.RecordProtection(Op::CopyBufferToImage, image->memory);
        return kErrorWriteProtected;
    }
    // Source and image may overlap when the image is bound over the same allocation, hence
    // memmove.
    std::memmove(dst.data, src.data, image->bytes);
    return kSuccess;
}

Status CopyBufferToImage(const DeviceRef& device, DeviceAddress buffer, std::uint32_t rowBytes, moxmediatypes::PixelFormat,
                         const TextureRef& image, std::uint32_t width, std::uint32_t height) {
    if (!device) return kErrorInvalidDevice;
    auto& core = device->Core();
    if (const Status s = core.Call(Op::CopyBufferToImage); s < 0) return s;
    if (!image || image->GetCore().get() != &core) return kErrorInvalidHandle;
    // The texel size comes from the image; the pixel format passed in is not used.
    const std::uint64_t texel = std::uint64_t(image->channels) * image->bytesPerSample;
    const std::uint64_t row = std::uint64_t(width) * texel;
    if (!width || !height || width > image->width || height > image->height || rowBytes < row) return kErrorInvalidValue;
    // Again the last row counts without padding: 10 texels of 8 bytes, rows 256 apart, 4 rows need
    // 256 * 3 + 80 = 848 bytes.
    const auto src = core.Find(buffer, std::uint64_t(rowBytes) * (height - 1) + row);
    const auto dst = core.Find(image->memory, image->bytes);
    if (!src.data || !dst.data) return kErrorInvalidMemory;
    if (dst.writeProtected) {
        core.RecordProtection(Op::CopyBufferToImage, image->memory);
        return kErrorWriteProtected;
    }
    // Each side steps by its own row distance. Texels right of width and rows from height on keep
    // their contents.
    for (std::uint64_t y = 0; y < height; ++y) std::memmove(dst.data + y * image->rowBytes, src.data + y * rowBytes, row);
    return kSuccess;
}

// Takes the sizes as given: no range is looked up and no call is counted. Here bytes spans whole
// rows, the last one's padding included.
TextureRef WrapTextureMemory(const DeviceRef& device, DeviceAddress memory, std::uint32_t rowBytes, std::uint32_t width,
                             std::uint32_t height, std::uint32_t depth) {
    if (!device) return nullptr;
    auto t = std::make_shared<Texture>(device->SharedCore(), false);
    t->memory = memory;
    t->width = width;
    t->height = height;
    t->depth = depth;
    t->rowBytes = rowBytes;
    t->bytes = std::uint64_t(rowBytes) * height * (depth ? depth : 1);
    device->Core().AddTexture(t);
    return t;
}

bool GetCLImageFormat(moxmediatypes::PixelFormat format, opencl::cl_image_format& imageFormat) {
    const auto p = moxmediatypes::LookupProperties(format);
    const bool half = IsHalfFloatFormat(format);
    // A float format passes either by its table entry or by sample code 5 in its property bits
    // (0xA). The host's 32f formats have 0 in those bits and need the table; the 8-bit ones fail
    // both tests, and imageFormat is left untouched.
    if (!half && p.sample != moxmediatypes::SampleKind::Float32 && (format.properties & 0xE) != 0xA) return false;
    imageFormat.image_channel_order = opencl::CL_RGBA;
    imageFormat.image_channel_data_type = half ? opencl::CL_HALF_FLOAT : opencl::CL_FLOAT;
    return true;
}

}  // namespace KG
