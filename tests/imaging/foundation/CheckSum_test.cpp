#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/foundation/crypto/detail/VxCheckSum.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/VxString.h"

namespace {
std::string Hex(const u8* bytes, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), "%02x", bytes[i]);
        s += b;
    }
    return s;
}

std::string DigestOf(const void* data, size_t n) {
    CVxMD5CheckSum md5;
    md5.Add(data, n);
    u8 d[16];
    md5.GetDigest(d);
    return Hex(d, 16);
}
}  // namespace

TEST(NameKey, CheckValues) {
    EXPECT_EQ(VxNameKey("", kVxToEnd), 0xFFFFFFFFu);
    EXPECT_EQ(VxNameKey("abc", kVxToEnd), 0x5C7CFCB7u);
    EXPECT_EQ(VxNameKey("ABC", 3), 0x5C7CFCB7u);
    EXPECT_EQ(VxNameKey("123456789", kVxToEnd, false), 0x340BC6D9u);
    // A real collision: the equal-key paths of the index depend on it.
    EXPECT_EQ(VxNameKey("plumless", kVxToEnd), 0x74176F96u);
    EXPECT_EQ(VxNameKey("buckeroo", kVxToEnd), 0x74176F96u);
    // Length bounds the name.
    EXPECT_EQ(VxNameKey("abcdef", 3), 0x5C7CFCB7u);

    EXPECT_EQ(CVxString("aBc").GetCRC32(true), 0x5C7CFCB7u);
    EXPECT_NE(CVxString("aBc").GetCRC32(false), 0x5C7CFCB7u);
    EXPECT_EQ(CVxString("ABC").GetCRC32(false), 0x5C7CFCB7u);
    EXPECT_EQ(CVxString().GetCRC32(true), 0xFFFFFFFFu);
}

TEST(NameKey, UpperCasingIsAsciiOnly) {
    // Bytes above 0x7F are hashed as they are, whatever the locale.
    const char utf8[] = "\xc3\xa9t\xc3\xa9";  // "été"
    const char upper[] = "\xc3\xa9T\xc3\xa9";
    EXPECT_EQ(VxNameKey(utf8, kVxToEnd), VxCRC32Update(0xFFFFFFFFu, upper, std::strlen(upper)));
}

TEST(CRC32CheckSum, RegisterWithoutInversion) {
    CVxCRC32CheckSum crc;
    EXPECT_EQ(crc.GetValue(), 0xFFFFFFFFu);
    crc.Update("1234", 4);
    crc.Update("56789", 5);
    EXPECT_EQ(crc.GetValue(), 0x340BC6D9u);
    EXPECT_EQ(~crc.GetValue(), 0xCBF43926u);  // the standard check value
    crc.Reset();
    EXPECT_EQ(crc.GetValue(), 0xFFFFFFFFu);
    crc.Update("ABC", 3);
    EXPECT_EQ(crc.GetValue(), VxNameKey("abc", kVxToEnd));
}

TEST(MD5CheckSum, LibraryFormCheckValues) {
    // No block pending: the digest is the initial state.
    EXPECT_EQ(DigestOf("", 0), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(DigestOf("abc", 3), "8d79d3ef90251767c77913a4bc7ba7e3");
    // Not RFC 1321: MD5("abc") would be 900150983cd24fb0d6963f7d28e17f72.
    EXPECT_NE(DigestOf("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5CheckSum, CompressionMatchesStandardMD5) {
    // Feeding m followed by its RFC padding leaves no partial block, so the
    // digest is the standard MD5 of m.
    std::vector<u8> m;
    for (size_t n = 0; n <= 200; ++n) {
        m.resize(n);
        for (size_t i = 0; i < n; ++i) m[i] = u8(i * 37 + n);
        std::vector<u8> padded(m);
        padded.push_back(0x80);
        while (padded.size() % 64 != 56) padded.push_back(0);
        const u64 bits = u64(n) * 8;
        for (int i = 0; i < 8; ++i) padded.push_back(u8(bits >> (8 * i)));

        u8 ref[16];
        unsigned int refLen = 0;
        ASSERT_EQ(EVP_Digest(m.data(), n, ref, &refLen, EVP_md5(), nullptr), 1);
        ASSERT_EQ(refLen, 16u);
        EXPECT_EQ(DigestOf(padded.data(), padded.size()), Hex(ref, 16)) << "length " << n;
    }
}

TEST(MD5CheckSum, SplitInputGivesTheSameDigest) {
    std::vector<u8> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i ^ 0x5A);
    for (size_t len : {0u, 1u, 63u, 64u, 65u, 130u, 300u}) {
        const std::string whole = DigestOf(data.data(), len);
        for (size_t cut : {0u, 1u, 7u, 63u, 64u, 100u}) {
            if (cut > len) continue;
            CVxMD5CheckSum md5;
            md5.Add(data.data(), cut);
            md5.Add(data.data() + cut, len - cut);
            u8 d[16];
            md5.GetDigest(d);
            EXPECT_EQ(Hex(d, 16), whole) << len << " cut " << cut;
        }
    }
    // GetDigest does not end the stream; Reset starts over.
    CVxMD5CheckSum md5;
    md5.Add("ab", 2);
    u8 d[16];
    md5.GetDigest(d);
    md5.Add("c", 1);
    md5.GetDigest(d);
    EXPECT_EQ(Hex(d, 16), DigestOf("abc", 3));
    md5.Reset();
    md5.GetDigest(d);
    EXPECT_EQ(Hex(d, 16), "0123456789abcdeffedcba9876543210");
}
