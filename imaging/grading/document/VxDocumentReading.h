#pragma once
// Pull-loop helpers shared by the document's readers.
#include "imaging/foundation/strings/VxString.h"
#include "imaging/storage/VxXMLFile.h"

namespace Tintora::docread {

inline bool IsTag(CVxXMLFile& r, const char* name) { return r.GetTagName().Compare(name, 1) == 0; }

// Calls f on the start tag of each child of the element whose start tag was
// read last; a child that f leaves unread is skipped whole. f returns false
// to stop. False when the text ends inside the element.
template <class F>
bool ForEachChild(CVxXMLFile& r, F f) {
    const u32 depth = r.GetDepth();
    for (;;) {
        bool end = false;
        r.NextTag(end);
        if (r.IsEndOfFile()) return false;
        if (end) {
            if (r.GetDepth() < depth) return true;
            continue;
        }
        const u32 child = r.GetDepth();
        if (!f()) return true;
        if (r.GetDepth() >= child && !r.SkipElement()) return false;
    }
}

}  // namespace Tintora::docread
