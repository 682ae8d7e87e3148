// Reads any input as the body of a properties element, then writes what was
// read and reads it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxXMLFile.h"

static CVxPropertyList* Read(const std::string& doc) {
    CVxXMLFile reader;
    if (!reader.OpenText(doc.data(), doc.size())) return nullptr;
    bool isEnd = false;
    reader.NextTag(isEnd);
    if (reader.IsEndOfFile() || isEnd) return nullptr;
    CVxError* error = nullptr;
    CVxPropertyList* list = CVxPropertyList::ReadXML(reader, &error);
    // A refusal says why, in the record and as the last read error; a list
    // read leaves neither.
    if ((list == nullptr) != (error != nullptr) || (list == nullptr) != (CVxError::GetLastReadError() != nullptr)) std::abort();
    delete error;
    return list;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string doc(reinterpret_cast<const char*>(data), size);
    CVxPropertyList* list = nullptr;
    try {
        list = Read(doc);
    } catch (const CVxXMLParseError&) {
        return 0;
    }
    if (!list) return 0;
    CVxString xml("<properties>\n");
    list->WriteXML(xml, 2);
    xml += "</properties>\n";
    CVxPropertyList* back = Read(std::string(xml.GetText(), xml.GetLength()));
    if (!back || back->GetCount() != list->GetCount()) std::abort();
    for (u32 i = 0; i < list->GetCount(); ++i) {
        const CVxValue* v = list->GetValueAt(i);
        if (back->GetString(v->GetName()) != v->GetString()) std::abort();
    }
    CVxString text("{__All} {Src.FrameIndexPadded.4} {Src.FrameNumber+2147483647}");
    struct SNone : IVxPropertyFormatter {
        void FormatProperty(const CVxString&, CVxString&) override {}
    } none;
    (void)CVxPropertyList::ExpandProperties(none, text, *list, 25.0, true);
    delete back;
    delete list;
    return 0;
}
