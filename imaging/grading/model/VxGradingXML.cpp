/*
 * Turns gradings, keyframes and single layers into XML text and reads them back. On the way out,
 * WriteXML and WriteKeyframeXML put down their own fields and hand the stack to WriteLayers, which
 * finds the mask for each layer and passes both to WriteLayerElement and WriteParameters. On the
 * way in, ReadGradingChildren walks the child tags, builds layers through ReadLayerXML and
 * ReadParameters, and answers with an ERead code. The two poRead methods turn a code other than
 * kOk into the last read error and a null result. Parameter names travel as tags, so
 * EncodeParameterTag and DecodeParameterTag must stay exact inverses.
 */
#include "imaging/grading/model/VxGradingXML.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/grading/model/detail/VxDocumentReading.h"
#include "imaging/grading/model/detail/VxParameterTag.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using docread::ForEachChild;
using docread::IsTag;

namespace {

const char kEmptyKeyframe[] = "$$$/Errors/EmptyKeyframeTagInGradingDefinition=Empty <keyframe> tag in grading definition";
const char kOldFormat[] =
    "$$$/Errors/BackwardCompatibilityWithOlderVXCPSNotImplemented=Backwards compatibility with older VXCPs is currently "
    "not implemented.";

CVxString FormatF64(f64 v) {
    CVxString t;
    t.SetNumber(v, 15, false, true);
    return t;
}

// Finite numbers only: a NaN time or opacity would break sorting and comparison.
bool ReadDouble(const CVxString& text, f64& out, f64 lo = -DBL_MAX, f64 hi = DBL_MAX) {
    // Works on a local and assigns out at the end, so on failure the caller's variable keeps what
    // it held.
    f64 d = 0;
    if (!text.ToNumber(d, lo, hi) || !std::isfinite(d)) return false;
    out = d;
    return true;
}

void WriteParameters(const CVxShaderParamStorage& layer, CVxString& out, u32 indent) {
    // The "N" and "D" prefixes are for standard kinds alone; other effects get their texts bare.
    const bool standard = IsStandardKind(layer.GetEffectName());
    CVxString text, written;
    for (u32 i = 0; i < layer.GetValueCount(); ++i) {
        const CVxValue& v = *layer.GetValueAt(i);
        // The gray-out state is not saved, so a layer read back has no such value.
        if (v.GetName().Compare("GrayOut", 1) == 0) continue;
        CVxMetaDataStorage::GetValueText(v, text);
        written.Clear();
        double number = 0;
        // Texts that are not numbers get no prefix. "N" is tested first and depends on the default
        // alone: with default "N0.5" a value of 0.7 is written "N0.7". With default "1", a value
        // of 1 is written "D1" and a value of 2 plain "2".
        if (standard && ReadDouble(text, number)) {
            if (v.GetDefaultText().GetAt(0) == 'N')
                written = "N";
            else if (IsValueAtDefault(v))
                written = "D";
        }
        written.Append(text);
        // The name becomes the tag itself, so it must go through the encoder; ReadParameters
        // decodes it again.
        const CVxString tag = EncodeParameterTag(v.GetName());
        out.Append(VxMakeXMLValueLine(tag.GetText(), indent, written.EscapeXML()));
    }
}

void ReadParameters(CVxXMLFile& r, CVxShaderParamStorage& layer) {
    ForEachChild(r, [&] {
        // The name before any name key: the key upper-cases the tag.
        const CVxString name = DecodeParameterTag(r.GetTagName());
        // The whole text is kept beside the stripped one, because a leading "D" or "N" may belong
        // to an ordinary word. "Dark" leaves "ark", which is no number, so "Dark" is stored
        // unchanged as a string.
        const CVxString text = r.GetValue().UnescapeXML();
        CVxString rest = text;
        const char letter = text.GetAt(0);
        if (letter == 'D' || letter == 'N') rest.DeleteLeft(1);
        double number = 0;
        if (ReadDouble(rest, number)) {
            // The prefix rebuilds the default text: "D1" gives value 1 with default "1", "N0.7"
            // gives 0.7 with default "N", and plain "2" gives 2 with an empty default.
            // IsValueUnchanged takes an empty default as changed, so the plain value still counts
            // as an edit after loading.
            layer.SetDouble(name, number, letter == 'N' ? CVxString("N") : letter == 'D' ? rest : CVxString());
        } else {
            layer.SetString(name, text, CVxString());
        }
        return true;
    });
}

// How a read ended: kEmpty is an element without children, kEmptyLayer a <shader> without
// children, kOldFormat a <base> child. Anything but kOk makes the callers drop the whole grading.
enum class ERead { kOk, kEmpty, kEmptyLayer, kOldFormat };

// Fills a grading from the children of a <Grading> or <keyframe> element.
ERead ReadGradingChildren(CVxXMLFile& r, CVxGradingParamStorage& g, bool keyframe, u32& selected) {
    // Stays kOk unless a child stops the walk. Tags that match no branch are passed over without
    // an error.
    ERead result = ERead::kOk;
    const bool any = ForEachChild(r, [&] {
                         if (IsTag(r, "selectedlayer")) {
                             u32 v = 0;
                             // Kept in the caller's variable instead of being set on the grading
                             // here, because the tag is written before the layers it refers to.
                             // Text that is not a number leaves the earlier selection.
                             if (r.GetValue().ToNumber(v)) selected = v;
                         } else if (IsTag(r, "shader")) {
                             // The unique_ptr holds the layer until the grading has taken it, so
                             // each way out before that frees it.
                             std::unique_ptr<CVxShaderParamStorage> layer(ReadLayerXML(r));
                             if (!layer) {
                                 result = ERead::kEmptyLayer;
                                 return false;
                             }
                             // Layers without an effect name and "QUORAN.ColorSpace" layers are
                             // dropped, and the read goes on. Ownership passes to the grading when
                             // AddLayer returns an index; a negative result leaves the layer to be
                             // freed here.
                             if (!layer->GetEffectName().IsEmpty() && layer->GetEffectName().Compare("QUORAN.ColorSpace", 1) != 0 &&
                                 g.AddLayer(layer.get()) >= 0)
                                 layer.release();
                         } else if (IsTag(r, "base")) {
                             // A <base> child marks the older layout, which is refused as a whole,
                             // including layers already read.
                             result = ERead::kOldFormat;
                             return false;
                         } else if (keyframe) {
                             // Time, easing and tween belong to keyframes; in a plain <Grading>
                             // these tags are ignored. A value that cannot be read leaves what the
                             // object already has.
                             f64 d = 0;
                             u8 b = 0;
                             if (IsTag(r, "time")) {
                                 if (ReadDouble(r.GetValue(), d)) g.SetTime(d);
                             } else if (IsTag(r, "easein")) {
                                 if (ReadDouble(r.GetValue(), d, 0.0, 3.0)) g.SetEaseIn(d);
                             } else if (IsTag(r, "easeout")) {
                                 if (ReadDouble(r.GetValue(), d, 0.0, 3.0)) g.SetEaseOut(d);
                             } else if (IsTag(r, "tween")) {
                                 if (r.GetValue().ToBool(b)) g.SetTween(b != 0);
                             }
                         }
                         return true;
                     }).count > 0;
    // A missing child outranks the code, so an element with nothing in it is kEmpty and not an
    // acceptable grading without layers.
    return any ? result : ERead::kEmpty;
}

}  // namespace

// Works on one character at a time with one character of look-ahead. "Low Gain>" becomes
// "Low$$_Gain$$x3E". A "/" is escaped at the front only, where it would turn the tag into an end
// tag.
CVxString EncodeParameterTag(const CVxString& name) {
    CVxString out;
    out.Reserve(name.GetLength());
    for (u32 i = 0; i < name.GetLength(); ++i) {
        // For "a$$b" the first "$" sees another behind it and becomes "$$x24", the second sees "b"
        // and is copied, which gives "a$$x24$b".
        const char c = name[i];
        if (c == ' ') {
            out.Append("$$_");
        } else if (c == '>' || c == '\t' || c == '\r' || c == '\n' || (c == '/' && i == 0) ||
                   (c == '$' && i + 1 < name.GetLength() && name[i + 1] == '$')) {
            // A "$$" of the name itself is written "$$x24$", so that no name
            // reads back as another.
            CVxString hex;
            hex.Format("$$x%02X", unsigned(u8(c)));
            out.Append(hex);
        } else {
            out.Append(c);
        }
    }
    return out;
}

// Reverses EncodeParameterTag. A "$$" that starts no complete escape is copied one character at a
// time, so the next position is tried again: "a$ b" is written "a$$$_b", the first "$" is copied,
// and the "$$_" after it gives the blank.
CVxString DecodeParameterTag(const CVxString& tag) {
    CVxString out;
    // An escape shrinks to one character, so the result is never longer than the tag.
    out.Reserve(tag.GetLength());
    const u32 n = tag.GetLength();
    for (u32 i = 0; i < n;) {
        if (tag[i] == '$' && i + 2 < n && tag[i + 1] == '$') {
            if (tag[i + 2] == '_') {
                out.Append(' ');
                i += 3;
                continue;
            }
            // The bound comes before the digit tests, so a tag cut off after "$$x2" is kept as
            // plain text and not read past its end.
            if (tag[i + 2] == 'x' && i + 4 < n && VxHexDigitValue(tag[i + 3]) >= 0 && VxHexDigitValue(tag[i + 4]) >= 0) {
                const int v = VxHexDigitValue(tag[i + 3]) * 16 + VxHexDigitValue(tag[i + 4]);
                // "$$x00" is not decoded but stays as its five characters, which keeps a zero
                // character out of the name.
                if (v != 0) {
                    out.Append(char(v));
                    i += 5;
                    continue;
                }
            }
        }
        out.Append(tag[i]);
        ++i;
    }
    return out;
}

namespace {

// Asked by both ways of writing a layer, since WriteLayerElement itself does not check.
bool IsWritten(const CVxShaderParamStorage& layer) {
    const CVxString& effect = layer.GetEffectName();
    return !effect.IsEmpty() && effect.Compare("__KvColorPlaceholder", 1) != 0;
}

// mask: the one in force for the layer (of the head of its linked run).
void WriteLayerElement(CVxShaderParamStorage& layer, IVxShadingMask* mask, CVxString& out, u32 indent, bool maskFlag) {
    // The child tags here and the branches in ReadLayerXML must match; a tag added on one side
    // only is lost on reading.
    const CVxString& effect = layer.GetEffectName();
    const CVxString pad = CVxString::Repeat(' ', indent);
    const u32 in = indent + 2;
    out.Append(pad).Append("<shader>\n");
    out.Append(VxMakeXMLValueLine("name", in, effect.EscapeXML()));
    // A layer without a custom name is written with its effect name in that place, so after
    // reading the custom name is set.
    const CVxString& custom = layer.GetCustomName().IsEmpty() ? effect : layer.GetCustomName();
    out.Append(VxMakeXMLValueLine("customname", in, custom.EscapeXML()));
    out.Append(VxMakeXMLValueLine("visible", in, layer.IsVisible()));
    out.Append(VxMakeXMLValueLine("lockedvisible", in, layer.IsLockedVisible()));
    out.Append(VxMakeXMLValueLine("opacity", in, FormatF64(f64(layer.GetOpacity()))));
    out.Append(VxMakeXMLValueLine("mask", in, layer.GetMaskMode()));
    out.Append(VxMakeXMLValueLine("vectormask", in, layer.GetVectorMask()));
    out.Append(VxMakeXMLValueLine("linked", in, layer.IsLinked()));
    // An empty mask is left out, and ReadLayerXML likewise does not attach one.
    if (mask && !mask->IsEmpty()) {
        const CVxString inPad = CVxString::Repeat(' ', in);
        out.Append(inPad).Append("<shadermask>\n");
        mask->WriteXMLBody(out, in, maskFlag);
        out.Append(inPad).Append("</shadermask>\n");
    }
    const CVxString inPad = CVxString::Repeat(' ', in);
    // Written even for a layer without values.
    out.Append(inPad).Append("<parameters>\n");
    WriteParameters(layer, out, in + 2);
    out.Append(inPad).Append("</parameters>\n");
    out.Append(pad).Append("</shader>\n");
}

}  // namespace

namespace {

// The reason a <Grading> or <keyframe> element was refused; the place is
// where its start tag ended.
void RefuseGrading(ERead result, bool keyframe, const CVxXMLFile& reader, u32 line, u32 column) {
    // The last branch below stands for kEmptyLayer, so a new ERead code needs a branch of its own
    // before it.
    CVxLocalization& loc = CVxLocalization::Instance();
    CVxString message;
    if (result == ERead::kOldFormat)
        message = loc.Translate(kOldFormat);
    else if (result == ERead::kEmpty)
        message = keyframe ? loc.Translate(kEmptyKeyframe) : CVxString("Empty <Grading> element");
    else
        message = "An empty <shader> element";
    // Column 0: the tag ended its line; the place is then the next line's start.
    CVxError::SetLastReadError(message, reader.GetFileName(), line, column ? column : 1, CVxString(keyframe ? "<keyframe>" : "<Grading>"));
}

}  // namespace

void WriteLayerXML(CVxShaderParamStorage& layer, CVxString& out, u32 indent, bool maskFlag) {
    if (!IsWritten(layer)) return;
    // A layer written alone has to look up the mask in force itself, whereas WriteLayers already
    // knows the head of the run.
    WriteLayerElement(layer, layer.FindShadingMask(), out, indent, maskFlag);
}

CVxShaderParamStorage* ReadLayerXML(CVxXMLFile& r) {
    // Frees the layer when the reader throws or when the element turns out to have no children.
    std::unique_ptr<CVxShaderParamStorage> owned(new CVxShaderParamStorage);
    CVxShaderParamStorage* layer = owned.get();
    const bool any = ForEachChild(r, [&] {
                         u8 b = 0;
                         u32 u = 0;
                         f64 d = 0;
                         if (IsTag(r, "name")) {
                             layer->SetEffectName(r.GetValue().UnescapeXML());
                         } else if (IsTag(r, "customname")) {
                             layer->SetCustomName(r.GetValue().UnescapeXML());
                         } else if (IsTag(r, "visible")) {
                             if (r.GetValue().ToBool(b)) layer->SetVisible(b != 0);
                         } else if (IsTag(r, "lockedvisible")) {
                             if (r.GetValue().ToBool(b)) layer->SetLockedVisible(b != 0);
                         } else if (IsTag(r, "linked")) {
                             if (r.GetValue().ToBool(b)) layer->SetLinked(b != 0);
                         } else if (IsTag(r, "opacity")) {
                             if (ReadDouble(r.GetValue(), d)) layer->SetOpacity(f32(d));
                         } else if (IsTag(r, "mask")) {
                             // The enabled flag has no tag of its own and is derived from the
                             // mode: 0 turns the mask off, 1 and 2 turn it on.
                             if (r.GetValue().ToNumber(u, 0u, 2u)) {
                                 layer->SetMaskMode(u);
                                 layer->SetMaskEnabled(u != 0);
                             }
                         } else if (IsTag(r, "vectormask")) {
                             if (r.GetValue().ToNumber(u, 0u, 2u)) layer->SetVectorMask(u);
                         } else if (IsTag(r, "shadermask")) {
                             CVxString error;
                             // The reference that poReadXML returns is given up below whether or
                             // not the layer took the mask. A mask that fails to read or is empty
                             // leaves the layer without one and does not fail the layer.
                             IVxShadingMask* mask = IVxShadingMask::poReadXML(r, error);
                             if (mask && error.IsEmpty() && !mask->IsEmpty()) layer->SetShadingMask(mask);
                             if (mask) mask->Release();
                         } else if (IsTag(r, "parameters")) {
                             ReadParameters(r, *layer);
                         }
                         return true;
                     }).count > 0;
    // Children with unknown tags count as content too, so null means an element with none.
    return any ? owned.release() : nullptr;
}

// ---- the grading's element ----

void CVxGradingParamStorage::WriteXML(CVxString& out, u32 indent) {
    // Nothing is appended for a grading that changes nothing, with gray-out ignored, so a caller
    // cannot count on finding a <Grading> element in the text.
    if (IsGradingNoOp(*this, true)) return;
    const CVxString pad = CVxString::Repeat(' ', indent);
    out.Append(pad).Append("<Grading>\n");
    out.Append(VxMakeXMLValueLine("selectedlayer", indent + 2, GetSelectedLayer()));
    WriteLayers(out, indent + 2);
    out.Append(pad).Append("</Grading>\n");
}

// The head of each linked run is followed along, so a long run does not
// make every member search the list for it. A head without a mask writes
// none (a new one would be empty), so nothing is written into the data.
void CVxGradingParamStorage::WriteLayers(CVxString& out, u32 indent) const {
    // Starts at 0 so that a linked first layer acts as its own head. For layers A, B linked, C
    // linked, D, the first three are written with A's mask and D with its own.
    u32 head = 0;
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        CVxShaderParamStorage& layer = *GetLayer(i);
        // Moved before the IsWritten test, because a layer that is not written can still be the
        // head of the run behind it.
        if (!layer.IsLinked()) head = i;
        if (IsWritten(layer)) WriteLayerElement(layer, GetLayer(head)->GetOwnShadingMask(), out, indent, true);
    }
}

// Unlike WriteXML this has no early return: a keyframe that changes nothing still carries its time
// and easing.
void CVxGradingParamStorage::WriteKeyframeXML(CVxString& out, u32 indent) {
    const CVxString pad = CVxString::Repeat(' ', indent);
    const u32 in = indent + 2;
    out.Append(pad).Append("<keyframe>\n");
    out.Append(VxMakeXMLValueLine("time", in, FormatF64(m_dTime)));
    out.Append(VxMakeXMLValueLine("tween", in, m_bTween != 0));
    out.Append(VxMakeXMLValueLine("easein", in, FormatF64(m_dEaseIn)));
    out.Append(VxMakeXMLValueLine("easeout", in, FormatF64(m_dEaseOut)));
    out.Append(VxMakeXMLValueLine("selectedlayer", in, GetSelectedLayer()));
    WriteLayers(out, in);
    out.Append(pad).Append("</keyframe>\n");
}

CVxGradingParamStorage* CVxGradingParamStorage::poReadXML(CVxXMLFile& reader) {
    CVxError::ClearLastReadError();
    // Taken before the children are read, since the reader moves on and the error should point at
    // the element's start.
    const u32 line = reader.GetLine(), column = reader.GetColumn();
    auto* g = new CVxGradingParamStorage;
    u32 selected = 0;
    ERead result = ERead::kOk;
    // XML errors pass through to the caller; the grading is held by a plain pointer, so it has to
    // be released by hand first.
    try {
        result = ReadGradingChildren(reader, *g, false, selected);
    } catch (...) {
        g->Release();
        throw;
    }
    if (result != ERead::kOk) {
        g->Release();
        RefuseGrading(result, false, reader, line, column);
        return nullptr;
    }
    // Both calls need the complete layer list, so they come after the read.
    g->SetSelectedLayer(selected);
    g->NormaliseGroups();
    return g;
}

CVxGradingParamStorage* CVxGradingParamStorage::poReadKeyframeXML(CVxXMLFile& reader, CVxError** ppError) {
    CVxError::ClearLastReadError();
    const u32 line = reader.GetLine(), column = reader.GetColumn();
    auto* g = new CVxGradingParamStorage;
    // Set before reading, so a keyframe without a readable <tween> keeps tweening on.
    g->SetTween(true);
    u32 selected = 0;
    ERead result = ERead::kOk;
    try {
        result = ReadGradingChildren(reader, *g, true, selected);
    } catch (...) {
        g->Release();
        throw;
    }
    // A refusal goes to the last read error for each code; kOldFormat and kEmpty are also reported
    // through ppError. A caller that gets null should therefore not rely on ppError alone.
    if (result != ERead::kOk) {
        g->Release();
        RefuseGrading(result, true, reader, line, column);
        CVxLocalization& loc = CVxLocalization::Instance();
        if (result == ERead::kOldFormat)
            CVxError::Report(ppError, new CVxError(loc.Translate(kOldFormat), CVxError::Error, CVxString()));
        else if (result == ERead::kEmpty)
            CVxError::Report(ppError,
                             new CVxError(loc.Translate(kEmptyKeyframe), reader.GetFileName(), line, column, CVxError::Error, CVxString()));
        return nullptr;
    }
    g->SetSelectedLayer(selected);
    g->NormaliseGroups();
    return g;
}

}  // namespace Tintora

VX_NAMESPACE_END
