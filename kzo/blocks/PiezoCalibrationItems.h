#pragma once
// Piezo elements with selectable calibrations, and the selector that chooses the calibration for
// all of them. The selected calibration set gives the ranges of a piezo item's drive inputs (the
// displacement full scale on that pin produces); those ranges travel up the connections to the
// amplifiers and routing units in front of it.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/model/KzoPin.h"

// What the selector sends its piezo items as the pin property "Custom".
struct SPiezoCalibrationSettings : SPinCustomProperty {
    SPiezoCalibrationSettings() { nKind = 1; }
    SPiezoCalibrationSettings(const SPiezoCalibrationSettings& other) = default;
    SPiezoCalibrationSettings& operator=(const SPiezoCalibrationSettings& other) = default;
    ~SPiezoCalibrationSettings() = default;

    int32_t nSelected = 0;
    std::array<std::wstring, 4> names;
};

// Parameter 100 selects one of the calibration sets 101 to 104; each set holds one sensitivity
// (sub-parameters 300 to 303) per electrode group.
class CLmqPiezoItemBase : public CMicroscopeItem {
public:
    // One electrode group: its sensitivity, the pin that takes +s and the one that takes -s.
    struct SElectrode {
        int32_t nSensitivity;
        EKzoPinType ePlus;
        EKzoPinType eMinus;   // 0: none
    };

    CLmqPiezoItemBase() = default;
    CLmqPiezoItemBase(int32_t nID, CKzoItemInfo* pInfo) : CMicroscopeItem(nID, pInfo) {}
    CLmqPiezoItemBase(const CLmqPiezoItemBase& other) = default;
    CLmqPiezoItemBase& operator=(const CLmqPiezoItemBase& other) = default;
    ~CLmqPiezoItemBase() override;

    // Selects the record's calibration and takes its names as option texts and control names.
    virtual void SetPiezoCalSettings(SPiezoCalibrationSettings& settings);
    virtual void EnableCalibrationControls(bool bEnabled);
    virtual void OnPiezoCalibrationChange(CKzoParam& param, SSenderInfo* pSender, int32_t nCompositeID);
    // Only changes that concern the selected set reach the pins.
    virtual void PropagatePiezoCalibration(int32_t nSelected, int32_t nID, int32_t nCalibrationID);

    // The option text of the selected calibration, or an empty text.
    std::wstring GetSelCalibrationName();

    void InitializePinProperties() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;

protected:
    virtual std::span<const SElectrode> GetElectrodes() const = 0;
    virtual EKzoPinType GetSelectorPinType() const = 0;
    // A pin that reports its range again after that sensitivity changed, or 0.
    virtual EKzoPinType GetRangeReportPin(int32_t nSensitivity) const;

    int32_t GetSelectedCalibration();
    // Sensitivity of the selected set; the value stays when it cannot be read.
    void GetSelectedSensitivity(int32_t nSensitivity, double& dValue);

private:
    void PropagateSensitivity(int32_t nSet, const SElectrode& electrode);
};

// kItemLmqPiezoTube: a tube with four lateral electrodes, two Z electrodes of opposite sign and a
// Z-offset electrode.
class CLmqPiezoTube : public CLmqPiezoItemBase {
public:
    CLmqPiezoTube() = default;
    CLmqPiezoTube(int32_t nID, CKzoItemInfo* pInfo) : CLmqPiezoItemBase(nID, pInfo) {}
    CLmqPiezoTube(const CLmqPiezoTube& other) = default;
    CLmqPiezoTube& operator=(const CLmqPiezoTube& other) = default;
    ~CLmqPiezoTube() override;

    void GetCurrentPiezoTubeSensitivityGains(double& dX, double& dY, double& dZ, double& dZOffset);

protected:
    std::span<const SElectrode> GetElectrodes() const override;
    EKzoPinType GetSelectorPinType() const override;
    EKzoPinType GetRangeReportPin(int32_t nSensitivity) const override;
};

// kItemLmqPiezoScanner: a three-axis scanner with one electrode per axis.
class CLmqPiezoScanner : public CLmqPiezoItemBase {
public:
    CLmqPiezoScanner() = default;
    CLmqPiezoScanner(int32_t nID, CKzoItemInfo* pInfo) : CLmqPiezoItemBase(nID, pInfo) {}
    CLmqPiezoScanner(const CLmqPiezoScanner& other) = default;
    CLmqPiezoScanner& operator=(const CLmqPiezoScanner& other) = default;
    ~CLmqPiezoScanner() override;

    void GetCurrentPiezoScannerSensitivityGains(double& dX, double& dY, double& dZ);

protected:
    std::span<const SElectrode> GetElectrodes() const override;
    EKzoPinType GetSelectorPinType() const override;
};

// kItemLmqPiezoActuator: a single-axis actuator.
class CLmqPiezoActuator : public CLmqPiezoItemBase {
public:
    CLmqPiezoActuator() = default;
    CLmqPiezoActuator(int32_t nID, CKzoItemInfo* pInfo) : CLmqPiezoItemBase(nID, pInfo) {}
    CLmqPiezoActuator(const CLmqPiezoActuator& other) = default;
    CLmqPiezoActuator& operator=(const CLmqPiezoActuator& other) = default;
    ~CLmqPiezoActuator() override;

    void GetCurrentPiezoActuatorSensitivityGains(double& dX);

protected:
    std::span<const SElectrode> GetElectrodes() const override;
    EKzoPinType GetSelectorPinType() const override;
};

// kItemLmqPiezoSenSelector: holds the selected calibration (100) and the four names (101 to 104)
// and sends them to every piezo item wired to its output 566.
class CLmqPiezoSenSelector : public CMicroscopeItem {
public:
    CLmqPiezoSenSelector() = default;
    CLmqPiezoSenSelector(int32_t nID, CKzoItemInfo* pInfo) : CMicroscopeItem(nID, pInfo) {}
    CLmqPiezoSenSelector(const CLmqPiezoSenSelector& other) = default;
    CLmqPiezoSenSelector& operator=(const CLmqPiezoSenSelector& other) = default;
    ~CLmqPiezoSenSelector() override;

    // Fields whose parameter cannot be read keep their value.
    void GetPiezoCalSettings(SPiezoCalibrationSettings& settings);
    void PropagatePiezoCalibSettings();
    // A file read while the hardware runs may not change the choice from the property pages.
    void ValidateCalibSelectCtrls(const CKzoParam& param, SSenderInfo* pSender);

    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
};
