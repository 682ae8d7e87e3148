/*
 * Maps a texture target to a fixed key suffix, so one name used with different known targets gives
 * different keys.
 */
#include "imaging/grading/textures/VxTextureTarget.h"

VX_NAMESPACE_BEGIN

const char* TextureTargetSuffix(u32 target) {
    switch (target) {
        case kVxTexture1D:
            return "/1D";
        case kVxTexture2D:
            return "/2D";
        case kVxTexture3D:
            return "/3D";
        case kVxTextureRectangle:
            return "/RECT";
        default:
            return "";
    }
}

VX_NAMESPACE_END
