/*
 * Gathers the kernel tables of all pass families into one key-sorted table and looks kernels up in
 * it by binary search. The table is built on first use and not changed afterwards, so both public
 * functions share it without rebuilding.
 */
#include <algorithm>
#include <vector>

#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"

VX_NAMESPACE_BEGIN

namespace {

// Families in any order; null ends the list.
const VxPassFamilyFn kVxPassFamilies[] = {
    VxPassKernelsSimple,    VxPassKernelsConversion, VxPassKernelsTransfer,        VxPassKernelsPrimary,
    VxPassKernelsLUT,       VxPassKernelsQualified,  VxPassKernelsGrading,         VxPassKernelsColorCurves,
    VxPassKernelsDebayer,   VxPassKernelsConvolve,   VxPassKernelsBasicCorrection, VxPassKernelsLook,
    VxPassKernelsSecondary, VxPassKernelsStylise,    VxPassKernelsFilter,          nullptr,
};

// Joined once, sorted by key; a key listed twice keeps its first kernel.
const std::vector<SVxShaderKernelEntry>& Registry() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const std::vector<SVxShaderKernelEntry> table = [] {
        std::vector<SVxShaderKernelEntry> all;
        for (VxPassFamilyFn family : kVxPassFamilies) {
            if (!family) break;
            for (const SVxShaderKernelEntry& e : family()) all.push_back(e);
        }
        // The sort must be stable: equal keys stay in family order, and unique then keeps the
        // first of each run.
        std::stable_sort(all.begin(), all.end(),
                         [](const SVxShaderKernelEntry& a, const SVxShaderKernelEntry& b) { return a.key < b.key; });
        all.erase(std::unique(all.begin(), all.end(),
                              [](const SVxShaderKernelEntry& a, const SVxShaderKernelEntry& b) { return a.key == b.key; }),
                  all.end());
        return all;
    }();
    return table;
}

}  // namespace

std::span<const SVxShaderKernelEntry> VxShaderKernelEntries() {
    const std::vector<SVxShaderKernelEntry>& t = Registry();
    // The span borrows the static vector's storage, which no later call resizes.
    return {t.data(), t.size()};
}

VxShaderKernelFn VxFindShaderKernel(u32 key) {
    const std::vector<SVxShaderKernelEntry>& t = Registry();
    auto it = std::lower_bound(t.begin(), t.end(), key, [](const SVxShaderKernelEntry& e, u32 k) { return e.key < k; });
    // lower_bound yields the first key not below the wanted one, so equality must still be
    // checked. With keys 3, 7 and 9, asking for 8 lands on 9 and returns null.
    return it != t.end() && it->key == key ? it->kernel : nullptr;
}

VX_NAMESPACE_END
