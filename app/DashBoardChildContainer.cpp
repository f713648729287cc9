// The surface of dashboard panels.

#include "app/DashBoardChildContainer.h"

#include <algorithm>
#include <utility>

#include "app/DashBoardCtrlChild.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPageBase.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"

namespace App {

namespace {

// The left margin of panels the container pages place.
constexpr int kPanelLeft = 2;

}  // namespace

DashBoardChildContainer::DashBoardChildContainer(bool bInComposite, QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_bInComposite(bInComposite)
{
}

DashBoardChildContainer* DashBoardChildContainer::FindIn(QWidget& widget)
{
    if (auto* pSelf = dynamic_cast<DashBoardChildContainer*>(&widget))
        return pSelf;
    for (QWidget* pChild : widget.findChildren<QWidget*>()) {
        if (auto* pContainer = dynamic_cast<DashBoardChildContainer*>(pChild))
            return pContainer;
    }
    return nullptr;
}

void DashBoardChildContainer::Register()
{
    // Containers made through this creator count as inside a composite, and AddPage passes that on
    // to their panels.
    SetDashboardContainerCreator([](QWidget* pParent) -> IDashboardContainer* {
        return new DashBoardChildContainer(true, pParent);   // pParent's
    });
}

QWidget* DashBoardChildContainer::AddPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                                          CKzoItemObject* pObject, int nTop)
{
    if (pPage == nullptr)
        return nullptr;
    // The panel takes over the page. The caller chooses the height through nTop; nothing here
    // keeps panels from overlapping.
    auto* const pPanel = new DashBoardCtrlChild(pObject, std::move(pPage), m_bInComposite, this);   // this surface's
    if (!strTitle.empty())
        pPanel->setWindowTitle(QString::fromStdWString(strTitle));
    pPanel->move(kPanelLeft, nTop);
    AddPanel(*pPanel);
    pPanel->show();
    return pPanel;
}

QWidget* DashBoardChildContainer::AddDockPage(std::unique_ptr<KzoItemPropertyPageBase> pPage,
                                              const std::wstring& strTitle, CKzoItemObject* pObject, int nTop)
{
    // The sink takes the page and decides where it goes, so nTop has no effect then.
    if (dockSink)
        return dockSink(std::move(pPage), strTitle, pObject);
    return AddPage(std::move(pPage), strTitle, pObject, nTop);
}

QWidget* DashBoardChildContainer::FindPanel(const CKzoItemObject* pObject) const
{
    return FindChildPanel(pObject);
}

void DashBoardChildContainer::AddPanel(DashBoardCtrlChild& panel)
{
    // Qt hides a widget when its parent changes, so a panel coming from another parent has to be
    // shown again by the caller.
    if (panel.parentWidget() != this)
        panel.setParent(this);
    // Adding a known panel again keeps its old place in the order instead of listing it twice.
    const auto known = std::find(m_panels.begin(), m_panels.end(), &panel);
    if (known == m_panels.end())
        m_panels.emplace_back(&panel);
    UpdateExtent();
}

void DashBoardChildContainer::ForgetPanel(const DashBoardCtrlChild& panel)
{
    // Entries whose panel has been deleted have turned null and are swept out along the way.
    std::erase_if(m_panels, [&](const QPointer<DashBoardCtrlChild>& p) { return p == nullptr || p == &panel; });
    UpdateExtent();
}

DashBoardCtrlChild* DashBoardChildContainer::FindPanelById(int nItemId) const
{
    for (DashBoardCtrlChild* pPanel : Panels()) {
        if (pPanel->GetItemObject() != nullptr && pPanel->GetItemId() == nItemId)
            return pPanel;
    }
    return nullptr;
}

DashBoardCtrlChild* DashBoardChildContainer::FindChildPanel(const CKzoItemObject* pObject) const
{
    // A panel without an item would otherwise match a null object.
    if (pObject == nullptr)
        return nullptr;
    for (DashBoardCtrlChild* pPanel : Panels()) {
        if (pPanel->GetItemObject() == pObject)
            return pPanel;
    }
    return nullptr;
}

// Returns a separate list without the deleted panels, so m_panels may change while a caller loops
// over it. The raw pointers hold only as long as the panels live; use them at once.
std::vector<DashBoardCtrlChild*> DashBoardChildContainer::Panels() const
{
    std::vector<DashBoardCtrlChild*> panels;
    for (const QPointer<DashBoardCtrlChild>& pPanel : m_panels) {
        if (pPanel != nullptr)
            panels.push_back(pPanel.data());
    }
    return panels;
}

void DashBoardChildContainer::WriteLayout(IXmlWriter& writer)
{
    for (DashBoardCtrlChild* pPanel : Panels()) {
        // The procedure panel is written by its composite's panel.
        if (pPanel->GetItemObject() != nullptr)
            pPanel->Write(writer);
    }
}

void DashBoardChildContainer::ReadLayout(CTXmlReader& reader)
{
    VisitChildElements(reader, [&](const std::wstring& strName) {
        if (strName != L"DashboardChild")
            return;
        // A panel of an item that is no longer there is passed over.
        if (DashBoardCtrlChild* pPanel = FindPanelById(reader.GetINTAttribute(L"Id", -1)))
            pPanel->Read(reader);
    });
    // Once for the whole layout, after the last panel has been read.
    UpdateExtent();
}

void DashBoardChildContainer::UpdateExtent()
{
    if (!m_bGrows)
        return;
    QRect bounds;
    for (DashBoardCtrlChild* pPanel : Panels()) {
        // A docked panel has another parent, so its geometry is in foreign coordinates; a hidden
        // one needs no room.
        if (pPanel->parentWidget() == this && !pPanel->isHidden())
            bounds = bounds.united(pPanel->geometry());
    }
    // QRect's right() is left + width - 1, hence the + 1: a panel at x 2 and 300 wide gives 302.
    // With no visible panel right() is -1 and the minimum becomes 0. The extent is worked out
    // afresh each time, so it shrinks as well.
    setMinimumSize(std::max(0, bounds.right() + 1), std::max(0, bounds.bottom() + 1));
}

}  // namespace App
