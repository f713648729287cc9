/*
 * Collects input signals until they hold at least a block of samples, then turns them into one
 * output signal. The samples are joined into a float array, run through the selected operation and
 * then through the AC/DC step, each step taking the buffer of the one before. The pending list and
 * its sample count must change together: Execute adds to both, and GetDataFromSignals and
 * RuntimeInit empty both.
 */
#include "kzo/items/GraphProcessItem.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "wavix/KyvGraphProcess.h"

using wavix::CKyvGraphProcess;

namespace {

constexpr std::array<float, 10> kGraphDcLevels = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50};

// An operation that gave no values leaves the input as the result.
void GraphPassThroughWhenEmpty(std::unique_ptr<float[]>& pIn, int& nIn, std::unique_ptr<float[]>& pOut, int& nOut)
{
    // Callers must clear pOut and nOut before the operation, or an old result would pass for a new
    // one.
    if (pOut != nullptr && nOut > 0)
        return;
    // The buffer is moved, not copied, so the input ends up null with a count of 0.
    pOut = std::move(pIn);
    nOut = nIn;
    nIn = 0;
}

}  // namespace

CGraphProcessItem::~CGraphProcessItem() = default;

float CGraphProcessItem::GetDcLevel(int nIndex)
{
    const int nLast = static_cast<int>(kGraphDcLevels.size()) - 1;
    // Index 0 gives 5 and index 9 gives 50; an index outside the table takes the nearest end, so
    // 12 also gives 50.
    return kGraphDcLevels[static_cast<size_t>(std::clamp(nIndex, 0, nLast))];
}

// Returns 0 for an empty unit, which stays empty, and 1 otherwise, even if the operation leaves
// the text alone. "V" becomes "V/s", "V/s^2" or "V.s".
int CGraphProcessItem::ModifyUnit(std::wstring& strUnit, int nOperation)
{
    if (strUnit.empty())
        return 0;
    switch (nOperation) {
    case OP_DERIVATIVE:
        strUnit += L"/s";
        break;
    case OP_SEC_DERIVATIVE:
        strUnit += L"/s^2";
        break;
    case OP_INTEGRAL:
        strUnit += L".s";
        break;
    default:
        break;
    }
    return 1;
}

void CGraphProcessItem::RuntimeInit()
{
    CProcessAnalyze::RuntimeInit();
    // Drops a block left incomplete by an earlier run, so its samples don't mix with the new ones.
    m_nPendingCount = 0;
    m_lstPendingSignals.clear();
}

void CGraphProcessItem::Execute(CKzoPin*, int, void*)
{
    CKzoPin* pIn = GetInputPinFromType(kPinGraphProcessSignalIn);
    const SSignalPtr pSignal = pIn != nullptr ? pIn->GetData() : nullptr;
    if (pSignal == nullptr)
        return;
    const double dBlock = GetPropertyValue<double>(kBlockSizeParam).value_or(0.0);
    // A missing, zero or negative size becomes 0, which makes every signal a block of its own. The
    // cap is the largest uint32_t, as converting a larger double would be undefined.
    const uint32_t nBlock = dBlock > 0.0 ? static_cast<uint32_t>(std::min(dBlock, 4294967295.0)) : 0u;

    m_nPendingCount += pSignal->m_Data.m_nCount;
    m_lstPendingSignals.push_back(pSignal);
    // Signals are not split at the block size: with a block of 1000 and signals of 400 samples,
    // the third one brings the count to 1200 and all 1200 are processed.
    if (m_nPendingCount < nBlock)
        return;

    std::unique_ptr<float[]> pValues;
    int nValues = 0;
    GetDataFromSignals(pValues, nValues);

    // Gain, sample rate, unit, label and time stamp come from the signal that completed the block
    // and stand for the whole of it. A rate of 1000 gives an interval of 0.001; a rate of 0 gives
    // 0 instead of a division by zero.
    const float fGain = pSignal->m_Data.m_fGain;
    const float fInterval = pSignal->m_fSampleRate > 0.0f ? 1.0f / pSignal->m_fSampleRate : 0.0f;
    std::unique_ptr<float[]> pStep1;
    int nStep1 = 0;
    ApplyDataMode(pValues, nValues, pStep1, nStep1, fGain, fInterval);
    std::unique_ptr<float[]> pStep2;
    int nStep2 = 0;
    ApplyACDCMode(pStep1, nStep1, pStep2, nStep2, fGain);

    std::wstring strUnit = pSignal->m_Data.m_strUnit;
    // Uses the same parameter plus 1 as ApplyDataMode, so the unit follows the selected operation.
    ModifyUnit(strUnit, static_cast<int>(GetPropertyValue<double>(kDataModeParam).value_or(0.0)) + 1);
    auto pResult = std::make_shared<tagSSignal>(pSignal->m_ullTimeStamp, static_cast<uint32_t>(std::max(nStep2, 0)),
                                                SIGNAL_DATA_FLOAT, pStep2.get(), fGain, strUnit,
                                                pSignal->m_Data.m_strLabel);
    CKzoPin* pOut = GetOutputPinFromType(kPinGraphProcessResultOut);
    if (pOut == nullptr)
        return;
    pOut->FillData(pResult);
    PropagateData(pOut, 0, nullptr);
}

void CGraphProcessItem::GetDataFromSignals(std::unique_ptr<float[]>& pValues, int& nCount)
{
    // Sized for all pending samples; signals without a buffer or of another type add nothing, so
    // nFilled may end below this size.
    pValues = std::make_unique<float[]>(m_nPendingCount);
    uint32_t nFilled = 0;
    for (const SSignalPtr& pSignal : m_lstPendingSignals) {
        const tagSSignalData& data = pSignal->m_Data;
        const uint8_t* pBytes = data.GetBuffer();
        if (pBytes == nullptr)
            continue;
        // Limits the copy to the room left in the array.
        const uint32_t nTake = std::min(data.m_nCount, m_nPendingCount - nFilled);
        if (data.m_eType == SIGNAL_DATA_INT32) {
            for (uint32_t i = 0; i < nTake; ++i) {
                int32_t nSample = 0;
                // Copied bytewise because the buffer is a plain byte array that need not be
                // aligned for int32_t.
                std::memcpy(&nSample, pBytes + size_t{i} * sizeof nSample, sizeof nSample);
                pValues[nFilled++] = static_cast<float>(nSample);
            }
        } else if (data.m_eType == SIGNAL_DATA_FLOAT) {
            std::memcpy(pValues.get() + nFilled, pBytes, size_t{nTake} * sizeof(float));
            nFilled += nTake;
        }
    }
    // Keeps the count from turning negative in the conversion to int.
    nCount = static_cast<int>(std::min<uint32_t>(nFilled, 0x7fffffffu));
    m_lstPendingSignals.clear();
    m_nPendingCount = 0;
}

void CGraphProcessItem::ApplyDataMode(std::unique_ptr<float[]>& pIn, int& nIn, std::unique_ptr<float[]>& pOut,
                                      int& nOut, float fGain, float fInterval)
{
    // Cleared first so that an operation without a case below, or one that yields no values, is
    // recognised as empty and the input is passed through.
    pOut.reset();
    nOut = 0;
    const int nOperation = static_cast<int>(GetPropertyValue<double>(kDataModeParam).value_or(0.0)) + 1;
    const int k = static_cast<int>(GetPropertyValue<double>(kWindowParam).value_or(0.0));
    switch (nOperation) {
    case OP_SMOOTH:
        CKyvGraphProcess::Smooth(pIn.get(), nIn, pOut, nOut, k, fGain);
        break;
    case OP_DERIVATIVE:
        CKyvGraphProcess::Derivative(pIn.get(), nIn, pOut, nOut, k, fGain, fInterval);
        break;
    case OP_SEC_DERIVATIVE:
        CKyvGraphProcess::SecDerivative(pIn.get(), nIn, pOut, nOut, k, fGain, fInterval);
        break;
    case OP_INTEGRAL:
        CKyvGraphProcess::Integral(pIn.get(), nIn, pOut, nOut, fGain, fInterval);
        break;
    default:
        break;
    }
    GraphPassThroughWhenEmpty(pIn, nIn, pOut, nOut);
}

void CGraphProcessItem::ApplyACDCMode(std::unique_ptr<float[]>& pIn, int& nIn, std::unique_ptr<float[]>& pOut,
                                      int& nOut, float fGain)
{
    pOut.reset();
    nOut = 0;
    const int nMode = static_cast<int>(GetPropertyValue<double>(kDcModeParam).value_or(0.0)) + 1;
    // The parameter is an index into the level table, not the level itself: 3 selects 20.
    const float fLevel = GetDcLevel(static_cast<int>(GetPropertyValue<double>(kDcLevelParam).value_or(0.0)));
    // Mode 1, stored as 0 and also the default, skips the calculation, so the input moves on
    // unchanged.
    if (nMode != 1)
        CKyvGraphProcess::CalculateAcDcMode(pIn.get(), nIn, pOut, nOut, fGain, nMode, fLevel);
    GraphPassThroughWhenEmpty(pIn, nIn, pOut, nOut);
}
