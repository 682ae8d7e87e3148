/*
 * Collects the pass references in one shared list and gives them their clamped texture reads and
 * uniform reads. Each Registrar appends its entry as it is constructed, and Registry and Find read
 * that same list. Excess turns a channel's error into a number that passes at zero or below.
 */
#include "PassReference.h"

#include <algorithm>
#include <string>

namespace passref {

namespace {
// Built on first use, so static registrars in other files may run in any initialisation order.
std::vector<SPassReference>& Mutable() {
    static std::vector<SPassReference> all;
    return all;
}
int64_t Clamp(int64_t v, u32 n) { return v < 0 ? 0 : v >= int64_t(n) ? int64_t(n) - 1 : v; }
}  // namespace

Registrar::Registrar(SPassReference r) { Mutable().push_back(std::move(r)); }

const std::vector<SPassReference>& Registry() { return Mutable(); }

const SPassReference* Find(u32 key) {
    for (const SPassReference& r : Mutable())
        if (r.key == key) return &r;
    return nullptr;
}

const float* Texture::At(int64_t x, int64_t y, int64_t z) const {
    // In a 4x4 image, (-3, 5) reads column 0 of row 3.
    const int64_t cx = Clamp(x, width), cy = Clamp(y, height), cz = Clamp(z, depth);
    return data + (cz * int64_t(height) + cy) * rowFloats + cx * int64_t(channels);
}

Px Texture::Texel(int64_t x, int64_t y, int64_t z) const {
    const float* t = At(x, y, z);
    if (channels == 1) return {t[0], t[0], t[0], 1.0};
    return {t[0], t[1], t[2], t[3]};
}

Px Pixel::Uniform(const char* name) const {
    Px v{0, 0, 0, 0};
    if (!vars) return v;
    static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (int k = 0; k < 4; ++k) v[k] = double(float(vars->GetVariableValue((std::string(name) + kSuffix[k]).c_str(), 0.0)));
    return v;
}

double Excess(double got, double want, double absTol, double relTol) {
    if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got) ? 0.0 : HUGE_VAL;
    // Equal infinities must return here, since their difference would be NaN.
    if (std::isinf(want) || std::isinf(got)) return got == want ? 0.0 : HUGE_VAL;
    return std::fabs(got - want) - (absTol + relTol * std::fabs(want));
}

}  // namespace passref
