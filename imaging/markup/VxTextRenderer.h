#pragma once
// The mark-up text parser and its document model: text boxes holding
// paragraphs and child boxes, paragraphs holding text with control
// characters, style runs, flow breaks and inline objects. Subclasses take
// over unknown tags, script sections and IF conditions through the virtual
// handlers (the shader-template parser is one).
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

class CVxSimpleFrameBuffer;
class CVxFont;

/// A text style: name, the fields it sets (the k flags) and their values,
/// its start in a paragraph and a link. A plain value type; a style does
/// not own its font. Not shared between threads while it is written.
class VX_API CVxTextStyle {
public:
    enum : u32 {
        kFont = 1,
        kSize = 2,
        kForeground = 4,
        kBackground = 8,
        kAlignment = 16,
        kIndent = 32,
        kParagraph = 0x10000,
        kUnderline = 0x20000,
    };
    enum : u32 { kLeft = 0, kRight = 1, kCenter = 2 };

    CVxTextStyle(const char* name, u32 flags, CVxFont* font, f32 size, u32 foreground, u32 background, u32 alignment, i32 indent);
    CVxTextStyle(const CVxTextStyle&) = default;
    CVxTextStyle& operator=(const CVxTextStyle&) = default;

    // Name and link come from other; its paragraph and underline bits are
    // added; fields it gives replace ours; indents accumulate.
    void Merge(const CVxTextStyle& other);
    bool IsParagraph() const { return (m_uFlags & kParagraph) != 0; }

    CVxString m_Name;
    u32 m_uFlags = 0;
    CVxFont* m_pFont = nullptr;
    f32 m_fSize = 10.0f;
    u32 m_uForeground = 0xFFFFFFFFu;
    u32 m_uBackground = 0;
    u32 m_uAlignment = kLeft;
    i32 m_iIndent = 0;
    u32 m_uStart = 0;
    CVxString m_Link;
};

/// An object drawn inline in a paragraph (IMG). The renderer that receives
/// one through AddTextObject owns it and deletes it on Clear or destruction.
class VX_API CVxTextObject {
public:
    virtual ~CVxTextObject() = default;
    virtual const CVxString* GetName() const = 0;
    virtual bool IsInteractive() const { return false; }
    virtual void Reset() {}
    virtual u32 GetWidth() const = 0;
    virtual u32 GetHeight() const = 0;
    virtual void Draw(CVxSimpleFrameBuffer& target, SVxPoint position, const CVxRect& clip) = 0;
};

/// A text object showing a simple frame buffer, which it deletes when owned.
/// Draws nothing without an image.
class VX_API CVxTextObjectSimpleFrameBuffer : public CVxTextObject {
public:
    CVxTextObjectSimpleFrameBuffer(const CVxString& name, CVxSimpleFrameBuffer* image, bool owned);
    ~CVxTextObjectSimpleFrameBuffer() override;
    CVxTextObjectSimpleFrameBuffer(const CVxTextObjectSimpleFrameBuffer&) = delete;
    CVxTextObjectSimpleFrameBuffer& operator=(const CVxTextObjectSimpleFrameBuffer&) = delete;

    const CVxString* GetName() const override { return &m_Name; }
    u32 GetWidth() const override;
    u32 GetHeight() const override;
    void Draw(CVxSimpleFrameBuffer& target, SVxPoint position, const CVxRect& clip) override;

private:
    CVxString m_Name;
    CVxSimpleFrameBuffer* m_pImage;
    u8 m_bOwned;
};

/// The mark-up parser and its document: Parse appends text to the current
/// box; the document, named styles and text objects belong to the renderer
/// and live until Clear or destruction. One renderer per thread at a time;
/// separate renderers may parse on separate threads. A subclass takes over
/// unknown tags, script sections and IF conditions through the handlers.
class VX_API CVxTextRenderer {
public:
    // Control characters written into paragraph text.
    enum : char { kEndOfParagraph = 1, kTabChange = 2, kFlowBreak = 3, kNoBreakSpace = 4 };

    /// One tag as the handlers see it: upper-cased name, its key, whether it
    /// closes, the attributes in their order. Owned by the parser for the
    /// length of the handler call.
    class VX_API CTag {
    public:
        struct SAttribute {
            CVxString name;
            CVxString value;
        };
        CTag() = default;
        virtual ~CTag() = default;
        CTag(const CTag&) = delete;
        CTag& operator=(const CTag&) = delete;

        // The first attribute of the name (ignoring case), else the default.
        void GetAttribute(CVxString& out, const char* name, const char* defaultValue) const;
        void AddAttribute(const CVxString& name, const CVxString& value);
        void AddAttribute(CVxString&& name, CVxString&& value);

        u32 m_uNameKey = 0;
        CVxString m_Name;  // upper-cased
        u8 m_bClosing = 0;
        CVxDeletingList<SAttribute> m_Attributes;
    };

    class CTextBox;

    /// A link area of a laid-out paragraph: one per line piece of a link.
    struct SActiveElement {
        CVxRect rect;
        CVxString link;
    };

    /// An element of a text box (paragraph or child box); the box owns it.
    class VX_API CTextElement {
    public:
        explicit CTextElement(CTextBox* parent) : m_pParent(parent) {}
        virtual ~CTextElement() = default;
        virtual bool IsTextBox() const = 0;
        // Lays the element out in the rectangle from *cursorY on; scale 2
        // for a doubled target. Returns the lines laid out.
        virtual u32 Layout(const CVxRect& available, i32* cursorY, u8 force, i32 scale) = 0;
        virtual void Offset(i32 dx, i32 dy) = 0;
        // The active element under the point, or null.
        virtual const SActiveElement* HitTest(SVxPoint point) const = 0;

        CTextBox* m_pParent;
        CVxRect m_Extent{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    };

    struct SObjectInstance {
        u32 position;
        CVxTextObject* object;  // not owned
        u32 border;
        u32 valign;  // 2 center, 3 top, 4 bottom
        i32 elevation;
    };

    struct SCaretMove {
        u32 position;
        i32 x;
        i32 y;
    };

    struct SDrawCommand {
        u32 kind;  // 0 line, 1 rectangle, 2 filled rectangle
        u32 color;
        i32 values[4];
        u8 percent[4];
    };

    /// A paragraph: text with control characters, style runs, flow breaks
    /// and inline objects (not owned), all owned by the paragraph.
    class VX_API CParagraph : public CTextElement {
    public:
        struct SFlowBreak {
            u32 position;
            u32 kind;  // 0 BR, 1 TAB, 2 X, 3 Y, 4 SETTAB, 5 RESETTABS
            i32 value;
            u32 flags;
        };
        enum : u32 { kBR = 0, kTab = 1, kX = 2, kY = 3, kSetTab = 4, kResetTabs = 5 };

        // One laid-out run of text (or one object) on a line.
        struct SPiece {
            u32 start, length;  // in m_Text; length 0 for an object
            const CVxTextStyle* style;
            const SObjectInstance* object;
            i32 x, baseline, top, bottom, width;
        };

        CParagraph(CTextBox* parent, const CVxTextStyle& style);
        bool IsTextBox() const override { return false; }
        u32 Layout(const CVxRect& available, i32* cursorY, u8 force, i32 scale) override;
        void Offset(i32 dx, i32 dy) override;
        const SActiveElement* HitTest(SVxPoint point) const override;
        void Draw(CVxSimpleFrameBuffer& target, const CVxRect& clip, i32 scale) const;

        // Empty when the text holds nothing but tab-stop changes.
        bool IsEmpty() const;
        void AddFlowBreak(u32 kind, i32 value, u32 flags);
        // Merges into the last run when it starts here, else starts a run.
        void SetStyle(const CVxTextStyle& style);

        CVxString m_Text;
        CVxDeletingList<CVxTextStyle> m_Styles;
        CVxDeletingList<SFlowBreak> m_FlowBreaks;
        CVxDeletingList<SObjectInstance> m_Objects;
        CVxDeletingList<SCaretMove> m_CaretMoves;
        CVxDeletingList<SActiveElement> m_Active;
        std::vector<SPiece> m_Pieces;
        u32 m_uLayoutState = 0;
    };

    /// A text box: position, alignments, border, fill and stroke, shape
    /// commands and its elements, which it owns.
    class VX_API CTextBox : public CTextElement {
    public:
        enum : u32 { kCenter = 2, kTop = 3, kBottom = 4 };

        CTextBox(CTextBox* parent, const SVxCropDefinition& position, u32 fill, u32 stroke);
        ~CTextBox() override;
        bool IsTextBox() const override { return true; }
        u32 Layout(const CVxRect& available, i32* cursorY, u8 force, i32 scale) override;
        void Offset(i32 dx, i32 dy) override;
        const SActiveElement* HitTest(SVxPoint point) const override;
        // The extent the box takes in the rectangle (laid out when needed).
        void Measure(CVxRect& out, const CVxRect& available, u8 force, i32 scale);
        // Fill, commands, text, objects and stroke, parents first.
        void Draw(CVxSimpleFrameBuffer& target, const CVxRect& clip, i32 scale) const;
        // How often the box really laid out (not just moved).
        u32 GetLayoutCount() const { return m_uLayouts; }
        // Drops the content; position and alignments stay.
        void Reset();
        CParagraph* AddParagraph(const CVxTextStyle& style);

        CVxDeletingList<CTextElement> m_Elements;
        SVxCropDefinition m_Position;
        u32 m_uHAlign = 0;
        u32 m_uVAlign = kTop;
        CParagraph* m_pParagraph = nullptr;
        i32 m_Border[4] = {0, 0, 0, 0};
        CVxRect m_Cached{2147483647, 2147483647, 2147483646, 2147483646};
        u8 m_bHeightDependent;
        u32 m_uFill;
        u32 m_uStroke;
        CVxDeletingList<SDrawCommand> m_Over;
        CVxDeletingList<SDrawCommand> m_Under;
        // The box rectangle of the last layout; empty when none.
        CVxRect m_Box{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
        i32 m_iScale = 1;
        u32 m_uLayouts = 0;
    };

    // style: taken over (null: the default "p" style).
    explicit CVxTextRenderer(CVxTextStyle* baseStyle = nullptr);
    virtual ~CVxTextRenderer();
    CVxTextRenderer(const CVxTextRenderer&) = delete;
    CVxTextRenderer& operator=(const CVxTextRenderer&) = delete;

    /// Appends text to the document. False on an empty tag or IF sections
    /// nested deeper than kMaxIfDepth; what was built stays, and the reason
    /// (message, line, column, the tag) is the thread's last read error.
    bool Parse(const CVxString& text);
    /// Lays the document out in rect and draws it into the target, clipped
    /// to clip (or rect) and the target. Layout is kept while the width
    /// (and for height-dependent boxes the height) stays. outExtent, when
    /// given, grows by the drawn extent; center centres a narrower root.
    void Draw(CVxSimpleFrameBuffer& target, const CVxRect& rect, const CVxRect* clip, CVxRect* outExtent, u8 force, u8 center);
    /// The link under the point of the last layout, or null.
    const SActiveElement* HitTest(SVxPoint point) const { return m_pRoot->HitTest(point); }
    void Clear();
    void RemoveStyle(const char* name);
    void SetBackground(CVxTextObject* object, u32 mode, i32 offsetX, i32 offsetY);

    virtual bool TagHandler(const CTag& tag, CVxTextObject** object);
    virtual bool BodyHandler(const CTag& tag, const CVxString& body);
    virtual bool EvaluateCondition(const CTag& tag);
    virtual void OnChanged();

    // Text objects are owned; IMG finds them by name.
    void AddTextObject(CVxTextObject* object);
    CVxTextObject* FindTextObject(const CVxString& name) const;

    const CTextBox* GetRoot() const { return m_pRoot; }
    const CTextBox* GetCurrentBox() const { return m_pCurrent; }
    const CVxList<CVxTextStyle>& GetNamedStyles() const { return m_NamedStyles; }
    const CVxTextStyle& GetCurrentStyle() const { return *m_StyleStack.GetTail()->pData; }
    u32 GetStyleDepth() const { return m_StyleStack.GetCount(); }
    bool IsChanged() const { return m_bChanged != 0; }

    // IF sections nested deeper than this end the parse with false.
    static constexpr u32 kMaxIfDepth = 256;

protected:
    // Where the body last handed to BodyHandler starts in the parsed text.
    u32 m_uBodyStart = 0;

private:
    struct SParseState;
    void ReopenParagraph();
    void EndParagraphIfText();
    void NewParagraph(const CVxTextStyle& style);
    void PushStyle(CVxTextStyle* style);
    void HandleClosing(const CTag& tag);
    // Advances pos past the tag's own effect; false ends the parse.
    bool HandleOpening(CTag& tag, const CVxString& rawParams, SParseState& state, CVxTextObject** object);
    void AppendText(const char* p, u32 n);

    CVxDeletingList<CVxTextStyle> m_NamedStyles;
    CVxDeletingList<CVxTextObject> m_TextObjects;
    CVxDeletingList<CVxTextStyle> m_StyleStack;
    CTextBox* m_pRoot;
    CTextBox* m_pCurrent;
    u8 m_bChanged = 0;
    CVxTextObject* m_pBackground = nullptr;
    u32 m_uBackgroundMode = 0;
    i32 m_iBackgroundX = 0;
    i32 m_iBackgroundY = 0;
};

VX_NAMESPACE_END
