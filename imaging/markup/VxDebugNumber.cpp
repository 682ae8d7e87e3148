/*
 * Serves tunable floats from the host's debug database, each with a built-in default. A number is
 * created on first use and reads its entry again only when the database's change count has moved.
 */
#include "imaging/markup/detail/VxDebugNumber.h"

#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "platform/moxcore/MoxDebugDatabase.h"

VX_NAMESPACE_BEGIN

float CVxDebugNumber::ReadDebugFloat(const char* key, float def) {
    char text[64];
    VxFormat(text, sizeof text, "%1.*lg", 12, f64(def));
    const std::string entry = moxcore::debug::DebugDatabase::Instance().GetEntry(key, text);
    return float(VxStrToD(entry.c_str(), nullptr));
}

float CVxDebugNumber::Get() {
    const i32 count = moxcore::debug::DebugDatabase::Instance().GetChangeCount();
    if (m_iChangeCount.load(std::memory_order_acquire) != count) {
        // The value goes in before the count, so a thread that sees the new count also finds the
        // new value.
        m_fValue.exchange(ReadDebugFloat(m_pKey, m_fDefault));
        m_iChangeCount.store(count, std::memory_order_release);
    }
    return m_fValue.load();
}

CVxDebugNumber& VxHighlightsLowerLimit() {
    static CVxDebugNumber s_number("TintoraHighlightsLowerLimit", 0.5f);
    return s_number;
}

CVxDebugNumber& VxWheelsFactor() {
    static CVxDebugNumber s_number("WheelsFactor", 2.5f);
    return s_number;
}

VX_NAMESPACE_END
