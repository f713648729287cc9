/*
 * Binds the graph view base to the spectrum analyser kind: incoming channel blocks go straight to
 * the owned analyser, whose outputs the base wires to its page converter.
 */
#include "kzo/items/MeasureFFTItem.h"

#include "kzo/items/SpectrumAnalyzerItem.h"

CMeasureFFTItem::CMeasureFFTItem(int32_t nID, CKzoItemInfo* pInfo)
    : CMeasureGraphItem(nID, pInfo, kMeasureFFTKind)
{
}

CMeasureFFTItem::~CMeasureFFTItem() = default;

CSpectrumAnalyzerItem* CMeasureFFTItem::GetSpectrumAnalyzerItem() const
{
    return dynamic_cast<CSpectrumAnalyzerItem*>(GetProcessItem());
}

CKzoItem* CMeasureFFTItem::GetSettingsItem()
{
    return GetProcessItem();
}

bool CMeasureFFTItem::StartMeasure()
{
    // The page and save items start before the analyser that feeds them; StopMeasure runs the
    // other way round.
    CMeasureGraphItem::StartMeasure();
    StartProcessItem();
    return true;
}

bool CMeasureFFTItem::StopMeasure()
{
    StopProcessItem();
    return CMeasureGraphItem::StopMeasure();
}

bool CMeasureFFTItem::IsRunning()
{
    return IsProcessItemRunning();
}

void CMeasureFFTItem::ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin*, int nCode, void*)
{
    AnalyseSourceSignal(pSourcePin, nCode);
}
