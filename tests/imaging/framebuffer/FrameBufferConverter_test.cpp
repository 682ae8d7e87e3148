#include "imaging/framebuffer/VxFrameBufferConverter.h"

#include <gtest/gtest.h>

namespace {

using F = SVxFrameBufferFormat;

// Answers CanConvert as told and records that it was asked.
struct RecordingConverter : CVxFrameBufferConverter {
    bool CanConvert(const F&, const F&) const override {
        ++asked;
        return answer;
    }
    bool Convert(const Tintora::CVxComplexFrameBuffer&, Tintora::CVxComplexFrameBuffer&) const override {
        ADD_FAILURE() << "the in-place test must not convert";
        return false;
    }
    bool answer = true;
    mutable int asked = 0;
};

F Fmt(u32 type, u32 precision, u8 topToBottom = 0, u32 minLineStride = 0) {
    return F(type, precision, 0, 0, topToBottom, 0, minLineStride);
}

TEST(FrameBufferConverter, CanConvertInPlaceRefusals) {
    const F rgb8 = Fmt(768, 0), rgba8 = Fmt(1024, 0), rgb10 = Fmt(768, 1), rgba16 = Fmt(1024, 3), rgbaF = Fmt(1024, 6);
    struct Case {
        const char* name;
        F source, target;
        u32 width;
        bool canConvert;  // the converter's own answer
        bool result, asked;
    };
    const Case cases[] = {
        {"RGBA8 to RGB8: 4w / 1.3 > 3w", rgba8, rgb8, 100, true, false, false},
        {"RGBA16 to RGBA8", rgba16, rgba8, 100, true, false, false},
        {"float RGBA to RGBA16", rgbaF, rgba16, 100, true, false, false},
        {"float RGBA to float RGB", rgbaF, Fmt(768, 6), 100, true, false, false},
        {"float RGBA to RGBA8", rgbaF, rgba8, 100, true, false, false},
        {"RGB8 to RGBA8: target rows longer", rgb8, rgba8, 100, true, false, false},
        {"packed 10-bit RGB to RGBA8: equal strides", rgb10, rgba8, 100, true, true, true},
        {"RGBA8 to packed 10-bit RGB", rgba8, rgb10, 100, true, true, true},
        {"equal strides, converter refuses", rgb10, rgba8, 100, false, false, true},
        {"different direction", rgba8, Fmt(1024, 0, 1), 100, true, false, false},
        // Whole rows are compared: RGB8 rows of 2 pixels are padded to 8 bytes.
        {"RGB8 to RGBA8, width 2", rgb8, rgba8, 2, true, true, true},
        // The minimum stride counts on both sides.
        {"RGB8 with room for RGBA8", Fmt(768, 0, 0, 400), rgba8, 100, true, true, true},
        {"RGBA8 to RGB8 kept at the source stride", rgba8, Fmt(768, 0, 0, 400), 100, true, true, true},
        // 56 / 1.3 = 43.08 truncates to 43; 52 / 1.3 = 40 exactly.
        {"ratio truncated, passes", Fmt(1024, 0, 0, 56), Fmt(1024, 0, 0, 43), 1, true, true, true},
        {"ratio truncated, refused", Fmt(1024, 0, 0, 56), Fmt(1024, 0, 0, 42), 1, true, false, false},
        {"ratio exactly 1.3", Fmt(1024, 0, 0, 52), Fmt(1024, 0, 0, 40), 1, true, true, true},
        // No rows to overrun: the converter decides.
        {"width 0", rgba8, rgb8, 0, true, true, true},
        // Strides past 32 bits must not wrap: cut to 32 bits these two would
        // read as 4294967292 and 4294967288 bytes and pass.
        {"RGB8 to RGBA8, width 2^32 - 2", rgb8, rgba8, 0xFFFFFFFEu, true, false, false},
        {"10-bit RGB to RGBA8, largest width", rgb10, rgba8, 0xFFFFFFFFu, true, true, true},
        {"float RGBA to RGBA8, largest width", rgbaF, rgba8, 0xFFFFFFFFu, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConverter converter;
        converter.answer = c.canConvert;
        EXPECT_EQ(converter.CanConvertInPlace(c.source, c.target, c.width), c.result);
        EXPECT_EQ(converter.asked, c.asked ? 1 : 0);
    }
}

}  // namespace
