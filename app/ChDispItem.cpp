/*
 * Keeps the data items of one measure item in step with its wiring and measure type.
 * SetMeasureItem registers the callback, makes the oscilloscope, analyzer and monitor items once
 * and calls SetMeasureType, which drops and rebuilds the items that depend on the type. Later
 * notifications reach OnItemNotify, which reruns SetMeasureType or passes names, units and gains
 * on, and tells CChannelDisplay which channel type to refresh. m_nMeasureType holds the current
 * channel type, -1 for none, and decides what a change must refresh.
 */
#include "app/ChDispItem.h"

#include <cstdint>

#include "app/ChannelDisplay.h"
#include "app/MainFormCallbacks.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/Utility.h"

namespace {

// The source item type whose signal feeds no channel display.
constexpr EKzoItemType kUndisplayedSourceType = kItemPllMemoryScope;
constexpr int kPinPropertyLabel = 1;
constexpr int kPinPropertyUnit = 2;
constexpr int kPinPropertyGain = 5;

// Parameter 100's value as the channel type it produces.
int ChannelTypeOfMeasureType(int nValue)
{
    // The results must match what SetMeasureType stores in m_nMeasureType, since OnItemNotify
    // compares the two to tell whether a rebuild is needed.
    switch (nValue) {
    case MEASURE_TYPE_IMAGE: return 0;
    case MEASURE_TYPE_SPECTROSCOPY: return 2;
    case MEASURE_TYPE_IMAGE_SPECTROSCOPY: return 5;
    case MEASURE_TYPE_MEMORY_SCOPE: return 7;
    default: return -1;
    }
}

}  // namespace

CChDispItem::~CChDispItem()
{
    // The callback goes first, so that no new notification starts work on items being torn down.
    // The measure item must still exist: the receivers are detached through it below.
    if (m_pMeasureItem != nullptr)
        m_pMeasureItem->RemoveNotifyCallBack(&CChDispItem::ItemNotifyCB, this);
    ReleaseTypeSpecific();
    DeleteDataItem(m_pOsc.Get());
    DeleteDataItem(m_pSpecAnalyzer.Get());
    DeleteDataItem(m_pMonitor.Get());
}

// The owner is set before the receiver is made, because the measure item is found through it.
// Failure gives a null reference, so the members filled from here are tested before use.
template <class T>
CTRefPtr<T> CChDispItem::MakeDataItem()
{
    CTRefPtr<T> pItem(new T);
    pItem->SetOwner(this);
    if (pItem->CreateReceiverItem(T::kKind.eReceiverType) == 0) {
        pItem->SetOwner(nullptr);
        return {};
    }
    return pItem;
}

void CChDispItem::SetMeasureItem(CMeasureItem* pItem)
{
    m_pMeasureItem = pItem;
    if (pItem == nullptr)
        return;
    pItem->AddNotifyCallBack(&CChDispItem::ItemNotifyCB, this);
    m_pOsc = MakeDataItem<COscChDispDataItem>();
    m_pSpecAnalyzer = MakeDataItem<CSpecAnalyzerChDispDataItem>();
    m_pMonitor = MakeDataItem<CMonitorChDispDataItem>();
    if (m_pMonitor)
        m_pMonitor->SetName(ChannelName());
    SetMeasureType(pItem->GetMeasureType());
}

std::wstring CChDispItem::ChannelName() const
{
    std::wstring strName;
    if (m_pMeasureItem != nullptr)
        m_pMeasureItem->GetChannelName(strName);
    return strName;
}

bool CChDispItem::IsChannelWired() const
{
    return m_pMeasureItem != nullptr && m_pMeasureItem->GetConnectedChannel() != nullptr;
}

void CChDispItem::SetAlwaysActive(int bActive)
{
    for (CChDispDataItem* pItem : {static_cast<CChDispDataItem*>(m_pOsc.Get()),
                                   static_cast<CChDispDataItem*>(m_pSpecAnalyzer.Get()),
                                   static_cast<CChDispDataItem*>(m_pMonitor.Get())}) {
        if (pItem != nullptr)
            pItem->SetActive(bActive);
    }
}

// Retires an item without dropping the caller's reference: it goes inactive, is cut from its
// displays and last loses its receiver. Null is allowed.
void CChDispItem::DeleteDataItem(CChDispDataItem* pItem)
{
    if (pItem == nullptr)
        return;
    pItem->SetActive(0);
    pItem->DisconnectAll();
    pItem->DeleteReceiverItem();
}

void CChDispItem::ReleaseImageItems()
{
    for (const auto& pItem : m_imageItems)
        DeleteDataItem(pItem.Get());
    for (const auto& pItem : m_imageLineItems)
        DeleteDataItem(pItem.Get());
    // The groups hold their own references to these items, so vectors and groups must both be
    // emptied before the items can go.
    m_imageItems.clear();
    m_imageLineItems.clear();
    m_pImageGroup = {};
    m_pImageLineGroup = {};
}

void CChDispItem::ReleaseTypeSpecific()
{
    DeleteDataItem(m_pMemscope.Get());
    DeleteDataItem(m_pMemscopeFFT.Get());
    m_pMemscope = {};
    m_pMemscopeFFT = {};
    ReleaseImageItems();
    DeleteDataItem(m_pSpec.Get());
    m_pSpec = {};
}

// Takes the measure item's own value, while m_nMeasureType holds the channel type it leads to. The
// type's items are dropped and rebuilt even when the value is unchanged, which also cuts their
// displays. With no channel wired none are rebuilt and the three lasting items go inactive.
void CChDispItem::SetMeasureType(int nValue)
{
    ReleaseTypeSpecific();
    m_nMeasureType = -1;
    if (!IsChannelWired()) {
        SetAlwaysActive(0);
        return;
    }
    switch (nValue) {
    case MEASURE_TYPE_IMAGE:
        if (CreateImageTypeDataItems())
            m_nMeasureType = 0;
        break;
    case MEASURE_TYPE_SPECTROSCOPY:
        m_pSpec = MakeDataItem<CSpecChDispDataItem>();
        m_nMeasureType = 2;
        break;
    case MEASURE_TYPE_IMAGE_SPECTROSCOPY:
        // The result is not tested: type 5 is recorded and the spectrum item made even when the
        // image items could not be.
        CreateImageTypeDataItems();
        m_pSpec = MakeDataItem<CSpecChDispDataItem>();
        m_nMeasureType = 5;
        break;
    case MEASURE_TYPE_MEMORY_SCOPE:
        m_pMemscope = MakeDataItem<CMemscopeChDispDataItem>();
        m_pMemscopeFFT = MakeDataItem<CMemscopeFFTChDispDataItem>();
        m_nMeasureType = 7;
        return;   // the memory scope takes the channel: the other views stay as they are
    default:
        break;
    }
    SetAlwaysActive(1);
}

// Fills one tree and the flat list beside it. A single pass gives the group two items, forward and
// reverse; multi-pass gives it two direction groups of four passes, eight items. On failure the
// part built so far is left for the caller to release.
template <class T>
bool CChDispItem::BuildImageGroup(CTRefPtr<CChDispDataItemGroup>& pGroup, std::vector<CTRefPtr<T>>& items)
{
    pGroup = CTRefPtr<CChDispDataItemGroup>(new CChDispDataItemGroup);
    pGroup->SetName(ChannelName());
    const bool bMultiPass = CChannelDisplay::Instance()->GetMultiPass() != 0;
    for (int nDirection = 0; nDirection < 2; ++nDirection) {
        CChDispDataItemGroup* pParent = pGroup.Get();
        CTRefPtr<CChDispDataItemGroup> pDirection;
        if (bMultiPass) {
            pDirection = CTRefPtr<CChDispDataItemGroup>(new CChDispDataItemGroup);
            pDirection->SetName(CImageChDispDataItem::ms_arpctszSubType[nDirection]);
            pGroup->AddChild(pDirection.Get());
            pParent = pDirection.Get();
        }
        for (int nPass = 0; nPass < (bMultiPass ? 4 : 1); ++nPass) {
            CTRefPtr<T> pItem(new T);
            pItem->SetOwner(this);
            // Direction and page type must be set before CreateReceiverItem, which turns them into
            // selectors. Direction 1 with nPass 2 becomes sub type 1 and page type 4, selectors 1
            // and 4, named Multi3.
            pItem->SetSubType(nDirection);
            if (bMultiPass) {
                pItem->SetPageType(2 + nPass);
                pItem->SetName(CImageChDispDataItem::ms_arpctszMPISubType[nPass]);
            } else {
                pItem->SetName(CImageChDispDataItem::ms_arpctszSubType[nDirection]);
            }
            if (pItem->CreateReceiverItem(T::kKind.eReceiverType) == 0)
                return false;
            pParent->AddChild(pItem.Get());
            items.push_back(pItem);
        }
    }
    return true;
}

bool CChDispItem::CreateImageTypeDataItems()
{
    ReleaseImageItems();
    // Both groups or neither: the second is not tried when the first fails, and a half-built set
    // is released.
    if (!BuildImageGroup(m_pImageGroup, m_imageItems) || !BuildImageGroup(m_pImageLineGroup, m_imageLineItems)) {
        ReleaseImageItems();
        return false;
    }
    return true;
}

// Image items come first, forward before reverse, and GetFirstDataItem follows that order: for
// channel type 0 it gives the first forward item. The pointers carry no references of their own,
// and a rebuild can end the items behind them.
std::vector<CChDispDataItem*> CChDispItem::GetDataItems() const
{
    std::vector<CChDispDataItem*> items;
    for (const auto& pItem : m_imageItems)
        items.push_back(pItem.Get());
    for (const auto& pItem : m_imageLineItems)
        items.push_back(pItem.Get());
    for (CChDispDataItem* pItem : {static_cast<CChDispDataItem*>(m_pSpec.Get()),
                                   static_cast<CChDispDataItem*>(m_pOsc.Get()),
                                   static_cast<CChDispDataItem*>(m_pSpecAnalyzer.Get()),
                                   static_cast<CChDispDataItem*>(m_pMonitor.Get()),
                                   static_cast<CChDispDataItem*>(m_pMemscope.Get()),
                                   static_cast<CChDispDataItem*>(m_pMemscopeFFT.Get())}) {
        if (pItem != nullptr)
            items.push_back(pItem);
    }
    return items;
}

CChDispDataItem* CChDispItem::GetFirstDataItem(int nChannelType) const
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (pItem->GetChannelType() == nChannelType)
            return pItem;
    }
    return nullptr;
}

bool CChDispItem::IsConnected() const
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (pItem->IsConnected())
            return true;
    }
    return false;
}

// Image items keep their direction or pass names; the channel's name goes to the groups and the
// monitor item, and to the displays of every item.
void CChDispItem::OnChannelNameChanged()
{
    const std::wstring strName = ChannelName();
    for (CChDispDataItemGroup* pGroup : {m_pImageGroup.Get(), m_pImageLineGroup.Get()}) {
        if (pGroup != nullptr)
            pGroup->SetName(strName);
    }
    if (m_pMonitor)
        m_pMonitor->SetName(strName);
    for (CChDispDataItem* pItem : GetDataItems())
        pItem->OnNameChangeChDispDataItem(strName);
}

void CChDispItem::UpdateChannelFullScale(double dFullScale)
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        pItem->SetChannelFullScale(dFullScale);
        pItem->UpdateChannelFullScale();
    }
}

void CChDispItem::UpdateChannelUnit(const std::wstring& strUnit)
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        pItem->SetChannelUnit(strUnit);
        pItem->UpdateChannelUnit();
    }
}

int CChDispItem::ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* /*pSender*/)
{
    return static_cast<CChDispItem*>(pContext)->OnItemNotify(nCode, nValue, pData);
}

int CChDispItem::OnItemNotify(int nCode, int nValue, void* pData)
{
    if (m_pMeasureItem == nullptr)
        return 0;
    CChannelDisplay* pManager = CChannelDisplay::Instance();
    switch (nCode) {
    case KZO_NOTIFY_INPUT_CONNECTED: {
        CKzoPin* pSource = m_pMeasureItem->GetConnectedChannel();
        if (pSource != nullptr && pSource->GetOwner() != nullptr &&
            pSource->GetOwner()->GetType() != kUndisplayedSourceType) {
            SetMeasureType(m_pMeasureItem->GetMeasureType());
            pManager->UpdateDisplayChannels(m_nMeasureType);
        }
        break;
    }
    case KZO_NOTIFY_INPUT_REMOVED:
        // The notice is not tested for which input went; a channel still wired means it was
        // another one.
        if (IsChannelWired())
            break;
        if (m_pMeasureItem->GetConnectedSAW() != nullptr) {
            if (App::IMainFormCallbacks* pForm = App::GetMainFormCallbacks())
                pForm->OnSAWNotifyChannelDispayItemRemoved(this);
        }
        if (m_nMeasureType != -1) {
            const int nOld = m_nMeasureType;
            SetMeasureType(MEASURE_TYPE_NONE);
            pManager->UpdateDisplayChannels(nOld);
            // Types 2 and 5 both stand for a spectrum item. With the spectroscopy settings gone
            // too, type 2 is refreshed on its own, so a loss of type 5 refreshes 5 and then 2.
            if ((nOld == 2 || nOld == 5) && m_pMeasureItem->GetConnectedSpecSettingsItem() == nullptr)
                pManager->UpdateDisplayChannels(2);
        }
        break;
    case KZO_NOTIFY_PROPERTY_CHANGED: {
        // The pointer itself carries the property id as a number and must not be dereferenced;
        // under KZO_NOTIFY_PIN_PROPERTY it is a real pin.
        const auto nID = static_cast<int32_t>(reinterpret_cast<intptr_t>(pData));
        if (nID == CMeasureItem::MEASURE_TYPE_PARAM_ID) {
            const int nValueNow = m_pMeasureItem->GetMeasureType();
            const int nType = ChannelTypeOfMeasureType(nValueNow);
            // An unchanged type stops here, so its items keep their displays; the memory scope is
            // rebuilt even then.
            if (nType == m_nMeasureType && nValueNow != MEASURE_TYPE_MEMORY_SCOPE)
                break;
            const int nOld = m_nMeasureType;
            SetMeasureType(nValueNow);
            // From image to spectroscopy this refreshes type 0, now emptied, and then type 2; with
            // the type unchanged one refresh is enough.
            pManager->UpdateDisplayChannels(nOld);
            if (m_nMeasureType != nOld)
                pManager->UpdateDisplayChannels(m_nMeasureType);
            if (App::IMainFormCallbacks* pForm = App::GetMainFormCallbacks())
                pForm->OnSAWNotifyChannelDisplayItemModified(this);
        } else if (nID == 1 || nID == CMeasureItem::CHANNEL_PREFIX_PARAM_ID) {
            OnChannelNameChanged();
        }
        break;
    }
    case KZO_NOTIFY_PIN_PROPERTY: {
        auto* pPin = static_cast<CKzoPin*>(pData);
        if (pPin == nullptr || pPin->GetType() != CMeasureItem::CHANNEL_INPUT_PIN)
            break;
        if (nValue == kPinPropertyLabel)
            OnChannelNameChanged();
        else if (nValue == kPinPropertyUnit)
            UpdateChannelUnit(pPin->GetUnit());
        else if (nValue == kPinPropertyGain)
            UpdateChannelFullScale(pPin->GetGain2());
        break;
    }
    default:
        break;
    }
    return 0;
}

void CChDispItem::SetDataItemChannelActive(int bActive, const SMultiPassInfo& info)
{
    const std::wstring strChannel = ChannelName();
    auto apply = [&](CChDispDataItem* pItem) {
        const int nPass = pItem->GetPageType() - 1;   // page types 2-5 are passes 1-4
        // Single-pass items have page type -1, giving -2, and are left alone.
        if (nPass < 1)
            return;
        // Both limits are needed: the pass must be in use and have a value to index. With three
        // passes, page type 5 is pass 4 and goes inactive, while page type 3 is pass 2 and reads
        // dValues[1].
        if (nPass > info.nPasses || nPass > static_cast<int>(info.dValues.size())) {
            pItem->SetActive(0);
            return;
        }
        pItem->SetActive(bActive);
        const double dValue = info.dValues[static_cast<size_t>(nPass - 1)];
        // Only the display name changes; SetName would also overwrite the pass name.
        pItem->SetDisplayName(strChannel + L" (" + CUtility().PhysUnit(dValue, info.strUnit, -1, 3) + L")");
    };
    for (const auto& pItem : m_imageItems)
        apply(pItem.Get());
    for (const auto& pItem : m_imageLineItems)
        apply(pItem.Get());
}
