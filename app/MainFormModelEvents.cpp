// The main form as the hub of model edits: property changes reach the root node and the procedure
// spaces, removals of referenced hardware are confirmed, the delete command, message items, and
// the outside program's procedure commands.

#include "app/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ChDispDataItem.h"
#include "app/ChDispItem.h"
#include "app/ChDispMenuTags.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "app/DashBoardForm.h"
#include "app/GraphChDispFrameWnd.h"
#include "app/GraphChDispUI.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPageInterfaces.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/LWorkspaces.h"
#include "app/LumoRootNode.h"
#include "app/MainFormMessages.h"
#include "app/MainRibbon.h"
#include "app/ProcSpaceForm.h"
#include "app/ScanAreaWindow.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/SubKzoItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "yod/ExecutionManager.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/Wnd.h"

namespace App {

namespace {

constexpr intptr_t kNameProperty = 1;
// For a PLL item this is the one property whose change is reported to the root node.
constexpr intptr_t kPllScanProperty = 510;
// An item's palette type 2 marks a hardware item.
constexpr int kHardwarePaletteType = 2;

// Null when there is no interface or when it does not offer the execution manager, so callers test
// the result.
IExecutionManager* EventsManager() { return dynamic_cast<IExecutionManager*>(KzoInterface::GetYodInterface()); }

// The objects the selection holds, top level only.
std::vector<CTDObject*> SelectedObjects(CTDSelectionTool& tool)
{
    std::vector<CTDObject*> objects;
    tool.GetSelectedbjects(objects, 1);
    return objects;
}

// Every scan-area window of the model that has one open.
void ForEachScanAreaWindow(CKzoModelDiagram* pModel, const std::function<void(CKzoScanAreaWindow&)>& visit)
{
    if (pModel == nullptr)
        return;
    // The items are gathered into a list of their own first, and the visits then walk that list.
    std::list<CKzoItem*> windows;
    CConfigVector::GetSAWItems(&pModel->GetChildItemList(), &windows);
    for (CKzoItem* pItem : windows) {
        // The static cast is unchecked: whatever is stored under this key must be a
        // CKzoItemObject. The dynamic cast then yields null for items that are no scan area or
        // have no object.
        auto* const pObject = dynamic_cast<CKzoScanAreaItemObject*>(
            static_cast<CKzoItemObject*>(pItem->GetUserData(CKzoItemObject::kUserDataKey)));
        IKzoScanAreaPage* const pPage = pObject != nullptr ? pObject->GetScanAreaPage() : nullptr;
        if (CKzoScanAreaWindow* const pWindow = pPage != nullptr ? pPage->GetScanAreaWindow() : nullptr)
            visit(*pWindow);
    }
}

// The window lets its image channel go when it is one of the item's, also one the item has
// already replaced.
void DeselectChannelsOf(CKzoScanAreaWindow& window, const CChDispItem* pItem)
{
    CChDispDataItem* const pSelected = window.GetSelectedImageChannelDisplay();
    if (pSelected == nullptr)
        return;
    const std::vector<CChDispDataItem*> items = pItem->GetDataItems();
    // Either test is enough: the owner test finds a replaced data item that still names this item,
    // the search finds one that is in its present list. A channel of another item stays selected.
    if (pSelected->GetOwner() == pItem || std::find(items.begin(), items.end(), pSelected) != items.end())
        window.DeselectImageChannelDisplay();
}

// Finds the display item by comparing measure item addresses. The result is borrowed from the
// manager and is null when there is no manager, no measure item or no match.
CChDispItem* DispItemOf(const CMeasureItem* pMeasure)
{
    const CChannelDisplay* const pDisplays = CChannelDisplay::Peek();
    if (pDisplays == nullptr || pMeasure == nullptr)
        return nullptr;
    for (const auto& pItem : pDisplays->GetDispItems())
        if (pItem->GetMeasureItem() == pMeasure)
            return pItem.get();
    return nullptr;
}

bool EqualsWithoutCase(const std::wstring& a, const std::wstring& b)
{
    return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// --- Properties ---

void MainForm::InvokeOnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nProperty)
{
    OnItemPropertyChangeCallBack(pObject, nProperty);
}

// A new name is first carried to the views that show it. The second half then looks at the item's
// type for every property, the name included, and tells the root node.
void MainForm::OnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nProperty)
{
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    if (nProperty == kNameProperty) {
        ScheduleExplorerRebuild();
        // Read after the change, so the dashboard and the procedure spaces all receive the same
        // new name.
        const std::wstring strName = pItem->GetName();
        if (DashBoardForm* const pDashboard = GetDashBoardForm())
            pDashboard->ChangeItemName(pObject, strName);
        if (pItem->GetPaletteType() == kHardwarePaletteType)
            for (CKzoModelDiagram* pProcedure : GetProcedureSpaceDiagrams())
                pProcedure->OnHWItemNameChangeCallBack(pObject, strName);
        // A spectroscopy display is titled after its settings item.
        if (const CChannelDisplay* const pDisplays = CChannelDisplay::Peek())
            if (auto* const pGraph = dynamic_cast<CGraphChDispUI*>(pDisplays->GetSpecChDispUI(pItem)))
                if (CGraphChDispFrameWnd* const pFrame = pGraph->GetFrame())
                    pFrame->setWindowTitle(QString::fromStdWString(pGraph->GetName()));
    }
    // Renaming a frequency sweep settings item therefore also sends ScanItemProperty, whereas a
    // PLL item sends it for property 510 alone.
    const EKzoItemType eType = pItem->GetType();
    if (eType == kItemFrequencySweepSettings || (eType == kItemLmqPLL && nProperty == kPllScanProperty))
        CLumoRootNode::Send(NLumoRootEvent::ScanItemProperty, pItem);
    else if (eType == kItemFiberSweepSettings)
        CLumoRootNode::Send(NLumoRootEvent::SpectroscopyItemProperty, pItem);
}

// The property number is not looked at: a PLL item reports a new range for any of its properties,
// unlike in the property change above.
void MainForm::OnItemPropertyMinMaxChangeCallBack(CKzoItemObject* pObject, intptr_t)
{
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    const EKzoItemType eType = pItem->GetType();
    if (eType == kItemFrequencySweepSettings || eType == kItemLmqPLL)
        CLumoRootNode::Send(NLumoRootEvent::ScanItemValueRange, pItem);
    else if (eType == kItemFiberSweepSettings)
        CLumoRootNode::Send(NLumoRootEvent::SpectroscopyItemValueRange, pItem);
}

void MainForm::OnDefaultSavePathChangeCallBack() { CLumoRootNode::Send(NLumoRootEvent::DefaultSavePath); }

void MainForm::OnItemPinPropertyChangeCallBack(CKzoItemObject* pObject)
{
    CKzoModelDiagram* const pDiagram = pObject != nullptr ? pObject->GetParentModel() : nullptr;
    CTDCanvas* const pCanvas = pDiagram != nullptr ? pDiagram->GetOwnerCanvas() : nullptr;
    // The null rectangle stands for the whole window, so the entire diagram is redrawn rather than
    // the one item.
    if (pCanvas != nullptr && pCanvas->GetWindow() != nullptr)
        pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
}

// --- Channel displays ---

void MainForm::AnnounceMeasureItem(CKzoItemObject* pObject)
{
    auto* const pMeasure = dynamic_cast<CMeasureItem*>(pObject != nullptr ? pObject->GetItem() : nullptr);
    if (pMeasure != nullptr)
        CChannelDisplay::Instance()->OnMeasureItemAdded(pMeasure);
}

// Works from the users of the item down to its source: procedure spaces, then scan-area windows,
// then the display manager. The item is still read here, so it must stay alive until this returns.
void MainForm::OnItemRemovedFromKzo(CKzoItemObject* pObject)
{
    // The procedure spaces forget the hardware item that went.
    if (IsHardwareItemObject(pObject))
        for (ProcSpaceForm* pForm : GetProcSpaceForms())
            pForm->OnWorkbenchItemRemovedFromKzo(pObject);
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    CChannelDisplay* const pDisplays = CChannelDisplay::Peek();
    if (pItem == nullptr || pDisplays == nullptr)
        return;
    if (auto* const pMeasure = dynamic_cast<CMeasureItem*>(pItem)) {
        // The windows first: they hold references to the data items the manager drops.
        if (CChDispItem* const pDispItem = DispItemOf(pMeasure))
            OnSAWNotifyChannelDispayItemRemoved(pDispItem);
        // Comes after the windows have let go. The return below keeps a measure item from also
        // being treated as a settings item.
        pDisplays->OnMeasureItemRemoved(pMeasure);
        return;
    }
    // A settings item gone: the spectroscopy display that used it closes.
    pDisplays->OnSettingsItemRemoved(pItem);
}

// Only the workbench model is searched for windows; without a workbench nothing happens.
void MainForm::OnSAWNotifyChannelDispayItemRemoved(CChDispItem* pItem)
{
    if (pItem == nullptr)
        return;
    ForEachScanAreaWindow(GetWorkbenchModel(), [pItem](CKzoScanAreaWindow& window) { DeselectChannelsOf(window, pItem); });
}

void MainForm::OnSAWNotifyChannelDisplayItemModified(CChDispItem* pItem)
{
    // The kinds with images keep the window's channel: image, image line, image with spectra.
    if (pItem == nullptr || pItem->GetMeasureType() == 0 || pItem->GetMeasureType() == 1 || pItem->GetMeasureType() == 5)
        return;
    // For the remaining kinds a window gives up its channel only if that channel belongs to this
    // item.
    ForEachScanAreaWindow(GetWorkbenchModel(), [pItem](CKzoScanAreaWindow& window) { DeselectChannelsOf(window, pItem); });
}

// The call is queued even when made on the user-interface thread, so this returns before the form
// shows. Only the pointer travels, so the item must outlive the wait. Qt drops the call if the
// main form is destroyed first.
void MainForm::OnMessageItemNotification(CKzoItem* pItem)
{
    // Any thread: the form shows on the user-interface thread.
    QMetaObject::invokeMethod(this, [this, pItem] { ShowMsgForm(pItem); }, Qt::QueuedConnection);
}

// --- Removing hardware ---

std::vector<std::wstring> MainForm::ProceduresReferring(const CKzoItem* pItem) const
{
    std::vector<std::wstring> names;
    if (pItem == nullptr)
        return names;
    // Each space adds its name at most once however often it refers to the item, but two spaces of
    // the same name give that name twice.
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel != nullptr && ProcSpaceForm::IsReferredInProcedure(*space.pModel, pItem))
            names.push_back(space.pModel->GetSpaceName());
    return names;
}

// Answers TRUE when the removal may go on: at once for an object without an item or an item nobody
// refers to, otherwise by the user's choice.
BOOL MainForm::ValidateHWItemRemoval(CKzoItemObject* pObject)
{
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return TRUE;
    std::vector<CKzoItem*> checked{pItem};
    // For a composite its sub-items take the place of the item itself in the list, so an empty
    // composite passes without a question.
    if (auto* const pComposite = dynamic_cast<CSubKzoItem*>(pItem))
        checked.assign(pComposite->GetSubKzoItemList().begin(), pComposite->GetSubKzoItemList().end());
    bool bReferred = false;
    for (const CKzoItem* pChecked : checked)
        for (const std::wstring& strProcedure : ProceduresReferring(pChecked)) {
            // The search does not stop at the first hit, because the question below sends the user
            // to the output window for the full list. If sub-item A is used in two procedures and
            // B in one, three lines are logged and one question follows.
            bReferred = true;
            AddToOutputLog(L"\"" + pChecked->GetName() + L"\" is referred in the procedure \"" + strProcedure + L"\"");
        }
    if (!bReferred)
        return TRUE;
    const std::wstring text = L"The selected hardware item \"" + pItem->GetName() +
                              L"\" is referred in one or more procedures displayed in the OutputWindow.\nDo you wish to continue?";
    // No is the default button, so pressing Enter without reading keeps the item; any answer but
    // Yes counts as a refusal.
    return GetUserDialogs().MessageBox(this, text, kAppCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES ? TRUE : FALSE;
}

void MainForm::DeleteInEditor() { OnDelete(); }

// Asks first, deletes second, tidies up last. In a hardware space the question is about references
// from procedures; in any other diagram, or without a model, it is about states that contain
// sub-items.
void MainForm::OnDelete()
{
    KzoModelEditorForm* const pEditor = SelectedEditor();
    CTDCanvas* const pCanvas = pEditor != nullptr ? pEditor->GetCanvas() : nullptr;
    // With no editor, no selection tool or a locked canvas, the command ends here and leaves even
    // the selection as it was.
    if (pCanvas == nullptr || pCanvas->GetSelectionTool() == nullptr || pCanvas->IsEditModeLocked())
        return;
    CTDSelectionTool& tool = *pCanvas->GetSelectionTool();
    CKzoModelDiagram* const pModel = pEditor->GetModelDiagram();
    // A copy of the selection, so the loops below do not depend on the tool's own list while
    // questions are asked and composites are closed.
    const std::vector<CTDObject*> selected = SelectedObjects(tool);
    // An empty selection deletes nothing but still passes through the tidying at the end.
    bool bDelete = !selected.empty();
    if (pModel != nullptr && pModel->GetDiagramType() == CKzoModelDiagram::kHardwareSpace) {
        // A referenced item stays unless the user agrees; then nothing of the selection goes.
        for (CTDObject* pObject : selected) {
            auto* const pItemObject = dynamic_cast<CKzoItemObject*>(pObject);
            if (pItemObject == nullptr)
                continue;
            // In a diagram that belongs to a composite, the check is made on the object the
            // selected one refers to. If it refers to none, no question is asked for it.
            CKzoItemObject* const pChecked = pModel->GetOwnerComposite() != nullptr ? pItemObject->GetRefItemObject() : pItemObject;
            if (pChecked != nullptr && !ValidateHWItemRemoval(pChecked)) {
                // One refusal ends the questions and keeps the whole selection, including objects
                // already agreed to.
                bDelete = false;
                break;
            }
        }
    } else {
        for (CTDObject* pObject : selected) {
            auto* const pState = dynamic_cast<CKzoStateItemObject*>(pObject);
            const auto* const pSub = pState != nullptr ? dynamic_cast<const CActionSubKzoItem*>(pState->GetItem()) : nullptr;
            // The first state with sub-items settles it: its single question stands for the whole
            // selection, and further such states are not asked about.
            if (pSub != nullptr && !pSub->GetChildItems().empty()) {
                bDelete = GetUserDialogs().MessageBox(this, kSubItemsQuestion, kWarningCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
                break;
            }
        }
    }
    if (bDelete) {
        // Open composites are closed while their objects still exist; the pointers in the copied
        // list are not used again once the deletion below has run.
        for (CTDObject* pObject : selected)
            if (auto* const pItemObject = dynamic_cast<CKzoItemObject*>(pObject);
                pItemObject != nullptr && pItemObject->GetItem() != nullptr && dynamic_cast<CSubKzoItem*>(pItemObject->GetItem()))
                CloseOpenComposite(pItemObject);
        // The model counts as modified only if the tool reports that something was deleted.
        if (tool.DeleteSelectedObjects() != 0 && pModel != nullptr)
            pModel->SetModified(1);
    }
    // Reached after a refusal too: the selection and the property bar are cleared and the
    // procedures lose their compiled mark, whether or not anything was deleted.
    tool.DeselectAll(1);
    pEditor->UpdatePropertyBarSelection(nullptr, false);
    if (pModel != nullptr)
        pModel->SetProceduresCompiled(false);
}

// --- The outside program's procedure commands ---

bool MainForm::InvokeOnProcedureManipulationExternalCmdCallBack(int nCommand, const std::vector<std::wstring>& tokens,
                                                                std::wstring& strError)
{
    // Token 0 is not used here; the procedure name is token 1 and the value token 2. Missing
    // tokens become empty strings, so a short command is still judged by the handler below.
    const std::wstring strProcedure = tokens.size() > 1 ? tokens[1] : std::wstring();
    const std::wstring strValue = tokens.size() > 2 ? tokens[2] : std::wstring();
    std::wstring strResponse;
    const BOOL bDone = OnProcedureManipulationExternalCmdCallBack(nCommand, strProcedure, strValue, strResponse);
    // Every command is logged with its outcome. A failure without a response text, such as an
    // unknown command number, appears as "refused".
    AddToOutputLog(platform::Format(L"External command %d: procedure \"%s\", value \"%s\": %s", nCommand, strProcedure.c_str(),
                                    strValue.c_str(), bDone ? L"done" : (strResponse.empty() ? L"refused" : strResponse.c_str())));
    // Overwritten on success as well, so the caller must go by the returned flag and not by
    // whether the text is empty.
    strError = strResponse;
    return bDone != FALSE;
}

// Command 0 starts the named procedure, 1 stops the execution, 2 pauses or resumes it; other
// numbers fail. Only command 0 fills in a response text here.
BOOL MainForm::OnProcedureManipulationExternalCmdCallBack(int nCommand, const std::wstring& strProcedure,
                                                         const std::wstring& strValue, std::wstring& strResponse)
{
    switch (nCommand) {
    case 0: {
        KzoModelEditorForm* pFound = nullptr;
        int nFound = 0;
        for (const SProcedureSpace& space : m_procedureSpaces)
            if (space.pModel != nullptr && space.pModel->GetSpaceName() == strProcedure) {
                // The loop goes through all the spaces instead of stopping at the first match, so
                // that a name held by two of them is refused rather than started by chance. The
                // comparison is exact, including case.
                ++nFound;
                pFound = dynamic_cast<KzoModelEditorForm*>(space.pForm);
            }
        if (nFound == 0) {
            strResponse = L"Error: Procedure not found";
            return FALSE;
        }
        if (nFound > 1) {
            strResponse = L"Error: More than one procedure with given name";
            return FALSE;
        }
        return StartProcedureExecution(pFound, TRUE);
    }
    case 1:
        // The procedure name is not considered: this stops whatever is running.
        return StopProcedureExecution(FALSE);
    case 2: {
        IExecutionManager* const pManager = EventsManager();
        // With nothing running there is nothing to pause or resume, and the command fails without
        // a response text.
        if (pManager == nullptr || !pManager->IsActionsRunning())
            return FALSE;
        // "true" in any case, such as "TRUE", pauses; every other value, an empty one included,
        // resumes.
        return (EqualsWithoutCase(strValue, L"true") ? pManager->PauseProcedure() : pManager->ResumeProcedure()) ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}

// --- The channel-display drop-downs ---

namespace {

// The "Channel Display" buttons and the channel types they open, as the Window page names them.
constexpr std::pair<const char*, int> kChannelDisplayKinds[] = {
    {"Image", CHANNEL_TYPE_IMAGE},
    {"Image Line", CHANNEL_TYPE_IMAGE_LINE},
    {"Spectroscopy", CHANNEL_TYPE_SPECTRUM},
    {"Oscilloscope", CHANNEL_TYPE_OSCILLOSCOPE},
    {"Monitor", CHANNEL_TYPE_MONITOR},
    {"Spectrum Analyzer", CHANNEL_TYPE_SPECTRUM_ANALYZER},
    {"Transient Recorder", CHANNEL_TYPE_MEMSCOPE},
    {"Transient Recorder FFT", CHANNEL_TYPE_MEMSCOPE_FFT},
};

// A display of the data item's kind, made and shown; null when the kind offers none.
CChDispUI* OpenDisplayFor(CChDispDataItem* pItem)
{
    // Accepts null so that callers can pass on the result of a lookup directly; a button press
    // with no data item then does nothing.
    if (pItem == nullptr)
        return nullptr;
    // This reference keeps the new display alive until CreateDisplay has dealt with it; it is
    // released when the function returns.
    CTRefPtr<CChDispUI> pNew = pItem->CreateDisplayUI();
    if (!pNew)
        return nullptr;
    // The display to show and return is the one CreateDisplay answers with, which may be null, and
    // not pNew.
    CChDispUI* const pDisplay = CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 1);
    if (pDisplay != nullptr)
        pDisplay->Show();
    return pDisplay;
}

}  // namespace

// Gives each channel-display button a menu that is filled when it opens, and a direct action for
// the button itself. A second call would connect the press again, and one click would then open
// two displays.
void MainForm::ConnectChannelDisplayMenus()
{
    const QString page = QStringLiteral("Window");
    for (const auto& [caption, nType] : kChannelDisplayKinds) {
        // The button is found by its caption, so the table's text must match the ribbon's; a kind
        // without a button is skipped.
        QToolButton* const pButton = m_pRibbon->Button(page, QString::fromLatin1(caption));
        if (pButton == nullptr)
            continue;
        auto* const pMenu = new QMenu(pButton);   // the button's
        pButton->setMenu(pMenu);
        // Splits the button: its arrow opens the menu, while its face emits clicked, which is
        // connected below.
        pButton->setPopupMode(QToolButton::MenuButtonPopup);
        // A plain copy for the lambdas, since capturing a structured binding is not allowed before
        // C++20.
        const int nChannelType = nType;
        QObject::connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu, nChannelType] { AddChannelDisplayMenuBarItems(*pMenu, nChannelType); });
        // The chosen entry runs before the drop-down's entries and tags go.
        QObject::connect(pMenu, &QMenu::aboutToHide, pMenu, [pMenu] { QMetaObject::invokeMethod(pMenu, [pMenu] { pMenu->clear(); }, Qt::QueuedConnection); });
        // The data item is looked up at each press rather than now, so the button follows channels
        // that come and go.
        QObject::connect(pButton, &QToolButton::clicked, this, [nChannelType] {
            if (CChannelDisplay* const pDisplays = CChannelDisplay::Peek())
                OpenDisplayFor(pDisplays->GetFirstDataItem(nChannelType));
        });
    }
}

// Null when the ribbon has no such button or the button has no menu yet.
QMenu* MainForm::ChannelDisplayMenu(const QString& caption) const
{
    QToolButton* const pButton = m_pRibbon->Button(QStringLiteral("Window"), caption);
    return pButton != nullptr ? pButton->menu() : nullptr;
}

// Builds up to three groups: "New" or a disabled "None", the displays already open for this
// channel type, and for images one entry per channel.
void MainForm::AddChannelDisplayMenuBarItems(QMenu& menu, int nChannelType)
{
    // Starting from empty keeps repeated openings from doubling the entries.
    menu.clear();
    CChannelDisplay* const pDisplays = CChannelDisplay::Peek();
    CChDispDataItem* const pFirst = pDisplays != nullptr ? pDisplays->GetFirstDataItem(nChannelType) : nullptr;
    if (pFirst == nullptr) {
        menu.addAction(QStringLiteral("None"))->setEnabled(false);
    } else {
        QAction* const pNew = menu.addAction(QStringLiteral("New"));
        CChDispDataItemMenuTag* const pTag = nChannelType == CHANNEL_TYPE_SPECTRUM ? new CChSpecDataItemMenuTag(pNew, pFirst)
                                                                                   : new CChDispDataItemMenuTag(pNew, pFirst);
        // The action is also the connection's context, so the handler and the tag pointer it holds
        // are dropped together with the entry.
        QObject::connect(pNew, &QAction::triggered, pNew, [pTag] { OpenDisplayFor(pTag->Item()); });
    }
    // Without a manager the menu holds just "None".
    if (pDisplays == nullptr)
        return;
    // These references last only as long as this function; a later click reaches its display
    // through the entry's tag.
    std::vector<CTRefPtr<CChDispUI>> displays;
    pDisplays->GetDisplayArray(displays, nChannelType);
    for (const CTRefPtr<CChDispUI>& pDisplay : displays) {
        QAction* const pEntry = menu.addAction(QString::fromStdWString(pDisplay->GetName()));
        auto* const pTag = new CChDispUIMenuTag(pEntry, pDisplay.Get());
        QObject::connect(pEntry, &QAction::triggered, pEntry, [pTag] { pTag->Display()->Show(); });
    }
    // The entries below open a new display for a chosen channel, which is offered for images only.
    if (nChannelType != CHANNEL_TYPE_IMAGE)
        return;
    // One entry per image channel: the pass and direction items of one pin count once.
    std::set<std::pair<const CChDispItem*, int>> pins;
    for (const auto& pItem : pDisplays->GetDispItems())
        for (CChDispDataItem* pData : pItem->GetDataItems()) {
            // The type is tested before the insert, so a data item of another kind cannot claim a
            // pin. Two image items of one display item with the same pin type give one entry, for
            // the first; the same pin type under another display item gets its own.
            if (pData->GetChannelType() != CHANNEL_TYPE_IMAGE || !pins.insert({pItem.get(), pData->GetReceiverPinType()}).second)
                continue;
            QAction* const pEntry = menu.addAction(QString::fromStdWString(pData->GetChannelLabel()));
            auto* const pTag = new CChDispDataItemMenuTag(pEntry, pData);
            QObject::connect(pEntry, &QAction::triggered, pEntry, [pTag] { OpenDisplayFor(pTag->Item()); });
        }
}

}  // namespace App
