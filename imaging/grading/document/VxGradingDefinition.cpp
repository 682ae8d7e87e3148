// The grading definition: the document as a <Tintora> text, embedded LUTs
// named by content hash (their bytes travel in the host's blob), and the
// binary "ZRLT" record that points at a camera look LUT inside a file.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/grading/model/detail/VxDocumentReading.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxXMLFile.h"

// Turns a grading document into text and back. Writing prunes references marked as not embedded
// from a temporary copy, fills m_Scratch through WriteDefinition, then keeps the result in
// m_Definition. Reading has two routes: a binary record is resolved to a LUT region of a file and
// becomes a new document, while text is parsed into local objects that reach the CGrading only
// after the whole parse has succeeded. Embedded tables are identified by strings of 32 hash
// characters followed by the filename, and both directions cut these at position 32.
VX_NAMESPACE_BEGIN

namespace Tintora {

using docread::ForEachChild;
using docread::IsTag;

namespace {

// Room for 2048 UTF-16 units and a closing NUL. The path field starts at byte 24 of the record, so
// it ends at byte 24 + 2 * 2049 = 4122.
constexpr u32 kPathUnits = 2049;

// Builds the value byte by byte, lowest byte first, so neither the host's byte order nor the
// alignment of p matters: 02 00 00 00 reads as 2.
u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 ReadU64(const u8* p) { return u64(ReadU32(p)) | u64(ReadU32(p + 4)) << 32; }

// The path field, or false when it has no NUL within its 2049 units.
bool RecordPath(const u8* record, CVxString& out) {
    std::vector<char16_t> units(kPathUnits);
    u32 n = 0;
    for (; n < kPathUnits; ++n) {
        units[n] = char16_t(record[24 + 2 * n] | record[25 + 2 * n] << 8);
        if (units[n] == 0) break;
    }
    // n reaches kPathUnits only when the loop met no NUL. A path whose first unit is NUL passes
    // here as an empty string, which ReadCameraRegion then refuses for itself.
    if (n == kPathUnits) return false;
    out.AssignUTF16(units.data(), n);
    return true;
}

// Writes 16 hash bytes as 32 uppercase hex digits, high half of each byte first, so 0x3A becomes
// "3A". The buffer has no NUL, which is why the length is passed on. The result is compared with
// the start of the entries in the missing list.
CVxString HashText(const u8* hash) {
    static const char kHex[] = "0123456789ABCDEF";
    char text[32];
    for (u32 i = 0; i < 16; ++i) {
        text[2 * i] = kHex[hash[i] >> 4];
        text[2 * i + 1] = kHex[hash[i] & 15];
    }
    return CVxString(text, 32);
}

// Deleter for std::unique_ptr: these objects are given up through Release, not delete, so each
// early return drops exactly the one reference held.
struct SReleaser {
    void operator()(CVxGradingAnimation* a) const { a->Release(); }
    void operator()(IVxShadingMask* m) const { m->Release(); }
};

}  // namespace

// ---- writing ----

u32 CGrading::GetDefinition(const char** text, u32* length, IVxEmbeddingCallback* callback) {
    // References that are not to be embedded are dropped from a copy used
    // only for writing; the live document keeps them.
    std::unique_ptr<CVxGradingAnimation, SReleaser> copy;
    // Pruning applies to the first keyframe only, and only when it has the colour group, because
    // the m_Layout indices used below describe that group's layers.
    if (m_pAnimation && m_pAnimation->GetKeyframeCount() > 0 && m_pAnimation->GetKeyframe(0)->HasKvColorGroup()) {
        UpdateParameterLayout();
        // True only for a layer that carries an "__Embed" value reading as false. A missing layer,
        // a missing value or one that does not read as a bool counts as embedded, so nothing is
        // dropped by accident.
        auto notEmbedded = [](const CVxShaderParamStorage* layer) {
            if (!layer) return false;
            const CVxValue* v = layer->FindValue("__Embed");
            return v && !v->GetBool(true);
        };
        CVxGradingParamStorage* first = m_pAnimation->GetKeyframe(0);
        // Slot 1 is the input LUT layer. Slots 14 and 15 bound the look's layers: the layer at
        // begin belongs to the look, the one at end no longer does.
        const u32 input = m_Layout[1], begin = m_Layout[14], end = m_Layout[15];
        const bool dropInput = input != kNoLayer && notEmbedded(first->GetLayer(input));
        const bool dropLook = begin != kNoLayer && end != kNoLayer && end > begin && notEmbedded(first->GetLayer(begin));
        if (dropInput || dropLook) {
            copy.reset(new CVxGradingAnimation(*m_pAnimation));
            CVxGradingParamStorage* k = copy->GetKeyframe(0);
            // Must come before the first GetLayerForWrite, so that the edits below land in the
            // copy and not in layers shared with the live animation.
            k->MakeUnique();
            if (dropInput) {
                auto* empty = new CVxShaderParamStorage;
                empty->SetEffectName("LUT");
                CVxUndoData* data = empty->GetUndoData();
                // The input layer stays in place and only takes over the state of a fresh LUT
                // layer without a "LUT" value. No layer moves, so begin and end still hold for the
                // look below.
                k->GetLayerForWrite(input)->RestoreUndoData(data);
                data->Release();
                delete empty;
            }
            if (dropLook) {
                CVxShaderParamStorage* b = k->GetLayerForWrite(begin);
                if (b->FindValue("__Preset")) b->SetString("__Preset", CVxString(), CVxString());
                // Removes the same index again and again because later layers move up. With begin
                // 3 and end 7 the loop runs three times at index 4 and takes out the old layers 4,
                // 5 and 6; layer 3 stays with an empty preset and the old layer 7 follows it.
                for (u32 i = end - begin - 1; i > 0; --i) k->RemoveLayer(begin + 1);
            }
        }
    }
    m_Scratch.Clear();
    WriteDefinition(m_Scratch, copy ? *copy : *m_pAnimation, callback);
    m_Definition = m_Scratch;
    m_Scratch.Clear();
    m_dLookTextTime = DBL_MAX;
    // The pointer leads into m_Definition, so it is good only until that string changes, for
    // instance on the next call. Both output pointers may be null; the length is returned in any
    // case.
    if (text) *text = m_Definition.GetText();
    if (length) *length = m_Definition.GetLength();
    return m_Definition.GetLength();
}

void CGrading::WriteDefinition(CVxString& out, CVxGradingAnimation& animation, IVxEmbeddingCallback* callback) {
    out.Append("<Tintora>\n");
    if (!animation.GetName().IsEmpty()) out.Append(VxMakeXMLValueLine("name", 2, animation.GetName().EscapeXML()));
    out.Append(VxMakeXMLValueLine("guid", 2, m_Guid.ToString()));
    out.Append(VxMakeXMLValueLine("version", 2, m_uVersion));
    // Runs before the walks over m_LUTs and m_EmbeddedIds below, so that these see the
    // synchronised lists.
    SyncLUTs(callback);
    animation.WriteKeyframesXML(out, 2);
    // Only tables that the written keyframes name: a reference left out of
    // the text takes its table with it.
    std::vector<CVxString> named;
    for (u32 k = 0; k < animation.GetKeyframeCount(); ++k) {
        const CVxGradingParamStorage& g = *animation.GetKeyframe(k);
        for (u32 i = 0; i < g.GetLayerCount(); ++i)
            if (g.GetLayer(i)->GetEffectName().Compare("LUT", 1) == 0)
                if (const CVxValue* v = g.GetLayer(i)->FindValue("LUT")) named.push_back(v->GetString());
    }
    // A linear search is enough for the few names a grading holds. Names are compared with the
    // same mode, 2, that SetFileParameter uses for full paths.
    auto isNamed = [&named](const CVxString& file) {
        for (const CVxString& n : named)
            if (n.Compare(file, 2) == 0) return true;
        return false;
    };
    // Without a callback the text has to stand alone, so each named table is written out in full.
    // With one, only its hash and filename are written, and a reader needs the shared cache or the
    // host's blob to get the table back.
    if (!callback) {
        for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) {
            if (!isNamed(n->pData->GetFilename())) continue;
            out.Append("  <lut>\n");
            n->pData->WriteSubLUTXML(out, 4);
            out.Append("  </lut>\n");
        }
    } else {
        for (auto* n = m_EmbeddedIds.GetHead(); n; n = n->pNext) {
            const CVxString& id = *n->pData;
            if (!isNamed(id.Mid(32))) continue;
            out.Append("  <embeddedlut>\n");
            out.Append("    <hash>").Append(id.Left(32).EscapeXML()).Append("</hash>\n");
            out.Append("    <filename>").Append(id.Mid(32).EscapeXML()).Append("</filename>\n");
            out.Append("  </embeddedlut>\n");
        }
    }
    // An empty list reads back as the empty list every reader makes.
    if (m_pProperties && m_pProperties->GetCount() != 0) {
        out.Append("  <properties>\n");
        m_pProperties->WriteXML(out, 4);
        out.Append("  </properties>\n");
    }
    out.Append("</Tintora>\n");
}

// ---- reading ----

bool CGrading::IsBinaryRecord(const void* bytes, u32 size) {
    // The size is tested before any byte is read. A record must start with "ZRLT" and hold version
    // 2 in the next four bytes; any other version is treated as not being a record.
    if (!bytes || size < kBinaryRecordSize) return false;
    const u8* p = static_cast<const u8*>(bytes);
    return std::memcmp(p, "ZRLT", 4) == 0 && ReadU32(p + 4) == 2;
}

// Only decodes the field: the file is not opened and need not exist.
bool CGrading::GetBinaryRecordPath(const void* bytes, u32 size, CVxString& out) {
    if (!IsBinaryRecord(bytes, size)) return false;
    return RecordPath(static_cast<const u8*>(bytes), out);
}

// Record fields used here: region size at byte 8, 64-bit file offset at byte 16, path from byte
// 24. On success the caller owns region and frees it with delete[]; on failure region is null,
// though size may still hold the number from the record.
bool CGrading::ReadCameraRegion(const u8* record, u8*& region, u64& size) {
    region = nullptr;
    size = ReadU32(record + 8);
    const u64 offset = ReadU64(record + 16);
    CVxString path;
    if (!RecordPath(record, path) || path.IsEmpty()) return false;
    if (size == 0 || size > kMaxCameraLUTSize) return false;
    const CVxString native = VxToNativePath(path);
    struct stat st;
    // Tested before opening, because a directory, device or pipe could otherwise be opened, and
    // opening a pipe can block.
    if (::stat(native.GetText(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    CVxFile file;
    if (!file.Open(native, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) return false;
    // The range test subtracts instead of adding, since offset + size could wrap for a huge 64-bit
    // offset. The first half keeps the subtraction from going below zero: with a file of 1000
    // bytes, offset 900 and size 200, it finds 200 > 100 and refuses.
    const u64 fileSize = file.QuerySize();
    // Checked against the real size before anything is allocated.
    if (offset > fileSize || size > fileSize - offset) return false;
    if (file.Seek(offset) != offset) return false;
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size_t(size)]);
    // A short read counts as failure, and the unique_ptr then frees the buffer. The cast to u32
    // loses nothing, as size came from a 32-bit field.
    if (!bytes || file.Read(bytes.get(), u32(size)) != size) return false;
    region = bytes.release();
    return true;
}

CGrading* CGrading::ReadBinaryRecord(const u8* record) {
    const u32 cacheId = ReadU32(record + 12);
    const CVxString key = CVxString::FromUInt32(cacheId);
    // A cache id of 0 means the record has none: it is neither looked up here nor registered at
    // the end. On a hit the table is written back to a VTX3 image, so that it takes the same way
    // through CreateFromLUTData as a fresh one, and the file is not touched.
    if (cacheId != 0) {
        CVx3DLUT cached;
        if (CVx3DLUT::AcquireShared(cached, key) && !cached.IsEmpty()) {
            std::vector<u8> image(cached.GetVTX3Size());
            cached.WriteVTX3(image.data());
            return CreateFromLUTData(image.data(), u32(image.size()), CVxString());
        }
    }
    u8* region = nullptr;
    u64 size = 0;
    // A record whose file cannot be read gives no document: an empty one
    // would silently replace the user's grading.
    if (!ReadCameraRegion(record, region, size)) return nullptr;
    // Takes ownership at once, so that the region is freed on every return below. The same holds
    // for ownedImage, as CreateFromLUTData does not take the image over.
    std::unique_ptr<u8[]> owned(region);
    u8* image = nullptr;
    u32 imageSize = 0;
    if (!CameraLUTToVTX3(region, u32(size), &image, &imageSize)) return nullptr;
    std::unique_ptr<u8[]> ownedImage(image);
    CGrading* g = CreateFromLUTData(image, imageSize, CVxString());
    // CreateFromLUTData adds no table of its own when the content is a built-in look, so the list
    // head can be null; then there is nothing to register.
    if (g && cacheId != 0 && g->m_LUTs.GetHead()) CVx3DLUT::RegisterShared(*g->m_LUTs.GetHead()->pData, key);
    return g;
}

// Gives the bare table instead of a document, and the caller owns it. The record's magic and
// version are not looked at here, so callers pass a record that IsBinaryRecord accepts. The cache
// id is not used either: each call reads the file.
CVx3DLUT* CGrading::LoadCameraLUT(const void* record) {
    if (!record) return nullptr;
    u8* region = nullptr;
    u64 size = 0;
    if (!ReadCameraRegion(static_cast<const u8*>(record), region, size)) return nullptr;
    std::unique_ptr<u8[]> owned(region);
    u8* image = nullptr;
    u32 imageSize = 0;
    if (!CameraLUTToVTX3(region, u32(size), &image, &imageSize)) return nullptr;
    std::unique_ptr<u8[]> ownedImage(image);
    auto lut = std::make_unique<CVx3DLUT>();
    if (!lut->LoadFromMemory(image, imageSize, false, 0, false)) return nullptr;
    if (lut->GetFilename().IsEmpty() && lut->GetTitle().IsEmpty()) lut->SetTitle("AMIRA LUT");
    return lut.release();
}

// With existing set, the text is read into that document, and a refused text leaves it as it was,
// because nothing is assigned to it before the parse is complete. Without it a new document is
// returned. Null means refusal, with the reason in the last read error.
CGrading* CGrading::CreateFromDefinition(const void* bytes, u32 size, CGrading* existing, IVxEmbeddingCallback* callback) {
    CVxError::ClearLastReadError();
    if (!bytes) {
        CVxError::SetLastReadError("No definition given", CVxString(), 0, 0, CVxString());
        return nullptr;
    }
    // A record always makes a new document, so it is recognised only when there is none to fill.
    // With an existing one the bytes go to the text parser.
    if (!existing && IsBinaryRecord(bytes, size)) {
        CGrading* g = ReadBinaryRecord(static_cast<const u8*>(bytes));
        if (!g) CVxError::SetLastReadError("The binary grading record is refused", CVxString(), 0, 0, CVxString());
        return g;
    }

    // Two lines go before the caller's text: positions are given in the caller's lines.
    constexpr u32 kPrefixLines = 2;
    CVxString text("<?xml version=\"1.0\" ?>\n\n");
    text.Append(static_cast<const char*>(bytes), size);
    CVxXMLFile r;
    auto refuse = [](const char* message, u32 line, u32 column, const CVxString& offending) {
        CVxError::SetLastReadError(message, CVxString(), line > kPrefixLines ? line - kPrefixLines : 0, column, offending);
        return nullptr;
    };
    if (!r.OpenText(text.GetText(), text.GetLength())) return refuse("The definition text cannot be opened", 0, 0, CVxString());

    // Defaults for elements that are absent or do not parse: version 1 and a newly generated GUID.
    // Neither case refuses the document.
    u32 version = 1;
    CVxGuid guid;
    guid.Generate();
    std::unique_ptr<CVxGradingAnimation, SReleaser> animation(new CVxGradingAnimation);
    animation->ClearForReading();
    std::unique_ptr<CVxPropertyList> properties;
    std::unique_ptr<IVxShadingMask, SReleaser> mask;
    CVxString maskName;
    bool maskSeen = false;
    // These lists own their entries, so tables and ids gathered before a later refusal are freed
    // with them.
    CVxDeletingList<CVx3DLUT> luts;
    CVxDeletingList<CVxString> missing;
    CVxDeletingList<CVxString> embedded;
    bool keyframes = false;

    try {
        bool end = false;
        r.NextTag(end);
        if (r.IsEndOfFile() || end || !IsTag(r, "Tintora"))
            return refuse("The definition's root element is not <Tintora>", r.GetLine(), r.GetColumn(), r.GetTagName());
        bool any = false, ok = true;
        // The first child that failed: what, and where its start tag ended.
        const char* failure = nullptr;
        u32 failLine = 0, failColumn = 0;
        CVxString failTag;
        const bool closed = !ForEachChild(r, [&] {
                                 any = true;
                                 // Position and tag are saved before a handler runs, because the
                                 // handlers move the reader on; a later failure could otherwise
                                 // point behind the element at fault.
                                 const u32 line = r.GetLine(), column = r.GetColumn();
                                 const CVxString tag = r.GetTagName();
                                 // Clearing ok also ends the walk, since ok is what the child
                                 // handler returns. The first failure is therefore the one
                                 // reported.
                                 auto fail = [&](const char* what) {
                                     ok = false;
                                     failure = what;
                                     failLine = line;
                                     failColumn = column;
                                     failTag = tag;
                                 };
                                 if (IsTag(r, "name")) {
                                     animation->SetName(r.GetValue().UnescapeXML());
                                 } else if (IsTag(r, "guid")) {
                                     CVxGuid parsed;
                                     if (parsed.FromString(r.GetValue())) guid = parsed;
                                 } else if (IsTag(r, "version")) {
                                     u32 v = 0;
                                     if (r.GetValue().ToNumber(v)) version = v;
                                 } else if (IsTag(r, "keyframe")) {
                                     CVxError* error = nullptr;
                                     if (!animation->ReadKeyframeXML(r, &error)) fail("A <keyframe> element does not read");
                                     // The detailed error is only freed here; the message given to
                                     // the caller is the one passed to fail.
                                     delete error;
                                     keyframes = keyframes || ok;
                                 } else if (IsTag(r, "lut")) {
                                     CVx3DLUT* lut = CVx3DLUT::ReadSubLUTXML(r);
                                     if (lut)
                                         luts.AddTail(lut);
                                     else
                                         fail("A <lut> element does not read");
                                 } else if (IsTag(r, "embeddedlut")) {
                                     CVxString hash, file;
                                     ForEachChild(r, [&] {
                                         if (IsTag(r, "hash"))
                                             hash = r.GetValue().UnescapeXML();
                                         else if (IsTag(r, "filename"))
                                             file = r.GetValue().UnescapeXML();
                                         return true;
                                     });
                                     // An entry whose hash is not 32 characters long, or that has
                                     // no filename, is passed over without failing the document.
                                     if (hash.GetLength() == 32 && !file.IsEmpty()) {
                                         // The file names the table by its content hash: whatever the cache holds under it.
                                         auto lut = std::make_unique<CVx3DLUT>();
                                         if (CVx3DLUT::AcquireShared(*lut, hash)) {
                                             lut->SetFilename(file);
                                             luts.AddTail(lut.release());
                                             embedded.AddTail(new CVxString(hash + file));
                                         } else {
                                             // Not a failure yet: the entry waits for the blob
                                             // pass after the parse, and if that brings nothing
                                             // the document still loads without this table.
                                             missing.AddTail(new CVxString(hash + file));
                                         }
                                     }
                                 } else if (IsTag(r, "properties")) {
                                     if (properties) {
                                         fail("A second <properties> element");
                                     } else {
                                         CVxError* error = nullptr;
                                         properties.reset(CVxPropertyList::ReadXML(r, &error));
                                         delete error;
                                         if (!properties) fail("The <properties> element does not read");
                                     }
                                 } else if (IsTag(r, "mask")) {
                                     if (maskSeen) {
                                         fail("A second <mask> element");
                                     } else {
                                         maskSeen = true;
                                         ForEachChild(r, [&] {
                                             if (IsTag(r, "data") && !mask) {
                                                 CVxString error;
                                                 mask.reset(IVxShadingMask::poReadXML(r, error));
                                                 // A mask that came with an error message is
                                                 // discarded. The document goes on without a mask,
                                                 // and a later <data> in the same element may still
                                                 // supply one.
                                                 if (mask && !error.IsEmpty()) mask.reset();
                                             } else if (IsTag(r, "name")) {
                                                 maskName = r.GetValue().UnescapeXML();
                                             }
                                             return true;
                                         });
                                     }
                                 }
                                 return ok;
                             }).truncated;
        // Tested before the others: a failed child stops the walk early, and its saved message and
        // position say more than the general ones below.
        if (!ok) return refuse(failure, failLine, failColumn, failTag);
        if (!closed) return refuse("The definition ends inside <Tintora>", r.GetLine(), r.GetColumn(), CVxString());
        if (!any) return refuse("The <Tintora> element is empty", r.GetLine(), r.GetColumn(), CVxString());
        if (!keyframes) return refuse("The definition has no keyframe", r.GetLine(), r.GetColumn(), CVxString());
    } catch (const CVxXMLParseError& e) {
        return refuse(e.GetMessage().GetText(), e.GetLine(), e.GetColumn() + 1, CVxString());
    }

    if (!missing.IsEmpty() && callback) {
        const void* blobPtr = nullptr;
        u32 blobSize = 0;
        if (callback->GetBlob(blobPtr, blobSize) && blobPtr) {
            const u8* blob = static_cast<const u8*>(blobPtr);
            u64 at = 0;
            // Each blob entry is 16 hash bytes, a 4-byte length and the table, so one with length
            // 100 takes 120 bytes. Both length tests compare with what is left, which keeps at
            // from passing blobSize and the subtractions from wrapping. A cut-off entry ends the
            // pass but keeps the tables found so far.
            while (blobSize - at >= 16 && !missing.IsEmpty()) {
                if (blobSize - at < 20) break;
                const u32 length = ReadU32(blob + at + 16);
                if (length > blobSize - at - 20) break;
                const CVxString hex = HashText(blob + at);
                for (auto* n = missing.GetHead(); n; n = n->pNext) {
                    if (!n->pData->StartsWith(hex.GetText(), false)) continue;
                    auto lut = std::make_unique<CVx3DLUT>();
                    if (lut->LoadFromMemory(blob + at + 20, length, false, 0, false)) {
                        lut->SetFilename(n->pData->Mid(32));
                        // Registered under its hash text, so the next definition naming this table
                        // finds it through AcquireShared without the blob.
                        CVx3DLUT::RegisterShared(*lut, hex);
                        luts.AddTail(lut.release());
                        // RemoveAt unlinks the node and hands its string over to embedded. The
                        // loop must leave after this, as n may no longer be followed.
                        embedded.AddTail(missing.RemoveAt(n));
                    }
                    break;
                }
                at += 20 + u64(length);
            }
        }
    }

    // A blob table the LUT reader refused stays missing; its reason is not
    // this read's, which succeeds.
    CVxError::ClearLastReadError();
    // The parse can no longer refuse, so the document is changed only from here on. Tables and ids
    // are added to the lists an existing document already has, while its animation and properties
    // are replaced.
    CGrading* g = existing ? existing : new CGrading;
    g->m_uVersion = version;
    g->m_Guid = guid;
    if (g->m_pAnimation) g->m_pAnimation->Release();
    g->m_pAnimation = animation.release();
    delete g->m_pProperties;
    // A document without <properties> gets an empty list, so m_pProperties is not null after a
    // read.
    g->m_pProperties = properties ? properties.release() : new CVxPropertyList;
    while (CVx3DLUT* lut = luts.RemoveHead()) g->m_LUTs.AddTail(lut);
    while (CVxString* id = embedded.RemoveHead()) g->m_EmbeddedIds.AddTail(id);
    // The cached layer indices belong to the animation just released and would point at wrong
    // layers in the new one.
    g->InvalidateParameterLayout();
    if (mask) {
        (void)maskName;  // masks carry no name of their own here
        CVxGradingAnimation& a = *g->m_pAnimation;
        // The mask is applied only when there is a single keyframe. Every layer gets the same
        // mask, and all after the first are marked as linked.
        if (a.GetKeyframeCount() == 1) {
            CVxGradingParamStorage* k = a.GetKeyframe(0);
            for (u32 i = 0; i < k->GetLayerCount(); ++i) {
                CVxShaderParamStorage* layer = k->GetLayerForWrite(i);
                layer->SetShadingMask(mask.get());
                if (i > 0) layer->SetLinked(true);
            }
        }
    }
    return g;
}

}  // namespace Tintora

VX_NAMESPACE_END
