/*
 * Parses short markup, draws it on a memory canvas and checks the result in two ways: by the
 * pieces the layout leaves in each paragraph, and by the pixels. Parse has to come before Draw,
 * and the pieces hold positions on the target only once Draw has run. The fixture opens the stock
 * archive once for the whole suite, since text needs its fonts.
 */
#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxStyleManager.h"

using namespace vxtext;
using R = CVxTextRenderer;

namespace {

class TextLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StockArchive(); }

    // The canvas starts as opaque black, so any pixel whose lower 24 bits are not 0 has been drawn
    // on. With doubled set the buffer counts as double resolution, and positions given in markup
    // land at twice their value.
    std::unique_ptr<CVxSimpleFrameBuffer> Canvas(u32 w, u32 h, bool doubled = false) {
        std::unique_ptr<CVxSimpleFrameBuffer> c(new CVxSimpleFrameBuffer(doubled));
        EXPECT_TRUE(c->Allocate(w, h, 4, true, 0, nullptr));
        c->Clear(0xFF000000u);
        return c;
    }

    // Looks among the direct elements of the box for paragraph k, counted from 0. Because && stops
    // early, k goes down only at paragraphs, so text boxes in between do not shift the count. The
    // result is null if there are too few.
    static const R::CParagraph* Paragraph(const R::CTextBox* box, int k = 0) {
        for (auto* n = box->m_Elements.GetHead(); n; n = n->pNext)
            if (!n->pData->IsTextBox() && k-- == 0) return static_cast<const R::CParagraph*>(n->pData);
        return nullptr;
    }
    // The counterpart of Paragraph: only text boxes count down k, and paragraphs are passed over.
    static const R::CTextBox* Child(const R::CTextBox* box, int k = 0) {
        for (auto* n = box->m_Elements.GetHead(); n; n = n->pNext)
            if (n->pData->IsTextBox() && k-- == 0) return static_cast<const R::CTextBox*>(n->pData);
        return nullptr;
    }
    // Reads the four bytes as one value with red in the lowest byte, so pure blue is 0xFF0000 and
    // pure red 0x0000FF. x and y must lie inside the buffer.
    static u32 Pixel(const CVxSimpleFrameBuffer& c, i32 x, i32 y) {
        u32 v;
        std::memcpy(&v, c.GetRowTable()[y] + x * 4, 4);
        return v;
    }
};

}  // namespace

TEST_F(TextLayout, WordsWrapIntoLinesOneStepApart) {
    CVxFont* font = Sans();
    ASSERT_NE(font, nullptr);
    const i32 hello = font->MeasureAdvance("Hello", 5, 10.0f), world = font->MeasureAdvance("world", 5, 10.0f);
    const i32 phrase = font->MeasureAdvance("Hello world", 11, 10.0f);
    // Wide enough for either word with 4 to spare, and the assertion below makes sure that both
    // together do not fit. Without it the test could pass or fail on font metrics instead of on
    // wrapping.
    const i32 width = std::max(hello, world) + 4;
    ASSERT_LT(width, phrase);
    R r;
    ASSERT_TRUE(r.Parse("Hello world"));
    auto c = Canvas(200, 100);
    r.Draw(*c, CVxRect(10, 10, 10 + width, 90), nullptr, nullptr, 0, 0);
    const R::CParagraph* p = Paragraph(r.GetRoot());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_Pieces.size(), 2u);
    // One line step at this text size is 13 pixels. Both pieces start at the rectangle's left
    // edge, 10.
    EXPECT_EQ(p->m_Pieces[1].baseline - p->m_Pieces[0].baseline, 13);
    EXPECT_EQ(p->m_Pieces[0].x, 10);
    EXPECT_EQ(p->m_Pieces[1].x, 10);
    EXPECT_EQ(p->m_CaretMoves.GetCount(), 2u);
    // Something was drawn inside the rectangle, nothing outside it.
    bool inside = false;
    for (i32 y = 10; y < 40; ++y)
        for (i32 x = 10; x < 10 + width; ++x) inside |= (Pixel(*c, x, y) & 0xFFFFFF) != 0;
    EXPECT_TRUE(inside);
    for (i32 y = 0; y < 100; ++y) EXPECT_EQ(Pixel(*c, 150, y) & 0xFFFFFF, 0u);
}

TEST_F(TextLayout, LongWordIsCutAndNoBreakSpacesHold) {
    R r;
    ASSERT_TRUE(r.Parse("Wwwwwwwwwwwwwwwwwwwwwww a&nbsp;b"));
    auto c = Canvas(200, 200);
    r.Draw(*c, CVxRect(0, 0, 40, 200), nullptr, nullptr, 0, 0);
    const R::CParagraph* p = Paragraph(r.GetRoot());
    ASSERT_GE(p->m_Pieces.size(), 3u);
    // Even a word wider than the 40 pixels must end inside them, so it has to be cut into several
    // pieces.
    for (const auto& piece : p->m_Pieces) EXPECT_LE(piece.x + piece.width, 40);
    // "a b" stays together on its line.
    EXPECT_EQ(p->m_Text.Mid(p->m_Pieces.back().start, p->m_Pieces.back().length).Find("a"), 0);
}

TEST_F(TextLayout, TabGoesToTheStopAndLinksAreHit) {
    R r;
    ASSERT_TRUE(r.Parse("<settab 50%>a<tab>b <a href=\"go\">link</a>"));
    auto c = Canvas(200, 60);
    r.Draw(*c, CVxRect(0, 0, 200, 60), nullptr, nullptr, 0, 0);
    const R::CParagraph* p = Paragraph(r.GetRoot());
    ASSERT_GE(p->m_Pieces.size(), 3u);
    // The tab stop at 50% of a width of 200 lies at 100, well past the end of "a".
    EXPECT_EQ(p->m_Pieces[1].x, 100);
    const auto& link = p->m_Pieces.back();
    // One pixel right of the link's start and two above its baseline is inside its text. The same
    // offset above the first piece hits plain text and gives null.
    const R::SActiveElement* hit = r.HitTest(SVxPoint{link.x + 1, link.baseline - 2});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->link, "go");
    EXPECT_EQ(r.HitTest(SVxPoint{p->m_Pieces[0].x, p->m_Pieces[0].baseline - 2}), nullptr);
}

TEST_F(TextLayout, ImagesSitByTheirAlignment) {
    struct {
        const char* align;
        int where;  // -1 top, 0 centre, 1 bottom
    } cases[] = {{"top", -1}, {"center", 0}, {"bottom", 1}};
    for (const auto& k : cases) {
        R r;
        r.AddTextObject(new CVxTextObjectSimpleFrameBuffer("pic", CVxSimpleFrameBuffer::Create(6, 4, 4, true), true));
        // A tall image makes the line; a small one sits in it.
        r.AddTextObject(new CVxTextObjectSimpleFrameBuffer("tall", CVxSimpleFrameBuffer::Create(4, 40, 4, true), true));
        ASSERT_TRUE(r.Parse(std::string("x<img src=tall border=0><img src=pic border=0 align=").append(k.align).append(">").c_str()));
        auto c = Canvas(200, 100);
        r.Draw(*c, CVxRect(0, 0, 200, 100), nullptr, nullptr, 0, 0);
        const R::CParagraph* p = Paragraph(r.GetRoot());
        const R::CParagraph::SPiece& pic = p->m_Pieces.back();
        ASSERT_NE(pic.object, nullptr);
        const i32 lineTop = p->m_Pieces.front().top, lineBottom = lineTop + 40;
        if (k.where < 0) EXPECT_EQ(pic.top, lineTop) << k.align;
        // A picture 4 high centred in a line of 40 leaves (40 - 4) / 2 = 18 above it.
        if (k.where == 0) EXPECT_EQ(pic.top, lineTop + 18) << k.align;
        if (k.where > 0) EXPECT_EQ(pic.bottom, lineBottom) << k.align;
    }
}

TEST_F(TextLayout, CommandsUnderAndOverTheText) {
    R r;
    ASSERT_TRUE(r.Parse("<fillrect 0 0 100% 100% 0,0,255><line over 0 5 100% 5 0,255,0>MMMM"));
    auto c = Canvas(100, 30);
    r.Draw(*c, CVxRect(0, 0, 100, 30), nullptr, nullptr, 0, 0);
    // Blue under the text everywhere, the green line across the glyphs.
    EXPECT_EQ(Pixel(*c, 90, 25) & 0xFFFFFF, 0xFF0000u);
    // The line marked over is drawn after the text, so its green stays whole even where glyphs
    // cross row 5.
    EXPECT_EQ(Pixel(*c, 2, 5) & 0xFFFFFF, 0x00FF00u);
    bool white = false;
    // Neither the blue fill nor the green line has any red, so a red value over 200 in row 8 can
    // only come from the text.
    for (i32 x = 0; x < 40; ++x) white |= (Pixel(*c, x, 8) & 0xFF) > 200;
    EXPECT_TRUE(white);
}

TEST_F(TextLayout, ChildBoxesResolveTheirPositions) {
    {
        R r;
        ASSERT_TRUE(r.Parse("<textbox position=\"W50% H100%\" halign=center>ab</textbox>"));
        auto c = Canvas(200, 100);
        r.Draw(*c, CVxRect(0, 0, 200, 100), nullptr, nullptr, 0, 0);
        const R::CTextBox* box = Child(r.GetRoot());
        ASSERT_NE(box, nullptr);
        CVxRect want;
        // The expected edges come from the same position object that the layout uses, resolved
        // against the 200 x 100 area.
        box->m_Position.GetCropRect(200, 100, want, false);
        EXPECT_EQ(box->m_Box.left, want.left);
        EXPECT_EQ(box->m_Box.right, want.right);
        EXPECT_EQ(box->m_Box.bottom - box->m_Box.top, 100);
        const auto& piece = Paragraph(box)->m_Pieces[0];
        // Half a piece's width may fall between pixels, so its centre may be off by up to one.
        EXPECT_NEAR(piece.x + piece.width / 2.0, (want.left + want.right) / 2.0, 1.0);
    }
    {
        // No width, only a right edge: the content keeps its width against it.
        R r;
        ASSERT_TRUE(r.Parse("<textbox position=\"R10\">ab</textbox>"));
        auto c = Canvas(200, 100);
        r.Draw(*c, CVxRect(0, 0, 200, 100), nullptr, nullptr, 0, 0);
        const R::CTextBox* box = Child(r.GetRoot());
        // The right edge stands 10 in from 200, at 190. A width under 40 shows that the box shrank
        // to its text instead of filling the area.
        EXPECT_EQ(box->m_Extent.right, 190);
        EXPECT_LT(box->m_Extent.Width(), 40);
    }
}

TEST_F(TextLayout, AnEmptyAreaLaysOutNothing) {
    R r;
    ASSERT_TRUE(r.Parse("<textbox position=\"W100%\">ab</textbox>"));
    CVxRect extent;
    r.GetRoot();
    auto* root = const_cast<R::CTextBox*>(r.GetRoot());
    // Left and right are both 5, so the area has height but no width. Measure is called directly,
    // without Draw, and must leave an empty extent.
    root->Measure(extent, CVxRect(5, 5, 5, 50), 1, 1);
    EXPECT_TRUE(extent.IsEmpty());
}

TEST_F(TextLayout, BorderScalesWithTheTarget) {
    R r;
    ASSERT_TRUE(r.Parse("<border 5>ab"));
    auto c = Canvas(200, 100, true);
    r.Draw(*c, CVxRect(0, 0, 200, 100), nullptr, nullptr, 0, 0);
    const auto& piece = Paragraph(r.GetRoot())->m_Pieces[0];
    // The border of 5 counts twice on a double resolution target, giving 10 both across and down.
    EXPECT_EQ(piece.x, 10);
    EXPECT_EQ(piece.top, 10);
}

TEST_F(TextLayout, RedrawingLaysOutOnlyAfterAChange) {
    R r;
    ASSERT_TRUE(r.Parse("abc"));
    auto c = Canvas(100, 40);
    r.Draw(*c, CVxRect(0, 0, 100, 40), nullptr, nullptr, 0, 0);
    // The count goes up with each real layout, so equal counts before and after a Draw prove that
    // the earlier result was used again.
    const u32 once = r.GetRoot()->GetLayoutCount();
    r.Draw(*c, CVxRect(0, 0, 100, 40), nullptr, nullptr, 0, 0);
    EXPECT_EQ(r.GetRoot()->GetLayoutCount(), once);
    // Moving only offsets.
    r.Draw(*c, CVxRect(5, 3, 105, 43), nullptr, nullptr, 0, 0);
    EXPECT_EQ(r.GetRoot()->GetLayoutCount(), once);
    // The size is still 100 x 40, so the pieces are only moved: x goes from 0 to 5.
    EXPECT_EQ(Paragraph(r.GetRoot())->m_Pieces[0].x, 5);
    ASSERT_TRUE(r.Parse("d"));
    r.Draw(*c, CVxRect(5, 3, 105, 43), nullptr, nullptr, 0, 0);
    // Parsing new text makes the layout stale even though the rectangle is the same, and costs
    // exactly one more layout.
    EXPECT_EQ(r.GetRoot()->GetLayoutCount(), once + 1);
}

TEST_F(TextLayout, ObjectOnADoublingTargetLandsDoubled) {
    CVxSimpleFrameBuffer* image = CVxSimpleFrameBuffer::Create(2, 2, 4, true);
    image->Clear(0xFF0000FFu);
    CVxTextObjectSimpleFrameBuffer object("o", image, true);
    auto c = Canvas(20, 20, true);
    object.Draw(*c, SVxPoint{3, 4}, CVxRect(0, 0, 10, 10));
    // Position (3, 4) becomes (6, 8) on the doubled target. The pixels just left of it and just
    // above it must still be black, which fixes the corner exactly.
    EXPECT_EQ(Pixel(*c, 6, 8) & 0xFF, 0xFFu);
    EXPECT_EQ(Pixel(*c, 5, 8) & 0xFF, 0u);
    EXPECT_EQ(Pixel(*c, 6, 7) & 0xFF, 0u);
}

TEST_F(TextLayout, IndentsMerge) {
    CVxTextStyle a("a", CVxTextStyle::kIndent, nullptr, 10.0f, 0, 0, 0, 20), b("b", CVxTextStyle::kIndent, nullptr, 10.0f, 0, 0, 0, 20);
    a.Merge(b);
    // Merging adds the indents, 20 + 20, instead of letting one replace the other.
    EXPECT_EQ(a.m_iIndent, 40);
}

TEST_F(TextLayout, BoldAndObliqueUseTheirFonts) {
    R r;
    ASSERT_TRUE(r.Parse("a<b>b</b><i>c</i>"));
    auto c = Canvas(100, 40);
    r.Draw(*c, CVxRect(0, 0, 100, 40), nullptr, nullptr, 0, 0);
    const R::CParagraph* p = Paragraph(r.GetRoot());
    // Each change of style starts a new piece, so three letters without a space between them still
    // give three.
    ASSERT_EQ(p->m_Pieces.size(), 3u);
    CVxStyleManager& m = CVxStyleManager::GetInstance();
    EXPECT_EQ(p->m_Pieces[0].style->m_pFont, m.GetFont(CVxStyleManager::kRegular));
    EXPECT_EQ(p->m_Pieces[1].style->m_pFont, m.GetFont(CVxStyleManager::kBold));
    EXPECT_EQ(p->m_Pieces[2].style->m_pFont, m.GetFont(CVxStyleManager::kOblique));
}

TEST_F(TextLayout, HostileDocumentsStayBounded) {
    // Many paragraphs and tab stops, a huge size, control text.
    std::string doc;
    // The tab stops repeat from 0 to 299, most of them beyond the 64 pixel target. These documents
    // mainly have to be parsed and drawn to the end without failing.
    for (int i = 0; i < 2000; ++i) doc += "<settab " + std::to_string(i % 300) + "><p>x<tab>y</p>";
    doc += "<h1>\xFF\xFE</h1><fg 1,2,3>z";
    R r;
    ASSERT_TRUE(r.Parse(doc.c_str()));
    auto c = Canvas(64, 64);
    r.Draw(*c, CVxRect(0, 0, 64, 64), nullptr, nullptr, 0, 0);
    auto d = Canvas(64, 64, true);
    r.Draw(*d, CVxRect(0, 0, 64, 64), nullptr, nullptr, 1, 1);

    // 10^5 paragraphs; 10^5 tab stops set in falling order.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "<p>x</p>";
    R big;
    ASSERT_TRUE(big.Parse(many.c_str()));
    big.Draw(*c, CVxRect(0, 0, 64, 64), nullptr, nullptr, 0, 0);
    std::string stops;
    // Each stop lies before all those set earlier, so the layout cannot rely on the order in which
    // they arrive.
    for (int i = 100000; i > 0; --i) stops += "<settab " + std::to_string(i) + ">";
    stops += "a<tab>b";
    R tabs;
    ASSERT_TRUE(tabs.Parse(stops.c_str()));
    tabs.Draw(*c, CVxRect(0, 0, 64, 64), nullptr, nullptr, 0, 0);
    const auto& pieces = Paragraph(tabs.GetRoot())->m_Pieces;
    ASSERT_EQ(pieces.size(), 2u);
    // Stops every pixel: the first one after "a" ends.
    EXPECT_EQ(pieces[1].x, pieces[0].x + pieces[0].width + 1);
}
