#pragma once
// The scan processor (kItemScanProcessor): drives the scanner's X, Y and Z. Its output ranges follow
// the inputs they feed, the slope limits follow the Z and X/Y ranges, and it tells the scan-area
// window about ranges and about the drift accumulated in a scan.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/blocks/HWPrimitive.h"
#include "qmvfileformat/HardwareRecords.h"

class CScanAreaWindowItem;

class CScanProcessor : public CHWPrimitive {
public:
    CScanProcessor() = default;
    CScanProcessor(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy starts without a cached slope record; the drift vector is copied.
    CScanProcessor(const CScanProcessor& other);
    CScanProcessor& operator=(const CScanProcessor& other);
    ~CScanProcessor() override;

    void RuntimeInit() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void InitializeProperties() override;
    using CHWPrimitive::ReadParameter;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void OnBackGroundSweepNotification(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

    // The window on X (pin 321), else on Y (323), else on Z (325), else the running one; may be null.
    CScanAreaWindowItem* GetConnectedSawItem();
    // Without refresh the first snapshot is kept until a procedure starts or stops.
    void GetScanProcessorInfo(tagSScanProcessorInfo& info, bool bRefresh);
    // False, with x and y untouched, unless both controller replies read as numbers.
    bool GetCurXYDriftValues(double& dX, double& dY);
    // False, with y untouched, for no reply or one that does not read as a number.
    bool GetCurScanYValue(double& dY);

    void SetRangeFromConnectedItem();
    void SetRangePinProperty(CKzoPin* pPin, double dRange);
    void UpdateSlopeMinMaxOnPinPropertyChange(EKzoPinType eType, double dValue);
    void UpdateZPinGain();
    void UpdateTotalDriftValues();

    // The drift end point the drift settings hand over; (0, 0) at creation, not stored in files.
    void SetVectorDrift(double dX, double dY);
    void GetVectorDrift(double& dX, double& dY) const;

private:
    // The range parameter takes the value; no sender record.
    void SetRangeParam(int32_t nID, double dValue, bool bApply);
    void SetZInputRange(double dRange);
    void UpdateChannelPhysFS(EKzoPinType eOutput);

    std::unique_ptr<tagSScanProcessorInfo> m_pScanProcessorInfo;   // cached snapshot, null when none
    double m_dVectorDriftX = 0.0;
    double m_dVectorDriftY = 0.0;
};
