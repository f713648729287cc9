/*
 * Feeds one measured channel to page converters, views and save items. RuntimeInit builds the
 * converters from the wired settings inputs, and OnProcedureStart opens them by publishing the
 * active page types. Execute then copies each block into the matching converter and hands channel
 * blocks to the data receivers, while finished pages return through TransferData, which picks the
 * page receivers by view type and selectors. The active types and the status item are atomics,
 * because blocks can arrive while a procedure is starting. A run goes through RuntimeInit,
 * OnProcedureStart, OnProcedureStop and RuntimeFinalize in that order.
 */
#include "kzo/items/MeasureItem.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureMemScopeBase.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/YodInterface.h"

namespace {

// Settings items handled as ramp spectroscopy: they lead to ramp spectroscopy pages, and a wire
// from one counts as a user of its save item.
constexpr std::array<EKzoItemType, 3> kMeasureRampSpecTypes = {
    kItemRampSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings};

// The image converter's outputs, one pair per pass, in the order they go to the save item.
constexpr std::array<EKzoPinType, 8> kMeasureImageOutputs = {
    kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
    kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
    kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
    kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut,
};

// Converter inputs.

// Which image-view selectors an image output answers: selector 1, and one or two values of
// selector 2 (the second -1 when there is one).
struct SMeasureViewRoute {
    EKzoPinType eSource;
    int nSelector1;
    int nSelector2;
    int nSelector2Alt;
};
// A view with selectors 0 and 2 gets pass 1 forward, because 2 is the alternative there; 0 and 3
// gives pass 2 forward. The search in IsPageEventFor ends at the first row of a source, so an
// output may have one row only.
constexpr std::array<SMeasureViewRoute, 10> kMeasureImageRoutes = {{
    {kPinConvertToImagePageForwardOut, 0, 0, -1},
    {kPinConvertToImagePageReverseOut, 1, 1, -1},
    {kPinConvertToMultiImagePagePass1ForwardOut, 0, 0, 2},
    {kPinConvertToMultiImagePagePass1ReverseOut, 1, 1, 2},
    {kPinConvertToMultiImagePagePass2ForwardOut, 0, 3, -1},
    {kPinConvertToMultiImagePagePass2ReverseOut, 1, 3, -1},
    {kPinConvertToMultiImagePagePass3ForwardOut, 0, 4, -1},
    {kPinConvertToMultiImagePagePass3ReverseOut, 1, 4, -1},
    {kPinConvertToMultiImagePagePass4ForwardOut, 0, 5, -1},
    {kPinConvertToMultiImagePagePass4ReverseOut, 1, 5, -1},
}};

bool IsMeasureRampSpecType(EKzoItemType eType)
{
    return std::find(kMeasureRampSpecTypes.begin(), kMeasureRampSpecTypes.end(), eType) !=
           kMeasureRampSpecTypes.end();
}

// The number of spectroscopy locations of a grid; a custom pixel list reports -1 by -1.
uint32_t MeasureGridPoints(int32_t nX, int32_t nY)
{
    // The product is taken in 64 bits so that it cannot overflow: 100000 by 100000 gives
    // 10000000000, which is clamped to 4294967295 below instead of wrapping. A zero side gives 0.
    const int64_t nPoints = static_cast<int64_t>(nX) * nY;
    if (nPoints <= 0)
        return 0;
    return static_cast<uint32_t>(std::min<int64_t>(nPoints, std::numeric_limits<uint32_t>::max()));
}

uint64_t MeasureSaturatingSum(uint64_t a, uint64_t b)
{
    // Comparing b with the room left above a keeps the test itself from overflowing. With a at 5
    // below the maximum, b of 5 still adds up exactly, and b of 6 gives the maximum.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Every connection to an item of the save item's type leaves that output; the save item hears
// of it.
void MeasureUnwireFromSaveItems(CKzoItem& owner, CKzoPin* pOut)
{
    if (pOut == nullptr)
        return;
    // The matches are collected first, because removing a wire while walking the pin's own
    // connection list could invalidate the loop.
    std::vector<std::pair<CKzoItem*, CKzoPin*>> targets;
    for (const CKzoPin::SConnectionInfo& info : pOut->GetConnections()) {
        if (info.pItem != nullptr && info.pItem->GetType() == kItemMeasureSaveWZ4)
            targets.emplace_back(info.pItem, info.pPin);
    }
    for (const auto& [pItem, pPin] : targets)
        owner.RemoveConnection(pOut, pItem, pPin);
}

void MeasureWireToSaveItem(CKzoItem& owner, CKzoPin* pOut, CMeasureSaveWZ4* pSave)
{
    if (pOut == nullptr || pSave == nullptr)
        return;
    // When the save item has no free input, the output stays unwired and nothing is reported.
    CKzoPin* pIn = pSave->GetUnWiredInputPin();
    if (pIn != nullptr)
        owner.ConnectItem(pOut, pSave, pIn);
}

}  // namespace

void CMeasureItem::SConvertorDeleter::operator()(CConvertToPage* pConvertor) const
{
    if (pConvertor == nullptr)
        return;
    // Pins on the other side must not keep entries that point into the deleted converter.
    for (const auto& pPin : pConvertor->GetInputPins())
        pPin->RemoveAllConnections();
    for (const auto& pPin : pConvertor->GetOutputPins())
        pPin->RemoveAllConnections();
    delete pConvertor;
}

CMeasureItem::CMeasureItem() = default;

CMeasureItem::CMeasureItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}

// The converters belong to the other item's run and are not copied; the copy builds its own in
// RuntimeInit. The atomics have no copy constructor, hence the explicit loads.
CMeasureItem::CMeasureItem(const CMeasureItem& other)
    : CVirtualHWItem(other),
      m_lstPageReceivers(other.m_lstPageReceivers),
      m_lstDataReceivers(other.m_lstDataReceivers),
      m_nActivePageTypes(other.m_nActivePageTypes.load()),
      m_pStatusItem(other.m_pStatusItem.load())
{
}

CMeasureItem& CMeasureItem::operator=(const CMeasureItem& other)
{
    if (this == &other)
        return *this;
    // The converters of the present run are unwired from the save items and deleted; those of the
    // other item are not taken over.
    ReleasePageConvertors();
    CVirtualHWItem::operator=(other);
    m_lstPageReceivers = other.m_lstPageReceivers;
    m_lstDataReceivers = other.m_lstDataReceivers;
    m_nActivePageTypes.store(other.m_nActivePageTypes.load());
    m_nCreatedPageTypes = 0;
    m_pStatusItem.store(other.m_pStatusItem.load());
    return *this;
}

// A run left open: the converters are unwired and deleted without asking the window, which may
// be gone already.
CMeasureItem::~CMeasureItem() = default;

// --- Queries ---

MEASURE_TYPE CMeasureItem::GetMeasureType()
{
    const std::optional<int32_t> type = GetPropertyValue<int32_t>(MEASURE_TYPE_PARAM_ID);
    return type ? static_cast<MEASURE_TYPE>(*type) : MEASURE_TYPE_NONE;
}

bool CMeasureItem::IsPageRequired()
{
    // This depends on the order of MEASURE_TYPE: a value above MEASURE_TYPE_NONE counts as needing
    // pages, so the place of a new type in the enum matters.
    return GetMeasureType() > MEASURE_TYPE_NONE;
}

CKzoItem* CMeasureItem::GetItemOnInput(EKzoPinType eType) const
{
    CKzoPin* pPin = GetInputPinFromType(eType);
    return pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
}

CKzoPin* CMeasureItem::GetConnectedChannel()
{
    CKzoPin* pIn = GetInputPinFromType(CHANNEL_INPUT_PIN);
    CKzoItem* pSource = nullptr;
    CKzoPin* pSourcePin = nullptr;
    // The result is the source's output pin at the far end of the wire, not this item's own input.
    if (pIn == nullptr || !pIn->GetConnectedItem(pSource, pSourcePin))
        return nullptr;
    return pSourcePin;
}

CScanAreaWindowItem* CMeasureItem::GetConnectedSAW()
{
    return dynamic_cast<CScanAreaWindowItem*>(GetItemOnInput(SAW_INPUT_PIN));
}

void CMeasureItem::GetHWValidationFindings(std::vector<EKzoValidationError>& findings)
{
    const MEASURE_TYPE eType = GetMeasureType();
    // A range test: a type numbered between these two also needs a window. An item of another
    // class on that input counts as no window, because GetConnectedSAW casts.
    if (eType >= MEASURE_TYPE_IMAGE && eType <= MEASURE_TYPE_IMAGE_SPECTROSCOPY && GetConnectedSAW() == nullptr)
        findings.push_back(KZO_VALN_MEASURE_NO_SAW);
    CKzoItem* pSettings = GetItemOnInput(SPEC_SETTINGS_INPUT_PIN);
    // Unlike the window test, no class is asked for here: any item on the settings input is
    // enough.
    if ((eType == MEASURE_TYPE_SPECTROSCOPY || eType == MEASURE_TYPE_IMAGE_SPECTROSCOPY) && pSettings == nullptr)
        findings.push_back(KZO_VALN_MEASURE_NO_SPEC);
}

CRampSpecSettingsItem* CMeasureItem::GetConnectedSpecSettingsItem()
{
    return dynamic_cast<CRampSpecSettingsItem*>(GetItemOnInput(SPEC_SETTINGS_INPUT_PIN));
}

CMeasureSaveWZ4* CMeasureItem::GetSaveMeasureItem(MEASURE_TYPE eType)
{
    // Image spectroscopy shares the scan window's save item with plain images; spectroscopy alone
    // uses the one of its settings. The run methods pass the type explicitly to reach both,
    // whatever type is selected. Null is a normal answer and callers test for it.
    switch (eType) {
    case MEASURE_TYPE_IMAGE:
    case MEASURE_TYPE_IMAGE_SPECTROSCOPY: {
        CScanAreaWindowItem* pWindow = GetConnectedSAW();
        return pWindow != nullptr ? pWindow->GetScanSaveItem() : nullptr;
    }
    case MEASURE_TYPE_SPECTROSCOPY: {
        CRampSpecSettingsItem* pSettings = GetConnectedSpecSettingsItem();
        return pSettings != nullptr ? pSettings->GetScanSaveItem() : nullptr;
    }
    default:
        return nullptr;
    }
}

CMeasureSaveWZ4* CMeasureItem::GetSaveMeasureItem()
{
    return GetSaveMeasureItem(GetMeasureType());
}

void CMeasureItem::GetChannelName(std::wstring& strName)
{
    const bool bPrefix = GetPropertyValue<int32_t>(CHANNEL_PREFIX_PARAM_ID).value_or(0) != 0;
    if (!bPrefix) {
        strName = GetName();
        return;
    }
    CKzoPin* pIn = GetInputPinFromType(CHANNEL_INPUT_PIN);
    CKzoItem* pSource = nullptr;
    CKzoPin* pSourcePin = nullptr;
    // With the prefix on but no source wired, strName keeps what the caller passed in.
    if (pIn == nullptr || !pIn->GetConnectedItem(pSource, pSourcePin) || pSource == nullptr || pSourcePin == nullptr)
        return;
    // An item named Channel1 on a source labelled Z gives "Cha: Z". A name shorter than three
    // characters is used whole.
    strName = GetName().substr(0, 3) + L": " + pSourcePin->GetLabel();
}

// The procedure name picks the sum: a scan needs the image, a spectroscopy one spectrum, and the
// two mixed procedures the image plus one spectrum per point. Any other name gives 0. The image
// and the spectra count only if this channel is wired to the very window and settings the caller
// passes, which are compared by address.
uint64_t CMeasureItem::GetMemoryRequired(const std::wstring& strProcedureType, CKzoItem* pScanAreaWindow,
                                         CKzoItem* pSettings)
{
    // UpdateMeasurePageType only adds bits, so the mask must start at 0.
    uint32_t nTypes = 0;
    UpdateMeasurePageType(nTypes);
    CScanAreaWindowItem* pWindow = GetConnectedSAW();
    CRampSpecSettingsItem* pSpec = GetConnectedSpecSettingsItem();
    const bool bImage =
        (nTypes & MEASURE_PAGE_IMAGE) != 0 && pWindow != nullptr && pWindow == pScanAreaWindow;
    const bool bSpec = (nTypes & MEASURE_PAGE_RAMP_SPEC) != 0 && pSpec != nullptr && pSpec == pSettings;
    const uint64_t ullImage = bImage ? pWindow->GetAcqMemory() : 0;
    if (strProcedureType == L"Scan")
        return ullImage;
    if (strProcedureType == L"Spectroscopy")
        return bSpec ? pSpec->GetAcqMemory(1) : 0;
    const bool bGrid = strProcedureType == L"Image + Spectroscopy";
    if (!bGrid && strProcedureType != L"Spec Along a Line")
        return 0;
    // The spectra are taken at the connected window's points.
    if (!bSpec || pWindow == nullptr)
        return ullImage;
    // From here the window need only be connected. If it is not the caller's window, the image
    // part is 0 but the spectra at its points still count.
    uint32_t nPoints = 0;
    if (bGrid) {
        int32_t nX = 0;
        int32_t nY = 0;
        pWindow->GetImageSpecGridSize(nX, nY);
        nPoints = MeasureGridPoints(nX, nY);
    } else {
        nPoints = pWindow->GetSpecPointsCount(PROCEDURE_LINE_SPECTROSCOPY);
    }
    // A 10 by 10 grid asks the settings for the memory of 100 spectra. The sum stops at the
    // largest value instead of wrapping to a small one.
    return MeasureSaturatingSum(ullImage, pSpec->GetAcqMemory(nPoints));
}

CDigitalExcitation* CMeasureItem::GetStatusItem()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    CConfigVector* pKzo = pYod != nullptr ? pYod->GetKzo() : nullptr;
    if (pKzo == nullptr)
        return nullptr;
    CConfigVector::ItemList items;
    pKzo->GetStatusItems(&items);
    // Only the first status item is looked at. If it is of another class the result is null, and
    // LendStatusSignal then has nothing to lend.
    return items.empty() ? nullptr : dynamic_cast<CDigitalExcitation*>(items.front());
}

// --- Live views ---

void CMeasureItem::EnableAcqTypeProperty(bool bEnable)
{
    // OnInputConect has fixed and locked the type when a memory scope is wired. Without this test
    // the end of a procedure would unlock it again.
    if (GetMeasureType() == MEASURE_TYPE_MEMORY_SCOPE)
        return;
    SSenderInfo sender{KZO_SENDER_EXCITE, -1};
    UpdateParamControlState(MEASURE_TYPE_PARAM_ID, bEnable, &sender);
}

void CMeasureItem::AddMeasureReceiveItem(CMeasureRecieveItem* pItem, CKzoPin* pPin, int nSelector1, int nSelector2)
{
    if (pItem == nullptr)
        return;
    pItem->SetMeasureItem(this);
    // Page receivers get finished pages from TransferData; data receivers get the raw channel
    // blocks from Execute. Adding the same item and pin twice makes two entries, and both are
    // served.
    ReceiverList& receivers = pItem->IsPageReceiveItem() ? m_lstPageReceivers : m_lstDataReceivers;
    receivers.emplace_back(pItem, pPin, nSelector1, nSelector2);
}

void CMeasureItem::RemoveMeasureReceiveItem(CMeasureRecieveItem* pItem, CKzoPin* pPin)
{
    if (pItem == nullptr)
        return;
    const auto matches = [&](const kzo::measure::CKzoConnection& c) { return c.m_pItem == pItem && c.m_pPin == pPin; };
    // One call removes one entry, the first match, with the page list searched before the data
    // list. It thus undoes a single AddMeasureReceiveItem.
    for (ReceiverList* pList : {&m_lstPageReceivers, &m_lstDataReceivers}) {
        const auto it = std::find_if(pList->begin(), pList->end(), matches);
        if (it != pList->end()) {
            pList->erase(it);
            break;
        }
    }
    // A view that moved on to another measure item, or stays attached here with another pin,
    // keeps its measure item: its converters name their pages after that item's channel.
    const auto attached = [&](const kzo::measure::CKzoConnection& c) { return c.m_pItem == pItem; };
    const bool bStillHere = std::any_of(m_lstPageReceivers.begin(), m_lstPageReceivers.end(), attached) ||
                            std::any_of(m_lstDataReceivers.begin(), m_lstDataReceivers.end(), attached);
    if (pItem->GetMeasureItem() == this && !bStillHere)
        pItem->SetMeasureItem(nullptr);
}

// The view's type decides first. A spectroscopy view takes the spectroscopy converter's page;
// image and image-line views take a 2D page whatever their selectors are, and other pages by the
// route table. Further view types get no pages here. The caller must have checked that the
// receiver's item is not null.
bool CMeasureItem::IsPageEventFor(const kzo::measure::CKzoConnection& receiver, EKzoPinType eSourceType) const
{
    const EKzoItemType eView = receiver.m_pItem->GetType();
    if (eView == kItemMeasureSpec)
        return eSourceType == kPinConvertToSpecPagePageOut;
    if (eView != kItemMeasureImage && eView != kItemMeasureImageLine)
        return false;
    if (eSourceType == kPinConvertTo2DPagePageOut)
        return true;
    for (const SMeasureViewRoute& route : kMeasureImageRoutes) {
        if (route.eSource != eSourceType)
            continue;
        return receiver.m_nSelector1 == route.nSelector1 &&
               (receiver.m_nSelector2 == route.nSelector2 || receiver.m_nSelector2 == route.nSelector2Alt);
    }
    return false;
}

void CMeasureItem::TransferData(CKzoPin* pSourcePin, int nValue, void* pData)
{
    // Every page event of an embedded converter passes here.
    if (pSourcePin == nullptr || m_lstPageReceivers.empty())
        return;
    const EKzoPinType eSourceType = pSourcePin->GetType();
    for (const kzo::measure::CKzoConnection& receiver : m_lstPageReceivers) {
        if (receiver.m_pItem == nullptr || receiver.m_pPin == nullptr || !IsPageEventFor(receiver, eSourceType))
            continue;
        // A new page replaces what the view shows; any other event only gives an empty view
        // something to show.
        if (nValue == KZO_PAGE_CREATED || !receiver.m_pPin->GetData())
            receiver.m_pPin->SetData(pSourcePin->GetData());
        // The event is passed on whether or not the pin took new data, so the view also hears of
        // updates to a page it already shows.
        receiver.m_pItem->Execute(receiver.m_pPin, nValue, pData);
    }
}

void CMeasureItem::PropagateMemscopeSampleCount(int32_t nCount)
{
    for (const kzo::measure::CKzoConnection& receiver : m_lstDataReceivers) {
        // The cast picks the memory scope views out of the list and also skips null items, so no
        // separate test is needed.
        if (auto* pScope = dynamic_cast<CMeasureMemScopeBase*>(receiver.m_pItem))
            pScope->PropagateSampleCount(static_cast<uint32_t>(nCount));
    }
}

// --- Page types and converters ---

void CMeasureItem::UpdateMeasureImagePageTypes(uint32_t& nTypes)
{
    // Apart from this type, only the wiring decides. RuntimeInit can therefore ask for image pages
    // while another measure type is selected.
    if (GetMeasureType() == MEASURE_TYPE_MEMORY_SCOPE)
        return;
    CKzoPin* pIn = GetInputPinFromType(SAW_INPUT_PIN);
    if (pIn != nullptr && pIn->IsConnected())
        nTypes |= MEASURE_PAGE_IMAGE;
}

void CMeasureItem::UpdateMeasureSpecPageTypes(uint32_t& nTypes)
{
    CKzoItem* pSettings = GetItemOnInput(SPEC_SETTINGS_INPUT_PIN);
    if (pSettings == nullptr)
        return;
    const EKzoItemType eType = pSettings->GetType();
    // A settings item of any other type adds no bit, so no spectroscopy converter is made for it.
    if (IsMeasureRampSpecType(eType))
        nTypes |= MEASURE_PAGE_RAMP_SPEC;
    else if (eType == kItemTimeSpecSettings)
        nTypes |= MEASURE_PAGE_TIME_SPEC;
}

void CMeasureItem::UpdateMeasurePageType(uint32_t& nTypes)
{
    // Without a wired channel nothing is added. The result covers what the selected measure type
    // uses, which can be less than the converters RuntimeInit made from the wiring alone.
    CKzoPin* pChannel = GetInputPinFromType(CHANNEL_INPUT_PIN);
    if (pChannel == nullptr || !pChannel->IsConnected())
        return;
    switch (GetMeasureType()) {
    case MEASURE_TYPE_IMAGE:
        UpdateMeasureImagePageTypes(nTypes);
        break;
    case MEASURE_TYPE_SPECTROSCOPY:
        UpdateMeasureSpecPageTypes(nTypes);
        break;
    case MEASURE_TYPE_IMAGE_SPECTROSCOPY:
        UpdateMeasureImagePageTypes(nTypes);
        UpdateMeasureSpecPageTypes(nTypes);
        break;
    default:
        break;
    }
}

CMeasureItem::ConvertorPtr CMeasureItem::CreatePageConvertor(EKzoItemType eType)
{
    CKzoItemManager* pManager = CKzoItemManager::Instance();
    std::unique_ptr<CKzoItem> pItem = pManager != nullptr ? pManager->CreateItemFromType(eType) : nullptr;
    auto* pConvertor = dynamic_cast<CConvertToPage*>(pItem.get());
    // If the class does not fit, pItem still owns the created item and deletes it. After the
    // release below, ConvertorPtr owns it, and its deleter clears the pins first.
    if (pConvertor == nullptr)
        return nullptr;
    pItem.release();
    ConvertorPtr pOwned(pConvertor);
    pOwned->SetHolderItem(this);
    return pOwned;
}

void CMeasureItem::CreatePageConvertors(uint32_t nTypes)
{
    // The bits decide what is built. A converter that could not be created stays null, and the
    // later steps test for that.
    if ((nTypes & MEASURE_PAGE_IMAGE) != 0)
        m_pImageConvertor = CreatePageConvertor(kItemConvertToMultiImagePage);
    if ((nTypes & MEASURE_PAGE_ANY_SPEC) != 0)
        m_pSpecConvertor = CreatePageConvertor(kItemConvertToSpecPage);
}

void CMeasureItem::SetSaveWz4Connections(uint32_t nTypes)
{
    const bool bSpec = (nTypes & MEASURE_PAGE_ANY_SPEC) != 0 && m_pSpecConvertor;
    // The window's save item gets the image outputs in table order and then the spectra; the
    // settings' save item gets the spectra as well. Each wire takes a free input at the time of
    // the call, so the order of these calls affects which input an output lands on.
    if (CMeasureSaveWZ4* pScanSave = GetSaveMeasureItem(MEASURE_TYPE_IMAGE)) {
        if ((nTypes & MEASURE_PAGE_IMAGE) != 0 && m_pImageConvertor) {
            for (EKzoPinType eOut : kMeasureImageOutputs)
                MeasureWireToSaveItem(*m_pImageConvertor, m_pImageConvertor->GetOutputPinFromType(eOut), pScanSave);
        }
        if (bSpec)
            MeasureWireToSaveItem(*m_pSpecConvertor,
                                  m_pSpecConvertor->GetOutputPinFromType(kPinConvertToSpecPagePageOut), pScanSave);
    }
    if (CMeasureSaveWZ4* pSpecSave = GetSaveMeasureItem(MEASURE_TYPE_SPECTROSCOPY); pSpecSave != nullptr && bSpec)
        MeasureWireToSaveItem(*m_pSpecConvertor, m_pSpecConvertor->GetOutputPinFromType(kPinConvertToSpecPagePageOut),
                              pSpecSave);
}

void CMeasureItem::TearDownSaveWz4Connections(uint32_t nTypes)
{
    // The wires are found by the type of the item at their far end, not through
    // GetSaveMeasureItem. They therefore go even if the window or the settings have been
    // disconnected since RuntimeInit.
    if ((nTypes & MEASURE_PAGE_IMAGE) != 0 && m_pImageConvertor) {
        for (EKzoPinType eOut : kMeasureImageOutputs)
            MeasureUnwireFromSaveItems(*m_pImageConvertor, m_pImageConvertor->GetOutputPinFromType(eOut));
    }
    if ((nTypes & MEASURE_PAGE_ANY_SPEC) != 0 && m_pSpecConvertor)
        MeasureUnwireFromSaveItems(*m_pSpecConvertor,
                                   m_pSpecConvertor->GetOutputPinFromType(kPinConvertToSpecPagePageOut));
}

void CMeasureItem::ReleasePageConvertors()
{
    // The teardown needs the types the converters were made with, so it comes before the mask is
    // cleared. It also comes before the deletes, because the deleter only drops pin entries, while
    // this way the save items hear of the removal.
    if (m_pImageConvertor || m_pSpecConvertor)
        TearDownSaveWz4Connections(m_nCreatedPageTypes);
    m_pImageConvertor.reset();
    m_pSpecConvertor.reset();
    m_nCreatedPageTypes = 0;
}

void CMeasureItem::CopyDataToPageConvertor(CConvertToPage* pConvertor, EKzoPinType eType, CKzoPin* pSourcePin,
                                           int nValue, void* pData)
{
    if (pConvertor == nullptr)
        return;
    CKzoPin* pIn = pConvertor->GetInputPinFromType(eType);
    if (pIn == nullptr)
        return;
    // The converter's pin takes the signal before Execute is called on that pin. A null source pin
    // clears it, so no old block is left behind.
    pIn->SetData(pSourcePin != nullptr ? pSourcePin->GetData() : nullptr);
    pConvertor->Execute(pIn, nValue, pData);
}

void CMeasureItem::LendStatusSignal(CConvertToPage* pConvertor, EKzoPinType eStatusInput, int nValue)
{
    // This reads the pointer that OnProcedureStart stored, so the status items are not searched
    // again for each block.
    CDigitalExcitation* pStatusItem = m_pStatusItem.load(std::memory_order_acquire);
    if (pStatusItem == nullptr)
        return;
    CKzoPin* pOwnStatus = GetInputPinFromType(STATUS_INPUT_PIN);
    if (pOwnStatus != nullptr && pOwnStatus->IsConnected())
        return;   // the wired status channel arrives by itself
    CKzoPin* pStatusOut = pStatusItem->GetOutputPinFromType(kPinDigitalExcitationOutput);
    if (pStatusOut == nullptr)
        return;
    // The signal is passed through the own status pin when there is one, so that pin shows the
    // lent status too; otherwise the status item's output is the source itself.
    CKzoPin* pSource = pStatusOut;
    if (pOwnStatus != nullptr) {
        pOwnStatus->SetData(pStatusOut->GetData());
        pSource = pOwnStatus;
    }
    // The caller's pData came with the channel block, not with the status signal, so null goes
    // along here.
    CopyDataToPageConvertor(pConvertor, eStatusInput, pSource, nValue, nullptr);
}

// --- Item operations ---

void CMeasureItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin == nullptr)
        return;
    const EKzoPinType eType = pPin->GetType();
    // The mask is read once, so both converters see the same state for this block. A thread that
    // sees the bits set also sees the status item stored before them in OnProcedureStart.
    const uint32_t nActive = m_nActivePageTypes.load(std::memory_order_acquire);
    if (CConvertToPage* pImage = m_pImageConvertor.get(); pImage != nullptr) {
        if ((nActive & MEASURE_PAGE_IMAGE) != 0) {
            if (eType == CHANNEL_INPUT_PIN) {
                // The status goes in ahead of the channel data of the same call, so the converter
                // already has it when the data arrives.
                LendStatusSignal(pImage, kPinConvertToMultiImagePageStatusIn, nValue);
                CopyDataToPageConvertor(pImage, kPinConvertToMultiImagePageDataIn, pPin, nValue, pData);
            } else if (eType == STATUS_INPUT_PIN) {
                CopyDataToPageConvertor(pImage, kPinConvertToMultiImagePageStatusIn, pPin, nValue, pData);
            }
        }
        // Scan settings are not held back by the active mask, so a converter can receive them
        // before the procedure has opened it to data.
        if (eType == SAW_INPUT_PIN)
            CopyDataToPageConvertor(pImage, kPinConvertToMultiImagePageScanSettingsIn, pPin, nValue, pData);
    }
    if (CConvertToPage* pSpec = m_pSpecConvertor.get(); pSpec != nullptr) {
        if ((nActive & MEASURE_PAGE_ANY_SPEC) != 0) {
            if (eType == CHANNEL_INPUT_PIN) {
                LendStatusSignal(pSpec, kPinConvertToSpecPageStatusIn, nValue);
                CopyDataToPageConvertor(pSpec, kPinConvertToSpecPageDataIn, pPin, nValue, pData);
            } else if (eType == STATUS_INPUT_PIN) {
                CopyDataToPageConvertor(pSpec, kPinConvertToSpecPageStatusIn, pPin, nValue, pData);
            }
        }
        // As with the scan settings, spectroscopy settings pass even while the mask is 0.
        if (eType == SPEC_SETTINGS_INPUT_PIN)
            CopyDataToPageConvertor(pSpec, kPinConvertToSpecPageSpectroscopySettingsIn, pPin, nValue, pData);
    }
    if (eType != CHANNEL_INPUT_PIN)
        return;
    // Data receivers get channel blocks without regard to the active page types, so live views
    // such as the FFT view also work outside a procedure.
    for (const kzo::measure::CKzoConnection& receiver : m_lstDataReceivers) {
        if (receiver.m_pItem != nullptr)
            receiver.m_pItem->ReceiveMeasureData(pPin, receiver.m_pPin, nValue, pData);
    }
}

void CMeasureItem::RuntimeInit()
{
    CVirtualHWItem::RuntimeInit();
    ReleasePageConvertors();   // a run that was never finalized
    m_nActivePageTypes.store(0, std::memory_order_release);
    m_nCreatedPageTypes = 0;
    // The converters are made for all that is wired, not just for the selected measure type. The
    // type can then change between two procedures of a run without new converters.
    UpdateMeasureImagePageTypes(m_nCreatedPageTypes);
    UpdateMeasureSpecPageTypes(m_nCreatedPageTypes);
    CreatePageConvertors(m_nCreatedPageTypes);
    // The wires are set before the RuntimeInit calls below, so the save items have their inputs
    // when they initialise.
    SetSaveWz4Connections(m_nCreatedPageTypes);
    if (m_pImageConvertor)
        m_pImageConvertor->RuntimeInit();
    if (m_pSpecConvertor)
        m_pSpecConvertor->RuntimeInit();
    // Both save items are asked for by explicit type, since converters for images and for spectra
    // can exist side by side.
    if (CMeasureSaveWZ4* pScanSave = GetSaveMeasureItem(MEASURE_TYPE_IMAGE))
        pScanSave->RuntimeInit();
    if (CMeasureSaveWZ4* pSpecSave = GetSaveMeasureItem(MEASURE_TYPE_SPECTROSCOPY))
        pSpecSave->RuntimeInit();
    // A view attached with several pins has several entries and gets this call once for each.
    for (ReceiverList* pList : {&m_lstPageReceivers, &m_lstDataReceivers}) {
        for (const kzo::measure::CKzoConnection& receiver : *pList) {
            if (receiver.m_pItem != nullptr)
                receiver.m_pItem->RuntimeInit();
        }
    }
}

void CMeasureItem::OnProcedureStart()
{
    // The measure type is locked first: the active page types worked out below must stay valid for
    // the whole procedure.
    EnableAcqTypeProperty(false);
    // The data dispatcher already delivers: no block passes to the converters before they, and
    // all that they feed, have started.
    m_nActivePageTypes.store(0, std::memory_order_release);
    // The status item is looked up once per procedure and stored before the mask, so that a block
    // let through already finds it.
    m_pStatusItem.store(GetStatusItem(), std::memory_order_release);
    uint32_t nActive = 0;
    // The mask is gathered in a local variable; writing it to the atomic now would open the
    // converters before they have started.
    UpdateMeasurePageType(nActive);
    if (m_pImageConvertor)
        m_pImageConvertor->OnProcedureStart();
    if (m_pSpecConvertor)
        m_pSpecConvertor->OnProcedureStart();
    if (CMeasureSaveWZ4* pScanSave = GetSaveMeasureItem(MEASURE_TYPE_IMAGE))
        pScanSave->OnProcedureStart();
    if (CMeasureSaveWZ4* pSpecSave = GetSaveMeasureItem(MEASURE_TYPE_SPECTROSCOPY))
        pSpecSave->OnProcedureStart();
    for (ReceiverList* pList : {&m_lstPageReceivers, &m_lstDataReceivers}) {
        for (const kzo::measure::CKzoConnection& receiver : *pList) {
            if (receiver.m_pItem != nullptr)
                receiver.m_pItem->OnProcedureStart();
        }
    }
    // From here on Execute lets blocks into the converters. The release store pairs with the
    // acquire load there, so the starts above are visible to the thread that delivers the data.
    m_nActivePageTypes.store(nActive, std::memory_order_release);
}

void CMeasureItem::OnProcedureStop()
{
    // The groups stop in the reverse of their start order: views, save items, converters. The
    // measure type is unlocked after all of them.
    for (ReceiverList* pList : {&m_lstPageReceivers, &m_lstDataReceivers}) {
        for (const kzo::measure::CKzoConnection& receiver : *pList) {
            if (receiver.m_pItem != nullptr)
                receiver.m_pItem->OnProcedureStop();
        }
    }
    if (CMeasureSaveWZ4* pSpecSave = GetSaveMeasureItem(MEASURE_TYPE_SPECTROSCOPY))
        pSpecSave->OnProcedureStop();
    if (CMeasureSaveWZ4* pScanSave = GetSaveMeasureItem(MEASURE_TYPE_IMAGE))
        pScanSave->OnProcedureStop();
    if (m_pImageConvertor)
        m_pImageConvertor->OnProcedureStop();
    if (m_pSpecConvertor)
        m_pSpecConvertor->OnProcedureStop();
    EnableAcqTypeProperty(true);
}

void CMeasureItem::RuntimeFinalize()
{
    // The views finalise while the converters still exist, since their pins may hold pages that
    // came from them.
    for (ReceiverList* pList : {&m_lstPageReceivers, &m_lstDataReceivers}) {
        for (const kzo::measure::CKzoConnection& receiver : *pList) {
            if (receiver.m_pItem != nullptr)
                receiver.m_pItem->RuntimeFinalize();
        }
    }
    if (m_pImageConvertor)
        m_pImageConvertor->RuntimeFinalize();
    if (m_pSpecConvertor)
        m_pSpecConvertor->RuntimeFinalize();
    if (CMeasureSaveWZ4* pSpecSave = GetSaveMeasureItem(MEASURE_TYPE_SPECTROSCOPY))
        pSpecSave->RuntimeFinalize();
    if (CMeasureSaveWZ4* pScanSave = GetSaveMeasureItem(MEASURE_TYPE_IMAGE))
        pScanSave->RuntimeFinalize();
    // The converters go last, after the save items have finalised with their wires still in place.
    // This also leaves the mask of created types at 0 for the next run.
    ReleasePageConvertors();
    CVirtualHWItem::RuntimeFinalize();
}

// --- Connections and parameters ---

void CMeasureItem::FollowChannelPin(CKzoPin* pOwnPin, CKzoPin* pSourcePin, const std::wstring* pOnly)
{
    if (pOwnPin == nullptr || pSourcePin == nullptr)
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // A null pOnly copies all three properties, as on connection. With a name, just that one is
    // copied: "Unit" leaves label and gain alone, and a name not listed here changes nothing.
    const auto wanted = [pOnly](const wchar_t* pszName) { return pOnly == nullptr || *pOnly == pszName; };
    if (wanted(L"Label"))
        pOwnPin->SetLabel(pSourcePin->GetLabel(), true, false, &sender);
    // An input's gain is its range.
    if (wanted(L"Gain"))
        pOwnPin->SetGain(static_cast<float>(pSourcePin->GetGain2()), true, false, &sender);
    if (wanted(L"Unit"))
        pOwnPin->SetUnit(pSourcePin->GetUnit(), true, false, &sender);
}

void CMeasureItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CVirtualHWItem::OnInputConect(pOwnPin, pItem, pPin);
    if (pItem != nullptr) {
        const EKzoItemType eType = pItem->GetType();
        // The self sender matters: OnSetProperty turns down the memory scope type when it comes
        // from an operator, and would refuse the change below.
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        if (eType == kItemPllMemoryScope) {
            SetIntPropertyValue(MEASURE_TYPE_PARAM_ID, MEASURE_TYPE_MEMORY_SCOPE, &sender);
            // The type stays locked while the wire exists; OnInputRemoval unlocks it.
            UpdateParamControlState(MEASURE_TYPE_PARAM_ID, false, &sender);
        } else if (eType == kItemScanAreaWindow) {
            // The window itself: it may be wired on any input, and the count must fall again on
            // removal, when the wire is already gone.
            if (auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(pItem); pWindow && pWindow->GetScanSaveItem())
                pWindow->GetScanSaveItem()->RaiseRefCount();
        } else if (IsMeasureRampSpecType(eType)) {
            // One wire raises the count once, and OnInputRemoval lowers it once for the same
            // settings item. A change to one side needs the same change on the other.
            if (auto* pSpec = dynamic_cast<CRampSpecSettingsItem*>(pItem); pSpec && pSpec->GetScanSaveItem())
                pSpec->GetScanSaveItem()->RaiseRefCount();
        }
    }
    // Other inputs keep their own label, gain and unit; the channel input takes all three from its
    // source.
    if (pOwnPin != nullptr && pOwnPin->GetType() == CHANNEL_INPUT_PIN)
        FollowChannelPin(pOwnPin, pPin, nullptr);
}

void CMeasureItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CVirtualHWItem::OnInputRemoval(pOwnPin, pItem, pPin);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (pItem != nullptr) {
        const EKzoItemType eType = pItem->GetType();
        if (eType == kItemPllMemoryScope) {
            // This undoes the connection step: the memory scope type has no meaning without its
            // wire, so the type falls back to none and the operator may choose again.
            SetIntPropertyValue(MEASURE_TYPE_PARAM_ID, MEASURE_TYPE_NONE, &sender);
            UpdateParamControlState(MEASURE_TYPE_PARAM_ID, true, &sender);
        } else if (eType == kItemScanAreaWindow) {
            if (auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(pItem); pWindow && pWindow->GetScanSaveItem())
                pWindow->GetScanSaveItem()->LowerRefCount();
        } else if (IsMeasureRampSpecType(eType)) {
            if (auto* pSpec = dynamic_cast<CRampSpecSettingsItem*>(pItem); pSpec && pSpec->GetScanSaveItem())
                pSpec->GetScanSaveItem()->LowerRefCount();
        }
    }
    // The channel input goes back to fixed defaults, since the label, gain and unit it shows were
    // taken from the source that has gone.
    if (pOwnPin != nullptr && pOwnPin->GetType() == CHANNEL_INPUT_PIN) {
        pOwnPin->SetLabel(L"Z", true, false, &sender);
        pOwnPin->SetGain(1.0f, true, false, &sender);
        pOwnPin->SetUnit(L"V", true, false, &sender);
    }
}

void CMeasureItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                       CKzoPin* pFromPin)
{
    // Changes on other inputs, or on pins of other items, are ignored; a source's change matters
    // here only when it arrives at the own channel input.
    if (pPin == nullptr || pPin->GetOwner() != this || pPin->GetType() != CHANNEL_INPUT_PIN)
        return;
    FollowChannelPin(pPin, pFromPin, &strName);
}

bool CMeasureItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                 SSenderInfo* pSender)
{
    // The item's own changes, the excite item's and the controller's read-backs are not the
    // operator's choice.
    const bool bOperator = nID == MEASURE_TYPE_PARAM_ID && nCompositeID == -1 && pSender != nullptr &&
                           pSender->nSender != KZO_SENDER_EXCITE && pSender->nSender != KZO_SENDER_CONTROLLER &&
                           pSender->nSender != KZO_SENDER_SELF;
    // The requested value is read before the base class handles the call, and both the refusal and
    // the window notification below use it.
    const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
    if (bOperator && nValue == MEASURE_TYPE_MEMORY_SCOPE) {
        // Only a wire from the memory scope measures it; the window shows the old value again.
        pSender->nSender = KZO_SENDER_SELF;
        SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, nID, -1, pSender);
        // The base is not called, so the refused value is not stored here, and true reports the
        // request as handled.
        return true;
    }
    const bool bResult = CVirtualHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // The window is told after the base has handled the change, and only for an operator's choice
    // of a type that makes images. Changes from a wire carry the self sender and do not get here.
    if (bOperator && (nValue == MEASURE_TYPE_IMAGE || nValue == MEASURE_TYPE_IMAGE_SPECTROSCOPY)) {
        if (CScanAreaWindowItem* pWindow = GetConnectedSAW())
            pWindow->SendDisplayNotify(KZO_NOTIFY_MEASURE_TYPE_CHANGED, 0, nullptr, pSender);
    }
    return bResult;
}
