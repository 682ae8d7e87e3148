#include "imaging/foundation/crypto/VxGuid.h"

#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxRandom.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

VX_NAMESPACE_BEGIN

CVxGuid::CVxGuid(u32 data1, u16 data2, u16 data3, const u8 (&data4)[8]) : m_uData1(data1), m_uData2(data2), m_uData3(data3) {
    std::memcpy(m_Data4, data4, sizeof(m_Data4));
}

namespace {
// 100-ns intervals from 1582-10-15 (the Gregorian reform) to 1970-01-01.
constexpr u64 kGregorianToUnix = 0x01B21DD213814000ull;

struct SGeneratorState {
    std::mutex lock;
    u64 lastTime = 0;
    u16 clockSequence = 0;
    u8 node[6] = {};
    bool ready = false;
};

SGeneratorState& GeneratorState() {
    static SGeneratorState state;
    return state;
}

u64 Now100ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<u64>(ts.tv_sec) * 10000000ull + static_cast<u64>(ts.tv_nsec) / 100 + kGregorianToUnix;
}

// Reads exactly digits hexadecimal digits.
bool ReadHex(const char* p, u32 digits, u32& out) {
    u32 value = 0;
    for (u32 i = 0; i < digits; ++i) {
        const int v = VxHexDigitValue(p[i]);
        if (v < 0) return false;
        value = (value << 4) | static_cast<u32>(v);
    }
    out = value;
    return true;
}
}  // namespace

void CVxGuid::Generate() {
    SGeneratorState& state = GeneratorState();
    u64 timestamp = 0;
    u16 clockSequence = 0;
    u8 node[6];
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.ready) {
            u8 seed[8] = {};
            CVxRandomNumberGenerator system;
            system.Fill(seed, sizeof(seed));
            std::memcpy(state.node, seed, 6);
            state.node[0] |= 0x01;  // multicast bit: marks a node id that is no network address
            state.clockSequence = static_cast<u16>((seed[6] | (seed[7] << 8)) & 0x3FFF);
            state.ready = true;
        }
        // Strictly increasing, so calls faster than the clock stay unique.
        timestamp = Now100ns();
        if (timestamp <= state.lastTime) timestamp = state.lastTime + 1;
        state.lastTime = timestamp;
        clockSequence = state.clockSequence;
        std::memcpy(node, state.node, 6);
    }
    m_uData1 = static_cast<u32>(timestamp & 0xFFFFFFFFull);
    m_uData2 = static_cast<u16>((timestamp >> 32) & 0xFFFF);
    m_uData3 = static_cast<u16>(((timestamp >> 48) & 0x0FFF) | 0x1000);  // version 1
    m_Data4[0] = static_cast<u8>(((clockSequence >> 8) & 0x3F) | 0x80);  // RFC 4122 variant
    m_Data4[1] = static_cast<u8>(clockSequence & 0xFF);
    std::memcpy(m_Data4 + 2, node, 6);
    Invalidate();
}

const CVxString& CVxGuid::ToString() const {
    if (!m_bTextValid) {
        char text[40];
        VxFormat(text, sizeof(text), "%8.8x-%4.4x-%4.4x-%2.2x%2.2x-%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", m_uData1, m_uData2, m_uData3,
                 m_Data4[0], m_Data4[1], m_Data4[2], m_Data4[3], m_Data4[4], m_Data4[5], m_Data4[6], m_Data4[7]);
        m_sText.Assign(text);
        m_bTextValid = true;
    }
    return m_sText;
}

bool CVxGuid::FromString(const CVxString& input) {
    CVxString text(input);
    text.Trim(" \t\r\n");
    if (text.GetLength() != 36) return false;
    const char* p = text.GetText();
    if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-') return false;
    u32 d1, d2, d3, b[8];
    if (!ReadHex(p, 8, d1) || !ReadHex(p + 9, 4, d2) || !ReadHex(p + 14, 4, d3) || !ReadHex(p + 19, 2, b[0]) || !ReadHex(p + 21, 2, b[1]))
        return false;
    for (u32 i = 0; i < 6; ++i)
        if (!ReadHex(p + 24 + 2 * i, 2, b[2 + i])) return false;
    m_uData1 = d1;
    m_uData2 = static_cast<u16>(d2);
    m_uData3 = static_cast<u16>(d3);
    for (u32 i = 0; i < 8; ++i) m_Data4[i] = static_cast<u8>(b[i]);
    Invalidate();
    return true;
}

bool CVxGuid::IsNull() const {
    static const u8 zero[8] = {};
    return m_uData1 == 0 && m_uData2 == 0 && m_uData3 == 0 && std::memcmp(m_Data4, zero, 8) == 0;
}

bool CVxGuid::operator==(const CVxGuid& other) const {
    return m_uData1 == other.m_uData1 && m_uData2 == other.m_uData2 && m_uData3 == other.m_uData3 &&
           std::memcmp(m_Data4, other.m_Data4, 8) == 0;
}

CVxGuid GuidFromString(const CVxString& text) {
    CVxGuid guid;
    if (text.IsEmpty()) return guid;
    if (!guid.FromString(text)) guid.Generate();
    return guid;
}

CVxString GuidToString(const CVxGuid& guid) { return guid.ToString(); }

VX_NAMESPACE_END
