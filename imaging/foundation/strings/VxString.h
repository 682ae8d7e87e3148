#pragma once
// CVxString: the library's UTF-8 text. Data pointer, own buffer, u32 length
// and capacity; every number<->text conversion runs under the "C" locale and
// case mapping is ASCII only, so texts and name keys never depend on the
// locale of the host process.
#include <cfloat>
#include <cstdarg>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// The library's UTF-8 text, a value that owns its buffer (GetText is valid
/// until the string next changes or dies). Growth past kMaxLength throws
/// std::bad_alloc. Not locked: const use from several threads is safe,
/// changes need one thread at a time.
class VX_API CVxString {
public:
    // Largest text a CVxString can hold; growth past it throws std::bad_alloc.
    static constexpr u32 kMaxLength = 0xFFFFFFFEu;

    CVxString() noexcept;
    CVxString(const char* text);  // NOLINT: built from literals everywhere
    CVxString(const char* text, u32 length);
    CVxString(const CVxString& other);
    CVxString(CVxString&& other) noexcept;
    ~CVxString();

    CVxString& operator=(const CVxString& other);
    CVxString& operator=(CVxString&& other) noexcept;
    CVxString& operator=(const char* text);

    // The shared empty text.
    static const CVxString& GetEmpty();

    // ---- access ----
    const char* GetText() const { return m_pData; }
    u32 GetLength() const { return m_uLength; }
    u32 GetCapacity() const { return m_uCapacity; }
    bool IsEmpty() const { return m_uLength == 0; }
    // Byte at index; 0 past the end.
    char GetAt(u32 index) const { return index < m_uLength ? m_pData[index] : '\0'; }
    char operator[](u32 index) const { return GetAt(index); }
    void SetAt(u32 index, char ch);

    // ---- building ----
    void Clear();
    // Makes room for at least capacity bytes of text (plus the terminator).
    void Reserve(u32 capacity);
    // length kVxToEnd: up to the terminating zero; a null text gives "".
    CVxString& Assign(const char* text, u32 length = kVxToEnd);
    CVxString& Assign(const CVxString& other);
    // Appends at most length bytes, stopping at an embedded zero.
    CVxString& Append(const char* text, u32 length = kVxToEnd);
    CVxString& Append(const CVxString& other);
    CVxString& Append(char ch);
    // UTF-8 form of NUL-terminated UTF-16 (at most maxUnits units read).
    // Unpaired surrogates become U+FFFD.
    CVxString& AssignUTF16(const char16_t* text, u32 maxUnits = kVxToEnd);

    CVxString& operator+=(const char* text) { return Append(text); }
    CVxString& operator+=(const CVxString& other) { return Append(other); }
    CVxString& operator+=(char ch) { return Append(ch); }

    // Writable buffer of n + 1 bytes with the text kept; ReleaseBuffer
    // re-measures the length up to the first zero byte.
    char* GetBuffer(u32 n);
    void ReleaseBuffer();

    // printf into the string, any length, "C" locale.
    CVxString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    CVxString& FormatV(const char* format, va_list args);
    static CVxString Repeat(char ch, u32 count);

    // ---- pieces ----
    // count kVxToEnd: to the end; empty when start >= length.
    CVxString Mid(u32 start, u32 count = kVxToEnd) const;
    CVxString Left(u32 count) const { return Mid(0, count); }
    void DeleteLeft(u32 n);
    void DeleteRight(u32 n);
    // Strips characters of the set from both ends.
    void Trim(const char* set = "\n\t \r");
    void TrimLeft(const char* set = "\n\t \r");
    void TrimRight(const char* set = "\n\t \r");
    void MakeUpper();
    void MakeLower();

    // ---- search ----
    i32 Find(char ch, u32 start = 0) const;
    i32 Find(const char* text, u32 start = 0, bool caseSensitive = true) const;
    // Last index <= start, -1 when none.
    i32 ReverseFind(char ch, u32 start = kVxToEnd) const;
    u32 Count(char ch) const;
    // Every occurrence, in place; true when anything was replaced.
    bool Replace(const char* find, const char* replacement, bool caseSensitive = true);
    // An empty prefix or suffix matches only an empty text.
    bool StartsWith(const char* prefix, bool caseSensitive = true) const;
    bool EndsWith(const char* suffix, bool caseSensitive = true) const;
    // Every character is in the set; true for the empty text.
    bool ConsistsOf(const char* set) const;
    // Patterns separated by ';' or ',', with '*' and '?', ignoring case.
    bool MatchesWildcards(const char* patterns) const;

    // mode 0 case-sensitive, 1 ignoring case, 2 file paths ("/" and "\\"
    // equal, a trailing separator ignored, ignoring case). With numbers set,
    // digit runs are compared by value when the texts around them are equal.
    int Compare(const CVxString& other, u32 mode = 0, bool numbers = false) const;
    int Compare(const char* other, u32 mode = 0, bool numbers = false) const;

    // Cuts the next token from the front. False (token untouched) on an
    // empty string; false (string emptied) when only separators are left.
    // escape 0: no escape character.
    bool TakeToken(const char* separators, CVxString& token, bool honourQuotes = false, char escape = '\0');

    // The name key (CRC-32 register of the upper-cased text when ignoreCase).
    u32 GetCRC32(bool ignoreCase) const;

    // ---- numbers and values: writing ----
    // "%.<decimals>f"; trim applies TrimTrailingZeros; dropLeadingZero then
    // removes a first '0' when the text is longer than one character.
    void SetNumber(double value, u32 decimals, bool dropLeadingZero = false, bool trim = false);
    void SetNumber(u8 value);
    void SetNumber(u32 value);
    void SetNumber(i32 value);
    void SetNumber(u64 value);
    void SetNumber(i64 value);
    void TrimTrailingZeros();
    static CVxString FromDouble(double value, u32 decimals, bool dropLeadingZero = false, bool trim = false);
    static CVxString FromUInt32(u32 value);
    static CVxString FromInt32(i32 value);
    static CVxString FromUInt64(u64 value);
    static CVxString FromInt64(i64 value);
    void SetBool(bool value);
    // Byte 0 red ... byte 3 alpha: "r,g,b" when alpha is 255, else "r,g,b,a".
    void SetColor(u32 color);
    void SetPoint(i32 x, i32 y);
    void SetRect(i32 left, i32 top, i32 right, i32 bottom);

    // ---- numbers and values: reading (output untouched on failure) ----
    bool ToBool(u8& out) const;
    // strtod over the whole text (leading blanks allowed), within [min, max].
    bool ToNumber(double& out, double min = -DBL_MAX, double max = DBL_MAX) const;
    // Base 10 over the whole text with 32-bit strtoul/strtol results
    // ("-1" reads as 4294967295 for u32).
    bool ToNumber(u8& out, u8 min = 0, u8 max = 0xFF) const;
    bool ToNumber(u32& out, u32 min = 0, u32 max = 0xFFFFFFFFu) const;
    bool ToNumber(i32& out, i32 min = -2147483647 - 1, i32 max = 2147483647) const;
    // Leading decimal number with strtoull rules (blanks and sign accepted,
    // stops at the first other character, no digits give 0, saturates at
    // UINT64_MAX), tested against [min, max].
    bool ToNumber(u64& out, u64 min = 0, u64 max = ~u64(0)) const;
    // The whole text as unsigned decimal, 0 when it is not a number.
    u32 ToUInt() const;
    // Colour texts: "r,g,b[,a]" (decimal, "0x" hex or fractions), the 'X'
    // binary form of four bytes, a plain number or a colour name.
    bool ToColor(u32& out) const;
    // Up to four numbers: 1 grey, 2 grey and alpha, 3 rgb, 4 rgba; alpha 1
    // when missing.
    bool ToColorF(f32 (&rgba)[4]) const;
    // Each part is stored as soon as it is read; partial results stay.
    bool ToPoint(i32& x, i32& y) const;
    bool ToRect(i32& left, i32& top, i32& right, i32& bottom) const;
    bool ToVector2(double& x, double& y) const;
    // Three finite numbers; all or nothing.
    bool ToVector3(double& x, double& y, double& z) const;

    // ---- binary text ----
    // hex: two upper-case digits per byte; else 'X' and the 64-char alphabet.
    void EncodeBinary(const void* data, u32 count, bool hexadecimal);
    // Bytes DecodeBinary yields; 0 for a malformed text.
    u32 GetDecodedSize() const;
    // False without writing when the decoded size is 0 or larger than size.
    bool DecodeBinary(void* buffer, u32 size) const;

    // ---- XML and paths ----
    CVxString EscapeXML() const;
    CVxString UnescapeXML() const;
    // "/" separators ("\\" accepted), "./" removed, "../" resolved.
    void NormalizePath();
    // Whole file; without keepLineEnds CRLF and CR become LF. False (text
    // untouched) when the file cannot be read or does not fit.
    bool LoadFile(const char* path, bool keepLineEnds);

private:
    void Grow(u64 need);
    void SetLengthAndTerminate(u32 length);

    char* m_pData;    // the text: m_pBuffer, or the shared empty text
    char* m_pBuffer;  // owned storage of m_uCapacity + 1 bytes, or null
    u32 m_uLength;
    u32 m_uCapacity;
};

/// Concatenation, as a new value; a null b appends nothing.
VX_API CVxString operator+(const CVxString& a, const char* b);
/// The same with a string.
VX_API CVxString operator+(const CVxString& a, const CVxString& b);
/// Byte-wise equality.
VX_API bool operator==(const CVxString& a, const CVxString& b);
/// The same with a C text; a null text equals the empty text.
VX_API bool operator==(const CVxString& a, const char* b);
/// Byte order, for sorted containers.
VX_API bool operator<(const CVxString& a, const CVxString& b);

/// One pattern of pn bytes with '*' and '?' against a name of nn bytes,
/// ignoring case: no lists and no "*.*" rule. Pure; any thread.
VX_API bool VxMatchWildcard(const char* pattern, u32 pn, const char* name, u32 nn);

// ASCII-only case mapping, independent of the process locale.
inline char VxToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char VxToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
// 0-15 for a hexadecimal digit of either case, -1 for anything else.
inline int VxHexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

VX_NAMESPACE_END
