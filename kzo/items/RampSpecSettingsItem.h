#pragma once
// The ramp spectroscopy settings item (kItemRampSpecSettings): one sweep of the output wired to its
// spectroscopy input between a start and an end value. It keeps points, step, limits and sampling
// time consistent, derives the time per spectrum and publishes the settings as a settings signal
// for the spectroscopy page converter. It carries an embedded WZ4 save item for the spectra. The
// fibre sweep kind only differs in its pin types.

#include <cstdint>
#include <memory>

#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/model/ItemKinds.h"

class CMeasureSaveWZ4;
struct SRampSpecSettings;

class CRampSpecSettingsItem : public CExternalVirtualHW {
public:
    CRampSpecSettingsItem() = default;
    // Creates the embedded save item through the item factory.
    CRampSpecSettingsItem(int32_t nID, CKzoItemInfo* pInfo);
    CRampSpecSettingsItem(const CRampSpecSettingsItem&) = delete;
    CRampSpecSettingsItem& operator=(const CRampSpecSettingsItem&) = delete;
    ~CRampSpecSettingsItem() override;

    bool IsSpecSettingsItem() override { return true; }

    virtual CKzoItem* GetConnectedDriveItem();
    virtual EKzoPinType GetSpecOutputPinType() { return kPinRampSpecSettingsRampSettingsOut; }
    virtual EKzoPinType GetSpecInputPinType() { return kPinRampSpecSettingsRampOutput; }
    // The start and end limits follow the driven output's range: 0 .. |gain| when unipolar,
    // else -|gain| .. |gain|.
    virtual void SetSpecSettingsGain(float fGain, bool bUnipolar);

    CMeasureSaveWZ4* GetScanSaveItem() const { return m_pSaveItem; }
    // A save item (kItemMeasureSaveWZ4) replaces the current one, which leaves the list and is
    // deleted.
    CKzoItem* AddEmbeddedItem(std::unique_ptr<CKzoItem> pItem) override;
    std::unique_ptr<CKzoItem> RemoveEmbeddedItem(CKzoItem* pItem) override;

    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void RuntimeInit() override;
    // The settings are not run-time state: nothing is put back.
    void RestoreParams() override;
    void OnActivateHardware(CExcite* pExcite) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    // Code 0 publishes a new settings signal on the spectroscopy output.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;

    // Bytes of acquisition memory the spectra at nLocations places need.
    uint64_t GetAcqMemory(uint32_t nLocations);
    void GetRampSpecSettings(SRampSpecSettings& settings);

protected:
    void ValidateProperty(int32_t nID, const CKzoParam& param, bool bNotify);
    void ValidatePointsPerSpectrum(bool bNotify);
    void ValidateOutputIncrement(bool bNotify);
    void SetOutputIncrMinMax(bool bNotify);
    void UpdateTimePerSpec(bool bNotify);
    void ValidateSamplingTime(bool bNotify);
    void SplitSweepInto2Sections(bool bNotify);
    void UpdateUnit();

    double DoubleParam(int32_t nID);
    // Writes a derived value in the parameter's own type, with the self sender.
    void SetDerived(int32_t nID, double dValue, bool bNotify);
    void SetDerivedLimits(int32_t nID, double dMin, double dMax);

private:
    void CreateSaveWz4();
    static bool IsUnipolarPin(const CKzoPin* pPin);

    CMeasureSaveWZ4* m_pSaveItem = nullptr;   // one of the embedded items, or null
};

class CFiberSweepSettingsItem : public CRampSpecSettingsItem {
public:
    using CRampSpecSettingsItem::CRampSpecSettingsItem;
    EKzoPinType GetSpecOutputPinType() override { return kPinFiberSweepSettingsFiberSweepSettingsOut; }
    EKzoPinType GetSpecInputPinType() override { return kPinFiberSweepSettingsFiberOutput; }
};
