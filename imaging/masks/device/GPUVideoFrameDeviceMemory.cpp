/*
 * Looks up the device address behind a holder by casting its interface reference; an absent
 * holder, an empty reference or a failed cast yields 0, while a successful cast with a null
 * interface throws.
 */
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

u64 GetGPUVideoFrameDeviceMemory(const PN::CachedDeviceMemory* holder) {
    if (!holder) return 0;
    moxcore::classref::InterfaceRef ref = holder->GetInterfaceRef();
    if (ref.IsEmpty()) return 0;
    auto typed = moxcore::classref::InterfaceCast<PN::IGPUVideoFrameMemoryAccess>(std::move(ref));
    if (!typed) return 0;
    if (!typed.pInterface) moxcore::config::DoThrowNullPtrException(moxcore::debug::GetTypeName<PN::IGPUVideoFrameMemoryAccess>());
    return typed.pInterface->GetDeviceAddress();
}

VX_NAMESPACE_END
