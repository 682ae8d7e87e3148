// A host of the library: built once as it ships and once with another
// version's namespace, which must not link against this library.
#include <cstdio>

#include "imaging/foundation/maths/VxHalf.h"

int main() {
    const u16 one = FloatToHalf(1.0f);
    std::printf("%04x\n", one);
    return one == 0x3C00 ? 0 : 1;
}
