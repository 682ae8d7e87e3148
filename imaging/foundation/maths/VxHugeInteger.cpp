/*
 * Stores a magnitude as an array of 32-bit words with a separate sign flag, so that it can serve
 * as a bit set that lengthens when a high bit is set. Each object owns its array: constructors
 * allocate it, copies get their own, and the destructor frees it. Words added by growth or left
 * over after an assignment are zeroed, and comparison relies on this when it skips zero words at
 * the top.
 */
#include "imaging/foundation/maths/detail/VxHugeInteger.h"

#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
u32* AllocateWords(u32 count) {
    u32* words = new (std::nothrow) u32[count];
    if (words == nullptr) throw CVxHugeInteger::COutOfMemory();
    return words;
}
}  // namespace

CVxHugeInteger::CVxHugeInteger() : m_pWords(AllocateWords(2)), m_uCount(2) {
    m_pWords[0] = 0;
    m_pWords[1] = 0;
}

CVxHugeInteger::CVxHugeInteger(const CVxHugeInteger& other)
    : m_pWords(AllocateWords(other.m_uCount)), m_uCount(other.m_uCount), m_bNegative(other.m_bNegative) {
    std::memcpy(m_pWords, other.m_pWords, size_t(m_uCount) * sizeof(u32));
}

CVxHugeInteger::~CVxHugeInteger() { delete[] m_pWords; }

CVxHugeInteger& CVxHugeInteger::operator=(const CVxHugeInteger& other) {
    if (this == &other) return *this;
    if (m_uCount < other.m_uCount) {
        u32* words = AllocateWords(other.m_uCount);  // throws before anything changes
        delete[] m_pWords;
        m_pWords = words;
        m_uCount = other.m_uCount;
    }
    std::memcpy(m_pWords, other.m_pWords, size_t(other.m_uCount) * sizeof(u32));
    // A longer array is kept, so the words above the copied ones must be cleared or old bits would
    // stay in the value: 4 words taking a 2-word value zero words 2 and 3.
    std::memset(m_pWords + other.m_uCount, 0, size_t(m_uCount - other.m_uCount) * sizeof(u32));
    m_bNegative = other.m_bNegative;
    return *this;
}

void CVxHugeInteger::Grow(u32 words) {
    // Doubling keeps a run of SetBit calls linear; the largest bit index
    // needs 2^27 words, so the arithmetic stays within u32.
    u32 target = m_uCount * 2u;
    // Doubling may still be too little: with 2 words, setting bit 200 touches word 6 and asks for
    // 7, doubling gives 4, so the target becomes 7.
    if (target < words || target > (1u << 27)) target = words;
    // Allocated before the old array is released, so a throw leaves the number unchanged.
    u32* grown = AllocateWords(target);
    std::memcpy(grown, m_pWords, size_t(m_uCount) * sizeof(u32));
    std::memset(grown + m_uCount, 0, size_t(target - m_uCount) * sizeof(u32));
    delete[] m_pWords;
    m_pWords = grown;
    m_uCount = target;
}

void CVxHugeInteger::SetBit(u32 bit, bool value) {
    const u32 word = bit / 32;
    const u32 mask = 1u << (bit % 32);
    if (word >= m_uCount) {
        if (!value) return;
        Grow(word + 1);
    }
    if (value)
        m_pWords[word] |= mask;
    else
        m_pWords[word] &= ~mask;
}

bool CVxHugeInteger::GetBit(u32 bit) const {
    const u32 word = bit / 32;
    // The count is tested first, so a bit past the array reads as 0 without touching memory.
    return word < m_uCount && (m_pWords[word] & (1u << (bit % 32))) != 0;
}

u32 CVxHugeInteger::SignificantWords() const {
    u32 n = m_uCount;
    while (n > 0 && m_pWords[n - 1] == 0) --n;
    return n;
}

int CVxHugeInteger::Compare(const CVxHugeInteger& other) const {
    const u32 na = SignificantWords();
    const u32 nb = other.SignificantWords();
    const bool negA = m_bNegative && na != 0;
    const bool negB = other.m_bNegative && nb != 0;
    if (negA != negB) return negA ? -1 : 1;
    // Same sign: compare magnitudes, reversed for negatives.
    int magnitude = 0;
    // Top zero words are already discounted, so the longer number has the larger magnitude; equal
    // lengths are decided by the highest word that differs.
    if (na != nb)
        magnitude = na < nb ? -1 : 1;
    else {
        for (u32 i = na; i-- > 0;) {
            if (m_pWords[i] != other.m_pWords[i]) {
                magnitude = m_pWords[i] < other.m_pWords[i] ? -1 : 1;
                break;
            }
        }
    }
    return negA ? -magnitude : magnitude;
}

VX_NAMESPACE_END
