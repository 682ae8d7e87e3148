/*
 * Keeps named values and XML objects in memory and converts them to and from a property document,
 * held in a file or in a caller's string. Loading runs CParser over the text, collects entries and
 * objects aside and replaces the store's values only after the whole document was read. The typed
 * operations look up one CVxValue under the store's lock and report changes through
 * OnValueChanged. Saving builds a tree from the dotted keys and writes the keys that nesting
 * cannot carry as flat entry elements.
 */
#include "imaging/storage/VxStorageXMLFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/storage/VxXMLFile.h"
#include "imaging/storage/detail/VxDocumentFile.h"

VX_NAMESPACE_BEGIN

namespace {

// Begins each saved document and is also put before an object's inner text in FinishObject, so
// that the object's reader gets a document of its own.
const char kDeclaration[] = "<?xml version=\"1.0\" ?>\n\n";

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII only: a key with any other letter cannot be spelled as nested elements, so saving writes
// it as a flat entry.
inline bool IsNameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A "." is left out because it separates the segments of a key; StartTag admits it only inside
// objects, whose names form no value keys.
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

// Blanks, and constructs that begin "<!" or "<?" up to their first ">".
const char* SkipBlanks(const char* p) {
    // Loops because blanks and skipped constructs may alternate. The text must end in a zero byte,
    // which is what stops the scans.
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (p[0] != '<' || (p[1] != '!' && p[1] != '?')) return p;
        p += 2;
        while (*p && *p != '>') ++p;
        // At the end of the text p stays on the zero byte; a step over it would leave the buffer.
        if (*p) ++p;
    }
}

// The length bounds the text, so it needs no closing zero. Callers must test what follows the
// prefix: with the root "Set" the path "Settings.a" passes here and is dropped only because no "."
// follows the root.
bool StartsWithIgnoringCase(const char* text, size_t length, const CVxString& prefix) {
    if (length < prefix.GetLength()) return false;
    for (u32 i = 0; i < prefix.GetLength(); ++i)
        if (VxToUpperAscii(text[i]) != VxToUpperAscii(prefix.GetText()[i])) return false;
    return true;
}

// The length of a document before its first zero byte, or false when
// anything but zero bytes follows it: loading the part before and saving it
// later would drop the rest of the file.
bool TextLength(const char* text, u64 length, u64& textLength) {
    // For the four bytes "ab" and two zeros, the zero is found at 2, textLength becomes 2 and the
    // loop meets only zeros. With a "c" as the fourth byte the loop stops at index 3 and the text
    // is refused.
    const void* zero = std::memchr(text, 0, size_t(length));
    textLength = zero ? u64(static_cast<const char*>(zero) - text) : length;
    for (u64 i = textLength; i < length; ++i)
        if (text[i]) return false;
    return true;
}

// The flat entry of a key that nested elements cannot spell.
const char kEntryName[] = "entry";

}  // namespace

// ---- the property-file reader ----
//
// Iterative, with an explicit stack, so a document nested a million levels
// deep costs memory in proportion, never stack.
class CVxStorageXMLFile::CParser {
public:
    // An object read so far. The list owns it until ParseDocument hands it to SetXMLObject or
    // releases it.
    struct SObject {
        CVxString key;
        IVxXMLObject* object;
    };
    // Values in document order, with the name keys of their keys.
    struct SEntry {
        u32 nameKey;
        CVxString key;
        // Owned by the entry until ParseDocument moves it into the index and sets this to null.
        CVxValue* value;
    };

    // The text, the root name and both lists are kept by pointer or reference, so they must
    // outlive the parser. No length is passed: the text has to end in a zero byte.
    CParser(const char* text, const CVxString& root, CVxIndex<IVxXMLObjectFactory>& factories, std::vector<SEntry>& values,
            std::vector<SObject>& objects)
        : m_pPos(text), m_Root(root), m_Factories(factories), m_Values(values), m_Objects(objects) {}

    // True at the end of the text, false at the first refusal. The entries and objects read up to
    // then stay in the caller's lists, which must dispose of them.
    bool Run();
    // Why Run refused, and where (null when it did not).
    const char* GetFailure() const { return m_pFailure; }
    const char* GetFailurePosition() const { return m_pFailAt; }

private:
    // One open element. Its pointers lead into the document text, so a frame copies no strings and
    // stays small at any depth.
    struct SFrame {
        size_t pathLength;  // of the path before this element's name
        const char* name;
        u32 nameLength;
        // Set when this element or one around it has a factory. Values below it are not stored, as
        // the object's own reader takes them.
        bool inObject;
        // Non-null only on the outermost element of an object, where EndTag has to build it.
        IVxXMLObjectFactory* factory;
        const char* contentStart;
        bool hasKey;  // a flat entry: the key comes from its attribute (m_EntryKey)
    };

    bool StartTag();
    bool EndTag();
    bool StoreValue(const char* start, const char* end);
    bool FinishObject(const SFrame& frame, const char* endTag);
    static bool ReadKeyAttribute(const char* p, const char* end, std::string& key);
    // Records the reason and returns false, so that callers can refuse in one statement. The
    // message is not copied and must outlive the parser, as a literal does.
    bool Refuse(const char* at, const char* message) {
        m_pFailAt = at;
        m_pFailure = message;
        return false;
    }

    const char* m_pFailure = nullptr;
    const char* m_pFailAt = nullptr;
    const char* m_pPos;
    const CVxString& m_Root;
    CVxIndex<IVxXMLObjectFactory>& m_Factories;
    std::vector<SEntry>& m_Values;
    std::vector<SObject>& m_Objects;
    std::vector<SFrame> m_Stack;
    // The names of the open elements joined by ".", such as "Root.cam.gain".
    std::string m_Path;
    // The latest flat entry's key, still escaped. One string is enough, because StoreValue runs
    // directly after the StartTag that filled it.
    std::string m_EntryKey;
};

// Reads the key from what follows the tag name, with blanks allowed around the "=". Only the first
// attribute counts, and only in double quotes. False makes the element an ordinary one that takes
// its key from its path.
bool CVxStorageXMLFile::CParser::ReadKeyAttribute(const char* p, const char* end, std::string& key) {
    while (p < end && IsBlank(*p)) ++p;
    // The length test comes first and keeps the comparison inside the tag.
    if (end - p < 3 || std::strncmp(p, "key", 3) != 0) return false;
    p += 3;
    while (p < end && IsBlank(*p)) ++p;
    if (p == end || *p != '=') return false;
    ++p;
    while (p < end && IsBlank(*p)) ++p;
    if (p == end || *p != '"') return false;
    const char* start = ++p;
    while (p < end && *p != '"') ++p;
    if (p == end) return false;
    key.assign(start, size_t(p - start));
    return true;
}

// Pushes a frame for the tag at m_pPos, extends the path and leaves m_pPos behind the ">".
// Attributes are skipped except for the key of a flat entry. A "/" before the ">" has no meaning
// here: the element still needs its end tag.
bool CVxStorageXMLFile::CParser::StartTag() {
    const char* p = m_pPos + 1;  // past '<'
    while (IsBlank(*p)) ++p;
    if (!IsNameStart(*p)) return Refuse(p, "Element name expected.");
    // Inherited from the parent, so it must be read before the push. The element's own factory is
    // looked up later, in Run.
    const bool inObject = !m_Stack.empty() && m_Stack.back().inObject;
    const char* name = p++;
    while (IsNameChar(*p) || (inObject && *p == '.')) ++p;
    const u32 nameLength = u32(p - name);
    const char* rest = p;
    while (*p && *p != '>') ++p;
    // Reported at the "<", since p has run to the end of the text by now.
    if (!*p) return Refuse(m_pPos, "Tag not closed.");

    // The path's length is taken before "." and the name are added, so EndTag's resize removes
    // both. With the path "Root" and the name "cam" it is 4; the path grows to "Root.cam" and is
    // later cut back to 4.
    SFrame frame{m_Path.size(), name, nameLength, inObject, nullptr, nullptr, false};
    // Flat entries stand directly inside the root element.
    if (!inObject && m_Stack.size() == 1 && nameLength == sizeof(kEntryName) - 1 && std::strncmp(name, kEntryName, nameLength) == 0 &&
        StartsWithIgnoringCase(m_Stack[0].name, m_Stack[0].nameLength, m_Root) && m_Stack[0].nameLength == m_Root.GetLength())
        frame.hasKey = ReadKeyAttribute(rest, p, m_EntryKey);
    if (!m_Stack.empty()) m_Path += '.';
    m_Path.append(name, nameLength);
    m_Stack.push_back(frame);
    m_pPos = p + 1;
    return true;
}

// Closes the innermost element if the tag at m_pPos names it, ignoring ASCII case. The stack must
// not be empty. An object is built before the path is cut back, because FinishObject takes its key
// from the path.
bool CVxStorageXMLFile::CParser::EndTag() {
    const SFrame& frame = m_Stack.back();
    const char* p = m_pPos + 2;  // past "</"
    for (u32 i = 0; i < frame.nameLength; ++i, ++p)
        if (!*p || VxToUpperAscii(*p) != VxToUpperAscii(frame.name[i])) return Refuse(m_pPos, "End tag does not match the element.");
    while (IsBlank(*p)) ++p;
    // Refuses longer names as well: for the element "cam" an end tag of "camera" matches three
    // letters and then shows an "e" here.
    if (*p != '>') return Refuse(m_pPos, "End tag does not match the element.");
    if (frame.factory && !FinishObject(frame, m_pPos)) return Refuse(frame.contentStart, "Object cannot be read.");
    m_Path.resize(frame.pathLength);
    // frame refers into the stack and must not be used after this.
    m_Stack.pop_back();
    m_pPos = p + 1;
    return true;
}

// Makes an entry of the text between start and end for the innermost element. The key is the flat
// entry's attribute or else the path without the root, so "Root.cam.gain" is stored as "cam.gain".
// Values outside the root or directly in it are skipped without an error.
bool CVxStorageXMLFile::CParser::StoreValue(const char* start, const char* end) {
    const SFrame& frame = m_Stack.back();
    if (frame.inObject) return true;
    CVxString key;
    if (frame.hasKey) {
        // Tested before the cast to u32, which would cut a larger size.
        if (m_EntryKey.size() > CVxString::kMaxLength) return Refuse(start, "Key too long.");
        key = CVxString(m_EntryKey.c_str(), u32(m_EntryKey.size())).UnescapeXML();
    } else {
        // The size test also keeps the index used for the "." inside the path.
        if (!StartsWithIgnoringCase(m_Path.data(), m_Path.size(), m_Root) || m_Path.size() <= m_Root.GetLength() ||
            m_Path[m_Root.GetLength()] != '.')
            return true;
        if (m_Path.size() - m_Root.GetLength() - 1 > CVxString::kMaxLength) return Refuse(start, "Key too long.");
        key.Assign(m_Path.data() + m_Root.GetLength() + 1, u32(m_Path.size() - m_Root.GetLength() - 1));
    }
    if (u64(end - start) > CVxString::kMaxLength) return Refuse(start, "Value too long.");
    CVxString text(start, u32(end - start));
    // Most values hold no entity; skip the copy for them.
    if (std::memchr(start, '&', size_t(end - start))) text = text.UnescapeXML();
    CVxValue* value = new CVxValue(CVxString(), text);
    // Must be computed before the key is moved into the entry.
    const u32 nameKey = key.GetCRC32(true);
    m_Values.push_back(SEntry{nameKey, std::move(key), value});
    return true;
}

// Gives the element's inner text, from its first child up to its end tag, to the factory as a
// separate document. An object outside the root is dropped before the factory is called, and a
// factory that returns null adds nothing; neither is an error.
bool CVxStorageXMLFile::CParser::FinishObject(const SFrame& frame, const char* endTag) {
    if (!StartsWithIgnoringCase(m_Path.data(), m_Path.size(), m_Root) || m_Path.size() <= m_Root.GetLength() ||
        m_Path[m_Root.GetLength()] != '.')
        return true;
    CVxString text(kDeclaration);
    text.Append(frame.contentStart, u32(endTag - frame.contentStart));
    CVxXMLFile reader;
    if (!reader.Open(text, false)) return false;
    IVxXMLObject* object = nullptr;
    try {
        // Only a parse error becomes a refusal here. Other exceptions pass on, and ParseDocument
        // handles a failed allocation.
        object = frame.factory->CreateFromXML(reader);
    } catch (const CVxXMLParseError&) {
        return false;
    }
    if (object) {
        CVxString key(m_Path.data() + m_Root.GetLength() + 1, u32(m_Path.size() - m_Root.GetLength() - 1));
        m_Objects.push_back(SObject{key, object});
    }
    return true;
}

// Walks the document with m_Stack in place of recursion. Each round of the inner loop opens one
// element, then either goes on to its first child or closes elements until a sibling starts. For a
// root that holds b and c the rounds are: open the root; open b, close b, find c; open c, close c,
// close the root.
bool CVxStorageXMLFile::CParser::Run() {
    for (;;) {
        // Top level: only elements, blanks and skipped constructs.
        m_pPos = SkipBlanks(m_pPos);
        // No element is open here, so this is the regular end of a document, also of an empty one.
        if (!*m_pPos) return true;
        if (m_pPos[0] != '<') return Refuse(m_pPos, "Element expected.");
        if (m_pPos[1] == '/') return Refuse(m_pPos, "End tag without an element.");
        // One top-level element, its descendants walked without recursion.
        for (;;) {
            if (!StartTag()) return false;
            m_pPos = SkipBlanks(m_pPos);
            SFrame& frame = m_Stack.back();
            if (*m_pPos == '<' && m_pPos[1] != '/') {
                // Factories are asked only for an element that has a child and lies in no object
                // yet. An element with plain text is therefore stored as a value even if its name
                // has a factory, and the outermost object takes its whole branch.
                if (!frame.inObject && !m_Factories.IsEmpty()) {
                    frame.factory = m_Factories.Find(CVxString(frame.name, frame.nameLength));
                    if (frame.factory) {
                        // StartTag copies this to the descendants, which keeps them from being
                        // stored or matched with factories.
                        frame.inObject = true;
                        frame.contentStart = m_pPos;
                    }
                }
                continue;  // the first child
            }
            // Anything but a tag is a value. An element with nothing between its tags skips this
            // and stores nothing, while an empty pair of quotes stores an empty value.
            if (*m_pPos != '<') {
                const char* start;
                const char* end;
                // A quoted value keeps its outer blanks and may hold "<". An unquoted one has lost
                // its leading blanks already and runs up to the next "<", including the blanks
                // before it.
                if (*m_pPos == '"') {
                    start = ++m_pPos;
                    while (*m_pPos && *m_pPos != '"') ++m_pPos;
                    if (!*m_pPos) return Refuse(start - 1, "Value not closed.");
                    end = m_pPos++;
                    m_pPos = SkipBlanks(m_pPos);
                } else {
                    start = m_pPos;
                    while (*m_pPos && *m_pPos != '<') ++m_pPos;
                    if (!*m_pPos) return Refuse(start, "Value not closed.");
                    end = m_pPos;
                }
                if (!StoreValue(start, end)) return false;
                // An element holds either a value or children, so a child that follows a value is
                // refused here.
                if (m_pPos[0] != '<' || m_pPos[1] != '/') return Refuse(m_pPos, "End tag expected after the value.");
            }
            // At an end tag: close elements until a sibling starts or the
            // top-level element is done.
            bool sibling = false;
            while (!m_Stack.empty()) {
                if (m_pPos[0] == '<' && m_pPos[1] == '/') {
                    if (!EndTag()) return false;
                    if (!m_Stack.empty()) m_pPos = SkipBlanks(m_pPos);
                    continue;
                }
                if (*m_pPos == '<') {
                    sibling = true;
                    break;
                }
                return Refuse(m_pPos, *m_pPos ? "Element or end tag expected." : "Element not closed.");
            }
            if (!sibling) break;
        }
    }
}

// ---- the store ----

CVxStorageXMLFile::CVxStorageXMLFile(const CVxString& path, const CVxString& rootName, bool keepEmptyValues)
    : m_Path(path),
      m_pTarget(nullptr),
      m_RootName(rootName),
      m_bKeepEmptyValues(keepEmptyValues),
      m_pValues(new CVxDeletingIndex<CVxValue>(128)),
      m_Objects(128),
      m_Factories(128) {
    AppendClassId(GetClassTypeId());
    // An empty path is allowed: such a store works in memory, and Load and Save refuse when they
    // find it.
    if (!m_Path.IsEmpty()) m_Path.NormalizePath();
}

// The target string is kept by pointer, read by Load and overwritten by Save, so it must exist
// whenever either is called.
CVxStorageXMLFile::CVxStorageXMLFile(CVxString* target, const CVxString& rootName, bool keepEmptyValues)
    : m_pTarget(target),
      m_RootName(rootName),
      m_bKeepEmptyValues(keepEmptyValues),
      m_pValues(new CVxDeletingIndex<CVxValue>(128)),
      m_Objects(128),
      m_Factories(128) {
    AppendClassId(GetClassTypeId());
}

// The index deletes its values itself, while each object has to be released one by one. Factories
// are not released here.
CVxStorageXMLFile::~CVxStorageXMLFile() {
    delete m_pValues;
    for (u32 i = 0; i < m_Objects.GetCount(); ++i)
        if (IVxXMLObject* o = m_Objects.GetValue(i)) o->Release();
}

// Factories matter only while a document is parsed, so a new one changes nothing that is already
// loaded. They are matched by the element name alone, not by its path.
void CVxStorageXMLFile::SetXMLObjectFactory(const CVxString& elementName, IVxXMLObjectFactory* factory) {
    CVxMutexLock lock(m_Lock);
    m_Factories.Set(elementName, factory);
}

// A hook for derived stores. It is called with m_Lock held, after the value was written: with true
// by the setters, with false by a get-or-add that added or rewrote a value.
void CVxStorageXMLFile::OnValueChanged(const CVxString&, CVxValue&, bool) {}

// ---- typed operations ----

#define VX_STORAGE_GET(Type, Name, Getter)                          \
    Type CVxStorageXMLFile::Name(const CVxString& name, Type def) { \
        CVxMutexLock lock(m_Lock);                                  \
        const CVxValue* v = m_pValues->Find(name);                  \
        return v ? v->Getter(def) : def;                            \
    }

// An absent name gives the default and, unlike in the get-or-add operations, is not added. For a
// present value the default goes to the value's own getter.
VX_STORAGE_GET(u32, GetUInt, GetUInt)
VX_STORAGE_GET(i32, GetInt, GetInt)
VX_STORAGE_GET(u8, GetByte, GetByte)
VX_STORAGE_GET(f64, GetDouble, GetDouble)
VX_STORAGE_GET(bool, GetBool, GetBool)
VX_STORAGE_GET(u64, GetUInt64, GetUInt64)
VX_STORAGE_GET(u32, GetColor, GetColor)
#undef VX_STORAGE_GET

CVxString CVxStorageXMLFile::GetString(const CVxString& name, const CVxString& def) {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_pValues->Find(name);
    // Returned by value, so the caller holds nothing that points into the store once the lock is
    // gone.
    return v ? v->GetString() : def;
}

SVxPoint CVxStorageXMLFile::GetPoint(const CVxString& name, const SVxPoint& def) {
    CVxMutexLock lock(m_Lock);
    SVxPoint out = def;
    if (const CVxValue* v = m_pValues->Find(name)) v->GetPoint(out, def);
    return out;
}

CVxRect CVxStorageXMLFile::GetRect(const CVxString& name, const CVxRect& def) {
    CVxMutexLock lock(m_Lock);
    CVxRect out = def;
    if (const CVxValue* v = m_pValues->Find(name)) v->GetRect(out, def);
    return out;
}

CVxTimeCode CVxStorageXMLFile::GetTimeCode(const CVxString& name, const CVxTimeCode& def) {
    CVxMutexLock lock(m_Lock);
    CVxTimeCode out = def;
    if (const CVxValue* v = m_pValues->Find(name)) v->GetTimeCode(out, def);
    return out;
}

// Get-or-add: read(value, out) -> whether the text read (out may hold the
// components read before a failure); write(value, result) writes the type's
// form. An absent key is added with the default; an unreadable value is
// rewritten with the result.
template <class T, class Read, class Write>
static T GetOrAddValue(CVxDeletingIndex<CVxValue>& values, const CVxString& name, const T& def, Read read, Write write, bool& changed,
                       CVxValue*& changedValue) {
    // Cleared first, because the caller notifies by this flag and the path without a change
    // returns early.
    changed = false;
    CVxValue* v = values.Find(name);
    if (!v) {
        v = new CVxValue(CVxString());
        write(*v, def);
        // If the index refuses the name it has not taken the value, so it is deleted here and no
        // change is reported.
        if (!values.Set(name, v)) {
            delete v;
            return def;
        }
        changed = true;
        changedValue = v;
        return def;
    }
    // Starting from the default fills what a failed read leaves open. If the default is (1, 2) and
    // read sets x to 5 before it fails, the result is (5, 2), and that is also written back.
    T out = def;
    if (read(*v, out)) return out;
    write(*v, out);
    changed = true;
    changedValue = v;
    return out;
}

#define VX_STORAGE_GET_OR_ADD(Type, ArgType, Name, WriteBody, ...)                           \
    Type CVxStorageXMLFile::Name(const CVxString& name, ArgType def) {                       \
        CVxMutexLock lock(m_Lock);                                                           \
        bool changed = false;                                                                \
        CVxValue* value = nullptr;                                                           \
        Type result = GetOrAddValue<Type>(                                                   \
            *m_pValues, name, def, [](const CVxValue& v, Type& out) -> bool { __VA_ARGS__ }, \
            [](CVxValue& v, const Type& in) { WriteBody; }, changed, value);                 \
        if (changed) OnValueChanged(name, *value, false);                                    \
        return result;                                                                       \
    }

// Reading goes by the value's text, whichever setter wrote it. GetOrAddString's read always
// succeeds, so a present string is never rewritten.
VX_STORAGE_GET_OR_ADD(u32, u32, GetOrAddUInt, v.SetUInt(in), return v.GetString().ToNumber(out);)
VX_STORAGE_GET_OR_ADD(i32, i32, GetOrAddInt, v.SetInt(in), return v.GetString().ToNumber(out);)
VX_STORAGE_GET_OR_ADD(u8, u8, GetOrAddByte, v.SetByte(in), return v.GetString().ToNumber(out, u8(0), u8(255));)
// A present double reads through its five-decimal text.
VX_STORAGE_GET_OR_ADD(f64, f64, GetOrAddDouble, v.SetDouble(in), return v.GetString().ToNumber(out);)
VX_STORAGE_GET_OR_ADD(bool, bool, GetOrAddBool, v.SetBool(in), u8 b = 0; if (!v.GetString().ToBool(b)) return false; out = b != 0;
                      return true;)
VX_STORAGE_GET_OR_ADD(u64, u64, GetOrAddUInt64, v.SetUInt64(in), return v.GetString().ToNumber(out);)
VX_STORAGE_GET_OR_ADD(u32, u32, GetOrAddColor, v.SetColor(in), return v.GetString().ToColor(out);)
VX_STORAGE_GET_OR_ADD(CVxString, const CVxString&, GetOrAddString, v.SetString(in), out = v.GetString(); return true;)
VX_STORAGE_GET_OR_ADD(SVxPoint, const SVxPoint&, GetOrAddPoint, v.SetPoint(in), return v.GetString().ToPoint(out.x, out.y);)
VX_STORAGE_GET_OR_ADD(CVxRect, const CVxRect&, GetOrAddRect, v.SetRect(in),
                      return v.GetString().ToRect(out.left, out.top, out.right, out.bottom);)
VX_STORAGE_GET_OR_ADD(CVxTimeCode, const CVxTimeCode&, GetOrAddTimeCode, v.SetTimeCode(in), CVxTimeCode fallback = out;
                      return v.GetTimeCode(out, fallback);)
#undef VX_STORAGE_GET_OR_ADD

u32 CVxStorageXMLFile::GetBinarySize(const CVxString& name) {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_pValues->Find(name);
    return v ? v->GetBinarySize() : 0;
}

// An absent name is no error: the buffer is filled with the fill byte and the result is true. A
// caller who must know whether the name exists has to ask FindValue.
bool CVxStorageXMLFile::GetBinary(const CVxString& name, void* buffer, u32 size, u8 fill) {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_pValues->Find(name);
    if (v) return v->GetBinary(buffer, size, fill);
    if (buffer && size) std::memset(buffer, fill, size);
    return true;
}

// Set: apply(value) writes the new form into an existing or a new value.
#define VX_STORAGE_SET(ArgType, Name, Apply)                          \
    void CVxStorageXMLFile::Name(const CVxString& name, ArgType in) { \
        CVxMutexLock lock(m_Lock);                                    \
        CVxValue* v = m_pValues->Find(name);                          \
        if (!v) {                                                     \
            v = new CVxValue(CVxString());                            \
            v->Apply;                                                 \
            if (!m_pValues->Set(name, v)) {                           \
                delete v;                                             \
                return;                                               \
            }                                                         \
        } else {                                                      \
            v->Apply;                                                 \
        }                                                             \
        OnValueChanged(name, *v, true);                               \
    }

// An existing value is changed in place, so pointers to it stay good; a new one is filled before
// it enters the index. When the index refuses the name, nothing is stored and nobody is notified.
// The notification comes last so that an override sees the new value.
VX_STORAGE_SET(const CVxTimeCode&, SetTimeCode, SetTimeCode(in))
VX_STORAGE_SET(const CVxRect&, SetRect, SetRect(in))
VX_STORAGE_SET(const SVxPoint&, SetPoint, SetPoint(in))
VX_STORAGE_SET(const CVxString&, SetString, SetString(in))
VX_STORAGE_SET(u64, SetUInt64, SetUInt64(in))
VX_STORAGE_SET(bool, SetBool, SetBool(in))
VX_STORAGE_SET(f64, SetDouble, SetDouble(in))
VX_STORAGE_SET(u8, SetByte, SetByte(in))
VX_STORAGE_SET(i32, SetInt, SetInt(in))
VX_STORAGE_SET(u32, SetUInt, SetUInt(in))
VX_STORAGE_SET(u32, SetColor, SetColor(in))
#undef VX_STORAGE_SET

void CVxStorageXMLFile::SetBinary(const CVxString& name, const void* bytes, u32 count) {
    // The same steps as in the macro setters, written out because the bytes come with a count.
    CVxMutexLock lock(m_Lock);
    CVxValue* v = m_pValues->Find(name);
    if (!v) {
        v = new CVxValue(CVxString(), bytes, count);
        if (!m_pValues->Set(name, v)) {
            delete v;
            return;
        }
    } else {
        v->SetBinary(bytes, count);
    }
    OnValueChanged(name, *v, true);
}

void CVxStorageXMLFile::SetValue(const CVxString& name, const CVxValue& value) {
    CVxMutexLock lock(m_Lock);
    CVxValue* v = m_pValues->Find(name);
    if (!v) {
        v = new CVxValue(CVxString(), value);
        if (!m_pValues->Set(name, v)) {
            delete v;
            return;
        }
    } else {
        v->SetValue(value);
    }
    OnValueChanged(name, *v, true);
}

// ---- enumeration and objects (unlocked) ----

u32 CVxStorageXMLFile::GetCount() { return m_pValues->GetCount(); }
// The pointer leads into the store and ends with the value, at the latest when a load replaces the
// index. With several threads the caller must keep others from changing the store while using it.
const CVxValue* CVxStorageXMLFile::FindValueConst(const CVxString& name) { return m_pValues->Find(name); }
CVxValue* CVxStorageXMLFile::FindValue(const CVxString& name) { return m_pValues->Find(name); }
const CVxValue* CVxStorageXMLFile::GetValueAtConst(u32 index) { return m_pValues->GetValue(index); }
CVxValue* CVxStorageXMLFile::GetValueAt(u32 index) { return m_pValues->GetValue(index); }
CVxValue* CVxStorageXMLFile::DetachValueAt(u32 index) { return m_pValues->RemoveAt(index); }
// Only the values go; XML objects and factories stay.
void CVxStorageXMLFile::RemoveAll() { m_pValues->RemoveAll(); }

// Points at the key inside the index, so it lasts no longer than the entry. The range test comes
// first because GetKey yields a reference and could not report a missing entry.
const CVxString* CVxStorageXMLFile::GetNameAt(u32 index) { return index < m_pValues->GetCount() ? &m_pValues->GetKey(index) : nullptr; }

const IVxXMLObject* CVxStorageXMLFile::FindXMLObjectConst(const CVxString& name) { return m_Objects.Find(name); }
IVxXMLObject* CVxStorageXMLFile::FindXMLObject(const CVxString& name) { return m_Objects.Find(name); }

// On success the store takes over the object and releases the one it replaces. On false the object
// still belongs to the caller.
bool CVxStorageXMLFile::SetXMLObject(const CVxString& name, IVxXMLObject* object) {
    IVxXMLObject* old = m_Objects.Find(name);
    if (!m_Objects.Set(name, object)) return false;
    // Setting the same object again must not release it, since the index still holds it.
    if (old && old != object) old->Release();
    return true;
}

// The store does not release the object, so that duty passes to the caller.
IVxXMLObject* CVxStorageXMLFile::DetachXMLObject(const CVxString& name) { return m_Objects.Remove(name); }

// ---- Load ----

bool CVxStorageXMLFile::ParseDocument(const char* text, u64 length) {
    (void)length;
    // A fresh index rather than the current one, so names missing from the new document are gone
    // after a successful load.
    CVxDeletingIndex<CVxValue>* values = new CVxDeletingIndex<CVxValue>(128);
    std::vector<CParser::SEntry> entries;
    std::vector<CParser::SObject> objects;
    bool ok = false;
    try {
        CParser parser(text, m_RootName, m_Factories, entries, objects);
        ok = parser.Run();
        // Done while the text is at hand, because line and column are counted from it.
        if (!ok) Refuse(parser.GetFailure() ? parser.GetFailure() : "Document cannot be read.", text, parser.GetFailurePosition());
        if (ok) {
            // Entered in name-key order, so every entry lands at the end of
            // the index instead of shifting it; the stable order keeps the
            // later of two equal keys.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const CParser::SEntry& a, const CParser::SEntry& b) { return a.nameKey < b.nameKey; });
            for (CParser::SEntry& e : entries) {
                CVxValue* v = e.value;
                // Cleared before Set, so that the cleanup below cannot delete a value that the
                // index holds or that was deleted after a refusal.
                e.value = nullptr;
                if (!values->Set(e.key, v)) {
                    delete v;
                    ok = false;
                    Refuse("Entry cannot be stored.");
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        Refuse("Out of memory.");
    }
    // Does nothing after a success, when all pointers are null; otherwise it deletes the values
    // that never reached the index.
    for (CParser::SEntry& e : entries) delete e.value;
    if (!ok) {
        delete values;
        for (CParser::SObject& o : objects) o.object->Release();
        return false;
    }
    // Swap only on success, so a broken file leaves the store as it was.
    delete m_pValues;
    m_pValues = values;
    // Objects are merged, not swapped: one with the same key is replaced and the others stay. An
    // object whose key is refused is released, and the load still succeeds.
    for (CParser::SObject& o : objects)
        if (!SetXMLObject(o.key, o.object)) o.object->Release();
    return true;
}

// The thread's last read error: the message, and where the format has a
// place for it, its line and column and the rest of the offending line.
void CVxStorageXMLFile::Refuse(const char* message, const char* text, const char* at) const {
    const CVxString file = m_pTarget ? CVxString() : m_Path;
    // Line and column 0 mean that no position is known, as real ones count from 1.
    if (!text || !at) return CVxError::SetLastReadError(message, file, 0, 0, CVxString());
    u32 line = 1, column = 1;
    for (const char* p = text; p < at; ++p) {
        if (*p == '\n' || (*p == '\r' && p[1] != '\n')) {
            ++line;
            column = 1;
        } else if (*p != '\r') {
            // Columns count bytes, so a two-byte UTF-8 letter adds 2.
            ++column;
        }
    }
    // The excerpt ends after 40 bytes at the latest, so a document on one long line does not land
    // whole in the error.
    u32 n = 0;
    while (n < 40 && at[n] && at[n] != '\n' && at[n] != '\r') ++n;
    CVxError::SetLastReadError(message, file, line, column, CVxString(at, n));
}

bool CVxStorageXMLFile::LoadFromText(const char* text, u64 length) {
    CVxError::ClearLastReadError();
    // Refuse returns nothing; the comma operator supplies the false.
    if (!text) return Refuse("No text."), false;
    // length is both input and result here. The input is passed by value, so writing the result
    // cannot disturb the scan.
    if (!TextLength(text, length, length)) return Refuse("Data after a zero byte."), false;
    if (length > kMaxFileSize) return Refuse("Document too large."), false;
    // The parser needs a closing zero, which the caller's text need not have. The copy is made
    // after the size test and before the lock is taken.
    std::string copy(text, size_t(length));
    CVxMutexLock lock(m_Lock);
    return ParseDocument(copy.c_str(), length);
}

bool CVxStorageXMLFile::Load() {
    CVxError::ClearLastReadError();
    CVxMutexLock lock(m_Lock);
    // Parsed in place without a copy, so nobody may change the target string during the load.
    if (m_pTarget) return ParseDocument(m_pTarget->GetText(), m_pTarget->GetLength());
    if (m_Path.IsEmpty()) return Refuse("No file name."), false;
    u64 size = 0;
    const std::unique_ptr<char[]> buffer = VxReadDocumentFile(m_Path.GetText(), kMaxFileSize, size);
    if (!buffer) return Refuse("File cannot be read."), false;
    u64 length = 0;
    if (!TextLength(buffer.get(), size, length)) return Refuse("Data after a zero byte."), false;
    return ParseDocument(buffer.get(), length);
}

// ---- Save ----

namespace {

// One element of the document being built. It owns its children.
struct SNode {
    CVxString name;
    u32 nameKey = 0;
    // The value's position in m_pValues, or -1 for none; i64 holds every u32 index beside the -1.
    i64 valueIndex = -1;
    // Borrowed from m_Objects: the tree never releases it.
    IVxXMLObject* object = nullptr;
    // Ascending name key, equal keys in insertion order: the unsorted order.
    std::multimap<u32, SNode*> children;

    // Recursive, which is fine because nodes are added only down to kMaxSavedDepth.
    ~SNode() {
        for (auto& c : children) delete c.second;
    }

    // Equal name keys do not prove equal names, so each candidate's name is compared too. Case is
    // ignored here; BuildDocument checks the exact spelling itself.
    SNode* Find(const CVxString& childName, u32 key) const {
        auto range = children.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->name.Compare(childName, 1) == 0) return it->second;
        return nullptr;
    }

    // Does not look for a child of that name; callers must have tried Find, or two elements of one
    // name would arise.
    SNode* Add(const CVxString& childName, u32 key) {
        SNode* n = new SNode;
        n->name = childName;
        n->nameKey = key;
        children.emplace(key, n);
        return n;
    }
};

// Uses the character tests of StartTag, so a name accepted here can be read back.
bool IsElementName(const char* p, u32 length) {
    if (length == 0 || !IsNameStart(p[0])) return false;
    for (u32 i = 1; i < length; ++i)
        if (!IsNameChar(p[i])) return false;
    return true;
}

// The segments of a key that nested elements can spell as it is, or false.
bool SplitPlainKey(const CVxString& key, u32 maxDepth, std::vector<CVxString>& segments) {
    segments.clear();
    const char* p = key.GetText();
    const u32 n = key.GetLength();
    u32 start = 0;
    // Runs to n inclusive, so that the last segment is closed like the others. "cam.gain" gives
    // "cam" and "gain", while "cam..gain", ".gain" and an empty key contain an empty segment and
    // give false.
    for (u32 i = 0; i <= n; ++i) {
        if (i < n && p[i] != '.') continue;
        // A key with more than maxDepth segments is refused as well and so becomes a flat entry.
        if (!IsElementName(p + start, i - start) || segments.size() >= maxDepth) return false;
        segments.emplace_back(p + start, i - start);
        start = i + 1;
    }
    return !segments.empty();
}

void AppendIndent(CVxString& out, u32 indent) {
    for (u32 i = 0; i < indent; ++i) out += ' ';
}

std::vector<SNode*> OrderedChildren(const SNode& node, bool sorted) {
    std::vector<SNode*> list;
    list.reserve(node.children.size());
    for (auto& c : node.children) list.push_back(c.second);
    if (sorted)
        std::stable_sort(list.begin(), list.end(), [](const SNode* a, const SNode* b) { return a->name.Compare(b->name, 1, true) < 0; });
    return list;
}

}  // namespace

// Places the values in a tree, adds the objects, then writes the tree and after it the flat
// entries. Of the keys "cam.gain" and "my key", the first becomes an element gain inside cam, and
// the second an entry element with the name in its key attribute.
CVxString CVxStorageXMLFile::BuildDocument(bool sorted) {
    // Save calls this with the lock already held, so m_Lock has to be recursive.
    CVxMutexLock lock(m_Lock);
    const u32 count = m_pValues->GetCount();
    SNode root;
    root.name = m_RootName;
    // One state for each value: 0 stands in the tree, 1 is written as a flat entry, 2 is left out.
    std::vector<u8> flat(count, 0);
    std::vector<CVxString> segments;

    for (u32 i = 0; i < count; ++i) {
        const CVxValue* v = m_pValues->GetValue(i);
        if (!m_bKeepEmptyValues && v->GetString().IsEmpty()) {
            flat[i] = 2;  // not written
            continue;
        }
        if (!SplitPlainKey(m_pValues->GetKey(i), kMaxSavedDepth, segments)) {
            flat[i] = 1;
            continue;
        }
        // Walk what exists first: a branch spelled in another case would
        // change the key's spelling on the way back.
        SNode* node = &root;
        // Counts the segments that exist already. Missing ones are added only after the key has
        // proved to be plain, so a key that goes flat leaves no empty elements behind.
        size_t s = 0;
        bool plain = true;
        for (; s < segments.size(); ++s) {
            const u32 key = segments[s].GetCRC32(true);
            SNode* child = node->Find(segments[s], key);
            if (!child) break;
            // With "Cam.gain" in the tree, "cam.zoom" would come back as "Cam.zoom", so it goes
            // flat. A node with a value cannot take children: once "cam" has one, "cam.gain" goes
            // flat too.
            if (child->name.Compare(segments[s], 0) != 0 || child->valueIndex >= 0) {
                plain = false;
                break;
            }
            node = child;
        }
        if (!plain || (s == segments.size())) {
            // A differently spelled branch, a value in the way, or the key is
            // itself a branch of an earlier key.
            flat[i] = 1;
            continue;
        }
        for (; s < segments.size(); ++s) node = node->Add(segments[s], segments[s].GetCRC32(true));
        node->valueIndex = i64(i);
    }
    // A value whose node later became a branch: keep the branch nested and
    // the value flat. (Values in the way are caught above, so this only
    // happens for branches made by later keys.)
    {
        std::vector<SNode*> stack{&root};
        while (!stack.empty()) {
            SNode* n = stack.back();
            stack.pop_back();
            if (n->valueIndex >= 0 && !n->children.empty()) {
                flat[size_t(n->valueIndex)] = 1;
                n->valueIndex = -1;
            }
            for (auto& c : n->children) stack.push_back(c.second);
        }
    }
    // Objects land where their key leads; empty segments are skipped.
    for (u32 i = 0; i < m_Objects.GetCount(); ++i) {
        IVxXMLObject* object = m_Objects.GetValue(i);
        if (!object) continue;
        const CVxString& key = m_Objects.GetKey(i);
        SNode* node = &root;
        u32 start = 0, depth = 0;
        for (u32 k = 0; k <= key.GetLength(); ++k) {
            if (k < key.GetLength() && key.GetText()[k] != '.') continue;
            if (k > start && depth < kMaxSavedDepth) {
                CVxString segment(key.GetText() + start, k - start);
                const u32 nameKey = segment.GetCRC32(true);
                SNode* child = node->Find(segment, nameKey);
                // The object joins an existing branch, found without regard to case, instead of
                // opening a second element of that name.
                node = child ? child : node->Add(segment, nameKey);
                ++depth;
            }
            start = k + 1;
        }
        // The root carries no object: a key such as "." has no segment to follow and is passed
        // over.
        if (node != &root) node->object = object;
    }

    std::vector<u32> flatIndexes;
    for (u32 i = 0; i < count; ++i)
        if (flat[i] == 1) flatIndexes.push_back(i);
    if (sorted)
        std::stable_sort(flatIndexes.begin(), flatIndexes.end(),
                         [this](u32 a, u32 b) { return m_pValues->GetKey(a).Compare(m_pValues->GetKey(b), 1, true) < 0; });

    CVxString out(kDeclaration);
    // With nothing to write the document is the declaration alone, without a root element. The
    // parser accepts that and loads no values.
    if (root.children.empty() && flatIndexes.empty()) return out;

    // Depth is bounded by kMaxSavedDepth, so the writer may recurse.
    struct SWriter {
        CVxDeletingIndex<CVxValue>& values;
        bool sorted;
        CVxString& out;

        void Write(const SNode& node, u32 indent) {
            const char first = node.name.GetAt(0);
            if (first >= '0' && first <= '9') return;
            if (!node.children.empty()) {
                AppendIndent(out, indent);
                out += "<";
                out += node.name;
                out += ">\n";
                for (SNode* c : OrderedChildren(node, sorted)) Write(*c, indent + 2);
                if (node.object) node.object->WriteXML(out, indent + 2);
                AppendIndent(out, indent);
                out += "</";
                out += node.name;
                out += ">\n";
                return;
            }
            if (node.valueIndex >= 0) {
                AppendIndent(out, indent);
                out += "<";
                out += node.name;
                out += ">\"";
                // Matched by UnescapeXML in StoreValue. The quotes around the text keep its
                // leading and trailing blanks when it is read back.
                out += values.GetValue(u32(node.valueIndex))->GetString().EscapeXML();
                out += "\"</";
                out += node.name;
                out += ">\n";
            }
            if (node.object) node.object->WriteXML(out, indent);
        }
    };
    SWriter writer{*m_pValues, sorted, out};
    out += "<";
    out += m_RootName;
    out += ">\n";
    for (SNode* c : OrderedChildren(root, sorted)) writer.Write(*c, 2);
    // These stand directly inside the root, the only place where StartTag looks for a key
    // attribute. A plain key spelled "entry" does not clash with them: it is written without the
    // attribute and read by its path.
    for (u32 i : flatIndexes) {
        out += "  <";
        out += kEntryName;
        out += " key=\"";
        out += m_pValues->GetKey(i).EscapeXML();
        out += "\">\"";
        out += m_pValues->GetValue(i)->GetString().EscapeXML();
        out += "\"</";
        out += kEntryName;
        out += ">\n";
    }
    out += "</";
    out += m_RootName;
    out += ">\n";
    return out;
}

// Writes a new file beside the old one and renames it over that. The rename replaces the name in
// one step, so other processes see the old document or the new one, never a part, and an earlier
// failure leaves the old file as it was.
bool CVxStorageXMLFile::WriteFileAtomically(const CVxString& document) {
    // Shared by all stores of the process, so saves running at once try different names; the
    // process id keeps processes apart.
    static std::atomic<u32> s_uCounter{0};
    const std::string path(m_Path.GetText(), m_Path.GetLength());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[64];
        // Added to the full path, so both files lie in one directory, as rename cannot move
        // between file systems. "a.xml" becomes, for example, "a.xml.tmp123.0".
        std::snprintf(suffix, sizeof(suffix), ".tmp%ld.%u", long(getpid()), s_uCounter.fetch_add(1));
        temp = path + suffix;
        // O_EXCL makes the call fail on an existing file instead of writing into it. Only that
        // failure leads to another name, up to 16 in all.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    const char* p = document.GetText();
    size_t left = document.GetLength();
    while (ok && left) {
        // May take fewer bytes than offered; the loop goes on with the rest and repeats a call
        // that a signal interrupted.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // Keep the permissions of the file being replaced.
    struct stat st;
    // Without an old file stat fails, and the new one keeps the mode it got from open. The mask
    // drops the file type bits.
    if (ok && ::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    // Must come before the rename: otherwise a crash could leave the real name on a file whose
    // data never reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed after an error as well; a failed close counts as a failed save, since it can report a
    // late write error.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    // Covers each failure after the open; the returns further up come before a temporary file
    // exists.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool CVxStorageXMLFile::Save(bool sorted) {
    CVxMutexLock lock(m_Lock);
    CVxString document;
    try {
        // Running out of memory here leaves the file or target string untouched.
        document = BuildDocument(sorted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_pTarget) {
        *m_pTarget = document;
        return true;
    }
    // A store without a path can be filled by LoadFromText or the setters but has nowhere to save
    // to.
    if (m_Path.IsEmpty()) return false;
    return WriteFileAtomically(document);
}

VX_NAMESPACE_END
