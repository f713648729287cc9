#pragma once
// The scan settings item (kItemScanSettings): the settings of an image scan that are not geometry
// (recorded directions, fast axis, points per line and lines, pixel or line acquisition, averaging,
// counter mode, frame count, pixel delay). It usually lives inside the scan-area window, its
// holder. Executed, it publishes them as an image settings record, which the image converters take
// as the template of their pages.

#include <cstdint>

#include "kzo/items/ExternalVirtualHW.h"
#include "qmvfileformat/SPage.h"

class CScanAreaWindowItem;
struct tagDalvexImageSettings;

class CScanSettingsItem : public CExternalVirtualHW {
public:
    CScanSettingsItem() { StmPageInitalize(); }
    // The page header template takes the date and time of this moment.
    CScanSettingsItem(int32_t nID, CKzoItemInfo* pInfo);
    CScanSettingsItem(const CScanSettingsItem& other) = default;
    CScanSettingsItem& operator=(const CScanSettingsItem& other) = default;
    ~CScanSettingsItem() override;

    // Points per line and lines: 2^(index + 3), index 11 for points per line meaning as many as
    // lines. With the procedure flag, a line spectroscopy window gives 512 x 8 and a mini scan
    // 2^(its parameter 201 + 3) square.
    void GetXYResolutions(bool bProcedure, int32_t& nX, int32_t& nY);
    // Bytes of acquisition memory a scan with these settings needs (4 per pixel, both directions
    // unless only one is recorded).
    uint64_t GetAcqMemory();
    // The record as the next Execute would publish it.
    void GetScanSettings(bool bProcedure, tagDalvexImageSettings& settings);
    const tagSPage& GetPageTemplate() const { return m_sPageTemplate; }

    // Publishes a new settings signal on the holder's output 456 or the own output 242; code 1
    // asks for the procedure's resolutions. A published record is never changed again.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    // The scan count (108) reads 1 while the scan count mode (115) is single frame.
    bool GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1) override;
    bool GetPropertyAnswersStored() const override { return false; }
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

private:
    CScanAreaWindowItem* GetScanAreaWindow();
    void StmPageInitalize();

    tagSPage m_sPageTemplate;   // copied into every record published
};
