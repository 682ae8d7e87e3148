#pragma once
// CVxColorTransformation: maps RGBA values through a 3D table, four
// keyframe curves (red, green, blue, alpha; inputs and outputs normalised to
// 0..1) or a small script. Loads every LUT file the table reader knows and
// five text formats of its own: a script section, Cineon-style log
// parameters, a "LUT: channels entries" code table, a "Lookup(...)" curve
// expression and plain code triples.
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/luts/Vx3DLUT.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;

/// A colour transformation read from a LUT file or a colour-transformation
/// text, applied to RGBA floats. Shared object: created with new, released
/// with Release. One thread at a time while it loads; Apply may run on
/// several threads.
class VX_API CVxColorTransformation : public Tintora::CVxSharedObject {
public:
    CVxColorTransformation();
    ~CVxColorTransformation() override;
    CVxColorTransformation(const CVxColorTransformation&) = delete;
    CVxColorTransformation& operator=(const CVxColorTransformation&) = delete;

    void Clear();
    bool CreateCurves();
    void ClearKeys();
    bool SetIdentity();

    // name: a path or LUT name, or the text itself when fromMemory. asLUT
    // tries the table formats first. On failure the object is cleared and
    // *error (when given) receives a record the caller owns.
    bool Load(const CVxString& nameOrText, CVxError** error, bool asLUT, bool fromMemory);

    // In place. False when a script step fails (values after it unchanged).
    bool Apply(f32* rgba, u64 count) const;
    // count RGB triples sampled at i / (count - 1); needs curves or a script.
    bool Fill(f32* rgb, u32 count) const;

    void BuildLogToLinCurves(const f64 (&gammaLog)[3], const f64 (&gammaDisplay)[3], const u32 (&black)[3], const u32 (&white)[3],
                             const u32 (&softClip)[3]);
    void BuildLogToLinCurves(f64 gammaLog, f64 gammaDisplay, u32 black, u32 white, u32 softClip);
    void Normalize(bool normalizeTime);

    bool ReadScript(const CVxString& text);
    bool ReadLogParameters(const CVxString& text);
    bool ReadChannelTable(const CVxString& text);
    bool ReadLookup(const CVxString& text);
    // Reads one curve expression; on success used is the length it took.
    bool ReadCurve(const CVxString& text, CVxAnimation& curve, u32* used = nullptr);
    bool ReadTriples(const CVxString& text);

    CVxAnimation* GetCurve(u32 channel) const { return channel < 4 ? m_pCurves[channel] : nullptr; }
    Tintora::CVx3DLUT* GetTable() const { return m_pTable; }
    bool HasScript() const { return m_pScript != nullptr; }

    // Log parameters that would make the curves infinite or NaN.
    static bool AreLogParametersUsable(f64 gammaLog, f64 gammaDisplay, u32 black, u32 white);

private:
    void SetUnitKeys(CVxAnimation& curve);

    CVxAnimation* m_pCurves[4] = {nullptr, nullptr, nullptr, nullptr};
    Tintora::CVx3DLUT* m_pTable = nullptr;
    CVxScriptParser* m_pScript = nullptr;
};

VX_NAMESPACE_END
