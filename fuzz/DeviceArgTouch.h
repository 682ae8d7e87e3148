#pragma once
// A fuzz kernel body for the CPU device: it reads the first and last byte of
// every memory, texture and image argument it is given and writes the last
// byte of every writable image, so ASan reports any argument whose stated
// extent runs outside the device's allocations.
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgKernel.h"

namespace vxfuzz {

inline volatile u8 g_touchSink;

inline void TouchArgumentEnds(const KG::LaunchContext& c) {
    for (u32 i = 0; i < c.count; ++i) {
        const KG::LaunchArgument& a = c.args[i];
        switch (a.kind) {
            case KG::ElementKind::Memory:
                if (a.memory.bytes) g_touchSink = a.memory.data[0] ^ a.memory.data[a.memory.bytes - 1];
                break;
            case KG::ElementKind::Texture:
                if (a.texture.bytes) g_touchSink = a.texture.data[0] ^ a.texture.data[a.texture.bytes - 1];
                break;
            case KG::ElementKind::Image:
                if (a.image.width && a.image.height) {
                    const u64 last = (u64(a.image.pitch) * (a.image.height - 1) + a.image.width) * a.image.BytesPerPixel() - 1;
                    if (a.image.access == 2) a.image.data[last] = 1;
                    g_touchSink = a.image.data[0] ^ a.image.data[last];
                }
                break;
            case KG::ElementKind::Value:
                break;
        }
    }
}

}  // namespace vxfuzz
