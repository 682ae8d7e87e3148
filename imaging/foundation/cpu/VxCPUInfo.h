#pragma once
// What the processor can do, detected once per process, and the feature sets
// that every kernel selection reads.
#include <initializer_list>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Feature order: indexes into every 44-byte feature set.
enum EVxCPUFeature : u32 {
    eVxMMX = 0,
    eVx3DNowPlus,
    eVxSSE,
    eVxSSE2,
    eVxSSE3,
    eVxSSSE3,
    eVxSSE4A,
    eVxSSE41,
    eVxSSE42,
    eVxAVX,
    eVxXOP,
    eVxFMA4,
    eVxF16C,
    eVxFMA,
    eVxAVX2,
    eVxAVX512F,
    eVxAVX512CD,
    eVxAVX512DQ,
    eVxAVX512VL,
    eVxAVX512BW,
    eVxAVX512IFMA,
    eVxAVX512VBMI,
    eVxAVX512VBMI2,
    eVxAVX512VNNI,
    eVxAVX512BITALG,
    eVxAVX512VPOPCNTDQ,
    eVxAVX512ER,
    eVxAVX512PF,
    eVxAVX5124FMAPS,
    eVxAVX5124VNNIW,
    eVxUAL,
    eVxRDTSCP,
    eVxCLMUL,
    eVxAES,
    eVxSHA,
    eVxRDRAND,
    eVxRDSEED,
    eVxPOPCNT,
    eVxABM,
    eVxTBM,
    eVxBMI,
    eVxBMI2,
    eVxADX,
    eVxMOVBE,
    eVxFeatureCount  // 44
};

/// Raw result of the CPUID reader. brand and vendor point at caller buffers
/// of at least 49 and 13 bytes (or are null when not wanted); the caller owns
/// them.
struct VX_API SVxCPUFeatureRecord {
    u8 flags[44];
    u32 signature;  // CPUID leaf 1 EAX
    char* brand;    // 48 characters + NUL
    char* vendor;   // 12 characters + NUL
};

/// What the processor offers and what the library may use of it. Get()
/// returns the process-wide record, detected once on first call (thread-safe)
/// and owned by the library for the life of the process; it is read-only from
/// then on, so any thread may query it. Other instances are plain values.
class VX_API CVxCPUInfo {
public:
    // Process-wide record; the first call detects.
    static CVxCPUInfo& Get();

    // A synthetic processor from raw detected flags (tests, what-if selection).
    explicit CVxCPUInfo(const SVxCPUFeatureRecord& raw, u32 processorCount = 1);
    static CVxCPUInfo FromFeatures(std::initializer_list<EVxCPUFeature> raw, u32 family = 6, u32 model = 0);

    bool Has(EVxCPUFeature f) const;   // primary usable set: every selection reads it
    bool HasB(EVxCPUFeature f) const;  // secondary usable set: only the byte-swap selections
    const u8* GetUsable() const { return m_usable; }
    const u8* GetUsableB() const { return m_usableB; }
    const u8* GetDetected() const { return m_detected; }

    // Tuning flags, fixed at detection from the raw flags.
    bool bSSSE3OrSSE4A = false;
    bool bSSSE3WithoutSSE4 = false;
    bool bWithoutSSE4 = false;
    bool bXOPFMA4OrRDRANDWithoutAVX = false;
    bool bFamily21FMA4Core = false;

    // Keep only the named features (separated by spaces, commas, semicolons or
    // '|', case-insensitive) in the primary / secondary usable set.
    void SetAllowedFeatures(const char* names);
    void SetAllowedFeaturesB(const char* names);
    // Both sets; out-of-range indexes are ignored. EnableFeature only turns on a
    // feature that was detected and whose prerequisites were detected.
    void DisableFeature(u32 index);
    void EnableFeature(u32 index);

    static const char* GetFeatureName(u32 index);  // "" out of range

    u32 GetProcessorCount() const { return m_processorCount; }
    u32 GetFamily() const { return m_family; }
    u32 GetModel() const { return m_model; }
    const char* GetVendor() const { return m_vendor; }
    const char* GetBrand() const { return m_brand; }

    // Whether feature index may be usable given the raw flags of its
    // prerequisites (the feature's own detected flag included).
    bool PrerequisitesDetected(u32 index) const;

private:
    void Derive();
    static void Restrict(u8* set, const char* names, const u8* start);

    u8 m_detected[eVxFeatureCount] = {};
    u8 m_usable[eVxFeatureCount] = {};
    u8 m_usableB[eVxFeatureCount] = {};
    u32 m_processorCount = 1;
    u32 m_family = 0;
    u32 m_model = 0;
    bool m_osAVX = false;  // AVX detected with operating-system state support
    char m_vendor[13] = {};
    char m_brand[49] = {};
};

VX_NAMESPACE_END
