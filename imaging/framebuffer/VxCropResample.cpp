// Crop and resample definitions: parsing, formatting and resolution
// against frame sizes.
#include "imaging/framebuffer/VxCropResample.h"

#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"

VX_NAMESPACE_BEGIN

namespace {

// An absolute difference, used for pixel and percent values alike.
constexpr double kTolerance = 1e-9;
// Resolved values are held in 64 bits and kept within this bound, so a
// typed "l1e308" or a huge percentage cannot overflow the edge arithmetic.
constexpr double kResolveLimit = 1099511627776.0;  // 2^40

const char* const kUseSpecifierCrop =
    "$$$/Errors/CropResample/UseSpecifierTLRBWHOnNumberInCropParameter=Use specifier T L R B W H on number in crop parameter";
const char* const kMissingCrop = "$$$/Errors/CropResample/MissingParameterInCropCommandLine=Missing parameter in crop command line";
const char* const kNumberCrop = "$$$/Errors/CropResample/NumberExpectedInCropParameter=Number expected in crop parameter";
const char* const kTooManyCrop = "$$$/Errors/CropResample/TooManyParametersInCrop=Too many parameters in crop";
const char* const kUnknownCrop = "$$$/Errors/CropResample/UnknownSpecifierInCropCommandLine=Unknown specifier in crop command line";
const char* const kAspectCrop =
    "$$$/Errors/CropResample/AspectRatioCropNeedsTLRBWHSpecifierOrNoMoreThanTwoParameters=Aspect ratio crop needs T L R "
    "B W H specifiers or no more than two parameters";
const char* const kUseSpecifierScale =
    "$$$/Errors/CropResample/USeSpecifierWHOnNumberInScaleParameter=Use specifier W H on number in scale parameter";
const char* const kMissingScale = "$$$/Errors/CropResample/MissingParameterInScaleCommandLine=Missing parameter in scale command line";
const char* const kNumberScale = "$$$/Errors/CropResample/NumberExpectedInScaleParameters=Number expected in scale parameters";
const char* const kTooManyScale = "$$$/Errors/CropResample/TooManyParameterInScaleCommandLine=Too many parameter in scale command line";

// Only the exact mark counts as unset; any other number, zero included, is a set value.
bool ValueSet(double v) { return v != kVxCropUnset; }
bool Near(double a, double b) { return std::fabs(a - b) < kTolerance; }
// The exact test comes first because two equal infinities have a NaN difference, which Near would
// reject.
bool SameValue(double a, double b) { return a == b || Near(a, b); }

CVxString Translate(const char* key) { return CVxLocalization::Instance().Translate(CVxString(key)); }

// Converting a NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
// large values stop at the bound before the cast.
i64 Clamp64(double v) {
    if (!(v == v)) return 0;
    if (v > kResolveLimit) return i64(kResolveLimit);
    if (v < -kResolveLimit) return -i64(kResolveLimit);
    return i64(v);
}

i32 ClampI32(i64 v) {
    if (v > 2147483647) return 2147483647;
    if (v < -2147483647 - 1) return -2147483647 - 1;
    return i32(v);
}

// Zero, negative values and NaN all give 0, which GetTargetSize treats as a size still to be
// found. The cast cuts off fractions, so callers round first.
u32 ClampSize(double v) {
    if (!(v > 0)) return 0;
    if (v >= 2147483647.0) return 2147483647u;
    return u32(v);
}

// Rounds halves upwards: 50% of 1921 is 960.5 and gives 961. A pixel value ignores n.
i64 Resolve(double v, u8 percent, i64 n) { return Clamp64(percent ? std::floor(v / 100.0 * double(n) + 0.5) : std::floor(v + 0.5)); }

// One axis of the crop: lead edge (left/top), trailing margin
// (right/bottom), size (width/height).
void ResolveAxis(double lead, u8 leadPct, double trail, u8 trailPct, double size, u8 sizePct, bool sizeCounts, i64 n, i64& pos,
                 i64& extent) {
    // The lead edge fixes the position, and a size takes precedence over the trailing margin. With
    // n = 1920, a lead of 100 and a trail of 200, the extent is 1920 - 200 - 100 = 1620. The
    // extent may come out zero or negative, which GetCropRect handles.
    if (ValueSet(lead)) {
        pos = Resolve(lead, leadPct, n);
        extent = sizeCounts ? Resolve(size, sizePct, n) : (ValueSet(trail) ? n - Resolve(trail, trailPct, n) : n) - pos;
    } else if (ValueSet(trail)) {
        // The trailing value is a margin measured from the far edge, not a coordinate. With n =
        // 1920, a margin of 100 and a size of 500, the position is 1820 - 500 = 1320.
        const i64 r = Resolve(trail, trailPct, n);
        if (sizeCounts) {
            extent = Resolve(size, sizePct, n);
            pos = (n - r) - extent;
        } else {
            extent = n - r;
            pos = 0;
        }
    } else if (sizeCounts) {
        extent = Resolve(size, sizePct, n);
        // A size alone is centred: 1000 in 1920 starts at 460. A size larger than the frame gives
        // a negative start, for example 2000 in 1920 starts at -40.
        pos = (n - extent) / 2;
    } else {
        pos = 0;
        extent = n;
    }
}

// "12%" -> 12 in percent. The key of the failure, or null.
const char* ReadValue(CVxString& token, double& value, u8& percent, const char* missingKey, const char* numberKey) {
    percent = 0;
    // The percent sign has to go before the number is read. A token that is empty after that, such
    // as a lone "%" or a specifier letter with nothing behind it, is reported as missing rather
    // than as a bad number.
    if (token.EndsWith("%")) {
        percent = 1;
        token.DeleteRight(1);
    }
    if (token.IsEmpty()) return missingKey;
    if (!token.ToNumber(value, 0.0, kVxCropUnset)) return numberKey;
    return nullptr;
}

// Each term ends in a space that separates it from the next one; the Format methods remove the
// last.
void AppendValue(CVxString& out, const char* letter, double v, u8 percent) {
    out += letter;
    out += CVxString::FromDouble(v, 15, false, true);
    out += percent ? "% " : " ";
}

// The position is the number of characters already taken from the text, found from the length that
// remains. The result is false in every case, so a parser can return the call directly.
bool Fail(const char* key, const CVxString& extra, u32 total, const CVxString& rest, u32& position, CVxString& message) {
    message = Translate(key);
    message += extra;
    position = total - rest.GetLength();
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// SVxCropDefinition

void SVxCropDefinition::Reset() {
    left = top = right = bottom = width = height = kVxCropUnset;
    leftPercent = topPercent = rightPercent = bottomPercent = widthPercent = heightPercent = 0;
    aspect = 0;
    next = nullptr;
}

// Because the percent flags must match, 50 pixels and 50% differ. An unset value matches only
// another unset one.
bool SVxCropDefinition::operator==(const SVxCropDefinition& o) const {
    return SameValue(left, o.left) && SameValue(top, o.top) && SameValue(right, o.right) && SameValue(bottom, o.bottom) &&
           SameValue(width, o.width) && SameValue(height, o.height) && leftPercent == o.leftPercent && topPercent == o.topPercent &&
           rightPercent == o.rightPercent && bottomPercent == o.bottomPercent && widthPercent == o.widthPercent &&
           heightPercent == o.heightPercent && aspect == o.aspect;
}

// True only when the definition keeps the whole frame whatever its size. A width in pixels
// therefore does not qualify, even if it happens to equal the frame's, and neither does a ratio.
bool SVxCropDefinition::IsIdentity() const {
    if (aspect) return false;
    for (double v : {left, top, right, bottom})
        if (ValueSet(v) && !(std::fabs(v) < kTolerance)) return false;
    if (ValueSet(width) && !(widthPercent && Near(width, 100.0))) return false;
    if (ValueSet(height) && !(heightPercent && Near(height, 100.0))) return false;
    // The definitions linked through next must also change nothing. The chain has to end in null,
    // or this recursion would not stop.
    return next == nullptr || next->IsIdentity();
}

// One usable definition in the chain is enough. Links with no value set are passed over, and a
// link that fails its test does not end the search.
bool SVxCropDefinition::IsValid() const {
    for (const SVxCropDefinition* d = this; d; d = d->next) {
        const bool any =
            ValueSet(d->left) || ValueSet(d->top) || ValueSet(d->right) || ValueSet(d->bottom) || ValueSet(d->width) || ValueSet(d->height);
        if (!any) continue;
        if (d->aspect) {
            // A ratio needs both terms, and the lower limit keeps out zero and near-zero terms
            // that would make the ratio meaningless.
            if (ValueSet(d->width) && ValueSet(d->height) && d->width >= 1e-5 && d->height >= 1e-5) return true;
        } else {
            // Both margins plus a size say more than one axis can satisfy. Such a conflict on
            // either axis disqualifies this link.
            const bool h = ValueSet(d->left) && ValueSet(d->right) && ValueSet(d->width);
            const bool v = ValueSet(d->top) && ValueSet(d->bottom) && ValueSet(d->height);
            if (!h && !v) return true;
        }
    }
    return false;
}

// The caller provides eight entries and clears them beforehand, since entries without a conflict
// are left untouched.
void SVxCropDefinition::GetConflicts(bool* out) const {
    if (!aspect) {
        if (ValueSet(top) && ValueSet(bottom) && ValueSet(height)) out[1] = out[3] = out[5] = true;
        if (ValueSet(left) && ValueSet(right) && ValueSet(width)) out[0] = out[2] = out[4] = true;
    } else if (!(ValueSet(width) && ValueSet(height) && width >= 1e-5 && height >= 1e-5)) {
        out[6] = !ValueSet(width);
        out[7] = !ValueSet(height);
    }
}

// Works in stages: resolve each axis, clip if asked, cut to the ratio, then apply the next
// definition inside the result. The edges stay in 64 bits until the end, so intermediate sums
// cannot overflow.
void SVxCropDefinition::GetCropRect(u32 frameWidth, u32 frameHeight, CVxRect& out, bool unclipped) const {
    const i64 W = frameWidth, H = frameHeight;
    const CVxRect whole(0, 0, ClampI32(W), ClampI32(H));
    // With a ratio, width and height are its terms and not sizes, so only the margins shape the
    // rectangle at this stage.
    const bool widthCounts = ValueSet(width) && !aspect;
    const bool heightCounts = ValueSet(height) && !aspect;
    i64 l, w, t, h;
    ResolveAxis(left, leftPercent, right, rightPercent, width, widthPercent, widthCounts, W, l, w);
    ResolveAxis(top, topPercent, bottom, bottomPercent, height, heightPercent, heightCounts, H, t, h);
    i64 r0 = l, r1 = t, r2 = l + w, r3 = t + h;
    if (!unclipped) {
        r0 = r0 < 0 ? 0 : r0;
        r1 = r1 < 0 ? 0 : r1;
        r2 = r2 > W ? W : r2;
        r3 = r3 > H ? H : r3;
        // Nothing of the frame is left after clipping. The whole frame is returned at once,
        // without applying the ratio or the next definition.
        if (r0 >= r2 || r1 >= r3) {
            out = whole;
            return;
        }
    }
    // Only an unclipped result can still be empty or inverted here; it falls back to the whole
    // frame but carries on with the later stages.
    if (r0 >= r2 || r1 >= r3) {
        r0 = 0, r1 = 0, r2 = W, r3 = H;
    }
    if (aspect) {
        if (!(width >= 1e-5) || !(height >= 1e-5) || !ValueSet(width) || !ValueSet(height)) {
            r0 = 0, r1 = 0, r2 = W, r3 = H;
        } else if (r2 > r0 && r3 > r1) {
            const double rw = double(r2 - r0), rh = double(r3 - r1);
            // The smaller quotient marks the side that is too long for the ratio. For 4:3 in 1920
            // x 1080, a is about 0.0021 and b about 0.0028, so the width is cut to 1440 and the
            // left edge moves in by 240.
            const double a = width / rw, b = height / rh;
            if (b > a) {
                const i64 nw = Clamp64(std::floor(rw * a / b + 0.5));
                r0 += (i64(rw) - nw) / 2;
                r2 = r0 + nw;
                // An extreme ratio can round the new width to 0, which would leave nothing to
                // keep.
                if (nw <= 0) r0 = 0, r1 = 0, r2 = W, r3 = H;
            } else {
                // For 16:9 in 1920 x 1200, a is about 0.0083 and b is 0.0075, so the height
                // becomes 1080 and the top edge moves down by 60.
                const i64 nh = Clamp64(std::floor(rh * b / a + 0.5));
                r1 += (i64(rh) - nh) / 2;
                r3 = r1 + nh;
            }
            // Catches a height that rounded to 0.
            if (r1 >= r3) r0 = 0, r1 = 0, r2 = W, r3 = H;
        }
    }
    if (next) {
        CVxRect inner;
        // The next definition sees the current rectangle as its frame, so its percentages refer to
        // this size. The limits below keep an unclipped size within u32.
        const i64 rw = r2 - r0, rh = r3 - r1;
        next->GetCropRect(u32(rw > 0xFFFFFFFF ? 0xFFFFFFFF : (rw < 0 ? 0 : rw)), u32(rh > 0xFFFFFFFF ? 0xFFFFFFFF : (rh < 0 ? 0 : rh)),
                          inner, unclipped);
        // The origin is saved first because r0 and r1 are overwritten before r2 and r3 are
        // calculated. An inner left edge of 10 inside an outer one of 100 ends up at 110.
        const i64 x = r0, y = r1;
        r0 = x + inner.left, r1 = y + inner.top, r2 = x + inner.right, r3 = y + inner.bottom;
    }
    out = CVxRect(ClampI32(r0), ClampI32(r1), ClampI32(r2), ClampI32(r3));
}

bool SVxCropDefinition::Parse(CVxString& text, u32& errorPosition, CVxString& message) {
    Reset();
    errorPosition = 0;
    message.Clear();
    // Padding makes the colon a token of its own, so "16:9" is read as "16", ":" and "9".
    text.Replace(":", " : ");
    // Measured after the padding, so that this length and the remaining length used for the error
    // position count the same characters.
    const u32 total = text.GetLength();
    u32 count = 0;
    bool specifierUsed = false;
    bool anyToken = false;
    CVxString token;
    // Numbers without a letter fill left, top, width and height in this order; the end of the
    // method reinterprets one or two of them.
    double* const plainSlots[4] = {&left, &top, &width, &height};
    u8* const plainFlags[4] = {&leftPercent, &topPercent, &widthPercent, &heightPercent};
    while (text.TakeToken(" ", token)) {
        anyToken = true;
        // This must come before the strchr test, which would also match the terminating zero of an
        // empty token.
        if (token.IsEmpty()) continue;
        token.MakeLower();
        const char c0 = token[0];
        if (std::strchr("01234567890.", c0)) {
            // Plain numbers may come before lettered values but not after them, because their
            // meaning depends on their place.
            if (specifierUsed) return Fail(kUseSpecifierCrop, "", total, text, errorPosition, message);
            double v = 0;
            u8 pct = 0;
            if (const char* err = ReadValue(token, v, pct, kMissingCrop, kNumberCrop))
                return Fail(err, "", total, text, errorPosition, message);
            // No plain number gets here after a specifier, so count equals the number of plain
            // slots filled, and this test keeps the index within the arrays.
            if (count >= 4) return Fail(kTooManyCrop, "", total, text, errorPosition, message);
            *plainSlots[count] = v;
            *plainFlags[count] = pct;
            ++count;
        } else if (token == ":") {
            aspect = 1;
        } else {
            double* slot = nullptr;
            u8* flag = nullptr;
            switch (c0) {
                case 'l':
                    slot = &left, flag = &leftPercent;
                    break;
                case 't':
                    slot = &top, flag = &topPercent;
                    break;
                case 'r':
                    slot = &right, flag = &rightPercent;
                    break;
                case 'b':
                    slot = &bottom, flag = &bottomPercent;
                    break;
                case 'w':
                    slot = &width, flag = &widthPercent;
                    break;
                case 'h':
                    slot = &height, flag = &heightPercent;
                    break;
                default: {
                    CVxString extra(": ");
                    extra += c0;
                    return Fail(kUnknownCrop, extra, total, text, errorPosition, message);
                }
            }
            token.DeleteLeft(1);
            double v = 0;
            u8 pct = 0;
            if (const char* err = ReadValue(token, v, pct, kMissingCrop, kNumberCrop))
                return Fail(err, "", total, text, errorPosition, message);
            *slot = v;
            *flag = pct;
            specifierUsed = true;
            ++count;
        }
        // Stops in front of text that begins with "-" and leaves it for the caller to read.
        if (text.IsEmpty() || text[0] == '-') break;
    }
    // Text without tokens is refused with an empty message and position 0.
    if (!anyToken) return false;
    if (!specifierUsed) {
        // With a single number, height receives the unset mark from top, so "50%" limits the width
        // only. With three or four numbers the values stay where the slots put them.
        if (count == 1 || count == 2) {
            // "100 50" is a centred 100 x 50 crop and "16:9" a centred ratio.
            width = left, widthPercent = leftPercent;
            height = top, heightPercent = topPercent;
            left = top = kVxCropUnset;
            leftPercent = topPercent = 0;
        } else if (count >= 3 && aspect) {
            return Fail(kAspectCrop, "", total, text, errorPosition, message);
        }
    }
    // A text holding only a colon has no value, so it is refused, without a message.
    return count > 0;
}

// Parse consumes its input, so it works on a copy and the caller's text stays whole.
SVxCropDefinition* SVxCropDefinition::ParseNew(const CVxString& text, u32& errorPosition, CVxString& message) {
    CVxString copy(text);
    SVxCropDefinition* d = new SVxCropDefinition;
    if (!d->Parse(copy, errorPosition, message)) {
        delete d;
        return nullptr;
    }
    return d;
}

// Writes a letter before each value, so reading the text back does not depend on the number or
// order of values. For a ratio the colon stands between W and H, where Parse takes it as the mark
// that sets aspect. The next definition is not written.
void SVxCropDefinition::Format(CVxString& out) const {
    out.Clear();
    if (ValueSet(left)) AppendValue(out, "L", left, leftPercent);
    if (ValueSet(top)) AppendValue(out, "T", top, topPercent);
    if (ValueSet(width)) AppendValue(out, "W", width, widthPercent);
    if (aspect && ValueSet(height)) out += ": ";
    if (ValueSet(height)) AppendValue(out, "H", height, heightPercent);
    if (ValueSet(right)) AppendValue(out, "R", right, rightPercent);
    if (ValueSet(bottom)) AppendValue(out, "B", bottom, bottomPercent);
    if (out.EndsWith(" ")) out.DeleteRight(1);
}

// ---------------------------------------------------------------------------
// SVxResampleDefinition

void SVxResampleDefinition::Reset() {
    width = height = kVxCropUnset;
    widthPercent = heightPercent = 0;
    fit = 0;
}

bool SVxResampleDefinition::operator==(const SVxResampleDefinition& o) const {
    return SameValue(width, o.width) && SameValue(height, o.height) && widthPercent == o.widthPercent && heightPercent == o.heightPercent &&
           fit == o.fit;
}

// The fit flag does not matter here: unset and 100% both stand for a factor of 1, so the smaller
// of the two is 1 as well.
bool SVxResampleDefinition::IsIdentity() const {
    if (ValueSet(width) && !(widthPercent && Near(width, 100.0))) return false;
    if (ValueSet(height) && !(heightPercent && Near(height, 100.0))) return false;
    return true;
}

// With fit, one factor scales both sides and keeps the proportions; without it each side is set on
// its own, so width 1920 alone turns 4000 x 3000 into 1920 x 3000.
void SVxResampleDefinition::GetTargetSize(u32 sourceWidth, u32 sourceHeight, u32& outWidth, u32& outHeight) const {
    const double W = sourceWidth, H = sourceHeight;
    if (fit) {
        // An unset side counts as factor 1, so fit with a single value can shrink the frame but
        // not enlarge it.
        const double sx = !ValueSet(width) ? 1.0 : (widthPercent ? width * 0.01 : width / W);
        const double sy = !ValueSet(height) ? 1.0 : (heightPercent ? height * 0.01 : height / H);
        // The smaller factor keeps both sides within their limits. Fitting 4000 x 3000 into 1000 x
        // 1000 gives factors of 0.25 and 0.333, hence 1000 x 750.
        const double s = sx < sy ? sx : sy;
        // A factor of practically zero, as from a width of 0, leaves the source size unchanged.
        if (s > 1e-9) {
            outWidth = ClampSize(std::floor(W * s + 0.5));
            outHeight = ClampSize(std::floor(H * s + 0.5));
        } else {
            outWidth = sourceWidth;
            outHeight = sourceHeight;
        }
        return;
    }
    u32 w = !ValueSet(width) ? sourceWidth : ClampSize(widthPercent ? std::floor(width * 0.01 * W + 0.5) : std::floor(width + 0.5));
    u32 h = !ValueSet(height) ? sourceHeight : ClampSize(heightPercent ? std::floor(height * 0.01 * H + 0.5) : std::floor(height + 0.5));
    // A zero side is derived from the other one: width 1920 with height 0 on 4000 x 3000 gives
    // 1920 * 3000 / 4000 = 1440. The test of the source side avoids a division by zero.
    if (w != 0 && h == 0) {
        h = sourceWidth ? ClampSize(std::floor(double(w) * H / W + 0.5)) : 0;
    } else if (w == 0 && h != 0) {
        w = sourceHeight ? ClampSize(std::floor(double(h) * W / H + 0.5)) : 0;
    } else if (w == 0 && h == 0) {
        // Two zero sides give no size to work from, so the source size is used.
        w = sourceWidth;
        h = sourceHeight;
    }
    outWidth = w;
    outHeight = h;
}

// Reads values with or without the letters W and H, plus the word "fit" at any place among them.
// Tabs and line breaks also separate tokens here, unlike in the crop text.
bool SVxResampleDefinition::Parse(CVxString& text, u32& errorPosition, CVxString& message) {
    Reset();
    errorPosition = 0;
    message.Clear();
    const u32 total = text.GetLength();
    bool anyNumber = false, specifierUsed = false, plainRead = false;
    CVxString token;
    while (text.TakeToken(" \t\n\r", token)) {
        if (token.Compare("fit", 1) == 0) {
            fit = 1;
        } else if (!token.IsEmpty()) {
            int which = 2;  // 0 width, 1 height, 2 plain
            const char c0 = token[0];
            if (c0 == 'W' || c0 == 'w' || c0 == 'H' || c0 == 'h') {
                // A letter is refused when only plain numbers came before it. The other order is
                // allowed: in "W100 50" the 50 becomes the height.
                if (plainRead && !specifierUsed) return Fail(kUseSpecifierScale, "", total, text, errorPosition, message);
                which = (c0 == 'W' || c0 == 'w') ? 0 : 1;
                specifierUsed = true;
                token.DeleteLeft(1);
            }
            double v = 0;
            u8 pct = 0;
            if (const char* err = ReadValue(token, v, pct, kMissingScale, kNumberScale))
                return Fail(err, "", total, text, errorPosition, message);
            // A plain number goes to the first side that is still unset, width before height.
            if (which == 2) {
                if (!ValueSet(width)) {
                    which = 0;
                } else if (!ValueSet(height)) {
                    which = 1;
                } else {
                    return Fail(kTooManyScale, "", total, text, errorPosition, message);
                }
                plainRead = true;
            }
            if (which == 0) {
                width = v, widthPercent = pct;
            } else {
                height = v, heightPercent = pct;
            }
            anyNumber = true;
        }
        // As in the crop parser, text that begins with "-" is left for the caller.
        if (!text.IsEmpty() && text[0] == '-') break;
    }
    // "fit" by itself is refused, since it gives no size to fit into.
    return anyNumber;
}

// The copy keeps the caller's text intact, because Parse removes what it reads.
SVxResampleDefinition* SVxResampleDefinition::ParseNew(const CVxString& text, u32& errorPosition, CVxString& message) {
    CVxString copy(text);
    SVxResampleDefinition* d = new SVxResampleDefinition;
    if (!d->Parse(copy, errorPosition, message)) {
        delete d;
        return nullptr;
    }
    return d;
}

void SVxResampleDefinition::Format(CVxString& out) const {
    out.Clear();
    if (fit) out += "fit ";
    if (ValueSet(width)) AppendValue(out, "W", width, widthPercent);
    if (ValueSet(height)) AppendValue(out, "H", height, heightPercent);
    if (out.EndsWith(" ")) out.DeleteRight(1);
}

VX_NAMESPACE_END
