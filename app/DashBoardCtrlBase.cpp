// A scrolling page of dashboard panels.

#include "app/DashBoardCtrlBase.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

#include "app/DashBoardChildContainer.h"
#include "app/DashBoardCtrlChild.h"

namespace App {

namespace {

// The search is depth-first: a panel is tested before the panels inside it, and its container is
// followed to the end before the next sibling. The first match wins.
DashBoardCtrlChild* FindIn(const DashBoardChildContainer& container, const CKzoItemObject* pObject)
{
    for (DashBoardCtrlChild* pPanel : container.Panels()) {
        if (pPanel->GetItemObject() == pObject)
            return pPanel;
        if (const DashBoardChildContainer* pInner = pPanel->GetContainer()) {
            if (DashBoardCtrlChild* pFound = FindIn(*pInner, pObject))
                return pFound;
        }
    }
    return nullptr;
}

}  // namespace

DashBoardCtrlBase::DashBoardCtrlBase(QWidget* pParent) : QScrollArea(pParent), CTWin(this)
{
    DashBoardChildContainer::Register();
    m_pSurface = new DashBoardChildContainer(false);   // the scroll area's
    m_pSurface->SetGrowsWithPanels(true);
    setWidget(m_pSurface);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

void DashBoardCtrlBase::RemoveDashBoardItem(CKzoItemObject* pObject)
{
    DashBoardCtrlChild* const pPanel = FindPanel(pObject);
    if (pPanel == nullptr)
        return;
    // The parent can be something other than a container, such as a dock; the cast then gives null
    // and this step is skipped.
    if (auto* pSurface = dynamic_cast<DashBoardChildContainer*>(pPanel->parentWidget()))
        pSurface->ForgetPanel(*pPanel);
    // The page's surface is told as well, because the panel's parent may be a nested container or
    // a dock. Both steps come before the delete, since ForgetPanel takes a reference to a living
    // panel.
    m_pSurface->ForgetPanel(*pPanel);
    delete pPanel;   // its surface's child until now
}

void DashBoardCtrlBase::ChangeItemName(CKzoItemObject* pObject, const std::wstring& strName)
{
    if (DashBoardCtrlChild* pPanel = FindPanel(pObject))
        pPanel->ChangeItemName(strName);
}

void DashBoardCtrlBase::Reset()
{
    for (DashBoardCtrlChild* pPanel : m_pSurface->Panels()) {
        m_pSurface->ForgetPanel(*pPanel);
        delete pPanel;   // the surface's or a dock's child
    }
}

void DashBoardCtrlBase::Write(IXmlWriter& writer)
{
    m_pSurface->WriteLayout(writer);
}

void DashBoardCtrlBase::Read(CTXmlReader& reader)
{
    m_pSurface->ReadLayout(reader);
}

DashBoardCtrlChild* DashBoardCtrlBase::FindPanel(const CKzoItemObject* pObject) const
{
    // A procedure panel is built with a null item object, so a search for null could match one;
    // the test makes null mean no panel.
    return pObject != nullptr ? FindIn(*m_pSurface, pObject) : nullptr;
}

QPoint DashBoardCtrlBase::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void DashBoardCtrlBase::SetScrollPosition(QPoint position)
{
    // The ranges follow the panels just read before the positions are set.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    // setValue clamps to the bar's range, so with a stale range of 0 to 0 a stored 300 would end
    // as 0.
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

}  // namespace App
