#pragma once
// A condition (kItemCondition) or a watch item (kItemWatch): tests a value or a flag on the
// controller and continues on one of two outputs, the one whose pin type the execution manager
// passes as the result. Parameter 100 names the operand by its extended value: a negative flag code
// or the pin type of a monitored channel; 101 and 102 are the comparison settings.

#include <list>

#include "kzo/items/ActionPrimitive.h"

class CActionCondition : public CActionPrimitive {
public:
    CActionCondition(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionCondition() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    // Continues on the output of the result's pin type; an unwired branch ends the path.
    void OnExecutionComplete(int nResult) override;
    bool HaveParallelOutputSequence() override;
    // Every change of a test needs a new compile.
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    // A flag operand hides the comparison settings; a channel shows them.
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // The monitored channel goes with the deleted item that carried it.
    void OnHWItemDelete(CKzoItem* pDeleted) override;
    // Empties parameter 100 when its channel is not among the model's monitorable pins; flag
    // operands are always kept.
    void UpdateMonitorChannelValue(const std::list<CKzoPin*>* pMonitorablePins);

    // --- Shared with the watch item and the script condition ---
    // Passes control on through the result's output; true when the path ends there.
    static bool PropagateResult(CActionPrimitive& item, int nResult);
    static bool HaveParallelResultSequences(CKzoItem& item);
    static void UpdateComparisonVisibility(CKzoItem& item, int32_t nID, const CKzoParam& param,
                                           SSenderInfo* pSender);
    static void ResetDeletedMonitorChannel(CKzoItem& item, CKzoItem* pDeleted, bool bNoNotify);
    static void ClearUnavailableMonitorChannel(CKzoItem& item, const std::list<CKzoPin*>* pMonitorablePins);
};
