/*
 * Implements diagram objects that hold a whole diagram of their own inside one item, together with
 * the tools that create them. A tool makes the object and hands it its settings, then CreateItem
 * loads the inner diagram from the palette and binds its items to the model composite; from XML,
 * ReadSubItems builds the inner diagram instead. Shown instances are counted per descriptor in one
 * map shared by all composites, and the count decides when a palette entry goes. Teardown has a
 * fixed order, because container pins on the outside refer to pins on the inside.
 */
#include "app/KzoCompositeItemObject.h"

#include <algorithm>
#include <list>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "app/KzoContainerPropPage.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/ModelEditorForm.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/UIIHLFile.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "zam/Wnd.h"

namespace App {

// Each descriptor names its parent class, a class name and a factory. The parents form a chain, so
// CKzoMSConfCompObject leads to CKzoCompositeItemObject and from there to CKzoItemObject; a new
// subclass has to name its direct base here.
const CTType CKzoCompositeItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoCompositeItemObject",
                                                   &CKzoCompositeItemObject::CreateObject);
const CTType CKzoActionCompositeItemObject::ms_ClassType(&CKzoCompositeItemObject::GetClassType(),
                                                         L"CKzoActionCompositeItemObject",
                                                         &CKzoActionCompositeItemObject::CreateObject);
const CTType CKzoMSConfCompObject::ms_ClassType(&CKzoCompositeItemObject::GetClassType(), L"CKzoMSConfCompObject",
                                                &CKzoMSConfCompObject::CreateObject);
const CTType CKzoCompositeItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(),
                                                       L"CKzoCompositeItemObjectTool",
                                                       &CKzoCompositeItemObjectTool::CreateObject);
const CTType CKzoMSConfCompObjectTool::ms_ClassType(&CKzoCompositeItemObjectTool::GetClassType(),
                                                    L"CKzoMSConfCompObjectTool",
                                                    &CKzoMSConfCompObjectTool::CreateObject);

namespace {

// The instances of each composite type that are shown and not yet removed. The descriptor's own
// count moves only for types with an instance limit; the palette entry of an unlimited type must
// still stay while one instance is left.
std::map<const CKzoItemInfo*, int>& CountedInstances()
{
    // The keys are plain pointers. An entry stays usable because each counted object holds its
    // descriptor in m_pCountedInfo, and the entry is erased when its count reaches zero.
    static std::map<const CKzoItemInfo*, int> counted;
    return counted;
}

// Turns a failed allocation into a null result, so callers have to test for null. Other exceptions
// from the constructor of T still pass through.
template <class T>
T* MakeComposite()
{
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Decides which composites the GUID search and the child count treat as a match. Composites of
// other types are not matched themselves but are searched inside.
bool IsNestedComposite(EKzoItemType type)
{
    return type == kItemActionComposite || type == kItemHWComposite;
}

}  // namespace

CKzoCompositeItemObject::CKzoCompositeItemObject() : m_pChangeInfo(std::make_unique<SCompItemObjectChangeInfo>())
{
    m_pChangeInfo->pOwner = this;
}

CKzoCompositeItemObject::~CKzoCompositeItemObject()
{
    // Covers an object destroyed without OnRemove. After OnRemove, m_pCountedInfo is empty and the
    // inner diagram is released, so nothing is counted down twice. The palette is not told from
    // here, unlike in OnRemove.
    if (m_pCountedInfo) {
        auto& counted = CountedInstances();
        if (auto it = counted.find(m_pCountedInfo.get()); it != counted.end() && --it->second <= 0)
            counted.erase(it);
    }
    ReleaseInnerDiagram();
}

// Moves this instance's count to another descriptor. With the old one at 2 and the new one absent,
// they end at 1 and 1; an old count of 1 drops to 0 and its entry is erased. An instance not
// counted yet, a null descriptor or the same descriptor changes nothing.
void CKzoCompositeItemObject::MoveCountedInstance(CKzoItemInfo* pInfo)
{
    if (!m_pCountedInfo || !pInfo || m_pCountedInfo.get() == pInfo)
        return;
    auto& counted = CountedInstances();
    // The old entry is counted down before m_pCountedInfo changes, since that member supplies the
    // key.
    if (auto it = counted.find(m_pCountedInfo.get()); it != counted.end() && --it->second <= 0)
        counted.erase(it);
    m_pCountedInfo.reset(pInfo);
    ++counted[pInfo];
}

int CKzoCompositeItemObject::GetInstanceCount(const CKzoItemInfo* pInfo)
{
    const auto& counted = CountedInstances();
    const auto it = counted.find(pInfo);
    return it == counted.end() ? 0 : it->second;
}

CKzoCompItemInfo* CKzoCompositeItemObject::GetCompItemInfo() const
{
    return m_pItem ? dynamic_cast<CKzoCompItemInfo*>(m_pItem->GetItemInfo()) : nullptr;
}

// Looks for the palette from the nearest source outwards: the parent diagram's, then the one
// stored in the item's descriptor, then the workspace default.
CLItemProfile* CKzoCompositeItemObject::GetProfile() const
{
    if (CKzoModelDiagram* diagram = GetParentModel()) {
        if (CLItemProfile* palette = diagram->GetPalette())
            return palette;
    }
    if (CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr) {
        if (auto* palette = dynamic_cast<CLItemProfile*>(info->m_pItemProfile))
            return palette;
    }
    return CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kDefaultPalette);
}

// The item type decides first. Only when the type is 0 does m_nInnerModelType count, so a hardware
// composite gets HardwareSpace whatever that member holds. ReadSubItems uses the result both to
// name the new diagram and to read it.
std::wstring CKzoCompositeItemObject::InnerModelName() const
{
    const EKzoItemType type = GetItemType();
    if (type == kItemActionComposite || (type == 0 && m_nInnerModelType == CKzoModelDiagram::kProcedureSpace))
        return L"ActionSpace";
    return L"HardwareSpace";
}

void CKzoCompositeItemObject::SetInnerDiagram(CKzoModelDiagram* pDiagram)
{
    if (pDiagram == m_pInnerDiagram.Get())
        return;
    // Holds the new diagram while the old one is emptied, so that releasing the old one cannot
    // take the last reference to the new one. Passing null just releases the current diagram.
    const CTRefPtr<CKzoModelDiagram> keep(pDiagram);
    ReleaseInnerDiagram();
    m_pInnerDiagram = keep;
    if (m_pInnerDiagram)
        m_pInnerDiagram->SetOwnerComposite(this);
}

// Takes the inner diagram apart from the outside in: outer pin objects, container pins, inner
// contents, and last the list pointer and the owner link. Changing this order would leave
// container pins or the model composite referring to inner items that are gone.
void CKzoCompositeItemObject::ReleaseInnerDiagram()
{
    if (!m_pInnerDiagram)
        return;
    // The member is cleared first, so a nested call during the teardown returns at once, while the
    // local reference keeps the diagram alive to the end.
    const CTRefPtr<CKzoModelDiagram> inner = m_pInnerDiagram;
    m_pInnerDiagram = CTRefPtr<CKzoModelDiagram>();
    // Container pins may show pins of items nested in states, which the model composite does not
    // watch: they all let go of their inner pins before those go.
    if (auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get())) {
        for (auto& pin : GetInPin())
            if (auto* itemPin = dynamic_cast<CKzoItemPin*>(pin.Get()))
                itemPin->SetKzoPin(nullptr);
        for (auto& pin : GetOutPin())
            if (auto* itemPin = dynamic_cast<CKzoItemPin*>(pin.Get()))
                itemPin->SetKzoPin(nullptr);
        for (const bool input : {true, false}) {
            // The pin list is fetched again on every pass because RemovePin changes it. A refused
            // removal ends the loop for that direction, which would otherwise try the same last
            // pin forever.
            while (!(input ? composite->GetInputPins() : composite->GetOutputPins()).empty()) {
                const auto& pins = input ? composite->GetInputPins() : composite->GetOutputPins();
                if (!composite->RemovePin(pins.back().get(), input))
                    break;
            }
        }
    }
    // The model composite still watches its children: as they go, its container pins let go of
    // their pins. Only then is its list emptied.
    inner->ResetContent();
    if (auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get()))
        composite->SetSubKzoItemList(nullptr);
    // The owner is cleared only if it is still this composite, so a diagram that has meanwhile
    // been given to another one keeps its new owner.
    if (inner->GetOwnerComposite() == this)
        inner->SetOwnerComposite(nullptr);
}

void CKzoCompositeItemObject::BindInnerItems()
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    if (!composite || !m_pInnerDiagram)
        return;
    // The model composite is given the address of the diagram's own child list. That is why
    // ReleaseInnerDiagram has to set it back to null before it lets the diagram go. The container
    // pins are updated afterwards, when the children can be reached.
    composite->SetSubKzoItemList(&m_pInnerDiagram->GetChildItemList());
    composite->UpdateContainerPins();
}

// Pairs the pin descriptions that were read with the container pins whose inner pin is still free.
// Both lists passed in are empty on return, even when there is no item to use them.
void CKzoCompositeItemObject::UpdateProcedureCompositePinInfo(CKzoPinInfoList& inRead, CKzoPinInfoList& outRead)
{
    const auto freeContainerPins = [](const CKzoItem::PinList& pins) {
        CKzoPinInfoList targets;
        for (const auto& pin : pins) {
            if (!pin || !pin->IsContainerPin() || !pin->GetPinInfo())
                continue;
            CKzoItem* innerItem = nullptr;
            CKzoPin* innerPin = nullptr;
            static_cast<const CKzoContPin*>(pin.get())->GetChildConnection(innerItem, innerPin);
            if (!innerPin)
                continue;
            // The link to the container pin itself does not wire the inner pin.
            const auto connections = innerPin->GetConnections();
            // An inner pin linked only to its container pin counts as free; one more link, to any
            // other pin, makes it wired and leaves the container pin out.
            const bool wired = std::any_of(connections.begin(), connections.end(),
                                           [&pin](const CKzoPin::SConnectionInfo& c) { return c.pPin != pin.get(); });
            if (!wired)
                targets.emplace_back(pin->GetPinInfo());
        }
        return targets;
    };
    if (m_pItem) {
        CKzoPinInfoList inputs = freeContainerPins(m_pItem->GetInputPins());
        CKzoPinInfoList outputs = freeContainerPins(m_pItem->GetOutputPins());
        CKzoItemInfo::CopyPininfoFromIhlToIteminfo(inputs, inRead);
        CKzoItemInfo::CopyPininfoFromIhlToIteminfo(outputs, outRead);
    }
    inRead.clear();
    outRead.clear();
}

bool CKzoCompositeItemObject::ShowDiagram()
{
    // The recorded changes are cleared before the form is looked up, so they are gone even when no
    // form exists and the method returns false.
    if (m_bClearOnShow && m_pChangeInfo)
        m_pChangeInfo->Clear();
    CKzoModelDiagram* diagram = GetParentModel();
    IModelEditorForm* form = diagram ? diagram->GetEditorForm() : nullptr;
    if (!form)
        return false;
    form->OnShowCompositeDiagram(this);
    return true;
}

void CKzoMSConfCompObjectTool::AddContextMenu(CMenu* menu)
{
    CKzoItemObject* object = GetItemObject();
    if (!menu || !object)
        return;
    const auto* info = object->GetItem() ? dynamic_cast<const CKzoCompItemInfo*>(object->GetItem()->GetItemInfo())
                                          : nullptr;
    // Both captions send the same command, kMenuShowDiagram. The fixed GUID changes only the text
    // here, so the handler has to tell the two cases apart itself.
    menu->AppendMenu(MF_STRING, kMenuProperties, L"Properties...");
    // The delivered template is saved as a new configurator when edited.
    menu->AppendMenu(MF_STRING, kMenuShowDiagram,
                     info && info->HasFixedGUID() ? L"New Microscope Configurator" : L"Edit Microscope Configurator");
}

void CKzoCompositeItemObject::ShowCreationFailed()
{
    IMainFormCallbacks* form = GetMainFormCallbacks();
    GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr, kCreationFailed, L"Lumo",
                                MB_OK | MB_ICONWARNING);
}

void CKzoCompositeItemObject::OnInnerModelCreated(CKzoModelDiagram&) {}

// Builds the item first, then its inner diagram. If either step fails, the user is told and false
// is returned; a failure of the second step also drops the item already made, so no composite is
// left without an inside.
bool CKzoCompositeItemObject::CreateItem(int32_t nID, CKzoItemInfo* pInfo, CWnd*)
{
    if (!CKzoItemObject::CreateItem(nID, pInfo)) {
        ShowCreationFailed();
        return false;
    }
    CKzoCompItemInfo* info = GetCompItemInfo();
    CLItemProfile* palette = GetProfile();
    CTRefPtr<CKzoModelDiagram> inner;
    if (info && palette) {
        std::wstring name = info->m_strCompositeFileName;
        // Composites with this caption are loaded from the Ihl subfolder: a file name of Stage
        // becomes Ihl\Stage. All others use the descriptor's name as it stands.
        if (info->m_strCaption == kIHLComposite)
            name = L"Ihl\\" + name;
        inner = palette->CreateCompositeItemModel(name, m_nInnerModelType, m_pEditorForm);
    }
    if (!inner) {
        SetItem(nullptr);
        ShowCreationFailed();
        return false;
    }
    // Subclasses set up the diagram here, before it is attached and before OnReadComplete runs on
    // it. The inner items are bound only after that, so the container pins are made from a
    // completely read diagram.
    OnInnerModelCreated(*inner);
    SetInnerDiagram(inner.Get());
    inner->OnReadComplete(m_bShowWhenRead, false);
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->UpdateCompositeItemPalettes();
    BindInnerItems();
    // The descriptor needs no null test here, because an inner diagram was only requested when one
    // was present.
    m_guidComposite = info->m_guidComposite;
    UpdatePinInfo();
    return true;
}

bool CKzoCompositeItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    const bool shown = CKzoItemObject::ShowDisplay(bShow, bActivate);
    CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    // The descriptor's use count is the item's, counted when the item manager made it and given
    // back once when it goes; here the instance is counted for its type. Shown again after a
    // read, the instance is still one.
    if (shown && info && !m_pCountedInfo) {
        m_pCountedInfo.reset(info);
        ++CountedInstances()[info];
    }
    return shown;
}

// Only composites with the kIHLComposite caption have their palette entry removed; the flag tells
// the form whether the inner model is a procedure space. The descriptor comes from m_pItem, so the
// item must still be set.
void CKzoCompositeItemObject::RemoveCompositeItem()
{
    CKzoCompItemInfo* info = GetCompItemInfo();
    if (!info || info->m_strCaption != kIHLComposite)
        return;
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->OnRemoveIHLCompositeItem(info, m_nInnerModelType == CKzoModelDiagram::kProcedureSpace);
}

void CKzoCompositeItemObject::RemoveCompItemChildPropPage(CKzoItemObject* pObject)
{
    ForEachPage([pObject](CPropertyPageHolder& holder) {
        if (auto* pPage = dynamic_cast<KzoContainerPropPage*>(holder.GetPage()))
            pPage->RemoveChildPage(pObject);
    });
}

// Takes the composite out of its diagram: an open edit is closed first, then pins and item, then
// the type's count, then the base class and the inner diagram. Repeating the call does not lower
// the count again, because m_pCountedInfo is empty by then.
int CKzoCompositeItemObject::OnRemove()
{
    // An edit still open goes with the composite: its form closes and nothing is applied.
    if (m_pEditingCopy) {
        // This has to come before DropEditingCopy, since CloseOpenComposite walks the editing copy
        // to close nested edits and does nothing without one.
        CloseOpenComposite();
        RemoveListener();
        CancelChangesToCompositeItem();
        DropEditingCopy();
    }
    if (auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get()))
        composite->ClearChildPins();
    // The item gives its use back once, however often it is told it goes.
    if (m_pItem)
        m_pItem->OnRemove();
    if (m_pCountedInfo) {
        // The local reference keeps the descriptor alive as the map key after the member is
        // cleared. If two instances are shown, the first removal leaves 1 and the palette entry
        // stays; the second reaches 0 and removes it.
        const CClassRefPtr<CKzoItemInfo> info = m_pCountedInfo;
        m_pCountedInfo = CClassRefPtr<CKzoItemInfo>();
        auto& counted = CountedInstances();
        auto it = counted.find(info.get());
        if (it != counted.end() && --it->second <= 0) {
            counted.erase(it);
            RemoveCompositeItem();
        }
    }
    const int removed = CKzoItemObject::OnRemove();
    ReleaseInnerDiagram();
    return removed;
}

// --- XML ---

int CKzoCompositeItemObject::WriteAttributes(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer || !m_pItem)
        return 0;
    writer->Attribute(L"Name", m_pItem->GetName().c_str());
    writer->Attribute(L"guid", platform::GuidToString(m_guidComposite).c_str());
    return CKzoItemObject::WriteAttributes(file);
}

int CKzoCompositeItemObject::ReadAttributes(CUIIHLFile& file)
{
    CTXmlReader* reader = file.GetReader();
    if (!reader)
        return 0;
    // Without one, the GUID the descriptor made for this composite stays, else a fresh one.
    const std::optional<GUID> guid = platform::GuidFromString(AttributeOrEmpty(*reader, L"guid"));
    if (guid)
        m_guidComposite = *guid;
    else if (m_guidComposite == GUID{})
        m_guidComposite = platform::NewGuid();
    return CKzoItemObject::ReadAttributes(file);
}

int CKzoCompositeItemObject::WriteSubItems(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer)
        return 0;
    if (m_pInnerDiagram) {
        // The level is raised only while the inner diagram is written and then set back to the
        // saved value, so composites nested inside each add one level of their own.
        const int level = file.GetNestingLevel();
        file.SetNestingLevel(level + 1);
        file.WriteIHLFile(*m_pInnerDiagram);
        file.SetNestingLevel(level);
    }
    // One set of pictures per composite type and document.
    CKzoCompItemInfo* info = GetCompItemInfo();
    // The prefix keeps this mark apart from one made with the bare GUID. If three instances share
    // a GUID, only the first one written carries the pictures.
    if (info && file.MarkGUIDWritten(L"Images" + platform::GuidToString(m_guidComposite)))
        info->WriteImages(writer);
    return 1;
}

// Reads the inner diagram and the pictures from the child elements. After a failure the remaining
// elements are still visited but ignored, and the result is 0.
int CKzoCompositeItemObject::ReadSubItems(CUIIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    bool failed = false;
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (failed)
            return;
        if (name == L"ConfigurationVector") {
            CTRefPtr<CKzoModelDiagram> inner = file.CreateNewModel();
            if (!inner) {
                failed = true;
                return;
            }
            inner->SetModelName(InnerModelName());
            // The inner items keep their ids: they only have to be unique inside.
            const bool renumber = file.IsRenumbering();
            if (file.IsImporting())
                file.SetRenumbering(false);
            // The renumbering setting is put back before the result is tested, so a failed read
            // cannot leave it switched off for the rest of the file. A diagram that was only
            // partly read is emptied and never attached.
            const int read = file.ReadModel(InnerModelName(), *inner);
            file.SetRenumbering(renumber);
            if (!read) {
                inner->ResetContent();
                failed = true;
                return;
            }
            SetInnerDiagram(inner.Get());
        } else if (name == L"Images") {
            if (CKzoCompItemInfo* info = GetCompItemInfo())
                info->ReadImages(&reader);
        }
    });
    return failed ? 0 : 1;
}

// --- Passed to the inner diagram ---

bool CKzoCompositeItemObject::MarkCompositeChildren(bool bFlag)
{
    if (!m_pInnerDiagram)
        return true;
    // The objects are collected with references before any is marked, so a change to the layer
    // during marking cannot upset the walk or destroy an object still to be visited.
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    for (CTTreeNode* node = m_pInnerDiagram->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node))
            objects.emplace_back(object);
    }
    for (const CTRefPtr<CKzoItemObject>& object : objects) {
        object->SetCompositeChild(bFlag);
        object->MarkCompositeChildren(bFlag);
    }
    return true;
}

void CKzoCompositeItemObject::SetDockPanelVisibility(bool bVisible)
{
    if (m_pInnerDiagram)
        m_pInnerDiagram->SetDockPanelVisibility(bVisible);
}

void CKzoCompositeItemObject::GetWatchableChannels(std::list<CKzoPin*>& channels)
{
    if (m_pInnerDiagram)
        m_pInnerDiagram->GetWatchableChannels(channels);
}

// Pairs inner objects with those of the source composite by item id: the inner object with id 7
// gets the source's object with id 7. If the source is not a composite or has no such id, the
// inner object's reference is set to null.
void CKzoCompositeItemObject::SetRefItemObject(CKzoItemObject* pObject)
{
    CKzoItemObject::SetRefItemObject(pObject);
    auto* source = dynamic_cast<CKzoCompositeItemObject*>(pObject);
    CKzoModelDiagram* sourceInner = source ? source->GetInnerDiagram() : nullptr;
    if (!m_pInnerDiagram)
        return;
    for (CTTreeNode* node = m_pInnerDiagram->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (!object)
            continue;
        CKzoItemObject* match = nullptr;
        if (sourceInner && object->GetItem())
            match = sourceInner->GetItemObject(object->GetItem()->GetId());
        object->SetRefItemObject(match);
    }
}

void CKzoCompositeItemObject::OnReadComplete(bool bFlag1, bool bFlag2)
{
    if (m_pInnerDiagram)
        m_pInnerDiagram->OnReadComplete(bFlag1, bFlag2);
}

void CKzoCompositeItemObject::FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                                              CompositeInstanceMap& instances)
{
    if (m_pInnerDiagram)
        FindAndReplaceCompositeItemGUIDIn(*m_pInnerDiagram, pInfo, guidNew, instances);
}

// Gives every matching composite the new GUID and collects them all under that one key, the first
// found serving as pObject. A match is not searched inside; other objects pass the search on to
// their own children.
void CKzoCompositeItemObject::FindAndReplaceCompositeItemGUIDIn(CKzoModelDiagram& diagram, CKzoCompItemInfo* pInfo,
                                                                const GUID& guidNew, CompositeInstanceMap& instances)
{
    for (CTTreeNode* node = diagram.GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (!object)
            continue;
        auto* composite = dynamic_cast<CKzoCompositeItemObject*>(object);
        if (composite && IsNestedComposite(composite->GetItemType()) && composite->GetCompItemInfo() == pInfo) {
            composite->SetCompositeGUID(guidNew);
            tagSKzoItemObjectInstace& entry = instances[platform::GuidToString(guidNew)];
            if (!entry.pObject)
                entry.pObject = composite;
            entry.lstInstances.push_back(composite);
        } else {
            object->FindAndReplaceCompositeItemGUID(pInfo, guidNew, instances);
        }
    }
}

// Counts matches at all depths but does not look inside a match. The map is added to, not cleared,
// and is grouped by each composite's own GUID: two matches with one GUID and one with another
// return 3 and fill two entries.
int CKzoCompositeItemObject::GetChildCompositeItemCount(CKzoCompItemInfo* pInfo, CompositeInstanceMap& instances)
{
    if (!m_pInnerDiagram)
        return 0;
    int count = 0;
    for (CTTreeNode* node = m_pInnerDiagram->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (!object)
            continue;
        auto* composite = dynamic_cast<CKzoCompositeItemObject*>(object);
        if (composite && IsNestedComposite(composite->GetItemType()) && composite->GetCompItemInfo() == pInfo) {
            ++count;
            tagSKzoItemObjectInstace& entry = instances[platform::GuidToString(composite->GetCompositeGUID())];
            if (!entry.pObject)
                entry.pObject = composite;
            entry.lstInstances.push_back(composite);
        } else {
            count += object->GetChildCompositeItemCount(pInfo, instances);
        }
    }
    return count;
}

void CKzoCompositeItemObject::CloseOpenComposite()
{
    if (!m_pEditingCopy)
        return;
    // Nested edits are closed before this one, and they are looked up in the editing copy, not in
    // the inner diagram.
    for (CTTreeNode* node = m_pEditingCopy->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node))
            object->CloseOpenComposite();
    }
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->CloseOpenComposite(this);
}

// --- Kinds and tools ---

void CKzoMSConfCompObject::OnInnerModelCreated(CKzoModelDiagram& diagram)
{
    diagram.SetPaletteGroup(L"workbench");
    diagram.SetPaletteName(L"microscopeconf");
}

CTDObjectTool* CKzoCompositeItemObject::CreateObjectTool() const
{
    return MakeComposite<CKzoCompositeItemObjectTool>();
}

CTDObjectTool* CKzoMSConfCompObject::CreateObjectTool() const
{
    return MakeComposite<CKzoMSConfCompObjectTool>();
}

// Picks the object class from the descriptor's type; a missing descriptor gives the general
// composite. CreateObject calls this, so a subclass changes what is made by overriding it alone.
CKzoItemObject* CKzoCompositeItemObjectTool::NewItemObject() const
{
    const CKzoItemInfo* info = GetItemInfo();
    if (info && info->m_eItemType == kItemActionComposite)
        return MakeComposite<CKzoActionCompositeItemObject>();
    return MakeComposite<CKzoCompositeItemObject>();
}

CKzoItemObject* CKzoMSConfCompObjectTool::NewItemObject() const
{
    return MakeComposite<CKzoMSConfCompObject>();
}

CTDObject* CKzoCompositeItemObjectTool::CreateObject(void* context)
{
    auto* diagram = dynamic_cast<CKzoModelDiagram*>(GetModelDiagram());
    CKzoItemInfo* info = GetItemInfo();
    if (!diagram || !info)
        return nullptr;
    // The object is owned here until it is complete, so each early return destroys it. A failed
    // allocation also ends at the null test below, and on success ownership passes to the caller.
    std::unique_ptr<CKzoItemObject> made(NewItemObject());
    auto* object = dynamic_cast<CKzoCompositeItemObject*>(made.get());
    if (!object)
        return nullptr;
    // These settings must be in place before CreateItem, which uses the inner model type and the
    // editor form to load the inner diagram.
    object->SetConfigVector(m_pConfigVector);
    object->SetInnerModelType(m_nInnerModelType);
    object->SetEditorForm(m_pEditorForm);
    if (!object->CreateItem(diagram->PeekNextUID(), info, static_cast<CWnd*>(context)))
        return nullptr;
    // The id is only peeked at for CreateItem and taken once that has succeeded. If the next id is
    // 12 and creation fails, 12 is still free for the next object.
    diagram->GetNextUID();
    return made.release();
}

}  // namespace App
