#include "imaging/storage/VxValue.h"

#include <cfloat>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

// ---- construction ----

CVxValue::CVxValue(const CVxString& name) : m_Name(name) {}

CVxValue::CVxValue(const CVxString& name, const CVxString& text) : m_Name(name), m_Text(text) {}

CVxValue::CVxValue(const CVxString& name, const char* text) : m_Name(name), m_Text(text) {}

CVxValue::CVxValue(const CVxString& name, bool value) : m_Name(name) { m_Text.SetBool(value); }

CVxValue::CVxValue(const CVxString& name, u8 value) : m_Name(name) { m_Text.SetNumber(value); }

CVxValue::CVxValue(const CVxString& name, i32 value) : m_Name(name) { m_Text.SetNumber(value); }

CVxValue::CVxValue(const CVxString& name, u32 value) : m_Name(name) { m_Text.SetNumber(value); }

CVxValue::CVxValue(const CVxString& name, u64 value) : m_Name(name) { m_Text.SetNumber(value); }

CVxValue::CVxValue(const CVxString& name, double value) : m_Name(name), m_bIsDouble(true), m_dValue(value) {}

CVxValue::CVxValue(const CVxString& name, const SVxPoint& value) : m_Name(name) { m_Text.SetPoint(value.x, value.y); }

CVxValue::CVxValue(const CVxString& name, const CVxRect& value) : m_Name(name) {
    m_Text.SetRect(value.left, value.top, value.right, value.bottom);
}

CVxValue::CVxValue(const CVxString& name, const CVxTimeCode& value) : m_Name(name) { m_Text = value.Format(); }

CVxValue::CVxValue(const CVxString& name, const void* bytes, u32 count) : m_Name(name) { SetBinary(bytes, count); }

CVxValue::CVxValue(const CVxString& name, const CVxValue& other)
    : m_Name(name),
      m_Text(other.GetString()),
      m_bIsDouble(other.m_bIsDouble),
      m_dValue(other.m_dValue),
      m_DefaultText(other.m_DefaultText),
      m_bDefaultIsDouble(other.m_bDefaultIsDouble),
      m_dDefault(other.m_dDefault),
      m_bWeak(other.m_bWeak) {}

// ---- setters ----

void CVxValue::SetText(const CVxString& text) {
    m_Text = text;
    m_bIsDouble = false;
}

void CVxValue::SetBool(bool value) {
    m_Text.SetBool(value);
    m_bIsDouble = false;
}

void CVxValue::SetByte(u8 value) {
    m_Text.SetNumber(value);
    m_bIsDouble = false;
}

void CVxValue::SetInt(i32 value) {
    m_Text.SetNumber(value);
    m_bIsDouble = false;
}

void CVxValue::SetUInt(u32 value) {
    m_Text.SetNumber(value);
    m_bIsDouble = false;
}

void CVxValue::SetUInt64(u64 value) {
    m_Text.SetNumber(value);
    m_bIsDouble = false;
}

void CVxValue::SetColor(u32 color) {
    m_Text.SetColor(color);
    m_bIsDouble = false;
}

void CVxValue::SetPoint(i32 x, i32 y) {
    m_Text.SetPoint(x, y);
    m_bIsDouble = false;
}

void CVxValue::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    m_Text.SetRect(left, top, right, bottom);
    m_bIsDouble = false;
}

void CVxValue::SetTimeCode(const CVxTimeCode& value) {
    m_Text = value.Format();
    m_bIsDouble = false;
}

void CVxValue::SetBinary(const void* bytes, u32 count) {
    if (!bytes || count == 0)
        m_Text.Clear();
    else
        m_Text.EncodeBinary(bytes, count, true);
    m_bIsDouble = false;
}

void CVxValue::SetString(const CVxString& text) { SetText(text); }

void CVxValue::SetDouble(f64 value) {
    m_Text.Clear();
    m_dValue = value;
    m_bIsDouble = true;
}

void CVxValue::SetValue(const CVxValue& other) {
    if (&other == this) return;
    m_Text = other.GetString();
    m_bIsDouble = other.m_bIsDouble;
    m_dValue = other.m_dValue;
}

// ---- getters ----

void CVxValue::FormatDouble(CVxString& out, f64 value) { out.SetNumber(value, 5, false, true); }

void CVxValue::RefreshText() const {
    if (m_bIsDouble) FormatDouble(m_Text, m_dValue);
}

const CVxString& CVxValue::GetString() const {
    RefreshText();
    return m_Text;
}

bool CVxValue::GetBool(bool fallback) const {
    u8 v = 0;
    return GetString().ToBool(v) ? v != 0 : fallback;
}

u8 CVxValue::GetByte(u8 fallback) const {
    u8 v = 0;
    return GetString().ToNumber(v, u8(0), u8(255)) ? v : fallback;
}

i32 CVxValue::GetInt(i32 fallback) const {
    i32 v = 0;
    return GetString().ToNumber(v, i32(-2147483647 - 1), i32(2147483647)) ? v : fallback;
}

u32 CVxValue::GetUInt(u32 fallback) const {
    u32 v = 0;
    return GetString().ToNumber(v, u32(0), u32(0xFFFFFFFFu)) ? v : fallback;
}

u64 CVxValue::GetUInt64(u64 fallback) const {
    u64 v = 0;
    return GetString().ToNumber(v, u64(0), ~u64(0)) ? v : fallback;
}

f64 CVxValue::GetDouble(f64 fallback) const {
    if (m_bIsDouble) return m_dValue;
    double v = 0;
    return m_Text.ToNumber(v, -DBL_MAX, DBL_MAX) ? v : fallback;
}

u32 CVxValue::GetColor(u32 fallback) const {
    u32 v = 0;
    return GetString().ToColor(v) ? v : fallback;
}

bool CVxValue::GetPoint(SVxPoint& out, const SVxPoint& fallback) const {
    out = fallback;
    return GetString().ToPoint(out.x, out.y);
}

bool CVxValue::GetRect(CVxRect& out, const CVxRect& fallback) const {
    out = fallback;
    return GetString().ToRect(out.left, out.top, out.right, out.bottom);
}

bool CVxValue::GetTimeCode(CVxTimeCode& out, const CVxTimeCode& fallback) const {
    // The fallback supplies the frame rate and the drop-frame flag.
    const bool hasRate = fallback.m_dFrameRate > 1e-9;
    CVxTimeCode parsed = CVxTimeCode::Parse(m_Text, hasRate ? fallback.m_dFrameRate : 0.0, hasRate && fallback.m_bDropFrame);
    if (parsed.HasError()) {
        out = fallback;
        return false;
    }
    out = parsed;
    return true;
}

u32 CVxValue::GetBinarySize() const { return GetString().GetDecodedSize(); }

bool CVxValue::GetBinary(void* buffer, u32 size, u8 fill) const {
    if (!buffer) return false;
    for (u32 i = 0; i < size; ++i) static_cast<u8*>(buffer)[i] = fill;
    return GetString().DecodeBinary(buffer, size);
}

void CVxValue::Describe(CVxString& out) const {
    out.Format("Name=\"%s\" Value=\"%s\" IsDouble=%d dValue=%g | Default=\"%s\" IsDefaultDouble=%d dDefault=%g", m_Name.GetText(),
               m_Text.GetText(), m_bIsDouble ? 1 : 0, m_dValue, m_DefaultText.GetText(), m_bDefaultIsDouble ? 1 : 0, m_dDefault);
}

VX_NAMESPACE_END
