#include "imaging/foundation/crypto/detail/VxCheckSum.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"

VX_NAMESPACE_BEGIN

namespace {
struct CRCTable {
    u32 entries[256];
    constexpr CRCTable() : entries() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            entries[i] = c;
        }
    }
};
constexpr CRCTable kCRCTable;
}  // namespace

u32 VxCRC32Update(u32 reg, const void* data, u64 length) {
    const u8* p = static_cast<const u8*>(data);
    for (u64 i = 0; i < length; ++i) reg = kCRCTable.entries[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

u32 VxNameKey(const char* name, u32 length, bool ignoreCase) {
    if (!name) return 0xFFFFFFFFu;
    u32 reg = 0xFFFFFFFFu;
    for (u32 i = 0; i < length && name[i] != '\0'; ++i) {
        u8 c = u8(name[i]);
        // ASCII only: keys must not depend on the process locale.
        if (ignoreCase && c >= 'a' && c <= 'z') c = u8(c - 32);
        reg = kCRCTable.entries[(reg ^ c) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

void CVxCRC32CheckSum::Update(const void* data, u64 length) {
    if (data) m_uRegister = VxCRC32Update(m_uRegister, data, length);
}

// ---------------------------------------------------------------------------
// MD5 compression function (the standard one); only the ending differs.

namespace {
constexpr u32 kMD5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1,
    0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453,
    0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942,
    0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d,
    0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr u32 kMD5S[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                           14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                           4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline u32 RotateLeft(u32 x, u32 n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

void CVxMD5CheckSum::Reset() {
    m_State[0] = 0x67452301u;
    m_State[1] = 0xefcdab89u;
    m_State[2] = 0x98badcfeu;
    m_State[3] = 0x10325476u;
    m_uPending = 0;
}

void CVxMD5CheckSum::Compress(u32 (&state)[4], const u8* block) {
    u32 m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = u32(block[i * 4]) | (u32(block[i * 4 + 1]) << 8) | (u32(block[i * 4 + 2]) << 16) | (u32(block[i * 4 + 3]) << 24);
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (u32 i = 0; i < 64; ++i) {
        u32 f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const u32 t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kMD5K[i] + m[g], kMD5S[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void CVxMD5CheckSum::Add(const void* data, u64 count) {
    if (!data) return;
    const u8* p = static_cast<const u8*>(data);
    while (count > 0) {
        const u32 take = count < u64(64 - m_uPending) ? u32(count) : 64 - m_uPending;
        std::memcpy(m_Pending + m_uPending, p, take);
        m_uPending += take;
        p += take;
        count -= take;
        if (m_uPending == 64) {
            Compress(m_State, m_Pending);
            m_uPending = 0;
        }
    }
}

void CVxMD5CheckSum::GetDigest(u8 (&digest)[16]) const {
    u32 state[4] = {m_State[0], m_State[1], m_State[2], m_State[3]};
    if (m_uPending > 0) {
        u8 block[64] = {};
        std::memcpy(block, m_Pending, m_uPending);
        Compress(state, block);
    }
    for (int i = 0; i < 4; ++i) {
        digest[i * 4] = u8(state[i]);
        digest[i * 4 + 1] = u8(state[i] >> 8);
        digest[i * 4 + 2] = u8(state[i] >> 16);
        digest[i * 4 + 3] = u8(state[i] >> 24);
    }
}

VX_NAMESPACE_END
