#pragma once
// The topography feedback: the PI loop that moves the probe in Z so that the selected one of ten
// measured signals stays at its set point. Every feedback input remembers the set point and the
// gains of each of the three feedback modes last used with it, in pin properties of its pin.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/PIControllerBase.h"
#include "kzo/model/ItemParams.h"

class CZPIController : public CPIControllerBase {
public:
    static constexpr int32_t kFeedbackInputs = 10;
    // Parameter ids of the descriptor.
    static constexpr int32_t kParamFeedbackMode = KzoParams::ZPIController::kFeedbackMode;
    static constexpr int32_t kParamPolarity = KzoParams::ZPIController::kPolarity;
    static constexpr int32_t kParamSTMMode = KzoParams::ZPIController::kSTMMode;
    static constexpr int32_t kParamFeedbackInput = KzoParams::ZPIController::kFeedbackInput;

    CZPIController() = default;
    CZPIController(int32_t nID, CKzoItemInfo* pInfo) : CPIControllerBase(nID, pInfo) {}
    CZPIController(const CZPIController& other) = default;
    ~CZPIController() override;

    int32_t GetSetPointId() const override { return 100; }
    int32_t GetPropotionalGainId() const override { return 110; }
    int32_t GetIntegralGainId() const override { return 111; }
    int32_t GetLowerBoundParamId() const override { return 120; }
    int32_t GetUpperBoundParamId() const override { return 121; }
    int32_t GetTipControlParamId() const override { return 113; }
    int32_t GetRangeParamId() const override { return 117; }

    // The feedback-input pin selected by parameter 130, null for an index outside 0 ... 9.
    CKzoPin* GetFBInputPin();
    // Moves the older item-level gains onto feedback input nIndex's memory when an old
    // connection is moved there.
    void UpgradeZPIConnection(int nIndex);
    // For a new STM mode from outside: leaving it in mode 2 falls back to mode 0 (true); the
    // offered modes follow. False and nothing changed otherwise.
    bool CheckSTMAndFeedbackMode(const CKzoParam& param, SSenderInfo* pSender);
    // The pin properties of the mode's proportional and integral gain; false for other modes.
    static bool GetPIGainParamID(int32_t nMode, int32_t& nProportional, int32_t& nIntegral);
    // The pin property that mirrors the item parameter under the current mode.
    int32_t GetFBInParamId(int32_t nID);

    void InitializeProperties() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
    bool GetPIControlerInfo(tagPIControllerInfo& info, bool bRefresh) override;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;
    // The set point's value range and unit also reach the scan-area window's parameter 204.
    bool SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax, SSenderInfo* pSender,
                        int32_t nCompositeID = -1, bool bMarkModified = false, bool bValidate = false) override;
    void SetLmqCtrlUnit(const std::wstring& strUnit, int32_t nControlID, void* pSender) override;
    // Include and exclude ranges of the set point and the gains are mirrored into the selected
    // input's memory.
    bool SetIncludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID = -1,
                          bool bMarkModified = false, bool bValidate = false) override;
    bool SetExcludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID = -1,
                          bool bMarkModified = false, bool bValidate = false) override;
    bool SetIncludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID = -1, bool bUnused1 = true,
                         bool bUnused2 = true) override;
    bool SetExcludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID = -1, bool bUnused1 = true,
                         bool bUnused2 = true) override;
    bool OnGetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite) override;
    // The scan-area window the output feeds, directly or behind a scan processor; null for none.
    CKzoItem* GetConnectedSAWItem();

protected:
    void UpdateRespectivePIParams(int32_t nID, int32_t nCompositeID, const CKzoParam& param, SSenderInfo* pSender);
    void UpdatePIGainFromPin(int32_t nMode, CKzoPin* pPin, bool bMarkModified);
    void UpdatePIParamsOnSTMModeChange(SSenderInfo* pSender);
    void ChangePIPolarity();
    void SetInputRangeToLmqControl(double dRange, bool bMarkModified, bool bValidate);
    void UpdatePIMinMaxPolarity(int32_t nGainID, int32_t nUnused, bool bMarkModified);
    void ValidateProperty(int32_t nID, const CKzoParam& param);
    void SetPIGainUnit(intptr_t nSender);
    void UpgradeParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID);
    void OnInputGainChange(CKzoPin* pPin, double dRange, intptr_t nSender);
    void OnInputUnitChange(CKzoPin* pPin, const std::wstring& strUnit, intptr_t nSender);
    void OnOutputGainChange(double dRange, intptr_t nSender);
    void OnOutputUnitChange(const std::wstring& strUnit, intptr_t nSender);

    static double GetDefInputRange(int nIndex);
    static std::wstring GetDefInputUnit(int nIndex);

private:
    bool IsSTMMode();
    int32_t GetFeedbackMode();
    double PolaritySign();
    // Index 0 ... 9 of a feedback-input pin, -1 for other pins.
    static int FeedbackInputIndex(const CKzoPin* pPin);
    CKzoPin* GetFeedbackInputPin(int nIndex);
    // The memory of a feedback input, a plain number when the pin has none yet.
    static CKzoParam GetMemory(const CKzoPin* pPin, int32_t nPropertyID);
    static void SetMemory(CKzoPin* pPin, int32_t nPropertyID, const CKzoParam& param);
    // The item's parameter as the input's memory stores it when mirrored.
    static CKzoParam MirroredIntoMemory(const CKzoPin* pPin, int32_t nPropertyID, const CKzoParam& param);
    void SetMemoryUnits(CKzoPin* pPin);
    // The memory property that mirrors the parameter, 0 when it has none.
    int32_t MirroredMemoryId(int32_t nID, int32_t nCompositeID);
    // Copies the include or exclude limits just set into the mirroring memory, while that range is on.
    void MirrorLimits(int32_t nID, int32_t nCompositeID, bool CKzoParam::*pbRange, KYVVARIANT CKzoParam::*pvtLimit1,
                      KYVVARIANT CKzoParam::*pvtLimit2);
};
