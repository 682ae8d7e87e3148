#pragma once
// CVxXMLFile: the pull reader of the library's restricted XML dialect:
// elements only, no attributes, each element holding either child elements
// or one value, values written in double quotes (or bare, on one line).
// The caller asks for the next tag, switches on its name key, fetches the
// value of a leaf and skips elements it does not know. Parse errors are
// thrown as CVxXMLParseError with the line and column where they were found.
// Entities are not decoded: callers unescape texts where their format
// escapes them.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// What the restricted XML reader throws: message, line (from 1) and the
/// reader's column (characters before the offending one). A plain value.
class VX_API CVxXMLParseError {
public:
    CVxXMLParseError(const CVxString& message, u32 line, u32 column);
    CVxXMLParseError(const CVxXMLParseError& other) = default;
    CVxXMLParseError& operator=(const CVxXMLParseError& other) = default;

    const CVxString& GetMessage() const { return m_Message; }
    u32 GetLine() const { return m_uLine; }
    u32 GetColumn() const { return m_uColumn; }
    // The message, then "\nLine: <line> Column: <column>".
    CVxString GetText() const;

private:
    CVxString m_Message;
    u32 m_uLine;
    u32 m_uColumn;
};

/// The restricted XML pull reader. Owns a copy of its document; one thread
/// per reader. Open is false (with the thread's last read error) when the
/// file cannot be read or the text is too large; parse errors throw
/// CVxXMLParseError and are also the thread's last read error.
class VX_API CVxXMLFile {
public:
    // Larger documents are refused before anything is allocated: lines,
    // columns and value lengths are 32-bit.
    static constexpr u64 kMaxDocumentSize = u64(1) << 30;

    CVxXMLFile();
    virtual ~CVxXMLFile();

    CVxXMLFile(const CVxXMLFile&) = delete;
    CVxXMLFile& operator=(const CVxXMLFile&) = delete;

    // isFile: source is a path, read whole (false when it cannot be opened,
    // is empty, too large or cannot be read completely). Otherwise source is
    // the document itself, copied up to its terminating zero.
    bool Open(const CVxString& source, bool isFile);
    bool Open(const char* source, bool isFile);
    // The document from a buffer that need not be terminated; a zero byte
    // ends it early.
    bool OpenText(const char* text, u64 length);
    void Close();

    // Moves to the next tag. A start tag: isEndTag false, the tag name is the
    // element's name and its value has been located. An end tag: isEndTag
    // true, the element is closed and the tag name is that of the element
    // now innermost ("" at root level). At the end of the text with nothing
    // open: IsEndOfFile() becomes true and isEndTag false.
    void NextTag(bool& isEndTag);
    // Name key of the current tag (upper-cases the tag name in place).
    u32 GetTagHash();
    const CVxString& GetTagName() const;
    // Value of the element whose start tag was read last ("" when none).
    CVxString& GetValue();
    // After a start tag: reads through the end tag that closes the element.
    // False at the end of the text.
    bool SkipElement();

    bool IsEndOfFile() const { return m_bEndOfText; }
    bool IsOpen() const { return m_pText != nullptr; }
    u32 GetLine() const { return m_uLine; }
    u32 GetColumn() const { return m_uColumn; }
    u32 GetDepth() const { return m_uDepth; }
    const CVxString& GetFileName() const { return m_FileName; }

private:
    struct STag {
        u32 uOffset;  // of the name in the text
        u32 uLength;
    };

    [[noreturn]] void Fail(const char* message, const CVxString& suffix, const char* at = nullptr) const;
    void Break(char c);
    void Skip();
    void LocateValue();
    void PushTag(u32 offset, u32 length);
    void ReadTag(bool& isEndTag);

    CVxString m_FileName;
    bool m_bEndOfText = false;
    const char* m_pValueStart = nullptr;
    u32 m_uValueLength = 0;
    u32 m_uLine = 1;
    u32 m_uColumn = 0;
    char m_cLastBreak = 0;  // a CR or LF not yet paired with the other
    const char* m_pPos = nullptr;
    char* m_pText = nullptr;

    STag* m_pTags = nullptr;
    u32 m_uTagCapacity = 0;
    u32 m_uDepth = 0;

    // The current tag name lies in the text (which is never changed); the
    // string is made from it only when it is asked for.
    u32 m_uNameOffset = 0;
    u32 m_uNameLength = 0;
    mutable CVxString m_TagName;
    mutable bool m_bNameMade = false;
    bool m_bNameUpper = false;  // GetTagHash upper-cased it
    CVxString m_Value;
    bool m_bValueFetched = false;
    u32 m_uHash = 0;
    bool m_bHashValid = false;
};

VX_NAMESPACE_END
