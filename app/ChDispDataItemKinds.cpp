#include "app/ChDispDataItemKinds.h"

#include <iterator>

#include "app/ChDispUI.h"
#include "kzo/items/MeasureItem.h"

namespace {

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
    m_nArg1 = GetPageType() <= 2 ? 1 : 0;   // single-pass items are the first pass
    m_nArg2 = GetSubType();
    return 1;
}

CImageLineChDispDataItem::CImageLineChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

CSpecChDispDataItem::CSpecChDispDataItem()
{
    ApplyKind(*this, m_nPinType);
}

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
