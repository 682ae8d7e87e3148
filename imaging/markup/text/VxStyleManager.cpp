#include "imaging/markup/text/VxStyleManager.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxResourceFile.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxStorageValidated.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr u32 kDefaultStyleValues[CVxStyleManager::kStyleValueCount] = {
    0xFF262626, 0xFF262626, 0xFFFFFFFF, 0xFF1A1A1A, 0xFF191919, 0xFF373737, 0xFF646464, 0xFF646464, 0xFFFFFFFF, 0xFF808080,
    0xFFC8C8C8, 0xFF1E1E1E, 0xFF323232, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xDCCCCCCC, 0xFF000000, 2000,       5000,
    0xFF009AD2, 0xCFE090A6, 0xCFCC9A72, 0xCF98D629, 0xCFE384E3, 0xCFDEBF2F, 0xCF58B851, 0xCFA46FF7, 0xCF3BA6ED, 0xFFAEAEAE,
    0xC88299AD, 0xFF576672, 0xFF1F1F1F, 0xFF141414, 0xFFA5A5A5, 0xFFCCCCCC, 0xFF4D4D4D, 0xFFFFBB33, 0xFFB37700, 0xFF805500,
    0xFFCCCCCC, 0xFF000000, 0xFF424242, 0xFF262626, 0xFF2E2E2E, 0xFF262626, 0xFF1A1A1A, 0xFF000000, 0xA0B37700};

const char* const kChannels[3] = {"Red", "Green", "Blue"};

}  // namespace

CVxStyleManager::SCWBitmaps::~SCWBitmaps() {
    delete first;
    delete second;
}

CVxStyleManager& CVxStyleManager::GetInstance() {
    static CVxStyleManager manager;
    return manager;
}

CVxStyleManager::CVxStyleManager() {
    for (u32 i = 0; i < kStyleValueCount; ++i) m_auStyleValues[i] = kDefaultStyleValues[i];
    for (u32 i = 0; i < 3; ++i) GetFont(i);
}

CVxStyleManager::~CVxStyleManager() = default;

void CVxStyleManager::ReadSettings() const {
    if (m_bSettingsRead) return;
    m_bSettingsRead = true;
    CVxStorage* store = Tintora::CVxGlobalSettings::Instance().GetSettings();
    if (!store) return;
    m_bRedPointsUp = store->GetBool("Application.ColorWheel.RedPointsUp", true);
    for (u32 c = 0; c < 3; ++c) {
        m_adPointsPerStop[c] = store->GetDouble(CVxString("ColorTransforms.PrinterLights.PointsPerFStop.") + kChannels[c], 8.0);
        m_adPointsNeutral[c] = store->GetDouble(CVxString("ColorTransforms.PrinterLights.PointsNeutral.") + kChannels[c], 25.0);
        m_adCodeValuesPerStop[c] = store->GetDouble(CVxString("ColorTransforms.PrinterLights.CodeValuesPerFStop.") + kChannels[c], 90.0);
    }
    m_dMaxCodeValue = store->GetDouble("ColorTransforms.PrinterLights.MaxCodeValue", 1023.0);
    m_dTrackball = store->GetDouble("UserInteraction.VTrackball.SpeedRatio", 0.01);
    m_dTrackballFine = store->GetDouble("UserInteraction.VTrackball.SpeedRatioShift", 0.1);
}

CVxFont* CVxStyleManager::GetFont(u32 which) const {
    static const char* const names[3] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique"};
    if (which > 2) return nullptr;
    if (!m_pFonts[which])
        if (CVxResourceFile* archive = CVxResourceFile::GetProcessArchive()) m_pFonts[which] = archive->GetFont(names[which]);
    return m_pFonts[which];
}

void CVxStyleManager::Notify(u32 code) {
    for (auto* n = m_Observers.GetHead(); n; n = n->pNext) n->pData->Notify(code);
}

void CVxStyleManager::AddObserver(IVxStyleAwareObject* observer) {
    if (observer) m_Observers.AddTail(observer);
}

void CVxStyleManager::RemoveObserver(IVxStyleAwareObject* observer) {
    if (auto* node = m_Observers.Find(observer)) m_Observers.RemoveAt(node);
}

void CVxStyleManager::SetRedPointsUp(bool on) {
    ReadSettings();
    if (on == m_bRedPointsUp) return;
    m_bRedPointsUp = on;
    m_Wheels.RemoveAll();
    Notify(kNotifyWheelOrientation);
}

void CVxStyleManager::RefreshLUTLists() {
    Tintora::CVxGlobalSettings::Instance().InvalidateLUTIndex();
    Notify(kNotifyLUTLists);
}

bool CVxStyleManager::GetColorWheelBitmaps(const CVxRect& rect, u8 variant, CVxSimpleFrameBuffer*& first, CVxSimpleFrameBuffer*& second,
                                           bool& created) {
    for (auto* n = m_Wheels.GetHead(); n; n = n->pNext) {
        const SCWBitmaps& w = *n->pData;
        if (w.variant == variant && w.rect.left == rect.left && w.rect.top == rect.top && w.rect.right == rect.right &&
            w.rect.bottom == rect.bottom) {
            first = w.first;
            second = w.second;
            created = false;
            return true;
        }
    }
    const i64 width = i64(rect.right) - rect.left, height = i64(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0 || width > CVxSimpleFrameBuffer::kMaxDimension || height > CVxSimpleFrameBuffer::kMaxDimension)
        return false;
    SCWBitmaps* pair = new SCWBitmaps{rect, variant, CVxSimpleFrameBuffer::Create(u32(width), u32(height), 4, true),
                                      CVxSimpleFrameBuffer::Create(u32(width), u32(height), 4, true)};
    if (!pair->first || !pair->second) {
        delete pair;
        return false;
    }
    m_Wheels.AddTail(pair);
    first = pair->first;
    second = pair->second;
    created = true;
    return true;
}

double CVxStyleManager::GetPointsPerFStop(u32 channel, bool inCodeValues) const {
    ReadSettings();
    const u32 c = channel > 2 ? 2 : channel;
    if (!inCodeValues) return m_adPointsPerStop[c];
    return m_adPointsPerStop[c] * m_dMaxCodeValue / m_adCodeValuesPerStop[c];
}

VX_NAMESPACE_END
