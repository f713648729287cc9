#pragma once
// The watch item's own class: the watch-specific variants of the condition's operations. The item
// factory builds watch items (kItemWatch) as conditions; this class is for callers that want
// the watch variants.

#include <list>

#include "kzo/items/ActionPrimitive.h"

class CWatchItem : public CActionPrimitive {
public:
    CWatchItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CWatchItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnExecutionComplete(int nResult) override;
    bool HaveParallelOutputSequence() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // As the condition's, but the reset of parameter 100 is stored without a change notice.
    void OnHWItemDelete(CKzoItem* pDeleted) override;
    void UpdateWatchMonitorChannelValue(const std::list<CKzoPin*>* pMonitorablePins);
};
