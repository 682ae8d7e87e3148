#pragma once
// The process-wide look and feel of the library's drawn interface: the
// three text fonts, the default style values, the colour-wheel settings
// and cached wheel bitmaps, trackball speeds and printer-light calibration.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/maths/VxRect.h"

VX_NAMESPACE_BEGIN

class CVxFont;
class CVxSimpleFrameBuffer;

/// Told of style changes by code (258 wheel orientation, 260 LUT lists).
class VX_API IVxStyleAwareObject {
public:
    virtual ~IVxStyleAwareObject() = default;
    virtual void Notify(u32 code) = 0;
};

/// The style manager. It has no lock of its own: one interface thread uses
/// it; only the first construction is guarded. Its fonts belong to the
/// process-wide resource archive and may be null.
class VX_API CVxStyleManager : public IVxStyleAwareObject {
public:
    enum : u32 { kRegular = 0, kBold = 1, kOblique = 2 };
    enum : u32 { kNotifyWheelOrientation = 258, kNotifyLUTLists = 260 };
    static constexpr u32 kStyleValueCount = 49;

    struct SCWBitmaps {
        CVxRect rect;
        u8 variant;
        CVxSimpleFrameBuffer* first;
        CVxSimpleFrameBuffer* second;
        ~SCWBitmaps();
    };

    /// The process-wide manager, made on first use.
    static CVxStyleManager& GetInstance();

    CVxStyleManager();
    ~CVxStyleManager() override;
    CVxStyleManager(const CVxStyleManager&) = delete;
    CVxStyleManager& operator=(const CVxStyleManager&) = delete;

    /// Tells every observer, in the order they were added.
    void Notify(u32 code) override;
    void AddObserver(IVxStyleAwareObject* observer);
    void RemoveObserver(IVxStyleAwareObject* observer);

    // Asked of the process-wide archive again while it is still null, so
    // an archive opened after the manager was made still serves.
    CVxFont* GetFont(u32 which) const;
    u32 GetStyleValue(u32 index) const { return index < kStyleValueCount ? m_auStyleValues[index] : 0; }

    bool GetRedPointsUp() const {
        ReadSettings();
        return m_bRedPointsUp;
    }
    /// A change drops the cached wheel bitmaps and notifies 258.
    void SetRedPointsUp(bool on);
    /// Empties the global settings' LUT lists, then notifies 260.
    void RefreshLUTLists();
    /// The cached pair for the rectangle and variant (created false), or a
    /// new pair of that size for the caller to draw (created true); false
    /// when it cannot be allocated. The manager keeps the bitmaps.
    bool GetColorWheelBitmaps(const CVxRect& rect, u8 variant, CVxSimpleFrameBuffer*& first, CVxSimpleFrameBuffer*& second, bool& created);
    u32 GetCachedWheelPairs() const { return m_Wheels.GetCount(); }
    /// Points per stop of the channel (clamped to blue), or per code value
    /// range with inCodeValues.
    double GetPointsPerFStop(u32 channel, bool inCodeValues) const;
    double GetTrackballSpeed(bool fine) const {
        ReadSettings();
        return fine ? m_dTrackballFine : m_dTrackball;
    }

private:
    // The settings are read on the first use of a value that comes from
    // them, so that making the manager (for its fonts) does not make the
    // global settings.
    void ReadSettings() const;
    mutable bool m_bSettingsRead = false;

    CVxList<IVxStyleAwareObject> m_Observers;
    u32 m_auStyleValues[kStyleValueCount];
    mutable CVxFont* m_pFonts[3] = {nullptr, nullptr, nullptr};
    CVxDeletingList<SCWBitmaps> m_Wheels;
    mutable bool m_bRedPointsUp = true;
    mutable double m_adPointsPerStop[3] = {8.0, 8.0, 8.0};
    mutable double m_adPointsNeutral[3] = {25.0, 25.0, 25.0};
    mutable double m_adCodeValuesPerStop[3] = {90.0, 90.0, 90.0};
    mutable double m_dMaxCodeValue = 1023.0;
    mutable double m_dTrackball = 0.01;
    mutable double m_dTrackballFine = 0.1;
};

VX_NAMESPACE_END
