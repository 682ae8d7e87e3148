#pragma once
// The masks library's start-up: it makes the grading's masks and reads
// stored <Mask> elements.
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

class CVxStorageXMLFile;

namespace Tintora {

/// Registers the masks library as the grading's mask factory
/// (IVxShadingMask::SetFactory) and as the reader of <Mask> elements of the
/// user settings store (Tintora::CVxGlobalSettings, built here if it is not
/// yet). The grading's factory is also registered by itself when
/// libtintora is loaded; call this once the settings folders are fixed.
/// Idempotent and thread-safe.
VX_API void VxInitializeMasks();

/// Lets the store read <Mask> elements as masks (CVxStorageXMLFile::
/// SetXMLObjectFactory); the factory lives as long as the process. The
/// store's own lock rules apply.
VX_API void VxRegisterMaskXMLObjectFactory(CVxStorageXMLFile& store);

}  // namespace Tintora

VX_NAMESPACE_END
