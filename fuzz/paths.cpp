// Path texts from documents: split, join, absolute tests and the
// contained resolution must hold their invariants for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/files/VxFileFind.h"
#include "imaging/foundation/files/VxPath.h"

namespace {

using vxfuzz::Check;

bool HasDotDotSegment(const CVxString& p) {
    const char* s = p.GetText();
    const u32 n = p.GetLength();
    for (u32 i = 0; i + 1 < n; ++i) {
        if (s[i] == '.' && s[i + 1] == '.' && (i == 0 || s[i - 1] == '/') && (i + 2 == n || s[i + 2] == '/')) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const CVxString path(reinterpret_cast<const char*>(data), u32(size));
    const CVxString native = VxToNativePath(path);

    CVxString drive, folder, name, ext;
    SplitPath(path, &drive, &folder, &name, &ext);
    Check(MakePath(drive, folder, name, ext) == native);
    Check(GetPathFolder(path) + GetPathFileName(path) == native);
    Check(name.Find('/') < 0 && ext.Find('/') < 0);
    (void)GetPathLastComponent(path);
    (void)IsAbsolutePath(path);

    CVxString absolute;
    MakeAbsolutePath(absolute, path, "/base");

    CVxString contained;
    if (ResolveUnderFolder(contained, path, "/lib/luts")) {
        Check(contained.StartsWith("/lib/luts/", true));
        Check(!HasDotDotSegment(contained));
    }

    // First half as a name, second half as a mask.
    const u32 half = path.GetLength() / 2;
    (void)VxMatchFileMask(path.Left(half), path.Mid(half));
    return 0;
}
