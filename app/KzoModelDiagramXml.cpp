// The model diagram's element of an IHL document: its attributes, the user-defined descriptors,
// the items and the connectors, written and read; its copy through a memory document, the place
// of a detached form, and the pictures of the whole diagram.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/ImageData.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "platform/LastError.h"
#include "yod/ExecutionManager.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/Wnd.h"

namespace App {

namespace {

// Files from 2.6 on store a procedure-space composite's pins in the order they are shown.
constexpr int32_t kVersionCompositePinLayout = 2006;
// The thread's last error when an item cannot be made (not supported).
constexpr uint32_t kErrorNotSupported = 50;
// Width and height, in pixels, of the picture stored with a hardware space.
constexpr int kThumbNailSize = 64;

// The types for which ReadItemElement looks up or creates a composite descriptor and then
// completes the inner diagram through ReadCompositeItem.
bool IsReadCompositeType(EKzoItemType type)
{
    return type == kItemActionComposite || type == kItemHWComposite || type == kItemMicroscopeConfigurator;
}

// The stored pin id of a file older than 1.2 counted outputs from 0 after the inputs.
int32_t OldStartPinID(int32_t nStored, int32_t nLastInPinID)
{
    // Ids from 1000 up already have the present form. With a last input id of 2, the stored output
    // 3 becomes 999 - 2 + 3 = 1000, the first output id.
    if (nStored >= 1000)
        return nStored;
    // Computed in 64 bits and clamped, since both values can come from a damaged file and their
    // sum could overflow 32 bits.
    const int64_t corrected = int64_t{999} - nLastInPinID + nStored;
    return static_cast<int32_t>(std::clamp<int64_t>(corrected, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Converting a double beyond the range of float is undefined, so infinities, NaN and anything
// larger than 1e30 in size become 0.
float Offset(double value)
{
    return std::isfinite(value) && std::fabs(value) <= 1e30 ? static_cast<float>(value) : 0.0f;
}

// The GUID text of a file in the form the palettes key user-defined descriptors by; empty when
// it is not a GUID.
std::wstring NormalisedGuid(const std::wstring& text)
{
    const std::optional<GUID> guid = platform::GuidFromString(text);
    return guid ? platform::GuidToString(*guid) : std::wstring();
}

}  // namespace

CLItemProfile* CKzoModelDiagram::GetPalette() const
{
    return CLWorkspaces::Instance()->GetPalette(m_strPalette.empty() ? CLWorkspaces::kDefaultPalette : m_strPalette);
}

// Finds the objects read since the maps were last cleared, by the id they have in this diagram.
// For pasted items that is the id after renumbering, so callers pass ids through TranslateID
// first.
CKzoItemObject* CKzoModelDiagram::GetReadItemObject(int32_t nItemID) const
{
    const auto it = m_mapItemObjects.find(nItemID);
    return it == m_mapItemObjects.end() ? nullptr : it->second;
}

// An id without an entry comes back unchanged.
int32_t CKzoModelDiagram::TranslateID(int32_t nItemID) const
{
    const auto it = m_mapIdTranslation.find(nItemID);
    return it == m_mapIdTranslation.end() ? nItemID : it->second;
}

// Closes a read: the next free id is set past the largest id read, and the lookup maps are
// emptied. After this GetReadItemObject finds nothing, so it must come after the connectors have
// been read.
void CKzoModelDiagram::UpdateUID()
{
    if (!m_mapItemObjects.empty()) {
        const int32_t largest = m_mapItemObjects.rbegin()->first;
        // Stays at the largest value instead of wrapping to a negative id.
        m_nNextUID = largest < INT32_MAX ? largest + 1 : INT32_MAX;
    }
    m_mapItemObjects.clear();
    m_mapIdTranslation.clear();
}

// --- Writing ---

int CKzoModelDiagram::Write(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer)
        return 0;
    writer->StartTag(m_strModelName.c_str());
    // Has to run while the start tag is still open, before CloseStartTag.
    WriteAttributes(file);
    writer->CloseStartTag(0);
    if (m_nType == kHardwareSpace)
        WriteThumbNail(file);
    const bool hasItems = GetBlockLayer().GetFirstChild() != nullptr;
    // A diagram without blocks writes neither items nor connectors, since a connector needs an
    // item at both ends.
    if (hasItems) {
        writer->Tag(L"UserDefined_ItemInfo");
        WriteUserDefinedItemInfos(file);
        writer->EndTag();
        writer->Tag(L"Items");
        for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
            if (auto* object = dynamic_cast<CKzoItemObject*>(node))
                object->Write(file);
        }
        writer->EndTag();
        if (GetConnectorLayer().GetFirstChild()) {
            writer->Tag(L"Connectors");
            for (CTTreeNode* node = GetConnectorLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
                if (auto* connector = dynamic_cast<CKzoConnectorObject*>(node))
                    connector->Write(file);
            }
            writer->EndTag();
        }
    }
    writer->EndTag();
    return 1;
}

void CKzoModelDiagram::WriteAttributes(CUIIHLFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.INTAttribute(L"Id", m_nId);
    writer.Attribute(L"ModelName", m_strTitle.c_str());
    if (m_nType == kProcedureSpace) {
        writer.Attribute(L"ProcedureType", m_strCategory.c_str());
        writer.BoolAttribute(L"Open", m_bOpen);
        writer.BOOLAttribute(L"CompileOnInitialize", m_bCompileOnInitialize);
    }
    writer.Attribute(L"palettename", m_strPalette.c_str());
    writer.Attribute(L"guid", platform::GuidToString(m_guid).c_str());
    // The inner diagram of a composite writes no window state, and neither does a diagram without
    // a form. The bounds follow only for a detached form; ReadAttributes likewise looks for them
    // when Detached is not 0.
    if (!m_pOwnerComposite && m_pEditorForm) {
        const int detached = m_pEditorForm->GetDetached();
        writer.INTAttribute(L"Detached", detached);
        if (detached != 0) {
            const QRect bounds = m_pEditorForm->GetBounds();
            writer.INTAttribute(L"Left", bounds.left());
            writer.INTAttribute(L"Top", bounds.top());
            writer.INTAttribute(L"Width", bounds.width());
            writer.INTAttribute(L"Height", bounds.height());
        }
    }
    if (!m_strDescription.empty())
        writer.AttributeUrlEncoded(L"Description", m_strDescription.c_str());
}

// Writes the descriptors that items refer to by GUID, so that a reader which lacks them can add
// them to its user-defined palette.
void CKzoModelDiagram::WriteUserDefinedItemInfos(CUIIHLFile& file)
{
    const auto writeOnce = [&file](CKzoItem* item) {
        CKzoItemInfo* info = item ? item->GetItemInfo() : nullptr;
        if (!info || !info->HasUserDefinedHWItemGUID())
            return;
        // MarkGUIDWritten keeps the record for the whole file, so a descriptor used by several
        // items, or by several diagrams in the same file, is written once.
        if (file.MarkGUIDWritten(platform::GuidToString(info->GetUserDefinedHWItemGUID())))
            info->Write(file.GetWriter());
    };
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (!object || !object->GetItem())
            continue;
        writeOnce(object->GetItem());
        // Hardware composites keep user-defined items inside.
        if (object->GetItemType() == kItemHWComposite) {
            if (auto* composite = dynamic_cast<CCompositeItem*>(object->GetItem())) {
                for (CKzoItem* item : composite->GetSubKzoItemList())
                    writeOnce(item);
            }
        }
    }
}

void CKzoModelDiagram::WriteThumbNail(CUIIHLFile& file)
{
    // GetThumbNail returns three bytes per pixel, so the picture is converted to 32 bits before
    // its size, stride and pixels are handed on.
    const QImage thumbnail =
        GetThumbNail(GetImage(), kThumbNailSize, kThumbNailSize, qRgb(255, 255, 255)).convertToFormat(QImage::Format_ARGB32);
    BitmapData data;
    data.Width = thumbnail.width();
    data.Height = thumbnail.height();
    data.Stride = static_cast<int>(thumbnail.bytesPerLine());
    // Points into the pixels of the thumbnail without copying them, so the thumbnail must stay
    // alive and unchanged until image.Write is done.
    data.Scan0 = thumbnail.constBits();
    CTXmlWriter& writer = *file.GetWriter();
    writer.Tag(L"ThumbNailImage");
    CTImageData image;
    image.Write(&writer, &data);
    writer.EndTag();
}

// --- Reading ---

int CKzoModelDiagram::Read(CUIIHLFile& file, CKzoItemObject* pParent)
{
    if (!file.GetReader())
        return 0;
    // While importing, the document's attributes are left aside, so this diagram keeps its own id,
    // title, GUID and palette and gains just the items and connectors.
    if (!file.IsImporting())
        ReadAttributes(file);
    m_nFileVersion = file.GetVersion();
    // Composites can cause another diagram to be read from within this read, so the previous
    // reading model is remembered and put back afterwards, also when reading fails.
    CKzoModelDiagram* const reading = file.GetReadingModel();
    file.SetReadingModel(this);
    const int result = ReadChildren(file, pParent);
    file.SetReadingModel(reading);
    return result;
}

int CKzoModelDiagram::Read(CUIIHLFile& file)
{
    return Read(file, nullptr);
}

// Takes over the attributes and fills the gaps: a missing category becomes General, a missing
// title or palette group gets the default of the space, and a missing or malformed GUID is
// replaced by a new one. m_nType must be set beforehand, because it decides which attributes are
// read.
void CKzoModelDiagram::ReadAttributes(CUIIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    std::wstring description;
    reader.GetAttributeUrlDecoded(L"Description", description);
    // An empty description leaves the present one as it is.
    if (!description.empty())
        m_strDescription = description;
    m_nId = reader.GetINTAttribute(L"Id", m_nId);
    m_strTitle = AttributeOrEmpty(reader, L"ModelName");
    if (m_nType == kProcedureSpace) {
        m_strCategory = AttributeOrEmpty(reader, L"ProcedureType");
        if (m_strCategory.empty())
            m_strCategory = L"General";
        // Makes the category known to the execution manager, so a type met first in this file is
        // registered there too.
        IExecutionManager::GetInstance()->UpdateProcedureType(m_strCategory);
        m_bOpen = reader.GetBoolAttribute(L"Open", false);
        m_bCompileOnInitialize = reader.GetBOOLAttribute(L"CompileOnInitialize", 1) != 0 ? 1 : 0;
    } else {
        m_bOpen = true;
    }
    const std::optional<GUID> guid = platform::GuidFromString(AttributeOrEmpty(reader, L"guid"));
    m_guid = guid ? *guid : platform::NewGuid();
    m_strPalette = AttributeOrEmpty(reader, L"palettename");
    if (m_strPalette.empty())
        m_strPalette = CLWorkspaces::kDefaultPalette;
    const wchar_t* const spaceDefault = m_nType == kProcedureSpace ? L"ProcedureSpace" : L"WorkBench";
    m_strPaletteGroup = AttributeOrEmpty(reader, L"palettegroup");
    if (m_strPaletteGroup.empty())
        m_strPaletteGroup = spaceDefault;
    if (m_strTitle.empty())
        m_strTitle = spaceDefault;
    m_nDetached = reader.GetINTAttribute(L"Detached", 0);
    // An earlier placement is dropped even when this document has none. A new one is kept until
    // SetWindowState can apply it to a form.
    m_windowPlacement.reset();
    if (m_nDetached != 0) {
        m_windowPlacement = SWindowPlacement{m_nDetached, reader.GetINTAttribute(L"Left", 0),
                                             reader.GetINTAttribute(L"Top", 0), reader.GetINTAttribute(L"Width", 0),
                                             reader.GetINTAttribute(L"Height", 0)};
    }
}

// Reads items as they come but merely remembers where the connectors are. Connectors are resolved
// through the map of items read, so they have to wait until the last item is in.
int CKzoModelDiagram::ReadChildren(CUIIHLFile& file, CKzoItemObject* pParent)
{
    CTXmlReader& reader = *file.GetReader();
    void* itemsNode = nullptr;
    void* connectorsNode = nullptr;
    bool failed = false;
    VisitChildElements(reader, [&](const std::wstring& name) {
        // The visit cannot be broken off from inside, so after a failure the remaining elements
        // are stepped over.
        if (failed)
            return;
        if (name == L"UserDefined_ItemInfo") {
            ReadUserDefinedItemInfos(file);
        } else if (name == L"Items") {
            itemsNode = reader.GetCurrentNode();
            VisitChildElements(reader, [&](const std::wstring&) {
                // Elements that ReadItem skips on purpose return 1 and do not end the read; 0
                // stops the document.
                if (!failed && !(pParent ? ReadItem(file, pParent) : ReadItem(file)))
                    failed = true;
            });
        } else if (name == L"Connectors") {
            connectorsNode = reader.GetCurrentNode();
        }
    });
    if (failed)
        return 0;
    ReadConnectors(file, itemsNode, connectorsNode);
    if (m_pCanvas && m_pCanvas->GetWindow())
        m_pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
    return 1;
}

int CKzoModelDiagram::ReadUserDefinedItemInfos(CUIIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    CLItemProfile* palette = CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kUserDefinedPalette);
    bool stop = false;
    VisitChildElements(reader, [&](const std::wstring&) {
        if (stop)
            return;
        // An id the manager makes no descriptor for is read into a plain CKzoItemInfo instead.
        CKzoItemInfo* created = CKzoItemManager::CreateItemInfo(reader.GetINTAttribute(L"ID", 0));
        CClassRefPtr<CKzoItemInfo> info(created ? created : new CKzoItemInfo);
        if (!info->Read(&reader)) {
            stop = true;
            return;
        }
        // A descriptor the palette does not take goes with the reference held here.
        if (palette)
            palette->UpdateUserDefinedItemInfoFromIHL(info.get());
    });
    return stop ? 0 : 1;
}

int CKzoModelDiagram::ReadItem(CUIIHLFile& file, CKzoItemObject* pParent)
{
    return ReadItemElement(file, pParent, nullptr);
}

int CKzoModelDiagram::ReadItem(CUIIHLFile& file)
{
    return ReadItemElement(file, nullptr, nullptr);
}

// The variant for items inside a state: the new object goes into the state's own layer and child
// list instead of the diagram's, while its id enters the same maps, so that nested connectors can
// be resolved.
int CKzoModelDiagram::ReadNestedItem(CUIIHLFile& file, CKzoItemObject* pPrevious, CKzoStateItemObject& state)
{
    return ReadItemElement(file, pPrevious, &state);
}

int CKzoModelDiagram::ReadNestedConnector(CUIIHLFile& file, CKzoStateItemObject& state)
{
    return ReadConnectorElement(file, &state);
}

// Reads one item in stages: find the type, find or make the descriptor, create the item and its
// object, insert both, read their contents, then record the id. Returns 1 also for elements that
// are skipped on purpose and 0 on failure. When the contents cannot be read, the insertion is
// undone.
int CKzoModelDiagram::ReadItemElement(CUIIHLFile& file, CKzoItemObject* pParent, CKzoStateItemObject* pState)
{
    CTXmlReader& reader = *file.GetReader();
    std::wstring name;
    reader.GetNodeName(name);
    CLItemProfile* palette = GetPalette();
    EKzoItemType type = 0;
    std::wstring guid;
    std::wstring dockPanel;
    // Old files name the element after the item type; newer ones use Item with a TypeID. The GUID
    // and the dock panel are read from the newer form alone.
    if (file.IsOldVersion()) {
        type = palette ? palette->GetTypeFromName(name) : 0;
    } else {
        if (name != L"Item")
            return 1;
        type = reader.GetINTAttribute(L"TypeID", 0);
        guid = AttributeOrEmpty(reader, L"guid");
        if (!pParent)
            dockPanel = AttributeOrEmpty(reader, L"DockPanelID");
    }
    if (type == kItemObsolete)
        return 1;

    CKzoItemInfo* info = nullptr;
    const bool composite = IsReadCompositeType(type);
    if (composite) {
        // A microscope configurator belongs to its workbench: it is never pasted into another.
        if (file.IsImporting() && type == kItemMicroscopeConfigurator)
            return 0;
        const std::wstring compositeName = AttributeOrEmpty(reader, L"Name");
        const std::optional<GUID> compositeGuid = platform::GuidFromString(guid);
        // Composites are keyed by name and GUID together, so two composites with the same name but
        // different GUIDs stay apart. Without a valid GUID the search is left out and a descriptor
        // is made from the file.
        if (palette && compositeGuid) {
            const std::wstring key = compositeName + CVtUtil::GetStringFromGUID(*compositeGuid);
            info = palette->GetCompositeItemInfoFromName(key.c_str(), type);
        }
        if (!info && palette) {
            info = palette->CreateCompositeItemFromIHLCompositeItem(compositeName, m_nType, file, m_pEditorForm);
            if (auto* made = dynamic_cast<CKzoCompItemInfo*>(info)) {
                made->m_guidComposite = compositeGuid ? *compositeGuid : platform::NewGuid();
                IMainFormCallbacks* form = GetMainFormCallbacks();
                made->m_strCaption = form && form->IsLoadingIHLFile() ? CKzoCompositeItemObject::kIHLComposite
                                                                      : CKzoCompositeItemObject::kLumoComposite;
                // Added to the palette's map so that the descriptor remains available there after
                // this item has been read.
                palette->AddItemInfoToMap(made);
            }
        }
    } else if (!guid.empty()) {
        CLItemProfile* userDefined = CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kUserDefinedPalette);
        const std::wstring key = NormalisedGuid(guid);
        info = userDefined && !key.empty() ? userDefined->GetUserDefinedHWItemInfo(key) : nullptr;
    } else if (palette) {
        info = palette->GetItemInfoFromType(type);
    }
    if (!info)
        return 0;

    int32_t bCustom = 0;
    CKzoPinInfoList inRead;
    CKzoPinInfoList outRead;
    // A procedure-space composite of a file before 2.6 stored its pins in another order.
    const bool applyLayout = !(composite && m_nType == kProcedureSpace && file.GetVersion() < kVersionCompositePinLayout);
    // inRead and outRead receive the pins as the file lists them. ReadCompositeItem needs them
    // again at the end, when the layout could not be applied here.
    info->ReadPinListFromIhdl(file, bCustom, true, applyLayout, inRead, outRead);
    if (bCustom)
        info->m_bCustomPinPosition = 1;

    std::unique_ptr<CKzoItem> item;
    // The item stays null both when the descriptor allows no further instance and when creation
    // fails; the two cases are treated alike.
    if (info->IsNewInstancePossible())
        item = CKzoItemManager::Instance()->CreateItem(info, file.IsCloning());
    if (!item) {
        // A failed paste leaves the existing diagram in place and logs the reason, whereas a
        // failed load empties the diagram.
        if (file.IsImporting())
            KzoInterface::Log(L"Cannot create item, item count exceeds it's maximum count");
        else
            ResetContent();
        // Set after ResetContent, so that nothing done during the reset can overwrite the code the
        // caller is to see.
        platform::SetLastError(kErrorNotSupported);
        return 0;
    }
    CTRefPtr<CKzoItemObject> object = CUIIHLFile::CreateItemObject(type, info);
    if (!object)
        return 0;
    if (!dockPanel.empty()) {
        if (const std::optional<GUID> panel = platform::GuidFromString(dockPanel))
            object->SetDockPanelID(*panel);
    }
    // The plain pointer is taken before the move, because item is null afterwards. The object owns
    // the item from here on, so the pointer is good for as long as the object lives.
    CKzoItem* const kzoItem = item.get();
    object->SetItem(std::move(item));
    if (pState) {
        pState->GetItemLayer().AppendChild(*object);
        pState->AddChildItem(kzoItem);
    } else {
        GetBlockLayer().AppendChild(*object);
        // A new item cannot be in the list yet: no search through it for every item read.
        m_childItems.push_back(kzoItem);
    }
    if (file.IsImporting())
        file.GetReadObjects().push_back(object);

    const int read = pParent ? object->Read(file, pParent) : object->Read(file);
    // Undoes the insertion in the layer, the child list and, for an import, the list of objects
    // read. The local reference in object keeps the object and its item alive while they are being
    // removed.
    if (!read) {
        if (pState) {
            pState->RemoveChildItem(kzoItem);
            pState->GetItemLayer().RemoveChild(*object);
        } else {
            RemoveChildItem(kzoItem);
            GetBlockLayer().RemoveChild(*object);
        }
        if (file.IsImporting())
            file.GetReadObjects().remove_if([&object](const auto& read) { return read.Get() == object.Get(); });
        return 0;
    }
    if (composite) {
        auto* compositeObject = dynamic_cast<CKzoCompositeItemObject*>(object.Get());
        // A composite whose inner diagram cannot be supplied is taken out again in the same way as
        // an item that failed to read.
        if (!compositeObject || !ReadCompositeItem(file, *compositeObject, applyLayout, inRead, outRead)) {
            if (pState) {
                pState->RemoveChildItem(kzoItem);
                pState->GetItemLayer().RemoveChild(*object);
            } else {
                RemoveChildItem(kzoItem);
                GetBlockLayer().RemoveChild(*object);
            }
            if (file.IsImporting())
                file.GetReadObjects().remove_if([&object](const auto& read) { return read.Get() == object.Get(); });
            return 0;
        }
    }
    if (pParent)
        object->SetRefItemObject(pParent);
    // Comes after the composite has been completed, since binding the inner diagram can still
    // change the pins.
    object->UpdatePinInfo();

    const int32_t readID = kzoItem->GetId();
    if (file.IsImporting()) {
        // Items pasted below a parent, or into a renumbering import, get a fresh id; others keep
        // the one they were read with. If id 7 becomes 23, the translation 7 to 23 lets a
        // connector stored with StartItem-Id 7 find the object under 23.
        const int32_t newID = pParent || file.IsRenumbering() ? GetNextUID() : readID;
        kzoItem->SetId(newID);
        m_mapIdTranslation[readID] = newID;
        m_mapItemObjects[newID] = object.Get();
        // Tells the diagram that this id is taken before the next item is read, since that item
        // may ask for a new one.
        UpdateUID(newID);
        // Follows the change of id, so the condition is checked with the id it will keep.
        if (type == kItemCondition)
            object->ValidateMonitorChannelReferenced();
        // Pasted items end up selected when the diagram has a canvas with a selection tool.
        if (CTDSelectionTool* selection = m_pCanvas ? m_pCanvas->GetSelectionTool() : nullptr)
            selection->AddObjectSelection(object.Get(), 1);
        file.SetLastReadObject(object.Get());
    } else {
        m_mapItemObjects[readID] = object.Get();
        UpdateUID(readID);
    }
    return 1;
}

// Resolves connectors in two passes, first the diagram's own and then those stored inside state
// and loop items. The reader is moved to remembered nodes for this and is put back on its starting
// node at the end.
int CKzoModelDiagram::ReadConnectors(CUIIHLFile& file, void* pItemsNode, void* pConnectorsNode)
{
    CTXmlReader& reader = *file.GetReader();
    void* const current = reader.GetCurrentNode();
    if (pConnectorsNode) {
        reader.SetCurrentNode(pConnectorsNode);
        // A connector that does not resolve is skipped; the others are read.
        VisitChildElements(reader, [&](const std::wstring&) { ReadConnector(file); });
    }
    if (pItemsNode) {
        reader.SetCurrentNode(pItemsNode);
        VisitChildElements(reader, [&](const std::wstring& name) {
            if (name != L"Item")
                return;
            const EKzoItemType type = reader.GetINTAttribute(L"TypeID", 0);
            if (type != kItemState && type != kItemLoop)
                return;
            int32_t id = reader.GetINTAttribute(L"Id", 0);
            // The file still holds the id from before renumbering, while the map knows the object
            // by its new one.
            if (file.IsImporting())
                id = TranslateID(id);
            if (auto* state = dynamic_cast<CKzoStateItemObject*>(GetReadItemObject(id)))
                state->ReadConnectors(file);
            else
                KzoInterface::Log(L"Object Read Faild");
        });
    }
    reader.SetCurrentNode(current);
    return 1;
}

int CKzoModelDiagram::ReadConnector(CUIIHLFile& file)
{
    return ReadConnectorElement(file, nullptr);
}

// Rebuilds one connector: resolves both ends, checks the connection, joins the items in the model
// and then adds the visible object. Returns 0 when an end cannot be resolved or a valid connection
// cannot be made, and 1 when the connector was added or left out on purpose.
int CKzoModelDiagram::ReadConnectorElement(CUIIHLFile& file, CKzoStateItemObject* pState)
{
    CTXmlReader& reader = *file.GetReader();
    std::wstring name;
    reader.GetNodeName(name);
    if (name != L"Connector")
        return 1;
    int32_t startID = reader.GetINTAttribute(L"StartItem-Id", -1);
    int32_t startPinID = reader.GetINTAttribute(L"StartPin-Id", -1);
    const EKzoPinType startType = reader.GetINTAttribute(L"StartPin-Type", 0);
    int32_t endID = reader.GetINTAttribute(L"EndItem-Id", -1);
    const int32_t endPinID = reader.GetINTAttribute(L"EndPin-Id", -1);
    const EKzoPinType endType = reader.GetINTAttribute(L"EndPin-Type", 0);
    const CTPointF startOffset(Offset(reader.GetDoubleAttribute(L"StartCtrl-X", 0.0)),
                               Offset(reader.GetDoubleAttribute(L"StartCtrl-Y", 0.0)));
    const CTPointF endOffset(Offset(reader.GetDoubleAttribute(L"EndCtrl-X", 0.0)),
                             Offset(reader.GetDoubleAttribute(L"EndCtrl-Y", 0.0)));
    // Item ids are translated because a paste may renumber them; pin ids are not, since they count
    // within their own item.
    if (file.IsImporting()) {
        startID = TranslateID(startID);
        endID = TranslateID(endID);
    }
    CKzoItemObject* start = GetReadItemObject(startID);
    CKzoItem* startItem = start ? start->GetItem() : nullptr;
    if (!startItem)
        return 0;
    // The ids of nested items lead the pin search to a pin that belongs to a child of the item at
    // that end.
    std::list<int> startSubIDs;
    std::list<int> endSubIDs;
    CKzoItemObject::ReadChildConnectionItemIDs(file, true, startSubIDs);
    CKzoItemObject::ReadChildConnectionItemIDs(file, false, endSubIDs);
    if (file.IsVersionLessthan_1_2())
        startPinID = OldStartPinID(startPinID, startItem->GetLastInPinID());

    CKzoPin* startPin = startItem->FindOutputPin(file.GetVersion(), startPinID, startType, startSubIDs);
    CTMBlockPin* startPinObject = startPin ? start->GetItemPinFromKzoPin(startPin, false) : nullptr;
    CKzoItemObject* end = GetReadItemObject(endID);
    CKzoItem* endItem = end ? end->GetItem() : nullptr;
    CKzoPin* endPin = endItem ? endItem->FindInputPin(file.GetVersion(), endPinID, endType, endSubIDs) : nullptr;
    CTMBlockPin* endPinObject = endPin ? end->GetItemPinFromKzoPin(endPin, true) : nullptr;
    if (!startPinObject || !endItem)
        return 0;
    // Called before the end pin is checked, so the end item hears of the connection even when no
    // input pin was found for it.
    end->OnReadConnection(file, startItem, startPin, startPinObject, endPin, endPinObject, endType);
    if (!endPin || !endPinObject)
        return 0;

    const int result = ValidateConnection(startItem, startPin, endItem, endPin);
    // A state's connectors lie in a procedure space whatever holds it.
    const int32_t type = pState ? kProcedureSpace : m_nType;
    // Duplicates are dropped in any space. Another failed check drops the connector outside
    // procedure spaces; inside them it is kept and marked as not valid, so the user can still see
    // it.
    if (result == kDuplicateConnection || (result != 0 && type != kProcedureSpace))
        return 1;
    // A refusal counts as an error just for a connection that passed the check. A connector kept
    // despite a failed check is added to the drawing either way.
    if (CKzoItem::ConnectItem(startItem, startPin, endItem, endPin) != 0 && result == 0)
        return 0;
    CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
    connector->SetSource(start, startPinObject);
    connector->SetTarget(end, endPinObject);
    // Both pins have to know the connector before the connections of the two items are validated
    // below.
    startPinObject->AddConnector(connector.Get());
    endPinObject->AddConnector(connector.Get());
    connector->SetStartControlOffset(startOffset);
    connector->SetEndControlOffset(endOffset);
    const bool hardware = type != kProcedureSpace && IsHwConnection(startItem, startPin, endItem, endPin);
    SetConnProperties(type, *connector, result == 0, hardware);
    // A new connector can change the validity of the others at the same items, so the pins on both
    // sides of both ends are checked again.
    for (CKzoItemObject* object : {start, end}) {
        ValidateItemConnections(type, object->GetInPin(), true);
        ValidateItemConnections(type, object->GetOutPin(), false);
    }
    if (pState)
        pState->GetConnectorLayer().AppendChild(*connector);
    else
        GetConnectorLayer().AppendChild(*connector);
    // Runs after the connector is in the state's layer.
    if (pState)
        end->RevalidateActionItem();
    // Collected for the code that started the import, which has no other list of what was added.
    if (file.IsImporting()) {
        file.GetReadConnectors().push_back(connector);
        if (pState)
            pState->OnChildObjectAdded(connector.Get());
    }
    return 1;
}

// Makes a composite complete after its own element has been read. Returns false when there is no
// inner diagram and none can be made, upon which ReadItemElement removes the composite again.
bool CKzoModelDiagram::ReadCompositeItem(CUIIHLFile&, CKzoCompositeItemObject& composite, bool bPinLayoutApplied,
                                         CKzoPinInfoList& inRead, CKzoPinInfoList& outRead)
{
    // A composite without a nested document takes its inner model from the palette's file.
    if (!composite.GetInnerDiagram()) {
        CKzoCompItemInfo* info = composite.GetCompItemInfo();
        CLItemProfile* palette = GetPalette();
        CTRefPtr<CKzoModelDiagram> inner;
        if (info && palette)
            inner = palette->CreateCompositeItemModel(info->m_strCompositeFileName, m_nType, m_pEditorForm);
        if (!inner)
            return false;
        composite.SetInnerDiagram(inner.Get());
    }
    // Binding needs the inner diagram set above, and the pin ids are updated once the inner items
    // are bound.
    composite.BindInnerItems();
    if (auto* item = dynamic_cast<CCompositeItem*>(composite.GetItem()))
        item->UpdateContPinWithIds();
    // For the older pin order: the pins noted while reading the list are applied now that the
    // composite has its inner items.
    if (!bPinLayoutApplied)
        composite.UpdateProcedureCompositePinInfo(inRead, outRead);
    return true;
}

// --- Copies, placement and completion ---

CTRefPtr<CKzoModelDiagram> CKzoModelDiagram::Clone()
{
    CUIIHLFile document;
    // A diagram read from a file is written with that file's version; 0 means that none was read,
    // and the document keeps its own.
    document.SetVersion(m_nFileVersion != 0 ? m_nFileVersion : document.GetVersion());
    document.CreateWriter();
    document.GetWriter()->Open();
    if (!Write(document))
        return {};
    if (!document.ReadBackWritten())
        return {};
    CTRefPtr<CKzoModelDiagram> copy(new CKzoModelDiagram(m_strModelName));
    copy->OnInitialUpdate();
    // Set before reading, because ReadAttributes and ReadItemElement choose by the type of space.
    copy->m_nType = m_nType;
    copy->m_nFileVersion = document.GetVersion();
    copy->m_pEditorForm = m_pEditorForm;
    // Passed to CreateItem for the items of the copy, so it has to be set before Read.
    document.SetCloning(true);
    if (!copy->Read(document, nullptr))
        return {};
    copy->SetModelName(m_strModelName);
    copy->m_nType = m_nType;
    copy->m_pOwnerComposite = m_pOwnerComposite;
    copy->m_strReserved = m_strReserved;
    // Ends the read of the copy: its next id lies past the largest one copied, and the lookup maps
    // are released.
    copy->UpdateUID();
    return copy;
}

void CKzoModelDiagram::SetWindowState()
{
    // The record waits for the form.
    if (!m_windowPlacement || !m_pEditorForm)
        return;
    const SWindowPlacement placement = *m_windowPlacement;
    // Cleared before the form is touched, so that a stored placement is applied once and later
    // calls leave the form where the user has put it.
    m_windowPlacement.reset();
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->DetachChildForm(m_pEditorForm);
    const QRect current = m_pEditorForm->GetBounds();
    // A size of 1 or less cannot be reached with the mouse: the form keeps its own.
    const int width = placement.nWidth > 1 ? placement.nWidth : current.width();
    const int height = placement.nHeight > 1 ? placement.nHeight : current.height();
    // Negative positions are moved to 0 before the comparison with the desktop.
    QRect bounds(std::max(placement.nLeft, 0), std::max(placement.nTop, 0), std::max(width, 1), std::max(height, 1));
    // A place from another desktop, or a made-up one, is moved onto this one.
    QScreen* screen = nullptr;
    if (QWidget* widget = m_pEditorForm->GetWidget())
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desktop = screen->availableGeometry();
        // A form that overlaps the desktop even partly stays where it is.
        if (!desktop.isEmpty() && !desktop.intersects(bounds)) {
            // The size is cut first because clamp needs a lower bound that is not above the upper
            // one. On a desktop with left 0 and width 1920, a form 800 wide at 3000 moves to 1919
            // - 800 + 1 = 1120.
            bounds.setSize(bounds.size().boundedTo(desktop.size()));
            bounds.moveLeft(std::clamp(bounds.left(), desktop.left(), desktop.right() - bounds.width() + 1));
            bounds.moveTop(std::clamp(bounds.top(), desktop.top(), desktop.bottom() - bounds.height() + 1));
        }
    }
    m_pEditorForm->SetPlacement(bounds);
}

// To be called when the document has been read completely. The window is placed last, after the
// item objects have dealt with their displays.
void CKzoModelDiagram::OnReadComplete(bool bFlag1, bool bFlag2)
{
    ForEachItemObject([bFlag1, bFlag2](CKzoItemObject& object) {
        object.ShowDisplay(true, false);
        object.OnReadComplete(bFlag1, bFlag2);
    });
    SetWindowState();
}

// --- Pictures ---

QImage CKzoModelDiagram::GetImage()
{
    const CTRectF bounds = GetRect();
    // The picture only serves small previews: a diagram spread wider than this is drawn smaller.
    constexpr double kLargestSide = 2048.0;
    // Sizes below 1 and values that are not finite become 1, so an empty diagram still gives an
    // image that can be painted on.
    const double width = std::isfinite(bounds.Width) ? std::max(static_cast<double>(bounds.Width), 1.0) : 1.0;
    const double height = std::isfinite(bounds.Height) ? std::max(static_cast<double>(bounds.Height), 1.0) : 1.0;
    // Diagrams are shrunk but not enlarged: 4096 by 1024 gives a scale of 0.5 and an image of 2048
    // by 512.
    const double scale = std::min(1.0, kLargestSide / std::max(width, height));
    // Drawn in the painter's own format: nothing converted on the way.
    QImage image(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter applies the later call first: a point is moved so that the diagram starts at the
    // origin and is then scaled.
    painter.scale(scale, scale);
    painter.translate(-static_cast<double>(bounds.X), -static_cast<double>(bounds.Y));
    // Connectors are drawn first, so the blocks lie on top of their ends.
    GetConnectorLayer().Draw(painter);
    GetBlockLayer().Draw(painter);
    return image;
}

// Fits the image into the given size without distorting it, centres it on white and draws a frame
// of one pixel. A null image gives just the white area with its frame.
QImage CKzoModelDiagram::GetThumbNail(const QImage& image, int nWidth, int nHeight, QRgb border)
{
    QImage thumbnail(std::max(nWidth, 1), std::max(nHeight, 1), QImage::Format_RGB32);
    thumbnail.fill(Qt::white);
    if (!image.isNull()) {
        // An image of 2048 by 512 in a 64 by 64 thumbnail becomes 64 by 16 and starts at (64 - 16)
        // / 2 = 24 from the top.
        const QSize fitted = image.size().scaled(thumbnail.size(), Qt::KeepAspectRatio);
        const QRect target((thumbnail.width() - fitted.width()) / 2, (thumbnail.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        // Lives in this block so that it has ended before the second painter starts; an image
        // takes one active painter at a time.
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    QPainter frame(&thumbnail);
    frame.setPen(QColor::fromRgb(border));
    // Qt draws the outline of a rectangle one pixel beyond its width and height, so 63 puts the
    // right and bottom lines on the last pixels of a 64 pixel image.
    frame.drawRect(0, 0, thumbnail.width() - 1, thumbnail.height() - 1);
    // Painting is finished explicitly before the image is converted and returned.
    frame.end();
    return thumbnail.convertToFormat(QImage::Format_RGB888);
}

}  // namespace App
