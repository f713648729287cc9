/*
 * Hosts the property pages as tabs and passes on to them the graph window to edit and the events
 * heard from the main frame. Init installs the tab bar and adds the sheet's own pages; AddPage
 * gives a page its node, its tab and the current window. Tab changes run through ActivatePage,
 * which tells the old page and then the new one. Create must follow construction, since the
 * listening starts there. Tab colours and the enabled state are records in the tab bar, changed
 * one field at a time.
 */
#include "orvane/graphframe/GraphPropertySheet.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPalette>

#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventTarget.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/graphframe/GraphCursorModePropPage.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/TracelPropPage.h"
#include "qmvfileformat/LoadString.h"

const wchar_t* const CGraphPropertySheet::NODE_NAME = L"CGraphPropertySheet";

// Id 0 gives an empty caption without a catalogue lookup. The explicit std::wstring copies the
// text while the CLoadString temporary still lives, and picks the other constructor.
CGraphPropertySheet::CGraphPropertySheet(UINT captionId, QWidget* parent, UINT selectPage)
    : CGraphPropertySheet(std::wstring(captionId != 0 ? CLoadString(captionId).GetResourceString() : L""), parent, selectPage)
{
}

CGraphPropertySheet::CGraphPropertySheet(const std::wstring& caption, QWidget* parent, UINT selectPage)
    : QTabWidget(parent), CTWin(this), CEventNode(NODE_NAME), m_strCaption(caption)
{
    Init(selectPage);
}

CGraphPropertySheet::~CGraphPropertySheet()
{
    RemoveListener();
    // The pages' nodes leave the sheet's tree before the widgets delete them.
    for (int i = 0; i < count(); ++i)
        if (CTracelPropPage* page = GetPage(i))
            RemoveChild(page);
}

void CGraphPropertySheet::Init(UINT selectPage)
{
    m_nSelectPage = selectPage;
    m_pTabCtrl = new CTabCtrlEx(this);
    // QTabWidget needs its tab bar replaced before the first tab is added.
    setTabBar(m_pTabCtrl);
    setWindowTitle(QString::fromStdWString(m_strCaption));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    setPalette(palette);
    setAutoFillBackground(true);
    // Connected before the pages are added, so the first addTab already activates page 0. With
    // selectPage 1, adding the second page then moves on: page 0 gets OnKillActive and page 1
    // OnSetActive. An index with no page leaves page 0 shown.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { ActivatePage(index); });
    m_pCurveAttribPage = new CGraphCurveAttribPropPage;
    AddPage(m_pCurveAttribPage);
    m_pLayoutPage = new CGraphLayoutPropPage;
    AddPage(m_pLayoutPage);
    m_pCursorModePage = new CGraphCursorModePropPage;
    AddPage(m_pCursorModePage);
}

const EVENT_CONNECTION& CGraphPropertySheet::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CGraphPropertySheet::OnGraphWindowSet>(CMutationEvent::DOMDataModified, 0, NDataModified::GraphWindowSet,
                                                           NDataModified::GraphWindowSet),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

void CGraphPropertySheet::OnGraphWindowSet(CMutationEvent& event)
{
    // The sheet itself takes the window from SetGraphWnd; its pages hear the event.
    ForwardToPages(event);
}

int CGraphPropertySheet::HandleEvent(CEvent& event)
{
    ForwardToPages(event);
    return 0;
}

void CGraphPropertySheet::ForwardToPages(CEvent& event)
{
    for (int i = 0; i < count(); ++i)
        if (auto* page = dynamic_cast<CEventListener*>(widget(i)))
            CEventListenerItem::HandleEvent(page, event);
}

int CGraphPropertySheet::Create(QWidget* parent)
{
    setParent(parent);
    ConnectListener();
    // A change of parent hides a Qt widget, hence the show after setParent.
    show();
    return 1;
}

void CGraphPropertySheet::AddPage(CTracelPropPage* page)
{
    if (page == nullptr)
        return;
    // The node is linked before addTab, which may activate the page at once; the graph window
    // comes last.
    AppendChild(page);
    const int index = addTab(page, QString::fromStdWString(page->GetCaption()));
    if (index == static_cast<int>(m_nSelectPage))
        setCurrentIndex(index);
    if (m_pGraphWnd != nullptr)
        if (auto* graphPage = dynamic_cast<IGraphWndPage*>(page))
            graphPage->SetGraphWnd(m_pGraphWnd);
}

CTracelPropPage* CGraphPropertySheet::GetPage(int index) const
{
    return dynamic_cast<CTracelPropPage*>(widget(index));
}

int CGraphPropertySheet::GetPageIndex(const CTracelPropPage* page) const
{
    for (int i = 0; i < count(); ++i)
        if (GetPage(i) == page)
            return i;
    return -1;
}

void CGraphPropertySheet::ActivatePage(int index)
{
    // The active page is kept by index. The same index again repeats OnSetActive without
    // OnKillActive, and -1, when no tab is left, finds no page to activate.
    if (m_nActivePage >= 0 && m_nActivePage != index)
        if (CTracelPropPage* old = GetPage(m_nActivePage))
            old->OnKillActive();
    m_nActivePage = index;
    if (CTracelPropPage* page = GetPage(index))
        page->OnSetActive();
}

void CGraphPropertySheet::SetGraphWnd(CKyvGraphWnd* graph)
{
    // Kept for pages added later, which get it from AddPage; null is passed on as well.
    m_pGraphWnd = graph;
    for (int i = 0; i < count(); ++i)
        if (auto* page = dynamic_cast<IGraphWndPage*>(widget(i)))
            page->SetGraphWnd(graph);
}

CGraphMDIChildFrm* CGraphPropertySheet::GetGraphChildFrame() const
{
    // The bar that holds the sheet lies inside the frame's own main window.
    for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
        CTWin* win = CTWin::FromWidget(above);
        if (win == nullptr)
            return nullptr;
        if (auto* frame = dynamic_cast<CGraphMDIChildFrm*>(win))
            return frame;
        // Goes on from the found window's own widget; the loop step then moves to its parent, so
        // that window is not tested again.
        above = win->GetWidget();
        if (above == nullptr)
            return nullptr;
    }
    return nullptr;
}

CTabCtrlEx::tagITEMINFO CGraphPropertySheet::GetTabInfo(int tab) const
{
    CTabCtrlEx::tagITEMINFO info{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT), TRUE};
    m_pTabCtrl->GetItemInfo(tab, info);
    return info;
}

template <class T>
void CGraphPropertySheet::SetTabField(int tab, T CTabCtrlEx::tagITEMINFO::*field, T value)
{
    // The whole record is read and written back: setting the text colour of a tab with no record
    // also stores button face and TRUE, and a later background call keeps that text colour.
    CTabCtrlEx::tagITEMINFO info = GetTabInfo(tab);
    info.*field = value;
    m_pTabCtrl->SetItemInfo(tab, info);
}

void CGraphPropertySheet::SetTabCtrlBkColor(int tab, COLORREF colour)
{
    SetTabField(tab, &CTabCtrlEx::tagITEMINFO::crBackground, colour);
}

void CGraphPropertySheet::SetTabCtrlBkColor(const CTracelPropPage* page, COLORREF colour)
{
    // A page that is not in the sheet gives -1 and changes nothing.
    if (const int tab = GetPageIndex(page); tab >= 0)
        SetTabCtrlBkColor(tab, colour);
}

void CGraphPropertySheet::SetTabCtrlTextColor(int tab, COLORREF colour)
{
    SetTabField(tab, &CTabCtrlEx::tagITEMINFO::crText, colour);
}

void CGraphPropertySheet::SetTabCtrlTextColor(const CTracelPropPage* page, COLORREF colour)
{
    if (const int tab = GetPageIndex(page); tab >= 0)
        SetTabCtrlTextColor(tab, colour);
}

void CGraphPropertySheet::SetTabCtrlDisable(int tab, BOOL disable)
{
    // The record stores enabled, not disabled, so the flag is inverted; 1 and 5 both store FALSE.
    SetTabField(tab, &CTabCtrlEx::tagITEMINFO::bEnabled, disable != FALSE ? FALSE : TRUE);
}

void CGraphPropertySheet::SetTabCtrlDisable(const CTracelPropPage* page, BOOL disable)
{
    if (const int tab = GetPageIndex(page); tab >= 0)
        SetTabCtrlDisable(tab, disable);
}

void CGraphPropertySheet::keyPressEvent(QKeyEvent* event)
{
    // The key is posted, so it arrives after this handler returns, and Qt deletes the event.
    // Modifiers are dropped: Shift+Escape arrives as plain Escape. Outside a graph frame the
    // top-level window gets it; when that is the sheet itself, the base class takes the key, as
    // posting would bring it back here without end.
    if (event->key() == Qt::Key_Escape) {
        CGraphMDIChildFrm* frame = GetGraphChildFrame();
        QWidget* target = frame != nullptr ? frame->GetWidget() : window();
        if (target != nullptr && target != this) {
            // Taken here, so that the frame hears it once and not again as it bubbles up.
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            event->accept();
            return;
        }
    }
    QTabWidget::keyPressEvent(event);
}


