#pragma once
// Stand-in for the CUDA driver entry points the library reaches through a
// dynamically loaded table. The table is filled by the device stand-in
// (KG::GetCUDADriver); nothing here is a symbol of its own.
#include <cstddef>
#include <cstdint>

namespace cuda {

using CUresult = std::int32_t;
enum : CUresult {
    CUDA_SUCCESS = 0,
    CUDA_ERROR_INVALID_VALUE = 1,
    CUDA_ERROR_OUT_OF_MEMORY = 2,
    CUDA_ERROR_INVALID_CONTEXT = 201,
    CUDA_ERROR_INVALID_HANDLE = 400,
    CUDA_ERROR_NOT_FOUND = 500,
    CUDA_ERROR_ILLEGAL_ADDRESS = 700,
};

using CUdeviceptr = std::uint64_t;
struct CUmod_st;
using CUmodule = CUmod_st*;
struct CUtexref_st;
using CUtexref = CUtexref_st*;
struct CUstream_st;
using CUstream = CUstream_st*;
// An array is a texture of the device that owns its memory.
struct CUarray_st;
using CUarray = CUarray_st*;

enum CUaddress_mode : std::int32_t { CU_TR_ADDRESS_MODE_WRAP = 0, CU_TR_ADDRESS_MODE_CLAMP = 1, CU_TR_ADDRESS_MODE_MIRROR = 2 };
enum CUfilter_mode : std::int32_t { CU_TR_FILTER_MODE_POINT = 0, CU_TR_FILTER_MODE_LINEAR = 1 };
enum CUarray_format : std::int32_t {
    CU_AD_FORMAT_UNSIGNED_INT8 = 0x01,
    CU_AD_FORMAT_UNSIGNED_INT16 = 0x02,
    CU_AD_FORMAT_UNSIGNED_INT32 = 0x03,
    CU_AD_FORMAT_HALF = 0x10,
    CU_AD_FORMAT_FLOAT = 0x20
};
enum : std::uint32_t { CU_TRSA_OVERRIDE_FORMAT = 0x01 };
enum : std::uint32_t { CU_TRSF_READ_AS_INTEGER = 0x01, CU_TRSF_NORMALIZED_COORDINATES = 0x02 };
enum CUmemorytype : std::int32_t { CU_MEMORYTYPE_HOST = 1, CU_MEMORYTYPE_DEVICE = 2, CU_MEMORYTYPE_ARRAY = 3 };

struct CUDA_ARRAY_DESCRIPTOR {
    std::size_t Width = 0;
    std::size_t Height = 0;
    CUarray_format Format = CU_AD_FORMAT_FLOAT;
    std::uint32_t NumChannels = 4;
};

// A copy of a box of rows: width bytes of height rows of depth slices,
// each side with its own row pitch. Host (or device) memory to device
// memory by default; a device source has slices srcHeight rows apart, and
// an array destination takes its own pitch and slice height.
struct CUDA_MEMCPY3D {
    const void* srcHost = nullptr;
    std::size_t srcPitch = 0;
    CUdeviceptr dstDevice = 0;
    std::size_t dstPitch = 0;
    std::size_t WidthInBytes = 0;
    std::size_t Height = 0;
    std::size_t Depth = 1;
    CUmemorytype srcMemoryType = CU_MEMORYTYPE_HOST;
    CUdeviceptr srcDevice = 0;
    std::size_t srcHeight = 0;
    CUmemorytype dstMemoryType = CU_MEMORYTYPE_DEVICE;
    CUarray dstArray = nullptr;
};

struct DriverTable {
    CUresult (*cuModuleGetGlobal)(CUdeviceptr* address, std::size_t* bytes, CUmodule module, const char* name);
    CUresult (*cuMemcpy3DAsync)(const CUDA_MEMCPY3D* copy, CUstream stream);
    CUresult (*cuModuleGetTexRef)(CUtexref* texture, CUmodule module, const char* name);
    CUresult (*cuTexRefSetAddress2D)(CUtexref texture, const CUDA_ARRAY_DESCRIPTOR* descriptor, CUdeviceptr memory, std::size_t pitch);
    CUresult (*cuTexRefSetAddressMode)(CUtexref texture, std::int32_t dimension, CUaddress_mode mode);
    CUresult (*cuTexRefSetFilterMode)(CUtexref texture, CUfilter_mode mode);
    CUresult (*cuTexRefSetFlags)(CUtexref texture, std::uint32_t flags);
    CUresult (*cuTexRefSetArray)(CUtexref texture, CUarray array, std::uint32_t flags);
    CUresult (*cuTexRefSetFormat)(CUtexref texture, CUarray_format format, std::int32_t channels);
};

}  // namespace cuda
