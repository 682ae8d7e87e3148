#pragma once
// Checksums: the CRC-32 register used for name keys and property-list
// checksums, and the library's MD5 form used for LUT content hashes.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCRC32CheckSum {
public:
    CVxCRC32CheckSum() { Reset(); }
    void Reset() { m_uRegister = 0xFFFFFFFFu; }
    void Update(const void* data, u64 length);
    // The register without final inversion.
    u32 GetValue() const { return m_uRegister; }

private:
    u32 m_uRegister;
};

// MD5 compression with the library's own ending: the pending partial block
// is zero-filled and compressed, with neither the 0x80 marker nor the length
// block, so digests differ from RFC 1321 MD5. LUT hashes and cache keys
// stored in files rely on this form; do not "fix" it.
class CVxMD5CheckSum {
public:
    CVxMD5CheckSum() { Reset(); }
    void Reset();
    void Add(const void* data, u64 count);
    // Leaves the state as it is, so more bytes may follow.
    void GetDigest(u8 (&digest)[16]) const;

private:
    static void Compress(u32 (&state)[4], const u8* block);

    u32 m_State[4];
    u8 m_Pending[64];
    u32 m_uPending;
};

VX_NAMESPACE_END
