#pragma once
// Each capability of the library adds one section to the demonstration:
// a section_<topic>.cpp that registers itself with VX_DEMO_SECTION.
#include <cstdio>
#include <functional>

namespace vxdemo {

using SectionFn = int (*)();  // returns 0 on success

struct Section {
    const char* name;
    int order;  // sections run in ascending order
    SectionFn run;
};

bool RegisterSection(const Section& s);

// A folder for files the demonstration writes (VXDEMO_OUT, else ./vxdemo-out).
const char* OutputFolder();

// A plain 32-bit BMP (BITMAPINFOHEADER, no compression) of w x h B, G, R, A
// pixels; row(y) gives image row y, top first. False on any write error.
bool WriteBmp32(const char* path, unsigned w, unsigned h, const std::function<const void*(unsigned y)>& row);

}  // namespace vxdemo

#define VX_DEMO_SECTION(name, order, fn) static const bool vx_demo_registered_##fn = ::vxdemo::RegisterSection({name, order, fn})
