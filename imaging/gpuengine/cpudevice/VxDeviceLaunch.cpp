/*
 * Turns the raw arguments of a kernel launch into frames, parameter pointers and textures that the
 * row kernels can use directly. LayoutOf says at which argument each field of a record kind sits,
 * and VxDecodeLaunch follows it, checking the buffers of frames, masks and keys against the launch
 * size. Kernels then move whole rows through ReadRow and WriteRow, which convert between the
 * stored half or float pixels and float RGBA. The decoded launch points into the launch context
 * and its buffers, so it must not outlive them. VxDeviceRecordSignature gives the matching
 * signature for registration and has to agree with LayoutOf on every kind.
 */
#include "imaging/gpuengine/cpudevice/detail/VxDeviceLaunch.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

using FBF = SVxFrameBufferFormat;

// Rounds up to a multiple of 8: 17 becomes 24 and 24 stays 24.
u32 Round8(u32 v) { return (v + 7u) & ~7u; }

// Where each field of a kind sits (-1: the kind has none).
struct SLayout {
    // out is an output in plain memory and dst one given as an image; both end up in the decoded
    // out. In the same way in, a texture, and src, an image, both fill the decoded src. No kind
    // has both of a pair.
    i8 out = -1, dst = -1, src = -1, params = -1, in = -1, pitch = -1, format = -1, width = -1, height = -1, flags = -1, colour = -1,
       extra0 = -1, extra1 = -1, gamma = -1, vector = -1, opacity = -1, input = -1, mask = -1, key = -1;
};

// The numbers are argument positions and must follow the field order of the argument struct named
// for the same kind in VxDeviceRecordSignature. VxDecodeLaunch reads format, width and height
// without testing for -1, so a new kind has to set all three.
SLayout LayoutOf(EVxDeviceRecord kind) {
    SLayout l;
    // In the kinds that use this helper, format, width and height directly follow pitch: a pitch
    // at 4 puts them at 5, 6 and 7.
    auto common = [&l](i8 out, i8 params, i8 in, i8 pitch) {
        l.out = out;
        l.params = params;
        l.in = in;
        l.pitch = pitch;
        l.format = i8(pitch + 1);
        l.width = i8(pitch + 2);
        l.height = i8(pitch + 3);
    };
    switch (kind) {
        case EVxDeviceRecord::Texture:
            common(0, 1, 2, 3);
            break;
        case EVxDeviceRecord::TextureFlags:
            common(0, 1, 2, 3);
            l.flags = 7;
            break;
        case EVxDeviceRecord::ColorTextureFlags:
            // The leading colour argument moves each later position up by one compared with
            // TextureFlags.
            l.colour = 0;
            common(1, 2, 3, 4);
            l.flags = 8;
            break;
        case EVxDeviceRecord::ExtraTexture:
            l.extra0 = 0;
            common(1, 2, 3, 4);
            break;
        case EVxDeviceRecord::ExtraTextureFlags:
            l.extra0 = 0;
            common(1, 2, 3, 4);
            l.flags = 8;
            break;
        case EVxDeviceRecord::TwoTexture:
            l.extra0 = 0;
            l.extra1 = 1;
            common(2, 3, 4, 5);
            break;
        case EVxDeviceRecord::Image:
            l = {};
            l.dst = 0, l.src = 1, l.extra0 = 2, l.params = 3, l.pitch = 4, l.format = 5, l.width = 6, l.height = 7, l.flags = 8;
            break;
        case EVxDeviceRecord::ColorImage:
            l.dst = 0, l.src = 1, l.extra0 = 2, l.colour = 3, l.params = 4, l.pitch = 5, l.format = 6, l.width = 7, l.height = 8, l.flags = 9;
            break;
        case EVxDeviceRecord::ToneCurves:
            l.dst = 0, l.src = 1, l.extra0 = 2, l.pitch = 3, l.format = 4, l.width = 5, l.height = 6, l.vector = 7, l.flags = 8;
            break;
        case EVxDeviceRecord::Curves:
            l.dst = 0, l.src = 1, l.extra0 = 2, l.extra1 = 3, l.params = 4, l.pitch = 5, l.format = 6, l.width = 7, l.height = 8, l.flags = 9;
            break;
        case EVxDeviceRecord::ColorCurves:
            l.dst = 0, l.src = 1, l.extra0 = 2, l.extra1 = 3, l.colour = 4, l.params = 5, l.pitch = 6, l.format = 7, l.width = 8,
            l.height = 9, l.flags = 10;
            break;
        case EVxDeviceRecord::GammaImage:
            // The source comes before the destination here, the reverse of the other image kinds.
            l.src = 0, l.dst = 1, l.colour = 2, l.pitch = 3, l.format = 4, l.width = 5, l.height = 6, l.gamma = 7;
            break;
        case EVxDeviceRecord::ColorConvertImage:
            l.dst = 0, l.src = 1, l.colour = 2, l.pitch = 3, l.format = 4, l.width = 5, l.height = 6;
            break;
        case EVxDeviceRecord::Blend:
            l.dst = 0, l.src = 1, l.input = 2, l.pitch = 3, l.format = 4, l.width = 5, l.height = 6, l.opacity = 7;
            break;
        case EVxDeviceRecord::MaskBlend:
            l.dst = 0, l.src = 1, l.input = 2, l.mask = 3, l.pitch = 4, l.format = 5, l.width = 6, l.height = 7, l.opacity = 8;
            break;
        case EVxDeviceRecord::SecondaryKey:
            // The key kinds have neither out nor dst: their result is the key plane. They carry no
            // pitch either, as that plane is tightly packed.
            l.extra0 = 0, l.key = 1, l.params = 2, l.in = 3, l.format = 4, l.width = 5, l.height = 6, l.flags = 7;
            break;
        case EVxDeviceRecord::ColorSecondaryKey:
            l.extra0 = 0, l.key = 1, l.params = 2, l.colour = 3, l.in = 4, l.format = 5, l.width = 6, l.height = 7, l.flags = 8;
            break;
        case EVxDeviceRecord::kCount:
            break;
    }
    return l;
}

bool ImageFrame(const KG::ImageView& v, SVxDeviceFrame& f) {
    f.data = v.data;
    f.bytes = v.bytes;
    f.width = v.width;
    f.height = v.height;
    f.half = v.notHalf == 0;
    // The pitch of an image counts pixels, so it is scaled to bytes: 1920 float RGBA pixels make
    // 30720 bytes.
    f.rowBytes = u64(v.pitch) * f.BytesPerPixel();
    return f.Readable();
}

}  // namespace

// Tells whether each row lies within the buffer. The last row needs only its pixels, so a buffer
// that ends without the final padding passes: 100 x 10 half pixels at 1024 bytes a row need 1024 x
// 9 + 800 = 10016 bytes.
bool SVxDeviceFrame::Readable() const {
    if (!data || width == 0 || height == 0) return false;
    const u64 row = u64(width) * BytesPerPixel();
    if (rowBytes < row || rowBytes > (u64(1) << 40)) return false;
    return rowBytes * (height - 1) + row <= bytes;
}

// Does no bounds check of its own: the frame must have passed Readable(), y must be below height,
// and out must hold width x 4 floats.
void SVxDeviceFrame::ReadRow(u32 y, f32* out) const {
    const u8* row = data + rowBytes * y;
    if (!half) {
        std::memcpy(out, row, u64(width) * 16);
        return;
    }
    const u16* h = reinterpret_cast<const u16*>(row);
    for (u64 i = 0; i < u64(width) * 4; ++i) out[i] = VxHalfToFloatTable[h[i]];
}

// The method is const because the frame's description stays the same; the pixels behind data do
// change. The bounds are the caller's duty, as in ReadRow.
void SVxDeviceFrame::WriteRow(u32 y, const f32* in) const {
    u8* row = data + rowBytes * y;
    if (!half) {
        std::memcpy(row, in, u64(width) * 16);
        return;
    }
    u16* h = reinterpret_cast<u16*>(row);
    for (u64 i = 0; i < u64(width) * 4; ++i) h[i] = FloatToHalf(in[i]);
}

// Stricter than Readable(): float pixels, at least 16 of them a row, rows in whole groups of eight
// (128 bytes), data aligned to 32 bytes, and the padding of the last row inside the buffer too.
bool SVxDeviceFrame::RunnerLayout() const {
    return !half && width >= 16 && rowBytes % 128 == 0 && (reinterpret_cast<uintptr_t>(data) & 31u) == 0 && rowBytes * height <= bytes;
}

SVxScratch::~SVxScratch() { AlignedFree(p); }

// Frees the old block first, so pointers from an earlier call become invalid even when this one
// fails; p is then null. The limit is tested before the count is multiplied into bytes.
bool SVxScratch::Allocate(u64 floats) {
    AlignedFree(p);
    p = nullptr;
    if (floats > (u64(1) << 36)) return false;
    p = static_cast<f32*>(AlignedAlloc(size_t(floats * 4)));
    return p != nullptr;
}

bool SVxScratchFrame::Allocate(u32 width, u32 height) {
    // Rows are padded to whole groups of eight pixels and at least 16: a width of 5 gives 16
    // pixels or 256 bytes, a width of 20 gives 24 pixels or 384 bytes. The frame still reports the
    // width asked for.
    const u32 padded = Round8(width < 16 ? 16 : width);
    const u64 floats = u64(padded) * 4 * height;
    if (!memory.Allocate(floats)) return false;
    // Padding is read by whole-group fetches: keep it defined.
    std::memset(memory.p, 0, size_t(floats * 4));
    frame.data = reinterpret_cast<u8*>(memory.p);
    frame.bytes = floats * 4;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = u64(padded) * 16;
    frame.half = false;
    return true;
}

std::unique_ptr<CVxComplexFrameBuffer> VxWrapDeviceFrame(const SVxDeviceFrame& f) {
    // The format stores the row size as a u32, and the shared buffer spans every row in full, so
    // the last row must have its padding as well, which Readable() does not ask for.
    if (f.rowBytes > 0xFFFFFFFFu || f.rowBytes * f.height > f.bytes) return nullptr;
    const FBF format(FBF::kTypeRGBA, f.half ? FBF::kPrecision16Float : FBF::kPrecision32Float, FBF::kOrderRGB, 0, 1, 0, u32(f.rowBytes));
    auto* storage = new CVxSharedBuffer(f.data, f.rowBytes * f.height, 0);
    auto fb = std::make_unique<CVxComplexFrameBuffer>(storage, f.width, f.height, format, 0);
    // Drops the reference held here, which must wait until the frame buffer has been built on the
    // storage.
    storage->Release();
    // A buffer that took storage of its own would not be the device's frame.
    if (!fb->GetData() || fb->GetData() != f.data || fb->GetWidth() != f.width) return nullptr;
    return fb;
}

// Accepts only flat four-channel textures of half or float samples; a depth of 0 counts as flat.
// The const_cast lets sources share the frame type of outputs, so a frame made here is for
// reading.
bool VxTextureFrame(const KG::TextureView& t, SVxDeviceFrame& f) {
    if (t.channels != 4 || (t.bytesPerSample != 2 && t.bytesPerSample != 4) || t.depth > 1) return false;
    f.data = const_cast<u8*>(t.data);
    f.bytes = t.bytes;
    f.width = t.width;
    f.height = t.height;
    f.rowBytes = t.rowBytes;
    f.half = t.bytesPerSample == 2;
    return f.Readable();
}

// Returns the texels as tightly packed float RGBA, or null if the texture does not fit. The result
// points either at the texture itself or into scratch, so both must stay alive while it is used.
const f32* VxPackedTexels(const KG::TextureView& t, SVxScratch& scratch) {
    if (t.channels != 4 || (t.bytesPerSample != 2 && t.bytesPerSample != 4) || !t.data || t.width == 0 || t.height == 0) return nullptr;
    // The slices of a volume are treated as further rows: a cube with edge 33 has 33 x 33 = 1089
    // rows of 33 texels.
    const u64 rows = u64(t.height) * (t.depth ? t.depth : 1);
    const u64 row = u64(t.width) * 4 * t.bytesPerSample;
    if (t.rowBytes < row || t.rowBytes * (rows - 1) + row > t.bytes) return nullptr;
    // Float texels that are already packed and aligned to 16 bytes are used where they lie,
    // without a copy.
    if (t.bytesPerSample == 4 && t.rowBytes == row && (reinterpret_cast<uintptr_t>(t.data) & 15u) == 0)
        return reinterpret_cast<const f32*>(t.data);
    if (!scratch.Allocate(rows * t.width * 4)) return nullptr;
    for (u64 y = 0; y < rows; ++y) {
        const u8* s = t.data + y * t.rowBytes;
        f32* d = scratch.p + y * t.width * 4;
        if (t.bytesPerSample == 4) {
            std::memcpy(d, s, size_t(row));
        } else {
            const u16* h = reinterpret_cast<const u16*>(s);
            for (u64 i = 0; i < u64(t.width) * 4; ++i) d[i] = VxHalfToFloatTable[h[i]];
        }
    }
    return scratch.p;
}

// The steps depend on their order: the launch size is read first because the frames are checked
// against it, and the output is decoded before the input, which copies its shape. On an error d
// may be partly filled and is not to be used.
KG::Status VxDecodeLaunch(const KG::LaunchContext& c, EVxDeviceRecord kind, SVxDecodedLaunch& d) {
    const SLayout l = LayoutOf(kind);
    d = SVxDecodedLaunch{};
    const u32 width = c.U32(u32(l.width)), height = c.U32(u32(l.height));
    // A format of 0 means half floats; other values are taken as 32-bit floats.
    const bool half = c.U32(u32(l.format)) == 0;
    if (width == 0 || height == 0) return kVxDeviceTextureMismatch;
    if (l.out >= 0) {
        const KG::MemoryView& m = c.args[l.out].memory;
        d.out.data = m.data;
        d.out.bytes = m.bytes;
        d.out.width = width;
        d.out.height = height;
        d.out.half = half;
        d.out.rowBytes = u64(l.pitch >= 0 ? c.U32(u32(l.pitch)) : width) * d.out.BytesPerPixel();
        if (!d.out.Readable()) return kVxDeviceTextureMismatch;
    }
    if (l.dst >= 0) {
        if (!ImageFrame(c.args[l.dst].image, d.out)) return kVxDeviceTextureMismatch;
        // A destination image may be larger than the launch. It is cut to the launch size but
        // keeps its own pitch, so rows still start at the right place. Sources, in contrast, must
        // match the size exactly.
        if (d.out.width < width || d.out.height < height) return kVxDeviceTextureMismatch;
        d.out.width = width;
        d.out.height = height;
    }
    if (l.src >= 0) {
        if (!ImageFrame(c.args[l.src].image, d.src)) return kVxDeviceTextureMismatch;
        if (d.src.width != width || d.src.height != height) return kVxDeviceTextureMismatch;
        d.hasSource = true;
    }
    if (l.in >= 0) {
        if (!VxTextureFrame(c.args[l.in].texture, d.src)) return kVxDeviceTextureMismatch;
        if (d.src.width != width || d.src.height != height) return kVxDeviceTextureMismatch;
        d.hasSource = true;
    }
    if (l.params >= 0) {
        const KG::MemoryView& m = c.args[l.params].memory;
        d.params = reinterpret_cast<const f32*>(m.data);
        // The size is 0 when there is no data, so a kernel's test on paramBytes also covers a null
        // block.
        d.paramBytes = m.data ? m.bytes : 0;
    }
    if (l.colour >= 0) {
        // Records that the kind has the field, even if the block turns out null or too short and
        // colour stays null.
        d.hasColourField = true;
        const KG::MemoryView& m = c.args[l.colour].memory;
        if (m.data && m.bytes >= sizeof(KG::ColorConvertParams)) d.colour = reinterpret_cast<const KG::ColorConvertParams*>(m.data);
    }
    if (l.flags >= 0) {
        d.hasFlags = true;
        d.flags = c.U32(u32(l.flags));
    }
    // The counter fills the slots in order, so the first extra texture is always extra[0]. The
    // textures are not checked here; each kernel tests the shape it needs.
    if (l.extra0 >= 0) d.extra[d.extraFields++] = &c.args[l.extra0].texture;
    if (l.extra1 >= 0) d.extra[d.extraFields++] = &c.args[l.extra1].texture;
    if (l.gamma >= 0) {
        d.hasGamma = true;
        d.gamma = c.F32(u32(l.gamma));
    }
    if (l.vector >= 0) {
        d.hasVector = true;
        std::memcpy(d.vector, c.args[l.vector].value, 16);
    }
    if (l.opacity >= 0) d.opacity = c.F32(u32(l.opacity));
    if (l.input >= 0) {
        const KG::MemoryView& m = c.args[l.input].memory;
        // The input has no size, pitch or format arguments of its own and takes those of the
        // output. Its buffer may be shorter, so it is checked again.
        d.input = d.out;
        d.input.data = m.data;
        d.input.bytes = m.bytes;
        if (!d.input.Readable()) return kVxDeviceTextureMismatch;
        d.hasInput = true;
    }
    if (l.mask >= 0) {
        const KG::MemoryView& m = c.args[l.mask].memory;
        d.hasMask = true;
        // A null mask is not an error here and leaves mask null, which RunBlend refuses for the
        // masked blends. A mask that is present must hold one packed float for each pixel: 1920 x
        // 1080 needs 8294400 bytes.
        if (m.data) {
            if (m.bytes < u64(width) * height * 4) return kVxDeviceTextureMismatch;
            d.mask = reinterpret_cast<const f32*>(m.data);
        }
    }
    if (l.key >= 0) {
        const KG::MemoryView& m = c.args[l.key].memory;
        // Unlike the mask, the key is the kernel's output, so a null one fails the launch.
        if (!m.data || m.bytes < u64(width) * height * 4) return kVxDeviceTextureMismatch;
        d.key = reinterpret_cast<f32*>(m.data);
        d.keyBytes = m.bytes;
        // Only the size of out is filled in for the key kinds; its data stays null, so results
        // must be written through key.
        d.out.width = width;
        d.out.height = height;
    }
    return KG::kSuccess;
}

// Registration takes the signature from here and decoding takes the positions from LayoutOf, so a
// new kind needs a case in both. kCount is no kind and gives an empty signature.
KG::KernelSignature VxDeviceRecordSignature(EVxDeviceRecord kind) {
    switch (kind) {
        case EVxDeviceRecord::Texture:
            return KernelSignatureOf<TextureArgs>();
        case EVxDeviceRecord::TextureFlags:
            return KernelSignatureOf<TextureFlagsArgs>();
        case EVxDeviceRecord::ColorTextureFlags:
            return KernelSignatureOf<ColorTextureFlagsArgs>();
        case EVxDeviceRecord::ExtraTexture:
            return KernelSignatureOf<ExtraTextureArgs>();
        case EVxDeviceRecord::ExtraTextureFlags:
            return KernelSignatureOf<ExtraTextureFlagsArgs>();
        case EVxDeviceRecord::TwoTexture:
            return KernelSignatureOf<TwoTextureArgs>();
        case EVxDeviceRecord::Image:
            return KernelSignatureOf<ImageArgs>();
        case EVxDeviceRecord::ColorImage:
            return KernelSignatureOf<ColorImageArgs>();
        case EVxDeviceRecord::ToneCurves:
            return KernelSignatureOf<ToneCurvesArgs>();
        case EVxDeviceRecord::Curves:
            return KernelSignatureOf<CurvesArgs>();
        case EVxDeviceRecord::ColorCurves:
            return KernelSignatureOf<ColorCurvesArgs>();
        case EVxDeviceRecord::GammaImage:
            return KernelSignatureOf<GammaImageArgs>();
        case EVxDeviceRecord::ColorConvertImage:
            return KernelSignatureOf<ColorConvertImageArgs>();
        case EVxDeviceRecord::Blend:
            return KernelSignatureOf<BlendArgs>();
        case EVxDeviceRecord::MaskBlend:
            return KernelSignatureOf<MaskBlendArgs>();
        case EVxDeviceRecord::SecondaryKey:
            return KernelSignatureOf<SecondaryKeyArgs>();
        case EVxDeviceRecord::ColorSecondaryKey:
            return KernelSignatureOf<ColorSecondaryKeyArgs>();
        case EVxDeviceRecord::kCount:
            break;
    }
    return KG::KernelSignature{};
}

}  // namespace Tintora

VX_NAMESPACE_END
