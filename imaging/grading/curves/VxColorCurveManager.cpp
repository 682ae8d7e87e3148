/*
 * Converts RGB triples between nine encodings and linear light, in place and one channel at a
 * time. The curve classes hold no data members: ToLinear and FromLinear pass their formula to a
 * shared helper, and three of the log curves also take a gain and offset from a function-local
 * static. The shader text repeats the ToLinear formula with its constants multiplied out, so a
 * changed constant has to be changed in both. The manager's constructor creates one object per
 * curve, and the order it adds them in decides which number selects which curve.
 */
#include "imaging/grading/curves/VxColorCurveManager.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"

VX_NAMESPACE_BEGIN

namespace {

// Single-precision 10^x, as the shaders compute it.
inline f32 Exp10(f32 x) { return powf(10.0f, x); }

// Gain and offset of the curves that map black to 0: g = 1 / (1 - 10^e), o = g - 1.
struct SGain {
    // g must stay declared before o: members are initialised in declaration order, and o is
    // computed from g.
    f32 g, o;
    // The exponent must be below 0, since 0 would divide by zero. For -1.9666667, 10^e is about
    // 0.0108, so g is 1.0109 and o is 0.0109. Then g * 10^e - o is 0 and g * 10^0 - o is 1, which
    // pins both ends of the curve.
    explicit SGain(f32 exponent) : g(1.0f / (1.0f - Exp10(exponent))), o(g - 1.0f) {}
};

// Takes the array by reference, so its size of 3 is checked at compile time and the results
// replace the input. f sees one channel at a time and can't mix channels.
template <class F>
void Each(f32 (&rgb)[3], F f) {
    for (f32& v : rgb) v = f(v);
}

// Runs on every GetDisplayName call; no translated text is kept here.
CVxString Translated(const char* text) { return CVxLocalization::Instance().Translate(CVxString(text)); }

}  // namespace

// The destructor is virtual because curves are held, and deleted, through IColorCurve pointers.
CVxColorCurveManager::IColorCurve::~IColorCurve() = default;

class CVxColorCurveManager::CLinearCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/Linear=Linear"); }
    void ToLinear(f32 (&)[3]) const override {}
    void FromLinear(f32 (&)[3]) const override {}
    const char* GetShaderToLinear() const override { return ""; }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CArriscanCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/Arriscan=Arriscan Log"); }
    void ToLinear(f32 (&rgb)[3]) const override {
        // Code 685 of 1023 gives 10^0 = 1, and each 300 codes below it divide the result by ten:
        // code 385 gives 0.1.
        Each(rgb, [](f32 x) { return Exp10((1023.0f * x - 685.0f) / 300.0f); });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 y) { return (300.0f * log10f(y) + 685.0f) / 1023.0f; });
    }
    const char* GetShaderToLinear() const override {
        // 3.41 is 1023 / 300 and 2.28333 is 685 / 300. POW works on a single component, hence one
        // line per channel.
        return "MAD r0, r0, 3.41, -2.28333333333333333333;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, {10}.x, r0.z;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CLogCV2Curve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/AlexaLogCV2=Alexa LogC V2"); }
    void ToLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 x) {
            // Logarithmic above the cut, a straight line at or below it. Both pieces give p of
            // about 0.003907 at 0.131292, so they meet there and the result is 0. An x of
            // 0.3910068 gives 10^0, p = 1.6229143 / 182.2024 = 0.008907, and so 0.18.
            const f32 p =
                double(x) > 0.131292 ? (Exp10((x - 0.3910068f) / 0.2471896f) + 0.6229143f) / 182.2024f : (x + 0.5651548f) / 178.2469f;
            return (p - 0.003907204f) * 36.0f;
        });
    }
    // The exact inverse of both branches.
    void FromLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 y) {
            const f64 p = f64(y) / 36.0 + 0.003907204;
            const f64 arg = 182.2024 * p - 0.6229143;
            // The logarithm needs a positive argument. Its result counts only if it lands above
            // the cut ToLinear uses; everything else, including a very negative y, takes the
            // straight line.
            if (arg > 0.0) {
                const f64 x = 0.2471896 * std::log10(arg) + 0.3910068;
                if (x > 0.131292) return f32(x);
            }
            return f32(178.2469 * p - 0.5651548);
        });
    }
    const char* GetShaderToLinear() const override {
        // r1 receives the logarithmic piece and r2 the straight one, both from the untouched input
        // in r0. CMP then takes r2 where r0 - 0.131292 is negative, so r0 must not be overwritten
        // before it. r1 to r3 are lost.
        return "MAD r1, r0, 4.045477641454171211, -1.581809267056542831899;\nPOW r1.x, {10}.x, r1.x;\nPOW r1.y, {10}.x, r1.y;\nPOW r1.z, "
               "{10}.x, r1.z;\nMAD r1, r1, 0.19758246872708592, 0.1230769451994046168967;\nMAD r2, r0, 0.20196704683223102, "
               "0.1141426459590601575672;\nSUB r3, r0, 0.131292;\nCMP r0, r3, r2, r1;\nADD r0, r0, -0.140659344;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CLogCV3Curve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/AlexaLogCV3=Alexa LogC V3"); }
    void ToLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 x) {
            // The pieces meet at the cut, where both give p of about 0.1111; moving the cut or one
            // constant alone would leave a step in the curve.
            const f32 p = x > 0.1496582f ? Exp10((x - 0.385537f) / 0.2471896f) : x / 0.9661776f - 0.04378604f;
            return 0.18f * p - 0.00937677f;
        });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 y) {
            const f64 p = (f64(y) + 0.00937677) / 0.18;
            if (p > 0.0) {
                const f64 x = 0.2471896 * std::log10(p) + 0.385537;
                // For y = 0, p is 0.0521 and the logarithm gives 0.068, which is below the cut, so
                // the line below returns 0.0926 instead.
                if (x > f64(0.1496582f)) return f32(x);
            }
            return f32((p + 0.04378604) * 0.9661776);
        });
    }
    const char* GetShaderToLinear() const override {
        return "MAD r1, r0, 4.045477641454171211, -1.5596813134533168062;\nPOW r1.x, {10}.x, r1.x;\nPOW r1.y, {10}.x, r1.y;\nPOW r1.z, "
               "{10}.x, r1.z;\nMAD r2, r0, 1.035006400479580566, -0.04378604;\nSUB r3, r0, 0.1496582;\nCMP r0, r3, r2, r1;\nMAD r0, r0, "
               "0.18, -0.00937677;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CSLogACurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/SLog=S-Log A"); }
    void ToLinear(f32 (&rgb)[3]) const override {
        // The inner fraction first stretches 16/255 to 235/255 onto 0 to 1. Inputs below that
        // range are not clamped: 16/255 itself already gives about -0.005, and 235/255 gives about
        // 5.87.
        Each(rgb, [](f32 x) { return 0.9f * (Exp10(((255.0f * x - 16.0f) / 219.0f - 0.646596f) / 0.432699f) - 0.037584f); });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 y) { return ((0.432699f * log10f(y / 0.9f + 0.037584f) + 0.646596f) * 219.0f + 16.0f) / 255.0f; });
    }
    const char* GetShaderToLinear() const override {
        return "MAD r0, r0, 2.6909781664478901417345, -1.663177776538872535656;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW "
               "r0.z, {10}.x, r0.z;\nMAD r0, r0, 0.9, -0.0338256;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CCineonCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/CineonREDLog=Cineon Log / REDlogfilm"); }
    static const SGain& Gain() {
        // -1.9666667 is (95 - 685) / 300, so code 95 maps to 0 and code 685 to 1. The static is
        // built once, on first use, and serves both directions.
        static const SGain gain(-1.9666667f);
        return gain;
    }
    void ToLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        Each(rgb, [&k](f32 x) { return k.g * Exp10((1023.0f * x - 685.0f) / 300.0f) - k.o; });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        Each(rgb, [&k](f32 y) { return (300.0f * log10f((y + k.o) / k.g) + 685.0f) / 1023.0f; });
    }
    const char* GetShaderToLinear() const override {
        return "MAD r0, r0, 3.41, -2.2833333333333333333333;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, {10}.x, "
               "r0.z;\nMAD r0, r0, 1.0109156157307529, -0.0109156157307529;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CREDlogCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/REDLog=REDlog"); }
    static const SGain& Gain() {
        static const SGain gain(-2.0058825f);
        return gain;
    }
    void ToLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        // An x of 1 gives (1 - 0.012185) * 2.201, about 2.174. An x of 0 gives exponent -2.00588,
        // where gain and offset cancel, leaving -0.012185 * 2.201, about -0.027.
        Each(rgb, [&k](f32 x) { return 2.201f * (k.g * Exp10((1023.0f * x - 1023.0f) * 0.0019607844f) - k.o - 0.012185f); });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        Each(rgb, [&k](f32 y) { return (509.99997f * log10f((y / 2.201f + 0.012185f + k.o) / k.g) + 1023.0f) / 1023.0f; });
    }
    const char* GetShaderToLinear() const override {
        // The last MAD folds the outer scale in: 2.22293 is 2.201 * g, and 0.048749 is 2.201 * (o
        // + 0.012185).
        return "ADD r0, r0, -1;MUL r0, r0, 2.00588235294117647;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, {10}.x, "
               "r0.z;\nMAD r0, r0, 2.2229302449168148474494996957799, -0.04874942991681484744949969577998;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CPanalogCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/SMPTE=SMPTE-274 SMPTE-292 Panalog"); }
    static const SGain& Gain() {
        // -2.0535533 is (64 - 680.066) / 300, so code 64 maps to 0 and code 680.066 to 1.
        static const SGain gain(-2.0535533f);
        return gain;
    }
    void ToLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        Each(rgb, [&k](f32 x) { return k.g * Exp10((1023.0f * x - 680.066f) / 300.0f) - k.o; });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        const SGain& k = Gain();
        Each(rgb, [&k](f32 y) { return (300.0f * log10f((y + k.o) / k.g) + 680.066f) / 1023.0f; });
    }
    const char* GetShaderToLinear() const override {
        return "MAD r0, r0, 3.41, -2.2668866666666666666666666666667;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, "
               "{10}.x, r0.z;\nMAD r0, r0, 1.00891872657381955847295456877764, -0.00891872657381955847295456877764;\n";
    }
    const char* GetShaderFromLinear() const override { return ""; }
};

class CVxColorCurveManager::CJPEGGammaCurve : public IColorCurve {
public:
    CVxString GetDisplayName() const override { return Translated("$$$/ColorCurves/JPEG=JPEG Gamma (2.2)"); }
    void ToLinear(f32 (&rgb)[3]) const override {
        Each(rgb, [](f32 x) { return powf(x, 2.2f); });
    }
    void FromLinear(f32 (&rgb)[3]) const override {
        // 0.45454547 is 1 / 2.2, undoing ToLinear up to float rounding: 0.5 becomes 0.2176 there
        // and comes back as 0.5.
        Each(rgb, [](f32 y) { return powf(y, 0.45454547f); });
    }
    const char* GetShaderToLinear() const override {
        return "POW r0.x, r0.x, {2.2}.x;\nPOW r0.y, r0.y, {2.2}.x;\nPOW r0.z, r0.z, {2.2}.x;\n";
    }
    const char* GetShaderFromLinear() const override {
        return "POW r0.x, r0.x, {0.4545454545454545}.x;\nPOW r0.y, r0.y, {0.4545454545454545}.x;\nPOW r0.z, r0.z, "
               "{0.4545454545454545}.x;\n";
    }
};

CVxColorCurveManager& CVxColorCurveManager::GetInstance() {
    // Built on the first call; the language makes that initialisation thread-safe. Curve pointers
    // taken from this manager are valid only as long as it lives.
    static CVxColorCurveManager manager;
    return manager;
}

CVxColorCurveManager::CVxColorCurveManager() : m_Curves(128, 128) {
    // The order must match the header's enum from kLinear to kJPEGGamma, because GetCurve looks up
    // by position alone. Inserting a curve in the middle would renumber those after it.
    m_Curves.Add(new CLinearCurve);
    m_Curves.Add(new CArriscanCurve);
    m_Curves.Add(new CLogCV2Curve);
    m_Curves.Add(new CLogCV3Curve);
    m_Curves.Add(new CSLogACurve);
    m_Curves.Add(new CCineonCurve);
    m_Curves.Add(new CREDlogCurve);
    m_Curves.Add(new CPanalogCurve);
    m_Curves.Add(new CJPEGGammaCurve);
}

CVxColorCurveManager::~CVxColorCurveManager() = default;

VX_NAMESPACE_END
