#pragma once
// What the item kinds call on the pages and windows of the instrument items (scan page, PLL
// page, motor and switch-board pages, alignment window, scan monitor): exactly the operations the
// kinds use, implemented by those pages. Every operation runs on the user-interface thread; the
// kinds queue onto it what arrives on the notifying threads.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"

namespace App {

class CKzoScanAreaWindow;

// One procedure group of a scan page or alignment window: its procedures and, when it has a
// window of its own, where that window stands (-1 for each number it does not have).
struct SKzoProcedureGroup {
    std::wstring strName;
    int32_t nX = -1;
    int32_t nY = -1;
    int32_t nWidth = -1;
    int32_t nHeight = -1;
    std::vector<GUID> procedures;

    bool HasWindow() const { return nX != -1 || nY != -1 || nWidth != -1 || nHeight != -1; }
    bool operator==(const SKzoProcedureGroup&) const = default;
};

class IKzoScanAreaPage {
public:
    virtual ~IKzoScanAreaPage() = default;
    // Whether the scan settings input of the item is wired.
    virtual void SetScanSettingsWired(bool bWired) = 0;
    virtual void OnInitialize() = 0;
    virtual void OnFinalize() = 0;
    virtual void EnableScanAreaSizing(bool bEnable) = 0;
    virtual void UpdatePauseButton() = 0;
    virtual void SetXValue(double dValue) = 0;
    virtual void SetYValue(double dValue) = 0;
    virtual void SetZValue(double dValue) = 0;
    virtual void UpdateScanCount(int nCount) = 0;
    virtual void UpdateScanSaveProperty(int nProperty) = 0;
    // The multi-pass imaging pages follow the item's pass parameter.
    virtual void UpdateMPIPages(int32_t nPasses) = 0;
    // Built once the window is shown, from the same parameter.
    virtual void CreateMultiPassTab(int32_t nPasses) = 0;
    virtual void InvokeOnMeasureItemTypeChangeCallBack() = 0;
    virtual void OnDriftFailed() = 0;
    virtual void OnDriftStopped() = 0;
    // A drift correction step; with the reference flag, a new reference image.
    virtual void UpdateDrift(bool bReference) = 0;
    // The drift summed since the correction started.
    virtual void UpdateCumulativeDrift(int nValue, double dX, double dY) = 0;
    // The page's scan-area window, where pages handed over from the offline program go; null
    // while it has none.
    virtual CKzoScanAreaWindow* GetScanAreaWindow() const { return nullptr; }
};

class IKzoPLLItemPage {
public:
    virtual ~IKzoPLLItemPage() = default;
    virtual void UpdateInputClippingStatus(bool bClipping) = 0;
};

// The motor controller's and the switch board's pages: both close the forms they opened.
class IKzoMotrakPage {
public:
    virtual ~IKzoMotrakPage() = default;
    virtual void CloseChildForms() = 0;
};

class IKzoPulvorPage {
public:
    virtual ~IKzoPulvorPage() = default;
    virtual void CloseChildForms() = 0;
};

class IKzoPsdAlignmentWindow {
public:
    virtual ~IKzoPsdAlignmentWindow() = default;
    virtual void SetA1Value(double dValue) = 0;
    virtual void SetA2Value(double dValue) = 0;
    virtual void SetB1Value(double dValue) = 0;
    virtual void SetB2Value(double dValue) = 0;
    virtual void SetUnit(const std::wstring& strUnit) = 0;
    virtual void OnInitialize() = 0;
    virtual void OnFinalize() = 0;
    // Label number 0 to 3.
    virtual void SetLabel(int nNumber, const std::wstring& strLabel) = 0;
    virtual void UpdatePeakAmplitude() = 0;
    virtual void UpdateDriveAmplitude() = 0;
};

class IKzoScanMonitorForm {
public:
    virtual ~IKzoScanMonitorForm() = default;
    virtual void SetXValue(double dValue) = 0;
    virtual void SetYValue(double dValue) = 0;
    virtual void SetZValue(double dValue) = 0;
    virtual void OnInitialize() = 0;
    virtual void OnFinalize() = 0;
};

}  // namespace App
