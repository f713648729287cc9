/*
 * Ties a chart display to one spectroscopy settings item and lets its cursors set that item's
 * sweep levels and phase. Create finds the settings item through the data item's measure item, and
 * GetDataItemList then admits only channels that lead to the same one. The child frame holds no
 * settings pointer of its own: it asks the display each time, so once ValidateDispUI has cleared
 * the pointer, its getters and setters fail softly with null or FALSE.
 */
#include "app/SpecChDispUI.h"

#include <cmath>

#include <QTimer>

#include "app/ChDispDataItem.h"
#include "app/ChannelDisplay.h"
#include "app/GraphChDispFileSavePage.h"
#include "app/GraphFiberSweepPropPage.h"
#include "app/GraphFrequencySweepPropPage.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "orvane/realtime/RealTimeGraphWnd.h"

namespace {

const UINT kSpecButtons[] = {COscChDispChildFrm::ID_OSC_SAVE};

// Null when the data item, its measure item or the connection to a settings item is missing.
// Create and GetDataItemList both rely on it, so they agree on what belongs to a display.
CRampSpecSettingsItem* SpecSettingsOf(CChDispDataItem* pItem)
{
    CMeasureItem* pMeasure = pItem != nullptr ? pItem->GetMeasureItem() : nullptr;
    return pMeasure != nullptr ? pMeasure->GetConnectedSpecSettingsItem() : nullptr;
}

}  // namespace

int CSpecChDispUI::ms_nDisplayLastId = 1;

CSpecChDispChildFrm::CSpecChDispChildFrm()
    : COscChDispChildFrm(2, CHANNEL_TYPE_SPECTRUM, IDR_SPEC_CONTROLS, L"Spectroscopy Controls", kSpecButtons)
{
}

int CSpecChDispChildFrm::OnCreate()
{
    if (COscChDispChildFrm::OnCreate() == -1)
        return -1;
    SetStatusPaneLineNumberParams(L"Spectra Count", 1);
    return 0;
}

void CSpecChDispChildFrm::AddPropertyPages(CGraphPropertySheet& sheet)
{
    CRampSpecSettingsItem* pSettings = GetSettingsItem();
    // Without a settings item the kind is the enumeration's zero value and no settings item is
    // touched.
    const EKzoItemType eKind = pSettings != nullptr ? pSettings->GetType() : EKzoItemType{};
    if (eKind == kItemFrequencySweepSettings)
        m_pSweepPage = new CGraphFrequencySweepPropPage();
    else if (eKind == kItemFiberSweepSettings)
        m_pSweepPage = new CGraphFiberSweepPropPage();
    if (m_pSweepPage != nullptr) {
        sheet.AddPage(m_pSweepPage);
        m_pSweepPage->OnInitDialog();
    }
    CGraphChDispUI* pDisplay = GetDisplay();
    // The lambda looks up the connected item when it is called, not when the page is made. It
    // holds a plain pointer to the display, so it must not be called after the display is gone.
    sheet.AddPage(new CSpecChDispFileSavePage(GetSaveItem(), [pDisplay] {
        return pDisplay != nullptr ? pDisplay->GetConnectedSAW() : nullptr;
    }));
    // The sweep is what the user comes to this display for: its page is the one shown.
    if (m_pSweepPage != nullptr)
        sheet.setCurrentIndex(sheet.GetPageIndex(m_pSweepPage));
}

BOOL CSpecChDispChildFrm::GetFrequencySweepItemParam(int nId, CKzoParam& param) const
{
    CKzoItem* pSettings = GetSettingsKzoItem();
    return pSettings != nullptr && pSettings->GetProperty(nId, param) ? TRUE : FALSE;
}

BOOL CSpecChDispChildFrm::GetDriveItemParam(int nId, CKzoParam& param, int nCompositeId) const
{
    CKzoItem* pDrive = GetDriveItem();
    if (pDrive == nullptr)
        return FALSE;
    // The offset goes on the outermost id. With an offset of 100, parameter 5 is read as 105,
    // while parameter 5 of composite 7 is read as parameter 5 of composite 107.
    const int nOffset = DriveParamOffset(*pDrive);
    if (nCompositeId == -1)
        return pDrive->GetProperty(nId + nOffset, param) ? TRUE : FALSE;
    return pDrive->GetProperty(nId, param, nCompositeId + nOffset) ? TRUE : FALSE;
}

CRampSpecSettingsItem* CSpecChDispChildFrm::GetSettingsItem() const
{
    auto* pDisplay = dynamic_cast<CSpecChDispUI*>(GetDisplay());
    return pDisplay != nullptr ? pDisplay->GetSettingsItem() : nullptr;
}

CKzoItem* CSpecChDispChildFrm::GetSettingsKzoItem() const
{
    return GetSettingsItem();
}

CKzoItem* CSpecChDispChildFrm::GetDriveItem() const
{
    CRampSpecSettingsItem* pSettings = GetSettingsItem();
    return pSettings != nullptr ? pSettings->GetConnectedDriveItem() : nullptr;
}

int CSpecChDispChildFrm::DriveParamOffset(const CKzoItem& drive)
{
    return CLmqPLLItem::GetChDriveParamIdOffset(drive.GetType());
}

CMeasureSaveWZ4* CSpecChDispChildFrm::GetSaveItem() const
{
    CRampSpecSettingsItem* pSettings = GetSettingsItem();
    return pSettings != nullptr ? pSettings->GetScanSaveItem() : nullptr;
}

BOOL CSpecChDispChildFrm::SetFrequencySweepItemProperty(int nId, const CGraphChDispUI::SettingValue& value)
{
    CKzoItem* pSettings = GetSettingsKzoItem();
    return pSettings != nullptr && CGraphChDispUI::WriteSettingValue(*pSettings, nId, value) ? TRUE : FALSE;
}

// fmod keeps the sign and leaves a value strictly between -360 and 360, so one further fold is
// enough: 725 gives 5, -190 gives 170 and 900 gives 180. Both 180 and -180 are left as they are.
// Infinities and NaN come back unchanged, so a caller has to test the result.
double CSpecChDispChildFrm::WrapPhase(double dDegrees)
{
    if (!std::isfinite(dDegrees))
        return dDegrees;
    // One fold is not enough beyond +-540; fmod takes off every whole turn at once.
    double dPhase = std::fmod(dDegrees, 360.0);
    if (dPhase > 180.0)
        dPhase -= 360.0;
    else if (dPhase < -180.0)
        dPhase += 360.0;
    return dPhase;
}

BOOL CSpecChDispChildFrm::OnSelectCursorPoints()
{
    CRealTimeGraphWnd* pGraph = GetRealTimeGraphWnd();
    if (pGraph == nullptr)
        return FALSE;
    return OnSelectCursorPoints(pGraph->GetSelectedChartIndex(), GetXIncr());
}

// The cursor points are required, the curve's minimum is not: without it the levels are still
// written and only the phase is left out. The X of the maximum is fetched because the call
// delivers both, and is then dropped.
BOOL CSpecChDispChildFrm::OnSelectCursorPoints(int nChart, float fPhaseOffset)
{
    SCursorPoints points;
    if (GetChartCursorPoints(nChart, points.x, points.y) == 0)
        return FALSE;
    GetChartXYUnits(nChart, points.strXUnit, points.strYUnit);
    float fXAtMax = 0.0f;
    points.bHaveMinimum = GetXAtYMinMax(nChart, points.fXAtMin, fXAtMax) != 0;
    return WriteCursorPoints(points, fPhaseOffset);
}

BOOL CSpecChDispChildFrm::WriteCursorPoints(const SCursorPoints& points, float fPhaseOffset)
{
    namespace P = KzoParams::FrequencySweepSettings;
    CKzoItem* pSettings = GetSettingsKzoItem();
    if (pSettings == nullptr)
        return FALSE;
    // The unit is held by reference into points, which outlives the table. Cursor 0 gives the
    // start and cursor 1 the end, whichever lies further right.
    const struct {
        int nId;
        float fValue;
        const std::wstring& strUnit;
    } values[] = {
        {P::kStartLevel, points.x[0], points.strXUnit},
        {P::kStartLevelY, points.y[0], points.strYUnit},
        {P::kEndLevel, points.x[1], points.strXUnit},
        {P::kEndLevelY, points.y[1], points.strYUnit},
    };
    for (const auto& value : values) {
        pSettings->SetDoublePropertyValue(value.nId, value.fValue, nullptr);
        pSettings->SetPropertyUnit(value.nId, value.strUnit, nullptr);
    }
    pSettings->SetPropertyUnit(P::kStartLevelXUnit, points.strXUnit, nullptr);
    pSettings->SetPropertyUnit(P::kEndLevelXUnit, points.strXUnit, nullptr);
    // With a minimum at 170 and an offset of 30 the phase is 200, stored as -160. A phase that is
    // not finite leaves the old property in place, and the result is still TRUE because the levels
    // have been written.
    if (points.bHaveMinimum) {
        const double dPhase = WrapPhase(static_cast<double>(points.fXAtMin) + fPhaseOffset);
        if (std::isfinite(dPhase))
            pSettings->SetDoublePropertyValue(P::kPhaseAtMinimum, dPhase, nullptr);
    }
    return TRUE;
}

CSpecChDispUI::CSpecChDispUI() : CGraphChDispUI(CHANNEL_TYPE_SPECTRUM, L"Spectrum", &ms_nDisplayLastId) {}

int CSpecChDispUI::Create(CChDispDataItem* pItem, int nArg)
{
    // Set before the base creates the display, so that overrides which read it, such as GetName
    // and GetDataItemList, already find it. A return of 0 here leaves the base untouched.
    m_pSettingsItem = SpecSettingsOf(pItem);
    if (m_pSettingsItem == nullptr)
        return 0;
    return CGraphChDispUI::Create(pItem, nArg);
}

std::unique_ptr<CGraphChDispFrameWnd> CSpecChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<CSpecChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

std::wstring CSpecChDispUI::GetName() const
{
    if (m_pSettingsItem == nullptr)
        return CGraphChDispUI::GetName();
    return m_pSettingsItem->GetName() + L"  " + std::to_wstring(m_nDisplayNumber);
}

// Starts from the base's list and drops the channels of other settings items. Without a settings
// item the list is empty, rather than holding every channel.
std::vector<CChDispDataItem*> CSpecChDispUI::GetDataItemList()
{
    std::vector<CChDispDataItem*> items = CGraphChDispUI::GetDataItemList();
    std::erase_if(items, [this](CChDispDataItem* pItem) {
        return m_pSettingsItem == nullptr || SpecSettingsOf(pItem) != m_pSettingsItem;
    });
    return items;
}

int CSpecChDispUI::ValidateDispUI(int nChannels)
{
    if (nChannels != 0 || m_pSettingsItem == nullptr)
        return 0;
    // Clearing the pointer first also makes this happen once: a second call before the timer fires
    // returns 0 and queues no second close.
    m_pSettingsItem = nullptr;
    // Not from inside the channel update that found the display empty.
    const CTRefPtr<CChDispUI> pSelf(this);
    // The captured reference keeps the display alive until both calls have run, even if its other
    // holders let go in the meantime.
    QTimer::singleShot(0, [pSelf] {
        pSelf->CloseWindow();
        pSelf->Close();
    });
    return 1;
}

int CSpecChDispUI::UpdateChannelLabel(CChDispDataItem* /*pItem*/)
{
    return UpdateChannels(1, 0);
}

int CSpecChDispUI::LoadGraphPersistance()
{
    return LoadSharedSession();
}

int CSpecChDispUI::SaveGraphPersistance()
{
    return KeepSharedSession();
}

// The session is offered to the shared place before the base applies it to this display.
int CSpecChDispUI::SetSession(CQuonTracelWndSession* pSession)
{
    ShareSessionIfNone(pSession);
    return CGraphChDispUI::SetSession(pSession);
}
