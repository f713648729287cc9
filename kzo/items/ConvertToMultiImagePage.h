#pragma once
// The multi-pass image page converter (kItemConvertToMultiImagePage): the controller scans every
// line once per pass, each pass at another Z offset or bias, forward and (unless the scan runs one
// way) back. The converter keeps one page per pass and direction, sends each completed line to the
// page of its pass and direction in turn and writes the pass's value into each page's system text.

#include <array>
#include <cstdint>

#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/SettingsRecords.h"

class CConvertToMultiImagePage : public CConvertToImagePage {
public:
    static constexpr int32_t kMaxPasses = 4;
    static constexpr int32_t kSlotCount = 2 * kMaxPasses;

    struct SPageSlot {
        CImageDataPage* pPage = nullptr;   // one reference held
        int32_t nPixelCount = 0;
        bool bForward = true;
    };

    CConvertToMultiImagePage() = default;
    CConvertToMultiImagePage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToImagePage(nID, pInfo) {}
    // A copy holds no pages.
    CConvertToMultiImagePage(const CConvertToMultiImagePage& other);
    CConvertToMultiImagePage& operator=(const CConvertToMultiImagePage& other);
    ~CConvertToMultiImagePage() override;

    void RuntimeFinalize() override;
    void OnScanComplete() override;
    void SetupPage() override;
    void ResetPages() override;
    EKzoPinType GetConvert2ImageInputPinType(EConvert2ImagePin ePin) override;
    EKzoPinType GetConvert2ImageOutputPinType(EConvert2ImagePin ePin) override;
    void SavePages() override;
    void UpdateLineData(uint64_t ullTimeStamp) override;
    void Initialize() override;
    bool IsStartNewPage(bool bFrameEnd) override;
    CImageDataPage* GetKyvPage() const override;
    int32_t GetPageOffset() const override;

    const SPageSlot& GetSlot(int32_t nSlot) const { return m_slots.at(static_cast<size_t>(nSlot)); }
    int32_t GetCurrentSlot() const { return m_nCurrentPage; }
    int32_t GetPassCount() const { return m_nPageCount / 2; }

private:
    void CreateMultiImagePages();
    void UpdateMPIParams(int32_t nPass, tagSPage& header);
    void SetPageOffset(int32_t nPixelCount);
    void ReleaseSlot(SPageSlot& slot);
    // Completes and releases the page of every slot that holds one; true when slot 0 held one.
    bool CompleteSlots(bool bResetPixelCounts);
    CKzoPin* GetSlotOutputPin(int32_t nSlot);

    std::array<SPageSlot, kSlotCount> m_slots{};
    tagMPISettings m_sMPISettings;
    bool m_bPassesClampLogged = false;
};
