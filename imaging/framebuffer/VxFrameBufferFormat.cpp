// Pixel sizes, strides, compatibility and the text form of a frame-buffer
// format.
#include "imaging/framebuffer/VxFrameBufferFormat.h"

#include <new>

#include "imaging/foundation/VxExport.h"

// Turns the fields of a pixel format into the sizes a buffer needs, and into one line of text for
// the pipeline history. Every size starts from two numbers, the channel count held in the type and
// the bits looked up by precision; both fall to 0 for values they do not know, so a bad format
// gives zero sizes instead of an out-of-range table read. minLineStride closes the loop:
// SetAlignedLineStride stores it, and LineStrideFor then uses it as a lower bound.
VX_NAMESPACE_BEGIN

namespace {

// Indexed by the kPrecision constants, as is kPrecisionText, so both tables must keep their order.
constexpr u32 kBitsPerChannel[SVxFrameBufferFormat::kPrecisionCount] = {8, 10, 10, 16, 16, 32, 32};

constexpr const char* kPrecisionText[SVxFrameBufferFormat::kPrecisionCount] = {"8 bits",       "10 bits",    "10+2 bits",   "16 bit int",
                                                                               "16 bit float", "32 bit int", "32 bit float"};

// The mask works only when multiple is a power of two: 15 rounded to 4 is 18 & ~3 = 16.
constexpr u64 RoundUp(u64 value, u64 multiple) { return (value + multiple - 1) & ~(multiple - 1); }

}  // namespace

SVxFrameBufferFormat::SVxFrameBufferFormat(u32 type_, u32 precision_, u32 channelOrder_, u8 bigEndian_, u8 topToBottom_, u64 bufferSize_,
                                           u32 minLineStride_)
    : type(type_),
      precision(precision_),
      channelOrder(channelOrder_),
      bigEndian(bigEndian_),
      topToBottom(topToBottom_),
      bufferSize(bufferSize_),
      minLineStride(minLineStride_) {}

u32 SVxFrameBufferFormat::GetChannelCount() const {
    // The cast to a signed byte makes counts of 0x80 and above negative, which the next line turns
    // into 0; kTypeRGB is 0x300 and gives 3.
    const i8 count = static_cast<i8>((type >> 8) & 0xFF);
    return count > 0 ? static_cast<u32>(count) : 0;
}

u32 SVxFrameBufferFormat::BitsPerChannel() const { return precision < kPrecisionCount ? kBitsPerChannel[precision] : 0; }

u32 SVxFrameBufferFormat::BytesPerPixel() const {
    if (precision == kPrecision10Plus2) return 4;
    const u32 c = GetChannelCount();
    // Three 10-bit samples take 30 bits, which the formula below rounds up to 4 bytes.
    if (precision == kPrecision10 && c != 3) return 0;
    return (c * BitsPerChannel() + 7) >> 3;
}

u64 SVxFrameBufferFormat::LineStrideFor(u32 width) const {
    const u64 c = GetChannelCount();
    const u64 w = width;
    u64 stride;
    // Samples here run on across pixel borders: five one-channel pixels need (5 + 2) / 3 = 2
    // words, so 8 bytes.
    if (precision == kPrecision10 && c != 3)
        stride = ((c * w + 2) / 3) * 4;  // whole 32-bit words of three samples
    else if (precision == kPrecision10Plus2)
        stride = 4 * w;
    else
        stride = RoundUp(((c * BitsPerChannel() + 7) >> 3) * w, 4);
    return stride > minLineStride ? stride : minLineStride;
}

// The stored minimum fits this width only: RGB at 8 bits and width 100 needs 300 bytes and stores
// 320, but width 110 exceeds that and gets 332 from LineStrideFor, a multiple of 4 and no longer
// of 64.
bool SVxFrameBufferFormat::SetAlignedLineStride(u32 width) {
    const u64 c = GetChannelCount();
    // Stays 0 for the 10-bit kinds and 32-bit integers, which clears any earlier minimum and still
    // returns true.
    u64 aligned = 0;
    if (precision == kPrecision32Float)
        aligned = RoundUp(((c * 32 + 7) >> 3) * width, 128);
    else if (precision == kPrecision8 || precision == kPrecision16Int || precision == kPrecision16Float)
        aligned = RoundUp(((c * BitsPerChannel() + 7) >> 3) * width, 64);
    // Checked before the cast below, which would otherwise cut the stride down to its low 32 bits.
    if (aligned > 0xFFFFFFFFu) {
        minLineStride = 0;
        return false;
    }
    minLineStride = static_cast<u32>(aligned);
    return true;
}

bool SVxFrameBufferFormat::IsCompatible(const SVxFrameBufferFormat& other) const {
    if (type != other.type || precision != other.precision) return false;
    // A single channel has no order, so intensity formats match whatever their channelOrder holds.
    if (GetChannelCount() != 1 && channelOrder != other.channelOrder) return false;
    // Byte order only matters for samples wider than a byte.
    const bool singleBytes = BitsPerChannel() == 8 && precision != kPrecision10Plus2;
    if (!singleBytes && bigEndian != other.bigEndian) return false;
    // Compares the stored minimum, not the resulting stride: 0 and 320 differ even at a width
    // where both give 320 bytes per row.
    return topToBottom == other.topToBottom && minLineStride == other.minLineStride;
}

void SVxFrameBufferFormat::AppendText(CVxString& out) const {
    out += "Format: Type = ";
    // Matches the whole type value, unlike GetChannelCount: 769 counts three channels but is
    // written as Invalid.
    switch (type) {
        case kTypeRGBA:
            out += "RGBA";
            break;
        case kTypeRGB:
            out += "RGB";
            break;
        case kTypeIntensity:
            out += "Intensity";
            break;
        default:
            out += "Invalid";
            break;
    }
    out += ", Precision = ";
    out += precision < kPrecisionCount ? kPrecisionText[precision] : "Invalid";
    if (type != kTypeIntensity) {
        out += ", Channel order = ";
        switch (channelOrder) {
            case kOrderBGR:
                out += " BGR(A)";
                break;
            case kOrderRGB:
                out += " RGB(A)";
                break;
            case 0xFFFFFFFFu:
                out += " None (error)";
                break;
            default:
                out += " Invalid";
                break;
        }
    }
    // Precision 0 is 8 bits, where byte order has no meaning, so it is left out.
    if (precision > 0) out += bigEndian ? ", Big Endian" : ", Little Endian";
    out += topToBottom ? ", Top to bottom" : ", Bottom to top";
    if (bufferSize != 0) {
        out += ", Buffer size = ";
        out += CVxString::FromUInt64(bufferSize);
    }
    if (minLineStride != 0) {
        out += ", Line stride = ";
        out += CVxString::FromUInt32(minLineStride);
    }
}

namespace Tintora {

CVxFrameBufferFormatStep::CVxFrameBufferFormatStep(const SVxFrameBufferFormat& format) {
    // Formatted now rather than in AppendText, so later changes to the caller's format do not
    // alter the history.
    format.AppendText(m_Text);
    AppendClassId(GetClassTypeId());
}

CVxPipelineStep* CVxFrameBufferFormatStep::Clone() const { return new (std::nothrow) CVxFrameBufferFormatStep(*this); }

void CVxFrameBufferFormatStep::AppendText(CVxString& out) const { out += m_Text; }

}  // namespace Tintora

VX_NAMESPACE_END
