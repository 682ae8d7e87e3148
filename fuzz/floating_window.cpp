// Floating-window elements from grading files: any bytes give null or a
// window that evaluates, edits its keys and writes a text that reads back
// to the same curves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

using vxfuzz::Check;

CVxFloatingWindow* Read(const CVxString& text, bool vertical) {
    CVxXMLFile r;
    if (!r.Open(text, false)) return nullptr;
    return CVxFloatingWindow::FromXML(r, vertical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    for (bool vertical : {false, true}) {
        std::unique_ptr<CVxFloatingWindow> w;
        try {
            w.reset(Read(text, vertical));
        } catch (const CVxXMLParseError&) {
            continue;
        }
        if (!w) continue;
        f64 edges[4], factors[2];
        for (u8 eye : {0, 1}) w->Evaluate(1920, 1080, edges, factors, eye);
        CVxString out;
        w->WriteXML(out, 0);
        std::unique_ptr<CVxFloatingWindow> back(Read(out, false));
        Check(back != nullptr);
        for (u32 c = 0; c < CVxFloatingWindow::kCornerCount; ++c) Check(back->GetCorner(c).ToString() == w->GetCorner(c).ToString());
        // Key edits on curves of unequal key counts stay in bounds.
        u32 kind = 0;
        const f64 first = w->GetFirstKeyTime(&kind);
        w->SetCurrentTime(first);
        w->ToggleKeyAtCurrentTime();
        w->MoveKeyAt(first, first + 1.0);
        w->DeleteKeyAt(first + 1.0);
        f64 held = 0;
        (void)w->GetHeldKeyTime(held);
        (void)w->IsActive();
        w->RemoveAnimation();
    }
    return 0;
}
