// Colour texts: any text either fails cleanly or gives a colour that
// SetColor writes back in a form that reads the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "imaging/foundation/strings/VxString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CVxString text(reinterpret_cast<const char*>(data), u32(size < 4096 ? size : 4096));
    u32 color = 0;
    if (text.ToColor(color)) {
        CVxString written;
        written.SetColor(color);
        u32 again = ~color;
        if (!written.ToColor(again) || again != color) abort();
    }
    f32 rgba[4];
    if (text.ToColorF(rgba))
        for (f32 c : rgba)
            if (std::isnan(c)) abort();
    return 0;
}
