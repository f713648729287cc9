#pragma once
// The controller's channel drive (kItemCHDrive1 and kItemCHDrive2): an oscillator exciting the
// instrument. Drives chain through their reference pins: the one whose reference output feeds
// the others is the master oscillator, and each slave runs at its frequency offset plus a
// harmonic multiple of the master's frequency.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/model/ItemParams.h"
#include "qmvfileformat/HardwareRecords.h"

class CCHDrive : public CHWPrimitive {
public:
    static constexpr int32_t kParamMasterOscillator = KzoParams::CHDrive::kMasterOscillator;

    CCHDrive() = default;
    CCHDrive(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy takes the range and starts without a cached drive record.
    CCHDrive(const CCHDrive& other);
    CCHDrive& operator=(const CCHDrive& other);
    ~CCHDrive() override;

    void InitializeProperties() override;
    void InitializePinProperties() override;
    void SetPinsUnit() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // False, and nothing changed, for a reply without the integers the parameter needs.
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;
    using CHWPrimitive::ReadParameter;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    int ReadCompositeParameter(CIHLFile& file, CKzoParam& param) override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

    bool IsMasterOscillator() override;
    // Both reference ends wired: the drive cannot be master and slave at once.
    void GetHWValidationFindings(std::vector<EKzoValidationError>& findings) override;
    bool RefInConnectedToMaster();
    bool RefOutConnectedToSlaves();
    // Kind 1: range / 2^106; kind 2: range / 2^(111 + 106); any other kind 1.0.
    double CalculateDriveRange(double dRange, int nKind);
    void SetRangeToLmqControl(double dRange, bool bModified);
    void SetRangeToOscillationAmplitude(double dRange);
    void SetUnitAndRateToLmqControl(const std::wstring& strUnit);
    void UpdateActualFrequency();
    void UpdateConnectedOscillatorsFrequency();
    void UpdatetMasterOscillator(bool bMaster);
    void UpdateHarmonicFactor(bool bSlave, bool bHasSlaves);
    void UpdatePhaseOffset(bool bMaster);
    void UpdateFrequencyLabel();
    void UpdatePhaseOffsetLabel();
    void ValidateParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID);
    void SetValueToConnectedBiasItem(double dValue);
    // Without refresh the first snapshot is kept until a procedure starts or stops.
    void GetChDriveInfo(tagDriveInfo& info, bool bRefresh);

    double GetDriveInputRange() const { return m_dDriveInputRange; }

private:
    CKzoPin* PinOf(int nRole) const;
    std::wstring UnitOf(int32_t nID, int32_t nCompositeID);

    double m_dDriveInputRange = 1.0;             // the range of what the drive output feeds
    std::unique_ptr<tagDriveInfo> m_pDriveInfo;   // cached snapshot, null when none
};

// A drive group's state replies (nBase + 2, 3, 5) and range-code replies over dRange
// (nBase + 13, 14), stored on item: the channel drive's ids and the PLL block's drive group share
// this layout. Whether the store took, or no value when nID is none of these.
std::optional<bool> SetDriveStateFromHW(CKzoItem& item, int32_t nBase, int32_t nID, std::wstring_view reply,
                                        double dRange);

// The bias item (kItemBias) wired to a drive group's input takes the drive value, also in the
// controller; nothing when none is wired.
void SetDriveValueToBiasItem(CKzoPin* pDriveIn, double dValue);

// A drive group's controller reply stored on item: the drive value (nBase + 1) also goes to the
// bias item on pDriveIn, the state and range-code replies are read as SetDriveStateFromHW reads
// them over dRange. False, and nothing changed, for a drive value that does not read.
bool SetDrivePropertyFromHW(CHWPrimitive& item, int32_t nBase, CKzoParam& param, const std::wstring& strValue,
                            CKzoPin* pDriveIn, double dRange);
