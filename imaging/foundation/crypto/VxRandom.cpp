#include "imaging/foundation/crypto/detail/VxRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

bool CVxRandomNumberGenerator::Fill(void* buffer, u32 count) {
    u8* out = static_cast<u8*>(buffer);
    u32 done = 0;
    while (done < count) {
        const ssize_t got = getrandom(out + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::memset(out, 0, count);
            return false;
        }
        done += static_cast<u32>(got);
    }
    return true;
}

struct CVxMersenneTwister::SState {
    std::mt19937 engine;
};

CVxMersenneTwister::CVxMersenneTwister(u32 seed) : m_pState(new SState{std::mt19937(seed)}) {}

CVxMersenneTwister::~CVxMersenneTwister() = default;

bool CVxMersenneTwister::Fill(void* buffer, u32 count) {
    u8* out = static_cast<u8*>(buffer);
    for (u32 i = 0; i < count; i += 4) {
        const u32 word = static_cast<u32>(m_pState->engine());
        const u8 bytes[4] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16), static_cast<u8>(word >> 24)};
        const u32 n = (count - i < 4) ? count - i : 4;
        std::memcpy(out + i, bytes, n);
    }
    return true;
}

VX_NAMESPACE_END
