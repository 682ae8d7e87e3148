// Binding device memory as a named texture of a module, per API kind.
#include <chrono>
#include <cstring>
#include <string>

#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/grading/textures/detail/VxCUDAErrorReport.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxThreads.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/opencl/ClDriver.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Each of the three sinks below has its own gate, so one failure may reach the log, the trace and
// an assertion, or none of them. This only reports; the caller still has to return its own
// failure.
void ReportCUDAError(cuda::CUresult result, const char* call, const char* file, i32 line, const char* function) {
    const std::string detail = KG::GetCUDAErrorMessage(result, call);
    const std::string name = KG::GetCUDAErrorString(result);
    if (KG::GetCUDAErrorNeedsLog() && moxcore::logging::LoggingIsEnabled()) {
        moxcore::logging::LogMessage m;
        m.level = 3;
        m.category = "KG.CUDAError";
        m.message = "CUDA Error";
        m.fields = {{"result", moxcore::serialization::GetJSONUTF8String(name)},
                    {"detail", moxcore::serialization::GetJSONUTF8String(detail)}};
        m.file = file;
        m.line = line;
        m.function = function;
        m.stack = moxcore::debug::GenerateStackTrace(10);
        m.timeMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        m.threadID = moxcore::threads::GetCurrentThreadID();
        moxcore::logging::Log(m);
    }
    // Failures are rare: the trace level is asked each time.
    if (moxcore::debug::TraceEnabled("KG.CUDAError", 3, true))
        moxcore::debug::Trace(3, "KG.CUDAError", ("CUDA Error: result: " + name + ", detail: " + detail + "\r\n").c_str());
    // The order of the tests matters: the assertion is raised only for results the host wants
    // asserted, and the trap is reached only when that call returns true and a debugger is
    // attached. Otherwise control goes back to the caller's failure path.
    if (KG::GetCUDAErrorNeedsAssert(result) &&
        moxcore::debug::DoSimpleAssert("!KG::GetCUDAErrorNeedsAssert(cuResult)", file, line, function, detail.c_str()) &&
        moxcore::debug::IsDebuggerAttached())
        __builtin_trap();
}

namespace {

// Stand in for the source position in reports. The line passed with them is a fixed mark of the
// failing step: 1 for the texture reference lookup, 2 for a setter checked by the lambda, 3 for
// the linear address.
constexpr const char* kFile = "VxKGTexture";
constexpr const char* kFunction = "Tintora::bVxLoadAndBindKGTexture";

bool Bit(u64 value, u32 bit) { return (value >> bit) & 1; }

// Bits 43 and 44 mark the one-channel formats.
u32 ChannelCount(u64 format) { return Bit(format, 43) || Bit(format, 44) ? 1 : 4; }

// The array's format as the 2-D descriptor and cuTexRefSetFormat see it:
// half floats are HALF in the descriptor but FLOAT for the reference.
cuda::CUarray_format CUDAFormat(u64 format, bool descriptor) {
    // Bits 33 to 35 hold the size code and bit 36 marks floating point. Code 3 with bit 36 gives
    // HALF for the descriptor and FLOAT for the reference; code 3 without it gives UNSIGNED_INT16
    // for both.
    const u32 size = u32(format >> 33) & 7;
    if (Bit(format, 36)) return size == 3 && descriptor ? cuda::CU_AD_FORMAT_HALF : cuda::CU_AD_FORMAT_FLOAT;
    switch (size) {
        case 0:
            return cuda::CU_AD_FORMAT_UNSIGNED_INT8;
        case 3:
            return cuda::CU_AD_FORMAT_UNSIGNED_INT16;
        case 5:
            return cuda::CU_AD_FORMAT_UNSIGNED_INT32;
        default:
            return cuda::CU_AD_FORMAT_FLOAT;
    }
}

// Sets up the module's texture reference step by step and stops at the first call that fails;
// settings made before that stay on the reference. No texels are copied: kernels read the caller's
// memory through it, so data must outlive that use.
bool BindCUDA(KG::TextureRef& texture, const KG::DeviceRef& device, const char* module, const char* name, const void* data, u32 pitch,
              u32 width, u32 height, u32 depth, cuda::CUaddress_mode addressMode, cuda::CUfilter_mode filterMode, u64 format,
              bool isArray) {
    const cuda::DriverTable& cu = device->GetCUDADriver();
    const KG::ModuleHandle m = device->FindModule(module);
    cuda::CUtexref ref = nullptr;
    cuda::CUresult r = cu.cuModuleGetTexRef(&ref, m, name);
    if (r != cuda::CUDA_SUCCESS) {
        ReportCUDAError(r, "cuModuleGetTexRef", kFile, 1, kFunction);
        return false;
    }
    // True means failure, so each setter below reads as a guard. The report names the public
    // function, not the driver call that failed.
    auto failed = [](cuda::CUresult result) {
        if (result == cuda::CUDA_SUCCESS) return false;
        ReportCUDAError(result, "bVxLoadAndBindKGTexture", kFile, 2, kFunction);
        return true;
    };
    if (isArray) {
        if (failed(cu.cuTexRefSetArray(ref, reinterpret_cast<cuda::CUarray>(const_cast<void*>(data)), cuda::CU_TRSA_OVERRIDE_FORMAT)))
            return false;
        // Array textures are addressed with coordinates from 0 to 1. The linear form sets no flags
        // and keeps those the reference has.
        if (failed(cu.cuTexRefSetFlags(ref, cuda::CU_TRSF_NORMALIZED_COORDINATES))) return false;
    }
    // Set for all three dimensions whatever the depth, so none keeps a mode from an earlier
    // binding.
    for (i32 dimension = 0; dimension < 3; ++dimension)
        if (failed(cu.cuTexRefSetAddressMode(ref, dimension, addressMode))) return false;
    if (failed(cu.cuTexRefSetFilterMode(ref, filterMode))) return false;
    const i32 channels = i32(ChannelCount(format));
    if (failed(cu.cuTexRefSetFormat(ref, CUDAFormat(format, false), channels))) return false;
    if (!isArray) {
        cuda::CUDA_ARRAY_DESCRIPTOR descriptor;
        descriptor.Width = width;
        // Height 0 means a 1-D texture, which is bound as a single row.
        descriptor.Height = height ? height : 1;
        descriptor.Format = CUDAFormat(format, true);
        descriptor.NumChannels = u32(channels);
        r = cu.cuTexRefSetAddress2D(ref, &descriptor, cuda::CUdeviceptr(reinterpret_cast<std::uintptr_t>(data)), pitch);
        if (r != cuda::CUDA_SUCCESS) {
            ReportCUDAError(r, "cuTexRefSetAddress2D", kFile, 3, kFunction);
            return false;
        }
    }
    // An array is named by its dimensions only: its memory is the array's.
    const KG::DeviceAddress memory = isArray ? 0 : reinterpret_cast<KG::DeviceAddress>(data);
    texture = KG::WrapTextureMemory(device, memory, isArray ? 0 : pitch, width, height ? height : 1, depth);
    return texture != nullptr;
}

// Compares whole words, so a name that is only the start of a longer one does not match. For "ab
// abc" and the token "abc", the first word fails on its length, pos moves to 3 and the second word
// matches. A zero byte also ends a word, because the driver's text arrives with its terminator.
bool HasToken(const std::string& list, const char* token) {
    const std::size_t n = std::strlen(token);
    for (std::size_t pos = 0; pos < list.size();) {
        while (pos < list.size() && list[pos] == ' ') ++pos;
        std::size_t end = pos;
        while (end < list.size() && list[end] != ' ' && list[end] != '\0') ++end;
        if (end - pos == n && list.compare(pos, n, token) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// A failed query yields the fallback, which callers can't tell from a device that reports the same
// number.
u32 DeviceNumber(const opencl::DriverTable& cl, opencl::cl_device_id id, opencl::cl_uint name, u32 fallback) {
    opencl::cl_uint value = 0;
    return cl.clGetDeviceInfo(id, name, sizeof value, &value, nullptr) == opencl::CL_SUCCESS ? value : fallback;
}

bool DeviceHasExtension(const opencl::DriverTable& cl, opencl::cl_device_id id, const char* extension) {
    std::size_t bytes = 0;
    // The first query gets only the length, the second the text. A failed query, an empty list or
    // a length above 1 MiB counts as not having the extension, which sends BindOpenCL to its
    // copying path.
    if (cl.clGetDeviceInfo(id, opencl::CL_DEVICE_EXTENSIONS, 0, nullptr, &bytes) != opencl::CL_SUCCESS || !bytes || bytes > (1u << 20))
        return false;
    std::string list(bytes, '\0');
    if (cl.clGetDeviceInfo(id, opencl::CL_DEVICE_EXTENSIONS, bytes, list.data(), nullptr) != opencl::CL_SUCCESS) return false;
    return HasToken(list, extension);
}

// Packed formats of bit 32 with a layout code of 9 to 14 in bits 47-50 and
// both channel bits count one byte a pixel.
u64 CLBytesPerPixel(moxmediatypes::PixelFormat format) {
    const u64 v = PixelFormatValue(format);
    const u32 layout = u32(v >> 47) & 0xF;
    if (Bit(v, 32) && layout >= 9 && layout <= 14 && Bit(v, 43) && Bit(v, 44)) return 1;
    return PixelFormatBytesPerPixel(format);
}

// The image of a cl_mem; the cl_mem itself is released.
KG::TextureRef TakeImage(const opencl::DriverTable& cl, opencl::cl_mem image) {
    KG::TextureRef t = KG::GetCLImageTexture(image);
    cl.clReleaseMemObject(image);
    return t;
}

// A 2-D texture is first tried as an image laid directly over the buffer; when that isn't
// possible, a new image is made and the pixels are copied. A 3-D texture is always copied.
bool BindOpenCL(KG::TextureRef& texture, const KG::DeviceRef& device, const void* data, u32 pitch, u32 width, u32 height, u32 depth,
                moxmediatypes::PixelFormat format) {
    const opencl::DriverTable& cl = device->GetOpenCLDriver();
    const opencl::cl_device_id id = device->GetCLDevice();
    const u64 pitchAlignment = DeviceNumber(cl, id, opencl::CL_DEVICE_IMAGE_PITCH_ALIGNMENT, 256);
    (void)DeviceNumber(cl, id, opencl::CL_DEVICE_MEM_BASE_ADDR_ALIGN, 8);
    opencl::cl_image_format imageFormat;
    if (!KG::GetCLImageFormat(format, imageFormat)) return false;
    const u32 rows = height ? height : 1;
    const u64 buffer = reinterpret_cast<std::uintptr_t>(data);
    if (depth == 0) {
        // The alignment is counted in pixels, so it is scaled to bytes. With 256 pixels of 4 bytes
        // the unit is 1024: a pitch of 4096 qualifies, 4000 does not. The test for 0 keeps the
        // remainder from dividing by zero when the format has no byte size.
        const u64 unit = pitchAlignment * CLBytesPerPixel(format);
        const bool aligned = unit != 0 && pitch % unit == 0;
        // The pitch test stands first, so the extension list is fetched only for a pitch that
        // fits. Setting the debug entry to "true" forces the copy.
        if (aligned && DeviceHasExtension(cl, id, "cl_khr_image2d_from_buffer") &&
            moxcore::debug::DebugDatabase::Instance().GetEntry("KG.disable_cl_khr_image2d_from_buffer", "false") != "true") {
            opencl::cl_image_desc desc;
            desc.image_type = opencl::CL_MEM_OBJECT_IMAGE2D;
            desc.image_width = width;
            desc.image_height = rows;
            desc.image_row_pitch = pitch;
            // The image shares the caller's memory, which has to stay allocated as long as the
            // image is used.
            desc.buffer = buffer;
            opencl::cl_int result = opencl::CL_SUCCESS;
            if (opencl::cl_mem image = cl.clCreateImage(id, &imageFormat, &desc, &result); image && result == opencl::CL_SUCCESS) {
                texture = TakeImage(cl, image);
                return texture != nullptr;
            } else if (image) {
                cl.clReleaseMemObject(image);
            }
            // Otherwise the copy below.
        }
    }
    // No buffer is named in this descriptor, so the image gets storage of its own.
    opencl::cl_image_desc desc;
    desc.image_type = depth ? opencl::CL_MEM_OBJECT_IMAGE3D : opencl::CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = width;
    desc.image_height = rows;
    desc.image_depth = depth ? depth : 1;
    opencl::cl_int result = opencl::CL_SUCCESS;
    opencl::cl_mem image = cl.clCreateImage(id, &imageFormat, &desc, &result);
    if (!image || result != opencl::CL_SUCCESS) {
        if (image) cl.clReleaseMemObject(image);
        return false;
    }
    if (depth == 0) {
        texture = TakeImage(cl, image);
        // texture may already be set when the copy fails; bVxLoadAndBindKGTexture clears it then.
        return texture && KG::CopyBufferToImage(device, buffer, pitch, format, texture, width, rows) >= 0;
    }
    // The whole box; a 3-D buffer is packed rows.
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width, rows, depth};
    const KG::TextureRef t = KG::GetCLImageTexture(image);
    // The OpenCL copy takes no row pitch, so the caller's rows must be exactly as long as the
    // image's. For an image with 1024 bytes a row, a pitch of 1024 is copied and 1280 is refused.
    const bool packed = t && u64(pitch) == u64(t->rowBytes);
    // Has to come before TakeImage, which releases image. Success means the copy was queued, not
    // that it has finished.
    const bool ok = packed && cl.clEnqueueCopyBufferToImage(device->GetCLQueue(), buffer, image, 0, origin, region) == opencl::CL_SUCCESS;
    texture = TakeImage(cl, image);
    return ok && texture != nullptr;
}

}  // namespace

bool bVxLoadAndBindKGTexture(KG::TextureRef& texture, const KG::DeviceRef& device, const char* module, const char* textureName,
                             const void* data, u32 pitch, u32 width, u32 height, u32 depth, cuda::CUaddress_mode addressMode,
                             cuda::CUfilter_mode filterMode, moxmediatypes::PixelFormat format, bool isArray) {
    // Cleared before any test, so an early return can't leave the caller with the previous
    // texture.
    texture.reset();
    if (!device) return false;
    if (pitch == 0) {
        // Worked out in 64 bits because the product can pass 32: 1920 pixels of 16 bytes give
        // 30720, while 0x10000000 of them give 2^32 and are refused instead of wrapping to 0.
        const u64 packed = u64(PixelFormatBytesPerPixel(format)) * width;
        if (packed > 0xFFFFFFFFu) return false;
        pitch = u32(packed);
    }
    bool ok = false;
    // Only the CUDA path looks up a texture by module and name; the others hand the result back
    // through texture alone.
    switch (const i32 api = device->GetAPI()) {
        case 0:
            ok = BindCUDA(texture, device, module, textureName, data, pitch, width, height, depth, addressMode, filterMode,
                          PixelFormatValue(format), isArray);
            break;
        case 1:
            ok = BindOpenCL(texture, device, data, pitch, width, height, depth, format);
            break;
        case 2:
        case 3:
        case 4: {
            const KG::DeviceAddress memory = reinterpret_cast<KG::DeviceAddress>(data);
            const u32 rows = height ? height : 1;
            const KG::Status s = depth == 0 ? KG::BindTexture(device, memory, pitch, width, rows, format, texture)
                                            : KG::Bind3DTexture(device, memory, width, rows, depth, format, texture);
            // A negative status is a failure; zero and above count as success.
            ok = s >= 0;
            (void)api;
            break;
        }
        default:
            break;
    }
    // A binder can fail after it has filled texture, so it is emptied here for all of them.
    if (!ok) texture.reset();
    return ok;
}

}  // namespace Tintora

VX_NAMESPACE_END
