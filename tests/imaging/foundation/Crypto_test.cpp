/*
 * Checks the block cipher, the random generators, the protection key built on them, GUIDs and the
 * huge integer. The cipher tests turn hexadecimal text into bytes and compare with known results,
 * then decrypt back to the start. A seed drives the Mersenne Twister, whose stream supplies the
 * protection key for protected bodies, so a change in the stream changes that key. The seed is a
 * process-wide setting: the test that alters it must put the default back before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/crypto/VxGuid.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/crypto/detail/VxRandom.h"
#include "imaging/foundation/crypto/detail/VxRijndaelBlockCipher.h"
#include "imaging/foundation/maths/detail/VxHugeInteger.h"

namespace {
std::vector<u8> Hex(const char* text) {
    std::vector<u8> out;
    // Takes two digits at a time, so "0a1f" becomes 0x0A, 0x1F. A single digit left at the end is
    // dropped.
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) out.push_back(static_cast<u8>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return out;
}
}  // namespace

// The keys are 16, 24 and 32 bytes long, covering the three AES key sizes with one plain block.
TEST(RijndaelBlockCipher, Fips197VectorsBothWaysInPlace) {
    struct SCase {
        const char* key;
        const char* cipher;
    };
    const SCase cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::vector<u8> plain = Hex("00112233445566778899aabbccddeeff");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.key);
        const std::vector<u8> key = Hex(c.key);
        std::vector<u8> buf = plain;
        CVxRijndaelBlockCipher enc;
        ASSERT_TRUE(enc.SetKey(CVxRijndaelBlockCipher::kEncrypt, key.data(), static_cast<u32>(key.size())));
        // Source and target are the same buffer, so the cipher must not read input it has already
        // overwritten. A null vector selects processing without chaining.
        ASSERT_TRUE(enc.Process(buf.data(), nullptr, buf.data(), buf.size()));
        EXPECT_EQ(buf, Hex(c.cipher));
        // The direction is fixed by SetKey and Process takes none, so decrypting uses a second
        // object set up with kDecrypt.
        CVxRijndaelBlockCipher dec;
        ASSERT_TRUE(dec.SetKey(CVxRijndaelBlockCipher::kDecrypt, key.data(), static_cast<u32>(key.size())));
        ASSERT_TRUE(dec.Process(buf.data(), nullptr, buf.data(), buf.size()));
        EXPECT_EQ(buf, plain);
    }
}

TEST(RijndaelBlockCipher, ChainingWithAVectorAndRefusals) {
    const std::vector<u8> key = Hex("000102030405060708090a0b0c0d0e0f");
    u8 iv[16];
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<u8>(0xA0 + i);
    // Written out separately from the loop above, so that a change to the caller's vector cannot
    // go unnoticed.
    const u8 ivCopy[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    u8 plain[32];
    for (int i = 0; i < 32; ++i) plain[i] = static_cast<u8>(i * 7);

    CVxRijndaelBlockCipher enc;
    ASSERT_TRUE(enc.SetKey(CVxRijndaelBlockCipher::kEncrypt, key.data(), 16));
    u8 chained[32];
    ASSERT_TRUE(enc.Process(chained, iv, plain, 32));
    EXPECT_EQ(std::memcmp(iv, ivCopy, 16), 0);  // the caller's vector is left alone

    // Chaining by hand: C1 = E(P1 ^ IV), C2 = E(P2 ^ C1).
    u8 block[16], expected[32];
    for (int i = 0; i < 16; ++i) block[i] = plain[i] ^ iv[i];
    // One block without a vector is the bare block transform, which serves here as E. The chained
    // result is thus checked against a calculation that does not use the chaining code.
    ASSERT_TRUE(enc.Process(expected, nullptr, block, 16));
    for (int i = 0; i < 16; ++i) block[i] = plain[16 + i] ^ expected[i];
    ASSERT_TRUE(enc.Process(expected + 16, nullptr, block, 16));
    EXPECT_EQ(std::memcmp(chained, expected, 32), 0);

    CVxRijndaelBlockCipher dec;
    ASSERT_TRUE(dec.SetKey(CVxRijndaelBlockCipher::kDecrypt, key.data(), 16));
    // Undoing the chaining of the second block needs the first cipher block, which in-place
    // decryption overwrites. Process must therefore keep it or finish with it beforehand.
    ASSERT_TRUE(dec.Process(chained, iv, chained, 32));
    EXPECT_EQ(std::memcmp(chained, plain, 32), 0);

    // Refusals: a partial block, no key, a bad key length (which also drops
    // the key that was set).
    EXPECT_FALSE(enc.Process(block, nullptr, plain, 15));
    CVxRijndaelBlockCipher none;
    EXPECT_FALSE(none.Process(block, nullptr, plain, 16));
    // 20 bytes is none of the valid lengths 16, 24 and 32. The next line shows that the earlier
    // good key no longer works either.
    EXPECT_FALSE(enc.SetKey(CVxRijndaelBlockCipher::kEncrypt, key.data(), 20));
    EXPECT_FALSE(enc.Process(block, nullptr, plain, 16));
    EXPECT_FALSE(enc.SetKey(CVxRijndaelBlockCipher::kEncrypt, nullptr, 16));
}

TEST(MersenneTwister, ReproducibleLittleEndianStream) {
    u8 a[32], b[32];
    // A new generator is built for each call, so both fills start at the beginning of the stream.
    CVxMersenneTwister(1234).Fill(a, 32);
    CVxMersenneTwister(1234).Fill(b, 32);
    EXPECT_EQ(std::memcmp(a, b, 32), 0);
    CVxMersenneTwister(1235).Fill(b, 32);
    EXPECT_NE(std::memcmp(a, b, 32), 0);

    // The keys of existing files depend on this exact stream: the first
    // output of seed 5489 is 0xD091BB5C, written low byte first.
    u8 first[6] = {};
    CVxMersenneTwister(5489).Fill(first, 6);
    const u8 expected[6] = {0x5C, 0xBB, 0x91, 0xD0};
    // Compares four bytes, the first word. Bytes 4 and 5 come from the second word and are checked
    // next against a fill of two whole words.
    EXPECT_EQ(std::memcmp(first, expected, 4), 0);
    u8 two[8];
    CVxMersenneTwister(5489).Fill(two, 8);
    EXPECT_EQ(std::memcmp(first + 4, two + 4, 2), 0);  // a short tail takes the next word's first bytes

    CVxRandomNumberGenerator system;
    EXPECT_TRUE(system.IsAvailable());
    u8 r1[16] = {}, r2[16] = {};
    EXPECT_TRUE(system.Fill(r1, 16));
    EXPECT_TRUE(system.Fill(r2, 16));
    // Two equal draws of 16 random bytes are possible in theory, with a chance of 1 in 2^128.
    EXPECT_NE(std::memcmp(r1, r2, 16), 0);
}

TEST(ProtectionKey, SeedIsASettingWithTheBuiltInDefault) {
    EXPECT_EQ(VxProtectionKeySeed(), kVxDefaultProtectionKeySeed);
    u8 key[32], expected[32];
    VxMakeProtectionKey(key);
    // The key is the first 32 bytes of the stream for the current seed, so a generator with the
    // same seed gives the expected bytes.
    CVxMersenneTwister(kVxDefaultProtectionKeySeed).Fill(expected, 32);
    EXPECT_EQ(std::memcmp(key, expected, 32), 0);

    VxSetProtectionKeySeed(77);
    // The key is made anew from the changed seed; a key remembered from the first call would fail
    // the comparison with seed 77.
    VxMakeProtectionKey(key);
    CVxMersenneTwister(77).Fill(expected, 32);
    EXPECT_EQ(std::memcmp(key, expected, 32), 0);
    // The checks before this line are EXPECT, which carry on after a failure, so the default is
    // restored even when one of them fails.
    VxSetProtectionKeySeed(kVxDefaultProtectionKeySeed);

    // Protected bodies round-trip under the key; a partial block is refused
    // and left untouched.
    u8 body[32] = "shader text";
    u8 original[32];
    std::memcpy(original, body, sizeof(body));
    ASSERT_TRUE(VxEncryptProtected(body, sizeof(body)));
    EXPECT_NE(std::memcmp(body, original, sizeof(body)), 0);
    u8 copy[32];
    std::memcpy(copy, body, sizeof(body));
    EXPECT_FALSE(VxDecryptProtected(copy, 31));
    EXPECT_EQ(std::memcmp(copy, body, sizeof(body)), 0);
    ASSERT_TRUE(VxDecryptProtected(body, sizeof(body)));
    EXPECT_EQ(std::memcmp(body, original, sizeof(body)), 0);
}

TEST(Guid, TextFormRoundTrip) {
    const u8 tail[8] = {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
    // The first two bytes of tail form the fourth group of the text and the other six the last.
    // The first field keeps its leading zeros, so the text has a fixed length.
    const CVxGuid g(0x0012abcd, 0x0a0b, 0xf00d, tail);
    EXPECT_STREQ(g.ToString().GetText(), "0012abcd-0a0b-f00d-89ab-cdef01234567");
    CVxGuid back;
    // Capital digits are accepted on reading, while ToString writes small ones.
    EXPECT_TRUE(back.FromString("0012ABCD-0A0B-F00D-89AB-CDEF01234567"));
    EXPECT_EQ(back, g);
    EXPECT_STREQ(back.ToString().GetText(), g.ToString().GetText());  // the cache follows the new value

    // The last two entries have the right length and dashes. A general number parser would take
    // the leading plus sign as part of the number, so the digits have to be checked one by one.
    const char* bad[] = {
        "",
        "0012abcd-0a0b-f00d-89ab-cdef0123456",    // one digit short
        "0012abcd-0a0b-f00d-89ab-cdef012345678",  // one too many
        "0012abcd-0a0b-f00d-89abcdef-01234567",   // dash misplaced
        "0012abcg-0a0b-f00d-89ab-cdef01234567",   // not hexadecimal
        "{012abcd-0a0b-f00d-89ab-cdef01234567}",
        "+012abcd-0a0b-f00d-89ab-cdef01234567",
    };
    for (const char* text : bad) {
        // Begins with a valid value, so that a refused text can be seen to leave it as it was.
        CVxGuid keep = g;
        EXPECT_FALSE(keep.FromString(text)) << text;
        EXPECT_EQ(keep, g) << text;
    }
}

TEST(Guid, GuidFromStringAndGenerate) {
    EXPECT_TRUE(GuidFromString("").IsNull());
    // Text that does not parse yields a new GUID rather than a null one, so testing IsNull does
    // not reveal that "xy" was malformed.
    const CVxGuid fresh = GuidFromString("xy");
    EXPECT_FALSE(fresh.IsNull());
    EXPECT_STREQ(GuidToString(GuidFromString(fresh.ToString())).GetText(), fresh.ToString().GetText());

    CVxGuid g;
    g.Generate();
    EXPECT_EQ(g.m_uData3 >> 12, 1);        // time-based layout
    // Keeps the top two bits, which must be 10: the byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.m_Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
    EXPECT_EQ(g.m_Data4[2] & 0x01, 0x01);  // random node id, marked multicast
    // Asking for the text first fills the cache that Generate must drop. The std::string holds its
    // own copy, independent of what happens to g.
    const std::string before = g.ToString().GetText();
    g.Generate();
    EXPECT_NE(before, g.ToString().GetText());  // Generate drops the cached text
}

TEST(GuidThreaded, GeneratedGuidsAreUnique) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    // Sized before the threads start, so the outer vector does not move. A thread appends to its
    // own inner vector alone, which makes a lock unnecessary.
    std::vector<std::vector<std::string>> texts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < kEach; ++i) {
                CVxGuid g;
                g.Generate();
                texts[t].push_back(g.ToString().GetText());
            }
        });
    for (auto& th : threads) th.join();
    // Read after the joins. A set keeps one copy of equal texts, so a single repeat would leave
    // fewer than 4 * 2500 = 10000.
    std::set<std::string> all;
    for (const auto& v : texts) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
}

TEST(HugeInteger, BitSetGrowthCompareAndAssignment) {
    CVxHugeInteger a;
    EXPECT_EQ(a.GetWordCount(), 2u);
    // Bit 100 is in word 3 (100 / 32), so at least four words are needed.
    a.SetBit(100, true);
    EXPECT_GE(a.GetWordCount(), 4u);
    EXPECT_TRUE(a.GetBit(100));
    EXPECT_FALSE(a.GetBit(99));
    const u32 words = a.GetWordCount();
    a.SetBit(100000, false);  // clearing beyond the words: nothing grows
    EXPECT_EQ(a.GetWordCount(), words);

    CVxHugeInteger b;
    b.SetBit(100, true);
    // Setting bit 5000 and clearing it leaves b with more words but the value 2^100. Compare has
    // to treat the words that a lacks as zero.
    b.SetBit(5000, true);
    b.SetBit(5000, false);  // b has more words, same value
    EXPECT_EQ(a.Compare(b), 0);
    b.SetBit(3, true);
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);

    CVxHugeInteger neg;
    neg.SetBit(0, true);
    neg.SetNegative(true);
    // The sign decides before the size: -1 is less than 2^100.
    EXPECT_EQ(neg.Compare(a), -1);
    CVxHugeInteger bigNeg = b;
    bigNeg.SetNegative(true);
    EXPECT_EQ(bigNeg.Compare(neg), -1);  // larger magnitude, more negative
    CVxHugeInteger negZero;
    negZero.SetNegative(true);
    // A zero with the negative sign set still equals plain zero, so the sign must be ignored when
    // the words are zero.
    EXPECT_EQ(negZero.Compare(CVxHugeInteger()), 0);

    CVxHugeInteger& self = a;
    // Assignment from itself must keep the value; releasing the old words before copying would
    // lose it.
    a = self;
    EXPECT_TRUE(a.GetBit(100));
    CVxHugeInteger small;
    small = b;  // grows to the other's words
    EXPECT_EQ(small.Compare(b), 0);
    b = CVxHugeInteger();  // shrinking value clears the upper words
    EXPECT_FALSE(b.GetBit(100));
    EXPECT_EQ(b.Compare(CVxHugeInteger()), 0);
}
