#pragma once
// Random byte sources: the system's generator and a seeded, reproducible one.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Bytes from the operating system's cryptographic generator.
class CVxRandomNumberGenerator {
public:
    CVxRandomNumberGenerator() = default;
    virtual ~CVxRandomNumberGenerator() = default;
    CVxRandomNumberGenerator(const CVxRandomNumberGenerator&) = delete;
    CVxRandomNumberGenerator& operator=(const CVxRandomNumberGenerator&) = delete;

    virtual bool IsAvailable() const { return true; }
    // Writes count bytes; false when the source failed (buffer then zeroed).
    virtual bool Fill(void* buffer, u32 count);
};

// Reproducible bytes from a 32-bit seed: the 32-bit Mersenne twister
// (std::mt19937), each output written as 4 little-endian bytes. Keys of
// protected files are drawn from it, so its output must never change.
class CVxMersenneTwister : public CVxRandomNumberGenerator {
public:
    explicit CVxMersenneTwister(u32 seed);
    ~CVxMersenneTwister() override;

    // count bytes, 4 per step; a count that is not a multiple of 4 takes the
    // first bytes of the last step and drops the rest of it.
    bool Fill(void* buffer, u32 count) override;

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};

VX_NAMESPACE_END
