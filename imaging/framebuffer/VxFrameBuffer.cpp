// Frame-buffer base: default bodies of the frame interface and the
// attribute operations every frame shares.
#include "imaging/framebuffer/VxFrameBuffer.h"

#include <cstring>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/storage/VxGlobalSettings.h"

VX_NAMESPACE_BEGIN

CVxFrameBuffer::CVxFrameBuffer()
    : m_pProperties(std::make_unique<CVxPropertyList>()), m_pPipelinePath(std::make_unique<CVxPipelinePath>()) {
    AppendClassId(GetClassTypeId());
}

CVxFrameBuffer::~CVxFrameBuffer() = default;

// Counts whole lines by their stride, so any padding within the stride is included.
u32 CVxFrameBuffer::GetImageBytes() const { return GetLineStride() * GetHeight(); }

bool CVxFrameBuffer::IsDeviceFrame() const { return false; }

bool CVxFrameBuffer::IsBottomUp() const { return m_bBottomUp; }

u32 CVxFrameBuffer::GetChannelOrder() const { return m_uChannelOrder; }

// Only records the order and leaves the pixels alone, whereas SetRGBOrder goes through
// ConvertChannelOrder.
void CVxFrameBuffer::SetChannelOrderValue(u32 order) { m_uChannelOrder = order; }

bool CVxFrameBuffer::SetRGBOrder() { return ConvertChannelOrder(kOrderRGB); }

void CVxFrameBuffer::AlignForFile(const CVxFile&) {}

// Leaves the bottom-up flag and the channel order of this frame as they are, unlike
// SwapAttributes. Without withEncoding, this frame also keeps its own decode matrix, mosaic and
// log settings.
void CVxFrameBuffer::CopyAttributes(const CVxFrameBuffer& source, bool withEncoding) {
    // Copying from itself would lose the pipeline path, which is cleared below before the source
    // is read.
    if (&source == this) return;
    if (withEncoding) {
        m_bEncoded = source.m_bEncoded;
        std::memcpy(m_afDecodeMatrix, source.m_afDecodeMatrix, sizeof(m_afDecodeMatrix));
        m_uEncodedLayoutVariant = source.m_uEncodedLayoutVariant;
        m_bLogCPending = source.m_bLogCPending;
        m_bMosaic = source.m_bMosaic;
        m_uMosaicPattern = source.m_uMosaicPattern;
    }
    m_uFullWidth = source.m_uFullWidth;
    m_uFullHeight = source.m_uFullHeight;
    m_dAspectCorrectionX = source.m_dAspectCorrectionX;
    m_dAspectCorrectionY = source.m_dAspectCorrectionY;
    m_bAspectCorrectionSet = source.m_bAspectCorrectionSet;
    m_pProperties->CopyFrom(*source.m_pProperties, true, CVxString(), false);
    // The path is emptied first so that the prepended copy replaces it instead of adding to it.
    m_pPipelinePath->Clear();
    m_pPipelinePath->PrependCopy(*source.m_pPipelinePath);
}

// Reads a property of the form "x:y" into the two correction factors.
void CVxFrameBuffer::ReadAspectRatioCorrection() {
    const CVxString text = m_pProperties->GetString("Internal.AspectRatioCorrection");
    // Both factors start at 1, so a half that cannot be read leaves its axis uncorrected.
    m_dAspectCorrectionX = 1.0;
    m_dAspectCorrectionY = 1.0;
    if (text.IsEmpty()) {
        m_bAspectCorrectionSet = false;
        return;
    }
    const i32 colon = text.Find(':');
    // At least one character must stand before the colon; otherwise both factors stay at 1.
    if (colon > 0) {
        CVxString x = text.Left(u32(colon));
        CVxString y = text.Mid(u32(colon) + 1);
        x.Trim("\n\t \r");
        y.Trim("\n\t \r");
        double v = 0;
        if (x.ToNumber(v, 0.1, 10.0)) m_dAspectCorrectionX = v;
        if (y.ToNumber(v, 0.1, 10.0)) m_dAspectCorrectionY = v;
    }
    // The flag records that the property had text, even if neither number could be read.
    m_bAspectCorrectionSet = true;
}

// Builds three rows, for red, green and blue, each holding the factors for Y, U and V and then an
// offset. The offsets cancel chroma centred on 0.5: red is Y + 2(1 - kr)(V - 0.5), which expands
// to the constant -(1 - kr). The green row divides by kg, so that coefficient must not be zero.
i32 CVxFrameBuffer::SetYUVMatrixFromSettings() {
    const f32* k = Tintora::CVxGlobalSettings::Instance().GetYUVCoefficients();
    const f32 kr = k[0], kg = k[1], kb = k[2];
    const f32 m[12] = {
        1.0f,
        0.0f,
        2.0f * (1.0f - kr),
        -(1.0f - kr),
        (1.0f - kr - kb) / kg,
        -2.0f * kb * (1.0f - kb) / kg,
        -2.0f * kr * (1.0f - kr) / kg,
        (kb * (1.0f - kb) + kr * (1.0f - kr)) / kg,
        1.0f,
        2.0f * (1.0f - kb),
        0.0f,
        -(1.0f - kb),
    };
    std::memcpy(m_afDecodeMatrix, m, sizeof(m));
    // Marks the frame as encoded, so the flag and the new matrix change together.
    m_bEncoded = true;
    return 0;
}

// Exchanges the bottom-up flag and channel order too, which CopyAttributes leaves out. The pixels
// are not touched here, so a caller has to keep them in step with the swapped layout values.
void CVxFrameBuffer::SwapAttributes(CVxFrameBuffer& other) {
    std::swap(m_bEncoded, other.m_bEncoded);
    for (u32 i = 0; i < 12; ++i) std::swap(m_afDecodeMatrix[i], other.m_afDecodeMatrix[i]);
    std::swap(m_uEncodedLayoutVariant, other.m_uEncodedLayoutVariant);
    std::swap(m_bMosaic, other.m_bMosaic);
    std::swap(m_bLogCPending, other.m_bLogCPending);
    std::swap(m_uMosaicPattern, other.m_uMosaicPattern);
    std::swap(m_uFullWidth, other.m_uFullWidth);
    std::swap(m_uFullHeight, other.m_uFullHeight);
    std::swap(m_dAspectCorrectionX, other.m_dAspectCorrectionX);
    std::swap(m_dAspectCorrectionY, other.m_dAspectCorrectionY);
    std::swap(m_bAspectCorrectionSet, other.m_bAspectCorrectionSet);
    std::swap(m_bBottomUp, other.m_bBottomUp);
    std::swap(m_uChannelOrder, other.m_uChannelOrder);
    // The property list and pipeline path change hands by pointer, without copying their contents.
    std::swap(m_pProperties, other.m_pProperties);
    std::swap(m_pPipelinePath, other.m_pPipelinePath);
}

VX_NAMESPACE_END
