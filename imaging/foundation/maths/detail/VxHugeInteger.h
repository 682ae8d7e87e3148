#pragma once
// Arbitrary-length signed integer in u32 words (least significant first).
// The masks use it as a growable bit set.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxHugeInteger {
public:
    // Thrown when the words cannot be allocated.
    class COutOfMemory {};

    // Value 0 in two words.
    CVxHugeInteger();
    CVxHugeInteger(const CVxHugeInteger& other);
    ~CVxHugeInteger();

    // Copies the words and the sign; nothing happens on self-assignment.
    CVxHugeInteger& operator=(const CVxHugeInteger& other);

    // Setting a bit beyond the words grows them first; clearing one beyond
    // them does nothing.
    void SetBit(u32 bit, bool value);
    bool GetBit(u32 bit) const;

    bool IsNegative() const { return m_bNegative; }
    void SetNegative(bool negative) { m_bNegative = negative; }

    // Signed comparison: -1, 0 or 1. Zero words at the top do not count, and
    // -0 equals +0.
    int Compare(const CVxHugeInteger& other) const;

    u32 GetWordCount() const { return m_uCount; }

private:
    void Grow(u32 words);
    u32 SignificantWords() const;

    u32* m_pWords = nullptr;
    u32 m_uCount = 0;
    bool m_bNegative = false;
};

VX_NAMESPACE_END
