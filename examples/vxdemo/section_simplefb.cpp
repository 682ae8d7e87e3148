// A test card drawn on a simple frame buffer: the test pattern, blended
// rectangles and frames, anti-aliased lines and a 2x magnified blit of a
// translucent sprite, written as a 32-bit BMP.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Demo.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxResourceFile.h"
#include "imaging/markup/text/VxStyleManager.h"

namespace {

int SimpleFrameBufferSection() {
    constexpr u32 kW = 640, kH = 360;
    // Double resolution: ordinary sources are blitted magnified 2x.
    CVxSimpleFrameBuffer card(true);
    if (!card.Allocate(kW, kH, 4, false, 0, nullptr)) return 1;
    card.SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    card.FillTestPattern();

    // Translucent bars over the pattern, and their outlines.
    for (u32 i = 0; i < 8; ++i) {
        const u32 alpha = 32 + i * 28;
        const CVxRect bar(20 + 75 * i32(i), 24, 85 + 75 * i32(i), 84);
        card.BlendRect(bar, (alpha << 24) | 0x00FFFFFF, nullptr);
        card.BlendFrame(bar, 0xC0000000, nullptr);
    }
    card.FillRect(CVxRect(20, 300, 620, 340), 0xFF202020, nullptr);
    card.DrawFrame(CVxRect(0, 0, kW, kH), 0xFFFFFFFF, nullptr);

    // A fan of anti-aliased lines of growing width, clipped to a panel.
    const CVxRect panel(20, 100, 300, 290);
    card.BlendRect(panel, 0xA0000000, nullptr);
    for (int i = 0; i <= 12; ++i) {
        const double t = i * 3.14159265358979 / 24.0;
        const CVx2Vector from(40, 270), to(40 + 260 * std::cos(t), 270 - 260 * std::sin(t));
        card.DrawLineAntialiased(from, to, 0xFF40E0FF - (u32(i) << 4), 0.5 + i * 0.5, &panel);
    }
    card.DrawLine({20, 295}, {619, 295}, 0xFF00FFFF, nullptr);
    card.BlendLine({320, 100}, {620, 290}, 0x80FF00FF, nullptr);

    // A translucent sprite, composited at twice its size.
    std::unique_ptr<CVxSimpleFrameBuffer> sprite(CVxSimpleFrameBuffer::Create(120, 80, 4, false));
    if (!sprite) return 1;
    sprite->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    sprite->Clear(0);
    sprite->DrawLineAntialiased({34, 40}, {86, 40}, 0xE00080FF, 50, nullptr);
    sprite->DrawLineAntialiased({60, 10}, {60, 70}, 0xA0FF4000, 12, nullptr);
    card.BlitFrom(*sprite, {360, 110}, nullptr, true);

    // Labels through the fonts of the resource archive.
    if (CVxResourceFile::Open(VXDEMO_RESOURCES)) {
        CVxStyleManager& styles = CVxStyleManager::GetInstance();
        card.DrawText("Tintora test card", {24, 330}, styles.GetFont(CVxStyleManager::kBold), 20.0f, 0xFFFFFFFF);
        card.DrawText("blended bars", {24, 20}, styles.GetFont(CVxStyleManager::kRegular), 12.0f, 0xFF00FFFF);
        card.DrawText("anti-aliased fan", {24, 116}, styles.GetFont(CVxStyleManager::kOblique), 12.0f, 0xFFFFFFFF);
        card.DrawText("2x sprite", {480, 106}, styles.GetFont(CVxStyleManager::kRegular), 12.0f, 0xFF0000FF);
    }
    card.SetAlpha(255);

    const std::string path = std::string(vxdemo::OutputFolder()) + "/simple_frame_buffer.bmp";
    // A BGR-ordered 4-byte simple buffer keeps its pixels as B, G, R, A.
    if (!vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return card.GetRowTable()[y]; })) {
        std::printf("could not write %s\n", path.c_str());
        return 1;
    }
    u8 r, g, b, a;
    card.GetPixel(8, 8, r, g, b, a);
    std::printf("test card %ux%u (stride %u) written to %s\n", kW, kH, card.GetLineStride(), path.c_str());
    std::printf("pattern pixel (8,8): r=%u g=%u b=%u; sprite centre after 2x blit: ", r, g, b);
    card.GetPixel(360 + 120, 110 + 80, r, g, b, a);
    std::printf("r=%u g=%u b=%u\n", r, g, b);
    return 0;
}

}  // namespace

VX_DEMO_SECTION("simplefb", 20, SimpleFrameBufferSection);
