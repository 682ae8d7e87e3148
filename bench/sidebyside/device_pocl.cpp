// The CPU device's launch of the c x g kernel (RGBA f32 times a gain,
// through the row-band runner on all cores) beside the same kernel in
// OpenCL C on PoCL's CPU device (enqueue plus clFinish, its own threads),
// at 64x64 and 1920x1080. Both outputs must be equal to the bit before
// anything is timed. Goals: at most 0.05 of PoCL at 64x64, at most 1.0 at
// 1920x1080. The copy column is a plain copy of the frame.
#include <cstring>
#include <string>
#include <vector>

#include "DeviceColorGain.h"
#include "SideBySide.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/gpuengine/VxDeviceEngine.h"

// After the device stand-in's headers: the real header's macros spell the
// names its OpenCL table uses.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

namespace {

using namespace vxside;

const char* kSource = R"(
__kernel void ColorGain(__global float4* dst, __global const float4* src, float4 gain, int width, int height) {
    const int x = get_global_id(0), y = get_global_id(1);
    if (x < width && y < height) dst[y * width + x] = src[y * width + x] * gain;
}
)";

// One PoCL CPU device, its queue, the kernel and the two buffers.
struct SPocl {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    cl_mem src = nullptr, dst = nullptr;
    size_t global[2] = {};
    std::string error;

    SPocl(const float* pixels, u32 w, u32 h, const float gain[4]) {
        cl_uint platforms = 0;
        cl_platform_id ids[8];
        if (clGetPlatformIDs(8, ids, &platforms) != CL_SUCCESS || !platforms) {
            error = "no OpenCL platform";
            return;
        }
        cl_device_id device = nullptr;
        for (cl_uint i = 0; i < platforms && !device; ++i) clGetDeviceIDs(ids[i], CL_DEVICE_TYPE_CPU, 1, &device, nullptr);
        if (!device) {
            error = "no OpenCL CPU device";
            return;
        }
        cl_int r = 0;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &r);
        queue = clCreateCommandQueue(context, device, 0, &r);
        program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &r);
        if (clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
            error = "build failed";
            return;
        }
        kernel = clCreateKernel(program, "ColorGain", &r);
        const size_t bytes = size_t(w) * h * 16;
        src = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, const_cast<float*>(pixels), &r);
        dst = clCreateBuffer(context, CL_MEM_WRITE_ONLY, bytes, nullptr, &r);
        const cl_int width = cl_int(w), height = cl_int(h);
        cl_float4 g;
        std::memcpy(&g, gain, 16);
        clSetKernelArg(kernel, 0, sizeof dst, &dst);
        clSetKernelArg(kernel, 1, sizeof src, &src);
        clSetKernelArg(kernel, 2, sizeof g, &g);
        clSetKernelArg(kernel, 3, sizeof width, &width);
        clSetKernelArg(kernel, 4, sizeof height, &height);
        global[0] = (w + 15) / 16 * 16;
        global[1] = (h + 15) / 16 * 16;
    }
    ~SPocl() {
        if (dst) clReleaseMemObject(dst);
        if (src) clReleaseMemObject(src);
        if (kernel) clReleaseKernel(kernel);
        if (program) clReleaseProgram(program);
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
    void Run() {
        const size_t local[2] = {16, 16};
        clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
        clFinish(queue);
    }
    void Read(float* out, size_t bytes) { clEnqueueReadBuffer(queue, dst, CL_TRUE, 0, bytes, out, 0, nullptr, nullptr); }
};

void BM_ColorGainPocl(benchmark::State& state) {
    VxInstallDeviceEngine();
    CVxRowBands::SetBandCount(0);
    const u32 w = u32(state.range(0)), h = u32(state.range(1));
    vxbench::SColorGainRig rig(w, h);
    SPocl pocl(rig.src, w, h, rig.gain);
    if (!pocl.error.empty()) {
        state.SkipWithError(pocl.error.c_str());
        return;
    }
    const size_t floats = size_t(w) * h * 4;
    std::vector<float> theirs(floats), copy(floats);
    // Small frames are timed in batches so that the clock does not dominate.
    const int batch = w * h <= 4096 ? 200 : 4;
    SRow row{"c x g device kernel (CPU device launch)",
             std::to_string(w) + "x" + std::to_string(h) + " RGBA f32 x " + std::to_string(batch),
             CVxRowBands::PlanFrame(h, 0, u32(std::min<u64>(h, (16384 + w - 1) / w))).uCount, "PoCL CPU device, enqueue + clFinish",
             "floats exact"};
    RunJob(
        state, row,
        [&] {
            rig.Launch();
            pocl.Run();
            pocl.Read(theirs.data(), floats * 4);
            return Agreed(state, Compare(rig.dst, theirs.data(), floats, 0.0), 0.0, "floats");
        },
        [&] {
            for (int i = 0; i < batch; ++i) rig.Launch();
        },
        [&] {
            for (int i = 0; i < batch; ++i) pocl.Run();
        },
        [&] {
            for (int i = 0; i < batch; ++i) std::memcpy(copy.data(), rig.src, floats * 4);
        });
}
BENCHMARK(BM_ColorGainPocl)->Args({64, 64})->Args({1920, 1080})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
