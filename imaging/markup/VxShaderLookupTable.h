#pragma once
// CVxShaderLookupTable: a lookup texture of rows of 1024 entries x 4 floats
// that effects read instead of evaluating curves per pixel. Functions of 14
// kinds each fill one to four channels from their variables (refreshed from
// the effect's interpreter and layer parameters) and feed a content hash, so
// a device can cache the texture by key.
//
// Float index of (row r, entry i, channel c): r * 4096 + i * 4 + c. Entry i
// samples x = i / 1023.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/strings/VxString.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/moxcore/MoxUtility.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;
namespace Tintora {
class CVxMetaDataStorage;
}

/// A lookup texture of rows of 1024 entries x 4 floats filled by its
/// functions, which it owns, with a content key for device caches. Rows are
/// owned by the table and valid until the next Update or destruction. Not
/// shared between threads while it updates.
class VX_API CVxShaderLookupTable {
public:
    static constexpr u32 kEntries = 1024;
    static constexpr u32 kFloatsPerRow = 4096;
    static constexpr u32 kBytesPerRow = 16384;
    // Rows above this would overflow the 32-bit entry and size arithmetic
    // (the bound keeps a table at 64 MiB).
    static constexpr u32 kMaxRow = 4095;
    static constexpr f64 kGridStep = 0.0009775171065493646;  // 1 / 1023
    static constexpr f64 kUnread = 1.7976931348623157e308;

    enum EKind : u32 {
        kHLSRange = 0,
        kLowMidHigh,
        kColorCurves1,
        kColorCurves2,
        kPrimaryRGBCurves,
        kToneCurves,
        kWheels,
        kExposure,
        kExposure2,
        kExposure3,
        kSplitToning,
        kFade,
        kContrast,
        kSoftKnee,
        kKindCount
    };

    /// One lookup function: its variables and the channels it fills. Owned
    /// by its table; CreateFunction hands a new one to the caller (delete it).
    class VX_API CFunction {
    public:
        struct SVariable {
            CVxString name;
            f64 value[4] = {kUnread, kUnread, kUnread, kUnread};
            CVxString text = "#";
        };

        // variables: names separated by "," (taken as they stand).
        explicit CFunction(const CVxString& variables);
        // Names and values; texts empty, no colour-conversion parameters.
        CFunction(const CFunction& other);
        CFunction& operator=(const CFunction&) = delete;
        virtual ~CFunction();

        virtual void BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                               moxcore::utility::HashValueMixerState* hash) = 0;
        virtual CFunction* Clone() const = 0;
        virtual void PublishResults(const float* rows, CVxScriptParser* interpreter);
        virtual u32 GetChannelCount() const = 0;

        void ReadVariables(Tintora::CVxMetaDataStorage* layer, CVxScriptParser* interpreter);

        u32 GetVariableCount() const { return m_Variables.GetCount(); }
        const SVariable* GetVariable(u32 index) const { return m_Variables.GetAt(index); }

        u32 m_uLargestRow = 0;
        std::shared_ptr<KG::ColorConvertParams> m_pParams;
        CVxDeletingCompactArray<SVariable> m_Variables;
        u32 m_Channels[4] = {};

    protected:
        // varN.x (or another component) as last refreshed.
        f64 V(u32 n, u32 component = 0) const { return m_Variables.GetAt(n)->value[component]; }
        // Signal to linear light: the parameters' transfer when present,
        // else gamma 2.4.
        f64 L(f64 v) const;
        // L of grid point i (i / 1023).
        f64 GridL(u32 i) const;
        float& At(float* rows, u32 channel, u32 entry) const { return rows[m_Channels[channel] + 4 * entry]; }
    };

    class CHLSRangeFunction;
    class CLowMidHighFunction;
    class CColorCurves1Function;
    class CColorCurves2Function;
    class CPrimaryRGBCurvesFunction;
    class CToneCurvesFunction;
    class CWheelsFunction;
    class CExposureFunction;
    class CExposure2Function;
    class CExposure3Function;
    class CSplitToningFunction;
    class CFadeFunction;
    class CContrastFunction;
    class CSoftKneeFunction;

    explicit CVxShaderLookupTable(u32 unit);
    // Functions cloned; no storage and default keys until the first Update.
    CVxShaderLookupTable(const CVxShaderLookupTable& other);
    CVxShaderLookupTable& operator=(const CVxShaderLookupTable&) = delete;
    virtual ~CVxShaderLookupTable();

    // Unknown kinds, and swizzles naming a row above kMaxRow, add nothing.
    bool AddFunction(u32 kind, const CVxString& swizzle, const CVxString& variables);
    // Refreshes every function's variables, rebuilds every row and both keys.
    void Update(CVxScriptParser* interpreter, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                const std::shared_ptr<KG::ColorConvertParams>& params);
    void GetBoundTextureKey(moxcore::utility::Guid* out) const { *out = m_BoundTextureKey; }
    // Linear between neighbouring entries; x <= 0 gives entry 0, x >= 1 entry
    // 1023. Rows at or past the capacity leave out unchanged.
    void SampleRow(u32 row, float x, float out[4]) const;

    // Entries "row letter" separated by ","; letters r g b a / x y z w.
    // False when a row exceeds kMaxRow (entries then unspecified).
    static bool ParseSwizzle(const CVxString& swizzle, u32 count, u32* entries, u32& largestRow);
    // The function of a kind, or null for kinds of kKindCount and above.
    static CFunction* CreateFunction(u32 kind, const CVxString& variables);

    u32 GetFunctionCount() const { return m_Functions.GetCount(); }
    CFunction* GetFunction(u32 index) const { return m_Functions.GetAt(index); }
    u32 GetRowCount() const { return m_uRowCount; }
    u32 GetRowCapacity() const { return m_uRowCapacity; }
    u64 GetStorageBytes() const { return m_pStorage ? u64(m_uRowCapacity) * kBytesPerRow + 16 : 0; }
    const float* GetRows() const { return m_pRows; }
    u32 GetUnit() const { return m_uUnit; }
    const moxcore::utility::Guid& GetContentKey() const { return m_ContentKey; }

private:
    CVxDeletingCompactArray<CFunction> m_Functions;
    u32 m_uRowCount = 0;
    u32 m_uRowCapacity = 0;
    u8* m_pStorage = nullptr;
    float* m_pRows = nullptr;
    u32 m_uUnit;
    moxcore::utility::Guid m_ContentKey;
    moxcore::utility::Guid m_BoundTextureKey;
};

VX_NAMESPACE_END
