#pragma once
// Stand-in for the OpenCL entry points the library calls, reached through
// a table that the device stand-in fills (KG::GetOpenCLDriver); nothing
// here is a symbol of its own.
#include <cstddef>
#include <cstdint>

namespace opencl {

using cl_int = std::int32_t;
using cl_uint = std::uint32_t;
enum : cl_int {
    CL_SUCCESS = 0,
    CL_INVALID_VALUE = -30,
    CL_INVALID_MEM_OBJECT = -38,
    CL_INVALID_IMAGE_FORMAT_DESCRIPTOR = -39,
    CL_OUT_OF_RESOURCES = -5,
    CL_MEM_OBJECT_ALLOCATION_FAILURE = -4
};
enum : cl_uint { CL_DEVICE_MEM_BASE_ADDR_ALIGN = 0x1019, CL_DEVICE_EXTENSIONS = 0x1030, CL_DEVICE_IMAGE_PITCH_ALIGNMENT = 0x104A };
enum : cl_uint { CL_RGBA = 0x10B5, CL_BGRA = 0x10B6, CL_HALF_FLOAT = 0x10DD, CL_FLOAT = 0x10DE };
enum : cl_uint { CL_MEM_OBJECT_IMAGE2D = 0x10F1, CL_MEM_OBJECT_IMAGE3D = 0x10F2 };

struct _cl_mem;
using cl_mem = _cl_mem*;
struct _cl_device_id;
using cl_device_id = _cl_device_id*;
struct _cl_command_queue;
using cl_command_queue = _cl_command_queue*;

struct cl_image_format {
    cl_uint image_channel_order = 0;
    cl_uint image_channel_data_type = 0;
};

struct cl_image_desc {
    cl_uint image_type = CL_MEM_OBJECT_IMAGE2D;
    std::size_t image_width = 0;
    std::size_t image_height = 0;
    std::size_t image_depth = 1;
    std::size_t image_row_pitch = 0;
    // A 2-D image made on this device buffer (its address) rather than in
    // memory of its own; 0 for none.
    std::uint64_t buffer = 0;
};

struct DriverTable {
    cl_int (*clGetDeviceInfo)(cl_device_id device, cl_uint name, std::size_t bytes, void* value, std::size_t* written);
    // The image is a texture of the device; release it with clReleaseMemObject.
    cl_mem (*clCreateImage)(cl_device_id device, const cl_image_format* format, const cl_image_desc* desc, cl_int* result);
    cl_int (*clEnqueueCopyBufferToImage)(cl_command_queue queue, std::uint64_t buffer, cl_mem image, std::size_t offset,
                                         const std::size_t origin[3], const std::size_t region[3]);
    cl_int (*clReleaseMemObject)(cl_mem image);
};

}  // namespace opencl
