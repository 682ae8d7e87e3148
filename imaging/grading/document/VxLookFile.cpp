#include "imaging/grading/document/VxLookFile.h"

#include <memory>

#include "imaging/foundation/VxError.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxGradingXML.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/grading/model/detail/VxDocumentReading.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using docread::ForEachChild;
using docread::IsTag;

namespace {

struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};

struct SMaskReleaser {
    void operator()(IVxShadingMask* m) const { m->Release(); }
};

const char kLookNotOpened[] = "The look text cannot be opened";
const char kLookEmpty[] = "The look has no elements";
const char kLookOldFormat[] = "The look uses the old <base> element, which is not read";

}  // namespace

void WriteTextureXML(const void* bytes, u32 sizeValue, u32 byteCount, CVxString& out, const char* tag) {
    static const char kHex[] = "0123456789ABCDEF";
    out.Append("  <").Append(tag).Append(">\n");
    out.Append("    <size>\"").Append(CVxString::FromUInt32(sizeValue)).Append("\"</size>\n");
    out.Append("    <data>\"");
    const u8* p = static_cast<const u8*>(bytes);
    // One reservation for the whole table: 6 blanks, 64 digits and a line end per 32 bytes.
    out.Reserve(u32(out.GetLength() + u64(byteCount) / 32 * 71 + 200));
    char line[72];
    for (u32 at = 0; at < byteCount; at += 32) {
        const u32 n = byteCount - at < 32 ? byteCount - at : 32;
        u32 k = 0;
        line[k++] = '\n';
        for (u32 i = 0; i < 6; ++i) line[k++] = ' ';
        for (u32 i = 0; i < n; ++i) {
            line[k++] = kHex[p[at + i] >> 4];
            line[k++] = kHex[p[at + i] & 15];
        }
        out.Append(line, k);
    }
    out.Append("\"</data>\n");
    out.Append("  </").Append(tag).Append(">\n");
}

bool WriteLookXML(const CVxGradingParamStorage& grading, CVxString& out, IVxShadingMask* mask, u32 lutSize) {
    out = "<?xml version=\"1.0\" ?>\n<look>\n  <shaders>\n";
    // The mask goes on a private copy: writing a file never changes the grading.
    std::unique_ptr<CVxGradingParamStorage, SReleaser> copy(new CVxGradingParamStorage(grading));
    if (mask && !mask->IsEmpty() && copy->GetLayerCount() > 0) {
        mask->MakeDataUnique();
        if (CVxShaderParamStorage* layer = copy->GetLayerForWrite(copy->GetSelectedLayer())) layer->SetShadingMask(mask);
    }
    for (u32 i = 0; i < copy->GetLayerCount(); ++i) WriteLayerXML(*copy->GetLayer(i), out, 4, false);
    out.Append("  </shaders>\n");
    IVxRenderServices* services = GetRenderServices();
    if (lutSize > 0 && services) {
        if (CVxCPUCompositingEngine* engine = services->CreateCPUEngine(SVxColorManagementSettings())) {
            if (f32* table = services->RenderGradingOnCPU(engine, copy.get(), true, lutSize, nullptr, 0, CVxString(), nullptr)) {
                const u64 bytes = u64(lutSize) * lutSize * lutSize * 12;
                if (bytes <= 0xFFFFFFFFu) WriteTextureXML(table, lutSize, u32(bytes), out, "LUT");
                services->FreeTable(table);
            }
            services->DeleteEngine(engine);
        }
    }
    out.Append("</look>\n");
    return true;
}

bool ReadLookXML(CVxGradingParamStorage& grading, const CVxString& text, u32& lutSize, bool keepColorSpace) {
    CVxError::ClearLastReadError();
    CVxXMLFile r;
    if (!r.OpenText(text.GetText(), text.GetLength())) {
        CVxError::SetLastReadError(kLookNotOpened, CVxString(), 0, 0, CVxString());
        return false;
    }
    std::unique_ptr<IVxShadingMask, SMaskReleaser> mask;
    bool ok = true;
    try {
        bool end = false;
        r.NextTag(end);
        if (r.IsEndOfFile() || end) {
            CVxError::SetLastReadError(kLookEmpty, CVxString(), r.GetLine(), r.GetColumn(), CVxString());
            return false;
        }
        const u32 rootDepth = r.GetDepth();
        const CVxString root = r.GetTagName();
        r.NextTag(end);
        if (r.IsEndOfFile() || end) {
            CVxError::SetLastReadError(kLookEmpty, CVxString(), r.GetLine(), r.GetColumn(), root);
            return false;
        }
        // The first child is current; walk the root's children from it.
        auto child = [&]() -> bool {
            if (IsTag(r, "mask")) {
                if (mask) return true;
                CVxString error;
                mask.reset(IVxShadingMask::poReadXML(r, error));
                if (mask && (!error.IsEmpty() || mask->IsEmpty())) mask.reset();
            } else if (IsTag(r, "LUT")) {
                ForEachChild(r, [&] {
                    u32 n = 0;
                    if (IsTag(r, "size") && r.GetValue().ToNumber(n)) lutSize = n;
                    return true;
                });
            } else if (IsTag(r, "shaders")) {
                ForEachChild(r, [&] {
                    if (IsTag(r, "base")) {
                        CVxError::SetLastReadError(kLookOldFormat, CVxString(), r.GetLine(), r.GetColumn(), r.GetTagName());
                        ok = false;
                        return false;
                    }
                    if (!IsTag(r, "shader")) return true;
                    std::unique_ptr<CVxShaderParamStorage> layer(ReadLayerXML(r));
                    if (!layer || layer->GetEffectName().IsEmpty()) return true;
                    if (!keepColorSpace && layer->GetEffectName().Compare("QUORAN.ColorSpace", 1) == 0) return true;
                    grading.MakeUnique();
                    if (grading.AddLayer(layer.get()) >= 0) layer.release();
                    return true;
                });
            }
            return ok;
        };
        for (;;) {
            const u32 depth = r.GetDepth();
            if (!child()) break;
            if (r.GetDepth() >= depth && !r.SkipElement()) break;
            r.NextTag(end);
            while (end && !r.IsEndOfFile() && r.GetDepth() >= rootDepth) r.NextTag(end);
            if (r.IsEndOfFile() || end) break;
        }
    } catch (const CVxXMLParseError& e) {
        // The reader's error is the caller's; the reason is also kept here.
        CVxError::SetLastReadError(e.GetMessage(), CVxString(), e.GetLine(), e.GetColumn() + 1, CVxString());
        throw;
    }
    if (!ok) return false;
    if (mask) {
        // The whole look shares the one mask through a single linked run.
        for (u32 i = 0; i < grading.GetLayerCount(); ++i) {
            CVxShaderParamStorage* layer = grading.GetLayerForWrite(i);
            layer->SetShadingMask(mask.get());
            layer->SetLinked(i > 0);
        }
    } else {
        grading.NormaliseGroups();
    }
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
