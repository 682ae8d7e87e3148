#pragma once
// The process-wide cache of parsed effect templates, shared by the CPU and
// the device engine. Records are built by one function so that a layer's
// variables never depend on which engine parsed the template first; once
// inserted a record is never changed or removed before process exit.
#include <memory>

#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/markup/VxSimpleTemplateParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using SVxCachedTemplate = CVxSimpleTemplateParser::SCachedTemplate;

// The built-in text of "QUORAN.ColorSpace" (no SHADER tag: one pass of its name).
const char* VxBuiltInColorSpaceTemplate();

// The cache (keyed by effect name, case-insensitive) and its mutex. Hold
// the mutex for every Find and Set on the cache.
CVxDeletingIndex<SVxCachedTemplate>& GetSharedTemplateCache();
CVxMutex& GetSharedTemplateCacheMutex();

// Builds a new record for the effect without touching the cache: passes =
// the effect name, "__PixelSize" = 1 and "__AlgorithmVersion" = version
// declared in the interpreter before parsing, the built-in text for
// "QUORAN.ColorSpace" (any case, empty folder), else the registry's
// template (folder = the template file's folder). Parse and script errors
// are silent. Null when the registry has no template of the name.
std::unique_ptr<SVxCachedTemplate> VxBuildEffectTemplateRecord(const CVxString& effect, u32 algorithmVersion);

// The cached record of the effect, built with VxBuildEffectTemplateRecord
// and inserted on a miss (parsed outside the lock; when another thread
// inserted first, its record is kept and the new one dropped). Null when
// the effect has no template (nothing is cached then). The record stays
// valid and unchanged until process exit; read it without the lock.
const SVxCachedTemplate* VxFindOrBuildEffectTemplate(const CVxString& effect, u32 algorithmVersion);

// Templates parsed by VxBuildEffectTemplateRecord in this process (tests).
u64 VxEffectTemplateParseCount();

}  // namespace Tintora

VX_NAMESPACE_END
