/*
 * Turns the record length into the analyser's size and hands each delivered signal to the
 * inherited analysis call. A length that arrives before the page item exists is dropped, not
 * stored, so it has to be sent again later. Procedure start sets the run parameter before the
 * inherited start runs.
 */
#include "kzo/items/MeasureMemScopeFFTItem.h"

#include <bit>

#include "kzo/items/SpectrumAnalyzerItem.h"

namespace {

constexpr uint32_t kMemScopeFFTBaseSize = 1024;

}  // namespace

CMeasureMemScopeFFTItem::CMeasureMemScopeFFTItem(int32_t nID, CKzoItemInfo* pInfo)
    : CMeasureMemScopeBase(nID, pInfo, kMeasureMemScopeFFTKind)
{
}

CMeasureMemScopeFFTItem::~CMeasureMemScopeFFTItem() = default;

CSpectrumAnalyzerItem* CMeasureMemScopeFFTItem::GetSpectrumAnalyzerItem() const
{
    return dynamic_cast<CSpectrumAnalyzerItem*>(GetProcessItem());
}

int32_t CMeasureMemScopeFFTItem::SizeExponentOf(uint32_t nSamples)
{
    // log2 of less than one block has no size: the smallest is taken.
    const uint32_t nBlocks = nSamples / kMemScopeFFTBaseSize;
    // 5000 samples hold 4 whole blocks; their bit width of 3 gives exponent 2.
    return nBlocks == 0 ? 0 : static_cast<int32_t>(std::bit_width(nBlocks)) - 1;
}

void CMeasureMemScopeFFTItem::PropagateSampleCount(uint32_t nSamples)
{
    if (GetPageItem() == nullptr)
        return;
    SetProcessParam(CSpectrumAnalyzerItem::kSizeExponentParam, SizeExponentOf(nSamples));
}

void CMeasureMemScopeFFTItem::ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin*, int nCode, void*)
{
    AnalyseSourceSignal(pSourcePin, nCode);
}

void CMeasureMemScopeFFTItem::OnProcedureStart()
{
    SetProcessParam(CSpectrumAnalyzerItem::kRunParam, 1);
    UpdateSaveConnectedPins();
    CMeasureMemScopeBase::OnProcedureStart();
}
