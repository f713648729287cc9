#pragma once
// One of the controller's two multiplexed analog-to-digital converters (kItemADC1 and
// kItemADC2). It keeps one set of channel settings per multiplexer channel and swaps them into its
// parameters when another channel is selected; the channel names are the option texts of the
// channel selector's descriptor, shared by every item of that descriptor.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/model/KyvVariant.h"

class CKzoParamInfo;

class CADC : public CHWPrimitive {
public:
    CADC() = default;
    CADC(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CADC(const CADC& other) = default;
    CADC& operator=(const CADC& other) = default;
    ~CADC() override;

    void InitializeProperties() override;
    void InitializePinProperties() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    bool GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1) override;
    bool GetPropertyAnswersStored() const override { return false; }
    void SetPinsLabel() override;
    void SetPinsUnit() override;
    bool HasSubParameters(const CKzoParam& param) override;
    int WriteSubParameters(CIHLFile& file, CKzoParam& param) override;
    using CHWPrimitive::ReadParameter;
    int ReadParameter(CIHLFile& file) override;
    void RuntimeInit() override;
    std::wstring GetStatusText() override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

    // Sets 101 ... 105 from the selected channel's entries.
    void UpdateDependantProperties(bool bUpdateHW);
    std::wstring GetChannelName() const;
    // Nothing for a selected channel without an option text.
    void SetChannelName(const std::wstring& strName);
    // Empty while no channel is selected.
    std::wstring GetMuxSelString() const;
    void SetOutputGain(float fGain);
    static void SetPinGain(CKzoPin* pPin, double dGain);
    // The range of every scan-area window pin (321, 323, 325) the pin feeds, and its conversion.
    static void SetRangePinProperty(CKzoPin* pPin, double dRange);

    int32_t GetSelectedChannel() const { return m_nSelectedChannel; }
    int32_t GetChannelCount() const { return m_nChannelCount; }

private:
    bool IsADCType() const;
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
    std::map<int32_t, KYVVARIANT>* ChannelMap(int32_t nID);
    CKzoParamInfo* ChannelParamInfo(int32_t nID) const;

    std::map<int32_t, KYVVARIANT> m_mapChannel102;
    std::map<int32_t, KYVVARIANT> m_mapChannel101;
    std::map<int32_t, KYVVARIANT> m_mapChannel103;
    std::map<int32_t, KYVVARIANT> m_mapChannel104;
    std::map<int32_t, KYVVARIANT> m_mapChannel105;
    // Descriptors of 100, 102, 101, 103, 104, 105; not owned, null when absent.
    CKzoParamInfo* m_pInfo100 = nullptr;
    CKzoParamInfo* m_pInfo102 = nullptr;
    CKzoParamInfo* m_pInfo101 = nullptr;
    CKzoParamInfo* m_pInfo103 = nullptr;
    CKzoParamInfo* m_pInfo104 = nullptr;
    CKzoParamInfo* m_pInfo105 = nullptr;
    int32_t m_nSelectedChannel = -1;
    int32_t m_nChannelCount = 0;
};
