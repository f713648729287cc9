#pragma once
// The graph processing item (kItemGraphProcess): collects the blocks of one channel until a set
// number of samples arrived, then smooths, differentiates, double-differentiates or integrates
// them, removes their DC part or trend, and sends the result as a float signal.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/Signal.h"

class CGraphProcessItem : public CProcessAnalyze {
public:
    // Parameters.
    static constexpr int32_t kWindowParam = 100;      // k of the smoothing and derivative filters
    static constexpr int32_t kDataModeParam = 101;    // 0 none, 1 smooth, 2 d/dt, 3 d2/dt2, 4 integral
    static constexpr int32_t kDcModeParam = 102;      // 0 none, else DC/trend removal mode + 1
    static constexpr int32_t kDcLevelParam = 103;     // index into the level table
    static constexpr int32_t kBlockSizeParam = 104;   // samples to collect before processing

    // The data modes as ModifyUnit and ApplyDataMode number them (parameter 101 + 1).
    enum EDataOperation : int { OP_NONE = 1, OP_SMOOTH = 2, OP_DERIVATIVE = 3, OP_SEC_DERIVATIVE = 4, OP_INTEGRAL = 5 };

    CGraphProcessItem() = default;
    CGraphProcessItem(int32_t nID, CKzoItemInfo* pInfo) : CProcessAnalyze(nID, pInfo) {}
    CGraphProcessItem(const CGraphProcessItem& other) = default;
    CGraphProcessItem& operator=(const CGraphProcessItem& other) = default;
    ~CGraphProcessItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;

    // The samples of the pending signals in order as floats (types 5 and 4; the samples of other
    // types are skipped); empties the pending list.
    void GetDataFromSignals(std::unique_ptr<float[]>& pValues, int& nCount);
    // Runs the operation of parameter 101; when it gives no values the input moves to the output.
    void ApplyDataMode(std::unique_ptr<float[]>& pIn, int& nIn, std::unique_ptr<float[]>& pOut, int& nOut,
                       float fGain, float fInterval);
    // Runs the DC/trend removal of parameters 102 and 103; passes the input through likewise.
    void ApplyACDCMode(std::unique_ptr<float[]>& pIn, int& nIn, std::unique_ptr<float[]>& pOut, int& nOut,
                       float fGain);
    // The unit of the result of an operation: per second for the derivatives, times seconds for
    // the integral. 0 (unchanged) for an empty unit, 1 otherwise.
    static int ModifyUnit(std::wstring& strUnit, int nOperation);
    // The level of a DC level index, the index clamped to the table.
    static float GetDcLevel(int nIndex);

    uint32_t GetPendingCount() const { return m_nPendingCount; }

private:
    std::list<SSignalPtr> m_lstPendingSignals;
    uint32_t m_nPendingCount = 0;
};
