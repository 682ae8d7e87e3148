// The mark-up parser: text runs, conditions, styles, boxes and shape tags,
// summarised as text so that one table covers the document it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/markup/VxTextRenderer.h"

namespace {

// Replaces the two decisions the parser leaves to a derived class. One switch answers every IF
// tag, so nested sections get the same answer, and script bodies are recorded in the order they
// arrive. Returning true from BodyHandler keeps the body out of the document.
class CProbeRenderer : public CVxTextRenderer {
public:
    bool condition = false;
    std::vector<std::string> bodies;
    bool EvaluateCondition(const CTag&) override { return condition; }
    bool BodyHandler(const CTag&, const CVxString& body) override {
        // Copies by length, so a zero byte inside a body would not cut it short.
        bodies.emplace_back(body.GetText(), body.GetLength());
        return true;
    }
};

// Paragraphs separated by "/", child boxes in braces; control characters
// 1 "|", 2 "^", 3 "~", 4 "_"; style runs after the first as "{NAME}".
std::string Summary(const CVxTextRenderer::CTextBox& box) {
    std::string out;
    bool first = true;
    for (auto* n = box.m_Elements.GetHead(); n; n = n->pNext) {
        if (!first) out += "/";
        first = false;
        if (n->pData->IsTextBox()) {
            out += "[" + Summary(*static_cast<const CVxTextRenderer::CTextBox*>(n->pData)) + "]";
            continue;
        }
        const auto* p = static_cast<const CVxTextRenderer::CParagraph*>(n->pData);
        // Skips the first style run, which is the one the paragraph begins with, so the summary
        // shows changes of style only. This needs a run in the list of every paragraph.
        auto* run = p->m_Styles.GetHead()->pNext;
        // Runs one step past the text, so that a style starting at its very end is still written;
        // the break below then stops before a character is read there.
        for (u32 i = 0; i <= p->m_Text.GetLength(); ++i) {
            // Several runs may start at one position and are written in list order. The walk goes
            // forward only, so it relies on ascending start positions. For "x<u>y</u>z" the runs
            // start at 1 and 2, which gives x{U}y{p}z.
            for (; run && run->pData->m_uStart == i; run = run->pNext) out += "{" + std::string(run->pData->m_Name.GetText()) + "}";
            if (i == p->m_Text.GetLength()) break;
            const char c = p->m_Text[i];
            out += c == 1 ? '|' : c == 2 ? '^' : c == 3 ? '~' : c == 4 ? '_' : c;
        }
    }
    return out;
}

// A name of another text with the name key of "BR".
#define kBrKeyTwin "BRWR\x19|\xC6"

TEST(TextRendererParse, KeyTwinOfAnOwnTag) {
    const CVxString twin(kBrKeyTwin);
    ASSERT_EQ(VxNameKey(twin.GetText(), twin.GetLength(), true), VxNameKey("BR", kVxToEnd, true));
    CProbeRenderer r;
    ASSERT_TRUE(r.Parse("a<" kBrKeyTwin ">b"));
    const auto* p = static_cast<const CVxTextRenderer::CParagraph*>(r.GetRoot()->m_Elements.GetHead()->pData);
    // A real BR would have added a flow break, and an unknown name would have pushed a style. The
    // twin does neither: the depth stays at 1, the base style alone.
    EXPECT_EQ(p->m_FlowBreaks.GetCount(), 0u);
    EXPECT_EQ(r.GetStyleDepth(), 1u);
}

// The summary is compared even where the parse is expected to fail, because the text read before
// the failure stays in the document: "a<>b" returns false and leaves "a" without the closing mark.
struct SCase {
    const char* text;
    bool condition;
    bool result;
    const char* summary;
};

// Paragraph styles split the text, so "a</b>c" gives two paragraphs, while character styles such
// as U start a run inside one. After a closed text box the parent's paragraph goes on, hence "acd"
// before the box. An unknown entity loses its ampersand, line breaks in the source vanish, a
// position that does not read opens no box, and a script section closed by another tag is treated
// as text.
TEST(TextRendererParse, DocumentTable) {
    const SCase cases[] = {
        {"a&lt;b&amp;c", false, true, "a<b&c|"},
        {"&NBSP;x&Gt;", false, true, "_x>|"},
        {"&x;", false, true, "x;|"},
        {"a\r\nb", false, true, "ab|"},
        {"a<>b", false, false, "a"},
        {"a<", false, true, "a|"},
        {"<if x>A<else>B</if>C", false, true, "BC|"},
        {"<if x>A</if>C", false, true, "C|"},
        {"<if x>A<else>B</if>C", true, true, "AC|"},
        {"<if x>A</if>C", true, true, "AC|"},
        {"<if x><if y>A</if><else>B</if>C", false, true, "BC|"},
        {"<if x><if y>A</if><else>B</if>C", true, true, "AC|"},
        {"<if x>A", false, true, ""},
        {"x<u>y</u>z", false, true, "x{U}y{p}z|"},
        // Without loaded fonts there is no "b" style: it falls back to the front one (h4).
        {"x<b>y</b>z", false, true, "x|/y|/z|"},
        {"a</b>c", false, true, "a|/c|"},
        {"a<foo>b", false, true, "a|/b|"},
        {"a<textbox position=\"W50% H50%\" halign=center>b</textbox>c</textbox>d", false, true, "acd|/[b|]"},
        {"a<textbox position=\"nonsense\">b", false, true, "ab|"},
        {"a<tab>b<br>c<x 10%>d<y 5>e", false, true, "a~b~c~d~e|"},
        {"<center>a<tab>b", false, true, "ab|"},
        {"<settab 50%>", false, true, "^"},
        {"<resettabs>a", false, true, "^a|"},
        {"<quorancript>a=1;</quorancript>b", false, true, "b|"},
        {"<QuoranScript>c</QUORANSCRIPT>d", false, true, "d|"},
        {"<quorancript>a=1;</other>b", false, true, "a=1;|/b|"},
        {"x<fg red>y</fg>z", false, true, "x{fg}y{p}z|"},
        {"a<img src=missing>b", false, true, "ab|"},
        // A name that only shares the key of BR is neither BR nor a style.
        {"a<" kBrKeyTwin ">b", false, true, "ab|"},
    };
    for (const SCase& c : cases) {
        // A fresh renderer per row is needed, because a second Parse on the same one continues its
        // document.
        CProbeRenderer r;
        r.condition = c.condition;
        EXPECT_EQ(r.Parse(c.text), c.result) << c.text;
        EXPECT_EQ(Summary(*r.GetRoot()), c.summary) << c.text;
    }
}

TEST(TextRendererParse, ScriptSectionsGoToTheBodyHandler) {
    CProbeRenderer r;
    ASSERT_TRUE(r.Parse("<quorancript>a=1;</quorancript><quoranscript>b=2;</QuoranScript>"));
    // Each body arrives separately and in order, whichever spelling the section uses.
    EXPECT_EQ(r.bodies, (std::vector<std::string>{"a=1;", "b=2;"}));
}

TEST(TextRendererParse, StylesPushPopAndMerge) {
    CProbeRenderer r;
    ASSERT_TRUE(r.Parse("<b>"));
    // The base style counts as one, so an open tag makes two. The closing tag comes in a later
    // Parse and still finds it, because the style stack survives between calls.
    EXPECT_EQ(r.GetStyleDepth(), 2u);
    ASSERT_TRUE(r.Parse("</b>"));
    EXPECT_EQ(r.GetStyleDepth(), 1u);
    ASSERT_TRUE(r.Parse("</b>"));  // nothing open: nothing popped
    EXPECT_EQ(r.GetStyleDepth(), 1u);

    CProbeRenderer h;
    ASSERT_TRUE(h.Parse("a<foo>b"));
    EXPECT_EQ(h.GetCurrentStyle().m_Name, "FOO");
    // An unknown tag takes the front named style, h4, with its size of 14 and its paragraph flag,
    // but carries the tag's own name in capitals.
    EXPECT_FLOAT_EQ(h.GetCurrentStyle().m_fSize, 14.0f);
    EXPECT_TRUE(h.GetCurrentStyle().IsParagraph());

    CProbeRenderer link;
    ASSERT_TRUE(link.Parse("<a href=\"x y\">t"));
    EXPECT_EQ(link.GetCurrentStyle().m_Link, "x y");
    EXPECT_EQ(link.GetCurrentStyle().m_uForeground, 0xFFFF0000u);

    CVxTextStyle indent("q", CVxTextStyle::kIndent, nullptr, 10.0f, 0, 0, 0, 20);
    CVxTextStyle other(indent);
    indent.Merge(other);
    // Merging adds indents instead of replacing them, 20 + 20, so nested quotes move further in.
    EXPECT_EQ(indent.m_iIndent, 40);
}

TEST(TextRendererParse, BoxesBordersAndCommands) {
    CProbeRenderer r;
    ASSERT_TRUE(r.Parse("<textbox position=\"W50% H50%\" halign=center valign=bottom border=\"1 2 3\">"));
    const CVxTextRenderer::CTextBox* child = r.GetCurrentBox();
    // The box tag is left open, so the current box is still the child and not the root.
    ASSERT_NE(child, r.GetRoot());
    EXPECT_EQ(child->m_uHAlign, 2u);
    EXPECT_EQ(child->m_uVAlign, 4u);
    EXPECT_EQ(child->m_Position.width, 50.0);
    EXPECT_TRUE(child->m_Position.widthPercent);
    // Three numbers fill the first three sides and leave the fourth at 0; they are not repeated
    // the way a single number or a pair is.
    EXPECT_EQ(std::vector<int>(child->m_Border, child->m_Border + 4), (std::vector<int>{1, 2, 3, 0}));
    // The flag is set on the box that contains the new one, not on the child.
    EXPECT_TRUE(r.GetRoot()->m_bHeightDependent);

    struct SBorder {
        const char* tag;
        std::vector<int> border;
    } borders[] = {
        {"<border 5>", {5, 5, 5, 5}}, {"<border 1 2>", {1, 2, 1, 2}}, {"<border 1 x 3 4>", {1, 0, 3, 4}}, {"<border>", {0, 0, 0, 0}}};
    for (const SBorder& b : borders) {
        CProbeRenderer br;
        ASSERT_TRUE(br.Parse(b.tag));
        const i32* got = br.GetRoot()->m_Border;
        EXPECT_EQ(std::vector<int>(got, got + 4), b.border) << b.tag;
    }

    CProbeRenderer lines;
    // Four shape tags leave two shapes. The second line has three numbers where four are needed,
    // and the rect has an x among its numbers, so both are dropped. The word "over" selects the
    // list drawn from m_Over; without it a shape goes to m_Under.
    ASSERT_TRUE(lines.Parse("<line 0 0 100% 0 red><line over 1 2 3><fillrect over 1 2 3 4 0,255,0><rect 1 2 3 x red>"));
    const auto* box = lines.GetRoot();
    ASSERT_EQ(box->m_Under.GetCount(), 1u);
    const auto* line = box->m_Under.GetHead()->pData;
    EXPECT_EQ(line->kind, 0u);
    EXPECT_EQ(line->values[2], 100);
    // The percent sign is kept per value, so 100% marks the third number alone and the others stay
    // absolute.
    EXPECT_EQ(std::vector<int>(line->percent, line->percent + 4), (std::vector<int>{0, 0, 1, 0}));
    // Red sits in the low byte of a colour and green in the next one, which is why 0,255,0 reads
    // as 0xFF00FF00 further down.
    EXPECT_EQ(line->color & 0xFFu, 0xFFu);
    ASSERT_EQ(box->m_Over.GetCount(), 1u);
    EXPECT_EQ(box->m_Over.GetHead()->pData->kind, 2u);
    EXPECT_EQ(box->m_Over.GetHead()->pData->color, 0xFF00FF00u);
}

TEST(TextRendererParse, FlowBreaksAndInlineObjects) {
    CProbeRenderer r;
    r.AddTextObject(new CVxTextObjectSimpleFrameBuffer("Logo", nullptr, false));
    ASSERT_TRUE(r.Parse("a<settab 40%><x 7><img src=logo align=top elevation=-2>b"));
    const auto* p = static_cast<const CVxTextRenderer::CParagraph*>(r.GetRoot()->m_Elements.GetHead()->pData);
    // The inserted things take one character each: the tab setting is at 1, the x break at 2 and
    // the image at 3, where a blank holds its place. The positions checked below are these
    // indexes.
    EXPECT_EQ(std::string(p->m_Text.GetText()), "a\x02\x03 b\x01");
    ASSERT_EQ(p->m_FlowBreaks.GetCount(), 2u);
    const auto* set = p->m_FlowBreaks.GetHead()->pData;
    EXPECT_EQ(set->kind, 4u);
    EXPECT_EQ(set->value, 40);
    EXPECT_EQ(set->flags, 3u);
    EXPECT_EQ(set->position, 1u);
    ASSERT_EQ(p->m_Objects.GetCount(), 1u);
    const auto* obj = p->m_Objects.GetHead()->pData;
    EXPECT_EQ(obj->position, 3u);
    EXPECT_EQ(obj->valign, 3u);
    EXPECT_EQ(obj->elevation, -2);
    // The tag names no border, so this is the value an image gets without one. The src found the
    // object "Logo" in another case.
    EXPECT_EQ(obj->border, 4u);
}

TEST(TextRendererParse, RepeatedParsesContinueAndClearResets) {
    CProbeRenderer r;
    ASSERT_TRUE(r.Parse("ab"));
    ASSERT_TRUE(r.Parse("cd"));
    // The second text joins the open paragraph, and its end mark appears once, after "cd", with
    // none left between the two parts.
    EXPECT_EQ(Summary(*r.GetRoot()), "abcd|");
    EXPECT_TRUE(r.IsChanged());
    r.Clear();
    EXPECT_EQ(r.GetRoot()->m_Elements.GetCount(), 0u);
    ASSERT_TRUE(r.Parse("e"));
    EXPECT_EQ(Summary(*r.GetRoot()), "e|");
}

// The order of the list is part of the behaviour: h4 stands in front and is therefore the style
// that unknown tags fall back to, and p comes last and is the current style of a new renderer.
TEST(TextRendererParse, NamedStylesAndBaseStyle) {
    CVxTextRenderer r;
    struct SStyle {
        const char* name;
        u32 flags;
        float size;
        u32 foreground;
    } expected[] = {{"h4", 0x10002, 14.0f, 0xFFFFFFFF},
                    {"h3", 0x10002, 16.0f, 0xFFFFFFFF},
                    {"h2", 0x10002, 20.0f, 0xFFFFFFFF},
                    {"h1", 0x10002, 28.0f, 0xFFFFFFFF},
                    // Values a style does not name are 0.
                    {"a", 0x20004, 0.0f, 0xFFFF0000},
                    {"u", 0x20000, 10.0f, 0xFFFFFFFF},
                    {"blockquote", 0x20, 10.0f, 0xFFFFFFFF},
                    {"right", 0x10, 0.0f, 0},
                    {"center", 0x10, 0.0f, 0},
                    {"left", 0x10, 0.0f, 0},
                    // No fonts loaded: the base style keeps every field flag but font.
                    {"p", 0x1003E, 10.0f, 0xFFFFFFFF}};
    auto* n = r.GetNamedStyles().GetHead();
    for (const SStyle& s : expected) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->pData->m_Name, s.name);
        // The flags are compared whole, since they decide which fields Merge takes over. A zero
        // size or colour is harmless in a style whose flag for that field is not set.
        EXPECT_EQ(n->pData->m_uFlags, s.flags) << s.name;
        EXPECT_FLOAT_EQ(n->pData->m_fSize, s.size) << s.name;
        EXPECT_EQ(n->pData->m_uForeground, s.foreground) << s.name;
        n = n->pNext;
    }
    // After the expected rows the list must be at its end, so a style added to the renderer has to
    // be added here too.
    EXPECT_EQ(n, nullptr);
    // Six steps from the front lead to blockquote, so this line has to change with the order of
    // the list.
    EXPECT_EQ(r.GetNamedStyles().GetHead()->pNext->pNext->pNext->pNext->pNext->pNext->pData->m_iIndent, 20);
    EXPECT_EQ(r.GetCurrentStyle().m_Name, "p");
}

// Merging takes only the flagged fields, so the zeros never reach a run.
TEST(TextRendererParse, StyleTagsKeepUnnamedFieldsOfTheCurrentStyle) {
    CVxTextRenderer r;
    ASSERT_TRUE(r.Parse("<h2>t</h2><right>x</right><a href=l>y</a><center>z"));
    std::vector<const CVxTextStyle*> runs;
    // Collects the runs made by tags. Those have names in capitals, while the base style keeps its
    // small "p" and is left out.
    for (auto* n = r.GetRoot()->m_Elements.GetHead(); n; n = n->pNext)
        for (auto* s = static_cast<const CVxTextRenderer::CParagraph*>(n->pData)->m_Styles.GetHead(); s; s = s->pNext)
            if (s->pData->m_Name != "p") runs.push_back(s->pData);
    // Without this check an empty list would let the loop below pass without comparing a run.
    ASSERT_FALSE(runs.empty());
    for (const CVxTextStyle* s : runs) {
        // H2 brings its own 20. The link and the alignment styles are stored with size 0, so the
        // 10 seen here has to come from the base style they were merged into.
        EXPECT_FLOAT_EQ(s->m_fSize, s->m_Name == "H2" ? 20.0f : 10.0f) << s->m_Name.GetText();
        EXPECT_EQ(s->m_uForeground, s->m_Name == "A" ? 0xFFFF0000u : 0xFFFFFFFFu) << s->m_Name.GetText();
    }
}

TEST(TextRendererParse, AfterAnEmptyTagTheNextParseKeepsTheText) {
    CProbeRenderer r;
    // The failure does not undo the text in front of the empty tag, and the next call continues
    // from there.
    EXPECT_FALSE(r.Parse("ab<>"));
    EXPECT_TRUE(r.Parse("cd"));
    EXPECT_EQ(Summary(*r.GetRoot()), "abcd|");
}

TEST(TextRendererParse, IfNestingCap) {
    // 256 levels parse; one more ends the parse with false.
    for (const bool condition : {false, true}) {
        for (const u32 levels : {CVxTextRenderer::kMaxIfDepth, CVxTextRenderer::kMaxIfDepth + 1}) {
            std::string text;
            for (u32 i = 0; i < levels; ++i) text += "<if x>";
            text += "A";
            for (u32 i = 0; i < levels; ++i) text += "</if>";
            text += "B";
            CProbeRenderer r;
            r.condition = condition;
            const bool ok = levels <= CVxTextRenderer::kMaxIfDepth;
            EXPECT_EQ(r.Parse(text.c_str()), ok) << levels;
            if (ok) {
                EXPECT_EQ(Summary(*r.GetRoot()), condition ? "AB|" : "B|") << levels;
            }
        }
    }
}

TEST(TextRendererParse, HostileTextsStayBounded) {
    std::string deep;
    // These sections are not closed, so the refusal has to come from the depth on the way in and
    // not from matching the end tags.
    for (int i = 0; i < 300; ++i) deep += "<if x>";
    CProbeRenderer r;
    EXPECT_FALSE(r.Parse(deep.c_str()));

    std::string many;
    // A million levels make six million characters. A parser that went one call deeper per level
    // would exhaust the stack here, so the cap has to stop it early.
    for (int i = 0; i < 1000000; ++i) many += "<if x>";
    CProbeRenderer big;
    EXPECT_FALSE(big.Parse(many.c_str()));

    CProbeRenderer quotes;
    // The quotes and the last tag stay open up to the end of the text. The call has to return
    // true; the document it builds is not compared.
    EXPECT_TRUE(quotes.Parse("<foo a=\"unclosed b=c><textbox position=\"x>\"<"));
}

// Kept IF sections are skipped over, not copied out: the document must be
// the one of the text with every section replaced by its kept part, also
// where a tag of the kept part runs on past the closing IF tag.
TEST(TextRendererParse, ManySequentialIfSectionsGiveTheDocumentOfTheirKeptParts) {
    for (const bool condition : {true, false}) {
        // The flat text is the same document with its conditions resolved by hand, built beside
        // the conditional one. It has no IF tags, so the reference renderer needs no condition.
        std::string text, flat;
        for (int i = 0; i < 3000; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 4) {
                case 0:
                    // The line break after the section is missing from the flat text, because the
                    // parser drops line breaks.
                    text += "<if x>A" + n + "<b>k</b><else>B" + n + "</if>\n";
                    flat += condition ? "A" + n + "<b>k</b>" : "B" + n;
                    break;
                case 1:
                    text += "<if x>P<if y>Q" + n + "<else>R</if>S<else>T" + n + "</if>";
                    flat += condition ? "PQ" + n + "S" : "T" + n;
                    break;
                case 2:
                    // The tag h1 begins inside the kept part, and its closing bracket stands
                    // behind the end of the section. When the condition holds the two join into
                    // <h1>; otherwise the bracket is ordinary text and gives "D>E".
                    text += "<if x>C" + n + "<h1<else>D</if>>E";
                    flat += condition ? "C" + n + "<h1>E" : "D>E";
                    break;
                default:
                    text += "<if x>F" + n + "</if><br>";
                    flat += (condition ? "F" + n : std::string()) + "<br>";
                    break;
            }
        }
        CProbeRenderer r, reference;
        r.condition = condition;
        ASSERT_TRUE(r.Parse(text.c_str()));
        ASSERT_TRUE(reference.Parse(flat.c_str()));
        EXPECT_EQ(Summary(*r.GetRoot()), Summary(*reference.GetRoot())) << condition;
        // Equal summaries could hide a style left open, so the depth of the style stack is
        // compared as well.
        EXPECT_EQ(r.GetStyleDepth(), reference.GetStyleDepth()) << condition;
    }
}

TEST(TextRendererParse, RefusalsNameTheirPlace) {
    std::string deep;
    // The loop includes its limit, which gives one opening tag more than the cap.
    for (u32 i = 0; i <= CVxTextRenderer::kMaxIfDepth; ++i) deep += "<if x>";
    struct SRefusal {
        std::string text;
        bool condition;
        const char* message;
        u32 line, column;
        const char* detail;
    };
    // An opening tag is six characters long, so the first one beyond the cap starts in column 6 *
    // kMaxIfDepth + 1 of the second line. In the rows with kept sections the last line reads
    // "C<else>D</if> <>", which puts the empty tag in column 15 whichever part was kept. A lone
    // "<" at the end of the text is accepted.
    const SRefusal cases[] = {
        {"a<>b", false, "empty tag", 1, 2, "<>"},
        {"x\ny\n  < \t>z", false, "empty tag", 3, 3, "< \t>"},
        {"ab\n<", false, nullptr, 0, 0, ""},
        // Positions count in the text as given, also after kept sections.
        {"<if x>A<else>B\nB</if>\n<if x>C\nC<else>D</if> <>", true, "empty tag", 4, 15, "<>"},
        {"<if x>A<else>B\nB</if>\n<if x>C\nC<else>D</if> <>", false, "empty tag", 4, 15, "<>"},
        {"<if x>A\n<if y>B<else>C\nC</if>\nD <> <else>E</if>", true, "empty tag", 4, 3, "<>"},
        {"\n" + deep, false, "IF sections nested too deep", 2, 6 * CVxTextRenderer::kMaxIfDepth + 1, "<if"},
    };
    for (const SRefusal& t : cases) {
        CProbeRenderer r;
        r.condition = t.condition;
        // The parse has to fail exactly in the rows that expect a message.
        EXPECT_EQ(r.Parse(t.text.c_str()), t.message == nullptr) << t.text;
        const CVxError* e = CVxError::GetLastReadError();
        if (!t.message) {
            EXPECT_EQ(e, nullptr) << t.text;
            continue;
        }
        ASSERT_NE(e, nullptr) << t.text;
        EXPECT_EQ(e->GetMessage(), t.message) << t.text;
        EXPECT_EQ(e->GetLine(), t.line) << t.text;
        EXPECT_EQ(e->GetColumn(), t.column) << t.text;
        EXPECT_EQ(e->GetDetail(), t.detail) << t.text;
    }
    // The next parse that succeeds clears the reason.
    CProbeRenderer r;
    EXPECT_FALSE(r.Parse("<>"));
    EXPECT_TRUE(r.Parse("ok"));
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

}  // namespace
