#pragma once
// The simple display items: the 3-D view, the XY graph, the chart, the monitor gauge, the scan
// monitor and the PSD alignment window. Each only tells its window what arrived.

#include <cstdint>
#include <string>

#include "kzo/items/DisplayPrimitive.h"

// The 3-D view (kItemDisplay3D): a page display of acquired channels.
class C3dDisplay : public CAcqDisplayPrimitive {
public:
    using CAcqDisplayPrimitive::CAcqDisplayPrimitive;
    C3dDisplay(const C3dDisplay& other) = default;
    C3dDisplay& operator=(const C3dDisplay& other) = default;
    ~C3dDisplay() override;
};

// The XY graph (kItemXYGraph): run start 1010, procedure start 1025.
class CTracelItem : public CAcqDisplayPrimitive {
public:
    using CAcqDisplayPrimitive::CAcqDisplayPrimitive;
    CTracelItem(const CTracelItem& other) = default;
    CTracelItem& operator=(const CTracelItem& other) = default;
    ~CTracelItem() override;

    void RuntimeInit() override;
    void OnProcedureStart() override;
};

// The chart (kItemChart): every signal as 1003 with the pin's id, unthrottled; run start 1010.
class CChartDisplay : public CLabelFollowingDisplay<CDisplayPrimitive> {
public:
    using CLabelFollowingDisplay<CDisplayPrimitive>::CLabelFollowingDisplay;
    CChartDisplay(const CChartDisplay& other) = default;
    CChartDisplay& operator=(const CChartDisplay& other) = default;
    ~CChartDisplay() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
};

// The monitor gauge (kItemMonitor): a new value (1008) at most every 200 ms.
class CMonitor : public CLabelFollowingDisplay<CDisplayPrimitive> {
public:
    using CLabelFollowingDisplay<CDisplayPrimitive>::CLabelFollowingDisplay;
    CMonitor(const CMonitor& other) = default;
    CMonitor& operator=(const CMonitor& other) = default;
    ~CMonitor() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};

// The scan monitor (kItemScanMonitor): data on any pin (1014), run start 1015 and end 1016.
class CScanMonitorItem : public CDisplayPrimitive {
public:
    using CDisplayPrimitive::CDisplayPrimitive;
    CScanMonitorItem(const CScanMonitorItem& other) = default;
    CScanMonitorItem& operator=(const CScanMonitorItem& other) = default;
    ~CScanMonitorItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
};

// The PSD alignment window (kItemPsdAlignmentWindow): the four quadrant signals of a
// position-sensitive detector and the spectroscopy settings item that sweeps while it is aligned.
class CPsdAlignmentWindowItem : public CDisplayPrimitive {
public:
    using CDisplayPrimitive::CDisplayPrimitive;
    CPsdAlignmentWindowItem(const CPsdAlignmentWindowItem& other) = default;
    CPsdAlignmentWindowItem& operator=(const CPsdAlignmentWindowItem& other) = default;
    ~CPsdAlignmentWindowItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

    // The item connected to the spectroscopy settings input (921), or null.
    CKzoItem* GetConnectedSpecSettingsItem();
    // The sum of the first values of the quadrant signals that hold samples; the unit of the
    // first of them when the given unit is empty.
    void GetTotalSignal(double& dTotal, std::wstring& strUnit);

private:
    static bool IsQuadrantPinType(EKzoPinType eType);
    // 1054 with 902 and then 903 when the spectroscopy settings input meets a settings output.
    void NotifySpecSettingsLink(CKzoPin* pOwnPin, CKzoPin* pPin);
};
