#pragma once
// Crop and resample definitions: which part of a frame to keep and what
// size to scale it to, each value in pixels or in percent of the frame, or
// unset. Written as short command-line texts ("l10 t20 w50% h50%", "16:9",
// "W1920 fit") that parse with localised messages and format back.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

// The unset mark of every value (compared exactly).
constexpr double kVxCropUnset = 1.7976931348623157e308;

/// Which part of a frame to keep: a value type the caller owns (next is
/// borrowed, never owned); ParseNew's result belongs to the caller (delete),
/// null on a refusal. One thread per instance.
struct VX_API SVxCropDefinition {
    double left;
    u8 leftPercent;
    double top;
    u8 topPercent;
    double right;
    u8 rightPercent;
    double bottom;
    u8 bottomPercent;
    double width;  // a ratio term when aspect is set
    u8 widthPercent;
    double height;
    u8 heightPercent;
    u8 aspect;
    // Applied inside this definition's result; not owned, never set by the
    // parser.
    SVxCropDefinition* next;

    SVxCropDefinition() { Reset(); }
    SVxCropDefinition(const SVxCropDefinition&) = default;
    SVxCropDefinition& operator=(const SVxCropDefinition&) = default;

    void Reset();
    // Values within 1e-9, flags equal; next is not compared.
    bool operator==(const SVxCropDefinition& other) const;

    bool IsIdentity() const;
    bool IsValid() const;
    // Raises (never clears) out[0..7]: left, top, right, bottom, width,
    // height, width term missing, height term missing.
    void GetConflicts(bool* out) const;

    // The kept rectangle of a frame of width x height; with unclipped false
    // it lies inside the frame. Never fails: impossible results give the
    // whole frame.
    void GetCropRect(u32 frameWidth, u32 frameHeight, CVxRect& out, bool unclipped) const;

    // Consumes text as it reads (a caller may go on with what is left).
    // False with a translated message and the characters consumed when the
    // text is not a crop; position 0 on success.
    bool Parse(CVxString& text, u32& errorPosition, CVxString& message);
    static SVxCropDefinition* ParseNew(const CVxString& text, u32& errorPosition, CVxString& message);
    void Format(CVxString& out) const;
};

/// What size to scale a frame to: a value type the caller owns; ParseNew's
/// result belongs to the caller (delete), null on a refusal. One thread per
/// instance.
struct VX_API SVxResampleDefinition {
    double width;
    u8 widthPercent;
    double height;
    u8 heightPercent;
    u8 fit;

    SVxResampleDefinition() { Reset(); }
    SVxResampleDefinition(const SVxResampleDefinition&) = default;
    SVxResampleDefinition& operator=(const SVxResampleDefinition&) = default;

    void Reset();
    bool operator==(const SVxResampleDefinition& other) const;
    bool IsIdentity() const;
    bool IsSet() const { return width != kVxCropUnset || height != kVxCropUnset; }

    // Target size for a source of width x height; both at most 2^31 - 1.
    void GetTargetSize(u32 sourceWidth, u32 sourceHeight, u32& outWidth, u32& outHeight) const;

    bool Parse(CVxString& text, u32& errorPosition, CVxString& message);
    static SVxResampleDefinition* ParseNew(const CVxString& text, u32& errorPosition, CVxString& message);
    void Format(CVxString& out) const;
};

VX_NAMESPACE_END
