/*
 * Deals the finished lines of a multi-pass scan in turn to up to eight open image pages. SetupPage
 * reads the settings, closes the old frame and makes the new pages; UpdateLineData then writes
 * each line to the current slot and steps to the next, and OnScanComplete saves, completes and
 * releases them. One index, 2 * pass + side, addresses the slot table, the output pins and the
 * current position, so all three must keep the same order.
 */
#include "kzo/items/ConvertToMultiImagePage.h"

#include <algorithm>
#include <string>

#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/Utility.h"

CConvertToMultiImagePage::CConvertToMultiImagePage(const CConvertToMultiImagePage& other)
    : CConvertToImagePage(other), m_sMPISettings(other.m_sMPISettings)
{
}

CConvertToMultiImagePage& CConvertToMultiImagePage::operator=(const CConvertToMultiImagePage& other)
{
    if (this != &other) {
        CConvertToImagePage::operator=(other);
        // The target's own pages are released here without being saved or completed.
        for (SPageSlot& slot : m_slots)
            ReleaseSlot(slot);
        m_sMPISettings = other.m_sMPISettings;
    }
    return *this;
}

CConvertToMultiImagePage::~CConvertToMultiImagePage()
{
    // Pages can outlive the converter through references held elsewhere, so their callbacks are
    // closed before the slots are torn down.
    CloseHistoryCallbacks();
    std::lock_guard lock(m_pageLock);
    for (SPageSlot& slot : m_slots)
        ReleaseSlot(slot);
}

void CConvertToMultiImagePage::ReleaseSlot(SPageSlot& slot)
{
    // Clearing the pointer afterwards makes a second call harmless. The pixel count stays, so
    // callers that need it at zero reset it themselves.
    if (slot.pPage != nullptr)
        slot.pPage->Release();
    slot.pPage = nullptr;
}

EKzoPinType CConvertToMultiImagePage::GetConvert2ImageInputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_SCAN_SETTINGS: return kPinConvertToMultiImagePageScanSettingsIn;
    case CONVERT2IMAGE_DATA: return kPinConvertToMultiImagePageDataIn;
    case CONVERT2IMAGE_STATUS: return kPinConvertToMultiImagePageStatusIn;
    default: return 0;
    }
}

EKzoPinType CConvertToMultiImagePage::GetConvert2ImageOutputPinType(EConvert2ImagePin ePin)
{
    // Roles 3 to 10 map to slots 0 to 7: role 3 is the first pass forward, role 4 its reverse.
    // Other roles have no output and give 0.
    const int32_t nSlot = static_cast<int32_t>(ePin) - CONVERT2IMAGE_FORWARD;
    if (nSlot < 0 || nSlot >= kSlotCount)
        return 0;
    // The output pin types must run in slot order, two apart: slot 3, the second pass's reverse
    // page, gets the first type plus 6.
    return kPinConvertToMultiImagePagePass1ForwardOut + 2 * nSlot;
}

CKzoPin* CConvertToMultiImagePage::GetSlotOutputPin(int32_t nSlot)
{
    return GetConvert2ImageOutputPin(static_cast<EConvert2ImagePin>(nSlot + CONVERT2IMAGE_FORWARD));
}

void CConvertToMultiImagePage::SetupPage()
{
    CPageUpdate update(*this);
    // Must come first, because page creation below reads the direction flag and the image
    // settings.
    TakeScanSettings();

    int32_t nPasses = 1;
    CScanAreaWindowItem* pWindow = GetScanAreaWindow();
    // A scan that is not multi-pass keeps no pass values of an earlier one.
    m_sMPISettings = tagMPISettings{};
    if (pWindow != nullptr && pWindow->GetProcedureType() == PROCEDURE_MULTIPASS_IMAGE) {
        pWindow->GetMPIScanSettings(m_sMPISettings);
        nPasses = m_sMPISettings.m_nPassCount;
    }
    // The page table and the settings hold four passes at most.
    const int32_t nClamped = std::clamp(nPasses, 1, kMaxPasses);
    // Six passes become 4 and zero becomes 1; the message appears once per converter, not once per
    // frame.
    if (nClamped != nPasses && !m_bPassesClampLogged) {
        KzoInterface::ShowLog(L"Multi-pass scan with %d passes: using %d", nPasses, nClamped);
        m_bPassesClampLogged = true;
    }
    // Counts slots, not pages: three passes give 6 even in a one-way scan, where the odd slots
    // stay empty.
    m_nPageCount = 2 * nClamped;

    // Pages still open are saved and completed here, so this has to run before new pages take over
    // their slots.
    PrepareNewFrame();
    CreateMultiImagePages();
}

void CConvertToMultiImagePage::CreateMultiImagePages()
{
    tagSPage header = m_sImageSettings;
    for (int32_t nPass = 0; nPass < m_nPageCount / 2; ++nPass) {
        for (int32_t nSide = 0; nSide < 2; ++nSide) {
            const bool bForward = nSide == 0;
            if (!bForward && m_bSingleDirection)
                break;
            const int32_t nSlot = 2 * nPass + nSide;
            // The pass text is the header's own; making the page leaves it as it is.
            UpdateMPIParams(nPass, header);
            CImageDataPage* pPage = MakeFramePage(bForward, header, GetSlotOutputPin(nSlot));
            SPageSlot& slot = m_slots[static_cast<size_t>(nSlot)];
            ReleaseSlot(slot);
            // The slot takes over the reference that came with the page, so none is added.
            slot.pPage = pPage;
            slot.bForward = bForward;
        }
    }
}

void CConvertToMultiImagePage::UpdateMPIParams(int32_t nPass, tagSPage& header)
{
    const int32_t nMode = m_sMPISettings.m_nMode;
    // Mode 0 keeps the template's text. Mode 1 writes the pass value in metres, mode 2 in volts,
    // and other modes or a pass outside 0 to 3 clear the text.
    if (nMode == 0)
        return;
    if ((nMode != 1 && nMode != 2) || nPass < 0 || nPass >= kMaxPasses) {
        header.strSystemText.clear();
        return;
    }
    CUtility utility;
    const auto fValue = static_cast<float>(m_sMPISettings.m_dPassValues[static_cast<size_t>(nPass)]);
    const std::wstring strValue = utility.PhysUnit(fValue, nMode == 1 ? L"m" : L"V", -1, 3);
    header.strSystemText = (nMode == 1 ? L" Multi Z " : L" Multi Bias ") + strValue + L";";
}

void CConvertToMultiImagePage::SetPageOffset(int32_t nPixelCount)
{
    if (m_nCurrentPage >= 0 && m_nCurrentPage < kSlotCount)
        m_slots[static_cast<size_t>(m_nCurrentPage)].nPixelCount = nPixelCount;
}

void CConvertToMultiImagePage::UpdateLineData(uint64_t)
{
    if (m_nCurrentPage < 0 || m_nCurrentPage >= kSlotCount)
        m_nCurrentPage = 0;
    SPageSlot& slot = m_slots[static_cast<size_t>(m_nCurrentPage)];
    // Without a page the line is not written, and neither the slot nor the direction moves on.
    if (slot.pPage == nullptr)
        return;
    int32_t nPixelCount = slot.nPixelCount;
    CopyPageLineData(slot.pPage, nPixelCount);
    SetPageOffset(nPixelCount);
    m_nLinePosition = 0;
    ClearLineBuffer();
    // Sent before the slot advances, since GetKyvPage and GetPageOffset answer for the current
    // slot.
    OnLineComplete(GetSlotOutputPin(m_nCurrentPage));
    // Two passes visit slots 0, 1, 2, 3 and then 0 again; scanned one way they visit 0, 2 and 0.
    m_nCurrentPage += m_bSingleDirection ? 2 : 1;
    if (m_nCurrentPage >= m_nPageCount)
        m_nCurrentPage = 0;
    if (!m_bSingleDirection)
        m_bForward = !m_bForward;
}

CImageDataPage* CConvertToMultiImagePage::GetKyvPage() const
{
    if (m_nCurrentPage < 0 || m_nCurrentPage >= kSlotCount)
        return nullptr;
    return m_slots[static_cast<size_t>(m_nCurrentPage)].pPage;
}

int32_t CConvertToMultiImagePage::GetPageOffset() const
{
    if (m_nCurrentPage < 0 || m_nCurrentPage >= kSlotCount)
        return 0;
    return m_slots[static_cast<size_t>(m_nCurrentPage)].nPixelCount;
}

bool CConvertToMultiImagePage::IsStartNewPage(bool bFrameEnd)
{
    return !bFrameEnd && std::all_of(m_slots.begin(), m_slots.end(), [](const SPageSlot& s) { return s.pPage == nullptr; });
}

void CConvertToMultiImagePage::Initialize()
{
    CConvertToImagePage::Initialize();
    m_nCurrentPage = 0;
    for (SPageSlot& slot : m_slots) {
        ReleaseSlot(slot);
        slot.nPixelCount = 0;
    }
}

void CConvertToMultiImagePage::SavePages()
{
    CPageUpdate update(*this);
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (m_slots[static_cast<size_t>(k)].pPage != nullptr)
            SavePage(GetSlotOutputPin(k));
}

bool CConvertToMultiImagePage::CompleteSlots(bool bResetPixelCounts)
{
    // Read before the loop, which empties slot 0.
    const bool bFirstHeld = m_slots[0].pPage != nullptr;
    for (int32_t k = 0; k < kSlotCount; ++k) {
        SPageSlot& slot = m_slots[static_cast<size_t>(k)];
        if (slot.pPage == nullptr)
            continue;
        // The slot keeps its reference until the completion has been reported.
        OnPageComplete(GetSlotOutputPin(k));
        ReleaseSlot(slot);
        if (bResetPixelCounts)
            slot.nPixelCount = 0;
    }
    return bFirstHeld;
}

void CConvertToMultiImagePage::OnScanComplete()
{
    CPageUpdate update(*this);
    SavePages();
    // CompleteSlots stands on the left so that it runs whatever the alternate-frames setting is;
    // swapped, the pages could stay open.
    if (CompleteSlots(true) && m_bAlternateFrames)
        m_bFrameFlag = !m_bFrameFlag;
    m_nLinePosition = 0;
}

void CConvertToMultiImagePage::ResetPages()
{
    CPageUpdate update(*this);
    CompleteSlots(false);
}

void CConvertToMultiImagePage::RuntimeFinalize()
{
    {
        // The inner block ends this page update before the base class finalizes.
        CPageUpdate update(*this);
        SavePages();
        for (SPageSlot& slot : m_slots) {
            ReleaseSlot(slot);
            slot.nPixelCount = 0;
        }
    }
    CConvertToImagePage::RuntimeFinalize();
}
