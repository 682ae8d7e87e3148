// Tokens, search and XML escapes on hostile text. The first bytes choose
// separators, quote handling and the escape character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/foundation/strings/VxString.h"

// Uses three leading bytes as settings and the rest as a text that is split, escaped, searched and
// compared. The text itself is const, so steps that modify work on copies. Only the UTF-16 step
// goes back to the whole input, settings included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 8192) return 0;
    const char seps[3] = {char(data[0]), char(data[1] & 0x7F), '\0'};
    const bool quotes = data[2] & 1;
    const char escape = (data[2] & 2) ? '\\' : '\0';
    const CVxString original(reinterpret_cast<const char*>(data + 3), u32(size - 3));

    CVxString rest(original), token;
    // Bounds the loop should TakeToken stop consuming: a 3-byte text allows four tokens and the
    // fifth aborts.
    u32 guard = rest.GetLength() + 1;
    while (rest.TakeToken(seps, token, quotes, escape)) {
        if (token.GetLength() > original.GetLength() || guard-- == 0) abort();
    }
    if (!rest.IsEmpty()) abort();

    const CVxString escaped = original.EscapeXML();
    if (!(escaped.UnescapeXML() == original) || escaped.Find('<') >= 0 || escaped.Find('"') >= 0) abort();
    (void)original.UnescapeXML();

    CVxString replaced(original);
    (void)replaced.Replace(seps, "<>", false);
    (void)original.Find(seps, 0, false);
    (void)original.ReverseFind(seps[0]);
    const CVxString half = original.Mid(original.GetLength() / 2);
    const int ab = original.Compare(half, data[2] % 3, true);
    const int ba = half.Compare(original, data[2] % 3, true);
    // Swapping the operands must flip the sign; the magnitudes may differ.
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) abort();
    // Copying gives the units proper alignment; a 5-byte input yields two units and drops its last
    // byte.
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    CVxString utf16;
    utf16.AssignUTF16(units.data(), u32(size / 2));
    return 0;
}
