#pragma once
// Format codes of the fast frame buffer: sample types, layouts, channel bits,
// channel orders with their table, mosaic patterns.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Sample types.
enum : u32 {
    kVxSampleU8 = 1,
    kVxSampleF32 = 2,
    kVxSampleF16 = 3,
    kVxSampleU16 = 4,  // 16 significant bits; 5 to 12 hold 15 down to 8
    kVxSampleU15 = 5,
    kVxSampleU14 = 6,
    kVxSampleU13 = 7,
    kVxSampleU12 = 8,
    kVxSampleU11 = 9,
    kVxSampleU10 = 10,
    kVxSampleU9 = 11,
    kVxSampleU8In16 = 12,
    kVxSampleTypeLast = 12,
};

// Channel bits of the per-plane masks and the channel tag.
enum : u32 {
    kVxChannelR = 1,
    kVxChannelG = 2,
    kVxChannelB = 4,
    kVxChannel2First = 8,
    kVxChannel2Second = 16,
    kVxChannel2Third = 32,
    kVxChannel3First = 64,
    kVxChannel3Second = 128,
    kVxChannel3Third = 256,
    kVxChannelGrey = 512,
    kVxChannelAlpha = 1024,
};

// Mosaic (colour-filter) patterns of layouts 13 and 15.
enum : u32 { kVxMosaicNone = 0, kVxMosaicGBRG = 1, kVxMosaicBGGR = 2, kVxMosaicRGGB = 3, kVxMosaicGRBG = 4 };

inline constexpr u32 kVxLayoutLast = 17;
inline constexpr u32 kVxChannelOrderLast = 33;
inline constexpr u32 kVxMaxDimension = 0xFFFFE;
inline constexpr u64 kVxMaxPlaneBytes = 0x800000000ull;  // 32 GiB

// Channel-order table: for order code k, the logical channel held at each
// stored position 0 to 3 (255 = none). Code 0 is invalid.
inline constexpr u8 ChannelOrderTable[34][4] = {
    {255, 255, 255, 255},                                                                      // 0 invalid
    {0, 1, 2, 3},                                                                              // 1 RGBA
    {1, 0, 2, 3},         {0, 2, 1, 3},     {2, 0, 1, 3},       {1, 2, 0, 3},   {2, 1, 0, 3},  // 6 BGRA
    {0, 1, 3, 2},         {1, 0, 3, 2},     {0, 3, 1, 2},       {3, 0, 1, 2},                  // 10 ARGB
    {1, 3, 0, 2},         {3, 1, 0, 2},     {0, 2, 3, 1},       {2, 0, 3, 1},   {0, 3, 2, 1},   {3, 0, 2, 1}, {2, 3, 0, 1},
    {3, 2, 0, 1},         {1, 2, 3, 0},     {2, 1, 3, 0},       {1, 3, 2, 0},   {3, 1, 2, 0},   {2, 3, 1, 0}, {3, 2, 1, 0},  // 24 ABGR
    {0, 1, 2, 255},                                                                                                          // 25 RGB
    {1, 0, 2, 255},       {0, 2, 1, 255},   {2, 0, 1, 255},     {1, 2, 0, 255}, {2, 1, 0, 255},                              // 30 BGR
    {0, 1, 255, 255},     {1, 0, 255, 255}, {0, 255, 255, 255},                                                              // 33
};

// Channels stored by an order code (0 for an invalid code).
constexpr u32 ChannelOrderChannels(u32 order) {
    return order >= 1 && order <= 24 ? 4 : order <= 30 && order >= 25 ? 3 : order == 31 || order == 32 ? 2 : order == 33 ? 1 : 0;
}

// Channels of a layout (0 for an invalid layout).
constexpr u32 LayoutChannels(u32 layout) {
    return layout >= 1 && layout <= 5     ? 4
           : layout >= 6 && layout <= 10  ? 3
           : layout >= 11 && layout <= 14 ? 2
           : layout >= 15 && layout <= 17 ? 1
                                          : 0;
}

// The channel sets Describe gives planes 0 to 3 of a planar buffer.
inline constexpr u32 LayoutPlaneMasks[18][4] = {
    {0, 0, 0, 0},     {1, 2, 4, 1024},   {8, 16, 32, 1024}, {64, 128, 256, 1024}, {64, 128, 256, 1024}, {64, 128, 256, 1024},
    {1, 2, 4, 0},     {8, 16, 32, 0},    {64, 128, 256, 0}, {64, 128, 256, 0},    {64, 128, 256, 0},    {8, 32, 0, 0},
    {128, 256, 0, 0}, {512, 1024, 0, 0}, {16, 1024, 0, 0},  {512, 0, 0, 0},       {16, 0, 0, 0},        {1024, 0, 0, 0},
};

// Relative order that takes pixels stored in order a to order b by the
// gather out[j] = in[P[j]]; 0 when the orders are invalid or store different
// channel counts.
constexpr u32 ChannelOrderBetween(u32 a, u32 b) {
    const u32 n = ChannelOrderChannels(a);
    if (n == 0 || n != ChannelOrderChannels(b)) return 0;
    u8 p[4] = {255, 255, 255, 255};
    for (u32 j = 0; j < n; ++j)
        for (u32 i = 0; i < n; ++i)
            if (ChannelOrderTable[a][i] == ChannelOrderTable[b][j]) p[j] = u8(i);
    for (u32 code = 1; code <= kVxChannelOrderLast; ++code) {
        if (ChannelOrderChannels(code) != n) continue;
        bool same = true;
        for (u32 j = 0; j < n; ++j) same = same && ChannelOrderTable[code][j] == p[j];
        if (same) return code;
    }
    return 0;
}

VX_NAMESPACE_END
