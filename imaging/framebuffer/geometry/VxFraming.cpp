/*
 * Works out the geometry of a framing stage by stage and stores the settings as XML. An input size
 * passes through crop and resample, then pixel aspect, to give the stage; the output size is
 * derived from the size handed to it, and the fit mode decides how the stage lies in that output.
 * BuildTransform records the same crop, resample and aspect as a transformation, so it must stay
 * in step with the size methods. While the framing is disabled the size methods hand their input
 * back, except that an aspect given by the caller still applies.
 */
#include "imaging/framebuffer/geometry/VxFraming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr f64 kNegligible = 1e-9;

// Rounds the magnitude, halves upwards, so -2.5 gives 3 and a mirrored scale still yields a size.
// Too large a value stops at the u32 maximum. NaN fails both comparisons and gives 0, since
// converting it to an integer would be undefined.
u32 RoundSize(f64 v) {
    const f64 r = std::floor(std::fabs(v) + 0.5);
    return r >= 4294967295.0 ? 0xFFFFFFFFu : !(r >= 0.0) ? 0u : u32(r);
}

// Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2. Values out of range stop
// at the i32 limits, and the negated test sends NaN to the lower one.
i32 RoundI32(f64 v) {
    const f64 r = std::floor(v + 0.5);
    return r >= 2147483647.0 ? 2147483647 : !(r >= -2147483648.0) ? (-2147483647 - 1) : i32(r);
}

i32 ClampI32(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// Leaves out as it was when no word matches, and the false result then makes Read refuse the
// section.
bool ReadBoolWord(const CVxString& text, u8& out) {
    for (const char* word : {"1", "true", "on", "yes"})
        if (text.Compare(word, 1) == 0) {
            out = 1;
            return true;
        }
    for (const char* word : {"0", "false", "off", "no"})
        if (text.Compare(word, 1) == 0) {
            out = 0;
            return true;
        }
    return false;
}

// Releases the framing unless the reader hands it out.
struct SFramingHold {
    CVxFraming* p;
    ~SFramingHold() {
        if (p) p->Release();
    }
};

// Entry k here, entry k of kTags and case k of the switch in Read belong together; a new tag must
// be added at the same index in all three, and the loop bound in Read raised.
const char* const kMessages[6] = {
    "$$$/Errors/InvalidEnableValueInFramingSection=Invalid enable value in <framing> section",
    "$$$/Errors/InvalidCropDefinitionInFramingSection=Invalid crop definition in <framing> section",
    "$$$/Errors/InvalidResampleDefinitionInFramingSection=Invalid resample definition in <framing> section",
    "$$$/Errors/InvalidPixelAspectRationInFramingSection=Invalid pixel aspect ratio in <framing> section",
    "$$$/Errors/InvalidOutputFitValueInFramingSection=Invalid output fit value in <framing> section",
    "$$$/Errors/InvalidOutputSizeDefinitionInFramingSection=Invalid output size definition in <framing> section",
};
const char* const kTags[6] = {"enable", "crop", "resample", "pixelaspect", "outputfit", "outputsize"};

}  // namespace

CVxFraming::CVxFraming() { AppendClassId(GetClassTypeId()); }

CVxFraming::CVxFraming(const CVxFraming& other) : CVxUndoableObject(other), CVxUndoData(other) {
    AppendClassId(GetClassTypeId());
    *this = other;
}

CVxFraming::~CVxFraming() = default;

// The base classes are not assigned, so restoring a snapshot changes the settings alone. A new
// setting has to be added here and in operator==, or undo and comparison will miss it; Write and
// Read need it too if it is to be stored.
CVxFraming& CVxFraming::operator=(const CVxFraming& other) {
    m_Crop = other.m_Crop;
    m_Resample = other.m_Resample;
    m_dPixelAspectX = other.m_dPixelAspectX;
    m_dPixelAspectY = other.m_dPixelAspectY;
    m_uOutputFit = other.m_uOutputFit;
    m_OutputSize = other.m_OutputSize;
    m_bEnable = other.m_bEnable;
    return *this;
}

bool CVxFraming::operator==(const CVxFraming& other) const {
    return m_Crop == other.m_Crop && m_Resample == other.m_Resample && m_dPixelAspectX == other.m_dPixelAspectX &&
           m_dPixelAspectY == other.m_dPixelAspectY && m_uOutputFit == other.m_uOutputFit && m_OutputSize == other.m_OutputSize &&
           m_bEnable == other.m_bEnable;
}

CVxUndoData* CVxFraming::GetUndoData() { return new CVxFraming(*this); }

void CVxFraming::RestoreUndoData(CVxUndoData* data) {
    // The class check is what makes the static_cast below valid; null or a snapshot of another
    // class changes nothing.
    if (!data || !data->IsKindOf(GetClassTypeId())) return;
    *this = *static_cast<CVxFraming*>(data);
}

u64 CVxFraming::GetMemorySize() const { return sizeof(CVxFraming); }

bool CVxFraming::IsIdentity() const {
    return m_Crop.IsIdentity() && m_Resample.IsIdentity() && std::fabs(m_dPixelAspectX - 1.0) < kNegligible &&
           std::fabs(m_dPixelAspectY - 1.0) < kNegligible;
}

// The resample sees the size of the crop rectangle, not of the input: if the crop keeps 400 by 300
// of a 1000 by 800 picture, the target is worked out from 400 by 300.
SVxFrameSize CVxFraming::GetResampledSize(SVxFrameSize input) const {
    if (!m_bEnable) return input;
    CVxRect r;
    m_Crop.GetCropRect(input.width, input.height, r, false);
    SVxFrameSize out;
    m_Resample.GetTargetSize(u32(r.Width()), u32(r.Height()), out.width, out.height);
    return out;
}

// A given aspect wins even when the framing is disabled. 720 by 576 with factors 1.5 and 1 becomes
// 1080 by 576.
SVxFrameSize CVxFraming::ApplyPixelAspect(SVxFrameSize size, const f64* aspect) const {
    f64 ax, ay;
    if (aspect) {
        ax = aspect[0];
        ay = aspect[1];
    } else {
        if (!m_bEnable) return size;
        ax = m_dPixelAspectX;
        ay = m_dPixelAspectY;
    }
    return {RoundSize(f64(size.width) * ax), RoundSize(f64(size.height) * ay)};
}

SVxFrameSize CVxFraming::GetOutputSize(SVxFrameSize size) const {
    if (!m_bEnable) return size;
    SVxFrameSize out;
    m_OutputSize.GetTargetSize(size.width, size.height, out.width, out.height);
    return out;
}

// For an input of 400 by 300 and an output of 800 by 800 the ratios are 2 and about 2.67: inside
// takes 2 for both axes, fill takes 2.67 for both, and stretch keeps them apart. The division is
// in floating point, so an input side of 0 gives infinity or NaN rather than a trap.
void CVxFraming::GetOutputFitScale(SVxFrameSize input, SVxFrameSize output, f64& sx, f64& sy) const {
    sx = sy = 1.0;
    if (!m_bEnable || m_uOutputFit == kFitNone) return;
    const f64 fx = f64(output.width) / f64(input.width);
    const f64 fy = f64(output.height) / f64(input.height);
    if (m_uOutputFit == kFitStretch) {
        sx = fx;
        sy = fy;
    } else {
        sx = sy = m_uOutputFit == kFitInside ? std::min(fx, fy) : std::max(fx, fy);
    }
}

// Here a is the picture, b the stage and c the output. With a and b both 400 by 300 and c 800 by
// 800, inside scales by 2: the canvas is 800 by 600 and the window runs from y = -100 to 700,
// leaving 100 rows beyond the canvas at top and bottom. Fill gives a canvas of 1067 by 800 and a
// window from x = 133 to 933, cutting the sides. A disabled framing takes the stretch branch.
void CVxFraming::GetOutputPlacement(SVxFrameSize a, SVxFrameSize b, SVxFrameSize c, CVxRect& pictureRect, CVxRect& canvas,
                                    CVxRect& window) const {
    const i32 aw = i32(a.width), ah = i32(a.height), bw = i32(b.width), bh = i32(b.height), cw = i32(c.width), ch = i32(c.height);
    const f64 sx = f64(cw) / f64(bw), sy = f64(ch) / f64(bh);
    if (m_bEnable && m_uOutputFit != kFitStretch) {
        if (m_uOutputFit != kFitNone) {
            const f64 s = m_uOutputFit == kFitInside ? std::min(sx, sy) : std::max(sx, sy);
            canvas = CVxRect(0, 0, RoundI32(bw * s), RoundI32(bh * s));
            pictureRect = CVxRect(0, 0, RoundI32(aw * s), RoundI32(ah * s));
        } else {
            canvas = CVxRect(0, 0, bw, bh);
            pictureRect = CVxRect(0, 0, aw, ah);
        }
        // 64-bit: an empty stage gives canvas edges at the i32 limits.
        const i64 x0 = (i64(canvas.right) - cw - canvas.left) / 2;
        const i64 y0 = (i64(canvas.bottom) - ch - canvas.top) / 2;
        window = CVxRect(ClampI32(x0), ClampI32(y0), ClampI32(x0 + cw), ClampI32(y0 + ch));
    } else {
        canvas = CVxRect(0, 0, cw, ch);
        pictureRect = CVxRect(0, 0, RoundI32(aw * sx), RoundI32(ah * sy));
        window = CVxRect(0, 0, cw, ch);
    }
    // The picture was built at the origin and is now centred on the canvas. The midpoint is summed
    // in 64 bits because two edges at an i32 limit would overflow.
    pictureRect.AlignTo(i32((i64(canvas.left) + canvas.right) / 2), i32((i64(canvas.top) + canvas.bottom) / 2), CVxRect::kAlignCentre,
                        CVxRect::kAlignCentre);
}

// Extends t without resetting it, and does not touch t.crop: the crop enters only as a shift and a
// scale.
void CVxFraming::BuildTransform(SVxFrameSize input, SVxImageTransform& t, const f64* aspect) const {
    if (m_bEnable) {
        CVxRect r;
        m_Crop.GetCropRect(input.width, input.height, r, false);
        // Brings the crop's centre to where the input's centre was, which suits scales taken about
        // the picture's centre. An input 1000 wide cropped to 100..500 has its crop centre at 300
        // and shifts by (1000 - 100 - 500) / 2 = 200, to 500. It comes before the scales because
        // it is measured in input pixels.
        t.Translate(f64(i32(input.width) - r.left - r.right) / 2.0, f64(i32(input.height) - r.top - r.bottom) / 2.0);
        u32 tw = 0, th = 0;
        m_Resample.GetTargetSize(u32(r.Width()), u32(r.Height()), tw, th);
        // An empty crop of an empty input has no scale to give.
        if (r.Width() > 0 && r.Height() > 0) t.Scale(f64(tw) / f64(r.Width()), f64(th) / f64(r.Height()));
    }
    if (aspect)
        t.Scale(aspect[0], aspect[1]);
    else if (m_bEnable)
        t.Scale(m_dPixelAspectX, m_dPixelAspectY);
}

// The tag names must match kTags, by which Read finds them; Read accepts them in any order.
void CVxFraming::Write(CVxString& out, u32 indent) const {
    const CVxString pad = CVxString::Repeat(' ', indent);
    out.Append(pad).Append("<framing>\n");
    CVxString text;
    out.Append(VxMakeXMLValueLine("enable", indent + 2, m_bEnable != 0));
    m_Crop.Format(text);
    out.Append(VxMakeXMLValueLine("crop", indent + 2, text));
    text.Clear();
    m_Resample.Format(text);
    out.Append(VxMakeXMLValueLine("resample", indent + 2, text));
    out.Append(VxMakeXMLValueLine("pixelaspect", indent + 2, m_dPixelAspectX, m_dPixelAspectY));
    out.Append(VxMakeXMLValueLine("outputfit", indent + 2, m_uOutputFit));
    text.Clear();
    m_OutputSize.Format(text);
    out.Append(VxMakeXMLValueLine("outputsize", indent + 2, text));
    out.Append(pad).Append("</framing>\n");
}

CVxFraming* CVxFraming::Read(CVxXMLFile& reader, CVxError** ppError) {
    // Owns the new framing from here on, so a refused value or an exception from the reader
    // releases it.
    SFramingHold hold{new CVxFraming};
    CVxFraming& f = *hold.p;
    const u32 depth = reader.GetDepth();
    for (;;) {
        bool end = false;
        reader.NextTag(end);
        if (reader.IsEndOfFile()) break;
        if (end) {
            // Only an end tag that leaves the reader shallower than it was on entry closes the
            // section; other end tags are passed over.
            if (reader.GetDepth() < depth) break;
            continue;
        }
        reader.GetTagHash();
        const CVxString& name = reader.GetTagName();
        i32 member = -1;
        // An unknown tag keeps member at -1 and is skipped below without an error.
        for (i32 k = 0; k < 6; ++k)
            if (name.Compare(kTags[k], 1) == 0) member = k;
        if (member >= 0) {
            const CVxString value = reader.GetValue();
            bool ok = true;
            CVxString message;
            u32 position = 0;
            switch (member) {
                case 0:
                    ok = ReadBoolWord(value, f.m_bEnable);
                    break;
                case 1:
                case 2:
                case 5:
                    // An empty value is accepted and leaves the definition as it stands.
                    if (!value.IsEmpty()) {
                        CVxString work(value);
                        ok = member == 1 ? f.m_Crop.Parse(work, position, message)
                                         : (member == 2 ? f.m_Resample : f.m_OutputSize).Parse(work, position, message);
                    }
                    break;
                case 3: {
                    const i32 comma = value.Find(',');
                    // Exactly one comma is required: "1.5,1" passes, while "1.5" and "1,1,1" are
                    // refused.
                    ok = comma >= 0 && value.Find(',', u32(comma) + 1) < 0;
                    if (ok) {
                        f64 x = 0, y = 0;
                        ok = value.Left(u32(comma)).ToNumber(x);
                        if (ok) f.m_dPixelAspectX = x;
                        ok = ok && value.Mid(u32(comma) + 1).ToNumber(y);
                        if (ok) f.m_dPixelAspectY = y;
                    }
                    break;
                }
                case 4:
                    // The bounds are the first and last fit modes, so a mode added after
                    // kFitStretch needs the upper one raised.
                    ok = value.ToNumber(f.m_uOutputFit, 0u, 3u);
                    break;
            }
            if (!ok) {
                CVxError::Report(ppError,
                                 new CVxError(CVxLocalization::Instance().Translate(kMessages[member]), CVxError::Error, CVxString()));
                return nullptr;
            }
        }
        if (!reader.SkipElement()) break;
    }
    CVxFraming* out = hold.p;
    // Disarms the hold, so its destructor does not release what the caller now owns.
    hold.p = nullptr;
    return out;
}

VX_NAMESPACE_END
