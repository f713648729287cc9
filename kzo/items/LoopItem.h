#pragma once
// A loop of a procedure (kItemLoop): repeats its children as many times as its parameter
// 100 says, then continues on its output 6. In a scriptable state it iterates on the controller.

#include "kzo/items/ActionSubKzoItem.h"

class CLoopItem : public CActionSubKzoItem {
public:
    CLoopItem(int32_t nID, CKzoItemInfo* pInfo);
    CLoopItem(const CLoopItem& other) = default;
    ~CLoopItem() override;

    bool WaitForComplete(int nValue) override;
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    // After the last path inside: the next iteration, or output 6 with the index back at 0.
    void OnExecutionComplete(int nResult) override;
    void OnStateInit() override;
    void OnStateResume() override;
    // The iteration that was left counts as done.
    void OnStatePause() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;

    // The completed iterations of the current run.
    int GetCurLoopIndex() const { return m_nLoopIndex; }
    bool IterationsPending();

private:
    // The loop's parameter 100; 0 when it cannot be read.
    int32_t GetLoopCount();

    int32_t m_nLoopIndex = 0;
};
