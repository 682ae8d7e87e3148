// Render-quality descriptor: effective sample type and the text form.
#include "imaging/framebuffer/VxRenderQuality.h"

#include <string>

#include "imaging/foundation/VxExport.h"

// Converts a render-cost description to and from its one-line text and decides which sample type
// such a render delivers. ToString writes level, policy, resample, quality and dirty mark in that
// order; FromString peels the same parts off from the right until only the level digit is left.
// The two must therefore change together. The precision helpers at the end stand apart from this.
VX_NAMESPACE_BEGIN

namespace {

// Both tables are indexed by the constants of SRenderQuality. The empty entries are the defaults,
// which FromString assumes when it finds no word.
const char* const kPolicySuffix[5] = {"", ",8", ",max16f", ",32f", ",trans"};
const char* const kQualitySuffix[4] = {",draft", "", ",better", ",best"};

// Cuts a trailing word (any case); true when it was there.
bool CutSuffix(CVxString& text, const char* word) {
    // Trimming the comma as well leaves the next word at the very end, ready for another call:
    // "1,best,dirty" becomes "1,best", then "1".
    if (!text.EndsWith(word, false)) return false;
    text.DeleteRight(u32(std::char_traits<char>::length(word)));
    text.Trim(" \t\r\n,");
    return true;
}

}  // namespace

// Only the level is range-checked; policy and quality are stored as given, so their users check
// before indexing a table.
SRenderQuality::SRenderQuality(u32 level, u32 policy, const CVxString& resampleText, u32 qualityWord, bool isDirty)
    : resolutionLevel(level > 3 ? 0 : level), sampleTypePolicy(policy), quality(qualityWord), dirty(isDirty ? 1 : 0) {
    if (!resampleText.IsEmpty()) {
        CVxString work(resampleText), message;
        u32 position = 0;
        resample.Parse(work, position, message);
    }
}

void SRenderQuality::ApplyResolutionLevel() {
    // Drops any earlier resample request, including one parsed from text.
    resample.Reset();
    if (resolutionLevel == 0) return;
    double percent = 100.0;
    // Level 2 gives 100, 50, 25 percent. The field is public and may hold more than 3, hence the
    // cap on the loop.
    for (u32 i = 0; i < resolutionLevel && i < 32; ++i) percent *= 0.5;
    resample.width = resample.height = percent;
    resample.widthPercent = resample.heightPercent = 1;
}

// Type numbers are not sorted by depth: 16-bit integer is 4, above 32-bit float at 2, so the
// comparisons with kType16 pick out 4 and larger only.
i32 SRenderQuality::GetEffectiveLevel(i32 requested) const {
    switch (sampleTypePolicy) {
        case kPolicy8:
            return kType8;
        case kPolicy32f:
            return kType32f;
        case kPolicyMax16f:
            if (requested == kType8) return kType8;
            // A reduced and resampled render drops to 8 bits under this policy.
            if (!resample.IsIdentity() && resolutionLevel > 0) return kType8;
            return requested >= kType16 ? kType16 : kType16f;
        default:
            // Draft quality lowers only the 16-bit integer request; float requests pass unchanged.
            // kPolicyTrans also lands here.
            if (requested >= kType16) return quality != kQualityDraft ? kType16 : kType8;
            return requested;
    }
}

SRenderQuality* SRenderQuality::FromString(const CVxString& source) {
    CVxString text(source);
    text.Trim(" \t\r\n");
    // Must come before the quality words, since ToString writes the dirty mark last.
    const bool isDirty = CutSuffix(text, "dirty");
    u32 qualityWord = kQualityNormal;
    if (CutSuffix(text, "draft"))
        qualityWord = kQualityDraft;
    else if (CutSuffix(text, "better"))
        qualityWord = kQualityBetter;
    else if (CutSuffix(text, "best"))
        qualityWord = kQualityBest;

    CVxString resampleText;
    // Cut out before the comma search below, so that commas inside the brackets are not taken for
    // the policy separator.
    const i32 bracket = text.Find('[');
    if (bracket >= 0) {
        resampleText = text.Mid(u32(bracket));
        resampleText.Trim(" \t[]");
        text = text.Left(u32(bracket));
    }
    text.Trim(" \t");

    u32 policy = kPolicyDefault;
    const i32 comma = text.Find(',');
    if (comma >= 0) {
        CVxString word = text.Mid(u32(comma) + 1);
        word.Trim(" \t");
        // An unknown word is dropped and leaves the default policy.
        if (word.Compare("8", 1) == 0)
            policy = kPolicy8;
        else if (word.Compare("max16f", 1) == 0)
            policy = kPolicyMax16f;
        else if (word.Compare("32f", 1) == 0)
            policy = kPolicy32f;
        else if (word.Compare("trans", 1) == 0)
            policy = kPolicyTrans;
        text = text.Left(u32(comma));
        text.Trim(" \t");
    }

    // A whole decimal integer; "+", blanks inside or a fraction do not count.
    if (text.IsEmpty() || text.GetLength() > 2) return nullptr;
    const bool negative = text[0] == '-';
    if (text.GetLength() != (negative ? 2u : 1u)) return nullptr;
    const char digit = text[negative ? 1 : 0];
    // Text with level 4 or more is refused here, while the constructor would turn it into 0.
    if (digit < '0' || digit > '3') return nullptr;
    return new SRenderQuality(u32(digit - '0'), policy, resampleText, qualityWord, isDirty);
}

void SRenderQuality::ToString(CVxString& out) const {
    out.Clear();
    out += CVxString::FromUInt32(resolutionLevel);
    if (sampleTypePolicy < 5) out += kPolicySuffix[sampleTypePolicy];
    if (resample.IsSet()) {
        CVxString text;
        resample.Format(text);
        out += "[";
        out += text;
        out += "]";
    }
    if (quality < 4) out += kQualitySuffix[quality];
    if (dirty) out += ",dirty";
}

// One entry per possible sample value, 2 to the power of the bits: 10 bits give 1024. The indexes
// are those of SVxFrameBufferFormat.
u32 GetLookupTableSize(u32 precision) {
    switch (precision) {
        case 0:
            return 256;
        case 1:
        case 2:
            return 1024;
        case 3:
        case 4:
            return 65536;
        default:
            return 0;
    }
}

u32 RemapIndex(u32 index) {
    if (index <= 6 || index == 0xFFFFFFFFu) return index;
    // 7 becomes 11, so 7 to 10 are never returned.
    return index + 4;
}

VX_NAMESPACE_END
