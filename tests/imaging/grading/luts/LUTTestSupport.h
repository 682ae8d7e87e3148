/*
 * Builds LUT files in memory, so that a test can state a header and know each entry by formula.
 * The binary builders append words through shared little helpers that fix the byte order, and the
 * text builder prints an identity cube. The builders don't check their arguments, which lets tests
 * ask for headers that a reader must refuse.
 */
#pragma once
// Small LUT fixtures built in memory.
#include <cstring>
#include <string>
#include <vector>

#include "imaging/foundation/VxTypes.h"

namespace luttest {

inline void Put32(std::vector<u8>& out, u32 v, bool big = false) {
    for (int i = 0; i < 4; ++i) out.push_back(u8(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}

inline void PutF(std::vector<u8>& out, f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// A binary table whose entry k is (k, 2k, 3k) / count.
inline std::vector<u8> BinaryTable(const char* magic, u32 n, u32 dim, u32 flags, u64 declaredCount = 0) {
    std::vector<u8> out(magic, magic + 4);
    Put32(out, n);
    Put32(out, dim);
    Put32(out, flags);
    const bool domain = std::strcmp(magic, "VXTX") != 0;
    if (domain) {
        for (f32 v : {0.0f, 0.0f, 0.0f}) PutF(out, v);
        for (f32 v : {1.0f, 2.0f, 4.0f}) PutF(out, v);
    }
    // Zero means a full body; any other count writes that many entries under an unchanged header.
    const u64 count = declaredCount ? declaredCount : (dim == 3 ? u64(n) * n * n : n);
    for (u64 k = 0; k < count; ++k)
        for (int c = 1; c <= 3; ++c) PutF(out, f32(c * k) / f32(count));
    return out;
}

// A 3LUT image of N = 2^k + 1 whose word for (r, g, b) holds the codes (r, g, b) * step.
inline std::vector<u8> ThreeLUT(u32 k, bool big, u32 extraRedBits = 0) {
    const u32 n = (1u << k) + 1;
    std::vector<u8> out(1024, 0);
    std::memcpy(out.data(), big ? "3LUT" : "TUL3", 4);
    // Overwrites header bytes in place, whereas Put32 appends.
    auto put = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) out[at + i] = u8(big ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put(4, 1024);
    put(660, 0xFFFFFFFFu);
    out[768] = u8(big ? 0 : k);
    out[769] = u8(big ? k : 0);
    // The division truncates: k = 2 gives 255, so the highest code is 1020.
    const u32 step = 1023 / (n - 1);
    for (u32 r = 0; r < n; ++r)
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b) {
                const u32 w = extraRedBits << 30 | (r * step) << 20 | (g * step) << 10 | (b * step);
                Put32(out, w, big);
            }
    return out;
}

// Needs n of at least 2, because n - 1 is a divisor. The extra header lines land between the title
// and the size.
inline std::string IdentityCubeText(u32 n, const char* extraHeader = "") {
    std::string s = "TITLE \"identity\"\n";
    s += extraHeader;
    s += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                char line[96];
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", r / double(n - 1), g / double(n - 1), b / double(n - 1));
                s += line;
            }
    return s;
}

}  // namespace luttest
