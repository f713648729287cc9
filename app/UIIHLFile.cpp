/*
 * Writes and reads the configuration document: one workbench model, the procedure models, the
 * layout, the channel displays and the program's preferences. Reading takes two passes:
 * ReadIHLFile builds the models and leaves the reader open, then OnReadComplete finishes them and
 * applies the layout from that same reader. While a model is read, m_pReadingModel points to it,
 * so that item lookups by id search the right model. The shared reader, writer and current version
 * are state that nested reads must put back. The remaining methods create item objects and handle
 * a single model nested in another document.
 */
#include "app/UIIHLFile.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoDACItemObject.h"
#include "app/KzoConditionItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoHWWatcherItemObject.h"
#include "app/KzoHardwareItemObject.h"
#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoChartDisplayItemObject.h"
#include "app/KzoMessageItemObject.h"
#include "app/KzoMonitorItemObject.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoTracelDisplayItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoStateItemKinds.h"
#include "app/KzoStateItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/ChannelDisplay.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "app/LumoPersistence.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/SubKzoItem.h"
#include "ovik/ImageData.h"
#include "platform/LastError.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Turns a failed allocation into a null pointer; an exception of another kind thrown by a
// constructor still passes to the caller.
template <class T>
CTRefPtr<CKzoItemObject> Make()
{
    try {
        return CTRefPtr<CKzoItemObject>(new T);
    } catch (const std::bad_alloc&) {
        return CTRefPtr<CKzoItemObject>();
    }
}

// The write failed: the file could not be made or not be completed.
constexpr uint32_t kErrorWriteFault = 29;

// The procedure item types, searched in the model being read.
bool IsProcedureType(EKzoItemType eType)
{
    return eType >= 3582 && eType <= 7926;
}

// A missing attribute, or text that is no GUID, gives the all-zero GUID instead of an error.
GUID GuidAttribute(CTXmlReader& reader, const wchar_t* name)
{
    return platform::GuidFromString(AttributeOrEmpty(reader, name)).value_or(GUID{});
}

// Walks the list depth first. The match of the id is returned; the first item of the type is
// kept in the fall-back. True ends the search.
bool FindItem(const std::list<CKzoItem*>& items, int nItemID, EKzoItemType eType, bool bInComposite,
              int nParentCompID, bool bKeepSearchingPastLoops, CKzoItem*& pFound, CKzoItem*& pFallback)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const EKzoItemType eItemType = pItem->GetType();
        // The type -1 stands for every type. No fall-back is kept for it, so such a search finds
        // the exact id or nothing.
        if (eItemType == eType || eType == static_cast<EKzoItemType>(-1)) {
            // Taken before the id and the owner are checked, so the fall-back may have another id
            // and, in a search within a composite, may lie outside that composite.
            if (pFallback == nullptr && eType != static_cast<EKzoItemType>(-1))
                pFallback = pItem;
            bool bOwner = true;
            // Ids can repeat between composites. With nParentCompID 12, an item 5 whose parent
            // composite is 14 is passed over, and so is an item 5 without a parent composite.
            if (bInComposite) {
                const CKzoItem* pOwner = pItem->GetParentCompositeItem();
                bOwner = pOwner != nullptr && pOwner->GetId() == nParentCompID;
            }
            if (pItem->GetId() == nItemID && bOwner) {
                pFound = pItem;
                // With the flag set, a matching loop is noted but the search goes on, and a later
                // match replaces it. The function can therefore return false with pFound set, so
                // callers must look at pFound and not at the result.
                if (eItemType != kItemLoop || !bKeepSearchingPastLoops)
                    return true;
            }
        }
        const std::list<CKzoItem*>* pChildren = nullptr;
        // States and loops keep their children in the action list; other items are entered only
        // when they are composites. The type test comes first, so a state or loop never reaches
        // the composite branch.
        if (eItemType == kItemState || eItemType == kItemLoop)
            pChildren = pItem->GetActionChildList();
        else if (auto* pSub = dynamic_cast<CSubKzoItem*>(pItem); pSub != nullptr && pItem->IsCompositeItem())
            pChildren = &pSub->GetSubKzoItemList();
        if (pChildren && FindItem(*pChildren, nItemID, eType, bInComposite, nParentCompID, bKeepSearchingPastLoops,
                                  pFound, pFallback))
            return true;
        // Embedded items are a list apart from the children and are searched after them. The list
        // is held in a local because the recursive call works on a reference to it.
        if (pItem->HaveEmbeddedItems()) {
            const std::list<CKzoItem*> embedded = pItem->EmbeddedItems();
            if (FindItem(embedded, nItemID, eType, bInComposite, nParentCompID, bKeepSearchingPastLoops, pFound,
                         pFallback))
                return true;
        }
    }
    return false;
}

// "%d"; 0 when the text is no number.
int IntAttribute(CTXmlReader& reader, const wchar_t* name)
{
    const std::wstring text = AttributeOrEmpty(reader, name);
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // Only text without leading digits counts as no number: "12 px" gives 12, "px" gives 0. A
    // caller cannot tell a stored 0 from a missing attribute.
    if (end == text.c_str() || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int>(value);
}

// Without a main form nothing counts as open, so GUIDs read from a file are then kept as they are.
bool IsGuidOpen(const GUID& guid)
{
    const IMainFormCallbacks* pForm = GetMainFormCallbacks();
    return pForm != nullptr && pForm->IsProcedureGUIDOpen(guid);
}

}  // namespace

CUIIHLFile::CUIIHLFile() = default;

CUIIHLFile::~CUIIHLFile()
{
    // The models are still held here; the members release their references only after this body
    // has run.
    if (m_pWorkbench)
        m_pWorkbench->UpdateUID();
    for (const CTRefPtr<CKzoModelDiagram>& model : m_lstProcedures)
        model->UpdateUID();
}

int CUIIHLFile::WriteIHLFile(const std::wstring& strPath, bool bWriteModel, bool bPersistence)
{
    CreateWriter();
    CTXmlWriter* writer = GetWriter();
    // A document left open by an earlier use of the writer is dropped, so that this one starts
    // from an empty state.
    if (writer->IsOpen())
        writer->Abandon();
    // Plain pointers are enough: m_pWorkbench and m_lstProcedures hold the references until the
    // flags are cleared below.
    std::vector<CKzoModelDiagram*> written;
    try {
        if (!writer->Open(strPath.c_str())) {
            writer->Abandon();
            platform::SetLastError(kErrorWriteFault);
            return static_cast<int>(kErrorWriteFault);
        }
        BeginWrite(true);
        if (bWriteModel) {
            WriteIHLProperties();
            // Ids are given anew on each save, in document order. With a workbench and two
            // procedures they are 0, 1 and 2; without a workbench the procedures get 0 and 1.
            // SaveLayout runs after this, so the layout is written with the new ids already set.
            int32_t nIndex = 0;
            if (m_pWorkbench) {
                m_pWorkbench->SetId(nIndex++);
                m_pWorkbench->Write(*this);
                written.push_back(m_pWorkbench.Get());
            }
            for (const CTRefPtr<CKzoModelDiagram>& model : m_lstProcedures) {
                model->SetId(nIndex++);
                model->Write(*this);
                written.push_back(model.Get());
            }
            SaveLayout();
            // Without measure items the manager writes nothing; the element still keeps its place.
            if (CChannelDisplay::Instance()->Write(*this) == 0) {
                writer->Tag(L"Channel-Displays");
                writer->EndTag();
            }
        }
        if (bPersistence) {
            // The path is kept only when the model is not in the same document.
            CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
            application.m_bStoreIHLPath = bWriteModel ? 0 : 1;
            application.WriteXml(*writer);
            CLumoOrqPersistence::GetInstance().WriteXml(*writer);
        }
        // The record of written GUIDs belongs to one document. It is emptied on success and in the
        // handler below, so that it does not carry over into the next save.
        ClearWrittenGUIDs();
        // Ends the ConfigurationVector element that BeginWrite left open.
        writer->EndTag();
    } catch (const wchar_t*) {
        ClearWrittenGUIDs();
        writer->Abandon();
        platform::SetLastError(kErrorWriteFault);
        return static_cast<int>(kErrorWriteFault);
    }
    // Only a committed file clears the modified flags: a failed save keeps the work to save.
    if (writer->IsFailed() || writer->Close() == 0) {
        writer->Abandon();
        platform::SetLastError(kErrorWriteFault);
        return static_cast<int>(kErrorWriteFault);
    }
    // When only preferences are written the list is empty, and the models stay marked as modified.
    for (CKzoModelDiagram* model : written)
        model->SetModified(0);
    return 0;
}

// Writes the root element's start and leaves the element open; the caller adds the content and
// must end it with EndTag.
void CUIIHLFile::BeginWrite(bool bDeclaration)
{
    CTXmlWriter* writer = GetWriter();
    if (bDeclaration)
        writer->WriteXMLStartTag(L"1.0", 1);
    // Filled only when empty, so a document that was read and is saved again keeps the build
    // version it came with.
    if (m_strBuildVersion.empty())
        m_strBuildVersion = CILUtility::GetVersionString();
    writer->StartTag(L"ConfigurationVector");
    writer->Attribute(L"Version", kVersion);
    writer->Attribute(L"BuildVersion", m_strBuildVersion.c_str());
    writer->Attribute(L"guid", platform::GuidToString(m_guidExperiment).c_str());
    writer->CloseStartTag(0);
}

void CUIIHLFile::WriteIHLProperties()
{
    CTXmlWriter* writer = GetWriter();
    const auto guid = [writer](const wchar_t* name, const GUID& value) {
        writer->Attribute(name, platform::GuidToString(value).c_str());
    };
    writer->StartTag(L"Properties");
    guid(L"PreInitProcedure", m_properties.guidPreInitProcedure);
    guid(L"ShutDownProcedure", m_properties.guidShutDownProcedure);
    guid(L"SelectedProcedure", m_properties.guidSelectedProcedure);
    guid(L"SelectedDashboard", m_properties.guidSelectedDashboard);
    guid(L"ModeProcedure", m_properties.guidModeProcedure);
    writer->Attribute(L"SelectedView", std::to_wstring(m_properties.nSelectedView).c_str());
    // Peek may give null, unlike the Instance calls elsewhere, whose result is used unchecked;
    // MPION is then written as false.
    const CChannelDisplay* pDisplays = CChannelDisplay::Peek();
    writer->BOOLAttribute(L"MPION", pDisplays != nullptr && pDisplays->GetMultiPass() != 0);
    // The argument 1 completes the element here, as it has no children; the root uses 0 and needs
    // an EndTag later.
    writer->CloseStartTag(1);
}

// Writes the part that ReadLayout reads back. Each Tag is matched by an EndTag in reverse order:
// the last two close DisplayItemLayout and then Layout, while the editor form writes its part
// directly under Layout.
void CUIIHLFile::SaveLayout()
{
    CTXmlWriter* writer = GetWriter();
    writer->Tag(L"Layout");
    writer->Tag(L"ActionSpaceLayout");
    for (const CTRefPtr<CKzoModelDiagram>& model : m_lstProcedures)
        model->WritePSLayout(*this);
    writer->EndTag();
    if (m_pEditorForm)
        m_pEditorForm->WriteLayoutXml(*this);
    writer->Tag(L"DisplayItemLayout");
    if (m_pWorkbench)
        m_pWorkbench->WriteDisplayItemLayoutXml(*this);
    writer->EndTag();
    writer->EndTag();
}

// Sorts a model by its name, not by the element it was read from. There is one workbench, so a
// second HardwareSpace model replaces the first; procedures keep the order in which they were
// added.
void CUIIHLFile::AddModel(const CTRefPtr<CKzoModelDiagram>& model)
{
    if (!model)
        return;
    if (model->GetModelName() == L"HardwareSpace")
        m_pWorkbench = model;
    else
        m_lstProcedures.push_back(model);
}

BOOL CUIIHLFile::ReadIHLFile(const std::wstring& strPath)
{
    CreateReader();
    CTXmlReader* reader = GetReader();
    if (!reader->Open(strPath.c_str()))
        return FALSE;
    SetName(strPath);
    // An empty document counts as read: the result is TRUE and no model is added.
    if (!reader->SetFirstChild())
        return TRUE;
    // Steps over nodes ahead of the root, such as a comment, since ReadModel expects to stand on
    // an element.
    while (reader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!reader->Next())
            return TRUE;
    }
    // The list serves only the clean-up inside ReadModel; models that were read stay alive through
    // AddModel.
    std::list<CTRefPtr<CKzoModelDiagram>> models;
    return ReadModel(models);
}

BOOL CUIIHLFile::ReadModel(std::list<CTRefPtr<CKzoModelDiagram>>& models)
{
    CTXmlReader* reader = GetReader();
    if (!reader)
        return FALSE;
    std::wstring name;
    reader->GetNodeName(name);
    // A document with another root is no error: nothing is taken from it and the result is still
    // TRUE, so TRUE alone does not prove that a model was read.
    if (name != L"ConfigurationVector")
        return TRUE;
    const int32_t version = GetIntegerVersion(AttributeOrEmpty(*reader, L"Version"));
    if (version > GetIntegerVersion(kVersion)) {
        platform::SetLastError(kErrorVersionNotSupported);
        return FALSE;
    }
    SetVersion(version);
    m_strBuildVersion = AttributeOrEmpty(*reader, L"BuildVersion");
    m_guidExperiment = GuidAttribute(*reader, L"guid");
    // The same file may already be open; a new GUID keeps the two experiments apart.
    if (IsGuidOpen(m_guidExperiment))
        m_guidExperiment = platform::NewGuid();
    // Clears values of an earlier read, since the Properties element may be missing.
    m_properties = {};

    bool bFailed = false;
    bool bThumbNailRead = false;
    VisitChildElements(*reader, [&](const std::wstring& child) {
        // The callback has no result with which to stop the walk, so after a failure, or once the
        // thumbnail step is done, the remaining children are passed over here.
        if (bFailed || bThumbNailRead)
            return;
        if (child == L"Properties") {
            ReadIHLProperties();
        } else if (child == L"HardwareSpace" && m_bThumbNailOnly) {
            VisitChildElements(*reader, [&](const std::wstring& element) {
                if (element != L"ThumbNailImage" || bThumbNailRead)
                    return;
                CTImageData image;
                if (image.Read(reader)) {
                    // The QImage made here only refers to the pixels owned by data, which is freed
                    // at the end of this statement. The copy gives m_thumbnail memory of its own.
                    if (const std::unique_ptr<BitmapData> data = image.GetBitmapData())
                        m_thumbnail = QImage(data->Scan0, data->Width, data->Height, data->Stride,
                                             QImage::Format_ARGB32).copy();
                }
                bThumbNailRead = true;
            });
            // Set even when the workbench holds no image, so that a thumbnail read ends at the
            // first HardwareSpace element and builds no workbench.
            bThumbNailRead = true;
        } else if (child == L"HardwareSpace" || child == L"ActionSpace") {
            CTRefPtr<CKzoModelDiagram> model = CreateNewModel();
            if (!model) {
                bFailed = true;
                return;
            }
            if (child == L"ActionSpace")
                model->SetModelName(L"ActionSpace");
            // The previous value is put back after the read, so a read nested within another one
            // returns to the outer model. Lookups of procedure items made during Read go to this
            // model through GetActivatableItemFromId.
            CKzoModelDiagram* const reading = m_pReadingModel;
            m_pReadingModel = model.Get();
            const int nRead = model->Read(*this);
            m_pReadingModel = reading;
            if (nRead == 0) {
                bFailed = true;
                return;
            }
            model->SetFileName(GetName());
            model->SetFileVersion(version);
            // Loading a procedure that is already open would give two models one GUID, so this one
            // gets a new GUID. It is checked only after Read, because the GUID comes from the
            // file.
            if (child == L"ActionSpace" && IsGuidOpen(model->GetGUID()))
                model->SetGUID(platform::NewGuid());
            models.push_back(model);
            AddModel(model);
        } else if (child == L"Layout") {
            VisitChildElements(*reader, [&](const std::wstring& element) {
                // Only noted at this stage. The layout itself is applied by ReadLayout, after the
                // models are complete, and OnReadComplete tells them whether it exists.
                if (element == L"DisplayItemLayout")
                    m_bDisplayLayoutPresent = true;
            });
        } else if (child == L"Application") {
            // ReadXml may move the reader, so the node is saved and restored; the walk over the
            // siblings continues from it.
            void* const node = reader->GetCurrentNode();
            CLumoPrefPersistence::GetInstance().ReadXml(*reader);
            reader->SetCurrentNode(node);
        } else if (child == L"LUMOORQ") {
            void* const node = reader->GetCurrentNode();
            CLumoOrqPersistence::GetInstance().ReadXml(*reader);
            reader->SetCurrentNode(node);
        } else if (child == L"Channel-Displays") {
            // Depends on document order: the workbench must have been read before this element, as
            // WriteIHLFile writes it. Without a workbench the element is passed over.
            if (m_bLoadChannelDisplays && m_pWorkbench) {
                std::list<CKzoItem*> all;
                CKzoUtility::GetAllItems(m_pWorkbench->GetChildItemList(), all);
                std::vector<CMeasureItem*> measureItems;
                for (CKzoItem* pItem : all) {
                    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(pItem))
                        measureItems.push_back(pMeasure);
                }
                // The manager gets the measure items of the workbench first, so that they are
                // known to it when the stored displays are read.
                CChannelDisplay::Instance()->UpdateMeasureItems(measureItems);
                CChannelDisplay::Instance()->Read(*this);
            }
        }
    });
    // A failure leaves no half-loaded set: the models already read are emptied and all references
    // dropped. The model that failed was never added to the list.
    if (bFailed) {
        for (const CTRefPtr<CKzoModelDiagram>& model : models)
            model->ResetContent();
        models.clear();
        m_pWorkbench = {};
        m_lstProcedures.clear();
        return FALSE;
    }
    return TRUE;
}

void CUIIHLFile::ReadIHLProperties()
{
    CTXmlReader& reader = *GetReader();
    m_properties.guidPreInitProcedure = GuidAttribute(reader, L"PreInitProcedure");
    m_properties.guidShutDownProcedure = GuidAttribute(reader, L"ShutDownProcedure");
    m_properties.guidSelectedProcedure = GuidAttribute(reader, L"SelectedProcedure");
    m_properties.guidSelectedDashboard = GuidAttribute(reader, L"SelectedDashboard");
    m_properties.guidModeProcedure = GuidAttribute(reader, L"ModeProcedure");
    m_properties.nSelectedView = IntAttribute(reader, L"SelectedView");
    // Only the exact text TRUE turns multi-pass on; a missing attribute turns it off. When
    // displays are not to be loaded, or none exist, the current setting stays.
    if (CChannelDisplay* pDisplays = CChannelDisplay::Peek(); pDisplays && m_bLoadChannelDisplays)
        pDisplays->SetMultiPass(AttributeOrEmpty(reader, L"MPION") == L"TRUE" ? 1 : 0);
}

// The second step of a read, to be called while the reader still stands on the root. The first
// argument marks the workbench; the second is true when the document had no DisplayItemLayout.
// ReadLayout comes last because it works on the completed models.
void CUIIHLFile::OnReadComplete()
{
    if (m_pWorkbench) {
        m_pWorkbench->OnReadComplete(true, !m_bDisplayLayoutPresent);
        m_pWorkbench->UpdateCompositeItemPalette();
    }
    for (const CTRefPtr<CKzoModelDiagram>& model : m_lstProcedures) {
        model->OnReadComplete(false, !m_bDisplayLayoutPresent);
        model->UpdateCompositeItemPalette();
    }
    ReadLayout();
}

void CUIIHLFile::ReadLayout()
{
    CTXmlReader* reader = GetReader();
    if (!reader)
        return;
    void* const start = reader->GetCurrentNode();
    if (start == nullptr)
        return;
    VisitChildElements(*reader, [&](const std::wstring& child) {
        if (child != L"Layout")
            return;
        VisitChildElements(*reader, [&](const std::wstring& element) {
            // A layout that does not read leaves the windows where they are.
            try {
                if (element == L"Dashboard") {
                    if (m_pEditorForm)
                        m_pEditorForm->ReadLayout(*this);
                } else if (element == L"ActionSpaceLayout") {
                    ReadPSLayoutXml();
                } else if (element == L"DisplayItemLayout" && m_pWorkbench) {
                    m_pWorkbench->ReadDisplayItemLayoutXml(*this);
                }
            } catch (...) {
            }
        });
    });
    // Leaves the reader where it was found, whichever depth the layout readers reached.
    reader->SetCurrentNode(start);
}

void CUIIHLFile::ReadPSLayoutXml()
{
    CTXmlReader& reader = *GetReader();
    VisitChildElements(reader, [&](const std::wstring& child) {
        if (child != L"ActionSpace")
            return;
        // The stored id picks the model, not its position in the layout. A missing Id reads as 0,
        // and an id that no procedure has skips the entry.
        CKzoModelDiagram* model = GetPSModel(IntAttribute(reader, L"Id"));
        if (!model || !reader.SetFirstChild())
            return;
        while (reader.GetDomNodeType() != CTXmlReader::kElement) {
            if (!reader.Next())
                return;
        }
        std::wstring name;
        reader.GetNodeName(name);
        if (name != L"ExciteItemsLayout")
            return;
        // Both the model and the editor form read from this same element, so the reader is set
        // back to it between the two.
        void* const layout = reader.GetCurrentNode();
        model->ReadActivateItemsLayout(*this);
        reader.SetCurrentNode(layout);
        if (m_pEditorForm)
            m_pEditorForm->ReadPSLayoutXml(*this, *model);
    });
}

CKzoModelDiagram* CUIIHLFile::GetPSModel(int nIndex) const
{
    for (const CTRefPtr<CKzoModelDiagram>& model : m_lstProcedures) {
        if (model->GetId() == nIndex)
            return model.Get();
    }
    return nullptr;
}

// Opens the reader on the writer's own text and moves to its first element, so that what was just
// written can be read without a file. False when there is no writer, the text does not open or it
// holds no element.
bool CUIIHLFile::ReadBackWritten()
{
    if (GetWriter() == nullptr)
        return false;
    std::wstring xml = GetWriter()->GetXml();
    CreateReader();
    CTXmlReader* reader = GetReader();
    if (!reader->Open(xml.data()) || !reader->SetFirstChild())
        return false;
    while (reader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!reader->Next())
            return false;
    }
    return true;
}

CTRefPtr<CKzoItemObject> CUIIHLFile::CreateItemObject(EKzoItemType eType, CKzoItemInfo* pInfo)
{
    CTRefPtr<CKzoItemObject> composite;
    if (eType == kItemActionComposite)
        composite = Make<CKzoActionCompositeItemObject>();
    else if (eType == kItemHWComposite)
        composite = Make<CKzoCompositeItemObject>();
    else if (eType == kItemMicroscopeConfigurator)
        composite = Make<CKzoMSConfCompObject>();
    if (composite) {
        // The cast relies on the three classes made above being composite item objects; a new type
        // added there must be one too.
        auto* object = static_cast<CKzoCompositeItemObject*>(composite.Get());
        // Without composite information the object is still made, but its composite GUID is not
        // set here.
        if (const auto* info = dynamic_cast<const CKzoCompItemInfo*>(pInfo))
            object->SetCompositeGUID(info->m_guidComposite);
        // The inner model follows the type: a composite of actions holds a procedure space, the
        // other two a hardware space.
        object->SetInnerModelType(eType == kItemActionComposite ? CKzoModelDiagram::kProcedureSpace
                                                                : CKzoModelDiagram::kHardwareSpace);
        return composite;
    }
    switch (eType) {
    case kItemState:
        return Make<CKzoStateItemObject>();
    case kItemLoop:
        return Make<CKzoLoopItemObject>();
    case kItemDescription:
        return Make<CKzoDescriptionItemObject>();
    case kItemScript8681:
        return Make<CKzoScriptItemObject>();
    case kItemDAC1:
    case kItemDAC2:
    case kItemDAC3:
    case kItemDAC4:
        return Make<CKzoDACItemObject>();
    case kItemNavigationHWItem:
        return Make<CKzoHardwareItemObject>();
    case kItemDisplay3D:
    case kItemMeasureImage:
        return Make<CKzoImageDisplayItemObject>();
    case kItemScanAreaWindow:
        return Make<CKzoScanAreaItemObject>();
    case kItemCondition:
        return Make<CKzoConditionItemObject>();
    case kItemActivate:
        return Make<CKzoExciteItemObject>();
    case kItemMessage:
        return Make<CKzoMessageItemObject>();
    case kItemXYGraph:
        return Make<CKzoTracelDisplayItemObject>();
    case kItemPsdAlignmentWindow:
        return Make<CKzoPsdAlignmentWindowItemObject>();
    case kItemLmqPLL:
        return Make<CKzoPLLItemObject>();
    case kItemKyvMotrak:
        return Make<CKzoMotrakItemObject>();
    case kItemKyvPulvor:
        return Make<CKzoPulvorItemObject>();
    case kItemScanMonitor:
        return Make<CKzoScanMonitorItemObject>();
    case kItemLmqHWWatcher:
        return Make<CKzoHWWatcherItemObject>();

    case kItemMonitor:
        return Make<CKzoMonitorItemObject>();
    case kItemChart:
        return Make<CKzoChartDisplayItemObject>();
    default:
        // A type without a class of its own gets the plain item object, so an unlisted type is
        // still shown as an item.
        return Make<CKzoItemObject>();
    }
}

// Writes one model as a nested document into the writer already in use: no declaration, no
// properties and no layout. It neither opens nor closes the writer, and does nothing without one.
void CUIIHLFile::WriteIHLFile(CKzoModelDiagram& model)
{
    CTXmlWriter* writer = GetWriter();
    if (!writer)
        return;
    if (m_strBuildVersion.empty())
        m_strBuildVersion = CILUtility::GetVersionString();
    writer->StartTag(L"ConfigurationVector");
    writer->Attribute(L"Version", L"2.12");
    writer->Attribute(L"BuildVersion", m_strBuildVersion.c_str());
    writer->Attribute(L"guid", platform::GuidToString(m_guidExperiment).c_str());
    writer->CloseStartTag(0);
    model.Write(*this);
    writer->EndTag();
}

BOOL CUIIHLFile::ReadModel(const std::wstring& strElementName, CKzoModelDiagram& model)
{
    CTXmlReader* reader = GetReader();
    if (!reader)
        return FALSE;
    // The nested document has its own version, which holds only while its model is read; the outer
    // one is put back before returning. The early return for a newer version comes before the
    // change, so nothing needs restoring there.
    const int32_t outer = GetVersion();
    const int32_t version = GetIntegerVersion(AttributeOrEmpty(*reader, L"Version"));
    // A nested document newer than this program cannot be read.
    if (version > GetIntegerVersion(L"2.12"))
        return FALSE;
    SetVersion(version);
    bool found = false;
    int read = 0;
    VisitChildElements(*reader, [&](const std::wstring& name) {
        // Only the first element of the wanted name is read; later ones are ignored even if that
        // read failed.
        if (found || name != strElementName)
            return;
        found = true;
        read = model.Read(*this);
    });
    SetVersion(outer);
    if (found && read)
        model.SetFileVersion(version);
    return found && read ? TRUE : FALSE;
}

// Null when memory runs out, which ReadModel treats as a failed read. The model is initialised
// before it gets the editor form, and the form may be null.
CTRefPtr<CKzoModelDiagram> CUIIHLFile::CreateNewModel()
{
    CTRefPtr<CKzoModelDiagram> model;
    try {
        model = CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram);
    } catch (const std::bad_alloc&) {
        return {};
    }
    model->OnInitialUpdate();
    model->SetEditorForm(m_pEditorForm);
    return model;
}

CKzoItem* CUIIHLFile::GetActivatableItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID)
{
    const IMainFormCallbacks* pForm = GetMainFormCallbacks();
    CKzoModelDiagram* model = nullptr;
    // Procedure types are looked up in the model being read, or else in the composite model under
    // edit. Other types, -1 among them, go to this file's workbench, or else to the main form's.
    if (IsProcedureType(eType))
        model = m_pReadingModel ? m_pReadingModel : (pForm ? pForm->GetEditedCompositeModel() : nullptr);
    else
        model = m_pWorkbench ? m_pWorkbench.Get() : (pForm ? pForm->GetWorkbenchModel() : nullptr);
    if (!model)
        return nullptr;
    CKzoItem* pFound = nullptr;
    CKzoItem* pFallback = nullptr;
    // The result is ignored on purpose, as a loop may have been found although the search ran to
    // the end.
    FindItem(model->GetChildItemList(), nItemID, eType, bInComposite, nParentCompID, m_bKeepSearchingPastLoops, pFound,
             pFallback);
    if (pFound)
        return pFound;
    if (pFallback) {
        // Older files rely on the fall-back; the binding to another item is told.
        if (IMainFormCallbacks* pOut = GetMainFormCallbacks()) {
            pOut->AddOutputLines(L"Item " + std::to_wstring(nItemID) + L" of type " +
                                 std::to_wstring(static_cast<int>(eType)) + L" not found; item " +
                                 std::to_wstring(pFallback->GetId()) + L" \"" + pFallback->GetName() +
                                 L"\" taken instead");
        }
    }
    return pFallback;
}

// Checks the type once more but not the id. Asked for item 7 of type kItemDAC1 when only item 3
// has that type, it returns item 3, as the lookup falls back to it. A caller that needs the exact
// item must compare the id itself.
CKzoItem* CUIIHLFile::GetHwItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID)
{
    CKzoItem* pItem = GetActivatableItemFromId(nItemID, eType, bInComposite, nParentCompID);
    if (pItem && (pItem->GetType() == eType || eType == static_cast<EKzoItemType>(-1)))
        return pItem;
    return nullptr;
}

}  // namespace App
