// Binding device memory as a module's texture on every API kind of the CPU
// device: the CUDA calls and formats, the OpenCL image on the buffer or the
// copy, the host library's binding, and how CUDA failures are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/grading/textures/VxKGTexture.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxTrace.h"

namespace {

using namespace Tintora;
// Takes 16 bytes per pixel, which the pitches and byte counts in these tests build on.
constexpr moxmediatypes::PixelFormat kFloat = moxmediatypes::kPixelFormat_DeviceFloatA;

// A CUDA table that records each call over the device's own, and can fail
// the nth one.
struct SCall {
    // One recorded call. The two integers hold the arguments the tests compare, with addresses
    // converted to integers; the descriptor and pitch are filled for cuTexRefSetAddress2D alone.
    std::string name;
    i64 a = 0, b = 0;
    cuda::CUDA_ARRAY_DESCRIPTOR descriptor;
    std::size_t pitch = 0;
};
// The driver table holds plain function pointers, which can't carry an object, so the recorder's
// state is static and shared by the tests. A new rig clears the calls and failAt but not failWith,
// so a test that changes failWith has to put it back.
struct SCUDARecorder {
    static inline const cuda::DriverTable* real = nullptr;
    static inline std::vector<SCall> calls;
    static inline u32 failAt = 0;  // 1: the first call
    static inline cuda::CUresult failWith = cuda::CUDA_ERROR_INVALID_VALUE;
    // The call is stored before the count is compared, so a failing call is recorded too. With
    // failAt at 3, two calls succeed and the third returns failWith; 0 turns failing off. Clearing
    // the list restarts the count.
    static cuda::CUresult Note(SCall c) {
        calls.push_back(c);
        return failAt && calls.size() == failAt ? failWith : cuda::CUDA_SUCCESS;
    }
    static cuda::CUresult GetTexRef(cuda::CUtexref* t, cuda::CUmodule m, const char* n) {
        const cuda::CUresult r = Note({"cuModuleGetTexRef"});
        // Success is 0, so any other result returns at once and the device's own function is not
        // reached.
        return r ? r : real->cuModuleGetTexRef(t, m, n);
    }
    static cuda::CUresult SetAddress2D(cuda::CUtexref t, const cuda::CUDA_ARRAY_DESCRIPTOR* d, cuda::CUdeviceptr p, std::size_t pitch) {
        SCall c{"cuTexRefSetAddress2D", i64(p)};
        // The descriptor is copied by value, since the caller's one need not outlive the call.
        c.descriptor = *d;
        c.pitch = pitch;
        const cuda::CUresult r = Note(c);
        return r ? r : real->cuTexRefSetAddress2D(t, d, p, pitch);
    }
    static cuda::CUresult SetAddressMode(cuda::CUtexref t, i32 dim, cuda::CUaddress_mode m) {
        const cuda::CUresult r = Note({"cuTexRefSetAddressMode", dim, m});
        return r ? r : real->cuTexRefSetAddressMode(t, dim, m);
    }
    static cuda::CUresult SetFilterMode(cuda::CUtexref t, cuda::CUfilter_mode m) {
        const cuda::CUresult r = Note({"cuTexRefSetFilterMode", m});
        return r ? r : real->cuTexRefSetFilterMode(t, m);
    }
    static cuda::CUresult SetFlags(cuda::CUtexref t, u32 f) {
        const cuda::CUresult r = Note({"cuTexRefSetFlags", f});
        return r ? r : real->cuTexRefSetFlags(t, f);
    }
    static cuda::CUresult SetArray(cuda::CUtexref t, cuda::CUarray a, u32 f) {
        const cuda::CUresult r = Note({"cuTexRefSetArray", i64(reinterpret_cast<std::uintptr_t>(a)), f});
        return r ? r : real->cuTexRefSetArray(t, a, f);
    }
    static cuda::CUresult SetFormat(cuda::CUtexref t, cuda::CUarray_format f, i32 channels) {
        const cuda::CUresult r = Note({"cuTexRefSetFormat", f, channels});
        return r ? r : real->cuTexRefSetFormat(t, f, channels);
    }
};

// A CUDA device whose seven texture calls go through the recorder, while the rest of the table
// stays the device's own. The device is handed a pointer to the table member, so a rig must stay
// where it was built.
struct SCUDARig {
    KG::DeviceRef device = std::make_shared<KG::Device>();
    cuda::DriverTable table;
    void* memory;
    SCUDARig() {
        device->SetAPI(0);
        KG::RegisterModuleGlobal("LUTModule", "inColorConvertParams", 64);
        // The device's own table has to be taken before the override below. Taken later, the
        // recorder's functions would forward to themselves.
        SCUDARecorder::real = &device->GetCUDADriver();
        table = *SCUDARecorder::real;
        table.cuModuleGetTexRef = &SCUDARecorder::GetTexRef;
        table.cuTexRefSetAddress2D = &SCUDARecorder::SetAddress2D;
        table.cuTexRefSetAddressMode = &SCUDARecorder::SetAddressMode;
        table.cuTexRefSetFilterMode = &SCUDARecorder::SetFilterMode;
        table.cuTexRefSetFlags = &SCUDARecorder::SetFlags;
        table.cuTexRefSetArray = &SCUDARecorder::SetArray;
        table.cuTexRefSetFormat = &SCUDARecorder::SetFormat;
        device->SetCUDADriver(&table);
        SCUDARecorder::calls.clear();
        SCUDARecorder::failAt = 0;
        memory = device->GetDeviceMemoryAllocator()->Allocate(1 << 16, 0, 0);
    }
    // Takes the table away from the device before the member it points to is destroyed; the device
    // may be shared and outlive the rig.
    ~SCUDARig() { device->SetCUDADriver(nullptr); }
    // Binds an image 8 pixels wide with depth 0. A pitch of 0 asks for packed rows, which are 8 x
    // 16 = 128 bytes in the float format.
    bool Bind(KG::TextureRef& t, moxmediatypes::PixelFormat f, bool array, u32 pitch = 0, u32 height = 4) {
        return bVxLoadAndBindKGTexture(t, device, "LUTModule", "texture1_2D", memory, pitch, 8, height, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                       cuda::CU_TR_FILTER_MODE_LINEAR, f, array);
    }
};

std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const SCall& c : SCUDARecorder::calls) n.push_back(c.name);
    return n;
}

TEST(KGTextureBind, CUDACallsInOrder) {
    SCUDARig rig;
    KG::TextureRef t;
    // The array form: the memory pointer is passed on as the array handle, as the first checks
    // below show.
    ASSERT_TRUE(rig.Bind(t, kFloat, true));
    EXPECT_NE(t, nullptr);
    const std::vector<std::string> arrayCalls = {"cuModuleGetTexRef",      "cuTexRefSetArray",       "cuTexRefSetFlags",
                                                 "cuTexRefSetAddressMode", "cuTexRefSetAddressMode", "cuTexRefSetAddressMode",
                                                 "cuTexRefSetFilterMode",  "cuTexRefSetFormat"};
    EXPECT_EQ(Names(), arrayCalls);
    // Refers to the shared list itself, so its entries have to be checked before the list is
    // cleared for the second form.
    const auto& c = SCUDARecorder::calls;
    EXPECT_EQ(c[1].a, i64(reinterpret_cast<std::uintptr_t>(rig.memory)));
    EXPECT_EQ(c[1].b, i64(cuda::CU_TRSA_OVERRIDE_FORMAT));
    EXPECT_EQ(c[2].a, i64(cuda::CU_TRSF_NORMALIZED_COORDINATES));
    // All three dimensions get the address mode, even though the image has just two.
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(c[3 + d].a, d);
        EXPECT_EQ(c[3 + d].b, cuda::CU_TR_ADDRESS_MODE_CLAMP);
    }
    EXPECT_EQ(c[6].a, cuda::CU_TR_FILTER_MODE_LINEAR);

    // Memory: no array calls, then the 2-D address with the packed pitch.
    SCUDARecorder::calls.clear();
    // The same reference is bound again as plain memory, with pitch and height both 0 to reach the
    // two defaults checked at the end.
    ASSERT_TRUE(rig.Bind(t, kFloat, false, 0, 0));
    const std::vector<std::string> memoryCalls = {"cuModuleGetTexRef",      "cuTexRefSetAddressMode", "cuTexRefSetAddressMode",
                                                  "cuTexRefSetAddressMode", "cuTexRefSetFilterMode",  "cuTexRefSetFormat",
                                                  "cuTexRefSetAddress2D"};
    EXPECT_EQ(Names(), memoryCalls);
    const SCall& a = SCUDARecorder::calls.back();
    EXPECT_EQ(a.a, i64(reinterpret_cast<std::uintptr_t>(rig.memory)));
    EXPECT_EQ(a.pitch, 8u * 16);  // bytes per pixel x width
    EXPECT_EQ(a.descriptor.Width, 8u);
    EXPECT_EQ(a.descriptor.Height, 1u);  // height 0 counts as 1
}

// The format is derived from single bits of the 64-bit word, so the cases build words bit by bit
// and then add two of the host's own formats.
TEST(KGTextureBind, CUDAFormatsFromThePixelFormatWord) {
    struct SCase {
        u64 word;
        cuda::CUarray_format descriptor, reference;
        u32 channels;
    };
    // Puts the size code in bits 33 to 35, the float flag in bit 36 and two further flags in bits
    // 43 and 44, over a low half that is the same in these cases. For example, w(3, true) has the
    // upper half (3 << 1) | (1 << 4) = 0x16.
    auto w = [](u32 size, bool fl, bool b43 = false, bool b44 = false) {
        return (u64(size) << 33) | (u64(fl) << 36) | (u64(b43) << 43) | (u64(b44) << 44) | 0x41444340u;
    };
    // A half-float image keeps HALF in its descriptor while the reference is set to FLOAT. Integer
    // size codes 0, 3 and 5 give 8, 16 and 32 bits, and codes 1 and 7 fall back to float. Either
    // of bits 43 and 44 reduces four channels to one.
    const SCase cases[] = {
        {w(3, true), cuda::CU_AD_FORMAT_HALF, cuda::CU_AD_FORMAT_FLOAT, 4},
        {w(5, true), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 4},
        {w(0, true), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 4},
        {w(0, false), cuda::CU_AD_FORMAT_UNSIGNED_INT8, cuda::CU_AD_FORMAT_UNSIGNED_INT8, 4},
        {w(3, false), cuda::CU_AD_FORMAT_UNSIGNED_INT16, cuda::CU_AD_FORMAT_UNSIGNED_INT16, 4},
        {w(5, false), cuda::CU_AD_FORMAT_UNSIGNED_INT32, cuda::CU_AD_FORMAT_UNSIGNED_INT32, 4},
        {w(1, false), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 4},
        {w(7, false), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 4},
        {w(0, false, true), cuda::CU_AD_FORMAT_UNSIGNED_INT8, cuda::CU_AD_FORMAT_UNSIGNED_INT8, 1},
        {w(3, true, false, true), cuda::CU_AD_FORMAT_HALF, cuda::CU_AD_FORMAT_FLOAT, 1},
        {w(5, true, true, true), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 1},
        // The host's own device formats.
        {PixelFormatValue(moxmediatypes::kPixelFormat_DeviceHalfA), cuda::CU_AD_FORMAT_HALF, cuda::CU_AD_FORMAT_FLOAT, 4},
        {PixelFormatValue(kFloat), cuda::CU_AD_FORMAT_FLOAT, cuda::CU_AD_FORMAT_FLOAT, 4},
    };
    SCUDARig rig;
    for (const SCase& c : cases) {
        // Cleared for each case so that the fixed positions 5 and 6 below mean the format call and
        // the address call.
        SCUDARecorder::calls.clear();
        KG::TextureRef t;
        // The word is split into its lower and upper 32 bits, in that order.
        const moxmediatypes::PixelFormat f{u32(c.word), u32(c.word >> 32)};
        // A given pitch is passed on as it is: 256 arrives, not the packed 128.
        ASSERT_TRUE(rig.Bind(t, f, false, 256)) << std::hex << c.word;
        const auto& calls = SCUDARecorder::calls;
        ASSERT_EQ(calls.size(), 7u);
        EXPECT_EQ(calls[5].a, c.reference) << std::hex << c.word;
        EXPECT_EQ(calls[5].b, i64(c.channels)) << std::hex << c.word;
        EXPECT_EQ(calls[6].descriptor.Format, c.descriptor) << std::hex << c.word;
        EXPECT_EQ(calls[6].descriptor.NumChannels, c.channels) << std::hex << c.word;
        EXPECT_EQ(calls[6].pitch, 256u);
    }
}

TEST(KGTextureBind, CUDAFailuresAreReported) {
    SCUDARig rig;
    moxcore::logging::LogCapture logs;
    moxcore::debug::SetTraceLevel("KG.CUDAError", 5);
    std::vector<moxcore::debug::AssertReport> asserts;
    // The sink writes to a local vector by reference, so the previous sink has to be back in place
    // before this test ends.
    auto previous = moxcore::debug::SetAssertSink([&asserts](const moxcore::debug::AssertReport& r) { asserts.push_back(r); });
    // Every step of the array form: the texture-reference fetch, the seven
    // settings, each named as the messages name them.
    for (u32 step = 1; step <= 8; ++step) {
        moxcore::debug::TraceCapture traces;
        SCUDARecorder::calls.clear();
        SCUDARecorder::failAt = step;
        KG::TextureRef t;
        EXPECT_FALSE(rig.Bind(t, kFloat, true)) << step;
        EXPECT_EQ(t, nullptr);
        // Binding stops at the first failure: if the third call fails, exactly three were made.
        EXPECT_EQ(SCUDARecorder::calls.size(), step);
        // A failed fetch is reported under the name of the CUDA call, while the seven settings
        // share the name of the binding function.
        const char* call = step == 1 ? "cuModuleGetTexRef" : "bVxLoadAndBindKGTexture";
        const std::string detail = KG::GetCUDAErrorMessage(cuda::CUDA_ERROR_INVALID_VALUE, call);
        const auto lines = traces.GetLines();
        ASSERT_EQ(lines.size(), 1u) << step;
        EXPECT_EQ(lines[0].category, "KG.CUDAError");
        EXPECT_EQ(lines[0].message, "CUDA Error: result: CUDA_ERROR_INVALID_VALUE, detail: " + detail + "\r\n");
        // The asserts add up over the loop, one per step, whereas the trace capture is new in each
        // turn and so holds a single line.
        ASSERT_EQ(asserts.size(), step);
        EXPECT_EQ(asserts.back().condition, "!KG::GetCUDAErrorNeedsAssert(cuResult)");
        EXPECT_EQ(asserts.back().message, detail);
    }
    const auto messages = logs.GetMessages();
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0].category, "KG.CUDAError");
    EXPECT_EQ(messages[0].message, "CUDA Error");
    ASSERT_EQ(messages[0].fields.size(), 2u);
    EXPECT_EQ(messages[0].fields[0].name, "result");
    EXPECT_EQ(messages[0].fields[1].name, "detail");
    // The address of the memory form.
    SCUDARecorder::failAt = 7;
    SCUDARecorder::calls.clear();
    KG::TextureRef t;
    {
        moxcore::debug::TraceCapture traces;
        EXPECT_FALSE(rig.Bind(t, kFloat, false));
        ASSERT_EQ(traces.GetLines().size(), 1u);
        EXPECT_NE(traces.GetLines()[0].message.find("cuTexRefSetAddress2D failed"), std::string::npos);
    }
    // A symbol that is not found is logged but not asserted; without the
    // host's log request only the trace remains.
    SCUDARecorder::calls.clear();
    // The texture-reference fetch fails this time, with the one error code in this test that must
    // not raise an assert.
    SCUDARecorder::failAt = 1;
    SCUDARecorder::failWith = cuda::CUDA_ERROR_NOT_FOUND;
    KG::SetCUDAErrorNeedsLog(false);
    const size_t before = asserts.size();
    {
        moxcore::debug::TraceCapture traces;
        EXPECT_FALSE(rig.Bind(t, kFloat, true));
        EXPECT_EQ(traces.GetLines().size(), 1u);
    }
    EXPECT_EQ(asserts.size(), before);
    // Still the eight steps and the memory form: with logging switched off, the last failure has
    // added nothing.
    EXPECT_EQ(logs.GetMessages().size(), 9u);
    // The log switch, the failure code, the sink and the trace level all outlive the test, so each
    // is put back for the tests that follow.
    KG::SetCUDAErrorNeedsLog(true);
    SCUDARecorder::failWith = cuda::CUDA_ERROR_INVALID_VALUE;
    moxcore::debug::SetAssertSink(previous);
    moxcore::debug::ClearTraceLevel("KG.CUDAError");
}

// OpenCL: the device's extension list and pitch alignment through a table
// over the device's own.
struct SCLRig {
    // Static for the same reason as the CUDA recorder: Info is reached through a plain function
    // pointer. Set the extensions and alignment after building a rig, because the previous rig's
    // destructor resets them.
    static inline const opencl::DriverTable* real = nullptr;
    static inline const char* extensions = "cl_khr_image2d_from_buffer";
    static inline opencl::cl_uint alignment = 64;
    // Answers two queries from the rig's own values and hands the others to the device's own
    // function.
    static opencl::cl_int Info(opencl::cl_device_id d, opencl::cl_uint name, std::size_t bytes, void* value, std::size_t* written) {
        if (name == opencl::CL_DEVICE_EXTENSIONS) {
            // Supports the usual OpenCL pair of calls: first the size with a null value, then the
            // text itself. The size counts the terminating zero, and no more bytes are copied than
            // the caller has room for.
            const std::size_t need = std::strlen(extensions) + 1;
            if (written) *written = need;
            if (value) std::memcpy(value, extensions, std::min(need, bytes));
            return opencl::CL_SUCCESS;
        }
        if (name == opencl::CL_DEVICE_IMAGE_PITCH_ALIGNMENT) {
            // An alignment of 0 plays a device that does not know this query.
            if (!alignment) return opencl::CL_INVALID_VALUE;  // the default then
            std::memcpy(value, &alignment, sizeof alignment);
            return opencl::CL_SUCCESS;
        }
        return real->clGetDeviceInfo(d, name, bytes, value, written);
    }
    KG::DeviceRef device = std::make_shared<KG::Device>();
    opencl::DriverTable table;
    u8* memory;
    SCLRig() {
        device->SetAPI(1);
        real = &device->GetOpenCLDriver();
        table = *real;
        table.clGetDeviceInfo = &Info;
        device->SetOpenCLDriver(&table);
        memory = static_cast<u8*>(device->GetDeviceMemoryAllocator()->Allocate(1 << 18, 0, 0));
        // Fills the memory with a pattern in which neighbouring bytes differ, so that copied
        // texels can be compared with it: byte 37 holds 259 modulo 256, which is 3.
        for (u32 i = 0; i < (1u << 18); ++i) memory[i] = u8(i * 7);
    }
    // Unhooks the table while it still exists, then restores the shared values and removes the
    // debug entry, so one case can't influence the next.
    ~SCLRig() {
        device->SetOpenCLDriver(nullptr);
        extensions = "cl_khr_image2d_from_buffer";
        alignment = 64;
        moxcore::debug::DebugDatabase::Instance().RemoveEntry("KG.disable_cl_khr_image2d_from_buffer");
    }
};

TEST(KGTextureBind, OpenCLImageOnTheBufferOrACopy) {
    struct SCase {
        const char* extensions;
        const char* debugEntry;  // null: none
        opencl::cl_uint alignment;
        u32 pitch;
        bool onBuffer;
    };
    // The image lies on the buffer if the extension is listed as a whole name, the debug entry
    // does not disable it, and the pitch is a multiple of the alignment. That alignment counts
    // pixels, so 64 means 64 x 16 = 1024 bytes: 2048 fits and 1040 leaves 16 over. The default of
    // 256 gives 4096 bytes.
    const SCase cases[] = {
        {"cl_khr_image2d_from_buffer", nullptr, 64, 1024, true},
        {"cl_khr_fp16 cl_khr_image2d_from_buffer", "false", 64, 2048, true},
        {"cl_khr_fp16", nullptr, 64, 1024, false},
        {"cl_khr_image2d_from_buffer_x", nullptr, 64, 1024, false},
        {"cl_khr_image2d_from_buffer", "true", 64, 1024, false},
        {"cl_khr_image2d_from_buffer", nullptr, 64, 1040, false},  // not a multiple of 64 x 16
        {"cl_khr_image2d_from_buffer", nullptr, 0, 1024, false},   // default alignment 256 x 16
        {"cl_khr_image2d_from_buffer", nullptr, 0, 4096, true},
    };
    for (const SCase& c : cases) {
        // A new device per case, so its call counts start again and the copy count below belongs
        // to this case alone.
        SCLRig rig;
        SCLRig::extensions = c.extensions;
        SCLRig::alignment = c.alignment;
        if (c.debugEntry) moxcore::debug::DebugDatabase::Instance().SetEntry("KG.disable_cl_khr_image2d_from_buffer", c.debugEntry);
        KG::TextureRef t;
        ASSERT_TRUE(bVxLoadAndBindKGTexture(t, rig.device, "m", "t", rig.memory, c.pitch, 16, 4, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                            cuda::CU_TR_FILTER_MODE_POINT, kFloat, false))
            << c.extensions << " " << c.pitch;
        ASSERT_NE(t, nullptr);
        // An equal address means that the texture shares the buffer's memory; a different one
        // means that it has storage of its own.
        EXPECT_EQ(t->memory == reinterpret_cast<KG::DeviceAddress>(rig.memory), c.onBuffer) << c.extensions << " " << c.pitch;
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyBufferToImage), c.onBuffer ? 0u : 1u);
        // Either way the texture reads the buffer's rows.
        const u8* texels = reinterpret_cast<const u8*>(t->memory);
        // Rows are located with the texture's own stride on one side and the buffer's pitch on the
        // other, since a copy may be laid out differently. 16 pixels of 16 bytes are compared per
        // row.
        for (u32 y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(texels + y * t->rowBytes, rig.memory + y * c.pitch, 16 * 16), 0) << y;
    }
}

TEST(KGTextureBind, OpenCL3DCopiesTheBox) {
    SCLRig rig;
    KG::TextureRef t;
    // A depth above 0 makes the image a box. Pitch 0 means packed rows, so the box takes 5 x 5 x 5
    // x 16 = 2000 bytes.
    ASSERT_TRUE(bVxLoadAndBindKGTexture(t, rig.device, "m", "t", rig.memory, 0, 5, 5, 5, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                        cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->depth, 5u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(t->memory), rig.memory, 5 * 5 * 5 * 16), 0);
    // A format with no image format, and a buffer too short for the box.
    EXPECT_FALSE(bVxLoadAndBindKGTexture(t, rig.device, "m", "t", rig.memory, 0, 5, 5, 5, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                         cuda::CU_TR_FILTER_MODE_LINEAR, moxmediatypes::kPixelFormat_BGRA_4444_8u, false));
    // The pointer lies 64 bytes before the end of the allocation, far short of the 2000 bytes
    // needed.
    EXPECT_FALSE(bVxLoadAndBindKGTexture(t, rig.device, "m", "t", rig.memory + (1 << 18) - 64, 0, 5, 5, 5, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                         cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
    // The reference held the box from the first bind, so a failed bind clears it instead of
    // leaving the old texture.
    EXPECT_EQ(t, nullptr);
}

TEST(KGTextureBind, HandleAPIsBindOnceAndOtherKindsNot) {
    // For these kinds the texture stands directly on the given memory, with a single device call
    // per bind. The depth decides which call it is: 17 takes the 3D one and 0 the flat one.
    for (i32 api : {2, 3, 4}) {
        auto device = std::make_shared<KG::Device>();
        device->SetAPI(api);
        // Exactly the size of the box: 17 x 17 x 17 x 16 = 78608 bytes.
        void* memory = device->GetDeviceMemoryAllocator()->Allocate(17 * 17 * 17 * 16, 0, 0);
        KG::TextureRef t;
        ASSERT_TRUE(bVxLoadAndBindKGTexture(t, device, "m", "t", memory, 0, 17, 17, 17, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                            cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, true));
        EXPECT_EQ(device->GetCallCount(KG::Op::Bind3DTexture), 1u);
        EXPECT_EQ(device->GetCallCount(KG::Op::BindTexture), 0u);
        EXPECT_EQ(t->memory, reinterpret_cast<KG::DeviceAddress>(memory));
        EXPECT_EQ(t->depth, 17u);
        // The given pitch of 512 is kept although packed rows would need just 17 x 16 = 272, and
        // height 0 counts as 1.
        ASSERT_TRUE(bVxLoadAndBindKGTexture(t, device, "m", "t", memory, 512, 17, 0, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                            cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
        EXPECT_EQ(device->GetCallCount(KG::Op::BindTexture), 1u);
        EXPECT_EQ(t->height, 1u);
        EXPECT_EQ(t->rowBytes, 512u);
        // Past the allocation: refused by the device, no texture.
        EXPECT_FALSE(bVxLoadAndBindKGTexture(t, device, "m", "t", memory, 0, 18, 17, 17, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                             cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
        EXPECT_EQ(t, nullptr);
    }
    // Kinds outside 0 to 4 have no way to bind, so the call fails before it reaches the device.
    for (i32 api : {-1, 5, 99}) {
        auto device = std::make_shared<KG::Device>();
        device->SetAPI(api);
        void* memory = device->GetDeviceMemoryAllocator()->Allocate(1024, 0, 0);
        KG::TextureRef t;
        EXPECT_FALSE(bVxLoadAndBindKGTexture(t, device, "m", "t", memory, 0, 4, 4, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                             cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false))
            << api;
        EXPECT_EQ(device->GetCallCount(KG::Op::BindTexture), 0u);
    }
    KG::TextureRef t;
    // A missing device gives false as well, so callers may pass a null one without checking first.
    EXPECT_FALSE(bVxLoadAndBindKGTexture(t, nullptr, "m", "t", nullptr, 0, 4, 4, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                         cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
    // A packed pitch past 32 bits is refused, not wrapped.
    auto device = std::make_shared<KG::Device>();
    // The packed pitch would be 0x10000000 x 16 = 2^32 bytes, which cut to 32 bits becomes 0. The
    // count below shows that the refusal comes before any bind call.
    EXPECT_FALSE(bVxLoadAndBindKGTexture(t, device, "m", "t", nullptr, 0, 0x10000000u, 1, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP,
                                         cuda::CU_TR_FILTER_MODE_LINEAR, kFloat, false));
    EXPECT_EQ(device->GetCallCount(KG::Op::BindTexture), 0u);
}

}  // namespace
