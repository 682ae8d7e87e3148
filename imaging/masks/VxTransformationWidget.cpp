/*
 * Keeps a widget's placement and one process-wide set of settings guarded by a single mutex.
 * Constructing a widget loads the settings through the installed reader unless an earlier load
 * succeeded, and the static getters copy single values out under the same lock. SetTransform then
 * compares the new placement with the stored one to decide whether the home position and the reset
 * bookkeeping start afresh. The target operations are empty here, so a derived class must override
 * them for an edit to take effect.
 */
#include "imaging/masks/VxTransformationWidget.h"

#include <cfloat>
#include <cmath>
#include <mutex>

#include "imaging/foundation/VxExport.h"
#include "imaging/masks/detail/VxWidgetSettings.h"
#include "imaging/storage/VxGlobalSettings.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr f64 kInitialScale = 25.0;
constexpr f64 kInitialOpacity = 1.5;
// Agrees with VxWidgetLever(0.5) = 10^(3 - 1) = 100, the lever that the default sensitivity gives.
constexpr f64 kInitialLever = 100.0;

struct SShared {
    f64 scale = kInitialScale;
    f64 reciprocal = 1.0 / kInitialScale;
    f32 opacity = f32(kInitialOpacity);
    f64 lever = kInitialLever;
};

// A mutex and a flag rather than a once-only call: a read that throws must
// leave the settings unread so that the next widget tries again.
std::mutex g_SettingsLock;
bool g_bSettingsLoaded = false;
SShared g_Shared;
VxWidgetSettingsReader g_pReader = nullptr;

void ReadUserSettings(SVxWidgetSettingsRead& v) {
    CVxStorage* store = Tintora::CVxGlobalSettings::Instance().GetSettings();
    if (!store) return;
    v.scale = store->GetDouble("Application.TransformationWidget.Scale", v.scale);
    v.opacity = store->GetDouble("Application.TransformationWidget.Opacity", v.opacity);
    v.sensitivity = store->GetDouble("Application.TransformationWidget.Sensitivity", v.sensitivity);
}

}  // namespace

f64 VxWidgetLever(f64 sensitivity) {
    const f64 s = sensitivity > 0.0 ? std::min(sensitivity, 1.0) : 0.0;
    // Sensitivity 0 gives 1000, 0.5 gives 100, and 1 or more gives 10.
    return std::pow(10.0, 3.0 - 2.0 * s);
}

void VxSetWidgetSettingsReader(VxWidgetSettingsReader reader) {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    g_pReader = reader;
}

void VxForgetWidgetSettings() {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    g_bSettingsLoaded = false;
    // Widgets keep no copy of these values, so existing ones see the initial values at once. The
    // installed reader stays.
    g_Shared = SShared{};
}

void CVxTransformationWidget::LoadSettings() {
    // The lock is held while the reader runs, so a reader must not call LoadSettings, the getters
    // or the functions that set the reader or forget the settings: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    if (g_bSettingsLoaded) return;
    SVxWidgetSettingsRead v{g_Shared.scale, f64(g_Shared.opacity), 0.5};
    (g_pReader ? g_pReader : ReadUserSettings)(v);
    // Nothing shared is written until the reader has returned, so one that throws leaves the old
    // values whole and the flag clear.
    g_Shared.scale = v.scale;
    g_Shared.reciprocal = 1.0 / v.scale;
    g_Shared.opacity = f32(v.opacity);
    g_Shared.lever = VxWidgetLever(v.sensitivity);
    g_bSettingsLoaded = true;
}

f64 CVxTransformationWidget::GetPixelScale() {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    return g_Shared.scale;
}

f64 CVxTransformationWidget::GetPixelScaleReciprocal() {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    return g_Shared.reciprocal;
}

f32 CVxTransformationWidget::GetOpacity() {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    return g_Shared.opacity;
}

f64 CVxTransformationWidget::GetLever() {
    std::lock_guard<std::mutex> lock(g_SettingsLock);
    return g_Shared.lever;
}

CVxTransformationWidget::CVxTransformationWidget(bool rotateAlone, bool shearHandles, bool featherHandle)
    : m_bRotateAlone(rotateAlone),
      m_bFeatherHandle(featherHandle),
      m_bShearHandles(shearHandles),
      m_ptPosition(DBL_MAX, DBL_MAX),
      m_dAngle(DBL_MAX) {
    LoadSettings();
    const f64 origin[2] = {0.0, 0.0};
    // Position and angle still hold DBL_MAX here, so both comparisons in SetTransform see a change
    // and the origin becomes the home position.
    SetTransform(origin, 0.0);
}

CVxTransformationWidget::CVxTransformationWidget(const CVxTransformationWidget& other)
    : m_bRotateAlone(other.m_bRotateAlone),
      m_bFeatherHandle(other.m_bFeatherHandle),
      m_bShearHandles(other.m_bShearHandles),
      m_ptPosition(other.m_ptPosition),
      m_dAngle(other.m_dAngle),
      m_dCos(other.m_dCos),
      m_dSin(other.m_dSin),
      m_ptHome(other.m_ptHome),
      m_ptResetScale(other.m_ptResetScale),
      m_ptResetShear(other.m_ptResetShear),
      m_dAppliedFeather(other.m_dAppliedFeather),
      m_nDragHandle(None),
      m_ptLastMouse(other.m_ptLastMouse) {}

CVxTransformationWidget::~CVxTransformationWidget() = default;

void CVxTransformationWidget::SetTransform(const f64 position[2], f64 angle) {
    if (std::fabs(angle - m_dAngle) > 1e-9) {
        m_ptResetScale = CVx2Vector(1.0, 1.0);
        m_ptResetShear = CVx2Vector(0.0, 0.0);
        m_dAppliedFeather = 0.0;
    }
    // This must run before the new position is stored. A step of 1e-9 or less still moves the
    // widget but leaves its home alone.
    if (std::fabs(position[0] - m_ptPosition.x) > 1e-9 || std::fabs(position[1] - m_ptPosition.y) > 1e-9)
        m_ptHome = CVx2Vector(position[0], position[1]);
    m_ptPosition = CVx2Vector(position[0], position[1]);
    m_dAngle = angle;
    m_dCos = std::cos(angle);
    m_dSin = std::sin(angle);
}

void CVxTransformationWidget::Translate(const f64*, u8, bool) {}
void CVxTransformationWidget::Scale(const f64*, u8, bool) {}
void CVxTransformationWidget::Shear(const f64*, u8, bool) {}
void CVxTransformationWidget::Rotate(const f64*, u8, bool) {}
void CVxTransformationWidget::Feather(f64, u8, bool) {}
bool CVxTransformationWidget::Reset(i32, bool, bool, u8, bool) { return false; }

VX_NAMESPACE_END
