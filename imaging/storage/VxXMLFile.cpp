/*
 * Reads a whole document into one zero-terminated buffer and walks it forward with a single
 * position, leaving the text unchanged. After Open, the caller repeats NextTag: it skips blanks
 * and comments, reads one tag and, for a start tag, pushes the name on a stack and locates the
 * value. Names and values stay as places in the buffer and become strings only when GetTagName or
 * GetValue asks. An end tag must match the top of the stack. Errors found in the text leave
 * through Fail, which reports the line and column kept beside the position, so code that moves the
 * position must update both.
 */
#include "imaging/storage/VxXMLFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/storage/detail/VxDocumentFile.h"
#include "imaging/storage/detail/VxStorageText.h"

VX_NAMESPACE_BEGIN

namespace {

const char kNotOpen[] = "$$$/Errors/XMLFileIsNotOpen=XML file is not open.";
// Fail appends a suffix to this text and to kExpected, so the suffix brings its own leading space:
// "Expected" plus " <" reads "Expected <" when there is no translation.
const char kEndOfFile[] = "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected end of file while looking for";
const char kExpected[] = "$$$/Errors/Expected=Expected";
const char kWhitespace[] = "$$$/Errors/WhitespaceUnexpectedInBrackets=Whitespace unexpected in < > brackets.";
const char kNewline[] = "$$$/Errors/NewlineUnexpectedInBrackets=Newline unexpected in < > brackets.";
const char kEndTagAtRoot[] = "$$$/Errors/UnexpectedEndTagAtRootLevel=Unexpected end tag at root level";
const char kNewlineInValue[] =
    "$$$/Errors/UnexpectedNewlineInValue=Unexpected newline in value. Use \" \" to enclose values with newlines.";

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Characters that end a run of a tag name, a quoted value or a bare value.
enum : u8 {
    // Separate bits let one table serve all three kinds of run. '<' does not end a quoted run, so
    // "a<b" in quotes is one value.
    kEndsName = 1,    // '>', blanks, line breaks, the end of the text
    kEndsQuoted = 2,  // '"', line breaks (counted), the end of the text
    kEndsBare = 4,    // '<', line breaks, the end of the text
};

struct SClasses {
    u8 c[256] = {};
    constexpr SClasses() {
        // The terminating zero carries every bit. RunUntil has no other bound, so this entry is
        // what keeps a scan inside the buffer.
        c[0] = kEndsName | kEndsQuoted | kEndsBare;
        c[u8('\r')] = c[u8('\n')] = kEndsName | kEndsQuoted | kEndsBare;
        c[u8(' ')] = c[u8('\t')] = kEndsName;
        c[u8('>')] = kEndsName;
        c[u8('"')] = kEndsQuoted;
        c[u8('<')] = kEndsBare;
    }
};
constexpr SClasses kClasses;

// Returns p itself when its first character already stops the run. Without the cast to u8, bytes
// from 0x80 up would index before the table where char is signed.
inline const char* RunUntil(const char* p, u8 stop) {
    while (!(kClasses.c[u8(*p)] & stop)) ++p;
    return p;
}

// Folds letters one at a time instead of making strings, so <Item> can be closed by </ITEM>.
bool SameNameIgnoringCase(const char* a, u32 aLength, const char* b, u32 bLength) {
    if (aLength != bLength) return false;
    for (u32 i = 0; i < aLength; ++i)
        if (VxToUpperAscii(a[i]) != VxToUpperAscii(b[i])) return false;
    return true;
}

}  // namespace

// ---- CVxXMLParseError ----

CVxXMLParseError::CVxXMLParseError(const CVxString& message, u32 line, u32 column) : m_Message(message), m_uLine(line), m_uColumn(column) {}

CVxString CVxXMLParseError::GetText() const {
    CVxString text(m_Message);
    CVxString where;
    where.Format("\nLine: %u Column: %u", m_uLine, m_uColumn);
    text += where;
    return text;
}

// ---- CVxXMLFile ----

CVxXMLFile::CVxXMLFile() = default;

CVxXMLFile::~CVxXMLFile() {
    Close();
    delete[] m_pTags;
}

// Resets the reader to its state before any document. The value start points into the text and
// must go with it. The tag array keeps its capacity for the next document; only the depth returns
// to 0, and the destructor frees the array.
void CVxXMLFile::Close() {
    delete[] m_pText;
    m_pText = nullptr;
    m_pPos = nullptr;
    m_bEndOfText = false;
    m_bValueFetched = false;
    m_bHashValid = false;
    m_pValueStart = nullptr;
    m_uValueLength = 0;
    m_uNameOffset = 0;
    m_uNameLength = 0;
    m_bNameMade = false;
    m_bNameUpper = false;
    m_TagName.Clear();
    m_Value.Clear();
    m_uLine = 1;
    m_uColumn = 0;
    m_cLastBreak = 0;
    m_uDepth = 0;
}

std::unique_ptr<char[]> VxReadDocumentFile(const char* path, u64 maxSize, u64& size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    // The open handle is asked, not the path, so these checks and the read below concern the same
    // file even if the path is replaced in between.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || u64(st.st_size) > maxSize) {
        std::fclose(f);
        return nullptr;
    }
    size = u64(st.st_size);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text) {
        std::fclose(f);
        return nullptr;
    }
    u64 got = 0;
    while (got < size) {
        const size_t n = std::fread(text.get() + got, 1, size_t(size - got), f);
        // fread may deliver less than asked, so the loop continues until size bytes are in; 0
        // means end of file or an error. A file that grows meanwhile is read only up to the size
        // taken above.
        if (n == 0) break;
        got += n;
    }
    std::fclose(f);
    if (got != size) return nullptr;
    text[size] = '\0';
    return text;
}

bool CVxXMLFile::Open(const CVxString& source, bool isFile) { return Open(source.GetText(), isFile); }

bool CVxXMLFile::Open(const char* source, bool isFile) {
    // The old document is dropped first, so a failed Open leaves the reader closed rather than on
    // the previous text.
    Close();
    CVxError::ClearLastReadError();
    if (!source) return false;
    if (!isFile) return OpenText(source, std::strlen(source));

    CVxString path(source);
    path.NormalizePath();
    u64 size = 0;
    std::unique_ptr<char[]> text = VxReadDocumentFile(path.GetText(), kMaxDocumentSize, size);
    if (!text) {
        CVxError::SetLastReadError("File cannot be read.", path, 0, 0, CVxString());
        return false;
    }
    // Ownership passes to the reader here; Close frees the buffer with delete[].
    m_pText = text.release();
    m_pPos = m_pText;
    // Error reports use the path as the caller gave it, not the normalised one used for reading.
    m_FileName.Assign(source);
    return true;
}

bool CVxXMLFile::OpenText(const char* text, u64 length) {
    Close();
    CVxError::ClearLastReadError();
    if (!text) return false;
    const void* zero = std::memchr(text, 0, size_t(length));
    if (zero) length = u64(static_cast<const char*>(zero) - text);
    // Checked after the cut at the zero byte, so a larger buffer is accepted when its text ends
    // early enough.
    if (length > kMaxDocumentSize) {
        CVxError::SetLastReadError("Document too large.", CVxString(), 0, 0, CVxString());
        return false;
    }
    // An empty text still gets a one-byte buffer: the reader counts as open and the first NextTag
    // reports the end of the text.
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) {
        CVxError::SetLastReadError("Out of memory.", CVxString(), 0, 0, CVxString());
        return false;
    }
    std::memcpy(copy, text, size_t(length));
    copy[length] = '\0';
    m_pText = copy;
    m_pPos = copy;
    return true;
}

// The column reported is the reader's own: the characters consumed on the
// line before the offending one, as GetColumn gives it afterwards.
// The thread's last read error gets the same message with a 1-based column
// and the text around the error on its line: up to kBefore characters before
// it and kAfter from it, so an error at the end of a line still shows the
// line. at is where the error is (the reader's position when null).
void CVxXMLFile::Fail(const char* message, const CVxString& suffix, const char* at) const {
    // On a long line, an error at offset 100 shows the bytes from 60 to 119.
    constexpr u32 kBefore = 40, kAfter = 20;
    CVxString text = VxTranslateMessage(message);
    text += suffix;
    if (!at) at = m_pPos;
    CVxString offending;
    if (at && m_pText) {
        const char* first = at;
        while (first > m_pText && u32(at - first) < kBefore && !IsBreak(first[-1])) --first;
        const bool cutBefore = first > m_pText && !IsBreak(first[-1]);
        const char* last = at;
        while (u32(last - at) < kAfter && *last && !IsBreak(*last)) ++last;
        // A cut keeps UTF-8 sequences whole.
        if (cutBefore)
            while (first < at && (u8(*first) & 0xC0) == 0x80) ++first;
        // If the cut falls inside a sequence, last moves back to its lead byte, which is left out:
        // a three-byte character cut after two bytes loses both.
        if (*last && !IsBreak(*last))
            while (last > at && (u8(*last) & 0xC0) == 0x80) --last;
        while (first < last && IsBlank(*first)) ++first;  // indentation says nothing
        offending.Assign(first, u32(last - first));
    }
    CVxError::SetLastReadError(text, m_FileName, m_uLine, m_uColumn + 1, offending);
    throw CVxXMLParseError(text, m_uLine, m_uColumn);
}

// A CR or LF starts a new line unless it completes a CR LF or LF CR pair.
inline void CVxXMLFile::Break(char c) {
    // For CR LF, CR starts the line and is remembered; LF differs from it, so it only clears the
    // memory. LF LF counts two lines, because equal characters never pair. Callers clear
    // m_cLastBreak after any other character, so breaks that are not adjacent do not pair either.
    if (m_cLastBreak && m_cLastBreak != c) {
        m_cLastBreak = 0;
        return;
    }
    ++m_uLine;
    m_uColumn = 0;
    m_cLastBreak = c;
}

// Alternates between runs of blanks and line breaks and single comments or declarations until
// neither follows. It works on a local pointer and stores the position once, at the end.
void CVxXMLFile::Skip() {
    const char* p = m_pPos;
    for (;;) {
        for (;;) {
            const char c = *p;
            if (IsBlank(c)) {
                ++m_uColumn;
                m_cLastBreak = 0;
            } else if (IsBreak(c)) {
                Break(c);
            } else {
                break;
            }
            ++p;
        }
        // Looking at p[1] stays within the buffer: after a '<' there is at least the terminating
        // zero.
        if (p[0] != '<' || (p[1] != '!' && p[1] != '?')) break;
        // Comments and declarations end at their first '>'.
        while (*p && *p != '>') {
            if (IsBreak(*p)) {
                Break(*p);
            } else {
                ++m_uColumn;
                m_cLastBreak = 0;
            }
            ++p;
        }
        // An unfinished comment leaves the position on the terminating zero, so the caller sees
        // the end of the text.
        if (!*p) break;
        ++p;
        ++m_uColumn;
        m_cLastBreak = 0;
    }
    m_pPos = p;
}

void CVxXMLFile::PushTag(u32 offset, u32 length) {
    if (m_uDepth == m_uTagCapacity) {
        // Geometric growth: hostile documents nest a million levels deep.
        const u64 grown = m_uTagCapacity < 128 ? 128 : u64(m_uTagCapacity) * 2;
        // Keeps the 32-bit capacity from being cut short. The new array is allocated before the
        // old one is freed, so a failed allocation leaves the stack as it was.
        if (grown > 0xFFFFFFFFu) throw std::bad_alloc();
        STag* tags = new STag[grown];
        // The first growth, from 0 to 128, has nothing to copy and m_pTags is still null, which
        // memcpy must not be given.
        if (m_uDepth) std::memcpy(tags, m_pTags, sizeof(STag) * m_uDepth);
        delete[] m_pTags;
        m_pTags = tags;
        m_uTagCapacity = u32(grown);
    }
    m_pTags[m_uDepth++] = STag{offset, length};
}

void CVxXMLFile::NextTag(bool& isEndTag) {
    isEndTag = false;
    if (!m_pText) {
        CVxError::SetLastReadError(VxTranslateMessage(kNotOpen), CVxString(), 0, 0, CVxString());
        throw CVxXMLParseError(VxTranslateMessage(kNotOpen), 0, 0);
    }
    Skip();
    if (*m_pPos == '\0') {
        m_bEndOfText = true;
        // The text may end only at root level; otherwise the error names the innermost open
        // element by the end tag it still needs.
        if (m_uDepth) {
            const STag& t = m_pTags[m_uDepth - 1];
            CVxString suffix(" </");
            suffix.Append(m_pText + t.uOffset, t.uLength);
            suffix += ">";
            Fail(kEndOfFile, suffix);
        }
        return;
    }
    ReadTag(isEndTag);
}

void CVxXMLFile::ReadTag(bool& isEndTag) {
    // The tag name is cleared first, so an error leaves it empty.
    m_uNameLength = 0;
    m_bNameMade = false;
    m_bNameUpper = false;
    m_bHashValid = false;
    // The scan uses a local pointer, so each error path stores it in m_pPos before calling Fail,
    // which takes its excerpt from there.
    const char* p = m_pPos;
    if (*p != '<') {
        m_pPos = p;
        Fail(kExpected, " <");
    }
    ++p;
    ++m_uColumn;
    m_cLastBreak = 0;
    const char* name = p;
    p = RunUntil(p, kEndsName);
    m_uColumn += u32(p - name);
    // A name must run straight to '>'. This is where an attribute is refused: <a b="1"> stops at
    // the blank.
    if (*p != '>') {
        m_pPos = p;
        if (*p == '\0') {
            m_bEndOfText = true;
            Fail(kEndOfFile, " >");
        }
        if (IsBlank(*p)) Fail(kWhitespace, CVxString());
        Fail(kNewline, CVxString());
    }
    const u32 length = u32(p - name);
    m_pPos = p + 1;
    ++m_uColumn;

    // Only a leading '/' marks an end tag. <a/> therefore opens an element named "a/", and <>
    // opens one with an empty name that </> closes.
    if (length == 0 || name[0] != '/') {
        PushTag(u32(name - m_pText), length);
        m_uNameOffset = u32(name - m_pText);
        m_uNameLength = length;
        isEndTag = false;
        LocateValue();
        return;
    }

    const char* endName = name + 1;
    const u32 endLength = length - 1;
    // The depth test comes first because the comparison reads the top of the stack. An end tag
    // with nothing open and one with a different name both end here.
    if (m_uDepth == 0 ||
        !SameNameIgnoringCase(m_pText + m_pTags[m_uDepth - 1].uOffset, m_pTags[m_uDepth - 1].uLength, endName, endLength)) {
        CVxString suffix(": </");
        suffix.Append(endName, endLength);
        suffix += ">";
        Fail(kEndTagAtRoot, suffix, name - 1);
    }
    --m_uDepth;
    // Back at root level the name length stays 0, as set on entry, so the tag name is empty.
    if (m_uDepth) {
        m_uNameOffset = m_pTags[m_uDepth - 1].uOffset;
        m_uNameLength = m_pTags[m_uDepth - 1].uLength;
    }
    isEndTag = true;
}

// Notes where the value lies without copying it, so the values of skipped elements cost no string.
// Quoted text is kept exactly, line breaks included; a bare value loses the blanks around it.
void CVxXMLFile::LocateValue() {
    m_pValueStart = nullptr;
    m_uValueLength = 0;
    m_bValueFetched = false;
    Skip();
    const char* p = m_pPos;
    // A tag follows directly, either a child or the end tag, so there is no value and GetValue
    // gives an empty string.
    if (*p == '<') return;
    if (*p == '"') {
        ++p;
        ++m_uColumn;
        m_cLastBreak = 0;
        const char* start = p;
        for (;;) {
            const char* run = p;
            p = RunUntil(p, kEndsQuoted);
            // An empty run means two breaks stand side by side, so the remembered one must survive
            // for Break to pair CR with LF.
            if (p != run) {
                m_uColumn += u32(p - run);
                m_cLastBreak = 0;
            }
            const char c = *p;
            if (c == '"') break;
            if (c == '\0') {
                m_pPos = p;
                Fail(kEndOfFile, " '\"'");
            }
            Break(c);
            ++p;
        }
        m_pValueStart = start;
        m_uValueLength = u32(p - start);
        m_pPos = p + 1;
        ++m_uColumn;
        m_cLastBreak = 0;
        return;
    }
    // A bare value runs to the next '<' on the same line.
    const char* start = p;
    p = RunUntil(p, kEndsBare);
    if (p != start) {
        m_uColumn += u32(p - start);
        m_cLastBreak = 0;
    }
    // A bare value must meet '<' before the line ends; only a quoted value may span lines.
    if (*p != '<') {
        m_pPos = p;
        if (IsBreak(*p)) Fail(kNewlineInValue, CVxString());
        Fail(kEndOfFile, " '<'");
    }
    const char* end = p;
    while (end > start && IsBlank(end[-1])) --end;
    m_pValueStart = start;
    m_uValueLength = u32(end - start);
    // The position stays on the '<', where the next NextTag begins.
    m_pPos = p;
}

// Builds the string on the first call after a tag and reuses it until the next one, which is why
// the cache members are mutable.
const CVxString& CVxXMLFile::GetTagName() const {
    if (!m_bNameMade) {
        if (m_uNameLength)
            m_TagName.Assign(m_pText + m_uNameOffset, m_uNameLength);
        else
            m_TagName.Clear();
        if (m_bNameUpper) m_TagName.MakeUpper();
        m_bNameMade = true;
    }
    return m_TagName;
}

u32 CVxXMLFile::GetTagHash() {
    if (!m_bHashValid) {
        // The key of the upper-cased name, from the text; the name string,
        // when made, is upper-cased to match.
        m_uHash = VxNameKey(m_pText ? m_pText + m_uNameOffset : "", m_uNameLength, true);
        // The flag also covers a name not made yet: GetTagName upper-cases it when it builds the
        // string, so the order of the two calls does not matter.
        if (!m_bNameUpper) {
            m_bNameUpper = true;
            if (m_bNameMade) m_TagName.MakeUpper();
        }
        m_bHashValid = true;
    }
    return m_uHash;
}

// Copies the value once per element, so changes the caller makes through the reference last until
// the next start tag is read and GetValue is called again.
CVxString& CVxXMLFile::GetValue() {
    if (!m_bValueFetched) {
        if (m_pValueStart)
            m_Value.Assign(m_pValueStart, m_uValueLength);
        else
            m_Value.Clear();
        m_bValueFetched = true;
    }
    return m_Value;
}

bool CVxXMLFile::SkipElement() {
    if (m_bEndOfText) return false;
    // Starts at 1 for the element already open. After <a>, the text <b>1</b></a> takes the level
    // to 2, 1 and 0, and the call returns true with </a> consumed.
    u64 level = 1;
    for (;;) {
        bool isEnd = false;
        NextTag(isEnd);
        if (m_bEndOfText) return false;
        if (isEnd) {
            if (--level == 0) return true;
        } else {
            ++level;
        }
    }
}

VX_NAMESPACE_END
