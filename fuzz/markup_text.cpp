// Mark-up text: any text parses to a document whose boxes and paragraphs
// stay consistent, with IF sections taken either way, and repeated parses
// and a clear keep working on what is left.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/markup/VxTextRenderer.h"

namespace {

class CFuzzRenderer : public CVxTextRenderer {
public:
    bool condition = false;
    bool EvaluateCondition(const CTag&) override { return condition; }
};

void Check(const CVxTextRenderer::CTextBox& box, u32 depth) {
    if (depth > 100000) abort();
    for (auto* n = box.m_Elements.GetHead(); n; n = n->pNext) {
        if (n->pData->m_pParent != &box) abort();
        if (n->pData->IsTextBox()) {
            Check(*static_cast<const CVxTextRenderer::CTextBox*>(n->pData), depth + 1);
            continue;
        }
        const auto* p = static_cast<const CVxTextRenderer::CParagraph*>(n->pData);
        const u32 length = p->m_Text.GetLength();
        for (auto* b = p->m_FlowBreaks.GetHead(); b; b = b->pNext)
            if (b->pData->position > length) abort();
        for (auto* o = p->m_Objects.GetHead(); o; o = o->pNext)
            if (o->pData->position > length) abort();
        for (auto* s = p->m_Styles.GetHead(); s; s = s->pNext)
            if (s->pData->m_uStart > length) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 32768) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CFuzzRenderer r;
    r.condition = (data[0] & 1) != 0;
    const bool parsed = r.Parse(text.c_str());
    // A refusal names the "<" it stopped at, in the text as given (no
    // quotes, so no localisation key moves it).
    const CVxError* e = CVxError::GetLastReadError();
    if (parsed != (e == nullptr)) abort();
    if (e && text.find('"') == std::string::npos && text.find('\0') == std::string::npos) {
        size_t at = 0;
        for (u32 line = 1; line < e->GetLine(); ++line) {
            at = text.find('\n', at);
            if (at == std::string::npos) abort();
            ++at;
        }
        at += e->GetColumn() - 1;
        if (e->GetColumn() == 0 || at >= text.size() || text[at] != '<' || e->GetDetail()[0] != '<') abort();
    }
    if (r.GetStyleDepth() < 1) abort();
    Check(*r.GetRoot(), 0);
    (void)r.Parse(text.c_str());
    Check(*r.GetRoot(), 0);
    r.Clear();
    if (r.GetCurrentBox() != r.GetRoot() || r.GetStyleDepth() != 1) abort();
    (void)r.Parse("a<b>c");
    return 0;
}
