/*
 * Turns the stored scan properties into an image settings record and publishes it as a custom
 * signal. Execute picks the output pin, has GetScanSettings fill a fresh record from the
 * properties and the page template built at construction, then fills the pin and propagates.
 * Resolutions come from stored indices and, on request, from the procedure of the scan-area
 * window, which is either the holder or a connected item. OnSetProperty ties this together: a
 * changed setting is republished while the hardware runs, and outside changes also go to the
 * hardware.
 */
#include "kzo/items/ScanSettingsItem.h"

#include <algorithm>
#include <memory>

#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

constexpr int32_t kScanSingleDirection = 100;
constexpr int32_t kScanDirection = 101;
constexpr int32_t kScanFastAxis = 102;
constexpr int32_t kScanPointsIndex = 103;
constexpr int32_t kScanLinesIndex = 104;
constexpr int32_t kScanMode = 105;
constexpr int32_t kScanAveraging = 106;
constexpr int32_t kScanCounterMode = 107;
constexpr int32_t kScanCount = 108;
constexpr int32_t kScanPixelDelay = 109;
constexpr int32_t kScanCountMode = 115;
constexpr int32_t kScanSquareIndex = 11;      // points per line: as many as lines
constexpr int32_t kWindowMiniScanIndex = 201;

// 2^(index + 3) pixels. The descriptors keep the index in 0 to 10; a value from a damaged file
// is kept to what a 32-bit count can hold.
int32_t ScanResolutionFromIndex(int32_t nIndex)
{
    // The clamp comes before the addition, so an extreme index cannot overflow the sum. Index 0
    // gives 8 and index 6 gives 512; the bounds give 1 and 2^30, the largest power of two an
    // int32_t holds.
    const int32_t nExponent = std::clamp(nIndex, int32_t{-3}, int32_t{27}) + 3;
    return int32_t{1} << nExponent;
}

}  // namespace

CScanSettingsItem::CScanSettingsItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo)
{
    StmPageInitalize();
}

CScanSettingsItem::~CScanSettingsItem() = default;

void CScanSettingsItem::StmPageInitalize()
{
    // Fields not set here keep the defaults of tagSPage, since the finished page replaces the
    // whole template.
    tagSPage page;
    page.nStringCount = tagSPage::kStringCount;
    page.nSource = 1;
    page.fXScale = 1.0f;
    page.fYScale = 1.0f;
    page.fZScale = 1.0f;
    page.nPageHeaderSize = 170;
    page.nColorInfoCount = 1;
    page.b32BitData = 1;
    CILUtility::KyvGetCurDate(page.strDate);
    CILUtility::KyvGetCurTime(page.strTime);
    page.strXUnits = L"m";
    page.strYUnits = L"m";
    page.strZUnits = L"v";
    page.strCompletedLineCount = L"0000";
    page.strOverSamplingCount = L"0";
    page.strSetpointUnits = L"A";
    m_sPageTemplate = std::move(page);
}

CScanAreaWindowItem* CScanSettingsItem::GetScanAreaWindow()
{
    // A holder decides the answer alone: if it is not a scan-area window the result is null, and
    // the output connection is not tried.
    if (CVirtualHWItem* pHolder = GetHolderItem())
        return dynamic_cast<CScanAreaWindowItem*>(pHolder);
    CKzoPin* pOut = GetOutputPinFromType(kPinScanSettingsScanSettingsOut);
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    if (pOut == nullptr || !pOut->GetConnectedItem(kItemScanAreaWindow, kPinScanSettingsWindowSettingsIn, pItem, pPin))
        return nullptr;
    return dynamic_cast<CScanAreaWindowItem*>(pItem);
}

void CScanSettingsItem::GetXYResolutions(bool bProcedure, int32_t& nX, int32_t& nY)
{
    const int32_t nPointsIndex = GetPropertyValue<int32_t>(kScanPointsIndex).value_or(0);
    // Lines are worked out first because the square setting copies them. With points index 11 and
    // lines index 5 both become 256; taken as an exponent, 11 would give 16384 points.
    nY = ScanResolutionFromIndex(GetPropertyValue<int32_t>(kScanLinesIndex).value_or(0));
    nX = nPointsIndex == kScanSquareIndex ? nY : ScanResolutionFromIndex(nPointsIndex);
    if (!bProcedure)
        return;
    // Without a window, or with a procedure not listed below, the item's own resolutions stand.
    CScanAreaWindowItem* pWindow = GetScanAreaWindow();
    if (pWindow == nullptr)
        return;
    switch (pWindow->GetProcedureType()) {
    case PROCEDURE_LINE_SPECTROSCOPY:
        nX = 512;
        nY = 8;
        break;
    case PROCEDURE_MINI_SCAN: {
        const int32_t nIndex = pWindow->GetPropertyValue<int32_t>(kWindowMiniScanIndex).value_or(0);
        nX = nY = ScanResolutionFromIndex(nIndex);
        break;
    }
    default:
        break;
    }
}

uint64_t CScanSettingsItem::GetAcqMemory()
{
    int32_t nX = 0;
    int32_t nY = 0;
    // Asks for the procedure's resolutions, so a mini scan or line spectroscopy is sized by what
    // it records. At 512 x 512 one direction needs 1 MiB and both need 2 MiB. Even the largest
    // clamped sizes give 2^63 bytes, which still fits.
    GetXYResolutions(true, nX, nY);
    // In 64 bits throughout: a damaged file must not wrap the product.
    uint64_t ullBytes = uint64_t(nX) * uint64_t(nY) * 4u;
    if (GetPropertyValue<int32_t>(kScanSingleDirection).value_or(0) == 0)
        ullBytes *= 2u;
    return ullBytes;
}

void CScanSettingsItem::GetScanSettings(bool bProcedure, tagDalvexImageSettings& settings)
{
    settings.m_nSingleDirection = GetPropertyValue<int32_t>(kScanSingleDirection).value_or(0);
    settings.m_nAlternateFrames = GetPropertyValue<int32_t>(kScanDirection).value_or(0);
    settings.m_nFastAxis = GetPropertyValue<int32_t>(kScanFastAxis).value_or(0);
    GetXYResolutions(bProcedure, settings.m_nPointsPerLine, settings.m_nLines);
    settings.m_nAcquisitionMode = GetPropertyValue<int32_t>(kScanMode).value_or(0);
    settings.m_nAveraging = GetPropertyValue<int32_t>(kScanAveraging).value_or(0);
    settings.m_nCounterMode = GetPropertyValue<int32_t>(kScanCounterMode).value_or(0);
    // Count mode 0, or a missing mode, means a single frame whatever count is stored. GetProperty
    // applies the same rule to readers of the count.
    settings.m_nScanCount = GetPropertyValue<int32_t>(kScanCountMode).value_or(0) == 0
                                ? 1
                                : GetPropertyValue<int32_t>(kScanCount).value_or(0);
    settings.m_dPixelDelay = GetPropertyValue<double>(kScanPixelDelay).value_or(0.0);
    // Assigns only the page header base of the record; the scan fields filled above belong to the
    // derived part and stay as they are.
    static_cast<tagSPage&>(settings) = m_sPageTemplate;
}

void CScanSettingsItem::Execute(CKzoPin*, int nValue, void*)
{
    // Inside a holder the signal leaves through the holder's pin, so the holder must also be the
    // one to propagate it below.
    CVirtualHWItem* pHolder = GetHolderItem();
    CKzoPin* pOut = pHolder != nullptr ? pHolder->GetOutputPinFromType(kPinScanAreaWindowScanSettingsOut)
                                       : GetOutputPinFromType(kPinScanSettingsScanSettingsOut);
    if (pOut == nullptr)
        return;
    // Every execution publishes a signal of its own: the data thread may still be copying the
    // record of the previous one.
    tagDalvexImageSettings settings;
    // Only code 1 takes the procedure's resolutions; the refresh from OnSetProperty passes 0 and
    // publishes the item's own.
    GetScanSettings(nValue == 1, settings);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
    // The pin must hold the new signal before propagation starts.
    pOut->FillData(pSignal);
    if (pHolder != nullptr)
        pHolder->PropagateData(pOut, 0, nullptr);
    else
        PropagateData(pOut, 0, nullptr);
}

bool CScanSettingsItem::GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID)
{
    if (!CExternalVirtualHW::GetProperty(nID, param, nCompositeID))
        return false;
    // Replaces only the value handed out. The stored count survives, so a count of 5 reads 1 in
    // single-frame mode and 5 again once the mode changes.
    if (nCompositeID == -1 && nID == kScanCount) {
        CKzoParam mode;
        if (CExternalVirtualHW::GetProperty(kScanCountMode, mode) && mode.m_vtValue.GetValue<int32_t>() == 0)
            param.m_vtValue = KYVVARIANT(int32_t{1});
    }
    return true;
}

bool CScanSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                      SSenderInfo* pSender)
{
    // A null sender is neither the controller nor an outside sender: its change is stored and may
    // be republished, but nothing is sent to the hardware from here.
    const bool bWrittenBack = pSender != nullptr && pSender->nSender == KZO_SENDER_CONTROLLER;
    // This branch bypasses the base setter, so the value in param is not stored here; only the
    // modified mark is cleared.
    if (nCompositeID == -1 && nID == kScanCount && bWrittenBack) {
        // The controller has taken the count: it is no longer waiting to be sent.
        platform::CriticalSection::Lock lock(GetLock());
        if (CKzoParam* pCount = GetPropertyReference(kScanCount))
            pCount->SetModified(0);
    } else {
        if (!CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
            return false;
        // Properties below 100 are not scan settings: once the base class has handled them,
        // nothing is republished or sent from here.
        if (nID < 100)
            return true;
    }
    // Runs after the base class has accepted the value, so the record carries the new setting.
    // Downstream items thus follow changes during a running scan.
    if (IYodInterface* pYod = KzoInterface::GetYodInterface(); pYod != nullptr && pYod->IsHWRunning())
        Execute(nullptr, 0, nullptr);
    // Excluding the controller keeps a value it has just reported from being sent straight back to
    // it.
    const bool bOutsideSender = pSender != nullptr && !bWrittenBack;
    if (args.bMarkModified && bOutsideSender)
        UpdateHWProperty(nID);
    // The mode changes the effective count without touching the stored one, so the count is marked
    // modified and sent as well. The inner block releases this lock before the hardware update is
    // called.
    if (nCompositeID == -1 && nID == kScanCountMode && bOutsideSender) {
        {
            platform::CriticalSection::Lock lock(GetLock());
            if (CKzoParam* pCount = GetPropertyReference(kScanCount))
                pCount->SetModified(1);
        }
        UpdateHWProperty(kScanCount);
    }
    return true;
}
