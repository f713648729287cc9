// The scan page's binding to its item: one update per bound value, from the user (the control or
// the window, by the sender) or from the model (into the window and the control but the sender),
// the speed rules, the range and its limits, the geometry buttons, zoom and the mouse actions.

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "app/CompositeEditControl.h"
#include "app/KzoModelDiagram.h"
#include "app/Manipulation.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/UiHandOff.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemParams.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

// The increments the page uses while the item has none of its own.
constexpr double kDefaultRotationIncrement = 15.0;
// This applies only when the item has no offset increment and the edit shows zero or less; a
// positive value already in the edit is kept instead.
constexpr double kDefaultOffsetIncrement = 10.0;

}  // namespace

// --- helpers ---

CScanAreaWindowItem* KzoScanAreaPage::ScanAreaItem() const
{
    // The result is null both when the page has no item and when the item is of another type, so
    // callers test for null before use.
    return dynamic_cast<CScanAreaWindowItem*>(GetKzoItem());
}

// The target is worked out afresh from the mouse action and the spec mode on each call. The
// methods ending in Of compare their own target with it before they touch the shared edits.
int KzoScanAreaPage::EditTarget() const
{
    return ScanPageModel::EditTarget(m_nMouseAction, m_nSpecMode);
}

SSenderInfo KzoScanAreaPage::WindowSender() const
{
    return m_pWindow ? m_pWindow->Sender() : SSenderInfo{};
}

// Compares the sender of a change with the window's sender and the page's own. The result says
// whether a user value is read from the window or the edits, and which of the two a model value is
// pushed into.
SBindingRoute KzoScanAreaPage::Route(const SSenderInfo* pSender) const
{
    return ScanPageModel::Route(pSender, WindowSender().nSender, GetSender().nSender);
}

// Reads a parameter as a double and gives back the fallback when the property cannot be read.
// Callers usually pass what the control or window shows now, so a missing parameter changes
// nothing on screen.
double KzoScanAreaPage::Value(int32_t nID, double dFallback) const
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return dFallback;
    return param.m_vtValue.GetValue<double>();
}

// Writes only a parameter the item already has, and only when the value differs. The comparison is
// exact, with no tolerance: a stored double 0.1 differs from 0.1f, which widens to about
// 0.1000000015, and is written again. False therefore also means that there was nothing to change.
bool KzoScanAreaPage::WriteFloat(int32_t nID, float fValue, SSenderInfo* pSender)
{
    CKzoItem* pItem = GetKzoItem();
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param) || param.m_vtValue.GetValue<double>() == fValue)
        return false;
    return pItem->SetFloatPropertyValue(nID, fValue, pSender);
}

bool KzoScanAreaPage::WriteDouble(int32_t nID, double dValue, SSenderInfo* pSender)
{
    CKzoItem* pItem = GetKzoItem();
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param) || param.m_vtValue.GetValue<double>() == dValue)
        return false;
    return pItem->SetDoublePropertyValue(nID, dValue, pSender);
}

// Same rule as the float and double writers, but the stored value is read as an integer before it
// is compared.
bool KzoScanAreaPage::WriteInt(int32_t nID, int32_t nValue, SSenderInfo* pSender)
{
    CKzoItem* pItem = GetKzoItem();
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param) || param.m_vtValue.GetValue<int32_t>() == nValue)
        return false;
    return pItem->SetIntPropertyValue(nID, nValue, pSender);
}

double KzoScanAreaPage::ScanSize() const
{
    // Without a stored size, the diameter of the window's scan rectangle stands in, so a radius of
    // 25 gives 50. With no window either, the size is 0.
    return Value(kScanSize, m_pWindow ? m_pWindow->ScanRect().GetRadius() * 2.0 : 0.0);
}

int KzoScanAreaPage::RunningKind() const
{
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    return pWorkspaces != nullptr ? pWorkspaces->GetExecutionKind() : 0;
}

// Loads the hardware frequency and the points per line into the model that computes the timing.
// Call it before asking the model for a speed or line time, or the result rests on older figures.
// A missing manager or item, or a resolution of zero or less, leaves the earlier figures in place.
void KzoScanAreaPage::RefreshClock()
{
    if (IExecutionManager* pManager = IExecutionManager::GetInstance())
        m_model.SetFrequency(pManager->GetHWFrequency());
    if (CScanAreaWindowItem* pItem = ScanAreaItem()) {
        int32_t nX = 0;
        int32_t nY = 0;
        pItem->GetScanResolution(nX, nY);
        if (nX > 0)
            m_model.SetPointsPerLine(nX);
    }
}

void KzoScanAreaPage::CheckRadio(std::array<QRadioButton*, 2>& radios, int nIndex)
{
    // The previous flag is saved and put back rather than cleared, because this also runs inside
    // UpdateScanRegionData, which may have set the flag for its whole pass.
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // Any index other than 1 selects the first button, so a stored 2 or -1 cannot reach past the
    // array.
    radios[nIndex == 1 ? 1 : 0]->setChecked(true);
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::SetComboIndex(QComboBox& combo, int nIndex)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // An index outside the list keeps the current choice. Without the test, Qt would take -1 as a
    // request to clear the selection.
    if (nIndex >= 0 && nIndex < combo.count())
        combo.setCurrentIndex(nIndex);
    SetUpdatingControls(bUpdating);
}

// --- the groups the window reports ---

void KzoScanAreaPage::UpdateScanRegionData(int bFromUser, SSenderInfo* pSender)
{
    if (!m_pWindow)
        return;
    const bool bUpdating = IsUpdatingControls();
    // Only a model update raises the flag for the whole pass; for a user edit it stays as the
    // caller left it.
    if (!bFromUser)
        SetUpdatingControls(true);
    // Size, angle and offsets are skipped when the scan rectangle is not the object being edited;
    // the values after them are handled whatever the target is.
    UpdateSizeOf(ScanPageModel::kScanRect, bFromUser, pSender);
    UpdateAngleOf(ScanPageModel::kScanRect, bFromUser, pSender);
    UpdateOffsetsOf(ScanPageModel::kScanRect, bFromUser, pSender);
    UpdateSelectedChannel(bFromUser, pSender);
    UpdateScanDirection(bFromUser, pSender);
    UpdateScanSpeed(bFromUser, pSender);
    UpdateTipSpeed(bFromUser, pSender);
    UpdateNavigationSpeedMode(bFromUser, pSender);
    UpdateSpeedMode(bFromUser, pSender);
    UpdateAspectRatio(bFromUser, pSender);
    UpdateOffsetArrowIncrement(bFromUser, pSender);
    UpdateRotationIncrement(bFromUser, pSender);
    UpdateResolution();
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::UpdateSpecLineData(int bFromUser, SSenderInfo* pSender)
{
    UpdateGeometry(ScanPageModel::kSpecLine, bFromUser, pSender);
}

void KzoScanAreaPage::UpdateSpecRegionData(int bFromUser, SSenderInfo* pSender)
{
    UpdateGeometry(ScanPageModel::kSpecRegion, bFromUser, pSender);
}

// Handles the three geometry values under one flag. When the target is not the object being
// edited, each of the three calls returns without doing anything.
void KzoScanAreaPage::UpdateGeometry(int nTarget, int bFromUser, SSenderInfo* pSender)
{
    if (!m_pWindow)
        return;
    const bool bUpdating = IsUpdatingControls();
    if (!bFromUser)
        SetUpdatingControls(true);
    UpdateSizeOf(nTarget, bFromUser, pSender);
    UpdateAngleOf(nTarget, bFromUser, pSender);
    UpdateOffsetsOf(nTarget, bFromUser, pSender);
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::UpdateSpecPoints(int bFromUser, SSenderInfo*)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    // Spec points travel one way here, from the window into the item. A call on behalf of the
    // model returns at once.
    if (!bFromUser || pItem == nullptr || !m_pWindow)
        return;
    tagsLithList list;
    m_pWindow->GetSpecPointsRel(list, false);
    pItem->SetSpecList(list);
}

// --- size, angle and offsets of the object edited ---

void KzoScanAreaPage::UpdateSize(int bFromUser, SSenderInfo* pSender)
{
    UpdateSizeOf(EditTarget(), bFromUser, pSender);
}

void KzoScanAreaPage::UpdateSizeOf(int nTarget, int bFromUser, SSenderInfo* pSender)
{
    // The scan rectangle, the spec line and the spec region share one set of edits. Without this
    // test, a change to one that is not being edited would overwrite the values shown for another.
    if (!m_pWindow || nTarget != EditTarget())
        return;
    const SBindingRoute route = Route(pSender);
    const int32_t nID = ScanPageModel::SizeParam(nTarget);
    const bool bScan = nTarget == ScanPageModel::kScanRect;
    if (bFromUser) {
        // The value comes from whichever side the user touched, and the other side is brought in
        // line before the item is written.
        float fSize = route.bFromWindow ? m_pWindow->GetSize() : static_cast<float>(m_pSize->GetValue());
        if (route.bFromWindow) {
            m_pSize->SetValue(fSize);
        } else {
            m_pWindow->SetSize(fSize);
        }
        // Speed and line time are tied to the size of the scan, so a spec line or spec region
        // leaves them alone.
        if (bScan) {
            RefreshClock();
            const SScanTiming timing =
                m_model.SizeChanged(fSize, m_nSpeedMode, m_pScanSpeed->GetValue(), m_pLineTime->GetValue());
            ShowTiming(timing);
            // Both values are offered to the item, and WriteDouble drops one that equals what is
            // stored.
            WriteDouble(kTimePerLine, timing.dLineTime, pSender);
            WriteDouble(kNavigationSpeed0, timing.dSpeed, pSender);
        }
        WriteFloat(nID, fSize, pSender);
        return;
    }
    // A model update without a stored size falls back to the window's own, so the pushes below
    // repeat what is already there.
    const float fSize = static_cast<float>(Value(nID, m_pWindow->GetSize()));
    if (route.bPushWindow)
        m_pWindow->SetSize(fSize);
    if (route.bPushControl)
        m_pSize->SetValue(fSize);
    // The page's and the window's own edits wrote both already.
    if (!bScan || !route.bPushControl || !route.bPushWindow)
        return;
    // Reached only when both sides were to be updated, that is, when neither the page nor the
    // window made the change. The timing then still has to follow the new size.
    RefreshClock();
    const SScanTiming timing = m_model.SizeChanged(fSize, m_nSpeedMode, m_pScanSpeed->GetValue(), m_pLineTime->GetValue());
    ShowTiming(timing);
    SSenderInfo page = GetSender();
    // Only the dependent value is written, under the page's own sender: with the line time fixed
    // the speed follows the size, otherwise the line time does.
    if (m_nSpeedMode == ScanPageModel::kLineTimeFixed)
        WriteDouble(kNavigationSpeed0, timing.dSpeed, &page);
    else
        WriteDouble(kTimePerLine, timing.dLineTime, &page);
}

void KzoScanAreaPage::UpdateAngle(int bFromUser, SSenderInfo* pSender)
{
    UpdateAngleOf(EditTarget(), bFromUser, pSender);
}

void KzoScanAreaPage::UpdateAngleOf(int nTarget, int bFromUser, SSenderInfo* pSender)
{
    if (!m_pWindow || nTarget != EditTarget())
        return;
    const SBindingRoute route = Route(pSender);
    const int32_t nID = ScanPageModel::AngleParam(nTarget);
    // A spec line has one angle in its parameter and another in the window, and the scan rotation
    // converts between them. The other targets use the same angle in both places.
    const bool bLine = nTarget == ScanPageModel::kSpecLine;
    const float fScanAngle = static_cast<float>(Value(kRotation, 0.0));
    if (bFromUser) {
        float fAngle = 0.0f;
        if (route.bFromWindow) {
            fAngle = m_pWindow->GetAngle();
            if (bLine)
                fAngle = ScanPageModel::LineAngleParam(fAngle, fScanAngle);
            // The edit shows the parameter's angle, so for a line it must be set after the
            // conversion, never with the raw window angle.
            m_pAngle->SetValue(fAngle);
        } else {
            fAngle = static_cast<float>(m_pAngle->GetValue());
            m_pWindow->SetAngle(bLine ? ScanPageModel::WindowLineAngle(fAngle, fScanAngle) : fAngle);
        }
        WriteFloat(nID, fAngle, pSender);
        return;
    }
    const float fAngle = static_cast<float>(Value(nID, m_pWindow->GetAngle()));
    if (route.bPushWindow)
        m_pWindow->SetAngle(bLine ? ScanPageModel::WindowLineAngle(fAngle, fScanAngle) : fAngle);
    if (route.bPushControl)
        m_pAngle->SetValue(fAngle);
}

void KzoScanAreaPage::UpdateOffsets(int bFromUser, SSenderInfo* pSender)
{
    UpdateOffsetsOf(EditTarget(), bFromUser, pSender);
}

// X and Y are read and passed on as a pair: the window takes them in one call, while the item gets
// two writes after the edits and the window agree.
void KzoScanAreaPage::UpdateOffsetsOf(int nTarget, int bFromUser, SSenderInfo* pSender)
{
    if (!m_pWindow || nTarget != EditTarget())
        return;
    const SBindingRoute route = Route(pSender);
    const int32_t nX = ScanPageModel::XParam(nTarget);
    const int32_t nY = ScanPageModel::YParam(nTarget);
    if (bFromUser) {
        float x = 0.0f;
        float y = 0.0f;
        if (route.bFromWindow) {
            x = m_pWindow->GetXOffset();
            y = m_pWindow->GetYOffset();
            m_pXOffset->SetValue(x);
            m_pYOffset->SetValue(y);
        } else {
            x = static_cast<float>(m_pXOffset->GetValue());
            y = static_cast<float>(m_pYOffset->GetValue());
            m_pWindow->SetXYOffset(x, y);
        }
        WriteFloat(nX, x, pSender);
        WriteFloat(nY, y, pSender);
        return;
    }
    const float x = static_cast<float>(Value(nX, m_pWindow->GetXOffset()));
    const float y = static_cast<float>(Value(nY, m_pWindow->GetYOffset()));
    if (route.bPushWindow)
        m_pWindow->SetXYOffset(x, y);
    if (route.bPushControl) {
        m_pXOffset->SetValue(x);
        m_pYOffset->SetValue(y);
    }
}

// --- the other values of the scan ---

void KzoScanAreaPage::UpdateSelectedChannel(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        WriteInt(kChannel, m_pChannel->currentIndex(), pSender);
        return;
    }
    // A stored channel beyond the end of the list is ignored by SetComboIndex, and the current
    // channel stays selected.
    if (Route(pSender).bPushControl)
        SetComboIndex(*m_pChannel, static_cast<int>(Value(kChannel, m_pChannel->currentIndex())));
}

// The direction goes from the item to the window only; a user call does nothing, and a missing
// parameter leaves the window as it is.
void KzoScanAreaPage::UpdateScanDirection(int bFromUser, SSenderInfo*)
{
    CKzoParam param;
    if (!bFromUser && m_pWindow && GetProperty(kScanDirection, param))
        m_pWindow->SetScanDirection(param.m_vtValue.GetValue<int32_t>());
}

void KzoScanAreaPage::UpdateScanSpeed(int bFromUser, SSenderInfo* pSender)
{
    // The clock figures come first because the model needs them to turn a speed into a line time.
    RefreshClock();
    const double dSize = ScanSize();
    if (bFromUser) {
        // One typed speed yields a matching pair. The edits show the pair before either value is
        // written to the item.
        const SScanTiming timing = m_model.SpeedTyped(dSize, m_pScanSpeed->GetValue());
        ShowTiming(timing);
        WriteDouble(kNavigationSpeed0, timing.dSpeed, pSender);
        WriteDouble(kTimePerLine, timing.dLineTime, pSender);
        return;
    }
    // A speed from the item is shown together with its line time, but nothing is written back from
    // here.
    ShowTiming(m_model.SpeedFromModel(dSize, Value(kNavigationSpeed0, m_pScanSpeed->GetValue())));
}

// Mirror of UpdateScanSpeed with the line time as the input. The speed shown and written is the
// one the model returns with it, not the one that stood in the edit.
void KzoScanAreaPage::UpdateLineTime(int bFromUser, SSenderInfo* pSender)
{
    RefreshClock();
    const double dSize = ScanSize();
    if (bFromUser) {
        const SScanTiming timing = m_model.LineTimeTyped(dSize, m_pLineTime->GetValue());
        ShowTiming(timing);
        WriteDouble(kTimePerLine, timing.dLineTime, pSender);
        WriteDouble(kNavigationSpeed0, timing.dSpeed, pSender);
        return;
    }
    ShowTiming(m_model.LineTimeFromModel(dSize, Value(kTimePerLine, m_pLineTime->GetValue())));
}

void KzoScanAreaPage::ShowTiming(const SScanTiming& timing)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    m_pScanSpeed->SetValue(timing.dSpeed);
    // The line time written, also when it was raised to the minimum.
    m_pLineTime->SetValue(timing.dLineTime);
    SetUpdatingControls(bUpdating);
    // The tip box depends on the line time, so it is set again whenever a new timing is shown.
    ApplyUpdateTipRule(timing.dLineTime);
}

void KzoScanAreaPage::ApplyUpdateTipRule(double dLineTime)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // Only the box changes here, under the flag; this method itself writes nothing to the item.
    m_pUpdateTip->setChecked(ScanPageModel::UpdateTipChecked(dLineTime, RunningKind()));
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::UpdateTipSpeed(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        WriteDouble(kTipSpeed, m_pTipSpeed->GetValue(), pSender);
        return;
    }
    if (Route(pSender).bPushControl)
        m_pTipSpeed->SetValue(Value(kTipSpeed, m_pTipSpeed->GetValue()));
}

void KzoScanAreaPage::UpdateNavigationSpeedMode(int bFromUser, SSenderInfo* pSender)
{
    const int nMode = m_pNavigationMode[1]->isChecked() ? 1 : 0;
    if (bFromUser) {
        WriteInt(kNavigationSpeedMode, nMode, pSender);
        m_pTipSpeed->setEnabled(nMode == 1);
        return;
    }
    const int nModel = static_cast<int>(Value(kNavigationSpeedMode, nMode));
    // CheckRadio and the test below read an unexpected mode the same way: a stored 2 checks the
    // first button and disables the tip speed.
    CheckRadio(m_pNavigationMode, nModel);
    m_pTipSpeed->setEnabled(nModel == 1);
}

void KzoScanAreaPage::UpdateSpeedMode(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        // The radios are not read here, so m_nSpeedMode must hold the new mode before a user call.
        WriteInt(kSpeedMode, m_nSpeedMode, pSender);
        return;
    }
    // Anything but 1 becomes 0, so the member, the radios and the enabled edits agree even for a
    // stored value such as 5.
    const int nMode = static_cast<int>(Value(kSpeedMode, m_nSpeedMode)) == 1 ? 1 : 0;
    m_nSpeedMode = nMode;
    CheckRadio(m_pSpeedMode, nMode);
    // Only the value that is held fixed can be typed; the other one is derived from it and the
    // scan size.
    m_pScanSpeed->setEnabled(nMode == ScanPageModel::kSpeedFixed);
    m_pLineTime->setEnabled(nMode == ScanPageModel::kLineTimeFixed);
}

void KzoScanAreaPage::UpdateAspectRatio(int bFromUser, SSenderInfo* pSender)
{
    if (!m_pWindow)
        return;
    const SBindingRoute route = Route(pSender);
    if (bFromUser) {
        const float fRatio = static_cast<float>(m_pAspectRatio->GetValue());
        if (fRatio > 0.0f)
            m_pWindow->SetAspectRatio(fRatio);
        WriteFloat(kAspectRatio, fRatio, pSender);
        return;
    }
    // An item without a ratio counts as 1. A ratio of zero or less is not passed to the window on
    // this path.
    const float fRatio = static_cast<float>(Value(kAspectRatio, 1.0));
    if (route.bPushWindow && fRatio > 0.0f)
        m_pWindow->SetAspectRatio(fRatio);
    if (route.bPushControl)
        m_pAspectRatio->SetValue(fRatio);
}

void KzoScanAreaPage::UpdateOffsetArrowIncrement(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        // The item keeps whole numbers, and lround rounds halves away from zero: 12.4 is written
        // as 12 and 12.5 as 13.
        WriteInt(kOffsetIncrement, static_cast<int32_t>(std::lround(m_pOffsetIncrement->GetValue())), pSender);
        return;
    }
    // The order of preference is the item's value, then a positive value in the edit, then the
    // default.
    const double dFallback = m_pOffsetIncrement->GetValue() > 0.0 ? m_pOffsetIncrement->GetValue() : kDefaultOffsetIncrement;
    if (Route(pSender).bPushControl)
        m_pOffsetIncrement->SetValue(Value(kOffsetIncrement, dFallback));
}

void KzoScanAreaPage::UpdateRotationIncrement(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        WriteInt(kRotationIncrement, static_cast<int32_t>(std::lround(m_pRotationIncrement->GetValue())), pSender);
        return;
    }
    const double dFallback =
        m_pRotationIncrement->GetValue() > 0.0 ? m_pRotationIncrement->GetValue() : kDefaultRotationIncrement;
    if (Route(pSender).bPushControl)
        m_pRotationIncrement->SetValue(Value(kRotationIncrement, dFallback));
}

void KzoScanAreaPage::UpdateResolution()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    if (pItem == nullptr || !m_pWindow)
        return;
    int32_t nX = 0;
    int32_t nY = 0;
    pItem->GetScanResolution(nX, nY);
    // Both counts must be positive before either is taken, so the window never gets one new side
    // beside an old one.
    if (nX > 0 && nY > 0) {
        m_pWindow->RegionSpec().m_nResolutionX = nX;
        m_pWindow->RegionSpec().m_nResolutionY = nY;
        m_model.SetPointsPerLine(nX);
    }
    // The repaint is requested even when the resolution was not taken over.
    m_pWindow->update();
}

void KzoScanAreaPage::UpdateUpdateTip(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser) {
        WriteInt(kUpdateTip, m_pUpdateTip->isChecked() ? 1 : 0, pSender);
        return;
    }
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // Any stored value other than zero checks the box; a missing parameter keeps its present
    // state.
    m_pUpdateTip->setChecked(Value(kUpdateTip, m_pUpdateTip->isChecked() ? 1.0 : 0.0) != 0.0);
    SetUpdatingControls(bUpdating);
}

// --- range and limits ---

void KzoScanAreaPage::SetScanAreaRange()
{
    if (!m_pWindow)
        return;
    const double dWidth = Value(kRangeWidth, m_pWindow->GetRangeWidth());
    const double dHeight = Value(kRangeHeight, m_pWindow->GetRangeHeight());
    // The window takes the new range before the label is built, because SetScanAreaLabel reads the
    // range and zoom back from the window.
    m_pWindow->UpdateSAWSize(static_cast<float>(dWidth), static_cast<float>(dHeight), 0);
    SetScanAreaLabel();
    const SRangeLimits limits = ScanPageModel::RangeLimits(dWidth, dHeight);
    // Each limit goes both to the edit and to the item's parameter, so that the two accept the
    // same interval.
    const auto minMax = [this](int32_t nID, double dMin, double dMax) {
        SetMinMaxValue(nID, KYVVARIANT(static_cast<float>(dMin)), KYVVARIANT(static_cast<float>(dMax)));
    };
    m_pSize->SetMinMax(limits.dSizeMin, limits.dSizeMax);
    minMax(kScanSize, limits.dSizeMin, limits.dSizeMax);
    m_pXOffset->SetMinMax(limits.dXMin, limits.dXMax);
    minMax(kXOffset, limits.dXMin, limits.dXMax);
    m_pYOffset->SetMinMax(limits.dYMin, limits.dYMax);
    minMax(kYOffset, limits.dYMin, limits.dYMax);
    minMax(kMiniScanSize, limits.dSizeMin, limits.dSizeMax);

    // What the new range leaves outside goes to its edge, in the item and in the window.
    SSenderInfo page = GetSender();
    const struct {
        int32_t nID;
        double dMin;
        double dMax;
        CompositeEditControl* pEdit;
    } bounded[] = {{kScanSize, limits.dSizeMin, limits.dSizeMax, m_pSize},
                   {kXOffset, limits.dXMin, limits.dXMax, m_pXOffset},
                   {kYOffset, limits.dYMin, limits.dYMax, m_pYOffset}};
    bool bMoved = false;
    for (const auto& b : bounded) {
        CKzoParam param;
        if (!GetProperty(b.nID, param))
            continue;
        const double dValue = param.m_vtValue.GetValue<double>();
        // With limits of -50 and 50, an offset of 60 becomes 50 and is written, while one of 20
        // comes back unchanged and is skipped. The lower limit must not exceed the upper one, as
        // std::clamp requires.
        const double dInside = std::clamp(dValue, b.dMin, b.dMax);
        if (dInside != dValue && WriteFloat(b.nID, static_cast<float>(dInside), &page)) {
            // The edits show the scan rectangle only while it is the object being edited;
            // otherwise the corrected value must not appear in them.
            if (EditTarget() == ScanPageModel::kScanRect)
                b.pEdit->SetValue(dInside);
            // Remembered so that the geometry is refreshed once after the loop, not once for each
            // value.
            bMoved = true;
        }
    }
    if (bMoved)
        UpdateGeometry(ScanPageModel::kScanRect, 0, &page);
}

void KzoScanAreaPage::SetScanAreaLabel()
{
    if (!m_pWindow)
        return;
    m_pRangeLabel->setText(QString::fromStdWString(
        ScanPageModel::RangeLabel(m_pWindow->GetZoomFactor(), m_pWindow->GetRangeWidth(), m_pWindow->GetRangeHeight())));
}

void KzoScanAreaPage::UpdateScanAreaMaxRect()
{
    if (!m_pWindow)
        return;
    // Each side the item has; the others stay as the window had them.
    const struct {
        int32_t nID;
        int nIndex;
    } sides[] = {{kMaxRectLeft, 0}, {kMaxRectTop, 1}, {kMaxRectRight, 2}, {kMaxRectBottom, 3}};
    bool bAny = false;
    for (const auto& side : sides) {
        CKzoParam param;
        if (GetProperty(side.nID, param)) {
            // The array is a member, so a side the item lacks keeps its last value. The order is
            // left, top, right, bottom, and the window is called only if at least one side was
            // read.
            m_maxRect[side.nIndex] = static_cast<float>(param.m_vtValue.GetValue<double>());
            bAny = true;
        }
    }
    if (bAny)
        m_pWindow->SetScanRgnMaxRect(m_maxRect.data());
}

// --- buttons ---

void KzoScanAreaPage::FineOffsetButtonClicked(int nDirection)
{
    if (!m_pWindow)
        return;
    const int nTarget = EditTarget();
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // Direction 4 centres the object: the scan rectangle goes to the origin, a spec line or region
    // to the centre of the scan rectangle. The other directions move by a step.
    if (nDirection == 4) {
        if (nTarget == ScanPageModel::kScanRect) {
            m_pXOffset->SetValue(0.0);
            m_pYOffset->SetValue(0.0);
        } else {
            const CTPointF center = m_pWindow->ScanRect().GetCenter();
            m_pXOffset->SetValue(center.X);
            m_pYOffset->SetValue(center.Y);
        }
    } else {
        double dX = 0.0;
        double dY = 0.0;
        // The width can carry a sign, and the step needs only its magnitude.
        const double dWidth = std::fabs(m_pWindow->ScanRect().GetSize().Width);
        ScanPageModel::FineOffsetStep(nDirection, m_pOffsetIncrement->GetValue(), dWidth, m_pAngle->GetValue(), dX, dY);
        // The step is added to what the edit shows: 20 with a step of 5 becomes 25.
        m_pXOffset->SetValue(m_pXOffset->GetValue() + dX);
        m_pYOffset->SetValue(m_pYOffset->GetValue() + dY);
    }
    SetUpdatingControls(bUpdating);
    SSenderInfo sender = GetSender();
    // The edits were filled under the flag; this call then acts as a user edit from the page,
    // reading them back, moving the window and writing the item.
    UpdateOffsetsOf(nTarget, 1, &sender);
}

// Turns the angle shown in the edit and then sends it on as a user edit, as the offset buttons do.
// Without a window only the edit changes, since UpdateAngleOf returns early.
void KzoScanAreaPage::RotateBtnClicked(int nKind)
{
    const float fAngle = ScanPageModel::Rotate(static_cast<float>(m_pAngle->GetValue()), nKind,
                                               static_cast<float>(m_pRotationIncrement->GetValue()));
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    m_pAngle->SetValue(fAngle);
    SetUpdatingControls(bUpdating);
    SSenderInfo sender = GetSender();
    UpdateAngleOf(EditTarget(), 1, &sender);
}

// --- zoom and pan ---

void KzoScanAreaPage::ZoomClicked(int nKind)
{
    if (!m_pWindow)
        return;
    m_pWindow->Zoom(nKind);
    // The label and the slider are set after the zoom because both take the factor the window
    // ended up with.
    SetScanAreaLabel();
    const bool bUpdating = IsUpdatingControls();
    // With the flag up, ZoomTrackMoved returns at once. Otherwise moving the slider here could
    // start a second zoom from the slider's position.
    SetUpdatingControls(true);
    m_pZoomTrack->setValue(ScanPageModel::ZoomTrackValue(m_pWindow->GetZoomFactor()));
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::ZoomSetClicked()
{
    m_bZoomToScan = !m_bZoomToScan;
    ZoomClicked(m_bZoomToScan ? CKzoScanAreaWindow::kZoomToScan : CKzoScanAreaWindow::kZoomReset);
    // The tip names what the next click will do: once zoomed to the scan it offers the reset, and
    // after a reset it offers the zoom.
    m_pZoomSet->setToolTip(m_bZoomToScan ? QStringLiteral("Reset Zoom") : QStringLiteral("Zoom To Scan Area"));
}

void KzoScanAreaPage::PanClicked(bool bOn)
{
    if (m_pWindow)
        m_pWindow->Pan(bOn);
}

void KzoScanAreaPage::ZoomTrackMoved(int)
{
    if (IsUpdatingControls() || !m_pWindow)
        return;
    m_pWindow->Zoom(CKzoScanAreaWindow::kZoomTrack);
    SetScanAreaLabel();
}

int KzoScanAreaPage::GetZoomTrackBarValue()
{
    return m_pZoomTrack->value();
}

// --- mouse actions ---

QRadioButton* KzoScanAreaPage::GetMouseActionRadio(int nAction) const
{
    // Actions without a radio of their own fall to the scan area button, so callers that must not
    // select it have to filter them first.
    switch (nAction) {
    case CKzoScanAreaWindow::kAddSpecLocation: return m_pActionSpec;
    case CKzoScanAreaWindow::kMoveTip: return m_pActionTip;
    default: return m_pActionScanArea;
    }
}

void KzoScanAreaPage::CheckMouseActionButton(int nAction)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    GetMouseActionRadio(nAction)->setChecked(true);
    SetUpdatingControls(bUpdating);
}

void KzoScanAreaPage::SetMouseAction(int nAction)
{
    // An action outside the known range is pulled to its nearest end, so -1 becomes 0.
    nAction = std::clamp(nAction, 0, static_cast<int>(CKzoScanAreaWindow::kAtomicManipulation));
    // Set before anything else because EditTarget depends on it, and the refresh at the end must
    // see the new target.
    m_nMouseAction = nAction;
    {
        // A second copy of the action is kept under the lock for use from other threads; the lock
        // is released before any control or the item is touched.
        std::lock_guard lock(m_threadLock);
        m_nThreadMouseAction = nAction;
    }
    SSenderInfo sender = GetSender();
    WriteInt(kMouseAction, nAction, &sender);
    // Later actions have no radio here, and checking one for them would wrongly select the scan
    // area button.
    if (nAction <= CKzoScanAreaWindow::kMoveTip)
        CheckMouseActionButton(nAction);
    if (m_pWindow)
        m_pWindow->MouseActionChanged(nAction);
    if (m_bLoaded)
        CreateConextMenu();
    EnableSpecLocationControls();
    // The edits now show the object the action edits.
    SSenderInfo window = WindowSender();
    // Naming the window as the sender sends the stored values to the edits and not back into the
    // window.
    UpdateGeometry(EditTarget(), 0, &window);
}

void KzoScanAreaPage::EnableOffsetAndAngleControls()
{
    const int nKind = RunningKind();
    const bool bImaging = CKzoScanAreaWindow::IsImagingProcedureRunning();
    // While an imaging procedure runs, the size stays editable only if that run is an image scan.
    m_pSize->setEnabled(!bImaging || nKind == CLWorkspaces::kKindImageScan);
    // Angle, offsets and their buttons are locked together, either by drift mode 1 or by the type
    // of the last procedure run.
    const bool bLocked = m_nDriftMode == 1 || CKzoScanAreaWindow::LastRunProcType() == L"Spec Along a Line";
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pAngle), static_cast<QWidget*>(m_pXOffset),
                             static_cast<QWidget*>(m_pYOffset)})
        pWidget->setEnabled(!bLocked);
    for (QToolButton* pButton : m_pFineOffset)
        pButton->setEnabled(!bLocked);
    for (QToolButton* pButton : m_pRotate)
        pButton->setEnabled(!bLocked);
}

// --- the tip ---

void KzoScanAreaPage::UpdateTipPosition(const CTPointF& point, SSenderInfo*)
{
    CKzoModelDiagram* pModel = nullptr;
    {
        // The pointer is copied under the lock, and the lock is dropped before the procedure
        // starts, so a long or nested start does not hold it.
        std::lock_guard lock(m_threadLock);
        pModel = m_pTipProcedureModel;
    }
    // The item gets the new tip position even when no procedure can be started below.
    if (CScanAreaWindowItem* pItem = ScanAreaItem())
        pItem->SetTipPosition(point.X, point.Y);
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pModel == nullptr || pWorkspaces == nullptr || !m_pWindow)
        return;
    // The cast to QWidget comes before the conversion to void, so code that turns the pointer back
    // must cast it to QWidget first; another type could give a wrong address.
    void* pObject = static_cast<QWidget*>(m_pWindow.get());
    // A refused start may ask the user: that happens on the user-interface thread.
    if (IsOnUiThread()) {
        pWorkspaces->ExecuteProcedure(pModel, CLWorkspaces::kKindTipMove, pObject, FALSE);
        return;
    }
    // The queued call runs later, so it asks for the workspaces again and does nothing if they are
    // gone by then.
    RunOnUiThread([pModel, pObject] {
        if (CLWorkspaces* p = CLWorkspaces::Peek())
            p->ExecuteProcedure(pModel, CLWorkspaces::kKindTipMove, pObject, FALSE);
    });
}

void KzoScanAreaPage::StartManipProcExe(float x, float y)
{
    // Without a manipulation object the request is dropped silently.
    if (m_pManipulation)
        m_pManipulation->StartManipProcExe(x, y);
}

}  // namespace App
