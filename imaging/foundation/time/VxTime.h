#pragma once
// A point in time (nanoseconds since 1970-01-01 UTC): render dates, cache
// stamps and file modification times.
#include <ctime>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

class CVxFile;

/// A point in time (Unix seconds and nanoseconds) or not set. A plain
/// value; const use from several threads is safe.
class VX_API CVxTime {
public:
    // Not set: FormatLocalDate gives the empty text, the getters 0.
    CVxTime() = default;

    void SetToNow();
    // From a file time or any Unix time.
    void SetFromUnixTime(i64 seconds, u32 nanoseconds = 0);
    // The modification time of a file; false (time not set) when it cannot be read.
    bool SetFromFileModification(const char* path);
    bool SetFromFileModification(const CVxFile& file);
    void Clear() {
        m_bValid = false;
        m_nNanoseconds = 0;
    }

    bool IsValid() const { return m_bValid; }
    i64 GetUnixSeconds() const;
    i64 GetUnixNanoseconds() const { return m_nNanoseconds; }

    // Local time; 0 when not set.
    u32 GetYear() const;
    u32 GetMonth() const;  // 1-12
    u32 GetDay() const;    // 1-31

    // The date in the process locale's "%x" form; empty when not set.
    CVxString FormatLocalDate() const;
    // "%H:%M:%S" (24 hours) or "%I:%M:%S:%p", local time or UTC, in the fixed
    // "C" form; false and empty when not set.
    bool FormatTime(CVxString& out, bool twentyFourHours, bool local) const;

    bool operator==(const CVxTime& other) const { return m_bValid == other.m_bValid && m_nNanoseconds == other.m_nNanoseconds; }
    bool operator!=(const CVxTime& other) const { return !(*this == other); }
    bool operator<(const CVxTime& other) const { return m_nNanoseconds < other.m_nNanoseconds; }

private:
    bool Broken(struct tm& out, bool local) const;

    i64 m_nNanoseconds = 0;
    bool m_bValid = false;
};

VX_NAMESPACE_END
