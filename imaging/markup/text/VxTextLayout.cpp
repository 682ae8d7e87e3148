// Layout and drawing of the mark-up document: paragraphs broken into
// lines of glyph runs, boxes placed in their parents, and the drawing of
// fills, shape commands, text, underlines, objects and strokes.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxFont.h"

// Turns a tree of boxes and paragraphs into positioned glyph runs and objects, then paints them.
// The renderer's Draw lays out the root box, draws the background and paints the tree; a box
// stacks its own paragraphs first, aligns them, and then places nested boxes against the result.
// Each paragraph leaves its pieces, link rectangles, caret positions and extent behind, and hit
// testing and painting read those, so layout has to come first. A box remembers the rectangle it
// was last laid out for, and an unchanged size costs no more than a shift. Coordinates are target
// pixels, with style and border sizes multiplied by the scale.
VX_NAMESPACE_BEGIN

namespace {

// Inverted on purpose: left and top hold the largest value, right and bottom the smallest, so
// Empty is true and the first Grow replaces it outright.
constexpr CVxRect kEmpty(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1);

bool Set(double v) { return v != kVxCropUnset; }

bool Empty(const CVxRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Union that skips empty rectangles, whose coordinates would otherwise stretch the result: growing
// 0..10 by an empty 50..50 leaves 0..10.
void Grow(CVxRect& r, const CVxRect& other) {
    if (Empty(other)) return;
    if (Empty(r)) {
        r = other;
        return;
    }
    r.left = std::min(r.left, other.left);
    r.top = std::min(r.top, other.top);
    r.right = std::max(r.right, other.right);
    r.bottom = std::max(r.bottom, other.bottom);
}

// Empty rectangles stay put, because adding an offset to the extreme values of kEmpty would
// overflow.
void Move(CVxRect& r, i32 dx, i32 dy) {
    if (Empty(r)) return;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

f32 RunSize(const CVxTextStyle& style, i32 scale) { return style.m_fSize * f32(scale); }

// The line step of a style: ceil(s size line height / units per em) + 1.
i32 LineStep(const CVxTextStyle& style, i32 scale) {
    // Without a font the size itself stands in for the line height, so size 12 at scale 2 steps 25
    // pixels.
    if (!style.m_pFont) return i32(std::ceil(RunSize(style, scale))) + 1;
    return style.m_pFont->PixelSize(style.m_pFont->GetLineHeight(), RunSize(style, scale)) + 1;
}

i32 Ascent(const CVxTextStyle& style, i32 scale) {
    return style.m_pFont ? style.m_pFont->PixelSize(style.m_pFont->GetAscent(), RunSize(style, scale)) : 0;
}

// Text as drawn: no-break spaces become spaces.
CVxString Visible(const CVxString& text, u32 start, u32 length) {
    // The replacement is byte for byte, so length and offsets still match the source text.
    CVxString out = text.Mid(start, length);
    char* p = out.GetBuffer(out.GetLength());
    for (u32 i = 0; i < out.GetLength(); ++i)
        if (p[i] == CVxTextRenderer::kNoBreakSpace) p[i] = ' ';
    return out;
}

// Measures the same converted text that Draw paints, so widths agree with the glyphs drawn.
i32 Advance(const CVxTextStyle& style, const CVxString& text, u32 start, u32 length, i32 scale) {
    if (!style.m_pFont || length == 0) return 0;
    const CVxString v = Visible(text, start, length);
    return style.m_pFont->MeasureAdvance(v.GetText(), v.GetLength(), RunSize(style, scale));
}

// A percentage is taken of an extent already in target pixels and so is not scaled again: 25
// percent of 400 gives 100, while a plain 25 at scale 2 gives 50.
i64 Resolve(i32 value, u32 percent, i64 extent, i32 scale) { return percent ? i64(value) * extent / 100 : i64(value) * scale; }

// Keeps results within a quarter of the i32 range, so that adding a few of them together still
// fits.
i32 Clamp32(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN / 4, INT32_MAX / 4)); }

}  // namespace

// ---------------------------------------------------------------------------
// Paragraphs

u32 CVxTextRenderer::CParagraph::Layout(const CVxRect& I, i32* cursorY, u8, i32 s) {
    m_Pieces.clear();
    m_Active.RemoveAll();
    m_CaretMoves.RemoveAll();
    m_Extent = kEmpty;
    const char* text = m_Text.GetText();
    const u32 n = m_Text.GetLength();
    auto run = m_Styles.GetHead();
    // The run cursor moves forward and never back, which keeps the whole pass linear but means
    // positions should be asked for in rising order. The style list must not be empty.
    auto styleAt = [&](u32 pos) -> const CVxTextStyle& {
        while (run->pNext && run->pNext->pData->m_uStart <= pos) run = run->pNext;
        return *run->pData;
    };
    // Both lists are walked in step with the text, so their records must be in order of position.
    auto flow = m_FlowBreaks.GetHead();
    auto object = m_Objects.GetHead();
    // Hostile documents set many stops in any order: a set keeps each
    // insertion logarithmic.
    std::set<i32> stops;

    i64 top = cursorY ? *cursorY : I.top;
    u32 lines = 0;
    std::vector<SPiece> line;
    u32 lineStart = 0;
    i64 x = 0;
    u32 alignment = CVxTextStyle::kLeft;
    // A space is held back until something follows it on the same line. Spaces at the end of a
    // line therefore take no width, and several in a row count as one.
    bool pendingSpace = false;
    i32 pendingSpaceWidth = 0;
    auto beginLine = [&](u32 pos) {
        lineStart = pos;
        // A line may begin just past the last character; it then takes that character's style.
        // Empty text asks for position 0.
        const CVxTextStyle& st = styleAt(std::min(pos, n ? n - 1 : 0));
        x = i64(I.left) + i64(s) * st.m_iIndent;
        alignment = st.m_uAlignment;
        pendingSpace = false;
        line.clear();
    };
    // Closes the current line: finds its height and ascent, shifts the pieces for the alignment,
    // gives them their final coordinates, and opens the next line at pos. Until then pieces have
    // just an unaligned x and a width.
    auto endLine = [&](u32 pos) {
        i32 step = 0, ascent = 0;
        for (const SPiece& p : line) {
            if (p.object) {
                // An object raises the line height by its own height and both borders, but leaves
                // the text baseline alone.
                step = std::max<i32>(step, i32(s * (p.object->object->GetHeight() + 2 * p.object->border)));
            } else {
                step = std::max(step, LineStep(*p.style, s));
                ascent = std::max(ascent, Ascent(*p.style, s));
            }
        }
        // An empty line still takes the height of the style at pos, so two breaks in a row leave a
        // visible gap.
        if (line.empty()) {
            const CVxTextStyle& st = styleAt(std::min(pos, n ? n - 1 : 0));
            step = LineStep(st, s);
        }
        i64 right = I.left;
        for (const SPiece& p : line) right = std::max<i64>(right, i64(p.x) + p.width);
        i64 dx = 0;
        if (alignment == CVxTextStyle::kRight) dx = I.right - right;
        if (alignment == CVxTextStyle::kCenter) dx = (I.right - right) / 2;
        if (!line.empty() && line.front().x + dx < I.left && alignment != CVxTextStyle::kLeft) dx = I.left - line.front().x;
        for (SPiece& p : line) {
            p.x = Clamp32(p.x + dx);
            p.top = Clamp32(top);
            p.bottom = Clamp32(top + step);
            p.baseline = Clamp32(top + ascent);
            if (p.object) {
                // Places the object within the line: for a step of 40, a height of 20 and a border
                // of 5 it starts 5 below the line top for valign 3, 10 for valign 2 and 15
                // otherwise. A positive elevation then lifts it, possibly out of the line, and the
                // extent grows to match.
                const i64 h = i64(s) * p.object->object->GetHeight(), b = i64(s) * p.object->border;
                i64 y = p.object->valign == 3 ? top + b : p.object->valign == 2 ? top + (step - h) / 2 : top + step - b - h;
                y -= i64(s) * p.object->elevation;
                p.top = Clamp32(y);
                p.bottom = Clamp32(y + h);
            }
            Grow(m_Extent, CVxRect(p.x, p.top, p.x + p.width, p.bottom));
            // One rectangle is made per piece, so a link that wraps over two lines can be hit on
            // both.
            if (!p.object && !p.style->m_Link.IsEmpty())
                m_Active.AddTail(new SActiveElement{CVxRect(p.x, Clamp32(top), p.x + p.width, Clamp32(top + step)), p.style->m_Link});
            m_Pieces.push_back(p);
        }
        // One caret entry per line, giving its first character and where it starts; an empty line
        // uses the current x.
        m_CaretMoves.AddTail(new SCaretMove{lineStart, Clamp32(line.empty() ? x : line.front().x), Clamp32(top)});
        top += step;
        ++lines;
        beginLine(pos);
    };
    // Adds text at x, extending the last piece when the style is the same and the characters
    // adjoin. Control characters occupy a position of their own, so text after a tab or a jump
    // starts a new piece and keeps its own x.
    auto place = [&](u32 start, u32 length, const CVxTextStyle& st, i32 width) {
        if (!line.empty() && !line.back().object && line.back().style == &st && line.back().start + line.back().length == start) {
            line.back().length += length;
            line.back().width += width;
        } else {
            line.push_back(SPiece{start, length, &st, nullptr, Clamp32(x), 0, 0, 0, width});
        }
        x += width;
    };

    beginLine(0);
    u32 i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == kEndOfParagraph) break;
        if (c == kFlowBreak || c == kTabChange) {
            while (flow && flow->pData->position < i) flow = flow->pNext;
            // A control character without a record at its position is skipped and has no effect.
            const SFlowBreak* f = flow && flow->pData->position == i ? flow->pData : nullptr;
            if (flow && f) flow = flow->pNext;
            // Stepping past the control character first makes a break open the next line after it;
            // the tab case uses i - 1 to get back to its style.
            ++i;
            if (!f) continue;
            switch (f->kind) {
                case kBR:
                    endLine(i);
                    break;
                case kTab: {
                    pendingSpace = false;
                    // The next stop must lie strictly right of x, so a tab sitting on a stop moves
                    // on to the following one.
                    auto next = stops.upper_bound(i32(std::clamp<i64>(x, INT32_MIN, INT32_MAX)));
                    if (next != stops.end()) {
                        x = *next;
                    } else {
                        // With no stop left, tabs fall on a grid of eight space widths from the
                        // left edge. For a space of 5, a left edge of 10 and x at 70, the next
                        // position is 10 + (60 / 40 + 1) * 40 = 90. The minimum of 1 prevents a
                        // division by zero when a space has no width.
                        const i64 eight = std::max<i64>(1, 8 * i64(Advance(styleAt(i - 1), " ", 0, 1, s)));
                        x = I.left + ((x - I.left) / eight + 1) * eight;
                    }
                    break;
                }
                case kX:
                    pendingSpace = false;
                    x = I.left + Resolve(f->value, f->flags & 1, I.right - I.left, s);
                    break;
                case kY:
                    // Pieces already gathered are closed at the old height before top jumps, or
                    // they would move with it.
                    if (!line.empty()) endLine(i);
                    top = I.top + Resolve(f->value, f->flags & 1, I.bottom - I.top, s);
                    break;
                case kSetTab: {
                    // Here bit 0 says that a value is given and bit 1 that it is a percentage,
                    // unlike the X and Y jumps where bit 0 means percentage. Without a value the
                    // stop is set at the current x.
                    const i64 at = (f->flags & 1) ? I.left + Resolve(f->value, f->flags & 2, I.right - I.left, s) : x;
                    stops.insert(Clamp32(at));
                    break;
                }
                case kResetTabs:
                    stops.clear();
                    break;
                default:
                    break;
            }
            continue;
        }
        if (c == ' ') {
            while (object && object->pData->position < i) object = object->pNext;
            // An object is represented in the text by a space at its position; any other space is
            // ordinary white space.
            if (object && object->pData->position == i) {
                const SObjectInstance* o = object->pData;
                object = object->pNext;
                const i64 w = i64(s) * (i64(o->object->GetWidth()) + 2 * i64(o->border));
                const i64 gap = pendingSpace ? pendingSpaceWidth : 0;
                // An object that does not fit moves to the next line, where the held space is
                // dropped. On an empty line it is placed even if it is too wide, since another
                // line would be no wider.
                if (!line.empty() && x + gap + w > I.right) endLine(i);
                if (pendingSpace && !line.empty()) x += pendingSpaceWidth;
                pendingSpace = false;
                line.push_back(SPiece{i, 0, &styleAt(i), o, Clamp32(x), 0, 0, 0, Clamp32(w)});
                x += w;
                ++i;
                continue;
            }
            // Spaces before the first piece of a line are ignored.
            if (!line.empty()) {
                pendingSpace = true;
                pendingSpaceWidth = Advance(styleAt(i), " ", 0, 1, s);
            }
            ++i;
            continue;
        }
        // A word: up to the next space or control character; it may change
        // style on the way.
        u32 end = i;
        while (end < n && text[end] != ' ' && text[end] != kEndOfParagraph && text[end] != kFlowBreak && text[end] != kTabChange) ++end;
        struct SSeg {
            u32 start, length;
            const CVxTextStyle* style;
            i32 width;
        };
        // Each style change inside the word starts a segment measured on its own, but wrapping is
        // decided on their total width, so a word is not broken merely because its style changes.
        std::vector<SSeg> segs;
        i64 width = 0;
        for (u32 p = i; p < end;) {
            const CVxTextStyle& st = styleAt(p);
            u32 q = p + 1;
            while (q < end) {
                auto nx = run->pNext;
                if (nx && nx->pData->m_uStart <= q) break;
                ++q;
            }
            const i32 w = Advance(st, m_Text, p, q - p, s);
            segs.push_back({p, q - p, &st, w});
            width += w;
            p = q;
        }
        const i64 gap = pendingSpace ? pendingSpaceWidth : 0;
        if (!line.empty() && x + gap + width > I.right) endLine(i);
        if (pendingSpace && !line.empty()) {
            // The space belongs to the run before the word.
            const SPiece& last = line.back();
            // With exactly one space between the last piece and the word, the space joins that
            // piece and so carries its background and underline. Otherwise, as after several
            // spaces, x just moves on.
            if (!last.object && last.start + last.length + 1 == i)
                place(i - 1, 1, *last.style, pendingSpaceWidth);
            else
                x += pendingSpaceWidth;
        }
        pendingSpace = false;
        if (line.empty() && x + width > I.right && width > 0) {
            // Wider than the line: cut after the last character that fits
            // (at least one), the rest goes on the next line.
            u32 keep = 0;
            i64 used = 0;
            for (const SSeg& sg : segs) {
                // Segments that fit whole are kept; the first that does not is searched for a cut.
                if (x + used + sg.width <= I.right) {
                    used += sg.width;
                    keep = sg.start + sg.length - i;
                    continue;
                }
                u32 lo = 0, hi = sg.length;  // characters of sg that fit
                // Binary search in which lo is a length known to fit. Rounding the middle up
                // ensures progress, and a probe that lands inside a UTF-8 sequence steps back to
                // its lead byte, so the cut does not split a character.
                while (lo < hi) {
                    u32 mid = (lo + hi + 1) / 2;
                    while (mid > 0 && (u8(text[sg.start + mid]) & 0xC0) == 0x80 && sg.start + mid < end) --mid;
                    if (mid <= lo) break;
                    if (x + used + Advance(*sg.style, m_Text, sg.start, mid, s) <= I.right)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                keep = sg.start + lo - i;
                break;
            }
            // If not even one character fits, one is taken whole anyway; with nothing kept, i
            // would stand still and the loop would not end.
            if (keep == 0) {
                keep = 1;
                while (i + keep < end && (u8(text[i + keep]) & 0xC0) == 0x80) ++keep;
            }
            for (const SSeg& sg : segs) {
                if (sg.start >= i + keep) break;
                const u32 len = std::min(sg.length, i + keep - sg.start);
                // A segment cut short is measured again, while a whole one reuses its width.
                place(sg.start, len, *sg.style, len == sg.length ? sg.width : Advance(*sg.style, m_Text, sg.start, len, s));
            }
            endLine(i + keep);
            // The remainder goes through the loop again as a new word, and may be cut several
            // times.
            i += keep;
            continue;
        }
        for (const SSeg& sg : segs) place(sg.start, sg.length, *sg.style, sg.width);
        i = end;
    }
    // Empty text still makes one line, but a break at the very end does not add another after it.
    if (!line.empty() || lines == 0) endLine(i);
    if (cursorY) *cursorY = Clamp32(top);
    m_uLayoutState = 1;
    return lines;
}

void CVxTextRenderer::CParagraph::Offset(i32 dx, i32 dy) {
    // Moves a finished layout without breaking lines again. Carets, links, pieces and extent must
    // shift together, as hit testing and drawing rely on them agreeing.
    if (dx == 0 && dy == 0) return;
    for (auto* c = m_CaretMoves.GetHead(); c; c = c->pNext) c->pData->x += dx, c->pData->y += dy;
    for (auto* a = m_Active.GetHead(); a; a = a->pNext) Move(a->pData->rect, dx, dy);
    for (SPiece& p : m_Pieces) {
        p.x += dx;
        p.top += dy;
        p.bottom += dy;
        p.baseline += dy;
    }
    Move(m_Extent, dx, dy);
    m_uLayoutState = 0;
}

const CVxTextRenderer::SActiveElement* CVxTextRenderer::CParagraph::HitTest(SVxPoint pt) const {
    for (auto* a = m_Active.GetHead(); a; a = a->pNext) {
        const CVxRect& r = a->pData->rect;
        // Right and bottom edges are excluded, so a point where two links touch matches just one
        // of them.
        if (r.left <= pt.x && pt.x < r.right && r.top <= pt.y && pt.y < r.bottom) return a->pData;
    }
    return nullptr;
}

void CVxTextRenderer::CParagraph::Draw(CVxSimpleFrameBuffer& target, const CVxRect& clip, i32 s) const {
    // Separate passes keep the layers apart: all backgrounds go down before any glyph, so one
    // piece's background cannot cover its neighbour's text. A zero top byte in the colour means
    // there is nothing to fill.
    for (const SPiece& p : m_Pieces)
        if (!p.object && (p.style->m_uBackground >> 24) != 0)
            target.BlendRect(CVxRect(p.x, p.top, p.x + p.width, p.bottom), p.style->m_uBackground, &clip);
    for (const SPiece& p : m_Pieces) {
        if (p.object || !p.style->m_pFont || p.length == 0) continue;
        p.style->m_pFont->DrawTextToCanvas(target, Visible(m_Text, p.start, p.length), SVxPoint{p.x, p.baseline}, clip,
                                           RunSize(*p.style, s), target.ToBufferColour(p.style->m_uForeground), 0, 4, nullptr);
    }
    for (const SPiece& p : m_Pieces) {
        if (p.object || !(p.style->m_uFlags & CVxTextStyle::kUnderline)) continue;
        // The underline lies half the descent below the baseline and at least one pixel: a descent
        // of 6 puts it 3 lower. It is one pixel thick per unit of scale.
        const i32 d = p.style->m_pFont ? p.style->m_pFont->PixelSize(p.style->m_pFont->GetDescent(), RunSize(*p.style, s)) : 2;
        const i32 y = p.baseline + std::max(1, d / 2);
        target.BlendRect(CVxRect(p.x, y, p.x + p.width, y + s), p.style->m_uForeground, &clip);
    }
    for (const SPiece& p : m_Pieces) {
        if (!p.object) continue;
        // The piece's width includes the border on both sides, so the object itself starts one
        // border in.
        const i32 x = p.x + s * i32(p.object->border);
        // A doubling target doubles the object's position and clip itself.
        if (s > 1)
            p.object->object->Draw(target, SVxPoint{x / s, p.top / s},
                                   CVxRect(clip.left / s, clip.top / s, clip.right / s, clip.bottom / s));
        else
            p.object->object->Draw(target, SVxPoint{x, p.top}, clip);
    }
}

// ---------------------------------------------------------------------------
// Boxes

u32 CVxTextRenderer::CTextBox::Layout(const CVxRect& A, i32*, u8 force, i32 s) {
    // The old layout is reused when the width is unchanged and the height is too, or does not
    // matter to this box. A rectangle that merely moved shifts the content. The return value is 0
    // when no new layout was made.
    if (!force && A.Width() == m_Cached.Width() && (A.Height() == m_Cached.Height() || !m_bHeightDependent)) {
        if (A.left != m_Cached.left || A.top != m_Cached.top) Offset(A.left - m_Cached.left, A.top - m_Cached.top);
        return 0;
    }
    ++m_uLayouts;
    m_Cached = A;
    m_Extent = kEmpty;
    m_Box = kEmpty;
    m_iScale = s;
    CVxRect half = A;
    if (s > 1) half.ScaleDown(true);
    CVxRect rel;
    // The position is resolved at undoubled size and multiplied back by s. The result is relative
    // to the corner of A, which is added when P is formed.
    m_Position.GetCropRect(u32(std::max(0, half.Width())), u32(std::max(0, half.Height())), rel, false);
    if (s > 1) rel = CVxRect(rel.left * s, rel.top * s, rel.right * s, rel.bottom * s);
    // With no area, stale pieces are cleared and m_Box stays empty, which makes Draw return before
    // it reaches any child.
    if (Empty(rel) || Empty(A)) {
        for (auto* e = m_Elements.GetHead(); e; e = e->pNext)
            if (!e->pData->IsTextBox()) static_cast<CParagraph*>(e->pData)->m_Pieces.clear();
        return 0;
    }
    const CVxRect P(rel.left + A.left, rel.top + A.top, rel.right + A.left, rel.bottom + A.top);
    m_Box = P;
    // Borders are in the order left, top, right, bottom.
    const CVxRect I(P.left + s * m_Border[0], P.top + s * m_Border[1], P.right - s * m_Border[2], P.bottom - s * m_Border[3]);
    i32 cursor = I.top;
    for (auto* e = m_Elements.GetHead(); e; e = e->pNext) {
        // Nested boxes wait for the second loop, because the area they get depends on the extent
        // of this box's own text.
        if (e->pData->IsTextBox()) continue;
        CParagraph* p = static_cast<CParagraph*>(e->pData);
        if (p->IsEmpty()) {
            p->m_Pieces.clear();
            continue;
        }
        p->Layout(I, &cursor, force, s);
        const CVxTextStyle& last = *p->m_Styles.GetTail()->pData;
        // The gap after a paragraph is 0.6 of its last style's line step, rounded: a step of 18
        // adds 11 pixels.
        if (last.m_pFont) cursor += i32(0.6 * double(LineStep(last, s)) + 0.5);
        CVxRect pe = p->m_Extent;
        // Paragraph extents cover the text alone, so the borders are added back to make the box's
        // extent an outer one.
        if (!Empty(pe))
            Grow(m_Extent,
                 CVxRect(pe.left - s * m_Border[0], pe.top - s * m_Border[1], pe.right + s * m_Border[2], pe.bottom + s * m_Border[3]));
    }
    const SVxCropDefinition& pos = m_Position;
    i32 dx = 0, dy = 0;
    // Settles one axis and yields the shift d for the paragraphs. Without a size or both edges the
    // box wraps its text, moving only to meet a given trailing edge. Otherwise the extent fills P
    // and the text is aligned inside it: for P 0..200 and text 0..80, d is 0, 120 or 60 for
    // leading, trailing or centred.
    auto place = [&](bool sizeGiven, bool leadGiven, bool trailGiven, u32 align, u32 lead, u32 trail, i32 pLead, i32 pTrail, i32& eLead,
                     i32& eTrail, i32& d) {
        if (!sizeGiven && !(leadGiven && trailGiven)) {
            if (!Empty(m_Extent) && trailGiven) {
                d = pTrail - eTrail;
                eLead += d;
                eTrail += d;
            }
            return;
        }
        if (Empty(m_Extent)) return;
        if (align == lead)
            d = pLead - eLead;
        else if (align == trail)
            d = pTrail - eTrail;
        else
            d = ((pTrail - pLead) - (eTrail - eLead)) / 2 + pLead - eLead;
        eLead = pLead;
        eTrail = pTrail;
    };
    place(Set(pos.width), Set(pos.left), Set(pos.right), m_uHAlign, 0, 1, P.left, P.right, m_Extent.left, m_Extent.right, dx);
    place(Set(pos.height), Set(pos.top), Set(pos.bottom), m_uVAlign, kTop, kBottom, P.top, P.bottom, m_Extent.top, m_Extent.bottom, dy);
    // Children of the root get all of P. In a nested box the sides that are fixed follow the
    // extent, so its children are placed against the wrapped text.
    CVxRect child = P;
    if (m_pParent) {
        // A box without text gets a one-pixel extent at its fixed edge, such as 30..31 for a left
        // edge at 30.
        if (m_Extent.left >= m_Extent.right) {
            if (Set(pos.left))
                m_Extent.left = P.left, m_Extent.right = P.left + 1;
            else if (Set(pos.right))
                m_Extent.left = P.right - 1, m_Extent.right = P.right;
        } else {
            if (Set(pos.width) || Set(pos.left)) child.left = m_Extent.left;
            if (Set(pos.width) || Set(pos.right)) child.right = m_Extent.right;
        }
        if (m_Extent.top >= m_Extent.bottom) {
            if (Set(pos.top))
                m_Extent.top = P.top, m_Extent.bottom = P.top + 1;
            else if (Set(pos.bottom))
                m_Extent.top = P.bottom - 1, m_Extent.bottom = P.bottom;
        } else {
            if (Set(pos.height) || Set(pos.top)) child.top = m_Extent.top;
            if (Set(pos.height) || Set(pos.bottom)) child.bottom = m_Extent.bottom;
        }
    }
    // Paragraphs receive the alignment shift found above. Nested boxes are laid out against the
    // already shifted area, so they need none, and their extents enlarge this one.
    for (auto* e = m_Elements.GetHead(); e; e = e->pNext) {
        if (e->pData->IsTextBox()) {
            i32 c = I.top;
            e->pData->Layout(child, &c, force, s);
            Grow(m_Extent, e->pData->m_Extent);
        } else {
            e->pData->Offset(dx, dy);
        }
    }
    return 1;
}

void CVxTextRenderer::CTextBox::Offset(i32 dx, i32 dy) {
    if (dx == 0 && dy == 0) return;
    for (auto* n = m_Elements.GetHead(); n; n = n->pNext) n->pData->Offset(dx, dy);
    // The remembered rectangle moves too, so the next Layout compares against where the content
    // really is.
    m_Cached.left += dx;
    m_Cached.right += dx;
    m_Cached.top += dy;
    m_Cached.bottom += dy;
    Move(m_Extent, dx, dy);
    Move(m_Box, dx, dy);
}

const CVxTextRenderer::SActiveElement* CVxTextRenderer::CTextBox::HitTest(SVxPoint point) const {
    for (auto* n = m_Elements.GetHead(); n; n = n->pNext)
        if (const SActiveElement* a = n->pData->HitTest(point)) return a;
    return nullptr;
}

void CVxTextRenderer::CTextBox::Measure(CVxRect& out, const CVxRect& A, u8 force, i32 s) {
    // Uses the same reuse test as Layout, but shifts just the returned copy and leaves the stored
    // layout in place. When the test fails it lays the box out for A, replacing what was there.
    if (!force && A.Width() == m_Cached.Width() && (A.Height() == m_Cached.Height() || !m_bHeightDependent)) {
        out = m_Extent;
        Move(out, A.left - m_Cached.left, A.top - m_Cached.top);
        return;
    }
    i32 cursor = A.top;
    Layout(A, &cursor, force, s);
    out = m_Extent;
}

void CVxTextRenderer::CTextBox::Draw(CVxSimpleFrameBuffer& target, const CVxRect& clip, i32 s) const {
    if (Empty(m_Box)) return;
    const CVxRect& P = m_Box;
    auto commands = [&](const CVxDeletingList<SDrawCommand>& list) {
        for (auto* n = list.GetHead(); n; n = n->pNext) {
            const SDrawCommand& c = *n->pData;
            i32 v[4];
            // Even entries are horizontal and odd ones vertical, each measured from the box
            // corner: 50 percent in a box 200 wide starting at 10 gives 110.
            for (int k = 0; k < 4; ++k) {
                const bool horizontal = (k % 2) == 0;
                const i64 origin = horizontal ? P.left : P.top, extent = horizontal ? P.Width() : P.Height();
                v[k] = Clamp32(origin + Resolve(c.values[k], c.percent[k], extent, s));
            }
            if (c.kind == 0)
                target.BlendLine(SVxPoint{v[0], v[1]}, SVxPoint{v[2], v[3]}, c.color, &clip);
            else if (c.kind == 1)
                target.BlendFrame(CVxRect(v[0], v[1], v[2], v[3]), c.color, &clip);
            else
                target.BlendRect(CVxRect(v[0], v[1], v[2], v[3]), c.color, &clip);
        }
    };
    // Painting order sets what covers what: fill, under commands, paragraphs, over commands,
    // stroke, and nested boxes last, on top of it all.
    if (m_uFill >> 24) target.BlendRect(P, m_uFill, &clip);
    commands(m_Under);
    for (auto* n = m_Elements.GetHead(); n; n = n->pNext)
        if (!n->pData->IsTextBox()) static_cast<const CParagraph*>(n->pData)->Draw(target, clip, s);
    commands(m_Over);
    if (m_uStroke >> 24) target.BlendFrame(CVxRect(P.left, P.top, P.right - 1, P.bottom - 1), m_uStroke, &clip);
    for (auto* n = m_Elements.GetHead(); n; n = n->pNext)
        if (n->pData->IsTextBox()) static_cast<const CTextBox*>(n->pData)->Draw(target, clip, s);
}

// ---------------------------------------------------------------------------
// The renderer

void CVxTextRenderer::Draw(CVxSimpleFrameBuffer& target, const CVxRect& rect, const CVxRect* clipIn, CVxRect* outExtent, u8 force,
                           u8 center) {
    if (Empty(rect) || m_pRoot->m_Elements.IsEmpty()) return;
    CVxRect clip = clipIn ? *clipIn : rect;
    // The clip is limited to the target's own area; if nothing remains, neither layout nor drawing
    // takes place.
    if (!clip.Intersect(
            CVxRect(0, 0, i32(std::min<u32>(target.GetWidth(), 0x7FFFFFFF)), i32(std::min<u32>(target.GetHeight(), 0x7FFFFFFF)))))
        return;
    if (Empty(clip)) return;
    const i32 scale = target.IsDoubleResolution() ? 2 : 1;
    i32 cursor = rect.top;
    // Changed content forces a new layout. The flag is then cleared so that later draws can reuse
    // this one.
    m_pRoot->Layout(rect, &cursor, (force || m_bChanged) ? 1 : 0, scale);
    m_bChanged = 0;
    if (m_pBackground) {
        const i32 w = i32(m_pBackground->GetWidth()), h = i32(m_pBackground->GetHeight());
        // Mode 1 draws the background once from the corner, 2 and above once in the centre, and
        // the rest tile it. The offsets apply to all of them.
        if (m_uBackgroundMode == 1) {
            m_pBackground->Draw(target, SVxPoint{rect.left + m_iBackgroundX, rect.top + m_iBackgroundY}, clip);
        } else if (m_uBackgroundMode >= 2) {
            m_pBackground->Draw(
                target,
                SVxPoint{(rect.left + rect.right) / 2 - w / 2 + m_iBackgroundX, (rect.top + rect.bottom) / 2 - h / 2 + m_iBackgroundY},
                clip);
        } else if (w > 0 && h > 0) {
            // Tiles start at the offset corner and run right and down; those wholly left of or
            // above the clip are skipped. The size check above matters, as a zero step would loop
            // forever.
            for (i64 y = i64(rect.top) + m_iBackgroundY; y < clip.bottom; y += h)
                for (i64 x = i64(rect.left) + m_iBackgroundX; x < clip.right; x += w)
                    if (x + w > clip.left && y + h > clip.top) m_pBackground->Draw(target, SVxPoint{i32(x), i32(y)}, clip);
        }
    }
    const CVxRect& e = m_pRoot->m_Extent;
    // Centring also shifts the root's remembered rectangle. The next draw with the same rect
    // therefore moves the content back first, and the shift does not build up.
    if (center && !Empty(e) && e.left == rect.left && e.Width() < rect.Width()) m_pRoot->Offset((rect.Width() - e.Width()) / 2, 0);
    m_pRoot->Draw(target, clip, scale);
    // The caller's rectangle is enlarged, not replaced, so it must hold a valid or empty rectangle
    // beforehand and can gather several draws.
    if (outExtent) Grow(*outExtent, m_pRoot->m_Extent);
}

VX_NAMESPACE_END
