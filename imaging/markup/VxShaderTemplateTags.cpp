// The template's own tags: each declares parameters, textures, lookup
// tables or the pass list into the stores of the running parse.
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/markup/VxSimpleTemplateParser.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr const char* kBlanks = "\n\t \r";

using CTag = CVxTextRenderer::CTag;

CVxString Attr(const CTag& tag, const char* name, const char* def) {
    CVxString out;
    tag.GetAttribute(out, name, def);
    return out;
}

f64 ReadNumber(const CVxString& text, f64 start) {
    f64 v = start;
    if (!text.ToNumber(v, -1.7976931348623157e308, 1.7976931348623157e308)) return start;
    return v;
}

// " %f , %f , %f ": components that do not read keep their start values.
void ReadTriple(const CVxString& text, f64 (&out)[3], f32 a, f32 b, f32 c) {
    f32 v[3] = {a, b, c};
    const char* p = text.GetText();
    for (u32 i = 0; i < 3; ++i) {
        char* end = nullptr;
        const f32 f = VxStrToF(p, &end);
        if (end == p) break;
        v[i] = f;
        for (p = end; *p == ' ' || (*p >= '\t' && *p <= '\r'); ++p) {}
        if (i < 2 && *p++ != ',') break;
    }
    for (u32 i = 0; i < 3; ++i) out[i] = f64(v[i]);
}

bool HasTrailingComponent(const CVxString& text) { return text.GetLength() >= 2 && text[text.GetLength() - 2] == '.'; }

CVxString WithoutTrailingComponent(CVxString text) {
    if (HasTrailingComponent(text)) text.DeleteRight(2);
    return text;
}

// A truth word sets value; anything else leaves it.
bool ReadTruth(const CVxString& text, f64& value) {
    u8 b = 0;
    if (!text.ToBool(b)) return false;
    value = b ? 1.0 : 0.0;
    return true;
}

u32 ReadUnit(const CVxString& text) {
    u32 unit = 0;
    if (!text.ToNumber(unit)) return 0;
    return unit;
}

bool TakeNext(CVxString& list, CVxString& token) {
    token.Clear();
    return list.TakeToken(",", token);
}

enum ETag : u32 {
    kTexture,
    kTextureList,
    kExtern,
    kCheckBox,
    kButton,
    kGang,
    kDropDown,
    kSlider,
    kHwValue,
    kHwSlider,
    kEditBox,
    kColorWheel,
    kColorPicker,
    kHwColor,
    kColorSelector,
    kPrinterLights,
    kCurveEditor,
    kHwVector,
    kRangeWheel,
    kRangeControl,
    kTabBar,
    kLut,
    kLookup,
    kShader,
    kTagCount,
    kUnknown = 0xFFFFFFFFu,
};

const char* const kTagNames[kTagCount] = {"TEXTURE",     "TEXTURELIST",  "EXTERN",        "CHECKBOX",      "BUTTON",      "GANG",
                                          "DROPDOWN",    "SLIDER",       "HWVALUE",       "HWSLIDER",      "EDITBOX",     "COLORWHEEL",
                                          "COLORPICKER", "HWCOLOR",      "COLORSELECTOR", "PRINTERLIGHTS", "CURVEEDITOR", "HWVECTOR",
                                          "RANGEWHEEL",  "RANGECONTROL", "TABBAR",        "LUT",           "LOOKUP",      "SHADER"};

const char* const kLookupFunctions[] = {"HLSRange",    "LowMidHigh", "ColorCurves1", "ColorCurves2", "PrimaryRGBCurves",
                                        "ToneCurves",  "Wheels",     "Exposure",     "Exposure2",    "Exposure3",
                                        "SplitToning", "Fade",       "Contrast",     "SoftKnee"};

// Dispatch by name key first; the name then has to match exactly (ignoring
// case), so a name that only shares a key is refused.
u32 Classify(const CTag& tag) {
    static const struct SKeys {
        u32 keys[kTagCount];
        SKeys() {
            for (u32 i = 0; i < kTagCount; ++i) keys[i] = VxNameKey(kTagNames[i], kVxToEnd, true);
        }
    } table;
    for (u32 i = 0; i < kTagCount; ++i)
        if (table.keys[i] == tag.m_uNameKey && tag.m_Name.Compare(kTagNames[i], 1) == 0) return i;
    return kUnknown;
}

}  // namespace

bool CVxSimpleTemplateParser::TagHandler(const CTag& tag, CVxTextObject**) {
    const u32 kind = Classify(tag);
    if (kind == kUnknown || !m_pLayer) return false;
    const CVxString name = Attr(tag, "name", "");
    f64 noopValue = 0.0;
    const bool noop = ReadTruth(Attr(tag, "noop", "0"), noopValue) && noopValue != 0.0;

    auto declare3 = [&](const CVxString& base, const f64(&v)[3], const char* const(&suffix)[3]) {
        for (u32 i = 0; i < 3; ++i) DeclareParameter(base + suffix[i], v[i], noop);
    };
    static const char* const kXYZ[3] = {".X", ".Y", ".Z"};

    switch (kind) {
        case kTexture:
        case kTextureList: {
            const u32 unit = ReadUnit(Attr(tag, "unit", "0"));
            if (unit == 0) return false;
            CVxString file;
            if (const CVxValue* v = m_pLayer->FindValue(name)) {
                file = v->GetString();
            } else {
                file = Attr(tag, "default", "");
                m_pLayer->SetString(name, file, CVxString());
            }
            STexture* t = new STexture;
            t->defaultFile = file;
            t->unit = unit;
            if (kind == kTexture) {
                const CVxString type = Attr(tag, "type", "3d");
                t->target = type.Compare("3d", 1) == 0     ? kTexture3D
                            : type.Compare("2d", 1) == 0   ? kTexture2D
                            : type.Compare("rect", 1) == 0 ? kTextureRectangle
                                                           : kTexture1D;
                const bool clampAll = Attr(tag, "wrap", "clamp") == "clamp";
                const char* axisDefault = clampAll ? "clamp" : "wrap";
                t->clampX = Attr(tag, "wrapx", axisDefault) == "clamp";
                t->clampY = Attr(tag, "wrapy", axisDefault) == "clamp";
                t->clampZ = Attr(tag, "wrapz", axisDefault) == "clamp";
                f64 interp = 1.0;
                ReadTruth(Attr(tag, "interpolate", "1"), interp);
                t->interpolate = t->target == kTextureRectangle ? 0 : (interp != 0.0 ? 1 : 0);
            } else {
                t->target = 0;
                t->clampX = t->clampY = t->clampZ = 1;
                t->interpolate = 1;
            }
            if (STexture* old = m_pTextures->Remove(name)) delete old;
            if (!m_pTextures->Set(name, t)) delete t;
            return true;
        }
        case kExtern: {
            const CVxString def = Attr(tag, "default", "1.0");
            if (def.Find(',') < 0 || name.Find('.') >= 0) {
                DeclareParameter(name, ReadNumber(def, 1.0), noop);
                return true;
            }
            CVxString list = def, token;
            static const char* const kRGB[3] = {".r", ".g", ".b"};
            for (u32 i = 0; i < 3; ++i) {
                f64 v = 1.0;
                if (TakeNext(list, token)) {
                    token.Trim(kBlanks);
                    v = ReadNumber(token, 1.0);
                }
                DeclareParameter(name + kRGB[i], v, noop);
            }
            list.Trim(kBlanks);
            f64 alpha = 0.0;
            if (!list.IsEmpty() && list.ToNumber(alpha)) DeclareParameter(name + ".a", alpha, noop);
            return true;
        }
        case kCheckBox: {
            const CVxString def = Attr(tag, "default", "");
            f64 v = 0.0;
            if (!ReadTruth(def, v)) v = ReadNumber(def, 0.0);
            DeclareParameter(name, v, noop);
            return true;
        }
        case kButton:
        case kGang:
            return true;
        case kDropDown:
            if (name.Compare("__alphamask", 1) == 0 || name.Compare("__vectormask", 1) == 0) return true;
            DeclareParameter(name, ReadNumber(Attr(tag, "default", "1.0"), 1.0), noop);
            return true;
        case kSlider:
        case kHwValue:
        case kHwSlider:
        case kEditBox:
            DeclareParameter(name, ReadNumber(Attr(tag, "default", "1.0"), 1.0), noop);
            return true;
        case kColorWheel:
        case kColorPicker:
        case kHwColor:
        case kColorSelector:
        case kPrinterLights: {
            // These controls declare .X, .Y and .Z themselves: a name may end in
            // one of those, any other component ("a.b") names something else.
            if (name.Find('.') >= 0 && (!HasTrailingComponent(name) || !std::strchr("XYZxyz", name[name.GetLength() - 1]))) return false;
            const CVxString base = WithoutTrailingComponent(name);
            if (base.Find('.') >= 0) return false;
            f64 v[3] = {0.0, 0.0, 0.0};
            if (kind != kPrinterLights) ReadTriple(Attr(tag, "default", "1.0, 1.0, 1.0"), v, 1.0f, 1.0f, 1.0f);
            declare3(base, v, kXYZ);
            return true;
        }
        case kCurveEditor: {
            const CVxString base = WithoutTrailingComponent(name);
            if (base.Find('.') >= 0) return false;
            DeclareParameter(base + "Min", ReadNumber(Attr(tag, "min", "0"), 0.0), false);
            DeclareParameter(base + "Max", ReadNumber(Attr(tag, "max", "1"), 1.0), false);
            return true;
        }
        case kHwVector: {
            if (name.Count(',') != 2) return false;
            CVxString list = name, names[3];
            TakeNext(list, names[0]);
            TakeNext(list, names[1]);
            names[2] = list;
            f64 v[3];
            ReadTriple(Attr(tag, "default", "1.0, 1.0, 1.0"), v, 1.0f, 1.0f, 1.0f);
            for (u32 i = 0; i < 3; ++i) {
                names[i].Trim(kBlanks);
                if (!HasTrailingComponent(names[i])) names[i] += ".X";
                DeclareParameter(names[i], v[i], noop);
            }
            return true;
        }
        case kRangeWheel:
        case kRangeControl: {
            const bool control = kind == kRangeControl;
            const CVxString enable = WithoutTrailingComponent(Attr(tag, "enable", ""));
            if (control && (enable.IsEmpty() || enable.Find('.') >= 0)) return false;
            const CVxString base = WithoutTrailingComponent(name);
            const CVxString range = WithoutTrailingComponent(Attr(tag, "range", ""));
            const CVxString tolerance = WithoutTrailingComponent(Attr(tag, "tolerance", ""));
            if (base.Find('.') >= 0 || range.IsEmpty() || range.Find('.') >= 0 || tolerance.IsEmpty() || tolerance.Find('.') >= 0)
                return false;
            f64 v[3];
            if (control) {
                ReadTriple(Attr(tag, "defaultenable", "1.0, 1.0, 1.0"), v, 0.0f, 0.0f, 0.0f);
                declare3(enable, v, kXYZ);
            }
            ReadTriple(Attr(tag, "default", control ? "180.0, 0.5, 0.5" : "0.0, 0.0, 0.0"), v, 0.0f, 0.0f, 0.0f);
            declare3(base, v, kXYZ);
            ReadTriple(Attr(tag, "defaultrange", "0.0, 0.0, 0.0"), v, 0.0f, 0.0f, 0.0f);
            declare3(range, v, kXYZ);
            ReadTriple(Attr(tag, "defaulttolerance", "0.0, 0.0, 0.0"), v, 0.0f, 0.0f, 0.0f);
            declare3(tolerance, v, kXYZ);
            if (control) {
                const CVxString def = Attr(tag, "defaultinvert", "");
                f64 inv = 0.0;
                if (!ReadTruth(def, inv)) inv = ReadNumber(def, 0.0);
                DeclareParameter(Attr(tag, "invert", ""), inv, noop);
            }
            return true;
        }
        case kTabBar: {
            CVxString tabs = Attr(tag, "tabs", ""), variables = Attr(tag, "variables", "");
            const CVxString def = Attr(tag, "default", "");
            CVxString tab, variable, firstVariable, defaultVariable;
            bool selected = false, any = false;
            for (u32 i = 1; TakeNext(tabs, tab); ++i) {
                if (!TakeNext(variables, variable) || variable.IsEmpty()) variable = "Tab" + CVxString::FromUInt32(i);
                if (!any) firstVariable = variable;
                any = true;
                if (defaultVariable.IsEmpty() && tab.Compare(def, 1) == 0) defaultVariable = variable;
                CVxValue* v = m_pLayer->FindValueForWrite(variable);
                if (!v) {
                    m_pLayer->SetString(variable, "0", CVxString());
                } else if (!selected) {
                    const f64 d = v->GetDouble(0.0);
                    if (d > 1e-9 || d < -1e-9) selected = true;
                } else {
                    v->SetDouble(0.0);
                }
            }
            if (any && !selected) {
                const CVxString& chosen = defaultVariable.IsEmpty() ? firstVariable : defaultVariable;
                if (CVxValue* v = m_pLayer->FindValueForWrite(chosen)) v->SetString("1");
            }
            return true;
        }
        case kLut: {
            const u32 unit = ReadUnit(Attr(tag, "unit", "0"));
            if (unit == 0) return false;
            if (CVxShaderLookupTable* old = m_pLookupTables->Remove(name)) delete old;
            CVxShaderLookupTable* table = new CVxShaderLookupTable(unit);
            if (!m_pLookupTables->Set(name, table)) delete table;
            return true;
        }
        case kLookup: {
            CVxShaderLookupTable* table = m_pLookupTables->Find(Attr(tag, "lut", ""));
            if (!table) return false;
            const CVxString function = Attr(tag, "function", "");
            u32 fn = 0;
            const u32 count = u32(sizeof(kLookupFunctions) / sizeof(kLookupFunctions[0]));
            while (fn < count && function.Compare(kLookupFunctions[fn], 1) != 0) ++fn;
            if (fn == count) return false;
            table->AddFunction(fn, Attr(tag, "swizzle", ""), Attr(tag, "variables", ""));
            return true;
        }
        case kShader: {
            CVxString passes = Attr(tag, "passes", "");
            if (passes.IsEmpty()) {
                passes = name;
                const CVxString second = Attr(tag, "secondpass", "");
                if (!second.IsEmpty()) passes += ";" + second;
            }
            *m_pPasses = passes;
            f64 size = *m_pMinPixelSize;
            if (Attr(tag, "MinPixelSize", "0").ToNumber(size)) *m_pMinPixelSize = size;
            return true;
        }
        default:
            return false;
    }
}

VX_NAMESPACE_END
