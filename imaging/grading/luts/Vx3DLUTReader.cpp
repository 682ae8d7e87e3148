// The LUT file reader: binary tables, 3LUT, a look's LUT, cube, Truelight
// and mesh texts, and the colour-transformation texts as a last resort.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxStorage.h"
#include "imaging/storage/VxXMLFile.h"
#include "imaging/storage/detail/VxDocumentFile.h"

// Turns the bytes of a LUT file into the table, its input domain and, for some formats, a 1D
// shaper held as sub-table. LoadFromFile finds and reads the file, LoadFromMemory adds the
// minimum-size step, and Parse picks the reader. Binary and look data are recognised by their
// first bytes; other text goes through the cube, Truelight and mesh readers in turn, each starting
// again at the first byte. A reader that answers kNotThisFormat passes the text on, while kRefused
// ends the search. Failures leave a message in CVxError's last read error.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// Longest token a text format may hold; longer ones make the line unreadable.
constexpr size_t kMaxToken = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A view of characters owned by someone else, with no terminating zero, so the source buffer must
// outlive it and comparisons have to check the size before they touch the characters.
struct SText {
    const char* begin;
    const char* end;
    size_t Size() const { return size_t(end - begin); }
    bool Empty() const { return begin == end; }
    char operator[](size_t i) const { return begin[i]; }
    SText Trimmed() const {
        SText s = *this;
        while (s.begin < s.end && IsBlank(*s.begin)) ++s.begin;
        while (s.end > s.begin && IsBlank(s.end[-1])) --s.end;
        return s;
    }
    // Clamped to the size, so a count past the end gives an empty text rather than a begin beyond
    // end.
    SText From(size_t n) const { return SText{begin + std::min(n, Size()), end}; }
    bool StartsWith(const char* prefix, bool caseSensitive = true) const {
        const size_t n = std::strlen(prefix);
        if (n > Size()) return false;
        return caseSensitive ? std::memcmp(begin, prefix, n) == 0 : strncasecmp(begin, prefix, n) == 0;
    }
    bool EqualsNoCase(const char* word) const { return std::strlen(word) == Size() && strncasecmp(begin, word, Size()) == 0; }
};

// Splits at blanks (and the extra separators given); empty when none left.
SText NextToken(SText& rest, const char* extra = "") {
    // strchr also matches the terminating zero of its string, so without the test on *extra a zero
    // byte in the text would count as a separator even when no extra ones were given.
    auto sep = [extra](char c) { return IsBlank(c) || (*extra && std::strchr(extra, c)); };
    while (rest.begin < rest.end && sep(*rest.begin)) ++rest.begin;
    const char* start = rest.begin;
    while (rest.begin < rest.end && !sep(*rest.begin)) ++rest.begin;
    return SText{start, rest.begin};
}

bool ParseFloat(SText token, f32& out) { return token.Size() <= kMaxToken && VxReadNumber(token.begin, token.end, out); }

// Decimal digits only; values above 2^32 - 1 fail.
bool ParseUnsigned(SText token, u32& out) {
    u64 v = 0;
    // 4294967295 has ten digits, so longer tokens are turned away before reading; that includes
    // small values padded with zeros beyond ten characters.
    if (token.Size() > 10 || !VxReadUnsigned(token.begin, token.end, 0xFFFFFFFFu, v)) return false;
    out = u32(v);
    return true;
}

// Reads count floats from the front of the text; the rest is ignored.
bool ReadFloats(SText line, f32* out, int count) {
    for (int i = 0; i < count; ++i)
        if (!ParseFloat(NextToken(line), out[i])) return false;
    return true;
}

// Physical lines, trimmed, empty ones skipped. Counts every physical line
// (blank and comment lines too), so a refusal can name the line a user sees.
class CLineReader {
public:
    CLineReader(const char* text, size_t size) : m_p(text), m_end(text + size) {}
    bool Next(SText& line) {
        while (m_p < m_end) {
            const char* start = m_p;
            while (m_p < m_end && *m_p != '\r' && *m_p != '\n') ++m_p;
            SText l = SText{start, m_p}.Trimmed();
            ++m_uLine;
            // Kept before trimming, so that columns count the leading blanks the user sees in an
            // editor.
            m_pLineStart = start;
            // One line end: CR LF, LF or CR; further ones are empty lines.
            if (m_p < m_end && *m_p == '\r') {
                ++m_p;
                if (m_p < m_end && *m_p == '\n') ++m_p;
            } else if (m_p < m_end) {
                ++m_p;
            }
            if (!l.Empty()) {
                line = l;
                return true;
            }
        }
        return false;
    }
    // 1-based number of the line returned last (0 before the first).
    u32 GetLine() const { return m_uLine; }
    // 1-based column of p, a position in the line returned last.
    u32 GetColumn(const char* p) const { return u32(p - m_pLineStart) + 1; }

private:
    const char* m_p;
    const char* m_end;
    const char* m_pLineStart = nullptr;
    u32 m_uLine = 0;
};

// The reason for a refused text line: message, line, column and the line itself.
void RefuseLine(const char* message, const CLineReader& lines, SText line, const char* at = nullptr) {
    const size_t n = std::min<size_t>(line.Size(), 200);
    CVxError::SetLastReadError(message, CVxString(), lines.GetLine(), lines.GetColumn(at ? at : line.begin), CVxString(line.begin, u32(n)));
}

// For refusals that belong to no particular line: line and column are 0.
void Refuse(const char* message) { CVxError::SetLastReadError(message, CVxString(), 0, 0, CVxString()); }

// Smallest power of two not below v: 33 gives 64, 64 stays 64 and 0 gives 1. The loop stops at
// 0x80000000, since one more shift would wrap to 0 and never end.
u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

bool IsPowerOfTwo(u32 v) { return v && !(v & (v - 1)); }

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
u32 Read32(const u8* p, bool bigEndian) {
    return bigEndian ? (u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3])
                     : (u32(p[3]) << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0]);
}

// kNotThisFormat lets Parse try the next text reader; kRefused means the format was recognised but
// its content is unusable, so no other reader is tried.
enum EResult { kRefused, kLoaded, kNotThisFormat };

// Every entry of a text table takes at least "0 0 0" and a line end: a size
// the text cannot hold is refused before anything is allocated.
bool TextCanHold(u64 entries, u64 textSize) { return entries <= textSize / 5; }

}  // namespace

// ---- binary formats ----

namespace {

// Parse has checked that at least 17 bytes exist, which covers the four header words read here.
// The longer 40-byte header, which also carries the domain, is covered by the block size check
// further down.
EResult ParseBinary(CVx3DLUT& t, const u8* bytes, u64 size, u32 dimension) {
    const bool vxtx = std::memcmp(bytes, "VXTX", 4) == 0;
    const bool vtx3 = std::memcmp(bytes, "VTX3", 4) == 0;
    const u32 n = Read32(bytes + 4, false), dim = Read32(bytes + 8, false), flags = Read32(bytes + 12, false);
    const bool encrypted = vtx3 && flags != 0;
    if (flags != 0 && !vtx3) return kRefused;
    if (n < 2 || n > CVx3DLUT::kMax1DSize || (dim != 1 && dim != 3) || (dim == 3 && n > CVx3DLUT::kMaxCubeSize)) return kRefused;
    // dimension 1 accepts only a 1D table and 2 only a cube; with other values both pass. The
    // other readers follow the same convention.
    if ((dimension == 2 && dim == 1) || (dimension == 1 && dim == 3)) return kRefused;
    const u64 header = vxtx ? 16 : 40;
    const u64 count = dim == 3 ? u64(n) * n * n : n;
    // The whole entry block must be there before anything is allocated.
    if (size < header || size - header < count * 12) return kRefused;
    // The protected block must be a multiple of 16 bytes. At 12 bytes an entry this needs an entry
    // count divisible by 4: a cube of 32 has 393216 bytes and passes, one of 33 has 431244 and is
    // refused.
    if (encrypted && (count * 12) % 16 != 0) return kRefused;
    if (!t.Allocate(n, dim == 3)) return kRefused;
    f32* data = t.GetData();
    // The file packs three floats an entry while the table holds four, so the block first fills
    // the front three quarters of the buffer. Decryption has to run on this packed form, before
    // ExpandRGBToRGBA spreads the entries out in place.
    std::memcpy(data, bytes + header, size_t(count * 12));
    if (encrypted && !VxDecryptProtected(data, count * 12)) {
        t.ReleaseData();
        return kRefused;
    }
    CVx3DLUT::ExpandRGBToRGBA(data, data, count, 1.0f);
    if (vxtx) {
        t.SetDomain(0.0f, 1.0f);
    } else {
        f32 lo[4], hi[4];
        // Two packed RGB triples follow the 16 header bytes: the lower bounds at 16 and the upper
        // ones at 28, ending at the 40 bytes the header size counts. Only three floats are stored,
        // so the fourth is filled in here.
        std::memcpy(lo, bytes + 16, 12);
        std::memcpy(hi, bytes + 28, 12);
        lo[3] = hi[3] = 1.0f;
        t.SetDomain(lo, hi);
    }
    return kLoaded;
}

EResult Parse3LUT(CVx3DLUT& t, const u8* bytes, u64 size, u32 dimension, bool powerOfTwo) {
    // The order of the magic's letters tells the byte order: "3LUT" means big-endian words, "TUL3"
    // little-endian ones. Parse asks for 809 bytes beforehand, so the fixed positions 660 and 768
    // can be read.
    const bool big = std::memcmp(bytes, "3LUT", 4) == 0;
    if (dimension == 1 || Read32(bytes + 660, big) != 0xFFFFFFFFu) return kRefused;
    const u32 offset = Read32(bytes + 4, big);
    const u32 k = big ? (u32(bytes[768]) << 8 | bytes[769]) : (u32(bytes[769]) << 8 | bytes[768]);
    // Checked before N^3 is formed: 2^8 + 1 is already too large.
    if (k % 32 > 7) return kRefused;
    // The file stores an exponent rather than a size: 5 gives 33 points an axis, so 35937 words or
    // 143748 bytes must follow the offset. The largest accepted exponent, 7, gives 129.
    const u32 n = (1u << (k % 32)) + 1;
    const u64 count = u64(n) * n * n;
    if (offset > size || size - offset < count * 4) return kRefused;
    if (!t.Allocate(n, true)) return kRefused;
    // The caller's bytes stay as they are: big-endian words are swapped as they are read.
    const u8* words = bytes + offset;
    for (u32 r = 0; r < n; ++r)
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b) {
                // Blue varies fastest in the file. A word holds three 10-bit channels with red on
                // top, so 0x3FF00000 becomes 1, 0, 0; dividing by 1023 maps the largest code to
                // exactly 1.
                const u32 w = Read32(words + 4 * ((u64(r) * n + g) * n + b), big);
                f32* e = t.GetEntry(r, g, b);
                e[0] = f32((w >> 20) & 0x3FF) / 1023.0f;
                e[1] = f32((w >> 10) & 0x3FF) / 1023.0f;
                e[2] = f32(w & 0x3FF) / 1023.0f;
                e[3] = 1.0f;
            }
    // Sizes here are a power of two plus one, so all but size 2 need resampling when powerOfTwo is
    // set: 33 becomes 64.
    if (powerOfTwo && !IsPowerOfTwo(n) && !t.Resample(std::min<u32>(NextPowerOfTwo(n), 256))) {
        t.ReleaseData();
        return kRefused;
    }
    t.SetDomain(0.0f, 1.0f);
    return kLoaded;
}

// ---- look XML ----

bool ReadUpToFour(const CVxString& text, f32 (&out)[4]) {
    SText rest{text.GetText(), text.GetText() + text.GetLength()};
    for (int i = 0; i < 4; ++i) {
        SText tok = NextToken(rest, ",");
        if (tok.Empty()) return i > 0;
        if (!ParseFloat(tok, out[i])) return false;
    }
    return NextToken(rest, ",").Empty();
}

// Walks the XML tag by tag and takes the first look element whose next tag is LUT. The size
// element has to come before data, because the data branch allocates from it and refuses while it
// is still 0. Parse errors arrive as exceptions, which are turned into a refusal with their
// position.
EResult ParseLook(CVx3DLUT& t, const char* text, u64 size, u32 dimension) {
    if (dimension == 1) return kRefused;
    f32 lo[4] = {0, 0, 0, 1}, hi[4] = {1, 1, 1, 1};
    try {
        CVxXMLFile reader;
        if (!reader.OpenText(text, size)) return kRefused;
        bool isEnd = false;
        // The look element, and LUT as its very next tag.
        for (;;) {
            reader.NextTag(isEnd);
            if (reader.IsEndOfFile()) return kRefused;
            if (!isEnd && reader.GetTagName().Compare("look", 0) == 0) break;
        }
        reader.NextTag(isEnd);
        if (isEnd || reader.IsEndOfFile() || reader.GetTagName().Compare("LUT", 0) != 0) return kRefused;
        u32 n = 0;
        reader.NextTag(isEnd);
        while (!isEnd && !reader.IsEndOfFile()) {
            const CVxString& tag = reader.GetTagName();
            const CVxString& value = reader.GetValue();
            if (tag.Compare("size", 0) == 0) {
                // An unreadable size becomes 0, which the range test of the data branch refuses.
                if (!value.ToNumber(n)) n = 0;
            } else if (tag.Compare("domainmin", 0) == 0) {
                if (!ReadUpToFour(value, lo)) return kRefused;
            } else if (tag.Compare("domainmax", 0) == 0) {
                if (!ReadUpToFour(value, hi)) return kRefused;
            } else if (tag.Compare("data", 0) == 0) {
                if (n < 2 || n > CVx3DLUT::kMaxCubeSize || !t.Allocate(n, true)) return kRefused;
                const u64 count = u64(n) * n * n;
                std::string hex;
                // Three floats are 12 bytes, written as 24 hex digits an entry.
                hex.reserve(size_t(count * 24));
                for (u32 i = 0; i < value.GetLength(); ++i) {
                    const char c = value.GetAt(i);
                    // Digits and upper-case A to F are kept and everything else is dropped, so
                    // line breaks and indentation may split the data anywhere. The exact count
                    // afterwards catches text that lost or gained digits.
                    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) hex.push_back(c);
                }
                if (hex.size() != count * 24) {
                    t.ReleaseData();
                    return kRefused;
                }
                u8* out = reinterpret_cast<u8*>(t.GetData());
                for (u64 i = 0; i < count * 12; ++i) {
                    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
                    // The digits spell the floats' bytes in memory order, not their numeric value:
                    // on a little-endian machine "0000803F" becomes the bytes 00 00 80 3F, which
                    // is 1.0.
                    out[i] = u8(v(hex[2 * i]) << 4 | v(hex[2 * i + 1]));
                }
                // As in the binary reader, the bytes were written as packed triples and are
                // widened in place to four floats an entry.
                CVx3DLUT::ExpandRGBToRGBA(t.GetData(), t.GetData(), count, 1.0f);
            }
            if (!reader.SkipElement()) break;
            reader.NextTag(isEnd);
        }
    } catch (const CVxXMLParseError& e) {
        CVxError::SetLastReadError(e.GetMessage(), CVxString(), e.GetLine(), e.GetColumn() + 1, CVxString());
        t.ReleaseData();
        return kRefused;
    }
    // A LUT element without a data element ends the loop normally but has allocated nothing.
    if (t.IsEmpty()) return kRefused;
    t.SetDomain(lo, hi);
    return kLoaded;
}

}  // namespace

// ---- cube ----

namespace {

// An input range that starts as 0 to 1, so a file without range lines gets the usual domain.
struct SCubeState {
    f32 min[4] = {0, 0, 0, 1};
    f32 max[4] = {1, 1, 1, 1};
};

// A 1D table and a cube in one file: the 1D lines come first and feed a
// shaper applied before the cube, each over its own input range.
EResult ParseCube(CVx3DLUT& t, const char* text, u64 size, u32 dimension) {
    CLineReader lines(text, size_t(size));
    SText line;
    SCubeState s, s1, s3;  // last range of any kind; the 1D one; the cube one
    CVx3DLUT curve;        // the 1D lines
    u64 count1 = 0, read1 = 0, count3 = 0, read3 = 0;
    bool sized1 = false, sized3 = false;
    u32 lastLine = 0;
    CVxString title;
    // Releases only t; curve frees itself when the function returns.
    auto refuse = [&](const char* message, const char* at = nullptr) {
        RefuseLine(message, lines, line, at);
        t.ReleaseData();
        return kRefused;
    };
    while (lines.Next(line)) {
        // Comment lines are skipped even between table entries.
        if (line[0] == '#') continue;
        if (line.StartsWith("TITLE", false)) {
            if (line.StartsWith("TITLE")) {
                SText rest = line.From(5).Trimmed();
                if (rest.Size() >= 2 && rest[0] == '"') {
                    const char* close = static_cast<const char*>(std::memchr(rest.begin + 1, '"', rest.Size() - 1));
                    // The title runs to the next quote and is cut at 1023 characters; without a
                    // closing quote it is ignored and the line still counts as read.
                    if (close) title = CVxString(rest.begin + 1, u32(std::min<size_t>(size_t(close - rest.begin - 1), 1023)));
                }
            }
            continue;
        }
        if (line.StartsWith("DOMAIN_")) {
            SText rest = line.From(7);
            SText word = NextToken(rest);
            f32 v[3];
            if (word.Size() <= 16 && ReadFloats(rest, v, 3)) {
                const bool lo = word.EqualsNoCase("MIN");
                if (!lo && !word.EqualsNoCase("MAX")) return refuse("Unknown DOMAIN_ keyword (MIN or MAX expected)", word.begin);
                // A DOMAIN_ line sets the common range and the 1D one, but not the cube's. In a
                // file with both tables it therefore describes the shaper's input, and the cube
                // keeps 0 to 1 unless LUT_3D_INPUT_RANGE says otherwise.
                std::memcpy(lo ? s.min : s.max, v, sizeof v);
                std::memcpy(lo ? s1.min : s1.max, v, sizeof v);
                continue;
            }
        }
        if (line.StartsWith("LUT_")) {
            SText rest = line.From(4);
            SText word = NextToken(rest);
            const bool range1 = word.EqualsNoCase("1D_INPUT_RANGE");
            if (range1 || word.EqualsNoCase("3D_INPUT_RANGE")) {
                f32 v[2];
                if (!ReadFloats(rest, v, 2)) return refuse("The input range needs two numbers", rest.begin);
                SCubeState& own = range1 ? s1 : s3;
                for (int c = 0; c < 3; ++c) {
                    // One pair of numbers covers all three channels. It goes to the named table's
                    // own range and to the common one, which is what a file with a single table
                    // uses, so there the last range line wins.
                    s.min[c] = own.min[c] = v[0];
                    s.max[c] = own.max[c] = v[1];
                }
                continue;
            }
            u32 n = 0;
            SText number = NextToken(rest);
            if (word.Size() <= 32 && ParseUnsigned(number, n)) {
                const bool cube = word.EqualsNoCase("3D_SIZE");
                const u64 entries = cube ? u64(n) * n * n : n;
                // The size is checked against the text before Allocate runs: a cube of 33 needs
                // 35937 entries and so at least 179685 bytes of text.
                if ((dimension == 1 && cube) || !TextCanHold(entries, size) || !(cube ? t : curve).Allocate(n, cube)) {
                    curve.ReleaseData();
                    return refuse(dimension == 1 && cube ? "A cube where only a 1D table is accepted"
                                                         : "The table size is out of range or larger than the file can hold",
                                  number.begin);
                }
                // A second size line of the same kind starts that table again.
                if (cube) {
                    sized3 = true;
                    count3 = t.GetEntryCount();
                    read3 = 0;
                } else {
                    sized1 = true;
                    count1 = curve.GetEntryCount();
                    read1 = 0;
                }
                continue;
            }
        }
        f32 v[3];
        if (ReadFloats(line, v, 3)) {
            // Numbers before any size line belong to another text format. Nothing has been
            // allocated yet, so the next reader can start from a clean table.
            if (!sized1 && !sized3) return kNotThisFormat;
            // The 1D table fills first; lines past the declared counts are ignored.
            f32* e = nullptr;
            if (sized1 && read1 < count1)
                e = curve.GetData() + 4 * read1++;
            else if (sized3 && read3 < count3)
                e = t.GetData() + 4 * read3++;
            if (e) {
                e[0] = v[0];
                e[1] = v[1];
                e[2] = v[2];
                e[3] = 1.0f;
            }
            // Remembered so that a file that ends too early is reported at its last table row, not
            // at blank or comment lines after it.
            lastLine = lines.GetLine();
            continue;
        }
        if (sized1 || sized3) {
            // A line that is neither a keyword nor an entry ends the table; too early is a refusal.
            if ((sized1 && read1 < count1) || (sized3 && read3 < count3)) return refuse("Expected three numbers (a table entry)");
        }
        // Reached by a foreign line either before any size line, which makes the text another
        // format, or after full tables, where the rest of the file is ignored.
        break;
    }
    if (!sized1 && !sized3) return kNotThisFormat;
    if ((sized1 && read1 < count1) || (sized3 && read3 < count3)) {
        // Both tables are counted together: a 1D size of 1024 and a cube of 17 want 1024 + 4913 =
        // 5937 entries.
        const u64 got = read1 + read3, want = (sized1 ? count1 : 0) + (sized3 ? count3 : 0);
        const CVxString message =
            CVxString("The file ends after ") + CVxString::FromUInt64(got) + " of " + CVxString::FromUInt64(want) + " table entries";
        CVxError::SetLastReadError(message, CVxString(), lastLine ? lastLine : lines.GetLine(), 1, CVxString());
        t.ReleaseData();
        return kRefused;
    }
    // Only now is it known what the 1D lines were for. Without a cube they are the table itself
    // and move from curve to t; with one they become its shaper, each part taking its own range. A
    // lone cube, like a lone curve, uses the common range.
    if (!sized3) {
        if (dimension == 2) {
            Refuse("A 1D table where only a cube is accepted");
            return kRefused;
        }
        if (!t.Allocate(curve.GetSize(), false)) return kRefused;
        std::memcpy(t.GetData(), curve.GetData(), size_t(curve.GetByteSize()));
        s.min[3] = s.max[3] = 1.0f;
        t.SetDomain(s.min, s.max);
    } else if (sized1) {
        auto shaper = std::make_shared<CVx3DLUT>();
        if (!shaper->Allocate(curve.GetSize(), false)) {
            t.ReleaseData();
            return kRefused;
        }
        std::memcpy(shaper->GetData(), curve.GetData(), size_t(curve.GetByteSize()));
        s1.min[3] = s1.max[3] = 1.0f;
        shaper->SetDomain(s1.min, s1.max);
        t.SetSubTable(shaper);
        s3.min[3] = s3.max[3] = 1.0f;
        t.SetDomain(s3.min, s3.max);
    } else {
        s.min[3] = s.max[3] = 1.0f;
        t.SetDomain(s.min, s.max);
    }
    // LoadFromFile has set the file name as title before parsing, so a TITLE line in the text
    // replaces it.
    if (!title.IsEmpty()) t.SetTitle(title);
    return kLoaded;
}

// ---- Truelight ----

EResult ParseTruelight(CVx3DLUT& t, const char* text, u64 size, u32 dimension, bool powerOfTwo) {
    CLineReader lines(text, size_t(size));
    SText line;
    bool header = false, loaded = false, failed = false;
    i64 lutLength = 0;
    u32 width = 0;
    std::shared_ptr<CVx3DLUT> shaper;
    // Reads rows entries into target, storing scale * value + offset. identity reports whether the
    // values as read, before scaling, follow the even ramp from 0 to 1 within 1e-5; with 5 rows
    // the second one is expected to be 0.25.
    auto readRows = [&](CVx3DLUT& target, u64 rows, f32 scale, f32 offset, bool& identity) {
        identity = true;
        for (u64 i = 0; i < rows; ++i) {
            SText row;
            f32 v[3];
            if (!lines.Next(row)) return false;
            if (!ReadFloats(row, v, 3)) {
                // The failing row becomes the outer line, so that the refusal at the end quotes it
                // and measures its column from the right line start.
                line = row;
                return false;
            }
            f32* e = target.GetData() + 4 * i;
            const f32 expected = rows > 1 ? f32(f64(i) / f64(rows - 1)) : 0.0f;
            for (int c = 0; c < 3; ++c) {
                if (std::fabs(v[c] - expected) > 1e-5f) identity = false;
                e[c] = scale * v[c] + offset;
            }
            e[3] = 1.0f;
        }
        return true;
    };
    while (!failed && lines.Next(line)) {
        if (line[0] != '#') {
            if (header) failed = true;
            break;
        }
        SText body = line.From(1).Trimmed();
        SText rest = body;
        SText word = NextToken(rest);
        auto intArg = [&](i64& out) {
            SText tok = NextToken(rest);
            u32 v = 0;
            if (!ParseUnsigned(tok, v)) return false;
            out = v;
            return true;
        };
        if (body.StartsWith("Truelight Cube v")) {
            header = true;
        } else if (word.EqualsNoCase("iDims") || word.EqualsNoCase("oDims")) {
            i64 d = 0;
            if (!intArg(d) || d != 3 || (word.EqualsNoCase("oDims") && dimension == 1)) failed = true;
        } else if (word.EqualsNoCase("lutLength")) {
            if (!intArg(lutLength) || lutLength > 4096) failed = true;
        } else if (word.EqualsNoCase("width")) {
            i64 w[3];
            if (!intArg(w[0]) || !intArg(w[1]) || !intArg(w[2]) || w[0] != w[1] || w[1] != w[2] || w[0] > 256)
                failed = true;
            else
                width = u32(w[0]);
        } else if (word.EqualsNoCase("InputLUT") && lutLength > 0) {
            bool identity = false;
            // The same directive means two things: with no width given before it, the rows are a
            // 1D result of their own; with a width they shape the input of the cube that follows.
            if (width == 0) {
                if (dimension == 2 || !TextCanHold(u64(lutLength), size) || !t.Allocate(u32(lutLength), false) ||
                    !readRows(t, u64(lutLength), 1.0f, 0.0f, identity)) {
                    failed = true;
                } else {
                    loaded = true;
                }
            } else {
                // The shaper's output is squeezed to lie between the centres of the cube's first
                // and last texel. For a width of 32 the scale is 0.96875 and the offset 0.015625,
                // so 0 becomes 0.015625 and 1 becomes 0.984375.
                const u32 p = std::min<u32>(NextPowerOfTwo(width), 128);
                shaper = std::make_shared<CVx3DLUT>();
                if (!shaper->Allocate(u32(lutLength), false) ||
                    !readRows(*shaper, u64(lutLength), 1.0f - 1.0f / f32(p), 0.5f / f32(p), identity)) {
                    failed = true;
                } else if (identity) {
                    // A straight ramp changes nothing, so it is dropped and the cube is used over
                    // 0 to 1 without a shaper.
                    shaper.reset();
                } else {
                    const u32 len = u32(lutLength);
                    if (powerOfTwo && !IsPowerOfTwo(len) && !shaper->Resample(std::min<u32>(NextPowerOfTwo(len), 4096))) failed = true;
                    shaper->SetDomain(0.0f, 1.0f);
                }
            }
        } else if (word.EqualsNoCase("Cube")) {
            // With no cube size the reading stops here; a 1D table loaded by an earlier InputLUT
            // still counts.
            if (width == 0) break;
            if (width > 256 || !TextCanHold(u64(width) * width * width, size) || !t.Allocate(width, true)) {
                failed = true;
                break;
            }
            bool identity = false;
            if (!readRows(t, u64(width) * width * width, 1.0f, 0.0f, identity)) {
                failed = true;
                break;
            }
            loaded = true;
        } else if (word.EqualsNoCase("End")) {
            break;
        }
    }
    if (!failed && loaded) {
        // Resampling comes before the domain is set, because with a shaper the domain depends on
        // the final size: 64 points give 0.0078125 to 0.9921875, the centres of the outer texels.
        const u32 n = t.GetSize();
        if (powerOfTwo && t.Is3D() && !IsPowerOfTwo(n) && !t.Resample(std::min<u32>(NextPowerOfTwo(n), 128))) {
            loaded = false;
        } else {
            // Set even when shaper is null, which clears any sub-table the object still had.
            t.SetSubTable(shaper);
            if (shaper)
                t.SetDomain(0.5f / f32(t.GetSize()), 1.0f - 0.5f / f32(t.GetSize()));
            else
                t.SetDomain(0.0f, 1.0f);
            return kLoaded;
        }
    }
    t.ReleaseData();
    t.SetSubTable(nullptr);
    if (failed) RefuseLine("Truelight text refused at this line (a bad header value or table row)", lines, line);
    // Text that never showed the header and broke no rule goes on to the mesh reader.
    return (header || failed) ? kRefused : kNotThisFormat;
}

}  // namespace

// ---- mesh ----

bool CVx3DLUT::ParseMeshInputLine(const CVxString& lineText, bool powerOfTwo, bool strict) {
    SText rest{lineText.GetText(), lineText.GetText() + lineText.GetLength()};
    std::vector<u32> values;
    for (SText tok = NextToken(rest); !tok.Empty(); tok = NextToken(rest)) {
        u32 v = 0;
        // Positions may repeat but not fall.
        if (!ParseUnsigned(tok, v) || (!values.empty() && v < values.back()) || values.size() > 256) return !strict;
        values.push_back(v);
    }
    const u32 n = u32(values.size());
    if (n < 4 || n > 256) return false;
    const u32 last = values.back();
    // p is the number of input codes the positions span, and later the shaper's length: a last
    // position of 1023 gives 1024.
    const u32 p = last <= 1 ? 1 : NextPowerOfTwo(last);
    if (p > 4096) return false;
    bool uniform = true;
    // Compares each position with an even ramp over the codes and asks for a shaper once one lies
    // more than a code below it. With 17 points up to 1023 the second is expected near 63.9, so 64
    // passes while 16 does not.
    for (u32 i = 0; i < n; ++i)
        if (f64(i) * f64(p - 1) / f64(n - 1) - f64(values[i]) > 1.0) uniform = false;
    std::shared_ptr<CVx3DLUT> shaper;
    if (!uniform) {
        shaper = std::make_shared<CVx3DLUT>();
        if (!shaper->Allocate(p, false)) return false;
        // The shaper yields texel centres of the cube, so it must know the cube's final size: with
        // powerOfTwo, 17 points are resampled to 32 by ParseMesh later on.
        const u32 q = powerOfTwo ? NextPowerOfTwo(n) : n;
        const f32 u = 1.0f / f32(q);
        f32 c = u / 2.0f;
        f32* d = shaper->GetData();
        auto put = [&](u32 index, f32 v) {
            if (index < p) {
                d[4 * index] = d[4 * index + 1] = d[4 * index + 2] = v;
                d[4 * index + 3] = 1.0f;
            }
        };
        // Inputs below the first position hold the first texel centre. For positions 0 1 2 7, p is
        // 8 and the step 0.25: entries 0, 1 and 2 get 0.125, 0.375 and 0.625, entries 3 to 6 climb
        // by 0.05 each, and entry 7 gets 0.875.
        for (u32 i = 0; i < values[0]; ++i) put(i, c);
        for (u32 k = 1; k < n; ++k) {
            const u32 span = values[k] - values[k - 1];
            if (span == 0) {
                // A repeated position covers no input code, so nothing is written, but the output
                // still moves on by one grid point.
                c += u;
                continue;
            }
            for (u32 j = 0; j < span; ++j) put(values[k - 1] + j, c + f32(j) * u / f32(span));
            c += u;
        }
        for (u32 i = last; i < p; ++i) put(i, c);
        shaper->SetDomain(0.0f, 1.0f);
    }
    if (!Allocate(n, true)) return false;
    // Attached only once the cube itself could be allocated.
    if (shaper) m_pSubTable = shaper;
    return true;
}

namespace {

// A size comes from a Mesh line, a LUT_SIZE or entries comment, or a list of input positions;
// after that, rows of three whole numbers fill the cube with blue fastest. Where the header tells
// the bit depth, rows are scaled as they are read, otherwise they are kept raw and scaled at the
// end by the largest value seen.
EResult ParseMesh(CVx3DLUT& t, const char* text, u64 size, u32 dimension, bool powerOfTwo) {
    CLineReader lines(text, size_t(size));
    SText line;
    u64 declared = 0, read = 0;
    u32 largest = 0;
    f32 scale = 1.0f;
    bool scaleSet = false;
    u32 r = 0, g = 0, b = 0;
    auto fail = [&]() {
        t.ReleaseData();
        t.SetSubTable(nullptr);
        return kRefused;
    };
    auto refuse = [&](const char* message) {
        if (lines.GetLine()) RefuseLine(message, lines, line);
        return fail();
    };
    auto declare = [&]() {
        // declared and read count floats, four an entry, hence the division by 4 in the message
        // about a short file. A non-zero declared also tells the loop that the table is allocated.
        declared = t.GetEntryCount() * 4;
        read = 0;
        r = g = b = 0;
    };
    auto positions = [&](SText l, bool strict) {
        SText rest = l;
        u64 n = 0;
        while (!NextToken(rest).Empty() && n <= 256) ++n;
        if (n >= 4 && n <= 256 && !TextCanHold(n * n * n, size)) return false;
        return t.ParseMeshInputLine(CVxString(l.begin, u32(std::min<size_t>(l.Size(), 0xFFFFFFF0u))), powerOfTwo, strict);
    };
    bool more = true;
    while (more && lines.Next(line)) {
        if (line[0] != '#') {
            if (declared) {
                SText rest = line;
                u32 v[4];
                int got = 0;
                // Up to four numbers are tried, because four or more on a line make it a list of
                // positions, never an entry.
                while (got < 4) {
                    SText tok = NextToken(rest);
                    if (tok.Empty() || !ParseUnsigned(tok, v[got])) break;
                    ++got;
                }
                if (got == 3 && NextToken(rest).Empty()) {
                    largest = std::max({largest, v[0], v[1], v[2]});
                    f32* e = t.GetEntry(r, g, b);
                    for (int c = 0; c < 3; ++c) e[c] = f32(v[c]) * scale;
                    e[3] = 1.0f;
                    read += 4;
                    const u32 n = t.GetSize();
                    if (++b == n) {
                        b = 0;
                        if (++g == n) {
                            g = 0;
                            ++r;
                        }
                    }
                    if (read >= declared) more = false;
                    continue;
                }
                // A positions line may still follow a size header and then allocates the cube
                // anew. Once entries were read or a shaper exists it can no longer be accepted,
                // and the count check after the loop decides.
                if (t.GetSubTable() || read > 0) break;
                if (!positions(line, true)) return kNotThisFormat;
                declare();
                continue;
            }
            if (line.StartsWith("3DME")) {
                SText rest = line.From(4);
                SText word = NextToken(rest);
                if (!(word.Size() <= 8 && (word.EqualsNoCase("SH") || word.EqualsNoCase("SHHW")))) {
                    fail();
                    return kNotThisFormat;
                }
                if (dimension == 1) return refuse("A mesh where only a 1D table is accepted");
                continue;
            }
            if (line.StartsWith("Mesh")) {
                SText rest = line.From(4);
                u32 in = 0, out = 0;
                if (ParseUnsigned(NextToken(rest), in) && ParseUnsigned(NextToken(rest), out)) {
                    // The Mesh line holds bit depths: "Mesh 5 10" is a cube of 33 whose entries
                    // are divided by 1023. The exponent is capped before the shift, as shifting a
                    // 32-bit value by 32 or more is undefined; the cap itself is refused on the
                    // next line.
                    const u64 n = (1u << std::min(in, 8u)) + 1;
                    if (in >= 8 || out == 0 || out > 31 || !TextCanHold(n * n * n, size) || !t.Allocate(u32(n), true))
                        return refuse("The mesh size is out of range or larger than the file can hold");
                    scale = 1.0f / f32((1u << out) - 1);
                    scaleSet = true;
                    declare();
                    continue;
                }
            }
            if (!positions(line, true)) return kNotThisFormat;
            declare();
            continue;
        }
        // Comments matter only until a size is known; later ones cannot restart the table.
        if (declared) continue;
        SText body = line.From(1).Trimmed();
        if (body.StartsWith("LUT_SIZE")) {
            SText rest = body.From(8);
            SText colon = NextToken(rest);
            u32 s[3];
            if (colon.Size() == 1 && colon[0] == ':' && ParseUnsigned(NextToken(rest), s[0]) && ParseUnsigned(NextToken(rest), s[1]) &&
                ParseUnsigned(NextToken(rest), s[2])) {
                if (dimension == 1 || s[0] != s[1] || s[1] != s[2] || s[0] > 256 || !TextCanHold(u64(s[0]) * s[0] * s[0], size) ||
                    !t.Allocate(s[0], true))
                    return refuse("The mesh size is out of range or larger than the file can hold");
                scale = 1.0f / 1023.0f;
                scaleSet = true;
                declare();
            }
            continue;
        }
        if (body.StartsWith("entries")) {
            SText rest = body.From(7);
            SText eq = NextToken(rest);
            u32 e = 0;
            if (eq.Size() == 1 && eq[0] == '=' && ParseUnsigned(NextToken(rest), e)) {
                // The comment gives the number of intervals, a power of two, so "entries = 32"
                // makes a cube of 33 points.
                if (dimension == 1 || e > 128 || !IsPowerOfTwo(e) || !TextCanHold(u64(e + 1) * (e + 1) * (e + 1), size) ||
                    !t.Allocate(e + 1, true))
                    return refuse("The mesh size is out of range or larger than the file can hold");
                scale = 1.0f / 1023.0f;
                scaleSet = true;
                declare();
            }
            continue;
        }
        if (!body.Empty() && body[0] >= '0' && body[0] <= '9') {
            // A comment that merely starts with a digit must not end the reading, hence strict is
            // off and only an allocated table counts as declared.
            if (!positions(body, false)) return refuse("The mesh input positions are refused");
            if (!t.IsEmpty()) declare();
        }
    }
    if (!declared) {
        t.ReleaseData();
        t.SetSubTable(nullptr);
        return kNotThisFormat;
    }
    if (read < declared) {
        const CVxString message = CVxString("The file ends after ") + CVxString::FromUInt64(read / 4) + " of " +
                                  CVxString::FromUInt64(declared / 4) + " mesh entries";
        CVxError::SetLastReadError(message, CVxString(), lines.GetLine(), 1, CVxString());
        return fail();
    }
    const u64 count = t.GetEntryCount();
    if (!scaleSet) {
        // The full scale is guessed from the data: up to 1023 it is taken as 10-bit, above that as
        // the next all-ones value. A largest entry of 1500 gives 2047, and 4095 gives 4095. The
        // fourth channel is left at 1.
        const f32 norm = largest < 1024 ? 1.0f / 1023.0f : 1.0f / f32(NextPowerOfTwo(largest + 1) - 1);
        f32* d = t.GetData();
        for (u64 k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c) d[4 * k + c] *= norm;
    }
    const u32 n = t.GetSize();
    if (powerOfTwo && !IsPowerOfTwo(n) && !t.Resample(std::min<u32>(NextPowerOfTwo(n), 128))) return fail();
    // With a shaper the cube is addressed between the centres of its outer texels, the range the
    // shaper's output was built for, so this uses the size after resampling.
    if (t.GetSubTable())
        t.SetDomain(0.5f / f32(t.GetSize()), 1.0f - 0.5f / f32(t.GetSize()));
    else
        t.SetDomain(0.0f, 1.0f);
    return kLoaded;
}

// Without a settings storage the answer is no; otherwise a missing entry is added as false.
bool UpsampleSetting() {
    CVxStorage* settings = CVxGlobalSettings::Instance().GetSettings();
    return settings && settings->GetOrAddBool("ColorTransforms.AlwaysUpsampleToPoT", false);
}

}  // namespace

// The old table, sub-table and error are cleared first, so a failed call never leaves earlier
// content behind. dimension 1 asks for a 1D table, 2 for a cube. The order of the text readers
// matters, as each one accepts looser text than a signature test would and relies on the earlier
// ones having declined.
bool CVx3DLUT::Parse(const void* data, u64 size, bool powerOfTwo, u32 dimension, bool allowFallback) {
    CVxError::ClearLastReadError();
    ReleaseData();
    m_pSubTable.reset();
    if (!data) {
        Refuse("No data");
        return false;
    }
    // The global setting can only switch resampling on; it does not override a caller who asked
    // for it.
    powerOfTwo = powerOfTwo || UpsampleSetting();
    const u8* bytes = static_cast<const u8*>(data);
    // A refusal without a more precise reason still says which reader refused.
    auto reason = [](bool ok, const char* message) {
        // Keeps a reason a reader has already recorded, since that one may name the line.
        if (!ok && !CVxError::GetLastReadError()) Refuse(message);
        return ok;
    };
    if (size >= 17 && (std::memcmp(bytes, "VXTX", 4) == 0 || std::memcmp(bytes, "VTX2", 4) == 0 || std::memcmp(bytes, "VTX3", 4) == 0))
        return reason(ParseBinary(*this, bytes, size, dimension) == kLoaded,
                      "Binary table refused: bad header, size, kind or a short entry block");
    if (size >= 809 && (std::memcmp(bytes, "3LUT", 4) == 0 || std::memcmp(bytes, "TUL3", 4) == 0))
        return reason(Parse3LUT(*this, bytes, size, dimension, powerOfTwo) == kLoaded,
                      "3LUT table refused: bad marker, size or a short entry block");
    const char* text = static_cast<const char*>(data);
    {
        // Only the first 1024 bytes are searched for the look element. XML without it there falls
        // through to the text readers and, if allowed, to the colour-transformation fallback.
        SText head = SText{text, text + std::min<u64>(size, 1024)}.Trimmed();
        if (head.StartsWith("<?xml", false)) {
            const char* look = static_cast<const char*>(memmem(head.begin + 1, head.Size() - 1, "<look>", 6));
            if (look)
                return reason(ParseLook(*this, text, size, dimension) == kLoaded,
                              "Look LUT refused: no LUT element first in the look, or a bad size, range or data");
        }
    }
    EResult r = ParseCube(*this, text, size, dimension);
    if (r == kNotThisFormat) r = ParseTruelight(*this, text, size, dimension, powerOfTwo);
    if (r == kNotThisFormat) r = ParseMesh(*this, text, size, dimension, powerOfTwo);
    if (r == kLoaded) return true;
    // Readers may return kNotThisFormat with a table or shaper already attached, so both are
    // dropped before the fallback builds its own result.
    ReleaseData();
    m_pSubTable.reset();
    if (r == kNotThisFormat && dimension != 2 && allowFallback) {
        const u64 n = std::min<u64>(size, 0xFFFFFFF0u);
        // The text ends at its first zero byte, if there is one, and its length is limited to what
        // a u32 can hold.
        const char* zero = static_cast<const char*>(std::memchr(text, 0, size_t(n)));
        return reason(LoadFromColorTransformation(CVxString(text, u32(zero ? zero - text : n))),
                      "Not a LUT or colour-transformation text this reader knows");
    }
    return reason(false, r == kNotThisFormat ? "Not a LUT file this reader knows" : "LUT text refused: bad header, size or entries");
}

bool CVx3DLUT::LoadFromMemory(const void* bytes, u64 size, bool powerOfTwo, u32 dimension, bool allowFallback) {
    if (!Parse(bytes, size, powerOfTwo, dimension, allowFallback)) return false;
    if (!EnsureMinimum1DSize()) {
        ReleaseData();
        return false;
    }
    return true;
}

bool CVx3DLUT::LoadFromFile(const CVxString& name, bool powerOfTwo, u32 dimension, bool allowFallback) {
    CVxError::ClearLastReadError();
    ReleaseData();
    m_pSubTable.reset();
    auto unreadable = [&name]() {
        CVxError::SetLastReadError("The file cannot be found or read", name, 0, 0, CVxString());
        return false;
    };
    CVxString path(name);
    path.NormalizePath();
    if (!IsAbsolutePath(path)) {
        // Relative names resolve through the LUT folders and cannot climb out of them.
        CVxGlobalSettings::Instance().FindLUTFile(path, name, CVxString());
        if (path.IsEmpty() || !IsAbsolutePath(path)) return unreadable();
    }
    struct stat st;
    // stat follows symbolic links, so the target has to be a regular file; directories, pipes and
    // devices are refused before anything is opened.
    if (::stat(path.GetText(), &st) != 0 || !S_ISREG(st.st_mode)) return unreadable();
    CVxTime modified;
    // Taken before the content is read: if the file is changed meanwhile, the recorded time is
    // older than the file's and the difference stays visible.
    modified.SetFromFileModification(path.GetText());
    u64 size = 0;
    // Checks the real size against the cap before allocating.
    std::unique_ptr<char[]> bytes = VxReadDocumentFile(path.GetText(), kMaxFileSize, size);
    if (!bytes) return unreadable();
    CVxString title;
    SplitPath(path, nullptr, nullptr, &title, nullptr);
    SetTitle(title);
    if (!LoadFromMemory(bytes.get(), size, powerOfTwo, dimension, allowFallback)) {
        // The text's reason, now with the file it came from.
        if (const CVxError* e = CVxError::GetLastReadError()) {
            // Copied out first, because setting the new error can overwrite the one e points to.
            const CVxString message = e->GetMessage(), detail = e->GetDetail();
            const u32 line = e->GetLine(), column = e->GetColumn();
            CVxError::SetLastReadError(message, path, line, column, detail);
        }
        return false;
    }
    // The file name is set and the table registered only after a complete load, so a refused file
    // is not registered.
    SetFilename(path);
    RegisterShared(*this, GetContentHashText(), &modified);
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
