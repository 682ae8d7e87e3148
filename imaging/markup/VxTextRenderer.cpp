// The mark-up parser: text runs, the parser's own tags and the hand-off of
// everything else to the virtual handlers.
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxResourceFile.h"
#include "imaging/markup/text/VxStyleManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"

// Turns mark-up text into boxes, paragraphs, style runs and placed objects. Parse walks a working
// copy from one "<" to the next, appends the text between, and sends tags to HandleOpening or
// HandleClosing. The parser's own opening tags are handled here; others go to the virtual
// TagHandler and, if that declines, become a style pushed on the stack. IF and script tags move
// the shared parse position themselves, so SParseState keeps a map back to the parsed text for
// error places. The current box needs a paragraph throughout, since the handlers use m_pParagraph
// without a check.
VX_NAMESPACE_BEGIN

namespace {

constexpr const char* kBlanks = "\n\t \r";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EqualsNoCase(const char* a, const char* b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (VxToUpperAscii(a[i]) != VxToUpperAscii(b[i])) return false;
    return true;
}

// A whole-text number truncated into i32 range; false leaves out alone.
bool ReadInt(const CVxString& text, i32& out) {
    double v = 0.0;
    if (text.IsEmpty() || !text.ToNumber(v) || !std::isfinite(v)) return false;
    // Clamping comes before the cast, because converting an out-of-range double to i32 is
    // undefined: "3000000000" gives 2147483647, "-2.7" gives -2.
    if (v > 2147483647.0) v = 2147483647.0;
    if (v < -2147483648.0) v = -2147483648.0;
    out = i32(v);
    return true;
}

// A number with an optional trailing "%".
bool ReadIntPercent(CVxString text, i32& out, u8& percent) {
    percent = 0;
    if (text.EndsWith("%")) {
        percent = 1;
        text.DeleteRight(1);
    }
    return ReadInt(text, out);
}

// Blank-separated tokens of a raw parameter text.
u32 SplitBlanks(const CVxString& text, CVxString* out, u32 max, u32* restStart = nullptr) {
    const char* p = text.GetText();
    const u32 n = text.GetLength();
    u32 i = 0, count = 0;
    while (count < max) {
        while (i < n && IsBlank(p[i])) ++i;
        if (i >= n) break;
        // Passing restStart makes the last slot take everything left, blanks included: with max 6,
        // "over 0 0 10 10 255 0 0" ends in "255 0 0". Without it, tokens past max are dropped.
        if (restStart && count == max - 1) {
            *restStart = i;
            out[count++] = text.Mid(i);
            break;
        }
        const u32 start = i;
        while (i < n && !IsBlank(p[i])) ++i;
        out[count++] = text.Mid(start, i - start);
    }
    return count;
}

// One to four border widths: one for every side, two for top/bottom and
// left/right, otherwise one per side (missing ones 0).
void ReadBorder(const CVxString& text, i32 border[4]) {
    CVxString t[4];
    const u32 n = SplitBlanks(text, t, 4);
    i32 v[4] = {0, 0, 0, 0};
    // A token that is not a number leaves its width at 0. "1 2 3" gives 1, 2, 3, 0.
    for (u32 i = 0; i < n; ++i) ReadInt(t[i], v[i]);
    if (n == 1)
        border[0] = border[1] = border[2] = border[3] = v[0];
    else if (n == 2)
        border[0] = v[0], border[1] = v[1], border[2] = v[0], border[3] = v[1];
    else
        for (u32 i = 0; i < 4; ++i) border[i] = v[i];
}

// The order is relied on twice: kOwnTagNames is indexed by these values, and the draw commands
// take their kind as the distance from kTagLine, so LINE, RECT and FILLRECT must stay in sequence
// as 0, 1 and 2. The two sentinels lie above kOwnTagCount and must not be used as an index.
enum EOwnTag : u32 {
    kTagTextBox,
    kTagBorder,
    kTagIf,
    kTagElse,
    kTagScript1,
    kTagScript2,
    kTagTab,
    kTagSetTab,
    kTagResetTabs,
    kTagBr,
    kTagX,
    kTagY,
    kTagImg,
    kTagLine,
    kTagRect,
    kTagFillRect,
    kTagFg,
    kTagBg,
    kOwnTagCount,
    kNotOwn = 0xFFFFFFFFu,
    kCollision = 0xFFFFFFFEu,
};

const char* const kOwnTagNames[kOwnTagCount] = {"TEXTBOX", "BORDER", "IF",        "ELSE",     "QUORANCRIPT", "QUORANSCRIPT",
                                                "TAB",     "SETTAB", "RESETTABS", "BR",       "X",           "Y",
                                                "IMG",     "LINE",   "RECT",      "FILLRECT", "FG",          "BG"};

struct SOwnKeys {
    u32 keys[kOwnTagCount];
    SOwnKeys() {
        // Must use the same case setting as the key Parse computes for a tag, or own tags would
        // not be recognised.
        for (u32 i = 0; i < kOwnTagCount; ++i) keys[i] = VxNameKey(kOwnTagNames[i], kVxToEnd, true);
    }
};

// The own tag of the name, kNotOwn, or kCollision for a name that only
// shares an own tag's key.
u32 ClassifyTag(u32 key, const CVxString& name) {
    static const SOwnKeys own;
    for (u32 i = 0; i < kOwnTagCount; ++i)
        if (own.keys[i] == key) return name.Compare(kOwnTagNames[i], 1) == 0 ? i : kCollision;
    return kNotOwn;
}

bool TakesRawParameters(u32 tag) {
    switch (tag) {
        case kTagX:
        case kTagY:
        case kTagSetTab:
        case kTagBorder:
        case kTagLine:
        case kTagRect:
        case kTagFillRect:
        case kTagFg:
        case kTagBg:
            return true;
        default:
            return false;
    }
}

// Attribute list of an opening tag: name = value pairs, values a blank-free
// token or a double-quoted text.
void ReadAttributes(CVxTextRenderer::CTag& tag, const char* p, u32 n) {
    u32 i = 0;
    while (i < n) {
        u32 eq = i;
        while (eq < n && p[eq] != '=') ++eq;
        // The name is everything up to the "=", so blanks around it are allowed: src = "a b"
        // border=2 yields src with a b and border with 2.
        CVxString name(p + i, eq - i);
        name.Trim(kBlanks);
        if (eq >= n) {
            if (!name.IsEmpty()) tag.AddAttribute(std::move(name), CVxString());
            return;
        }
        i = eq + 1;
        while (i < n && IsBlank(p[i])) ++i;
        const u32 start = i;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(p[i]))) {
            if (p[i] == '"') quoted = !quoted;
            ++i;
        }
        CVxString value(p + start, i - start);
        // A value with just the opening quote loses that quote and keeps the rest.
        if (value.GetLength() >= 2 && value[0] == '"' && value[value.GetLength() - 1] == '"')
            value = value.Mid(1, value.GetLength() - 2);
        else if (value.StartsWith("\""))
            value.DeleteLeft(1);
        if (!name.IsEmpty()) tag.AddAttribute(std::move(name), std::move(value));
    }
}

}  // namespace

void CVxTextRenderer::CTag::GetAttribute(CVxString& out, const char* name, const char* defaultValue) const {
    for (auto* n = m_Attributes.GetHead(); n; n = n->pNext)
        if (n->pData->name.Compare(name, 1) == 0) {
            out = n->pData->value;
            return;
        }
    out = defaultValue ? defaultValue : "";
}

void CVxTextRenderer::CTag::AddAttribute(const CVxString& name, const CVxString& value) {
    m_Attributes.AddTail(new SAttribute{name, value});
}

void CVxTextRenderer::CTag::AddAttribute(CVxString&& name, CVxString&& value) {
    m_Attributes.AddTail(new SAttribute{std::move(name), std::move(value)});
}

CVxTextRenderer::CVxTextRenderer(CVxTextStyle* baseStyle) {
    using S = CVxTextStyle;
    // Fonts come from the style manager (null without a resource archive).
    CVxStyleManager& styles = CVxStyleManager::GetInstance();
    CVxTextStyle* base = baseStyle ? baseStyle
                                   : new S("p", S::kFont | S::kSize | S::kParagraph, styles.GetFont(CVxStyleManager::kRegular), 10.0f,
                                           0xFFFFFFFFu, 0, S::kLeft, 0);
    // Fields the base does not flag get defaults and are then flagged, so later copies have usable
    // values. The font is the exception: without one its flag is cleared, so that Merge cannot
    // copy a null pointer.
    if (!(base->m_uFlags & S::kForeground)) base->m_uForeground = 0xFFFFFFFFu;
    if (!(base->m_uFlags & S::kBackground)) base->m_uBackground = 0;
    if (!(base->m_uFlags & S::kAlignment)) base->m_uAlignment = S::kLeft;
    if (!(base->m_uFlags & S::kSize)) base->m_fSize = 10.0f;
    base->m_uFlags |= S::kFont | S::kSize | S::kForeground | S::kBackground | S::kAlignment | S::kIndent;
    if (!base->m_pFont) base->m_uFlags &= ~u32(S::kFont);
    // The base goes in first and stays at the tail, because the styles below are added at the
    // head; RemoveStyle depends on that to protect it.
    m_NamedStyles.AddTail(base);

    // Values a style does not name stay 0; merging copies flagged fields only.
    const u32 white = 0xFFFFFFFFu;
    m_NamedStyles.AddHead(new S("left", S::kAlignment, nullptr, 0.0f, 0, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("center", S::kAlignment, nullptr, 0.0f, 0, 0, S::kCenter, 0));
    m_NamedStyles.AddHead(new S("right", S::kAlignment, nullptr, 0.0f, 0, 0, S::kRight, 0));
    m_NamedStyles.AddHead(new S("blockquote", S::kIndent, nullptr, 10.0f, white, 0, S::kLeft, 20));
    if (CVxFont* bold = styles.GetFont(CVxStyleManager::kBold))
        m_NamedStyles.AddHead(new S("b", S::kFont, bold, 10.0f, white, 0, S::kLeft, 0));
    if (CVxFont* oblique = styles.GetFont(CVxStyleManager::kOblique))
        m_NamedStyles.AddHead(new S("i", S::kFont, oblique, 10.0f, white, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("u", S::kUnderline, nullptr, 10.0f, white, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("a", S::kForeground | S::kUnderline, nullptr, 0.0f, 0xFFFF0000u, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("h1", S::kSize | S::kParagraph, nullptr, 28.0f, white, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("h2", S::kSize | S::kParagraph, nullptr, 20.0f, white, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("h3", S::kSize | S::kParagraph, nullptr, 16.0f, white, 0, S::kLeft, 0));
    m_NamedStyles.AddHead(new S("h4", S::kSize | S::kParagraph, nullptr, 14.0f, white, 0, S::kLeft, 0));

    // A copy, so the stack and the named list each hold their own object. It is the bottom entry,
    // which neither Clear nor HandleClosing removes.
    m_StyleStack.AddTail(new S(*base));
    m_pRoot = new CTextBox(nullptr, SVxCropDefinition(), 0, 0);
    m_pCurrent = m_pRoot;
}

CVxTextRenderer::~CVxTextRenderer() {
    m_pRoot->Reset();
    delete m_pRoot;
}

// Named styles and the background stay. The root is left without a paragraph until the next Parse
// adds one. m_pCurrent has to return to the root because the boxes below it are gone.
void CVxTextRenderer::Clear() {
    m_pRoot->Reset();
    m_pCurrent = m_pRoot;
    while (m_StyleStack.GetCount() > 1) delete m_StyleStack.RemoveTail();
    m_TextObjects.RemoveAll();
    OnChanged();
}

void CVxTextRenderer::RemoveStyle(const char* name) {
    if (m_NamedStyles.GetCount() < 2) return;
    // Stopping before the tail keeps the base style, even when its name is asked for.
    for (auto* n = m_NamedStyles.GetHead(); n && n != m_NamedStyles.GetTail(); n = n->pNext)
        if (n->pData->m_Name.Compare(name, 1) == 0) {
            delete m_NamedStyles.RemoveAt(n);
            return;
        }
}

// Stores the pointer only; the object does not join m_TextObjects, so Clear leaves it in place.
void CVxTextRenderer::SetBackground(CVxTextObject* object, u32 mode, i32 offsetX, i32 offsetY) {
    m_pBackground = object;
    m_uBackgroundMode = mode;
    m_iBackgroundX = offsetX;
    m_iBackgroundY = offsetY;
}

// False means the tag is not taken, and an opening tag is then treated as a style.
bool CVxTextRenderer::TagHandler(const CTag&, CVxTextObject**) { return false; }
bool CVxTextRenderer::BodyHandler(const CTag&, const CVxString&) { return true; }
// By default an IF section therefore uses its ELSE part, or nothing when it has none.
bool CVxTextRenderer::EvaluateCondition(const CTag&) { return false; }
void CVxTextRenderer::OnChanged() {}

void CVxTextRenderer::AddTextObject(CVxTextObject* object) {
    if (object) m_TextObjects.AddTail(object);
}

CVxTextObject* CVxTextRenderer::FindTextObject(const CVxString& name) const {
    for (auto* n = m_TextObjects.GetHead(); n; n = n->pNext) {
        const CVxString* own = n->pData->GetName();
        if (own && own->Compare(name, 1) == 0) return n->pData;
    }
    return nullptr;
}

// Lets text continue a paragraph that had been ended: parsing "ab" and then "cd" without Clear
// gives one paragraph "abcd", and text after a nested box joins the text before it.
void CVxTextRenderer::ReopenParagraph() {
    // Only the end mark goes: a parse that stopped at an empty tag left none,
    // and its last character is text.
    CParagraph* p = m_pCurrent->m_pParagraph;
    if (p && !p->IsEmpty() && p->m_Text[p->m_Text.GetLength() - 1] == kEndOfParagraph) p->m_Text.DeleteRight(1);
}

void CVxTextRenderer::NewParagraph(const CVxTextStyle& style) { m_pCurrent->AddParagraph(style); }

void CVxTextRenderer::EndParagraphIfText() {
    CParagraph* p = m_pCurrent->m_pParagraph;
    if (!p->IsEmpty()) {
        p->m_Text.Append(char(kEndOfParagraph));
        NewParagraph(GetCurrentStyle());
    }
}

// The stack takes the style; the paragraph makes its own copy. On an empty paragraph a paragraph
// style only restyles it, so directly nested ones leave no blank paragraph behind.
void CVxTextRenderer::PushStyle(CVxTextStyle* style) {
    m_StyleStack.AddTail(style);
    CParagraph* p = m_pCurrent->m_pParagraph;
    if (style->IsParagraph() && !p->IsEmpty()) {
        p->m_Text.Append(char(kEndOfParagraph));
        NewParagraph(*style);
    } else {
        p->SetStyle(*style);
    }
}

void CVxTextRenderer::AppendText(const char* p, u32 n) {
    CVxString& out = m_pCurrent->m_pParagraph->m_Text;
    u32 i = 0;
    while (i < n) {
        const char c = p[i];
        // Line breaks are removed, not turned into blanks: "ab" and "cd" on two lines become
        // "abcd". A visible break needs a BR tag or a new paragraph.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '&') {
            u32 j = i;
            while (j < n && p[j] != '&' && p[j] != '\r' && p[j] != '\n') ++j;
            out.Append(p + i, j - i);
            i = j;
            continue;
        }
        // left counts the characters after the ampersand and is tested before each comparison, so
        // none reads past the run. An lt entity advances i by 4, the ampersand and three
        // characters.
        const u32 left = n - i - 1;
        const char* q = p + i + 1;
        if (left >= 3 && EqualsNoCase(q, "lt;", 3))
            out.Append('<'), i += 4;
        else if (left >= 3 && EqualsNoCase(q, "gt;", 3))
            out.Append('>'), i += 4;
        else if (left >= 4 && EqualsNoCase(q, "amp;", 4))
            out.Append('&'), i += 5;
        else if (left >= 5 && EqualsNoCase(q, "nbsp;", 5))
            out.Append(char(kNoBreakSpace)), i += 6;
        else
            ++i;  // a stray ampersand is dropped, what follows is kept
    }
}

void CVxTextRenderer::HandleClosing(const CTag& tag) {
    CVxTextObject* ignored = nullptr;
    if (TagHandler(tag, &ignored)) return;
    CVxTextStyle* s = m_StyleStack.GetTail()->pData;
    CVxTextStyle* popped = nullptr;
    if (m_StyleStack.GetCount() > 1 && s->m_Name.Compare(tag.m_Name, 1) == 0) popped = m_StyleStack.RemoveTail();
    CParagraph* p = m_pCurrent->m_pParagraph;
    if (s->IsParagraph() && !p->IsEmpty()) {
        p->m_Text.Append(char(kEndOfParagraph));
        NewParagraph(GetCurrentStyle());
    } else {
        p->SetStyle(GetCurrentStyle());
    }
    // Deleted last because s may point at the popped style and is still read above.
    delete popped;
}

struct CVxTextRenderer::SParseState {
    CVxString text;
    u32 pos = 0;  // where parsing goes on after the tag
    // Where the text from pos on came from, for error positions: piece k
    // covers text[at_k, at_k+1) and starts at origin_k of the parsed text.
    // The parsed text is kept aside once a kept IF section has moved.
    struct SPiece {
        u32 at;
        u32 origin;
    };
    // Sorted by at. Starts with one piece that maps every offset to itself.
    std::vector<SPiece> pieces{{0, 0}};
    CVxString original;
    bool moved = false;

    u32 Origin(u32 q) const {
        // Takes the last piece starting at or before q. With pieces {0, 0} and {100, 150}, q = 120
        // gives 150 + 20 = 170.
        u32 k = 0;
        while (k + 1 < pieces.size() && pieces[k + 1].at <= q) ++k;
        return pieces[k].origin + (q - pieces[k].at);
    }

    // Parsing goes on with text[pos, keepEnd) followed by text[skipEnd, n):
    // the kept part moves up against skipEnd, so nothing after it is copied
    // and sequential sections stay linear.
    void Skip(u32 keepEnd, u32 skipEnd) {
        // The move below overwrites text, so the parsed text is saved once, before the first move,
        // for Position to read.
        if (!moved) original = text, moved = true;
        // Needs pos <= keepEnd <= skipEnd. For a true IF with AB before its ELSE, pos 4, keepEnd 6
        // and skipEnd 19 give length 2 and to 17: AB moves to 17 and 18, directly before the text
        // at 19.
        const u32 length = keepEnd - pos, to = skipEnd - length;
        if (length > 0 && to != pos) {
            char* b = text.GetBuffer(text.GetLength());
            std::memmove(b + to, b + pos, length);
        }
        std::vector<SPiece> next;
        for (size_t k = 0; k < pieces.size(); ++k) {
            const u32 end = k + 1 < pieces.size() ? pieces[k + 1].at : 0xFFFFFFFFu;
            // Each old piece is cut to the kept range and shifted with it. In that example one
            // piece {17, 4} results, so an error at 18 is reported at 5.
            const u32 a = std::max(pieces[k].at, pos), e = std::min(end, keepEnd);
            if (a < e) next.push_back({a + (to - pos), pieces[k].origin + (a - pieces[k].at)});
        }
        // Origin still reads the old pieces here, so this has to happen before the swap.
        next.push_back({skipEnd, Origin(skipEnd)});
        for (const SPiece& piece : pieces)
            if (piece.at > skipEnd) next.push_back(piece);
        pieces.swap(next);
        pos = to;
    }

    // Line and column (1-based) of text position q in the parsed text.
    void Position(u32 q, u32& line, u32& column) const {
        const CVxString& source = moved ? original : text;
        const u32 o = std::min(Origin(q), source.GetLength());
        line = 1;
        u32 start = 0;
        for (u32 i = 0; i < o; ++i)
            if (source[i] == '\n') ++line, start = i + 1;
        column = o - start + 1;
    }

    void Refuse(const char* message, u32 q, u32 length) const {
        u32 line = 0, column = 0;
        Position(q, line, column);
        const u32 n = text.GetLength();
        const u32 shown = std::min<u32>(std::min(length, n - std::min(q, n)), 64);
        CVxError::SetLastReadError(message, "", line, column, text.Mid(q, shown));
    }
};

// Returns false only for IF sections nested too deep; other unusable input does not stop the
// parse. An own tag does not reach TagHandler from here.
bool CVxTextRenderer::HandleOpening(CTag& tag, const CVxString& raw, SParseState& st, CVxTextObject** object) {
    const u32 own = ClassifyTag(tag.m_uNameKey, tag.m_Name);
    if (own == kCollision) return true;
    CParagraph* para = m_pCurrent->m_pParagraph;
    CVxString a;
    switch (own) {
        case kTagTextBox: {
            tag.GetAttribute(a, "position", "W100% H100%");
            SVxCropDefinition position;
            u32 errorPos = 0;
            CVxString message;
            if (!position.Parse(a, errorPos, message)) return true;
            CVxString fill, stroke;
            tag.GetAttribute(fill, "fill", "");
            tag.GetAttribute(stroke, "stroke", "");
            u32 fillColor = 0, strokeColor = 0;
            fill.ToColor(fillColor);
            stroke.ToColor(strokeColor);
            // Ends the outer paragraph even when it is empty. The closing tag removes this mark
            // again, so text after the box continues in the same paragraph.
            para->m_Text.Append(char(kEndOfParagraph));
            CTextBox* box = new CTextBox(m_pCurrent, position, fillColor, strokeColor);
            m_pCurrent->m_Elements.AddTail(box);
            m_pCurrent = box;
            tag.GetAttribute(a, "halign", "");
            box->m_uHAlign = a.Compare("center", 1) == 0 ? 2 : a.Compare("right", 1) == 0 ? 1 : 0;
            tag.GetAttribute(a, "valign", "");
            box->m_uVAlign = a.Compare("center", 1) == 0   ? CTextBox::kCenter
                             : a.Compare("bottom", 1) == 0 ? CTextBox::kBottom
                                                           : CTextBox::kTop;
            tag.GetAttribute(a, "border", "");
            if (!a.IsEmpty()) ReadBorder(a, box->m_Border);
            box->AddParagraph(GetCurrentStyle());
            m_pRoot->m_bHeightDependent = 1;
            return true;
        }
        case kTagBorder:
            ReadBorder(raw, m_pCurrent->m_Border);
            return true;
        case kTagIf: {
            const bool condition = EvaluateCondition(tag);
            const char* p = st.text.GetText();
            const u32 n = st.text.GetLength();
            // Counts the IF sections opened inside this one, so that only an ELSE or closing tag
            // of this section is taken.
            u32 depth = 0;
            i32 elseAt = -1, closeAt = -1;
            for (u32 i = st.pos; i < n; ++i) {
                if (p[i] != '<') continue;
                u32 j = i + 1;
                const bool closing = j < n && p[j] == '/';
                if (closing) ++j;
                const u32 left = n - j;
                // The character after the name must be a space or ">", so longer names that begin
                // with IF are not counted. left >= 3 makes that character readable.
                if (left >= 3 && EqualsNoCase(p + j, "if", 2) && (p[j + 2] == ' ' || p[j + 2] == '>')) {
                    if (!closing) {
                        // This section is the first level.
                        if (++depth >= kMaxIfDepth) {
                            st.Refuse("IF sections nested too deep", i, 3);
                            return false;
                        }
                    } else if (depth == 0) {
                        closeAt = i32(i);
                        break;
                    } else {
                        --depth;
                    }
                } else if (depth == 0 && elseAt < 0 && left >= 5 && EqualsNoCase(p + j, "else>", 5)) {
                    elseAt = i32(i);
                }
            }
            // An unclosed section runs to the end of the text. The 5 here and the 6 below are the
            // lengths of the closing tag and of the ELSE tag.
            const u32 afterClose = closeAt < 0 ? n : std::min<u32>(n, u32(closeAt) + 5);
            if (elseAt >= 0) {
                // With a true condition the text from ELSE to the end of the section is cut out;
                // with a false one pos simply jumps behind ELSE, and Parse ignores the closing tag
                // it later meets.
                if (condition) {
                    st.Skip(u32(elseAt), afterClose);
                } else {
                    st.pos = std::min<u32>(n, u32(elseAt) + 6);
                }
            } else if (!condition) {
                st.pos = afterClose;
            }
            return true;
        }
        case kTagElse:
            return true;
        case kTagScript1:
        case kTagScript2: {
            const char* base = st.text.GetText();
            const u32 length = st.text.GetLength();
            i32 close = -1;
            // Looks for the first "</", so a script may contain "<" as an operator. If the tag
            // found there is not this section's closing tag, the section is not taken and its
            // content is parsed as mark-up.
            for (u32 i = st.pos; i + 1 < length; ++i) {
                const void* lt = std::memchr(base + i, '<', length - 1 - i);
                if (!lt) break;
                i = u32(static_cast<const char*>(lt) - base);
                if (base[i + 1] == '/') {
                    close = i32(i);
                    break;
                }
            }
            if (close < 0) return true;
            const char* closeName = own == kTagScript1 ? "</QUORANCRIPT>" : "</QUORANSCRIPT>";
            const u32 len = u32(std::strlen(closeName));
            if (st.text.GetLength() - u32(close) < len || !EqualsNoCase(st.text.GetText() + close, closeName, len)) return true;
            // Has to be set before the call, as the handler reads it; Origin converts pos so that
            // it stays right after a moved IF section.
            m_uBodyStart = st.Origin(st.pos);
            // The result is not used: a body its handler turns down does not stop the parse, and
            // the section is skipped either way.
            BodyHandler(tag, st.text.Mid(st.pos, u32(close) - st.pos));
            st.pos = u32(close) + len;
            return true;
        }
        case kTagTab:
            if (GetCurrentStyle().m_uAlignment == CVxTextStyle::kLeft) para->AddFlowBreak(CParagraph::kTab, 0, 0);
            return true;
        case kTagSetTab: {
            u8 percent = 0;
            i32 v = 0;
            u32 flags = 0;
            // "40" gives flags 1 and "50%" gives 3. Unreadable text gives value and flags 0.
            if (ReadIntPercent(raw, v, percent)) flags = 1u | (percent ? 2u : 0u);
            para->AddFlowBreak(CParagraph::kSetTab, flags ? v : 0, flags);
            return true;
        }
        case kTagResetTabs:
            para->AddFlowBreak(CParagraph::kResetTabs, 0, 0);
            return true;
        case kTagBr:
            para->AddFlowBreak(CParagraph::kBR, 0, 0);
            return true;
        case kTagX:
        case kTagY: {
            u8 percent = 0;
            i32 v = 0;
            if (!ReadIntPercent(raw, v, percent)) return true;
            // Here the flags are the percent mark alone, unlike for SETTAB.
            para->AddFlowBreak(own == kTagX ? CParagraph::kX : CParagraph::kY, v, percent);
            if (own == kTagY) m_pRoot->m_bHeightDependent = 1;
            return true;
        }
        case kTagImg: {
            // A wrapper made below is registered under the full "res:" name, so a second IMG with
            // the same src finds it again. When nothing is found, object stays null and nothing is
            // placed.
            tag.GetAttribute(a, "src", "");
            *object = FindTextObject(a);
            // "res:" names the archive's images (the archive keeps them).
            if (!*object && a.StartsWith("res:", false))
                if (CVxResourceFile* archive = CVxResourceFile::GetProcessArchive())
                    if (CVxSimpleFrameBuffer* image = archive->GetImageOrNotFound(a.Mid(4))) {
                        *object = new CVxTextObjectSimpleFrameBuffer(a, image, false);
                        AddTextObject(*object);
                    }
            return true;
        }
        case kTagLine:
        case kTagRect:
        case kTagFillRect: {
            CVxString t[6];
            u32 restStart = 0;
            const u32 n = SplitBlanks(raw, t, 6, &restStart);
            u32 first = 0;
            bool over = false;
            if (n > 0 && t[0].Compare("over", 1) == 0) over = true, first = 1;
            SDrawCommand cmd{own - kTagLine, 0, {0, 0, 0, 0}, {0, 0, 0, 0}};
            if (n < first + 5) return true;
            for (u32 i = 0; i < 4; ++i)
                if (!ReadIntPercent(t[first + i], cmd.values[i], cmd.percent[i])) return true;
            // The colour is the fifth token with everything after it.
            CVxString colour;
            // Without over the colour may be split across two slots: "10 20 50% 2 255 0 0" leaves
            // "255" in t[4] and "0 0" in t[5], joined here to "255 0 0".
            if (first == 0) {
                colour = t[4];
                if (n == 6) colour += " " + t[5];
            } else {
                colour = t[5];
            }
            colour.Trim(kBlanks);
            if (colour.IsEmpty() || !colour.ToColor(cmd.color)) return true;
            (over ? m_pCurrent->m_Over : m_pCurrent->m_Under).AddTail(new SDrawCommand(cmd));
            return true;
        }
        case kTagFg:
        case kTagBg: {
            u32 colour = 0;
            if (!raw.ToColor(colour)) return true;
            CVxTextStyle* s = new CVxTextStyle(GetCurrentStyle());
            // A kept paragraph flag would make the closing tag end the paragraph.
            s->m_uFlags &= ~u32(CVxTextStyle::kParagraph);
            s->m_Name = own == kTagFg ? "fg" : "bg";
            s->m_Link.Clear();
            if (own == kTagFg) {
                s->m_uForeground = colour;
                s->m_uFlags |= CVxTextStyle::kForeground;
            } else {
                s->m_uBackground = colour;
                s->m_uFlags |= CVxTextStyle::kBackground;
            }
            m_StyleStack.AddTail(s);
            para->SetStyle(*s);
            return true;
        }
        default:
            break;
    }

    if (TagHandler(tag, object)) return true;
    // Starts from the current style so that properties the tag does not name are inherited. The
    // paragraph flag is not: inside H1 a B would otherwise start a new paragraph.
    CVxTextStyle* s = new CVxTextStyle(GetCurrentStyle());
    s->m_uFlags &= ~u32(CVxTextStyle::kParagraph);
    const CVxTextStyle* named = m_NamedStyles.GetHead()->pData;
    for (auto* n = m_NamedStyles.GetHead(); n; n = n->pNext)
        if (n->pData->m_Name.Compare(tag.m_Name, 1) == 0) {
            named = n->pData;
            break;
        }
    s->Merge(*named);
    // Merge has just copied the named style's name; the closing tag is matched against the tag's
    // own name, so that is put back.
    s->m_Name = tag.m_Name;
    if (tag.m_Name == "A")
        tag.GetAttribute(s->m_Link, "href", "");
    else
        s->m_Link.Clear();
    PushStyle(s);
    return true;
}

// On false the content read so far stays in the document, without an end mark on the open
// paragraph. An unclosed TEXTBOX is still the current box for the next call unless Clear runs
// first.
bool CVxTextRenderer::Parse(const CVxString& input) {
    CVxError::ClearLastReadError();
    SParseState st;
    st.text = input;
    CVxLocalization::Instance().TranslateQuoted(st.text);
    if (!m_pCurrent->m_pParagraph) NewParagraph(GetCurrentStyle());
    ReopenParagraph();

    while (st.pos < st.text.GetLength()) {
        // Fetched anew each round, because an IF section may have rewritten the buffer.
        const char* p = st.text.GetText();
        const u32 n = st.text.GetLength();
        const i32 lt = st.text.Find('<', st.pos);
        const u32 runEnd = lt < 0 ? n : u32(lt);
        if (runEnd > st.pos) AppendText(p + st.pos, runEnd - st.pos);
        if (lt < 0 || runEnd + 1 >= n) break;

        const i32 gt = st.text.Find('>', runEnd + 1);
        const u32 tagEnd = gt < 0 ? n : u32(gt);
        u32 b = runEnd + 1, e = tagEnd;
        while (b < e && IsBlank(p[b])) ++b;
        while (e > b && IsBlank(p[e - 1])) --e;
        if (b == e) {
            st.Refuse("empty tag", runEnd, tagEnd + 1 - runEnd);
            return false;
        }
        // Set before the handlers run: IF and script sections search from here and move it
        // further.
        st.pos = gt < 0 ? n : tagEnd + 1;

        CTag tag;
        if (p[b] == '/') {
            tag.m_bClosing = 1;
            ++b;
        }
        u32 ne = b;
        while (ne < e && p[ne] != ' ' && p[ne] != '\t' && p[ne] != '\n') ++ne;
        tag.m_Name.Assign(p + b, ne - b);
        tag.m_Name.MakeUpper();
        tag.m_uNameKey = VxNameKey(tag.m_Name.GetText(), tag.m_Name.GetLength(), true);

        CVxTextObject* object = nullptr;
        if (tag.m_bClosing) {
            const u32 own = ClassifyTag(tag.m_uNameKey, tag.m_Name);
            if (own == kTagTextBox) {
                // A closing TEXTBOX at the root is ignored; the root has no parent.
                if (m_pCurrent != m_pRoot) {
                    CParagraph* para = m_pCurrent->m_pParagraph;
                    if (!para->IsEmpty()) para->m_Text.Append(char(kEndOfParagraph));
                    m_pCurrent = m_pCurrent->m_pParent;
                    ReopenParagraph();
                }
            } else if (own != kTagIf && own != kCollision) {
                HandleClosing(tag);
            }
        } else {
            const u32 own = ClassifyTag(tag.m_uNameKey, tag.m_Name);
            CVxString raw;
            if (own < kOwnTagCount && TakesRawParameters(own)) {
                raw.Assign(p + ne, e - ne);
                raw.Trim(kBlanks);
            } else {
                ReadAttributes(tag, p + ne, e - ne);
            }
            if (!HandleOpening(tag, raw, st, &object)) return false;
        }

        if (object) {
            CVxString a;
            // Fetched again, since the handler may have started another paragraph or box.
            CParagraph* para = m_pCurrent->m_pParagraph;
            // The object takes one character: after "ab" its offset is 2, where the blank appended
            // below then stands.
            SObjectInstance inst{para->m_Text.GetLength(), object, 4, 4, 0};
            tag.GetAttribute(a, "border", "4");
            inst.border = a.ToUInt();
            tag.GetAttribute(a, "elevation", "0");
            ReadInt(a, inst.elevation);
            tag.GetAttribute(a, "align", "");
            inst.valign = a.Compare("top", 1) == 0 ? 3 : a.Compare("center", 1) == 0 ? 2 : 4;
            para->m_Objects.AddTail(new SObjectInstance(inst));
            para->m_Text.Append(' ');
        }
    }

    CParagraph* para = m_pCurrent->m_pParagraph;
    if (!para->IsEmpty()) para->m_Text.Append(char(kEndOfParagraph));
    // Readers the handlers called may have left records of their own.
    CVxError::ClearLastReadError();
    m_bChanged = 1;
    OnChanged();
    return true;
}

VX_NAMESPACE_END
