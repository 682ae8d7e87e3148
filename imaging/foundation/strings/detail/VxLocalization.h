#pragma once
// The process-wide translator of localisation keys.
//
// A localised text is "$$$/<key>=<default text>". Translate gives the
// dictionary's text for the key when its printf placeholders match those of
// the default (so a translation cannot make a later Format read the wrong
// arguments), else the default. Any other text is returned unchanged.
//
// Dictionary files are UTF-8 text, one entry per line:
//     # comment (also ';'), blank lines ignored
//     Errors/EmptyKeyframe=Leeres <keyframe>-Element
//     $$$/ColorCurves/Red=Rot          (the "$$$/" prefix is optional)
// The key runs to the first "=" (blanks around it trimmed); the text is the
// rest of the line, where "\n", "\t" and "\\" stand for a line feed, a tab
// and a backslash. Keys ignore letter case; a later entry replaces an
// earlier one. A line without "=" or with an empty key fails the whole load.
#include <shared_mutex>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

class CVxError;

class CVxLocalization {
public:
    static CVxLocalization& Instance();

    CVxLocalization();
    ~CVxLocalization();
    CVxLocalization(const CVxLocalization&) = delete;
    CVxLocalization& operator=(const CVxLocalization&) = delete;

    CVxString Translate(const CVxString& text) const;
    // Translates, in place, every double-quoted key ("$$$/key=default")
    // inside a text; the quotes stay.
    void TranslateQuoted(CVxString& text) const;

    // Replace the dictionary with the entries of a file or a text. On
    // failure the dictionary is unchanged and, when ppError is given, an
    // error record with the file and line is handed over (CVxError::Report).
    bool LoadDictionary(const char* path, CVxError** ppError = nullptr);
    bool LoadDictionaryText(const CVxString& text, CVxError** ppError = nullptr, const char* sourceName = "");

    // One entry (key without "$$$/"); an empty text removes it.
    bool SetTranslation(const CVxString& key, const CVxString& text);
    void ClearDictionary();
    u32 GetEntryCount() const;

    // The printf conversions of a text in order ("%%" is not one), joined
    // by a space: "%s %.2f". Two texts are interchangeable when equal.
    static CVxString GetPlaceholders(const CVxString& text);

private:
    using CDictionary = CVxDeletingIndex<CVxString>;

    mutable std::shared_mutex m_Lock;
    CDictionary* m_pDictionary;
};

VX_NAMESPACE_END
