// Text on the simple frame buffer, which draws through the fonts of the
// mark-up library.
#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxFont.h"

VX_NAMESPACE_BEGIN

void CVxSimpleFrameBuffer::DrawText(const CVxString& text, SVxPoint position, CVxFont* font, f32 size, u32 colour) {
    if (!font) return;
    const CVxRect whole(0, 0, i32(GetWidth()), i32(GetHeight()));
    font->DrawTextToCanvas(*this, text, position, whole, size, ToBufferColour(colour), 0, 3, nullptr);
}

VX_NAMESPACE_END
