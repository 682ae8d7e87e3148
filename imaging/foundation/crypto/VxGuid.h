#pragma once
// 16-byte GUID with a cached text form.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// 16-byte GUID, a plain value. The cached text form is filled lazily, so
/// one object must not be read as text from two threads at once; Generate is
/// thread-safe.
class VX_API CVxGuid {
public:
    u32 m_uData1 = 0;
    u16 m_uData2 = 0;
    u16 m_uData3 = 0;
    u8 m_Data4[8] = {};

    CVxGuid() = default;
    CVxGuid(u32 data1, u16 data2, u16 data3, const u8 (&data4)[8]);

    // A new time-based GUID (RFC 4122 version 1) whose node id is random,
    // with the multicast bit set, never a network address. Thread-safe; the
    // GUIDs of one process are unique.
    void Generate();

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case; cached.
    const CVxString& ToString() const;
    // True when all 11 fields parse (8-4-4-4-12 hexadecimal digits, either
    // case, blanks around the text allowed); the GUID is unchanged otherwise.
    bool FromString(const CVxString& text);

    bool IsNull() const;

    bool operator==(const CVxGuid& other) const;
    bool operator!=(const CVxGuid& other) const { return !(*this == other); }

private:
    void Invalidate() { m_bTextValid = false; }

    mutable CVxString m_sText;
    mutable bool m_bTextValid = false;
};

/// Text to GUID and back, as values. The empty text gives the all-zero GUID;
/// a text that does not parse gives a new GUID. Any thread.
VX_API CVxGuid GuidFromString(const CVxString& text);
/// The lower-case 8-4-4-4-12 hex text of guid, as a value. Any thread.
VX_API CVxString GuidToString(const CVxGuid& guid);

VX_NAMESPACE_END
