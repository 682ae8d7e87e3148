// Definition texts with the host's embedded-LUT blob: the first two bytes
// give the length of the text, the rest is the blob handed back by the
// embedding callback. A document read must write a definition that reads
// back, and that second text must be a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

class CBlob final : public IVxEmbeddingCallback {
public:
    CBlob(const uint8_t* data, size_t size) : m_pData(data), m_uSize(u32(size)) {}
    bool GetBlob(const void*& blob, u32& size) override {
        blob = m_pData;
        size = m_uSize;
        return m_uSize != 0;
    }
    void SetBlob(const void* blob, u32 size) override {
        Check(size == 0 || blob != nullptr);
        m_Written.assign(static_cast<const char*>(blob), size);
    }
    const uint8_t* m_pData;
    u32 m_uSize;
    std::string m_Written;
};

std::string Definition(CGrading& g, IVxEmbeddingCallback* cb) {
    const char* text = nullptr;
    u32 length = 0;
    g.GetDefinition(&text, &length, cb);
    return std::string(text, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    size_t textSize = size_t(data[0]) | size_t(data[1]) << 8;
    if (textSize > size - 2) textSize = size - 2;
    const uint8_t* text = data + 2;
    CBlob blob(text + textSize, size - 2 - textSize);
    // The embedded tables enter the shared cache: start from an empty one.
    CVx3DLUT::FlushSharedCache();

    for (IVxEmbeddingCallback* cb : {static_cast<IVxEmbeddingCallback*>(&blob), static_cast<IVxEmbeddingCallback*>(nullptr)}) {
        std::unique_ptr<CGrading> g(CGrading::CreateFromDefinition(text, u32(textSize), nullptr, cb));
        // A refusal says why; a definition read leaves no reason.
        Check((g == nullptr) == (CVxError::GetLastReadError() != nullptr));
        if (!g) continue;
        Check(g->GetAnimation() && g->GetAnimation()->GetKeyframeCount() > 0);
        Check(g->GetProperties() != nullptr);
        const std::string first = Definition(*g, nullptr);
        std::unique_ptr<CGrading> back(CGrading::CreateFromDefinition(first.data(), u32(first.size()), nullptr, nullptr));
        Check(back != nullptr);
        Check(back->GetGuid() == g->GetGuid());
        Check(back->GetAnimation()->GetKeyframeCount() == g->GetAnimation()->GetKeyframeCount());
        const std::string second = Definition(*back, nullptr);
        std::unique_ptr<CGrading> again(CGrading::CreateFromDefinition(second.data(), u32(second.size()), nullptr, nullptr));
        Check(again != nullptr);
        Check(Definition(*again, nullptr) == second);
        // Into an existing document, and with a callback that takes the blob.
        CGrading::CreateFromDefinition(first.data(), u32(first.size()), back.get(), nullptr);
        (void)Definition(*g, &blob);
        (void)g->IsNoOpAt(1e300);
        (void)g->GetLUTDependency();
    }
    return 0;
}
