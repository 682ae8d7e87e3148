#pragma once
// Texture targets (OpenGL enumerants, also used by the device textures)
// and the suffix a texture's registry key carries for its target.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

inline constexpr u32 kVxTexture1D = 0x0DE0;         // GL_TEXTURE_1D
inline constexpr u32 kVxTexture2D = 0x0DE1;         // GL_TEXTURE_2D
inline constexpr u32 kVxTexture3D = 0x806F;         // GL_TEXTURE_3D
inline constexpr u32 kVxTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE

/// "/1D", "/2D", "/3D" or "/RECT" for the four texture targets, "" for any
/// other value. A static text; no failure, any thread.
VX_API const char* TextureTargetSuffix(u32 target);

VX_NAMESPACE_END
