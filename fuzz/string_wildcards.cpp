// Wildcard lists and paths: matching must finish quickly on any pattern, and
// path normalisation and path comparison must be stable.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/foundation/strings/VxString.h"

// Splits the input at its first newline, or in the middle without one, into patterns and a name
// that are matched, normalised and compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nl = std::memchr(bytes, '\n', size);
    const size_t cut = nl ? size_t(static_cast<const char*>(nl) - bytes) : size / 2;
    const CVxString patterns(bytes, u32(cut));
    // The byte at the cut is dropped even when it is no newline: five bytes without one give
    // patterns from bytes 0-1 and a name from 3-4.
    const CVxString name(bytes + (cut < size ? cut + 1 : cut), u32(cut < size ? size - cut - 1 : 0));
    (void)name.MatchesWildcards(patterns.GetText());
    if (!name.MatchesWildcards("*") && !name.IsEmpty()) abort();

    CVxString path(name);
    path.NormalizePath();
    if (path.Find('\\') >= 0) abort();
    CVxString again(path);
    again.NormalizePath();
    // Normalising an already normalised path must change nothing.
    if (!(again == path)) abort();
    const int ab = name.Compare(patterns, 2, false);
    const int ba = patterns.Compare(name, 2, false);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) abort();
    return 0;
}
