#pragma once
// The <shader> element of one layer, shared by gradings, keyframes and
// looks:
//
//   <shader>
//     <name>"Primary"</name>
//     <customname>"Primary"</customname>
//     <visible>"1"</visible> ... <linked>"0"</linked>
//     <shadermask> ... </shadermask>          (a mask that is not empty)
//     <parameters>
//       <gammaLow>"D1"</gammaLow>
//     </parameters>
//   </shader>
//
// Parameter names are the tags: a blank is written "$$_" and the characters
// an XML tag cannot hold (">", tab, CR, LF, a leading "/"), and the first
// "$" of a "$$" in the name, "$$x" and two hex digits. Texts and effect names are escaped. Numbers of the standard kinds
// carry "N" (neutral) or "D" (at its default) before them.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

class CVxXMLFile;

namespace Tintora {

class CVxShaderParamStorage;

/// Appends the layer's element; nothing for an empty effect or the
/// "__KvColorPlaceholder" layer. Only reads: a run without a mask writes
/// none, and none is made. One thread at a time per layer.
VX_API void WriteLayerXML(CVxShaderParamStorage& layer, CVxString& out, u32 indent, bool maskFlag);
/// The reader is on a <shader> start tag; a new free layer, or null for an
/// element without children. XML errors pass through as CVxXMLParseError. The caller owns the layer (delete). One thread at a time per
/// reader.
VX_API CVxShaderParamStorage* ReadLayerXML(CVxXMLFile& reader);

}  // namespace Tintora

VX_NAMESPACE_END
