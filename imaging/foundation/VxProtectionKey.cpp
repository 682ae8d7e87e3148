#include "imaging/foundation/VxProtectionKey.h"

#include <atomic>

#include "imaging/foundation/VxRandom.h"

namespace
{
std::atomic<u32> g_Seed{kVxDefaultProtectionKeySeed};
}

u32 VxProtectionKeySeed()
{
    return g_Seed.load(std::memory_order_relaxed);
}

void VxSetProtectionKeySeed(u32 seed)
{
    g_Seed.store(seed, std::memory_order_relaxed);
}

void VxMakeProtectionKey(u8 (&key)[32])
{
    CVxMersenneTwister generator(VxProtectionKeySeed());
    generator.Fill(key, sizeof(key));
}
