#pragma once
// Look files: a grading saved on its own, its layers as <shader> elements
// and, optionally, the whole grading baked into a 3D LUT:
//
//   <?xml version="1.0" ?>
//   <look>
//     <shaders>
//       <shader> ... </shader>
//     </shaders>
//     <LUT>
//       <size>"17"</size>
//       <data>"
//         0000803F...          (32 bytes a line, upper-case hex)
//         ..."</data>
//     </LUT>
//   </look>
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxGradingParamStorage;
class IVxShadingMask;

/// Replaces out by the look of the grading; the grading itself is never
/// changed (a mask is set on a copy). lutSize 0, or no render services,
/// leaves the LUT out. Always true. Any thread, for a grading nobody changes meanwhile.
VX_API bool WriteLookXML(const CVxGradingParamStorage& grading, CVxString& out, IVxShadingMask* mask, u32 lutSize);
/// Appends the look's layers to the grading; the LUT's size goes to lutSize
/// when the look has one. False for a text that does not open, an empty
/// root or an old "base" element (layers read before stay), with the reason
/// in CVxError::GetLastReadError(). Text that does not parse throws the XML
/// reader's CVxXMLParseError (also kept as the last read error). One thread at a time per grading.
VX_API bool ReadLookXML(CVxGradingParamStorage& grading, const CVxString& text, u32& lutSize, bool keepColorSpace);
/// Appends a texture element with the given tag. Any thread.
VX_API void WriteTextureXML(const void* bytes, u32 sizeValue, u32 byteCount, CVxString& out, const char* tag);

}  // namespace Tintora

VX_NAMESPACE_END
