/*
 * Ties a block of the diagram to the model item it owns. SetItem binds the item, storing this
 * object in its user data and installing ItemNotify as its callback; AddPinInfo then pairs the
 * block's pin objects with the model's pins by index. Those pin objects point into the item, so
 * they are reset before an item is released. Notifications enter through ItemNotify, go to the
 * virtual OnItemCallback and may be mirrored to a reference object. Many of the virtual methods do
 * nothing here and leave the work to the kinds that override them.
 */
#include "app/KzoItemObject.h"

#include <algorithm>
#include <new>
#include <vector>

#include "app/ChannelDisplay.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "platform/Bitmap.h"
#include "zam/TMConnector.h"

namespace App {

const CTType CKzoItemObject::ms_ClassType(&CTMBlock::GetClassType(), L"CKzoItemObject", &CKzoItemObject::CreateObject);

const wchar_t CKzoItemObject::kUserDataKey[] = L"CKzoItemObject_UserDataKey";

namespace {

constexpr float kPinPitch = 15.0f;
// Parameter of a message item whose change is not mirrored, and the pin change (selection) that
// is not either.
constexpr intptr_t kMessageTextParam = 104;
constexpr int kPinSelectionChange = KZO_PIN_CHANGED_SELECT;
// A sender that asks not to be mirrored.
constexpr intptr_t kSenderNoMirror = -2;

bool HasStoredPosition(const CKzoPinInfo* info)
{
    // Only -1 in both coordinates means that nothing is stored; (-1, 40) counts as a position.
    return info && !(info->m_nX == -1 && info->m_nY == -1);
}

const CKzoPinInfo* PinInfoOf(const CTMBlockPin& pin)
{
    // Null at any step (a pin object of another class, or one not yet bound to a model pin) gives
    // null, which HasStoredPosition reads as no stored position.
    const auto* itemPin = dynamic_cast<const CKzoItemPin*>(&pin);
    const CKzoPin* kzoPin = itemPin ? itemPin->GetKzoPin() : nullptr;
    return kzoPin ? kzoPin->GetPinInfo() : nullptr;
}

int SideHeight(int visible)
{
    // One pitch between neighbours plus 30 for the ends: 1 pin needs 30, 4 pins need 3 * 15 + 30 =
    // 75, and a side without visible pins needs nothing.
    return visible > 0 ? (visible - 1) * static_cast<int>(kPinPitch) + 30 : 0;
}

// Places the visible pins of one side at x; returns the running bottom.
float LayOutSide(CTMBlock::PinArray& pins, float x, float height, int sideHeight)
{
    // The start before any stored position is considered: height 100 with two visible pins (side
    // height 45) gives 27.5 + 15 = 42.5, and the pins land at 57.5 and 72.5, since the cursor
    // moves on before each one.
    float cursor = (height - static_cast<float>(sideHeight)) * 0.5f + kPinPitch;
    // First pass: the cursor drops to the lowest stored pin, so that the pins placed automatically
    // come below it and do not cover it.
    for (const auto& pin : pins) {
        const CKzoPinInfo* info = PinInfoOf(*pin);
        if (pin->IsPinVisible() && HasStoredPosition(info))
            cursor = std::max(cursor, static_cast<float>(info->m_nY));
    }
    float bottom = height;
    for (const auto& pin : pins) {
        if (!pin->IsPinVisible())
            continue;
        const CKzoPinInfo* info = PinInfoOf(*pin);
        if (HasStoredPosition(info)) {
            pin->SetPosition(CTPointF(static_cast<float>(info->m_nX), static_cast<float>(info->m_nY)));
            continue;
        }
        cursor += kPinPitch;
        pin->SetPosition(CTPointF(x, cursor));
        // Grows by one pitch for each pin that passes the bottom: with height 60, a pin at 72.5
        // makes it 75.
        if (cursor > bottom)
            bottom += kPinPitch;
    }
    return bottom;
}

bool TakesExactSize(EKzoItemType type)
{
    // These kinds take the computed size as it is; the others never become smaller than they
    // already were.
    return type == kItemHWComposite || type == kItemActionComposite || type == kItemMicroscopeConfigurator;
}

}  // namespace

CKzoItemObject::~CKzoItemObject()
{
    // Comes first, so that functions still queued for this object find null through the anchor and
    // do not touch a dying object. They share ownership of the anchor, which can therefore outlive
    // the object.
    m_pAnchor->pObject = nullptr;
    // The pins refer to the item's pins: they go first.
    ResetPinInfo();
    ReleaseItem();
}

void CKzoItemObject::ReleaseItem()
{
    if (!m_pItem)
        return;
    // The callback goes before anything else, so that nothing the item reports while it is being
    // taken down is sent to this object.
    m_pItem->SetDisplayNotifyCallback(nullptr, nullptr);
    m_pItem->SetUserData(kUserDataKey, nullptr);
    // The channel displays' receivers hang on a measure item: they go with it, never after it.
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(m_pItem.get())) {
        // Null when there are no channel displays, and then there is nobody to tell.
        if (CChannelDisplay* pDisplays = CChannelDisplay::Peek())
            pDisplays->OnMeasureItemRemoved(pMeasure);
    }
    m_pItem.reset();
}

void CKzoItemObject::SetItem(std::unique_ptr<CKzoItem> pItem)
{
    // The caller's pointer owns the very item that is already bound. It has to be released, or its
    // destructor would delete the item under m_pItem.
    if (pItem && pItem.get() == m_pItem.get()) {
        (void)pItem.release();
        return;
    }
    // Pins first, then the old item they point into, then the new one. The cached picture belongs
    // to the old item's descriptor and is dropped too.
    ResetPinInfo();
    ReleaseItem();
    m_pItem = std::move(pItem);
    m_pItemImage.reset();
    if (m_pItem) {
        // Set before the callback, so that the item can already be traced back to its object when
        // the first notification arrives.
        m_pItem->SetUserData(kUserDataKey, this);
        m_pItem->SetDisplayNotifyCallback(&CKzoItemObject::ItemNotify, this);
    }
    SetPinInfoFlag(1);
}

bool CKzoItemObject::CreateItem(int32_t nID, CKzoItemInfo* pInfo)
{
    if (!pInfo)
        return false;
    std::unique_ptr<CKzoItem> item = CKzoItemManager::Instance()->CreateItem(pInfo);
    if (!item)
        return false;
    // The id is set before binding, so the item never notifies through this object without it.
    // When the manager refuses, SetItem is not reached and an item bound earlier stays.
    item->SetId(nID);
    SetItem(std::move(item));
    return true;
}

EKzoItemType CKzoItemObject::GetItemType() const
{
    return m_pItem ? m_pItem->GetType() : 0;
}

// Runs on the notifying thread. The object's own handler comes first and its result is returned in
// every case; the mirroring to the reference object only follows and cannot change it.
int CKzoItemObject::ItemNotify(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    auto* object = static_cast<CKzoItemObject*>(pContext);
    if (!object)
        return -1;
    const int result = object->OnItemCallback(nCode, nValue, pData, pSender);
    if (!object->m_pRefItemObject)
        return result;
    // The sender can opt out with the value -2, whatever the code.
    if (pSender && pSender->nSender == kSenderNoMirror)
        return result;
    // For message items two changes stay local: the one whose identifier is 104 and the pin
    // selection. Other kinds mirror both.
    if (object->GetItemType() == kItemMessage &&
        (reinterpret_cast<intptr_t>(pData) == kMessageTextParam || nValue == kPinSelectionChange))
        return result;
    object->NotifyRefItems(object, nCode, nValue, pData, pSender);
    return result;
}

CTMBlockPin* CKzoItemObject::CreatePinInfo()
{
    try {
        // The methods here find a model pin by casting to CKzoItemPin, so the block's pins have to
        // be of this class for labels, stored positions and lookups to work.
        return new CKzoItemPin;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CKzoItemObject::AddPinInfo()
{
    // The base goes first, because the binding below works on the pin arrays as they stand after
    // it.
    CTMBlock::AddPinInfo();
    if (!m_pItem)
        return;
    const auto bind = [](PinArray& pins, const CKzoItem::PinList& kzoPins) {
        // Pin object i stands for model pin i, so both lists must keep the same order. The loop
        // stops at the shorter one.
        for (size_t i = 0; i < pins.size() && i < kzoPins.size(); ++i) {
            if (auto* pin = dynamic_cast<CKzoItemPin*>(pins[i].Get()))
                pin->SetKzoPin(kzoPins[i].get());
        }
    };
    bind(GetInPin(), m_pItem->GetInputPins());
    bind(GetOutPin(), m_pItem->GetOutputPins());
}

int CKzoItemObject::GetInPinCount()
{
    return m_pItem ? static_cast<int>(m_pItem->GetInputPins().size()) : 0;
}

int CKzoItemObject::GetOutPinCount()
{
    return m_pItem ? static_cast<int>(m_pItem->GetOutputPins().size()) : 0;
}

std::wstring CKzoItemObject::GetName()
{
    return m_pItem ? m_pItem->GetName() : std::wstring();
}

const QImage* CKzoItemObject::GetImage()
{
    // Only a picture that was found is cached; a missing one is asked for again on each call.
    if (m_pItemImage)
        return m_pItemImage.get();
    CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    const platform::Bitmap* bitmap = info ? info->GetLargeImage() : nullptr;
    if (!bitmap || bitmap->IsNull())
        return nullptr;
    // Blue, green, red, alpha in memory: Qt's ARGB32 on this little-endian machine.
    const QImage view(bitmap->Bits(), bitmap->Width(), bitmap->Height(), bitmap->Stride(), QImage::Format_ARGB32);
    // The view merely borrows the bitmap's memory. The deep copy keeps the picture valid after the
    // descriptor replaces or frees its image.
    m_pItemImage = std::make_unique<QImage>(view.copy());
    return m_pItemImage.get();
}

void CKzoItemObject::UpdatePinPosition()
{
    const CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    // Without stored pin positions in the descriptor the framework's layout is enough.
    if (!info || !info->m_bCustomPinPosition) {
        CTMBlock::UpdatePinPosition();
        return;
    }
    // The framework's pass measures the picture and the name for the same W0 and H1.
    const CTRectF before = GetRect();
    CTMBlock::UpdatePinPosition();
    const QImage* image = GetImage();
    const int imageWidth = image ? image->width() : 0;
    const int imageHeight = image ? image->height() : 0;
    const int inSide = SideHeight(GetVisibleCount(1));
    const int outSide = SideHeight(GetVisibleCount(0));
    // With 4 inputs and 2 outputs visible the sides need 75 and 45, so h0 is 75. A 32 by 32
    // picture gives w0 = 38 and leaves h1 at 75; a name of 50 by 14 then makes the block 50 wide
    // and 89 high.
    const int h0 = std::max({inSide, outSide, 10});
    const auto w0 = static_cast<float>(std::max(imageWidth + 6, 20));
    const auto h1 = static_cast<float>(std::max(h0, imageHeight + 6));
    const CSize& nameSize = GetNameSizeValue();
    float width = std::max(w0, static_cast<float>(nameSize.cx));
    float height = static_cast<float>(nameSize.cy) + h1;
    if (!TakesExactSize(GetItemType())) {
        width = std::max(width, before.Width);
        height = std::max(height, before.Height);
    }
    m_rect.Width = width;

    const float inBottom = LayOutSide(GetInPin(), 0.0f, height, inSide);
    const float outBottom = LayOutSide(GetOutPin(), width, height, outSide);
    // The taller side decides, so pins that ran past the computed height still lie within the
    // block.
    m_rect.Height = std::max(inBottom, outBottom);
}

int CKzoItemObject::GetToolTipText(std::wstring& text)
{
    const unsigned code = GetHitTest();
    const CTMBlockPin* pin = nullptr;
    // The hit code encodes side and index: kHitInPin + 2 means the third input. The size test
    // guards against a code that no longer fits the current pin list.
    if (code >= kHitInPin && code < kHitOutPin && code - kHitInPin < GetInPin().size())
        pin = GetInPin()[code - kHitInPin].Get();
    else if (code >= kHitOutPin && code < kHitPinEnd && code - kHitOutPin < GetOutPin().size())
        pin = GetOutPin()[code - kHitOutPin].Get();
    const auto* itemPin = dynamic_cast<const CKzoItemPin*>(pin);
    CKzoPin* kzoPin = itemPin ? itemPin->GetKzoPin() : nullptr;
    if (!kzoPin)
        return 0;
    // A plain pin shows its label, and an empty label still counts as an answer.
    if (!kzoPin->IsContainerPin()) {
        text = kzoPin->GetLabel();
        return 1;
    }
    const auto* container = static_cast<const CKzoContPin*>(kzoPin);
    CKzoItem* inner = nullptr;
    CKzoPin* innerPin = nullptr;
    container->GetFirstChildConnection(inner, innerPin);
    CKzoItem* child = nullptr;
    CKzoPin* childPin = nullptr;
    container->GetChildConnection(child, childPin);
    // A container pin is named after what lies behind it. Inner item "Scan", child "PID" and label
    // "Z" give "Scan_PID_Z"; when both connections lead to the same item its name appears once, as
    // in "Scan_Z".
    text = inner ? inner->GetName() : std::wstring();
    if (child && child != inner && !child->GetName().empty())
        text += L"_" + child->GetName();
    if (!kzoPin->GetLabel().empty())
        text += L"_" + kzoPin->GetLabel();
    return 1;
}

CTDObjectTool* CKzoItemObject::CreateObjectTool() const
{
    try {
        return new CKzoItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoItemObject::OnRemove()
{
    // Looked up before the base call, since the block may have no parent left to search from
    // afterwards.
    CKzoModelDiagram* diagram = GetParentModel();
    if (!CTMBlock::OnRemove() || !diagram)
        return 0;
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->OnItemRemovingCallBack(this);
    return 1;
}

CKzoModelDiagram* CKzoItemObject::GetParentModel() const
{
    // Walks up through any nesting, such as a state, and stops at the first diagram. The
    // const_cast is needed because the walk starts from a const object.
    for (const CTTreeNode* node = GetParentNode(); node; node = node->GetParentNode()) {
        if (const auto* diagram = dynamic_cast<const CKzoModelDiagram*>(node))
            return const_cast<CKzoModelDiagram*>(diagram);
    }
    return nullptr;
}

CKzoItemPin* CKzoItemObject::GetItemPinFromKzoPin(const CKzoPin* pPin, bool bInput)
{
    // Compares addresses, so the model pin must belong to the item bound now; a pin of an earlier
    // item is not found.
    for (const auto& pin : bInput ? GetInPin() : GetOutPin()) {
        auto* itemPin = dynamic_cast<CKzoItemPin*>(pin.Get());
        if (itemPin && itemPin->GetKzoPin() == pPin)
            return itemPin;
    }
    return nullptr;
}

bool CKzoItemObject::ShowDisplay(bool bShow, bool)
{
    if (!GetParentModel())
        return false;
    IMainFormCallbacks* form = GetMainFormCallbacks();
    // Hiding succeeds without telling the main form anything.
    if (form && bShow)
        form->OnItemAddedCallBack(this);
    return true;
}

void CKzoItemObject::OnItemObjectRemovedFromKzo(CKzoItemObject*) {}

bool CKzoItemObject::MarkCompositeChildren(bool)
{
    return true;
}

void CKzoItemObject::SetDockPanelVisibility(bool) {}

void CKzoItemObject::UpdatePage(bool) {}

void CKzoItemObject::OnReadComplete(bool, bool) {}

void CKzoItemObject::CloseOpenComposite() {}

void CKzoItemObject::RevalidateActionItem()
{
    // The set lives for one top-level call, so the next call visits every item again.
    std::set<const CKzoItemObject*> visited;
    RevalidateActionItem(visited);
}

void CKzoItemObject::RevalidateActionItem(std::set<const CKzoItemObject*>& visited)
{
    CKzoModelDiagram* diagram = GetParentModel();
    // Inserting comes last, so only items that really get revalidated are marked. In a loop from A
    // to B and back to A the second insert of A fails, which ends the recursion.
    if (!diagram || !m_pItem || m_pItem->GetPaletteType() != 1 || !visited.insert(this).second)
        return;
    diagram->ValidateItemConnections(CKzoModelDiagram::kProcedureSpace, GetOutPin(), false);
    for (const auto& pin : GetOutPin()) {
        // The list may change while the far items are revalidated.
        const std::vector<CTMConnector*> connectors = pin->GetConnectors();
        for (CTMConnector* connector : connectors) {
            auto* next = dynamic_cast<CKzoItemObject*>(connector->GetTargetBlock());
            const EKzoItemType type = next ? next->GetItemType() : 0;
            // States, stops and pauses are not entered; the walk ends at the connector that leads
            // to them.
            if (next && type != kItemState && type != kItemStop && type != kItemPauseContinue)
                next->RevalidateActionItem(visited);
        }
    }
}

void CKzoItemObject::FindAndReplaceCompositeItemGUID(CKzoCompItemInfo*, const GUID&, CompositeInstanceMap&) {}

int CKzoItemObject::GetChildCompositeItemCount(CKzoCompItemInfo*, CompositeInstanceMap&)
{
    return 0;
}

void CKzoItemObject::OnHWItemAddedCallBack(CKzoItemObject*) {}

void CKzoItemObject::OnHWItemRemovingCallBack(CKzoItemObject*) {}

void CKzoItemObject::OnHWItemNameChangeCallBack(CKzoItemObject*, const std::wstring&) {}

void CKzoItemObject::OnUpdateCompositeItem(CKzoItemObject*) {}

void CKzoItemObject::UpdateCompositeItemPalette() {}

void CKzoItemObject::UpdateCompositeItemInstance(CKzoItemObject*) {}

}  // namespace App
