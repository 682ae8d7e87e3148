#pragma once
// Shader templates: mark-up whose own tags declare an effect's parameters,
// textures, lookup tables and passes, and whose script section computes the
// shader inputs. The parser fills the caller's stores; it reports nothing.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

/// The shader-template parser: a mark-up parser whose handlers fill the
/// caller's stores (layer parameters, textures, lookup tables, interpreter,
/// pass list, minimum pixel size). The stores stay the caller's; the parser
/// keeps no pointer to them after Parse. One parser per thread at a time.
class VX_API CVxSimpleTemplateParser : public CVxTextRenderer {
public:
    struct STexture {
        CVxString defaultFile;
        u32 unit = 0;
        u32 target = 0;  // 0: a 1D or 3D lookup file; else the GL target
        u8 clampX = 1;
        u8 clampY = 1;
        u8 clampZ = 1;
        u8 interpolate = 1;
    };

    /// A parsed template as the engines cache it; owns its textures, tables
    /// and interpreter. Not shared between threads while it is written.
    struct VX_API SCachedTemplate {
        SCachedTemplate() : textures(128), lookupTables(128) {}
        CVxString passes;
        CVxString folder;
        CVxDeletingIndex<STexture> textures;
        CVxDeletingIndex<CVxShaderLookupTable> lookupTables;
        CVxScriptParser interpreter;
        f64 minPixelSize = 0.0;
    };

    static constexpr u32 kTexture1D = 0x0DE0;
    static constexpr u32 kTexture2D = 0x0DE1;
    static constexpr u32 kTexture3D = 0x806F;
    static constexpr u32 kTextureRectangle = 0x84F5;

    CVxSimpleTemplateParser();
    ~CVxSimpleTemplateParser() override;

    /// Parses a template into the stores (a null store other than the
    /// interpreter: nothing happens). A null interpreter keeps no script and
    /// has nothing declared to it. The pass list keeps its value unless a
    /// SHADER tag sets it. A mark-up refusal, a protected script section that
    /// does not decode (with no later one taken) or a script that does not
    /// compile is the thread's last read error, with its line and column in
    /// text; otherwise that record is cleared.
    void Parse(const CVxString& text, Tintora::CVxMetaDataStorage* layer, CVxIndex<STexture>* textures,
               CVxIndex<CVxShaderLookupTable>* lookupTables, CVxScriptParser* interpreter, CVxString* passes, f64* minPixelSize);

    // Within one parse the first number declared for a name wins.
    void DeclareParameter(const CVxString& name, f64 value, bool noop);

    bool TagHandler(const CTag& tag, CVxTextObject** object) override;
    bool BodyHandler(const CTag& tag, const CVxString& body) override;

    const CVxString& GetScriptText() const { return m_Script; }

    // Parameter texts: 15 decimals, trailing zeros and a bare point removed.
    static CVxString FormatNumber(f64 value);

private:
    Tintora::CVxMetaDataStorage* m_pLayer = nullptr;
    // The number first declared for each name in this parse, kept out of
    // the installed header.
    struct SDefaults;
    std::unique_ptr<SDefaults> m_pDefaults;
    CVxIndex<STexture>* m_pTextures = nullptr;
    CVxIndex<CVxShaderLookupTable>* m_pLookupTables = nullptr;
    CVxString m_Script;
    CVxString* m_pPasses = nullptr;
    f64* m_pMinPixelSize = nullptr;
    // The script section taken: where it starts in the text and whether it
    // was the protected form; the first protected section that did not
    // decode.
    u32 m_uScriptStart = 0;
    bool m_bScriptProtected = false;
    bool m_bScriptRefused = false;
    u32 m_uRefusedStart = 0;
};

// "condition ? first : second", nested in either branch; the empty text when
// the form is broken, the condition does not evaluate, or nesting passes
// kVxMaxConditionalDepth.
inline constexpr u32 kVxMaxConditionalDepth = 64;
/// The kept branch of a conditional text, or the empty text (and the reason
/// as the thread's last read error, without lines). The interpreter is the
/// caller's and only evaluates; safe on several threads with separate
/// interpreters.
VX_API CVxString EvaluateConditionalText(const CVxString& text, CVxScriptParser* interpreter);

VX_NAMESPACE_END
