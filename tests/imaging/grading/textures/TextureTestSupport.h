#pragma once
// LUT files for the texture tests, written as "VTX3" images into a folder
// of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/grading/luts/Vx3DLUT.h"

namespace texturetest {

// Entry k of a 1D table holds (k, 2k, 3k) / n and alpha 1; entry (r, g, b)
// of a cube (r, g, b) / (n - 1) with a twist so channels differ.
inline void Fill(Tintora::CVx3DLUT& t, u32 n, bool cube) {
    ASSERT_TRUE(t.Allocate(n, cube));
    const u64 count = t.GetEntryCount();
    for (u64 k = 0; k < count; ++k) {
        f32* e = t.GetData() + 4 * k;
        if (cube) {
            const u64 r = k % n, g = (k / n) % n, b = k / (u64(n) * n);
            e[0] = f32(r) / f32(n - 1);
            e[1] = f32(g) / f32(n - 1) * 0.5f + 0.25f;
            e[2] = 1.0f - f32(b) / f32(n - 1);
        } else {
            e[0] = f32(k) / f32(n);
            e[1] = f32(2 * k) / f32(n) / 2;
            e[2] = f32(3 * k) / f32(n) / 3;
        }
        e[3] = 1.0f;
    }
}

class CTempFolder {
public:
    CTempFolder() {
        char pattern[] = "/tmp/vxtexXXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~CTempFolder() { std::filesystem::remove_all(m_Path); }
    std::string Write(const std::string& name, const Tintora::CVx3DLUT& table) const {
        std::vector<u8> bytes(table.GetVTX3Size());
        table.WriteVTX3(bytes.data());
        return WriteBytes(name, bytes.data(), bytes.size());
    }
    std::string WriteBytes(const std::string& name, const void* data, size_t size) const {
        const std::string path = m_Path + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path;
    }

private:
    std::string m_Path;
};

}  // namespace texturetest
