/*
 * Builds one line page of float values per spectrum. A header opens the page and fills in its
 * geometry, units and labels; the next spectrum block is copied into it, published as created and
 * completed in one go, and the page is dropped. The header therefore has to come first: a block
 * that finds no held page is ignored. The held page is the shared state, and every entry point
 * that changes it opens a CPageUpdate.
 */
#include "kzo/items/ConvertToFFTPage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kzo/items/MeasureFFTItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "platform/Guid.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr int kFFTSpectrumComplete = 1030;

}   // namespace

// The pin's type decides what pData is read as: a tagSPage on the header pin, a tagSSignal on the
// spectrum pin. There an nValue of 1030 is a bare notice, and pData stays unread.
void CConvertToFFTPage::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin == nullptr)
        return;
    // A header or a spectrum is one update of the page, against the procedure hooks.
    CPageUpdate update(*this);
    if (pPin->GetType() == kPinConvertToFFTPageHeaderIn) {
        SetupFFTPage(static_cast<const tagSPage*>(pData));
    } else if (pPin->GetType() == kPinConvertToFFTPageSpectrumIn) {
        if (nValue == kFFTSpectrumComplete)
            OnFFTSpectrumComplete(GetOutputPinFromType(kPinConvertToFFTPagePageOut));
        else
            UpdateFFTPage(static_cast<const tagSSignal*>(pData));
    }
}

void CConvertToFFTPage::OnFFTSpectrumComplete(CKzoPin* pOutPin)
{
    PostPageEvent(pOutPin, kFFTSpectrumComplete);
}

bool CConvertToFFTPage::SetupFFTPage(const tagSPage* pHeader)
{
    if (pHeader == nullptr)
        return true;
    // Lengths are compared in 4-byte values: a held page of 1024 floats stays for a header of 4096
    // bytes and gives way to one of 8192.
    if (m_pPage != nullptr && static_cast<int32_t>(m_pPage->GetPageDataSize() / 4) != pHeader->nPageDataSize / 4)
        DropPage();
    if (m_pPage != nullptr)
        return true;   // the first header of this length stays
    const bool bSpectrum = pHeader->nLineType == 5;
    HoldPage(new CLineDataPage(tagPlotType{bSpectrum ? 5 : 11}, tagDataSource{bSpectrum ? 7 : 24}));
    tagSPage& page = m_pPage->m_sPage;
    page.rcPage = pHeader->rcPage;
    page.strXUnits = pHeader->strXUnits;
    page.strXLabel = pHeader->strXLabel;
    page.fXScale = pHeader->fXScale;
    page.fXOffset = pHeader->fXOffset;
    page.fYScale = pHeader->fYScale;
    page.strLabel = pHeader->strLabel;
    page.strYLabel = pHeader->strLabel;
    page.strZUnits = pHeader->strZUnits + L"/\u221AHz";
    page.fZScale = CalculateZScale(pHeader->fZScale);
    page.fPeriod = pHeader->fPeriod;
    // A negative size becomes 0, so the unsigned cast in the allocation below cannot turn it into
    // a huge count.
    page.nPageDataSize = std::max(pHeader->nPageDataSize, int32_t{0});
    page.nPageNum = pHeader->nPageNum;
    page.bNewPage = pHeader->bNewPage;
    page.strDate = pHeader->strDate;
    page.strTime = pHeader->strTime;
    UpdateCurIHLValues(page);
    page.PageId = platform::NewGuid();
    m_pPage->AllocFloatData(static_cast<uint64_t>(page.nPageDataSize / 4));
    return true;
}

void CConvertToFFTPage::UpdateFFTPage(const tagSSignal* pSignal)
{
    if (m_pPage == nullptr || pSignal == nullptr)
        return;
    const size_t nPoints = m_pPage->m_pFloatData.size();
    // The shorter length wins: 1000 samples for a page of 1024 fill the first 1000 values and
    // leave the other 24 as allocated. The bytes are copied unconverted, so the samples have to be
    // floats already.
    const size_t nCount = std::min<size_t>(Count32BitSamples(*pSignal), nPoints);
    if (nCount > 0)
        std::memcpy(m_pPage->m_pFloatData.data(), pSignal->m_Data.GetBuffer(), nCount * sizeof(float));
    PropagatePage();
    // If the page stayed, the next header of the same length would be ignored and its spectrum
    // would go out under the old id and labels.
    DropPage();
}

void CConvertToFFTPage::PropagatePage()
{
    CKzoPin* pOut = GetOutputPinFromType(kPinConvertToFFTPagePageOut);
    if (pOut == nullptr || m_pPage == nullptr)
        return;
    CKzoPin* pIn = GetInputPinFromType(kPinConvertToFFTPageSpectrumIn);
    const SSignalPtr pSpectrum = pIn != nullptr ? pIn->GetData() : nullptr;
    // A spectrum arrives whole, so the page goes out complete.
    FillPageSignal(m_pPage, pOut, pSpectrum.get(), 1.0f, static_cast<int32_t>(m_pPage->GetPageDataSize() / 4));
    OnPageCreate(pOut);
    OnPageComplete(pOut);
}

CKzoPin* CConvertToFFTPage::GetDataInputPin()
{
    if (IsMeasureEmbeddedItem())
        return GetMeasureDataInputPin();
    CKzoPin* pIn = GetInputPinFromType(kPinConvertToFFTPageSpectrumIn);
    if (pIn == nullptr || pIn->GetConnections().empty())
        return nullptr;
    // The data input lies one item further back, at the analyser's own signal input. Only the
    // first connection is followed; any other kind of item there gives null.
    auto* pAnalyzer = dynamic_cast<CSpectrumAnalyzerItem*>(pIn->GetConnections().front().pItem);
    return pAnalyzer != nullptr ? pAnalyzer->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn) : nullptr;
}

bool CConvertToFFTPage::IsValidPage()
{
    // The FFT view decides through its settings item; otherwise the analyser feeding the page.
    CKzoItem* pRunItem = nullptr;
    if (auto* pView = dynamic_cast<CMeasureFFTItem*>(GetHolderItem())) {
        pRunItem = pView->GetSettingsItem();
    } else if (CKzoPin* pIn = GetInputPinFromType(kPinConvertToFFTPageSpectrumIn);
               pIn != nullptr && !pIn->GetConnections().empty()) {
        pRunItem = dynamic_cast<CSpectrumAnalyzerItem*>(pIn->GetConnections().front().pItem);
    }
    // With no deciding item the page counts as valid; a view without a settings item does not fall
    // back to the analyser.
    return pRunItem == nullptr || pRunItem->GetPropertyValue<int32_t>(CSpectrumAnalyzerItem::kRunParam) != 0;
}

void CConvertToFFTPage::RuntimeInit()
{
    CConvertToPage::RuntimeInit();
    CPageUpdate update(*this);
    InitializeAcquisition();
}

void CConvertToFFTPage::OnMeasureStart()
{
    CPageUpdate update(*this);
    InitializeAcquisition();
}

void CConvertToFFTPage::InitializeAcquisition()
{
    // A page held from an earlier run is dropped: it never got its spectrum.
    DropPage();
}

void CConvertToFFTPage::RuntimeFinalize()
{
    {
        // The inner block ends this update before the base class finalises.
        CPageUpdate update(*this);
        DropPage();
    }
    CConvertToPage::RuntimeFinalize();
}
