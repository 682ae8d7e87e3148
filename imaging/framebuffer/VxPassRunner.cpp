/*
 * Holds the process-wide pass runner and the small lookups that mosaic decoding needs: algorithm
 * number, pattern name and white-balance gains. Each lookup has a fallback, so callers get a
 * usable value even without settings or properties.
 */
#include "imaging/framebuffer/detail/VxPassRunner.h"

#include <atomic>
#include <cmath>

#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxPropertyList.h"

VX_NAMESPACE_BEGIN

namespace {
// Null until a runner is set. The pointer is not owned: replacing it deletes nothing, so a runner
// must outlive its use by other threads.
std::atomic<IVxPassRunner*> g_runner{nullptr};
}

// Release here pairs with the acquire in VxGetPassRunner: a thread that reads the pointer also
// sees the runner's fields as written before this call.
void VxSetPassRunner(IVxPassRunner* runner) { g_runner.store(runner, std::memory_order_release); }
IVxPassRunner* VxGetPassRunner() { return g_runner.load(std::memory_order_acquire); }

u32 VxDeBayerAlgorithm() {
    CVxStorageValidated* s = Tintora::CVxGlobalSettings::Instance().GetSettings();
    return s ? s->GetUInt(kVxDeBayerAlgorithmSetting, 3) : 3;
}

const char* VxMosaicPatternName(u32 pattern) {
    // Order follows the kMosaic constants of CVxFrameBuffer, 1 to 4.
    static const char* const kNames[5] = {"NONE", "GBRG", "BGGR", "RGGB", "GRBG"};
    return kNames[pattern <= 4 ? pattern : 0];
}

// The gains come out as red, green 1, green 2, blue, and are filled even when the result is false.
bool VxReadBayerWhiteBalance(const CVxPropertyList* properties, f64 gains[4]) {
    for (int k = 0; k < 4; ++k) gains[k] = 1.0;
    if (!properties) return false;
    const CVxValue* clip = properties->FindValue("Internal.UseClipBayerWB");
    const bool useClip = clip && clip->GetBool(false);
    static const char* const kClip[4] = {"Internal.Clip.BayerWB.Red", "Internal.Clip.BayerWB.Green1", "Internal.Clip.BayerWB.Green2",
                                         "Internal.Clip.BayerWB.Blue"};
    static const char* const kFormat[4] = {"Internal.Format.BayerWB.Red", "Internal.Format.BayerWB.Green1",
                                           "Internal.Format.BayerWB.Green2", "Internal.Format.BayerWB.Blue"};
    bool differs = false;
    for (int k = 0; k < 4; ++k) {
        // One flag picks the key set for all four gains; a missing clip gain stays 1 and does not
        // fall back to the format gain.
        const CVxValue* v = properties->FindValue(useClip ? kClip[k] : kFormat[k]);
        if (!v) continue;
        const f64 g = v->GetDouble(1.0);
        // A gain that is not a finite number is no white balance: kept at 1.
        gains[k] = std::isfinite(g) ? g : 1.0;
        if (std::fabs(gains[k] - 1.0) > 1e-9) differs = true;
    }
    return differs;
}

VX_NAMESPACE_END
