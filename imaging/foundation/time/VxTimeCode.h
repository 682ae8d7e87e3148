#pragma once
// Timecode: sign, hours, minutes, seconds, frames at a frame rate, with
// SMPTE drop-frame numbering at 29.97 and 59.94 frames per second.
//
// Text form: "hh:mm:ss:ff", each field at least two digits, "-" in front of
// a negative timecode; drop frame writes ";" before the frames
// ("hh:mm:ss;ff"). The plain form always uses ":".
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// A SMPTE time code and its frame rate, a plain value. Parse and
/// SetFromFrameCount leave the reason of a failure in m_sError
/// (SetFromFrameCount also returns false). One thread at a time per object.
class VX_API CVxTimeCode {
public:
    bool m_bNegative = false;
    u32 m_uHours = 0;
    u32 m_uMinutes = 0;
    u32 m_uSeconds = 0;
    u32 m_uFrames = 0;
    bool m_bDropFrame = false;
    f64 m_dFrameRate = 0.0;  // 0: no frame rate
    CVxString m_sError;      // set by Parse and SetFromFrameCount on failure

    CVxTimeCode() = default;
    CVxTimeCode(bool negative, u32 hours, u32 minutes, u32 seconds, u32 frames, f64 frameRate, bool dropFrame);

    // Grammar: blanks, an optional "+" or "-", then hh:mm:ss:ff or hh:mm:ss;ff
    // (1 to 9 digits per field), blanks. Minutes and seconds below 60, frames
    // below the nominal rate (the rate rounded; not checked without a rate).
    // ";" or the flag asks for drop frame, which needs a nominal rate of 30 or
    // 60 (";" at another rate is an error, the flag is then ignored); drop
    // frame refuses the labels it skips (frames 0 and 1, or 0 to 3 at 59.94,
    // of every minute not divisible by 10). On failure the error text is set
    // and the fields are zero.
    static CVxTimeCode Parse(const CVxString& text, f64 frameRate, bool dropFrame);

    CVxString Format(bool plain = false) const;

    // Signed frame count from 00:00:00:00 (0 without a frame rate).
    i64 GetFrameCount() const;
    // Sets the fields from a signed frame count; false with the error set
    // when there is no usable frame rate.
    bool SetFromFrameCount(i64 frames, f64 frameRate, bool dropFrame);

    bool HasError() const { return !m_sError.IsEmpty(); }
    const CVxString& GetError() const { return m_sError; }

    // Frames per timecode second: the rate rounded to an integer (30 for
    // 29.97); 0 when the rate is not a positive finite number.
    static u32 NominalRate(f64 frameRate);
    // Frame labels skipped per minute in drop frame: 2 at 30, 4 at 60, else 0.
    static u32 DroppedPerMinute(f64 frameRate);
};

VX_NAMESPACE_END
