/*
 * Replaces texts of the form "$$$/Key=Default" with translations from a dictionary that callers
 * share through one instance. Loading parses the whole text into a new dictionary and swaps it in
 * at the end, so a malformed line leaves the current entries as they were. Lookups hold the lock
 * shared, changes hold it exclusively. A translation is used only when its printf conversions
 * agree with those of the default text.
 */
#include "imaging/foundation/strings/detail/VxLocalization.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

const char kKeyPrefix[] = "$$$/";
// Has to stay equal to the number of characters in kKeyPrefix, since it serves both the memcmp and
// the cutting off of the prefix.
const u32 kKeyPrefixLength = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text of one dictionary line after "=", with its escapes resolved.
CVxString Unescape(const char* p, u32 n) {
    CVxString out;
    out.Reserve(n);
    for (u32 i = 0; i < n; ++i) {
        // An unknown escape such as "\q" falls through and keeps its backslash, and so does a
        // backslash at the very end.
        if (p[i] == '\\' && i + 1 < n) {
            const char e = p[i + 1];
            if (e == 'n' || e == 't' || e == '\\') {
                out.Append(e == 'n' ? '\n' : e == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.Append(p[i]);
    }
    return out;
}

}  // namespace

CVxLocalization& CVxLocalization::Instance() {
    static CVxLocalization instance;
    return instance;
}

CVxLocalization::CVxLocalization() : m_pDictionary(new CDictionary()) {}

CVxLocalization::~CVxLocalization() { delete m_pDictionary; }

// Lists the printf conversions in order, separated by blanks, so that two texts can be compared:
// "%d of %5.1f, 100%%" gives "%d %5.1f".
CVxString CVxLocalization::GetPlaceholders(const CVxString& text) {
    static const char kConversions[] = "diouxXeEfFgGaAcspn";
    CVxString out;
    const char* p = text.GetText();
    const u32 n = text.GetLength();
    for (u32 i = 0; i < n; ++i) {
        if (p[i] != '%') continue;
        if (i + 1 < n && p[i + 1] == '%') {
            ++i;
            continue;
        }
        // Flags, width and precision are passed over up to the conversion letter. The test for
        // zero is needed because strchr also finds the terminator of its set.
        u32 end = i + 1;
        while (end < n && p[end] != '\0' && !std::strchr(kConversions, p[end])) ++end;
        if (end < n) ++end;  // the conversion letter itself
        if (!out.IsEmpty()) out.Append(' ');
        out.Append(p + i, end - i);
        i = end - 1;
    }
    return out;
}

CVxString CVxLocalization::Translate(const CVxString& text) const {
    if (!text.StartsWith(kKeyPrefix, true)) return text;
    const i32 eq = text.Find('=', kKeyPrefixLength);
    // In "$$$/Menu/Open=Open" the "=" is at 13, so the key is the 9 characters from 4,
    // "Menu/Open", and the default starts at 14.
    const CVxString key = text.Mid(kKeyPrefixLength, eq < 0 ? kVxToEnd : u32(eq) - kKeyPrefixLength);
    // Without a default the text itself is all there is to fall back on.
    const CVxString fallback = eq < 0 ? text : text.Mid(u32(eq) + 1);
    // Held until the result has been copied out, because a writer may delete the found entry as
    // soon as the lock is free.
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    const CVxString* translation = m_pDictionary->Find(key);
    // Other conversions, or the same ones in another order, would make a later printf call read
    // the wrong arguments.
    if (translation && GetPlaceholders(*translation) == GetPlaceholders(fallback)) return *translation;
    return fallback;
}

void CVxLocalization::TranslateQuoted(CVxString& text) const {
    CVxString out;
    u32 done = 0;  // text before this index is already in out
    u32 i = 0;
    const u32 n = text.GetLength();
    while (i < n) {
        const i32 open = text.Find('"', i);
        if (open < 0) break;
        const u32 start = u32(open) + 1;
        const i32 close = text.Find('"', start);
        if (close < 0) break;
        const CVxString inner = text.Mid(start, u32(close) - start);
        if (inner.StartsWith(kKeyPrefix, true) && inner.Find('=') >= 0) {
            out.Append(text.GetText() + done, start - done);
            out.Append(Translate(inner));
            // The closing quote is still to be copied, so the translated text keeps both of its
            // quotes.
            done = u32(close);
        }
        // A closing quote never opens the next quoted text.
        i = u32(close) + 1;
    }
    if (done == 0) return;
    out.Append(text.GetText() + done, n - done);
    text = out;
}

bool CVxLocalization::LoadDictionary(const char* path, CVxError** ppError) {
    CVxString text;
    if (!text.LoadFile(path, false)) {
        CVxError::Report(ppError, new CVxError(Translate("$$$/Errors/DictionaryNotReadable=Cannot read the dictionary file"),
                                               path ? path : "", 0, 0, CVxError::Error, ""));
        return false;
    }
    return LoadDictionaryText(text, ppError, path);
}

bool CVxLocalization::LoadDictionaryText(const CVxString& text, CVxError** ppError, const char* sourceName) {
    CDictionary* fresh = new CDictionary();
    const char* p = text.GetText();
    u32 n = text.GetLength();
    u32 pos = 0;
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) pos = 3;
    u32 line = 0;
    while (pos < n) {
        ++line;
        u32 end = pos;
        while (end < n && p[end] != '\n') ++end;
        u32 a = pos, b = end;
        // Set before the "continue" below can skip the rest; after the last line it is n + 1,
        // which ends the loop.
        pos = end + 1;
        while (a < b && IsBlank(p[a])) ++a;
        while (b > a && p[b - 1] == '\r') --b;
        if (a == b || p[a] == '#' || p[a] == ';') continue;
        u32 eq = a;
        while (eq < b && p[eq] != '=') ++eq;
        u32 keyStart = a, keyEnd = eq;
        // Keys may be written with or without the prefix; they are stored without it because
        // Translate looks them up that way.
        if (keyEnd - keyStart >= kKeyPrefixLength && std::memcmp(p + keyStart, kKeyPrefix, kKeyPrefixLength) == 0)
            keyStart += kKeyPrefixLength;
        while (keyEnd > keyStart && IsBlank(p[keyEnd - 1])) --keyEnd;
        if (eq == b || keyEnd == keyStart) {
            delete fresh;
            // Translate takes the lock shared, so errors have to be reported before the exclusive
            // lock below is taken.
            CVxError::Report(ppError, new CVxError(Translate(eq == b ? "$$$/Errors/DictionaryLineWithoutEquals=Dictionary "
                                                                       "entry without \"=\""
                                                                     : "$$$/Errors/DictionaryEmptyKey=Dictionary entry "
                                                                       "with an empty key"),
                                                   sourceName ? sourceName : "", line, 1, CVxError::Error, CVxString(p + a, b - a)));
            return false;
        }
        CVxString* value = new CVxString(Unescape(p + eq + 1, b - eq - 1));
        if (!fresh->Set(CVxString(p + keyStart, keyEnd - keyStart), value)) {
            delete value;
            delete fresh;
            return false;
        }
    }
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    std::swap(fresh, m_pDictionary);
    lock.unlock();
    // Readers can no longer reach the old dictionary after the swap, so it is freed without making
    // them wait.
    delete fresh;
    return true;
}

bool CVxLocalization::SetTranslation(const CVxString& key, const CVxString& text) {
    CVxString bare = key;
    if (bare.StartsWith(kKeyPrefix, true)) bare.DeleteLeft(kKeyPrefixLength);
    if (bare.IsEmpty()) return false;
    CVxString* value = text.IsEmpty() ? nullptr : new CVxString(text);
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    if (m_pDictionary->Set(bare, value)) return true;
    // A refused value still belongs to this method; deleting null does nothing.
    delete value;
    return false;
}

void CVxLocalization::ClearDictionary() {
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    m_pDictionary->RemoveAll();
}

u32 CVxLocalization::GetEntryCount() const {
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_pDictionary->GetCount();
}

VX_NAMESPACE_END
