#pragma once
// Helpers shared by the engine's files: upper-casing keys, locale-free
// number reading, the working format and viewing any frame as a complex one.
#include <memory>
#include <string>

#include "imaging/foundation/VxTypes.h"
#include "imaging/framebuffer/VxFrameBufferFormat.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;

namespace Tintora {

class CVxComplexFrameBuffer;

std::string VxUpper(const std::string& s);
bool VxStartsWithNoCase(const std::string& s, const char* prefix);
// The whole text (blanks before allowed) as a double; false otherwise.
bool VxParseWholeDouble(const std::string& text, f64& out);
// The leading number after blanks; false when none is there.
bool VxParseLeadingDouble(const char* begin, const char* end, f64& out, const char** next);

// RGBA, 32-bit float, RGB order, stride aligned for the width.
SVxFrameBufferFormat VxWorkingFormat(u32 width, bool topToBottom);
bool VxIsWorkingFloat(const CVxComplexFrameBuffer& frame);

// The frame as a complex buffer: itself, or a wrapper kept in holder.
CVxComplexFrameBuffer* VxViewAsComplex(CVxFrameBuffer* frame, std::unique_ptr<CVxComplexFrameBuffer>& holder);

}  // namespace Tintora

VX_NAMESPACE_END
