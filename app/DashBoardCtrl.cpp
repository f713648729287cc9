// The dashboard page of one model.

#include "app/DashBoardCtrl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/DashBoardChildContainer.h"
#include "app/DashBoardCtrlChild.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoModelDiagram.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "platform/Guid.h"

namespace App {

namespace {

constexpr int kPlaceGap = 10;
constexpr int kPlaceWidth = 1200;   // panels wrap to a new row beyond this

// An object without an item counts as shown, and so does an item that lacks the parameter.
bool ShownInDashboard(CKzoItemObject& object)
{
    CKzoItem* const pItem = object.GetItem();
    if (pItem == nullptr)
        return true;
    return pItem->GetPropertyValue<int32_t>(KzoParams::Common::kShowInDashboard).value_or(1) != 0;
}

}  // namespace

DashBoardCtrl::DashBoardCtrl(CKzoModelDiagram* pModel, int nModelType, QWidget* pParent)
    : DashBoardCtrlBase(pParent), m_pModel(pModel), m_nModelType(nModelType)
{
}

QSize DashBoardCtrl::NestedSize(QSize parentSize)
{
    // 70 percent of the parent, held between 250 and nMax: a parent of 800 x 600 gives 560 x 420,
    // one of 1000 x 1000 gives 600 x 500. For a small parent the floor wins, so the page can be
    // larger than its parent.
    const auto side = [](int nParent, int nMax) {
        return std::min(std::max(static_cast<int>(std::lround(0.7 * nParent)), 250), nMax);
    };
    return {side(parentSize.width(), 600), side(parentSize.height(), 500)};
}

int DashBoardCtrl::GetSpace() const
{
    return m_nModelType == kProcedureModel && m_pModel != nullptr ? m_pModel->GetId() : 0;
}

void DashBoardCtrl::AddDashBoardItem(CKzoItemObject* pObject)
{
    // An object that already has a panel is passed over, so adding it twice is harmless.
    if (pObject == nullptr || pObject->GetItem() == nullptr || FindPanel(pObject) != nullptr)
        return;
    const EKzoItemType eType = pObject->GetItemType();
    if (!DashBoardCtrlChild::HasPanel(eType))
        return;
    const std::wstring strName = pObject->GetItem()->GetName();
    // A state gets two panels: a holder on this page and, inside its container, the panel with the
    // state's own page. The docking and visibility rules further down do not apply to it.
    if (eType == kItemState) {
        DashBoardCtrlChild* const pHolder = AddContainerPage(pObject, strName);
        auto pPage = KzoItemPropertyPage::GetDashBoardPage(pObject, eType, KzoItemPropertyPageBase::kDashboardLocation);
        if (pPage == nullptr)
            return;
        // Only the state's composite page, which lays out the state's inner pages, shows.
        const bool bComposite = DashBoardChildContainer::FindIn(*pPage) != nullptr;
        // The page is given away here, so the search for an inner container has to come before
        // this line.
        QWidget* const pPanel = pHolder->GetContainer()->AddPage(std::move(pPage), strName, pObject, 0);
        pHolder->setVisible(bComposite);
        if (pPanel != nullptr)
            pPanel->setVisible(bComposite);
        return;
    }
    auto pPage = KzoItemPropertyPage::GetDashBoardPage(pObject, eType, KzoItemPropertyPageBase::kDashboardLocation);
    if (pPage == nullptr)
        return;
    const CKzoItemInfo* const pInfo = pObject->GetItem()->GetItemInfo();
    if (pInfo != nullptr && pInfo->GetDockStatus() != 0) {
        // An existing id is kept, so the item stays tied to the same dock panel when it is added
        // again.
        if (pObject->GetDockPanelID() == GUID{})
            pObject->SetDockPanelID(platform::NewGuid());
        AddDockPage(pObject, std::move(pPage));
        return;
    }
    AddPage(pObject, std::move(pPage));
}

DashBoardCtrlChild* DashBoardCtrl::AddPage(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage)
{
    if (pPage == nullptr)
        return nullptr;
    auto* const pPanel = new DashBoardCtrlChild(pObject, std::move(pPage), false, GetContainer());   // the surface's
    const EKzoItemType eType = pObject != nullptr ? pObject->GetItemType() : EKzoItemType{};
    pPanel->SetResizable(DashBoardCtrlChild::IsResizableKind(eType));
    // The alignment window always shows; every other kind as its parameter 3 says.
    const bool bVisible = eType == kItemPsdAlignmentWindow || pObject == nullptr || ShownInDashboard(*pObject);
    // A docking page inside the panel's container goes through this page too. While dockPage is
    // unset, AddDockPage turns it into a panel on this page, not in the inner container.
    if (DashBoardChildContainer* pInner = pPanel->GetContainer()) {
        pInner->dockSink = [this](std::unique_ptr<KzoItemPropertyPageBase> pInnerPage, const std::wstring&,
                                  CKzoItemObject* pInnerObject) { return AddDockPage(pInnerObject, std::move(pInnerPage)); };
    }
    // The place is given out before the visibility is set, so a hidden panel still takes up room
    // in its row.
    Adopt(*pPanel);
    pPanel->setVisible(bVisible);
    pPanel->raise();
    // The extent leaves out hidden panels, and AddPanel measured it before setVisible, so it is
    // measured again.
    GetContainer()->UpdateExtent();
    return pPanel;
}

QWidget* DashBoardCtrl::AddDockPage(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage)
{
    if (dockPage)
        return dockPage(pObject, std::move(pPage));
    return AddPage(pObject, std::move(pPage));
}

DashBoardCtrlChild* DashBoardCtrl::AddContainerPage(CKzoItemObject* pObject, const std::wstring& strTitle)
{
    auto* const pPanel = new DashBoardCtrlChild(pObject, strTitle, false, GetContainer());   // the surface's
    Adopt(*pPanel);
    pPanel->show();
    return pPanel;
}

bool DashBoardCtrl::AddProcedurePage(CKzoItemObject* pComposite)
{
    // False when the composite has no panel on this page.
    DashBoardCtrlChild* const pPanel = FindPanel(pComposite);
    return pPanel != nullptr && pPanel->AddProcedurePanel();
}

void DashBoardCtrl::HideProcedurePanel(CKzoItemObject* pComposite)
{
    if (DashBoardCtrlChild* pPanel = FindPanel(pComposite))
        pPanel->HideProcedurePanel();
}

void DashBoardCtrl::Adopt(DashBoardCtrlChild& panel)
{
    // dockPanel is looked up when the button is pressed, so the form may set it after the panels
    // were made.
    panel.onDockRequested = [this](DashBoardCtrlChild& docking) {
        if (dockPanel)
            dockPanel(docking);
    };
    Place(panel);
    GetContainer()->AddPanel(panel);
}

void DashBoardCtrl::Place(DashBoardCtrlChild& panel)
{
    // Panels 500, 500 and 300 wide start at x 10, 520 and 1030; the third would end at 1330,
    // beyond 1200, and wraps. If the first two are 200 and 260 high, it goes to y 10 + 260 + 10 =
    // 280. The first test lets a panel wider than the limit stay at the start of a row instead of
    // leaving an empty row above it.
    if (m_next.x() > kPlaceGap && m_next.x() + panel.width() > kPlaceWidth) {
        m_next = QPoint(kPlaceGap, m_next.y() + m_nRowHeight + kPlaceGap);
        m_nRowHeight = 0;
    }
    panel.move(m_next);
    m_next.rx() += panel.width() + kPlaceGap;
    // The tallest panel of the row sets where the next row starts.
    m_nRowHeight = std::max(m_nRowHeight, panel.height());
}

}  // namespace App
