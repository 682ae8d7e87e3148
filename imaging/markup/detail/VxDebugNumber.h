#pragma once
// A process-wide number backed by a host debug-database entry, read again
// whenever the database reports a new change count.
#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxDebugNumber {
public:
    CVxDebugNumber(const char* key, float def) : m_pKey(key), m_fDefault(def), m_fValue(def) {}

    float Get();
    const char* GetKey() const { return m_pKey; }

    // The entry's text read as a number (the default written "%1.*lg" with
    // precision 12 when there is no entry); a text that is no number is 0.
    static float ReadDebugFloat(const char* key, float def);

private:
    const char* m_pKey;
    float m_fDefault;
    std::atomic<float> m_fValue;
    std::atomic<i32> m_iChangeCount{-1};
};

// The shared records: "TintoraHighlightsLowerLimit" (0.5) and "WheelsFactor" (2.5).
CVxDebugNumber& VxHighlightsLowerLimit();
CVxDebugNumber& VxWheelsFactor();

VX_NAMESPACE_END
