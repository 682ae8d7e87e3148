// A mark-up page laid out and drawn with the fonts and images of the
// resource archive: a title, bold, oblique, a link, a bordered box, a line
// and an image, on 1280 x 720, written as a 32-bit BMP.
#include <cstdio>
#include <memory>
#include <string>

#include "Demo.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxResourceFile.h"

namespace {

// The page is one constant string that is parsed as a whole and then drawn onto a cleared frame
// buffer. The resource archive must be open before that, since it supplies the fonts and images.
// Drawing also reports the area it covered, and the finished rows go straight from the frame
// buffer to the bitmap writer. A missing archive, a failed parse or a failed write ends the
// section with 1.
const char kPage[] =
    "<h1>Tintora text</h1>"
    "<p>Mark-up is laid out in <b>boxes</b> and <i>paragraphs</i>, with runs in regular, <b>bold</b> and <i>oblique</i> "
    "type, <u>underlines</u>, <fg 255,200,80>colours</fg> and <a href=\"https://example.invalid/docs\">links</a> that a host can hit-test."
    "</p><settab 25%><settab 50%>Name<tab>Value<tab>Unit<br>Gain<tab>1.25<tab>stops<br>Lift<tab>0.02<tab>linear</p>"
    "<line over 0 96% 100% 96% 120,160,255>"
    "<textbox position=\"L55% T30% W40% H45%\" border=\"12\" fill=\"40,40,60\" stroke=\"200,200,255\" halign=center valign=center>"
    "<h3>A bordered box</h3>Centred in its area, with an image from the archive: <img src=\"res:_notfound\" align=center></textbox>";

int TextSection() {
    if (!CVxResourceFile::Open(VXDEMO_RESOURCES)) {
        std::printf("no resource archive at %s\n", VXDEMO_RESOURCES);
        return 1;
    }
    constexpr u32 kW = 1280, kH = 720;
    std::unique_ptr<CVxSimpleFrameBuffer> page(CVxSimpleFrameBuffer::Create(kW, kH, 4, false));
    if (!page) return 1;
    // The bitmap writer receives the buffer's rows unconverted, so the pixels must already lie in
    // memory as B, G, R, A.
    page->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    page->Clear(0xFF281E1E);
    CVxTextRenderer r;
    if (!r.Parse(kPage)) {
        std::printf("the page did not parse\n");
        return 1;
    }
    // An inside-out rectangle, with left and top at the largest int and right and bottom at the
    // smallest, so that the first area merged into it by minimum and maximum replaces all four
    // sides. The smallest int is written as a subtraction because 2147483648 doesn't fit an int.
    CVxRect extent(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1);
    // The layout area runs from (40, 30) to (1240, 690), which leaves equal margins on opposite
    // sides.
    r.Draw(*page, CVxRect(40, 30, kW - 40, kH - 30), nullptr, &extent, 0, 0);
    // Makes the page opaque again after drawing, whatever alpha the blending left behind.
    page->SetAlpha(255);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/markup_page.bmp";
    if (!vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return page->GetRowTable()[y]; })) {
        std::printf("could not write %s\n", path.c_str());
        return 1;
    }
    std::printf("mark-up page %ux%u written to %s (drawn extent %d,%d to %d,%d)\n", kW, kH, path.c_str(), extent.left, extent.top,
                extent.right, extent.bottom);
    return 0;
}

}  // namespace

VX_DEMO_SECTION("text", 25, TextSection);
