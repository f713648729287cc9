#pragma once
// The scan-area window (item type 8831): the display item that shows the scanned channels. Its
// input pins 321, 323 and 325 take the X, Y and Z signals; the full span of each becomes one of
// its conversion parameters.

#include <cstdint>

#include "kzo/items/DisplayPrimitive.h"

class CHistoryItem;
class CKzoPin;
class CMPIBiasItem;
class CMPIZItem;
class CMeasureSaveWZ4;
class CScanSettingsItem;
class CVirtualHWItem;

// Display notification carrying the scan processor's drift correction; data = double[2] {x, y},
// valid during the call only.
inline constexpr int KZO_NOTIFY_TOTAL_DRIFT = 1064;

// The procedure the window's scan serves (parameter 152).
enum EProcedureType : int32_t {
    PROCEDURE_IMAGE_SCAN = 1,
    PROCEDURE_POINT_SPECTROSCOPY = 2,
    PROCEDURE_IMAGE_SPECTROSCOPY_GRID = 3,
    PROCEDURE_MULTIPASS_IMAGE = 4,
    PROCEDURE_LINE_SPECTROSCOPY = 5,   // spectroscopy along a line
    PROCEDURE_MINI_SCAN = 6,           // a small scan around the tip
};

class CScanAreaWindowItem : public CDisplayPrimitive {
public:
    CScanAreaWindowItem() = default;
    CScanAreaWindowItem(int32_t nID, CKzoItemInfo* pInfo) : CDisplayPrimitive(nID, pInfo) {}
    CScanAreaWindowItem(const CScanAreaWindowItem& other) = default;
    CScanAreaWindowItem& operator=(const CScanAreaWindowItem& other) = default;
    ~CScanAreaWindowItem() override;

    bool IsDisplayItem() override;

    // The span |2 x range| of the pin's signal into 123, 124 or 125 for pins 321, 323, 325;
    // nothing for any other pin.
    virtual void SetConversions(CKzoPin* pPin, double dRange);
    void OnTotalDriftUpdate(int nFlags, double dX, double dY);
    // The integer value of parameter 152 (0 without one).
    EProcedureType GetProcedureType();

    // The settings items the window carries; null when not set. Each setter makes the window the
    // item's holder; null only clears the field.
    CScanSettingsItem* GetScanSettingsItem() const { return m_pScanSettingsItem; }
    CMeasureSaveWZ4* GetScanSaveItem() const { return m_pScanSaveItem; }
    CHistoryItem* GetHistorySaveItem() const { return m_pHistorySaveItem; }
    CMPIZItem* GetMPIZItem() const { return m_pMPIZItem; }
    CMPIBiasItem* GetMPIBiasItem() const { return m_pMPIBiasItem; }
    CVirtualHWItem* GetDriftSettingsItem() const { return m_pDriftSettingsItem; }
    void SetScanSettingsItem(CScanSettingsItem* pItem);
    void SetScanSaveItem(CMeasureSaveWZ4* pItem);
    void SetHistorySaveItem(CHistoryItem* pItem);
    void SetMPIZItem(CMPIZItem* pItem);
    void SetMPIBiasItem(CMPIBiasItem* pItem);
    void SetDriftSettingsItem(CVirtualHWItem* pItem);

private:
    CScanSettingsItem* m_pScanSettingsItem = nullptr;
    CMeasureSaveWZ4* m_pScanSaveItem = nullptr;
    CHistoryItem* m_pHistorySaveItem = nullptr;
    CMPIZItem* m_pMPIZItem = nullptr;
    CMPIBiasItem* m_pMPIBiasItem = nullptr;
    CVirtualHWItem* m_pDriftSettingsItem = nullptr;   // the embedded items, not owned here
};
