#pragma once
// The key of protected files ("VXTP", "VXFP", encrypted LUT blocks): 32
// bytes drawn from CVxMersenneTwister with a seed. The seed is a setting with
// a built-in default, not a secret; nobody should treat these files as
// protected.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

inline constexpr u32 kVxDefaultProtectionKeySeed = 0x54585650u;

// The current seed (the built-in default until a setting overrides it).
u32 VxProtectionKeySeed();
// Sets the seed (the storage layer passes "System.Protection.KeySeed").
void VxSetProtectionKeySeed(u32 seed);

// Fills the 32-byte AES-256 key from the current seed.
void VxMakeProtectionKey(u8 (&key)[32]);

// Decrypts a protected body in place (AES-256 ECB under that key). False,
// with the bytes unchanged, when the length is not a multiple of 16. The
// result is still hostile content: text ends at its first NUL.
bool VxDecryptProtected(void* data, u64 length);
// The inverse, for writers and tests.
bool VxEncryptProtected(void* data, u64 length);

VX_NAMESPACE_END
