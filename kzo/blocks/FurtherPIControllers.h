#pragma once
// The controller's Kelvin, dissipation, PLL and auxiliary PI loops. Each expresses its set point
// in the units and range of its input, its output bounds in those of its output, and its gains in
// units derived from both; these follow the pins wired to the loop.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "kzo/blocks/PIControllerBase.h"

// What tells the four loops apart.
struct SPILoopTraits {
    EKzoPinType eInputPin;
    EKzoPinType eOutputPin;
    int32_t nPropGainID;
    int32_t nIntGainID;
    int32_t nLowerID;
    int32_t nUpperID;
    int32_t nTipControlID;
    int32_t nRangeID;
    double dInputRange;    // without an input connection
    double dOutputRange;   // without an output connection
    std::wstring_view strOutputUnit;   // without an output connection
    bool bInputUnitParams;   // 120 to 123 take the input's unit
    bool bPLLDefaultOrder;   // unit before range in the defaults
    enum EOutputRule { OUTPUT_REAL_HW, OUTPUT_PIN_TYPES, OUTPUT_MODEL_DEFAULT } eOutputRule;
};

// The shared bookkeeping of the four loops.
class CPIControllerLoop : public CPIControllerBase {
public:
    CPIControllerLoop(int32_t nID, CKzoItemInfo* pInfo, const SPILoopTraits& traits)
        : CPIControllerBase(nID, pInfo), m_pTraits(&traits)
    {
    }
    CPIControllerLoop(const CPIControllerLoop& other) = default;
    CPIControllerLoop& operator=(const CPIControllerLoop& other) = default;
    ~CPIControllerLoop() override;

    int32_t GetSetPointId() const override { return 100; }
    int32_t GetPropotionalGainId() const override { return m_pTraits->nPropGainID; }
    int32_t GetIntegralGainId() const override { return m_pTraits->nIntGainID; }
    int32_t GetLowerBoundParamId() const override { return m_pTraits->nLowerID; }
    int32_t GetUpperBoundParamId() const override { return m_pTraits->nUpperID; }
    int32_t GetTipControlParamId() const override { return m_pTraits->nTipControlID; }
    int32_t GetRangeParamId() const override { return m_pTraits->nRangeID; }

    void InitializeProperties() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

protected:
    void OnInputGainChange(double dRange, intptr_t nSender);
    void OnInputUnitChange(const std::wstring& strUnit, intptr_t nSender);
    void OnOutputGainChange(double dRange, intptr_t nSender);
    void OnOutputUnitChange(const std::wstring& strUnit, intptr_t nSender);
    void SetPIGainUnit(intptr_t nSender);
    // Whether the loop's output follows the far end of this connection.
    bool FollowsOutput(CKzoItem* pItem, CKzoPin* pPin) const;
    // The controller's new output range reaches the channel's full scale.
    void UpdateOutputChannelFullScale();

    const SPILoopTraits* m_pTraits;   // static, one per loop kind
};

// kItemKelvinPIController.
class CKelvinPIController : public CPIControllerLoop {
public:
    CKelvinPIController(int32_t nID, CKzoItemInfo* pInfo);
    CKelvinPIController(const CKelvinPIController& other) = default;
    ~CKelvinPIController() override;

    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
    // Older files hold the bounds under 101 and 102.
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    using CKzoItem::ReadParameter;

protected:
    void UpgradeParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID);
};

// kItemDissPIControl.
class CDissPIControl : public CPIControllerLoop {
public:
    CDissPIControl(int32_t nID, CKzoItemInfo* pInfo);
    CDissPIControl(const CDissPIControl& other) = default;
    ~CDissPIControl() override;

    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    // Its type has monitorable pins, but it offers none.
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
};

// kItemPLLPIControl: its output is a frequency.
class CPLLPIControl : public CPIControllerLoop {
public:
    CPLLPIControl(int32_t nID, CKzoItemInfo* pInfo);
    CPLLPIControl(const CPLLPIControl& other) = default;
    ~CPLLPIControl() override;

    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
};

// kItemAuxPIController.
class CAuxPIController : public CPIControllerLoop {
public:
    CAuxPIController(int32_t nID, CKzoItemInfo* pInfo);
    CAuxPIController(const CAuxPIController& other) = default;
    ~CAuxPIController() override;

    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
};
