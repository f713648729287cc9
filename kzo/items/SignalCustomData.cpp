#include "kzo/items/SignalCustomData.h"

#include "qmvfileformat/KyvPage.h"

CSignalKyvPage::CSignalKyvPage(CKyvPage* pPage) : CSignalKyvPage(SIGNAL_CUSTOM_KYV_PAGE, pPage) {}

CSignalKyvPage::CSignalKyvPage(int32_t nKind, CKyvPage* pPage) : CSignalCustomData(nKind, pPage), m_pPage(pPage)
{
    if (m_pPage != nullptr)
        m_pPage->AddRef();
}

CSignalKyvPage::~CSignalKyvPage()
{
    if (m_pPage != nullptr)
        m_pPage->Release();
}

CSignalKyvGraphPage::CSignalKyvGraphPage(CKyvPage* pPage) : CSignalKyvPage(SIGNAL_CUSTOM_KYV_GRAPH_PAGE, pPage) {}

CSignalKyvGraphPage::~CSignalKyvGraphPage() = default;
