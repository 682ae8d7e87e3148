/*
 * Keeps the one registered mask factory in an atomic pointer and sends mask creation and reading
 * through it.
 */
#include "imaging/grading/model/VxShadingMaskInterface.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
constinit std::atomic<IVxShadingMask::IFactory*> g_pMaskFactory{nullptr};
}  // namespace

IVxShadingMask::~IVxShadingMask() = default;

// Release here pairs with acquire in GetFactory: a thread that sees the pointer also sees the
// factory fully built.
void IVxShadingMask::SetFactory(IFactory* factory) { g_pMaskFactory.store(factory, std::memory_order_release); }

IVxShadingMask::IFactory* IVxShadingMask::GetFactory() { return g_pMaskFactory.load(std::memory_order_acquire); }

IVxShadingMask* IVxShadingMask::poCreate(u32 kind) {
    IFactory* f = GetFactory();
    return f ? f->poCreate(kind) : nullptr;
}

IVxShadingMask* IVxShadingMask::poReadXML(CVxXMLFile& reader, CVxString& error) {
    IFactory* f = GetFactory();
    // error stays untouched here, unlike for a malformed mask.
    if (!f) return nullptr;
    return f->poReadXML(reader, error);
}

}  // namespace Tintora

VX_NAMESPACE_END
