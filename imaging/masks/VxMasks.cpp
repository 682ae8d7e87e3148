#include "imaging/masks/VxMasks.h"

#include <memory>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxStorageXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

class CMaskFactory final : public IVxShadingMask::IFactory, public IVxXMLObjectFactory {
public:
    IVxShadingMask* poCreate(u32 kind) override { return new CVxShadingMask(kind); }

    IVxShadingMask* poReadXML(CVxXMLFile& reader, CVxString& error) override {
        std::unique_ptr<CVxError> owned;
        CVxShadingMask* mask = Read(reader, owned);
        if (owned) error = owned->GetMessage();
        return mask;
    }

    IVxXMLObject* CreateFromXML(CVxXMLFile& reader) override {
        std::unique_ptr<CVxError> owned;
        return Read(reader, owned);
    }

private:
    static CVxShadingMask* Read(CVxXMLFile& reader, std::unique_ptr<CVxError>& error) {
        return VxReadWithError([&](CVxError** e) { return CVxShadingMask::ReadXML(reader, e); }, error);
    }
};

// Constant-initialised: usable from any static initialiser.
constinit CMaskFactory g_Factory;

// The shared library links every object whole, so this runs at its load.
// Only the grading's factory: the global settings must not be built while
// the library loads (the host may still move their folders).
[[maybe_unused]] const bool g_bInitialized = (IVxShadingMask::SetFactory(&g_Factory), true);

}  // namespace

void VxInitializeMasks() {
    IVxShadingMask::SetFactory(&g_Factory);
    if (CVxStorageXMLFile* settings = CVxGlobalSettings::Instance().GetSettings()) VxRegisterMaskXMLObjectFactory(*settings);
}

void VxRegisterMaskXMLObjectFactory(CVxStorageXMLFile& store) { store.SetXMLObjectFactory("Mask", &g_Factory); }

}  // namespace Tintora

VX_NAMESPACE_END
