#pragma once
// CVxFrameBufferConverter: turns the pixels of one complex frame buffer into
// another format. Converters are stateless and may be shared by threads.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/framebuffer/VxFrameBufferFormat.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxComplexFrameBuffer;
}

/// A rated pixel converter of the converter registry. Converters hold no
/// state, so one may convert on several threads at once; false from a
/// conversion means the pair of formats or sizes is not its to convert and
/// the target is then unspecified.
class VX_API CVxFrameBufferConverter {
public:
    virtual ~CVxFrameBufferConverter();

    // Whether the conversion may run on the source's own storage for rows of
    // the width: the target rows must fit in the source rows, must not be
    // much narrower than them (source stride / 1.3 at most), and must run in
    // the same direction; then the converter's own CanConvert decides.
    virtual bool CanConvertInPlace(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target, u32 width) const;
    virtual bool CanConvert(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target) const = 0;
    // The two buffers may share storage (in-place conversion).
    virtual bool Convert(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const = 0;

    // Converts the buffer's pixels on its own storage through a second view
    // in the target format; the caller then sets the buffer's format.
    bool bConvertInPlace(Tintora::CVxComplexFrameBuffer& buffer, const SVxFrameBufferFormat& target) const;
    bool bConvertCopy(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const;
};

VX_NAMESPACE_END
