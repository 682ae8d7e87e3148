// The document model the mark-up parser fills.
#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxTextRenderer.h"

// Builds the parsed document and draws its image objects. Boxes hold paragraphs, and a paragraph
// holds one text with lists of style runs and flow breaks that refer to it by character offset.
// The parser appends to the current box and its m_pParagraph, so offsets are taken from the text
// length at the moment of the call. Styles are copied into the runs, so callers may change or
// delete their own afterwards.
VX_NAMESPACE_BEGIN

CVxTextStyle::CVxTextStyle(const char* name, u32 flags, CVxFont* font, f32 size, u32 foreground, u32 background, u32 alignment, i32 indent)
    : m_Name(name ? name : ""),
      m_uFlags(flags),
      m_pFont(font),
      m_fSize(size),
      m_uForeground(foreground),
      m_uBackground(background),
      m_uAlignment(alignment),
      m_iIndent((flags & kIndent) ? indent : 0) {}

// Overwrites the fields flagged in other but adds the indent, so two nested styles of 20 give 40.
// The constructor zeroes an unflagged indent, which keeps such styles neutral here. For font,
// size, colours and alignment the values are taken over, not the flags.
void CVxTextStyle::Merge(const CVxTextStyle& other) {
    m_Name = other.m_Name;
    m_Link = other.m_Link;
    m_uFlags |= other.m_uFlags & (kParagraph | kUnderline);
    if (other.m_uFlags & kFont) m_pFont = other.m_pFont;
    if (other.m_uFlags & kSize) m_fSize = other.m_fSize;
    if (other.m_uFlags & kForeground) m_uForeground = other.m_uForeground;
    if (other.m_uFlags & kBackground) m_uBackground = other.m_uBackground;
    if (other.m_uFlags & kAlignment) m_uAlignment = other.m_uAlignment;
    m_iIndent += other.m_iIndent;
}

CVxTextObjectSimpleFrameBuffer::CVxTextObjectSimpleFrameBuffer(const CVxString& name, CVxSimpleFrameBuffer* image, bool owned)
    : m_Name(name), m_pImage(image), m_bOwned(owned ? 1 : 0) {}

CVxTextObjectSimpleFrameBuffer::~CVxTextObjectSimpleFrameBuffer() {
    // An image lent by the resource archive is wrapped with owned false and stays with the
    // archive.
    if (m_bOwned) delete m_pImage;
}

u32 CVxTextObjectSimpleFrameBuffer::GetWidth() const { return m_pImage ? m_pImage->GetWidth() : 0; }
u32 CVxTextObjectSimpleFrameBuffer::GetHeight() const { return m_pImage ? m_pImage->GetHeight() : 0; }

void CVxTextObjectSimpleFrameBuffer::Draw(CVxSimpleFrameBuffer& target, SVxPoint position, const CVxRect& clip) {
    if (!m_pImage) return;
    if (!target.IsDoubleResolution()) {
        target.BlitFrom(*m_pImage, position, &clip, true);
        return;
    }
    // A doubling target works in doubled coordinates.
    // A doubling target works in doubled coordinates; a companion at twice
    // the resolution is drawn as it is.
    const CVxRect doubled(clip.left * 2, clip.top * 2, clip.right * 2, clip.bottom * 2);
    const CVxSimpleFrameBuffer* big = m_pImage->GetDoubleResolutionCompanion();
    target.BlitFrom(big ? *big : *m_pImage, SVxPoint{position.x * 2, position.y * 2}, &doubled, true);
}

CVxTextRenderer::CParagraph::CParagraph(CTextBox* parent, const CVxTextStyle& style) : CTextElement(parent) {
    CVxTextStyle* first = new CVxTextStyle(style);
    first->m_uStart = 0;
    m_Styles.AddTail(first);
}

// Tab changes alone do not count as content, so they do not force a new paragraph; a flow break
// such as BR does count.
bool CVxTextRenderer::CParagraph::IsEmpty() const {
    for (u32 i = 0; i < m_Text.GetLength(); ++i)
        if (m_Text[i] != kTabChange) return false;
    return true;
}

void CVxTextRenderer::CParagraph::AddFlowBreak(u32 kind, i32 value, u32 flags) {
    // The length is taken before the marker is appended: after "abc" the break gets offset 3,
    // where its marker then stands.
    m_FlowBreaks.AddTail(new SFlowBreak{m_Text.GetLength(), kind, value, flags});
    m_Text.Append(char((kind == kSetTab || kind == kResetTabs) ? kTabChange : kFlowBreak));
}

void CVxTextRenderer::CParagraph::SetStyle(const CVxTextStyle& style) {
    const u32 here = m_Text.GetLength();
    CVxTextStyle* last = m_Styles.GetTail() ? m_Styles.GetTail()->pData : nullptr;
    // Tags that follow each other without text between them share one run.
    if (last && last->m_uStart == here) {
        last->Merge(style);
        return;
    }
    CVxTextStyle* run = new CVxTextStyle(style);
    run->m_uStart = here;
    m_Styles.AddTail(run);
}

CVxTextRenderer::CTextBox::CTextBox(CTextBox* parent, const SVxCropDefinition& position, u32 fill, u32 stroke)
    : CTextElement(parent), m_Position(position), m_bHeightDependent(parent ? 1 : 0), m_uFill(fill), m_uStroke(stroke) {
    m_Position.next = nullptr;
}

CVxTextRenderer::CTextBox::~CTextBox() = default;

void CVxTextRenderer::CTextBox::Reset() {
    m_Elements.RemoveAll();
    m_Over.RemoveAll();
    m_Under.RemoveAll();
    // Without a paragraph the box cannot take text; Parse adds a new one before it reads on.
    m_pParagraph = nullptr;
    m_bHeightDependent = 0;
    m_uFill = 0;
    m_uStroke = 0;
    for (i32& b : m_Border) b = 0;
    m_Cached = CVxRect(2147483647, 2147483647, 2147483646, 2147483646);
    m_Box = CVxRect(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1);
    m_Extent = m_Box;
}

CVxTextRenderer::CParagraph* CVxTextRenderer::CTextBox::AddParagraph(const CVxTextStyle& style) {
    CParagraph* p = new CParagraph(this, style);
    m_Elements.AddTail(p);
    m_pParagraph = p;
    return p;
}

VX_NAMESPACE_END
