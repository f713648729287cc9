/*
 * Runs the hardware-space editor: it saves the diagram, passes hardware and procedure events to
 * its property page, and takes user-defined hardware items out of the palettes. GetWorkBenchPage
 * finds the page for each event, and without a page the event is not forwarded. The page's
 * selectors write straight into the selection records held here, so a procedure change goes to the
 * page first and ForgetProcedure then settles the records. Both close hooks refuse with the same
 * message.
 */
#include "app/WorkBenchForm.h"

#include <QFileInfo>

#include "app/DashBoardForm.h"
#include "app/IPCHandler.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "app/ProcSpaceForm.h"
#include "app/WorkBenchPropertyPage.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"

namespace App {

WorkBenchForm::WorkBenchForm(QWidget* pParent)
    : KzoModelEditorForm(QStringLiteral("Hardware Space"), CKzoModelDiagram::kHardwareSpace, pParent)
{
    setObjectName(QStringLiteral("WorkBenchForm"));
    InitilizeIPCHandler();
}

BOOL WorkBenchForm::InitilizeIPCHandler()
{
    // Without the earlier acquisition program there is no link, and nothing to tell.
    return CIPCHandler::Instance().Connect(FALSE, nullptr, L"127.0.0.1");
}

std::unique_ptr<KzoModelPropertyPage> WorkBenchForm::CreateModelPropertyPage()
{
    return std::make_unique<WorkBenchPropertyPage>();
}

void WorkBenchForm::SetDashboard(DashBoardForm* pDashboard)
{
    m_pDashboard = pDashboard;
}

void WorkBenchForm::WriteLayoutXml(CUIIHLFile& file)
{
    // The pointer is kept as a QWidget that resets itself, so this one cast covers a dashboard
    // that was not set and one already destroyed; the layout is then left without its part.
    if (auto* pDashboard = dynamic_cast<DashBoardForm*>(m_pDashboard.data()))
        pDashboard->Write(file);
}

void WorkBenchForm::ReadLayout(CUIIHLFile& file)
{
    if (auto* pDashboard = dynamic_cast<DashBoardForm*>(m_pDashboard.data()))
        pDashboard->Read(file);
}

WorkBenchPropertyPage* WorkBenchForm::GetWorkBenchPage() const
{
    return dynamic_cast<WorkBenchPropertyPage*>(ModelPropertyPage());
}

// Looks for an "ActionSpace" element below the root. A file that can't be opened or has no root
// element counts as holding none, so Save doesn't ask about it.
bool WorkBenchForm::FileHoldsProcedures(const std::wstring& strPath)
{
    CTXmlReader reader;
    if (!reader.Open(strPath.c_str()) || !reader.SetFirstChild())
        return false;
    // Steps over whatever precedes the root element, such as an XML declaration or a comment.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (!reader.Next())
            return false;
    bool bProcedures = false;
    VisitChildElements(reader, [&](const std::wstring& name) { bProcedures = bProcedures || name == L"ActionSpace"; });
    return bProcedures;
}

bool WorkBenchForm::Save(bool bSaveAs)
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    if (pModel == nullptr)
        return false;
    std::wstring strPath = pModel->GetFileName();
    // The file is opened for this test only on a plain save to a known path. No is the default
    // button, and an answer other than Yes turns the save into Save As instead of cancelling it.
    if (!strPath.empty() && !bSaveAs && FileHoldsProcedures(strPath) &&
        GetUserDialogs().MessageBox(this, kOverwriteQuestion, kAppCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        bSaveAs = true;
    if (strPath.empty() || bSaveAs)
        strPath = AskSavePath(strPath.empty() ? std::wstring(L"HardwareSpace.ihl") : strPath);
    // Nothing in the model has changed up to here, so a cancelled or failed save keeps the old
    // file name and the modified mark.
    if (strPath.empty() || !WriteSingleModel(*pModel, strPath))
        return false;
    pModel->SetFileName(strPath);
    pModel->SetModified(0);
    SetModified(false);
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks()) {
        pMain->SetIHLFileName(strPath);
        pMain->OnIHLFileNameChanged(strPath);
    }
    KzoModelPropertyPage::NotifyFileNameChanged(strPath);
    return true;
}

void WorkBenchForm::OnConnectHardware()
{
    if (WorkBenchPropertyPage* const pPage = GetWorkBenchPage())
        pPage->OnConnectHardware();
}

void WorkBenchForm::OnDisconnectHardware()
{
    if (WorkBenchPropertyPage* const pPage = GetWorkBenchPage())
        pPage->OnDisconnectHardware();
}

void WorkBenchForm::ForgetProcedure(ProcSpaceForm* pForm, int nChange)
{
    // A removal needs only the pointer comparison, and it is the one change that clears m_mode;
    // the type check below covers the two records tied to a fixed type.
    for (SProcedureSelection* pSelection : {&m_init, &m_shutdown, &m_mode}) {
        if (pSelection->pForm != pForm)
            continue;
        if (nChange == kProcedureRemoved)
            pSelection->Clear();
    }
    // A type that no longer fits its selector leaves it.
    if (nChange == kProcedureTypeChanged && pForm != nullptr && pForm->GetModelDiagram() != nullptr) {
        const std::wstring& strType = pForm->GetModelDiagram()->GetProcedureType();
        // A form chosen here that becomes "Pre-Shutdown" empties m_init but does not fill
        // m_shutdown: it merely becomes selectable in the other list.
        if (m_init.pForm == pForm && strType != L"Post-Initialize")
            m_init.Clear();
        if (m_shutdown.pForm == pForm && strType != L"Pre-Shutdown")
            m_shutdown.Clear();
    }
}

void WorkBenchForm::OnProcedureSpaceChanged(ProcSpaceForm* pForm, int nChange)
{
    if (WorkBenchPropertyPage* const pPage = GetWorkBenchPage())
        pPage->OnProcedureSpaceChanged(pForm, nChange);
    // Runs after the page so that the selectors still see the record they share. It catches what
    // they leave, such as the mode record or changes arriving without a page; clearing a record
    // twice does no harm.
    ForgetProcedure(pForm, nChange);
}

void WorkBenchForm::OnSetHwIPAddressFailed()
{
    if (WorkBenchPropertyPage* const pPage = GetWorkBenchPage())
        pPage->ReloadAddress();
}

// Works in two stages: first it searches the diagrams for a use of the descriptor and refuses on a
// hit, then it takes the entry out of the form's palette group, the user-defined palette and the
// default profile's map. An entry without a descriptor returns false without a message.
bool WorkBenchForm::RemoveUserDefinedItem(CPaletteItem* pEntry)
{
    CKzoItemInfo* const pInfo = pEntry != nullptr ? pEntry->GetItemInfo() : nullptr;
    if (pInfo == nullptr)
        return false;
    bool bUsed = false;
    const auto findUse = [&](CKzoItemObject& object) {
        // Use is judged by the identity of the descriptor, not by name, and one hit is enough to
        // refuse.
        bUsed = bUsed || (object.GetItem() != nullptr && object.GetItem()->GetItemInfo() == pInfo);
    };
    if (CKzoModelDiagram* const pModel = GetModelDiagram())
        ForEachObject(*pModel, findUse);
    // A composite open in its editor holds a copy of its inner diagram.
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        if (CKzoModelDiagram* const pOpen = pMain->GetEditedCompositeModel(); pOpen != nullptr && pOpen != GetModelDiagram())
            ForEachObject(*pOpen, findUse);
    if (bUsed) {
        GetUserDialogs().MessageBox(this, kItemInUse, kAppCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    const CClassRefPtr<CKzoItemInfo> pHeld(pInfo);   // the entries holding it go now
    // Copied now because pEntry may be deleted below, while the group type is still needed for the
    // later removal.
    const std::wstring strGroup = pEntry->GetGroupType();
    CPaletteItem* pOwn = nullptr;
    CLItemProfile* const pUserDefined = CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kUserDefinedPalette);
    if (pUserDefined != nullptr && pUserDefined->GetWorkbenchGroup() != nullptr)
        pOwn = pUserDefined->GetWorkbenchGroup()->GetPaletteItem(pInfo);
    // The entry in the form's palette group of the descriptor's group type.
    if (CPaletteItemGroup* const pGroup = GetModelPaletteGroup())
        if (CPaletteItemGroup* const pChild = pGroup->GetChildGroup(strGroup); pChild && pChild->GetItem(pInfo) == pEntry) {
            pChild->RemoveItem(pEntry);
            delete pEntry;   // the group owned it until now
        }
    if (pUserDefined != nullptr) {
        // If the user-defined palette has a separate entry for the descriptor, that one is
        // removed. Otherwise a temporary entry with the same descriptor and group type is passed,
        // since pEntry may no longer exist.
        if (pOwn != nullptr && pOwn != pEntry) {
            pUserDefined->RemoveUserDefinedHWItem(pOwn);
        } else {
            CPaletteItem stray(pInfo);   // forgets the descriptor and writes the file
            stray.SetGroupType(strGroup);
            pUserDefined->RemoveUserDefinedHWItem(&stray);
        }
    }
    if (CLItemProfile* const pDefault = CLWorkspaces::Instance()->GetItemProfile())
        pDefault->RemoveItemInfoFromMap(pInfo);
    ReLoadItemPaletteBar();   // no link may keep the entry that went
    return true;
}

bool WorkBenchForm::OnCloseOutsideTabs()
{
    // Returning false is what keeps the form open; OnCloseInTabs shares this answer.
    GetUserDialogs().MessageBox(this, kCannotClose, kAppCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool WorkBenchForm::OnCloseInTabs() { return OnCloseOutsideTabs(); }

}  // namespace App
