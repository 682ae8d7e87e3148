#pragma once
// One template parse into fresh stores, with the declared parameters as
// "name=value|default" texts sorted by name; and the writer side of
// protected bodies, which the library itself never needs.
#include <map>
#include <string>

#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/markup/VxSimpleTemplateParser.h"

struct STemplateRig {
    Tintora::CVxMetaDataStorage layer;
    CVxDeletingIndex<CVxSimpleTemplateParser::STexture> textures;
    CVxDeletingIndex<CVxShaderLookupTable> tables;
    CVxScriptParser script;
    CVxString passes = "Effect";
    f64 minPixelSize = -1.0;
    CVxSimpleTemplateParser parser;

    void Parse(const char* text, bool withScript = true) {
        parser.Parse(text, &layer, &textures, &tables, withScript ? &script : nullptr, &passes, &minPixelSize);
    }
    std::string Params() const {
        std::map<std::string, std::string> sorted;
        for (u32 i = 0; const CVxValue* v = layer.GetValueAt(i); ++i)
            sorted[v->GetName().GetText()] = std::string(v->GetString().GetText()) + "|" + v->GetDefaultText().GetText();
        std::string out;
        for (const auto& [name, text] : sorted) out += (out.empty() ? "" : " ") + name + "=" + text;
        return out;
    }
    std::string Value(const char* name) const {
        const CVxValue* v = layer.FindValue(name);
        return v ? v->GetString().GetText() : "<none>";
    }
};

// A protected body as a producer writes it: the plain text, zero-filled to
// whole blocks (at least one zero byte ends the text unless it fills the
// blocks exactly), encrypted under the key of the current seed.
inline std::string ProtectBody(const std::string& plain, bool terminate = true) {
    std::string bytes = plain;
    if (terminate) bytes.push_back('\0');
    bytes.resize((bytes.size() + 15) / 16 * 16, '\0');
    if (!bytes.empty()) VxEncryptProtected(bytes.data(), bytes.size());
    return bytes;
}

// The same body in the hexadecimal form a script section carries.
inline std::string ProtectBodyHex(const std::string& plain) {
    const std::string bytes = ProtectBody(plain);
    CVxString hex;
    hex.EncodeBinary(bytes.data(), u32(bytes.size()), true);
    return hex.GetText();
}
