#pragma once
// The controller's phase-locked-loop block (kItemLmqPLL): one item for an oscillator drive, a
// lock-in detector, a dissipation PI loop and a PLL PI loop. Each part's parameters are the
// stand-alone block's ids plus a fixed offset, so that the command generation translates it with
// the stand-alone blocks' code. It also produces the PLL summary stored with data pages and
// follows the input-clipping bit of the digital excitation's status channel.

#include <cstdint>
#include <list>
#include <memory>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/HWPrimitive.h"
#include "qmvfileformat/HardwareRecords.h"

// Display notification of the PLL input clipping status; value 1 clipping, 0 not.
inline constexpr int KZO_NOTIFY_PLL_CLIPPING = 1053;

class CLmqPLLItem : public CHWPrimitive, private IStatusChannelSignalListener {
public:
    static constexpr int32_t kParamDriveMasterOscillator = 519;

    CLmqPLLItem() = default;
    CLmqPLLItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy takes the drive range and the clipping status and starts without a summary snapshot.
    CLmqPLLItem(const CLmqPLLItem& other);
    CLmqPLLItem& operator=(const CLmqPLLItem& other);
    ~CLmqPLLItem() override;

    // The id offsets of the four parameter groups: 400, 500, 600, 700 for kItemLmqPLL, else 0.
    static int32_t GetChDriveParamIdOffset(EKzoItemType eType);
    static int32_t GetLockinParamIdOffset(EKzoItemType eType);
    static int32_t GetDissPIParamIdOffset(EKzoItemType eType);
    static int32_t GetPLLPIParamIdOffset(EKzoItemType eType);

    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void InitializeProperties() override;
    void InitializePinProperties() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // False, and nothing changed, for a reply without the numbers the parameter needs.
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
    using CHWPrimitive::ReadParameter;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void SetPinsUnit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

    // Kind 1: r / 2^e1; kind 2: r / (2^e1 x 2^e2), exponents from 506 and 511 clamped to 0 ... 30;
    // any other kind 1.0.
    double CalculateDriveRange(double dRange, int nKind);
    bool IsDriveMasterOscillator();

    // Drive group.
    void DriveSetRangeToLmqControl(double dRange, bool bNotify);
    void DriveSetUnitAndRateToLmqControl(const std::wstring& strUnit);
    void DriveUpdateMasterLabels(bool bMaster);
    void DriveUpdatePhaseOffset(bool bMaster);
    void DriveUpdateHarmonicFactor(bool bEnable, bool bFallback);
    void DriveUpdateActualFrequency();
    void DriveUpdateConnectedOscillatorsFrequency();
    // Lock-in group.
    void LockinUpdateActualFrequency();
    void LockinUpdateHarmonicFactor(bool bEnable);
    void LockinUpdateLabels(bool bRelative);
    // PI groups: the dissipation loop (7xx, pins 903/905 and 606) and the PLL loop (8xx, 911 and
    // 608).
    enum EPIGroup { PI_DISSIPATION, PI_PLL };
    void PISetInputGain(EPIGroup eGroup, double dGain);
    void PISetOutputGain(EPIGroup eGroup, double dGain);
    void PISetInputUnit(EPIGroup eGroup, const std::wstring& strUnit);
    void PISetOutputUnit(EPIGroup eGroup, const std::wstring& strUnit);
    // The tip-control option (714 or 814) from the bounds, against the output range (715 or 815).
    void UpdateDissPITipControl(double dLower, double dUpper);
    void UpdatePLLPITipControl(double dLower, double dUpper);
    // Without force the first summary of a procedure is kept until a procedure starts or stops.
    void GetPLLInfo(tagPLLInfo& info, bool bForce);

    double GetDriveRange() const { return m_dDriveRange; }
    uint8_t GetClippingStatus() const { return m_nClippingStatus; }

private:
    void OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation) override;
    CDigitalExcitation* RunningExcitation() const;
    void SetOscillationAmplitudeLimits(double dRange);
    void SetAsMaster();
    void LockinOutputsFollow(const std::wstring& strUnit, float fGain);
    void PIUpdateGainUnits(EPIGroup eGroup);
    void UpdateTipControl(int32_t nOffset, double dLower, double dUpper);
    bool DriveSetPropertyFromHW(CKzoParam& param, const std::wstring& strValue);
    bool PISetPropertyFromHW(int32_t nOffset, CKzoParam& param, const std::wstring& strValue);
    void SetValue(int32_t nID, double dValue, int32_t nCompositeID = -1);
    double ValueOf(int32_t nID);
    std::wstring UnitOf(int32_t nID);

    double m_dDriveRange = 1.0;                // range of what the drive output feeds
    uint8_t m_nClippingStatus = 0;             // last bit 0 of the status channel
    std::unique_ptr<tagPLLInfo> m_pPLLInfo;    // summary snapshot, null when none
};
