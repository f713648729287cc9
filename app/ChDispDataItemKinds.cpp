/*
 * Sets up the kinds of data items and adds the behaviour in which they differ from the base. The
 * constructors copy channel type, pin type and name from the kind's constants for the later
 * creator lookup and receiver. The image kind does the most: its OnItemNotify turns page codes
 * into updates of the image frames and label codes into new display names, reading both from the
 * receiver's pin. Sub type and page type must be set before CreateReceiverItem, where
 * UpdateConnectSubType derives the selectors from them.
 */
#include "app/ChDispDataItemKinds.h"

#include <iterator>

#include "app/ChDispUI.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "qmvfileformat/KyvPage.h"

namespace {

// The pin type comes in by reference because m_nPinType is protected and out of reach of a free
// function. A kind with an empty name leaves the item's name as it was.
template <class T>
void ApplyKind(T& item, int& nPinType)
{
    item.SetChannelType(T::kKind.nChannelType);
    nPinType = T::kKind.nPinType;
    if (T::kKind.pszName[0] != L'\0')
        item.SetName(T::kKind.pszName);
}

}  // namespace

const CTType CImageChDispDataItem::ms_ClassType(&CChDispDataItem::GetClassType(), L"CImageChDispDataItem", &CImageChDispDataItem::CreateObject);
const CTType CImageLineChDispDataItem::ms_ClassType(&CImageChDispDataItem::GetClassType(), L"CImageLineChDispDataItem", &CImageLineChDispDataItem::CreateObject);
const CTType CSpecChDispDataItem::ms_ClassType(&CChDispDataItem::GetClassType(), L"CSpecChDispDataItem", &CSpecChDispDataItem::CreateObject);
const CTType COscChDispDataItem::ms_ClassType(&CGraphChDispDataItem::GetClassType(), L"COscChDispDataItem", &COscChDispDataItem::CreateObject);
const CTType CSpecAnalyzerChDispDataItem::ms_ClassType(&CGraphChDispDataItem::GetClassType(), L"CSpecAnalyzerChDispDataItem", &CSpecAnalyzerChDispDataItem::CreateObject);
const CTType CMonitorChDispDataItem::ms_ClassType(&CChDispDataItem::GetClassType(), L"CMonitorChDispDataItem", &CMonitorChDispDataItem::CreateObject);
const CTType CMemscopeChDispDataItem::ms_ClassType(&CGraphChDispDataItem::GetClassType(), L"CMemscopeChDispDataItem", &CMemscopeChDispDataItem::CreateObject);
const CTType CMemscopeFFTChDispDataItem::ms_ClassType(&CGraphChDispDataItem::GetClassType(), L"CMemscopeFFTChDispDataItem", &CMemscopeFFTChDispDataItem::CreateObject);

const wchar_t* const CImageChDispDataItem::ms_arpctszSubType[2] = {L"Forward", L"Reverse"};
const wchar_t* const CImageChDispDataItem::ms_arpctszMPISubType[4] = {L"Multi1", L"Multi2", L"Multi3", L"Multi4"};

CImageChDispDataItem::CImageChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

const wchar_t* CImageChDispDataItem::TextFromPageType(int nPageType)
{
    if (nPageType < 2 || nPageType >= 2 + static_cast<int>(std::size(ms_arpctszMPISubType)))
        return nullptr;
    return ms_arpctszMPISubType[nPageType - 2];
}

std::wstring CImageChDispDataItem::TextFromChannelSubType(int nSubType) const
{
    static const wchar_t* const texts[] = {L"Forward", L"Reverse", L"MPI 1", L"MPI 2", L"MPI 3", L"MPI 4"};
    if (nSubType >= 0 && nSubType < static_cast<int>(std::size(texts)))
        return texts[nSubType];
    return CChDispDataItem::TextFromChannelSubType(nSubType);
}

int CImageChDispDataItem::UpdateConnectSubType()
{
    // The measure item routes a page by direction (selector 1) and pass (selector 2): a
    // single-pass item answers its direction's page, a multi-pass item its pass's (types 2 to 5).
    m_nArg1 = GetSubType();
    // Single pass, reverse: sub type 1 and page type -1 give selectors 1 and 1. Third pass,
    // reverse: page type 4 gives 1 and 4.
    m_nArg2 = GetPageType() >= 2 ? GetPageType() : GetSubType();
    return 1;
}

int CImageChDispDataItem::OnItemNotify(int nCode, int a, void* b, void* c)
{
    switch (nCode) {
    case KZO_PAGE_CREATED:
    case KZO_PAGE_LINE_COMPLETE:
    case KZO_PAGE_COMPLETE:
        return HandOnPage(nCode, a, c);
    case 1004:
    case 1005:
    case 1011:
        return HandOnLabel(nCode, a, c);
    default:
        return CChDispDataItem::OnItemNotify(nCode, a, b, c);
    }
}

// The kind is checked first because static_cast does no check at run time. No reference is added,
// so the page is good only while the caller holds the signal.
CKyvPage* CImageChDispDataItem::PageOf(const std::shared_ptr<tagSSignal>& pSignal)
{
    CSignalCustomData* pCustom = pSignal ? pSignal->m_Data.GetCustomData() : nullptr;
    if (pCustom == nullptr || pCustom->m_nKind != SIGNAL_CUSTOM_KYV_PAGE)
        return nullptr;
    return static_cast<CSignalKyvPage*>(pCustom)->GetPage();
}

CKyvPage* CImageChDispDataItem::AddRefCurrentPage() const
{
    CKzoPin* pPin = GetReceiverPin();
    // The signal keeps the page alive until the caller's reference is taken.
    const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    CKyvPage* pPage = PageOf(pSignal);
    if (pPage != nullptr)
        pPage->AddRef();
    return pPage;
}

// Takes the page from the pin, not from the notification's data. Without a page neither frames nor
// listeners hear the code.
int CImageChDispDataItem::HandOnPage(int nCode, int a, void* c)
{
    CKzoPin* pPin = GetReceiverPin();
    // The pin's signal keeps the page alive while the frames take their references.
    const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    CKyvPage* pPage = PageOf(pSignal);
    if (pPage == nullptr)
        return 0;
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays()) {
        // The user may close the window meanwhile: the frame is used only while it cannot go.
        pDisplay->WithWnd([&](CWnd* pWnd) {
            auto* pFrame = dynamic_cast<CRTImageDisplayFrameWnd*>(pWnd);
            if (pFrame == nullptr)
                return;
            if (nCode == KZO_PAGE_CREATED) {
                // The answer is not needed, as a new page is handed over each time; the mark stops
                // the next line notice from handing it again. A display connected in mid-page is
                // unmarked, so its first line notice gives it the page and later ones only the
                // line count.
                MarkPageGiven(pDisplay.Get());
                pFrame->SetImagePage(pPage);
                return;
            }
            // Lines before any new-page notice: the frame gets the page first.
            if (MarkPageGiven(pDisplay.Get()))
                pFrame->SetImagePage(pPage);
            pFrame->UpdateLineCount();
        });
    }
    // Listeners get the page in place of the raw data; pSignal holds it for this call only, so a
    // listener that keeps it needs its own reference.
    NotifyListeners(nCode, this, a, pPage, c);
    return 0;
}

int CImageChDispDataItem::HandOnLabel(int nCode, int a, void* c)
{
    CKzoPin* pPin = GetReceiverPin();
    if (pPin == nullptr)
        return 0;
    std::wstring strLabel = pPin->GetLabel();
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays()) {
        pDisplay->SetName(strLabel);
        pDisplay->OnChangeChannelName(this, strLabel);
    }
    // The listeners get the address of a local string, which is gone when this returns; they must
    // copy it to keep it.
    NotifyListeners(nCode, this, a, &strLabel, c);
    return 0;
}

// The base constructor has already applied the image kind, channel type 0; this overwrites it with
// type 1 and the line pin.
CImageLineChDispDataItem::CImageLineChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

int CImageLineChDispDataItem::OnItemNotify(int nCode, int a, void* b, void* c)
{
    // Calls past CImageChDispDataItem, so page and label codes reach the displays' own
    // OnItemNotify with their raw data.
    return CChDispDataItem::OnItemNotify(nCode, a, b, c);
}

CSpecChDispDataItem::CSpecChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

// Needs both a registered creator and connected spectroscopy settings; lacking either, the result
// is null.
CTRefPtr<CChDispUI> CSpecChDispDataItem::CreateDisplayUI()
{
    CMeasureItem* pMeasure = GetMeasureItem();
    if (pMeasure == nullptr || pMeasure->GetConnectedSpecSettingsItem() == nullptr)
        return {};
    return CChDispDataItem::CreateDisplayUI();
}

COscChDispDataItem::COscChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

CSpecAnalyzerChDispDataItem::CSpecAnalyzerChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

CMonitorChDispDataItem::CMonitorChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

CMemscopeChDispDataItem::CMemscopeChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

CMemscopeFFTChDispDataItem::CMemscopeFFTChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}
