#pragma once
// Conversion of a developed frame (16-bit RGBA from the decoder) into the
// host's output memory through one fast-frame-buffer recipe: to float, the
// decoder matrix or a gain and offset that normalise black..white into the
// lookup table's range, the lookup table on three channels, the output
// sample type, opaque alpha where the format has it, BGRA order.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/mediatypes/MoxMediaTypes.h"

VX_NAMESPACE_BEGIN

/// What ConvertDevelopedFrame reads and where it writes. Plain data: the
/// caller owns every memory and table it points to, which must stay valid
/// for the call; nothing is kept after it.
struct VX_API SDevelopedFrameConversion {
    // Decoder frame: width x height pixels of four u16, rows stride bytes apart.
    const void* pSource = nullptr;
    u32 uSourceStride = 0;
    u32 uWidth = 0;
    u32 uHeight = 0;
    // Decoder colour matrix, 3x3 row-major, or null for none.
    const f32* pMatrix = nullptr;
    // 65536 floats indexed by the normalised value x 65535, and the range
    // lo..hi of normalised values the table covers.
    const f32* pLookupTable = nullptr;
    f32 fLow = 0.0f;
    f32 fHigh = 1.0f;
    // Black and white code values of the clip, and the two scale factors a/b.
    f32 fBlack = 0.0f;
    f32 fWhite = 65535.0f;
    f32 fScaleA = 1.0f;
    f32 fScaleB = 1.0f;
    // Host output memory. Both memories span height x stride bytes.
    void* pOutput = nullptr;
    u32 uOutputStride = 0;
    moxmediatypes::PixelFormat format = moxmediatypes::kPixelFormat_Invalid;
    // Row bands (0: one per processor).
    u32 uBands = 0;
    // The whole road as one row kernel where this processor has a build of it
    // (the same bytes); false runs the separate steps.
    bool bOnePass = true;
};

/// The gain k and offset o of the normalisation, in single precision:
/// k = (65535 / (hi - lo)) (a / b) / (white - black),
/// o = -(black (a / b) / (white - black) + lo) / (hi - lo).
/// False, with k and o unspecified, when white == black or hi == lo, or when
/// k or o is not finite. Pure: safe from several threads.
VX_API bool DevelopedFrameGainOffset(const SDevelopedFrameConversion& c, f32& k, f32& o);

/// Converts the frame c describes into c.pOutput, in row bands on the
/// shared executor; returns once every band is done. True when the output
/// memory holds the converted frame. False, with the output untouched, for
/// missing memory or table, a stride shorter than a row, an output format
/// without a direct form (anything but the 8-bit, 15-bit and float
/// BGRA/BGRX formats), parameters that make no finite gain (see above) or a
/// non-finite matrix product; false also when memory or threads run out,
/// possibly after part of the output was written. Either way the caller
/// then converts with the host's own functions. Allocates only scratch it
/// frees before returning; calls on different outputs may run from several
/// threads at once.
VX_API bool ConvertDevelopedFrame(const SDevelopedFrameConversion& c);

VX_NAMESPACE_END
