// Properties of the stand-in's pixel formats.
#include "platform/mediatypes/MoxMediaTypes.h"

namespace moxmediatypes {

// Searches the table linearly and compares both words, so a known four-character code with a
// different property word counts as unknown.
PixelFormatProperties LookupProperties(PixelFormat f) {
    struct SEntry {
        PixelFormat format;
        PixelFormatProperties properties;
    };
    // bytesPerPixel is channels times sample size: the 15u formats take 4 * 2 = 8, since their
    // samples occupy 16 bits. The X formats keep four channels and differ only in hasAlpha.
    static constexpr SEntry kFormats[] = {
        {kPixelFormat_BGRA_4444_8u, {SampleKind::Unsigned8, 4, 4, true}},
        {kPixelFormat_BGRX_4444_8u, {SampleKind::Unsigned8, 4, 4, false}},
        {kPixelFormat_BGRA_4444_15u, {SampleKind::Unsigned15, 4, 8, true}},
        {kPixelFormat_BGRX_4444_15u, {SampleKind::Unsigned15, 4, 8, false}},
        {kPixelFormat_BGRA_4444_32f, {SampleKind::Float32, 4, 16, true}},
        {kPixelFormat_BGRX_4444_32f, {SampleKind::Float32, 4, 16, false}},
        {kPixelFormat_BGRP_4444_32f_Linear, {SampleKind::Float32, 4, 16, true}},
        {kPixelFormat_DeviceHalfA, {SampleKind::Float16, 4, 8, true}},
        {kPixelFormat_DeviceHalfX, {SampleKind::Float16, 4, 8, false}},
        {kPixelFormat_DeviceFloatA, {SampleKind::Float32, 4, 16, true}},
        {kPixelFormat_DeviceFloatX, {SampleKind::Float32, 4, 16, false}},
    };
    for (const SEntry& e : kFormats)
        if (e.format == f) return e.properties;
    // kPixelFormat_Invalid and kPixelFormat_Any are not in the table and end here.
    return {};
}

}  // namespace moxmediatypes
