#pragma once
// Pull-loop helpers shared by the grading readers (layers, gradings,
// keyframes, looks, grading definitions). Internal: not installed.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora::docread {

inline bool IsTag(const CVxXMLFile& r, const char* name) { return r.GetTagName().Compare(name, 1) == 0; }

// What a walk over an element's children met.
struct SChildren {
    u32 count = 0;           // child start tags handed to f
    bool truncated = false;  // the text ended inside the element
};

// Calls f on the start tag of each child of the element whose start tag was
// read last, in document order; a child that f leaves open is skipped whole.
// f returns false to stop (the rest of the element is left unread).
template <class F>
SChildren ForEachChild(CVxXMLFile& r, F f) {
    SChildren met;
    const u32 depth = r.GetDepth();
    for (;;) {
        bool end = false;
        r.NextTag(end);
        if (r.IsEndOfFile()) {
            met.truncated = true;
            return met;
        }
        if (end) {
            if (r.GetDepth() < depth) return met;
            continue;
        }
        ++met.count;
        const u32 child = r.GetDepth();
        if (!f()) return met;
        if (r.GetDepth() >= child && !r.SkipElement()) {
            met.truncated = true;
            return met;
        }
    }
}

}  // namespace Tintora::docread

VX_NAMESPACE_END
