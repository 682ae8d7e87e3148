#pragma once
// The widget's process-wide settings and the seam through which tests feed
// and count their reading.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// What one reading gives: Scale and Opacity (their current values are the
// defaults passed in) and the raw Sensitivity (default 0.5).
struct SVxWidgetSettingsRead {
    f64 scale;
    f64 opacity;
    f64 sensitivity;
};
using VxWidgetSettingsReader = void (*)(SVxWidgetSettingsRead& values);

// S = 10^(3 - 2s) with s clamped to [0, 1]; NaN and s <= 0 count as 0.
f64 VxWidgetLever(f64 sensitivity);

// Tests: null restores the user-settings reader. Forget makes the next
// widget read again, with the initial values as defaults.
void VxSetWidgetSettingsReader(VxWidgetSettingsReader reader);
void VxForgetWidgetSettings();

VX_NAMESPACE_END
