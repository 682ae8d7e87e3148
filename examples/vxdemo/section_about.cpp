// What the library is and what this build can do.
#include "Demo.h"

static int About() {
    std::printf(
        "A C++20 imaging and colour-grading library: SIMD pixel kernels,\n"
        "frame buffers, file formats and compositing engines.\n");
    return 0;
}
VX_DEMO_SECTION("about", 0, About);
