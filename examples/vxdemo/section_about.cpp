// What the library is and what this build can do.
#include "Demo.h"

static int About() {
    std::printf(
        "A C++20 imaging and colour-grading library: SIMD pixel kernels,\n"
        "frame buffers, image and LUT files, gradings, scripts, shader\n"
        "templates and shading masks as data. The compositing engines, mask\n"
        "rasterising and text drawing are not part of this build yet.\n");
    return 0;
}
VX_DEMO_SECTION("about", 0, About);
