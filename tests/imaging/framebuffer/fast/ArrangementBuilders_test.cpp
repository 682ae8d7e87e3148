// Golden table of the arrangement, mirror, invert, clamp, statistics and
// mosaic builders: for each argument set and forced feature set, the chosen
// kernel, units, kind, flags and parameter bytes. The named results of the
// invert and clamp recipes are checked by running them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/Planes.h"
#include "support/FeatureSets.h"

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

using namespace vxtest;

// Expected image of a recipe's parameter bytes: 256 bytes seen as 16 slots of 16 bytes. Everything
// starts at zero and the golden test compares all 16 slots, so a row names only the bytes it
// expects to be set, and a stray nonzero byte elsewhere still fails.
struct Area {
    u8 b[256] = {};
    // Copies n bytes to the start of a slot. n may exceed 16 and run into the following slots, as
    // the 32-byte lane table does; a source shorter than 16 bytes must pass its own n, or the copy
    // reads past its end. Neither the slot nor n is range checked.
    Area& Bytes(int slot, const void* p, size_t n = 16) {
        std::memcpy(b + 16 * slot, p, n);
        return *this;
    }
    // Repeats v across exactly one slot, so sizeof(T) has to divide 16: a u16 is written eight
    // times, a u64 twice. Returning the object lets calls be chained over several slots.
    template <class T>
    Area& Fill(int slot, T v) {
        for (size_t i = 0; i < 16 / sizeof(T); ++i) std::memcpy(b + 16 * slot + sizeof(T) * i, &v, sizeof(T));
        return *this;
    }
};

using K6 = std::vector<PFVxOpKernel>;  // kernel per set; empty: no recipe on any set

// One table row. Index s in the kernel list belongs to the feature set made by MakeSet(s), so a
// non-empty list needs one entry for each set. Where no recipe is expected, the units, kind, flags
// and area are not looked at and may hold fillers.
struct Golden {
    std::string what;
    // The builder returns a raw pointer that the caller owns; the golden test puts it straight
    // into a unique_ptr.
    std::function<Recipe*(const CVxCPUInfo&)> make;
    K6 kernel;  // null entries: no recipe on that set
    u32 in, out, kind;
    // Compared as six raw bytes, so it must hold at least six entries.
    std::vector<u8> flags;
    // Takes the expected kernel because the parameter layout depends on it: one argument set can
    // need a shuffle mask for one build and nothing for another.
    std::function<Area(PFVxOpKernel)> area;  // from the chosen kernel
};

Area None(PFVxOpKernel) { return {}; }

// Selects byte 1 of each four-byte pixel.
const u8 kChannel1Mask8[16] = {0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0};
const u8 kAllOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Selects only the first four bytes, which is the first float of a four-float pixel.
const u8 kChannel0MaskF[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<Golden> Table() {
    std::vector<Golden> t;
    // The horizontal mirror rows expect bytes 1 and 2 of the flags set; the other rows, vertical
    // mirror included, expect all six clear.
    const std::vector<u8> none = {0, 0, 0, 0, 0, 0}, inPlace = {0, 1, 1, 0, 0, 0};
    // Mirror: pixel sizes 1 (8-bit planar), 2 (half planar), 4, 8, 16.
    auto bytePattern = [](u32 p) {
        return [p](PFVxOpKernel k) {
            Area a;
            // Only the shuffle kernel reads a pattern; the SSE2 kernels expect a zero area. For p
            // = 1 the pattern is 15, 14, ... 0. For p = 2 it is 14, 15, 12, 13, ... 0, 1, which
            // reverses the two-byte pixels but keeps the byte order inside each one.
            if (k == VxMirrorRowBytes_SSSE3)
                for (u32 i = 0; i < 16; ++i) a.b[i] = u8(p == 1 ? 15 - i : 14 - 2 * (i / 2) + (i & 1));
            return a;
        };
    };
    // One shuffle kernel serves both planar sizes from the second set on, so for those sets only
    // the pattern bytes tell the 8-bit row from the half row.
    const PFVxOpKernel b = VxMirrorRowBytes_SSSE3;
    t.push_back({"mirror 8-bit planar",
                 [](auto& c) { return poMakeMirrorOp(1, true, false, c); },
                 {VxMirrorRow8_SSE2, b, b, b, b, b},
                 4,
                 4,
                 0,
                 inPlace,
                 bytePattern(1)});
    t.push_back({"mirror half planar",
                 [](auto& c) { return poMakeMirrorOp(3, true, false, c); },
                 {VxMirrorRow16_SSE2, b, b, b, b, b},
                 4,
                 4,
                 0,
                 inPlace,
                 bytePattern(2)});
    // Interleaved pixels are moved whole, here as 32-bit groups, so the SSE2 kernel is expected on
    // every set and no pattern is stored.
    t.push_back({"mirror 8-bit interleaved", [](auto& c) { return poMakeMirrorOp(1, false, false, c); }, K6(6, VxMirrorRow32_SSE2), 4, 4, 0,
                 inPlace, None});
    t.push_back({"mirror 16-bit interleaved", [](auto& c) { return poMakeMirrorOp(10, false, false, c); }, K6(6, VxMirrorRow64_SSE2), 4, 4,
                 0, inPlace, None});
    t.push_back({"mirror float interleaved", [](auto& c) { return poMakeMirrorOp(2, false, false, c); }, K6(6, VxMirrorRow128_SSE2), 8, 8,
                 0, inPlace, None});
    t.push_back({"mirror vertical",
                 [](auto& c) { return poMakeMirrorOp(2, true, true, c); },
                 {VxSwapRows_SSE2, VxSwapRows_SSE2, VxSwapRows_SSE2, VxSwapRows_AVX, VxSwapRows_AVX, VxSwapRows_AVX512},
                 4,
                 4,
                 0,
                 none,
                 None});
    // An unsupported type must give a null recipe on every set. The empty kernel list says so, and
    // the zeros after it are fillers.
    t.push_back({"mirror type 13", [](auto& c) { return poMakeMirrorOp(13, false, false, c); }, {}, 0, 0, 0, none, None});

    // Statistics.
    t.push_back({"min/max float",
                 [](auto& c) { return poMakeMinMaxOp(2, c); },
                 {VxMinMaxF32_SSE2, VxMinMaxF32_SSE2, VxMinMaxF32_SSE2, VxMinMaxF32_AVX, VxMinMaxF32_AVX, VxMinMaxF32_AVX512},
                 8,
                 8,
                 1,
                 none,
                 None});
    // The first four sets expect no recipe at all: the half builds start with F16C, and there is
    // no SSE2 fallback. The min/max rows are also the only ones that expect kind 1.
    t.push_back({"min/max half",
                 [](auto& c) { return poMakeMinMaxOp(3, c); },
                 {nullptr, nullptr, nullptr, nullptr, VxMinMaxF16_F16C, VxMinMaxF16_AVX512},
                 4,
                 4,
                 1,
                 none,
                 None});
    t.push_back({"min/max 16-bit", [](auto& c) { return poMakeMinMaxOp(4, c); }, {}, 0, 0, 0, none, None});

    // Clamp: each channel's bounds at the position that holds it.
    auto clamp8 = [](const u8 lo[4], const u8 hi[4]) {
        // Slot 0 holds the lower bounds and slot 1 the upper ones, each as the same four-byte
        // pixel repeated four times.
        Area a;
        for (u32 px = 0; px < 4; ++px) {
            std::memcpy(a.b + 4 * px, lo, 4);
            std::memcpy(a.b + 16 + 4 * px, hi, 4);
        }
        return a;
    };
    const K6 c8 = {VxClampU8_SSE2, VxClampU8_SSE2, VxClampU8_SSE2, VxClampU8_SSE2, VxClampU8_AVX2, VxClampU8_AVX512BW};
    t.push_back({"clamp 8-bit order 1, channel 0 at 0.5", [](auto& c) { return poMakeClampOp(1, 1, 0.5f, 0.5f, 0, 1, 0, 1, 0, 1, c); }, c8,
                 4, 4, 0, none,
                 [clamp8](PFVxOpKernel) {
                     // Bounds are scaled by 255 and truncated: 0.5 gives 127.5 and is stored as
                     // 127, not 128. Equal bounds pin channel 0 to that value.
                     const u8 lo[4] = {127, 0, 0, 0}, hi[4] = {127, 255, 255, 255};
                     return clamp8(lo, hi);
                 }});
    // Order 4 stores channels (2, 0, 1, 3): a non-involutive order.
    t.push_back({"clamp 8-bit order 4, low above high",
                 [](auto& c) { return poMakeClampOp(1, 4, 0.8f, 0.2f, 0.1f, 0.3f, 0.4f, 1.0f, -1.0f, 2.0f, c); }, c8, 4, 4, 0, none,
                 [clamp8](PFVxOpKernel) {
                     // Channel 2 comes first (0.4 gives 102), then channel 0 (0.8 gives 204),
                     // channel 1 (0.1 gives 25.5, stored as 25) and channel 3 (-1 is limited to
                     // 0). Using the inverse order by mistake would give 25, 102, 204 instead,
                     // which is why an order that is not its own inverse is tested.
                     const u8 lo[4] = {102, 204, 25, 0}, hi[4] = {255, 51, 76, 255};
                     // The crossed pair of channel 0 stays as given, lower 204 and upper 51,
                     // without being swapped. The bound 2.0 is limited to 255.
                     return clamp8(lo, hi);
                 }});
    // Unlike the byte clamp, this list changes at the third set, because unsigned 16-bit minimum
    // and maximum instructions arrive with SSE4.1. The AVX set keeps that build, since 256-bit
    // integer operations need AVX2.
    const K6 c16 = {VxClampU16_SSE2, VxClampU16_SSE2, VxClampU16_SSE41, VxClampU16_SSE41, VxClampU16_AVX2, VxClampU16_AVX512BW};
    t.push_back({"clamp type 10 order 6", [](auto& c) { return poMakeClampOp(10, 6, 0.5f, 1, 0, 0.25f, 0, 1, 0.1f, 0.9f, c); }, c16, 4, 4,
                 0, none,
                 [](PFVxOpKernel) {
                     Area a;
                     // Type 10 scales by 1023 and truncates: 0.5 gives 511, 0.25 gives 255, 0.1
                     // gives 102 and 0.9 gives 920. Order 6 puts channel 2 first and channel 0
                     // third, so 511 lands at position 2.
                     const u16 lo[4] = {0, 0, 511, 102}, hi[4] = {1023, 255, 1023, 920};
                     // A pixel takes eight bytes here, so two copies fill a slot.
                     for (u32 px = 0; px < 2; ++px) {
                         std::memcpy(a.b + 8 * px, lo, 8);
                         std::memcpy(a.b + 16 + 8 * px, hi, 8);
                     }
                     return a;
                 }});
    t.push_back({"clamp float order 10",
                 [](auto& c) { return poMakeClampOp(2, 10, -1, 2, 0, 1, 0.25f, 0.5f, 3, 4, c); },
                 {VxClampF32_SSE2, VxClampF32_SSE2, VxClampF32_SSE2, VxClampF32_AVX, VxClampF32_AVX, VxClampF32_AVX512},
                 8,
                 8,
                 0,
                 none,
                 [](PFVxOpKernel) {
                     Area a;
                     // Float bounds are stored unscaled and are not limited to 0..1, so -1, 2, 3
                     // and 4 survive. Channel 3 moves to the front and the others shift up by one.
                     const f32 lo[4] = {3, -1, 0, 0.25f}, hi[4] = {4, 2, 1, 0.5f};  // order 10 is ARGB
                     a.Bytes(0, lo).Bytes(1, hi);
                     return a;
                 }});
    t.push_back({"clamp half order 1",
                 [](auto& c) { return poMakeClampOp(3, 1, 0, 1, 0, 1, 0, 1, 0, 0.5f, c); },
                 {nullptr, nullptr, nullptr, nullptr, VxClampF16_F16C, VxClampF16_AVX512},
                 4,
                 4,
                 0,
                 none,
                 [](PFVxOpKernel) {
                     Area a;
                     // The bounds of the half clamp are kept as 32-bit floats although the samples
                     // are 16-bit, so one pixel of bounds fills a slot.
                     const f32 lo[4] = {0, 0, 0, 0}, hi[4] = {1, 1, 1, 0.5f};
                     a.Bytes(0, lo).Bytes(1, hi);
                     return a;
                 }});
    t.push_back({"clamp type 12", [](auto& c) { return poMakeClampOp(12, 1, 0, 1, 0, 1, 0, 1, 0, 1, c); }, {}, 0, 0, 0, none, None});
    t.push_back({"clamp order 25", [](auto& c) { return poMakeClampOp(1, 25, 0, 1, 0, 1, 0, 1, 0, 1, c); }, {}, 0, 0, 0, none, None});

    // Planes.
    auto mask = [](const u8* m) { return [m](PFVxOpKernel k) { return k == nullptr ? Area{} : Area{}.Bytes(0, m); }; };
    // The SSE2 build needs no parameters, while the shuffle builds expect the split mask in slot 0
    // only, even for AVX2. The 4 to 1 unit ratio does not depend on the plane count: the
    // four-plane row has it too, and the two-plane float row has 8 to 2.
    t.push_back({"deinterleave 8-bit into 3",
                 [](auto& c) { return poMakeDeinterleaveOp(1, 3, c); },
                 {VxSplitPlanes3U8_SSE2, VxSplitPlanes3Shuffle_SSSE3, VxSplitPlanes3Shuffle_SSSE3, VxSplitPlanes3Shuffle_SSSE3,
                  VxSplitPlanes3Shuffle_AVX2, VxSplitPlanes3Shuffle_AVX2},
                 4,
                 1,
                 0,
                 none,
                 [mask](PFVxOpKernel k) { return k == VxSplitPlanes3U8_SSE2 ? Area{} : mask(kSplitMask8)(k); }});
    t.push_back({"deinterleave 16-bit, 5 acts as 4",
                 [](auto& c) { return poMakeDeinterleaveOp(5, 5, c); },
                 {VxSplitPlanes4U16_SSE2, VxSplitPlanes4Shuffle_SSSE3, VxSplitPlanes4Shuffle_SSSE3, VxSplitPlanes4Shuffle_SSSE3,
                  VxSplitPlanes4Shuffle_AVX2, VxSplitPlanes4Shuffle_AVX2},
                 4,
                 1,
                 0,
                 none,
                 [mask](PFVxOpKernel k) { return k == VxSplitPlanes4U16_SSE2 ? Area{} : mask(kSplitMask16)(k); }});
    t.push_back({"deinterleave float into 2",
                 [](auto& c) { return poMakeDeinterleaveOp(2, 2, c); },
                 {VxSplitPlanes2F32_SSE2, VxSplitPlanes2F32_SSE2, VxSplitPlanes2F32_SSE2, VxSplitPlanes2F32_AVX, VxSplitPlanes2F32_AVX,
                  VxSplitPlanes2F32_AVX512},
                 8,
                 2,
                 0,
                 none,
                 None});
    // Byte 0 is 16 and the rest of the slot stays zero. The explicit length of 1 matters, because
    // the default of 16 would read beyond the string literal. The row with a constant fourth
    // channel expects no parameters at all.
    t.push_back({"interleave 8-bit", [](auto& c) { return poMakeInterleaveOp(1, false, c); }, K6(6, VxInterleavePlanesU8_SSE2), 1, 4, 0,
                 none, [](PFVxOpKernel) { return Area{}.Fill<u8>(0, 0).Bytes(0, "\x10", 1); }});
    t.push_back({"interleave 16-bit, constant fourth", [](auto& c) { return poMakeInterleaveOp(4, true, c); },
                 K6(6, VxInterleavePlanesU16_SSE2), 1, 4, 0, none, None});
    // Byte 0 follows the chosen kernel: 32 for the AVX build and 16 for the SSE2 one.
    t.push_back({"interleave float",
                 [](auto& c) { return poMakeInterleaveOp(2, false, c); },
                 {VxInterleavePlanesF32_SSE2, VxInterleavePlanesF32_SSE2, VxInterleavePlanesF32_SSE2, VxInterleavePlanesF32_AVX,
                  VxInterleavePlanesF32_AVX, VxInterleavePlanesF32_AVX},
                 2,
                 8,
                 0,
                 none,
                 [](PFVxOpKernel k) { return Area{}.Bytes(0, k == VxInterleavePlanesF32_AVX ? "\x20" : "\x10", 1); }});
    const K6 sh = {VxExtractChannelU8_SSE2,       VxExtractChannelShuffle_SSSE3, VxExtractChannelShuffle_SSSE3,
                   VxExtractChannelShuffle_SSSE3, VxExtractChannelShuffle_AVX2,  VxExtractChannelShuffle_AVX2};
    t.push_back({"extract 8-bit position 3", [](auto& c) { return poMakeChannelExtractOp(1, 3, c); }, sh, 4, 1, 0, none,
                 [](PFVxOpKernel k) {
                     // The SSE2 build gets a bit shift, 8 bits times position 3, as a 64-bit
                     // count. The shuffle builds get a 16-byte mask taken from a table that
                     // advances four elements per position, hence the offset of 12.
                     const u64 shift = 24;
                     return k == VxExtractChannelU8_SSE2 ? Area{}.Bytes(0, &shift, 8) : Area{}.Bytes(0, kExtractMask8 + 12);
                 }});
    K6 sh16 = sh;
    // Only the SSE2 entry depends on the sample width; the shuffle kernels are shared and differ
    // just in their mask.
    sh16[0] = VxExtractChannelU16_SSE2;
    t.push_back({"extract 16-bit position 1", [](auto& c) { return poMakeChannelExtractOp(7, 1, c); }, sh16, 4, 1, 0, none,
                 [](PFVxOpKernel k) {
                     const u64 shift = 16;
                     return k == VxExtractChannelU16_SSE2 ? Area{}.Bytes(0, &shift, 8) : Area{}.Bytes(0, kExtractMask16 + 4);
                 }});
    t.push_back({"extract float position 2",
                 [](auto& c) { return poMakeChannelExtractOp(2, 2, c); },
                 {VxExtractChannel2F32_SSE2, VxExtractChannel2F32_SSE2, VxExtractChannel2F32_SSE2, VxExtractChannel2F32_SSE2,
                  VxExtractChannelF32_AVX2, VxExtractChannelF32_AVX512},
                 8,
                 2,
                 0,
                 none,
                 [](PFVxOpKernel k) {
                     if (k == VxExtractChannel2F32_SSE2) return Area{};
                     // The float indices of position 2 in eight consecutive pixels, 4 * i + 2.
                     // They take 32 bytes and so fill slots 0 and 1. The SSE2 kernel is specific
                     // to this position and needs none of them.
                     const u32 lanes[8] = {2, 6, 10, 14, 18, 22, 26, 30};
                     return Area{}.Bytes(0, lanes, 32);
                 }});
    // Positions run from 0 to 3, so 4 must be refused on every set.
    t.push_back({"extract position 4", [](auto& c) { return poMakeChannelExtractOp(2, 4, c); }, {}, 0, 0, 0, none, None});
    t.push_back(
        {"duplicate",
         [](auto& c) { return poMakeRowDuplicateOp(c); },
         {VxDuplicateRow_SSE2, VxDuplicateRow_SSE2, VxDuplicateRow_SSE2, VxDuplicateRow_AVX, VxDuplicateRow_AVX, VxDuplicateRow_AVX512},
         4,
         4,
         0,
         none,
         None});
    const K6 q8 = {VxBayerQuadToPlanesU8_SSE2, VxBayerQuadToPlanesU8_SSE2, VxBayerQuadToPlanesU8_SSE2,
                   VxBayerQuadToPlanesU8_SSE2, VxBayerQuadToPlanesU8_AVX2, VxBayerQuadToPlanesU8_AVX512BW};
    t.push_back({"quad split 8-bit", [](auto& c) { return poMakeQuadSplitOp(1, c); }, q8, 2, 1, 0, none, None});
    // Unlike the 8-bit split, the 16-bit kernels have no AVX-512 entry here, so the last set stays
    // with AVX2.
    t.push_back({"quad split 12-bit",
                 [](auto& c) { return poMakeQuadSplitOp(8, c); },
                 {VxBayerQuadToPlanesU16_SSE2, VxBayerQuadToPlanesU16_SSE2, VxBayerQuadToPlanesU16_SSE2, VxBayerQuadToPlanesU16_SSE2,
                  VxBayerQuadToPlanesU16_AVX2, VxBayerQuadToPlanesU16_AVX2},
                 2,
                 1,
                 0,
                 none,
                 None});
    // These types have no quad split on any set. The lambda captures type by value because it is
    // called long after the loop variable is gone.
    for (u32 type : {2u, 3u, 4u})
        t.push_back(
            {"quad split type " + std::to_string(type), [type](auto& c) { return poMakeQuadSplitOp(type, c); }, {}, 0, 0, 0, none, None});

    // Invert.
    const K6 vi = {VxInvertInt_SSE2, VxInvertInt_SSE2, VxInvertInt_SSE2, VxInvertInt_AVX, VxInvertInt_AVX, VxInvertInt_AVX512};
    t.push_back({"invert 8-bit channel 1", [](auto& c) { return poMakeInvertOp(1, kChannel1Mask8, c); }, vi, 4, 4, 0, none,
                 [](PFVxOpKernel) { return Area{}.Bytes(0, kChannel1Mask8); }});
    // The all-ones selection is cut down to the range of the type, 0x7FFF per word, so that 32767
    // inverts to 0 and the top bit is left alone.
    t.push_back({"invert type 5", [](auto& c) { return poMakeInvertOp(5, kAllOnes, c); }, vi, 4, 4, 0, none,
                 [](PFVxOpKernel) { return Area{}.Fill<u16>(0, 0x7FFF); }});
    t.push_back({"invert float channel 0",
                 [](auto& c) { return poMakeInvertOp(2, kChannel0MaskF, c); },
                 {VxInvertF32_SSE2, VxInvertF32_SSE2, VxInvertF32_SSE2, VxInvertF32_AVX, VxInvertF32_AVX, VxInvertF32_AVX512},
                 8,
                 8,
                 0,
                 none,
                 [](PFVxOpKernel) {
                     // Slot 0 selects the floats to invert, slot 1 is its complement for the
                     // floats to keep, and slot 2 holds the 1.0 they are subtracted from.
                     u8 keep[16];
                     for (int i = 0; i < 16; ++i) keep[i] = u8(~kChannel0MaskF[i]);
                     return Area{}.Bytes(0, kChannel0MaskF).Bytes(1, keep).Fill<f32>(2, 1.0f);
                 }});

    // Alternate merge (masks only for the masked builds).
    auto masks = [](u32 bytes) {
        return [bytes](PFVxOpKernel k) {
            Area a;
            // The blend builds choose their samples without parameters, so their area must stay
            // zero.
            if (k != VxMergeAlternateMasked_SSE2 && k != VxMergeAlternateMasked_AVX) return a;
            // Slot 0 covers the even samples and slot 1 the odd ones, each the complement of the
            // other. In little-endian order the word 0x00FF is the bytes FF 00, so it picks byte 0
            // of each pair. The wider sizes follow the same scheme.
            if (bytes == 1) return a.Fill<u16>(0, 0x00FF).Fill<u16>(1, 0xFF00);
            if (bytes == 2) return a.Fill<u32>(0, 0x0000FFFF).Fill<u32>(1, 0xFFFF0000);
            return a.Fill<u64>(0, 0x00000000FFFFFFFFull).Fill<u64>(1, 0xFFFFFFFF00000000ull);
        };
    };
    const PFVxOpKernel ms = VxMergeAlternateMasked_SSE2, ma = VxMergeAlternateMasked_AVX;
    // The AVX sets go back to the masked form, while the SSE4.1 set uses a blend made for the
    // sample size. Only the float row has such a blend for AVX as well.
    t.push_back({"merge 8-bit",
                 [](auto& c) { return poMakeAlternateMergeOp(1, c); },
                 {ms, ms, VxMergeAlternate8_SSE41, ma, ma, ma},
                 4,
                 4,
                 0,
                 none,
                 masks(1)});
    t.push_back({"merge 16-bit",
                 [](auto& c) { return poMakeAlternateMergeOp(4, c); },
                 {ms, ms, VxMergeAlternate16_SSE41, ma, ma, ma},
                 4,
                 4,
                 0,
                 none,
                 masks(2)});
    t.push_back({"merge float",
                 [](auto& c) { return poMakeAlternateMergeOp(2, c); },
                 {ms, ms, VxMergeAlternate32_SSE41, VxMergeAlternate32_AVX, VxMergeAlternate32_AVX, VxMergeAlternate32_AVX},
                 8,
                 8,
                 0,
                 none,
                 masks(4)});
    return t;
}

// Builds every row under every forced feature set and compares the recipe with the table. No
// kernel is run here, so the choices for AVX-512 can be checked on a processor that lacks it.
TEST(ArrangementBuildersGolden, KernelUnitsFlagsAndSlots) {
    const std::vector<Golden> table = Table();
    for (int s = 0; s < kSets; ++s) {
        const CVxCPUInfo cpu = MakeSet(s);
        for (const Golden& g : table) {
            SCOPED_TRACE(g.what + " on " + kSetNames[s]);
            std::unique_ptr<Recipe> r(g.make(cpu));
            const PFVxOpKernel k = g.kernel.empty() ? nullptr : g.kernel[s];
            // Covers both an empty list and a null entry for this set; the row must end here
            // because there is no recipe to read.
            if (!k) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            // An assertion rather than an expectation, as the following lines dereference the
            // recipe.
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->m_pKernel, k);
            EXPECT_EQ(r->m_uInputUnits, g.in);
            EXPECT_EQ(r->m_uOutputUnits, g.out);
            EXPECT_EQ(r->m_uKind, g.kind);
            EXPECT_EQ(0, std::memcmp(r->m_Flags, g.flags.data(), 6));
            // Parameters must start on a 64-byte boundary, the width of an AVX-512 register.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(r->m_pParams) % 64);
            // Built from the expected kernel, not from the one found in the recipe, so a wrong
            // choice cannot adjust the expected bytes to itself.
            const Area want = g.area(k);
            for (int slot = 0; slot < 16; ++slot)
                EXPECT_EQ(0, std::memcmp(r->m_pParams + 16 * slot, want.b + 16 * slot, 16)) << "slot " << slot;
        }
    }
}

// Named results through the builders' own parameter areas.
TEST(ArrangementBuilders, InvertAndClampNamedValues) {
    // The processor argument is left at its default here, because this test really runs the
    // kernels it is given.
    std::unique_ptr<Recipe> r(poMakeInvertOp(5, kAllOnes));
    alignas(64) u16 w[32] = {0, 32767, 100};
    // Runs in place on 4 units, which cover the 64 bytes of the buffer. The three samples give
    // 32767 - x: 0 becomes 32767, 32767 becomes 0 and 100 becomes 32667.
    r->m_pKernel(w, w, 4, r->m_pParams);
    EXPECT_EQ(32767, w[0]);
    EXPECT_EQ(0, w[1]);
    EXPECT_EQ(32667, w[2]);
    u8 m10[16];
    // All sixteen bits of each word are selected, yet the result must stay within ten bits: 1023 -
    // 1000 = 23.
    std::memset(m10, 0xFF, 16);
    r.reset(poMakeInvertOp(10, m10));
    w[0] = 1000;
    r->m_pKernel(w, w, 4, r->m_pParams);
    EXPECT_EQ(23, w[0]);
    r.reset(poMakeInvertOp(1, kChannel1Mask8));
    alignas(64) u8 b[64] = {200, 200, 200, 200};
    r->m_pKernel(b, b, 4, r->m_pParams);
    EXPECT_EQ(200, b[0]);  // unselected
    EXPECT_EQ(55, b[1]);
    // Selects floats 0 and 2 of the pixel. The result is 1 - x with no limiting, so -0.5 becomes
    // 1.5, while floats 1 and 3 must come back exactly as they were.
    const u8 maskF[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    r.reset(poMakeInvertOp(2, maskF));
    alignas(64) float f[32] = {0.25f, 0.25f, -0.5f, 0.3f};
    r->m_pKernel(f, f, 8, r->m_pParams);
    EXPECT_EQ(0.75f, f[0]);
    EXPECT_EQ(0.25f, f[1]);
    EXPECT_EQ(1.5f, f[2]);
    EXPECT_EQ(0.3f, f[3]);

    // Lower 0.8 with upper 0.2: every sample becomes 51 (the upper bound).
    r.reset(poMakeClampOp(1, 4, 0.8f, 0.2f, 0.8f, 0.2f, 0.8f, 0.2f, 0.8f, 0.2f));
    // The ramp 0, 4, ... 252 has samples below 51, between the bounds and above 204. Ending at 51
    // everywhere shows that the upper bound is applied last: max(x, 204), then min with 51.
    for (u32 i = 0; i < 64; ++i) b[i] = u8(4 * i);
    r->m_pKernel(b, b, 4, r->m_pParams);
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(51, b[i]);
}

// Every clamp build this processor can run gives the same pixels for order
// 4 with a low bound above its high bound.
TEST(ArrangementBuilders, ClampOrderFourCrossedBoundsAgreeOnEveryBuild) {
    alignas(64) u8 want[64] = {}, px[64];
    bool first = true;
    for (int s = 0; s < kSets; ++s) {
        const CVxCPUInfo cpu = MakeSet(s);
        std::unique_ptr<Recipe> r(poMakeClampOp(1, 4, 0.8f, 0.2f, 0.1f, 0.3f, 0.4f, 1.0f, 0.0f, 1.0f, cpu));
        // A forced set can name instructions this processor lacks, and running such a kernel would
        // fault, so it is skipped. The tiers match the 8-bit clamp list: the sets below AVX2 all
        // use the SSE2 kernel.
        if (!r || !CVxCPUInfo::Get().PrerequisitesDetected(s >= kAVX512 ? eVxAVX512BW : s >= kAVX2 ? eVxAVX2 : eVxSSE2)) continue;
        // Refilled for each set because the kernel overwrites its input. The values wrap past 255,
        // for example 5 * 52 = 260 is stored as 4.
        for (u32 i = 0; i < 64; ++i) px[i] = u8(5 * i);
        r->m_pKernel(px, px, 4, r->m_pParams);
        // Order 4 stores channels (2, 0, 1, 3): channel 0 (bounds 0.8 / 0.2,
        // giving 51) sits at position 1 of every pixel.
        for (u32 i = 1; i < 64; i += 4) ASSERT_EQ(51, px[i]) << kSetNames[s];
        // The first build that runs supplies the reference, so its own comparison below passes
        // trivially; each later build must match it in all 64 bytes.
        if (first) std::memcpy(want, px, 64);
        ASSERT_EQ(0, std::memcmp(want, px, 64)) << kSetNames[s];
        first = false;
    }
}

}  // namespace
