/*
 * Tests the 128-bit Guid and the hash mixer that yields one. Bytes fed to a mixer state build up
 * the hash, and a result can be read at any point without ending it. Two results are compared with
 * known FNV-1a-128 values, so a change to the algorithm or to the byte order of the text shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/moxcore/MoxUtility.h"

namespace mu = moxcore::utility;

namespace {
mu::Guid HashOf(const std::string& s) {
    mu::HashValueMixerState st;
    mu::UpdateHashState(st, s.data(), s.size());
    return mu::GetHashResult(st);
}
}  // namespace

TEST(Guid, DefaultIsNullAndBytesRoundTrip) {
    mu::Guid g;
    EXPECT_TRUE(g.IsNull());
    std::uint8_t raw[16];
    // Gives 01, 12, 23 and so on. The last value, 15 * 17 + 1 = 256, wraps to 00.
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<std::uint8_t>(i * 17 + 1);
    const mu::Guid h = mu::Guid::FromBytes(raw);
    std::uint8_t back[16];
    h.ToBytes(back);
    EXPECT_EQ(std::memcmp(raw, back, 16), 0);
    EXPECT_EQ(h.ToHexString(), "0112233445566778899aabbccddeef00");
}

TEST(Guid, GeneratedIdsAreDistinctAndNotNull) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const mu::Guid g = mu::Guid::Generate();
        EXPECT_FALSE(g.IsNull());
        seen.insert(g.ToHexString());
    }
    // The set drops duplicates, so a full 2000 means that no id came twice.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(HashMixer, EqualInputsEqualKeysAndOrderMatters) {
    EXPECT_EQ(HashOf("TintoraShaderLookupTable"), HashOf("TintoraShaderLookupTable"));
    EXPECT_NE(HashOf("ab"), HashOf("ba"));
    EXPECT_NE(HashOf(""), HashOf(std::string(1, '\0')));  // a zero byte counts
    // Empty input: the FNV-1a-128 offset basis.
    EXPECT_EQ(HashOf("").ToHexString(), "6c62272e07bb014262b821756295c58d");
    // Published FNV-1a-128 value of "a".
    EXPECT_EQ(HashOf("a").ToHexString(), "d228cb696f1a8caf78912b704e4a8964");
}

TEST(HashMixer, StateContinuesAfterAResult) {
    mu::HashValueMixerState st;
    mu::UpdateHashState(st, "Lookup", 6);
    const mu::Guid first = mu::GetHashResult(st);
    EXPECT_EQ(first, mu::GetHashResult(st));  // taking a result changes nothing
    // 13 takes in the zero that ends the 12-letter literal. The single feed below therefore needs
    // 6 + 13 = 19 bytes for its 18 letters.
    mu::UpdateHashState(st, "BoundTexture", 13);
    const mu::Guid second = mu::GetHashResult(st);
    EXPECT_NE(first, second);

    // Feeding in pieces equals feeding at once.
    mu::HashValueMixerState whole;
    mu::UpdateHashState(whole, "LookupBoundTexture", 19);
    EXPECT_EQ(second, mu::GetHashResult(whole));
}
