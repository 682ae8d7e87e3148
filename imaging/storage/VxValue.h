#pragma once
// CVxValue: one named value, held as text or as a double, with a default of
// either kind and a weak flag. It has no declared type: every typed read
// parses the text form and every typed write replaces it, so one text format
// serves settings files, XML records and parameter texts alike.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/time/VxTimeCode.h"

VX_NAMESPACE_BEGIN

// A point of signed 32-bit coordinates, as values store it.
/// A plain point value.
struct VX_API SVxPoint {
    i32 x = 0;
    i32 y = 0;
};

inline bool operator==(const SVxPoint& a, const SVxPoint& b) { return a.x == b.x && a.y == b.y; }

/// One named value (text or double, a default, a weak flag). A plain value:
/// copies are independent; one object must not be changed by two threads at
/// once. Typed reads that do not parse give false or the default.
class VX_API CVxValue {
public:
    // Every constructor takes the name first; the default part starts empty
    // (text "", not a double, 0) and the weak flag clear.
    explicit CVxValue(const CVxString& name);
    CVxValue(const CVxString& name, const CVxString& text);
    CVxValue(const CVxString& name, const char* text);
    CVxValue(const CVxString& name, bool value);
    CVxValue(const CVxString& name, u8 value);
    CVxValue(const CVxString& name, i32 value);
    CVxValue(const CVxString& name, u32 value);
    CVxValue(const CVxString& name, u64 value);
    CVxValue(const CVxString& name, double value);
    CVxValue(const CVxString& name, const SVxPoint& value);
    CVxValue(const CVxString& name, const CVxRect& value);
    CVxValue(const CVxString& name, const CVxTimeCode& value);
    // Binary data in the hexadecimal text form.
    CVxValue(const CVxString& name, const void* bytes, u32 count);
    // Every field of other except its name; a double's text cache is filled
    // first, so the copy carries the formatted text as well as the number.
    CVxValue(const CVxString& name, const CVxValue& other);

    CVxValue(const CVxValue& other) = default;
    // Copies every field, the name included.
    CVxValue& operator=(const CVxValue& other) = default;

    // ---- setters: replace the text and clear is-double (SetDouble aside);
    // name, default and weak flag stay ----
    void SetBool(bool value);
    void SetByte(u8 value);
    void SetInt(i32 value);
    void SetUInt(u32 value);
    void SetUInt64(u64 value);
    void SetColor(u32 color);
    void SetPoint(i32 x, i32 y);
    void SetPoint(const SVxPoint& p) { SetPoint(p.x, p.y); }
    void SetRect(i32 left, i32 top, i32 right, i32 bottom);
    void SetRect(const CVxRect& r) { SetRect(r.left, r.top, r.right, r.bottom); }
    void SetTimeCode(const CVxTimeCode& value);
    void SetBinary(const void* bytes, u32 count);
    void SetString(const CVxString& text);
    void SetDouble(f64 value);
    // The other's text (its double formatted first), is-double and double.
    void SetValue(const CVxValue& other);

    // ---- getters: the fallback when the text does not read ----
    // The text; a double is first formatted into it.
    const CVxString& GetString() const;
    bool GetBool(bool fallback) const;
    u8 GetByte(u8 fallback) const;
    i32 GetInt(i32 fallback) const;
    u32 GetUInt(u32 fallback) const;
    // The leading decimal number as unsigned; never fails ("abc" gives 0).
    u64 GetUInt64(u64 fallback) const;
    // The stored double exactly, else the whole text as a finite number.
    f64 GetDouble(f64 fallback) const;
    u32 GetColor(u32 fallback) const;
    // out starts as the fallback and receives the numbers read before any
    // failure; true when the whole text read.
    bool GetPoint(SVxPoint& out, const SVxPoint& fallback) const;
    bool GetRect(CVxRect& out, const CVxRect& fallback) const;
    // Parsed with the fallback's frame rate and drop-frame flag; the fallback
    // when the text does not parse.
    bool GetTimeCode(CVxTimeCode& out, const CVxTimeCode& fallback) const;
    u32 GetBinarySize() const;
    // Fills size bytes with fill, then decodes; false (fill bytes kept) when
    // the text decodes to nothing or to more than size bytes.
    bool GetBinary(void* buffer, u32 size, u8 fill) const;

    // ---- fields ----
    const CVxString& GetName() const { return m_Name; }
    void SetName(const CVxString& name) { m_Name = name; }
    // The stored text without formatting a double into it.
    const CVxString& GetStoredText() const { return m_Text; }
    bool IsDouble() const { return m_bIsDouble; }
    f64 GetStoredDouble() const { return m_dValue; }

    const CVxString& GetDefaultText() const { return m_DefaultText; }
    bool IsDefaultDouble() const { return m_bDefaultIsDouble; }
    f64 GetDefaultDouble() const { return m_dDefault; }
    void SetDefaultText(const CVxString& text) { m_DefaultText = text; }
    void SetDefaultDouble(f64 value, bool isDouble) {
        m_dDefault = value;
        m_bDefaultIsDouble = isDouble;
    }

    bool IsWeak() const { return m_bWeak; }
    void SetWeak(bool weak) { m_bWeak = weak; }

    // One-line debug text of every field (the stored text, not formatted).
    void Describe(CVxString& out) const;

    // The text cache of a double: five decimals, trailing zeros and a bare
    // point removed.
    static void FormatDouble(CVxString& out, f64 value);

private:
    void SetText(const CVxString& text);
    // Writes the double into the text cache when the value is held so.
    void RefreshText() const;

    CVxString m_Name;
    mutable CVxString m_Text;
    bool m_bIsDouble = false;
    f64 m_dValue = 0.0;
    CVxString m_DefaultText;
    bool m_bDefaultIsDouble = false;
    f64 m_dDefault = 0.0;
    bool m_bWeak = false;
};

VX_NAMESPACE_END
