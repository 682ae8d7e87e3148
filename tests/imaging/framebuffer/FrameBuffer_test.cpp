// The frame-buffer base class, through its simplest concrete class.
#include "imaging/framebuffer/VxFrameBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace {

// The unique_ptr takes over the frame that Create returns, so each test frees its frames even when
// an ASSERT ends it early.
std::unique_ptr<CVxSimpleFrameBuffer> Frame(u32 w = 4, u32 h = 2, u32 bpp = 4) {
    return std::unique_ptr<CVxSimpleFrameBuffer>(CVxSimpleFrameBuffer::Create(w, h, bpp, false));
}

// Gives the whole pipeline path as one string with one line per step, so a test can compare
// content and order at once.
std::string History(const CVxFrameBuffer& f) {
    CVxString out;
    f.GetPipelinePath().ToString(out);
    return out.GetText();
}

TEST(FrameBufferBase, NewFrameDefaults) {
    auto f = Frame();
    // Reading through a const base reference checks what the base class offers, not what the
    // concrete class adds.
    const CVxFrameBuffer& base = *f;
    EXPECT_EQ(base.GetChannelOrder(), 1u);
    EXPECT_FALSE(base.IsBottomUp());
    EXPECT_FALSE(base.IsDeviceFrame());
    EXPECT_EQ(base.m_dAspectCorrectionX, 1.0);
    EXPECT_EQ(base.m_dAspectCorrectionY, 1.0);
    EXPECT_FALSE(base.m_bAspectCorrectionSet);
    EXPECT_TRUE(base.GetPipelinePath().IsEmpty());
    EXPECT_FALSE(base.m_bEncoded || base.m_bMosaic || base.m_bLogCPending);
    EXPECT_EQ(base.m_uMosaicPattern, 0u);
    EXPECT_TRUE(base.IsKindOf<CVxFrameBuffer>());
    EXPECT_TRUE(base.IsKindOf<CVxSimpleFrameBuffer>());
    EXPECT_NE(Frame()->GetUniqueId(), f->GetUniqueId());
}

// Each side of the colon is read separately and falls back to 1 if it is missing, not a plain
// number or outside 0.1 to 10. So "16:9" gives 1 and 9, and "3:4:5" gives 3 and 1, because "4:5"
// is not a number. The flag tells only that the property held some text, so it is true even for
// "2" and false for an empty string.
TEST(FrameBufferBase, AspectRatioCorrectionFromProperties) {
    struct Case {
        const char* text;  // null: no property
        double x, y;
        bool set;
    } cases[] = {
        {"4:3", 4, 3, true},    {" 2 : 1 ", 2, 1, true}, {"16:9", 1, 9, true},   {"2", 1, 1, true},
        {":3", 1, 1, true},     {"", 1, 1, false},       {nullptr, 1, 1, false}, {"0.1:10", 0.1, 10, true},
        {"0.05:x", 1, 1, true}, {"nan:inf", 1, 1, true}, {"3:4:5", 3, 1, true},
    };
    for (const Case& c : cases) {
        auto f = Frame();
        // Starting from 7 proves that the call writes the value even when there is no property,
        // rather than leaving an old correction in place.
        f->m_dAspectCorrectionX = 7;  // overwritten either way
        if (c.text) f->GetProperties().SetValue(new CVxValue("Internal.AspectRatioCorrection", c.text));
        f->ReadAspectRatioCorrection();
        EXPECT_EQ(f->m_dAspectCorrectionX, c.x) << (c.text ? c.text : "(none)");
        EXPECT_EQ(f->m_dAspectCorrectionY, c.y) << (c.text ? c.text : "(none)");
        EXPECT_EQ(f->m_bAspectCorrectionSet, c.set) << (c.text ? c.text : "(none)");
    }
}

TEST(FrameBufferBase, YUVDecodeMatrixMapsMidGreyToGrey) {
    auto f = Frame();
    EXPECT_EQ(f->SetYUVMatrixFromSettings(), 0);
    EXPECT_TRUE(f->m_bEncoded);
    const f32* m = f->m_afDecodeMatrix;
    for (int r = 0; r < 3; ++r) {
        // The matrix has three rows of four values, the fourth being an offset added after the
        // products. Chroma is centred on 0.5, so the offset must cancel its share and leave only
        // the luma.
        const f32 v = m[4 * r] * 0.5f + m[4 * r + 1] * 0.5f + m[4 * r + 2] * 0.5f + m[4 * r + 3];
        EXPECT_NEAR(v, 0.5f, 1e-6f) << "row " << r;
    }
    // Luma alone passes through: (1, 0.5, 0.5) is white.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * r] + m[4 * r + 1] * 0.5f + m[4 * r + 2] * 0.5f + m[4 * r + 3], 1.0f, 1e-6f);
}

// The flag decides whether mosaic, encoding and log state come along. Size, aspect correction,
// properties and history are copied either way. Properties are merged by name, so "Clip" is
// overwritten and "Own" stays, while the history is replaced as a whole.
TEST(FrameBufferBase, CopyAttributesWithAndWithoutEncoding) {
    auto src = Frame(), dst = Frame();
    src->m_bMosaic = true;
    src->m_uMosaicPattern = CVxFrameBuffer::kMosaicRGGB;
    src->m_bLogCPending = true;
    src->m_uFullWidth = 3840;
    src->m_dAspectCorrectionX = 2;
    src->m_bAspectCorrectionSet = true;
    src->SetYUVMatrixFromSettings();
    src->GetProperties().SetValue(new CVxValue("Clip", "a"));
    src->GetPipelinePath().AppendText("import");
    src->GetPipelinePath().AppendText("debayer");
    dst->m_uMosaicPattern = CVxFrameBuffer::kMosaicGBRG;
    dst->m_bMosaic = true;
    dst->GetProperties().SetValue(new CVxValue("Clip", "b"));
    dst->GetProperties().SetValue(new CVxValue("Own", "kept"));
    dst->GetPipelinePath().AppendText("old");

    dst->CopyAttributes(*src, false);
    // The target starts with a different pattern from the source, so this shows that its own value
    // was kept and not merely that nothing was set.
    EXPECT_EQ(dst->m_uMosaicPattern, CVxFrameBuffer::kMosaicGBRG);
    EXPECT_FALSE(dst->m_bEncoded);
    EXPECT_FALSE(dst->m_bLogCPending);
    EXPECT_EQ(dst->m_uFullWidth, 3840u);
    EXPECT_EQ(dst->m_dAspectCorrectionX, 2.0);
    EXPECT_TRUE(dst->m_bAspectCorrectionSet);
    EXPECT_EQ(History(*dst), "import\ndebayer\n");
    EXPECT_EQ(std::string(dst->GetProperties().GetString("Clip").GetText()), "a");
    EXPECT_EQ(std::string(dst->GetProperties().GetString("Own").GetText()), "kept");

    dst->CopyAttributes(*src, true);
    EXPECT_EQ(dst->m_uMosaicPattern, CVxFrameBuffer::kMosaicRGGB);
    EXPECT_TRUE(dst->m_bEncoded && dst->m_bLogCPending);
    EXPECT_EQ(dst->m_afDecodeMatrix[0], src->m_afDecodeMatrix[0]);
    EXPECT_EQ(History(*dst), "import\ndebayer\n");  // replaced, not appended

    // If the old history were cleared before the source was read, a copy from itself would come
    // out empty.
    dst->CopyAttributes(*dst, true);  // from itself: nothing lost
    EXPECT_EQ(History(*dst), "import\ndebayer\n");
}

TEST(FrameBufferBase, DefaultBodies) {
    // Seven pixels of 3 bytes take 21, padded to a multiple of 4, which gives 24. Three such rows
    // make 72.
    auto f = Frame(7, 3, 3);
    EXPECT_EQ(f->GetLineStride(), 24u);
    EXPECT_EQ(f->GetImageBytes(), 72u);
    auto g = Frame(2, 1, 3);
    u8* p = g->GetWritableRowTable()[0];
    p[0] = 1, p[2] = 3;
    // Changing the label leaves the bytes alone, so the frame now counts as BGR with the same
    // data. SetRGBOrder then has to swap bytes 0 and 2 of each pixel and set the order back to 1.
    g->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);  // relabel only
    EXPECT_EQ(p[0], 1);
    EXPECT_TRUE(g->SetRGBOrder());
    EXPECT_EQ(g->GetChannelOrder(), 1u);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[2], 1);
}

}  // namespace
