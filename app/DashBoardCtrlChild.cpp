// One dashboard panel: its title bar, edges, buttons, procedure menu and layout.

#include "app/DashBoardCtrlChild.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QTransform>

#include "app/DashBoardChildContainer.h"
#include "app/DashboardPageLayout.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/XmlAttributes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// The two minimums hold for sizes that come from a layout or from dragging an edge. The
// constructors size a panel from its page and do not apply them.
constexpr int kMinimumWidth = 60;
// What a layout may ask for at most: a place or size beyond this is taken as this.
constexpr int kLargestPlace = 1 << 20;
// This is 20 + 20 = 40. The bottom border takes 3 of the lower 20, so at least 17 pixels stay for
// the content.
constexpr int kMinimumHeight = DashBoardCtrlChild::kTitleHeight + 20;

// The page choice's procedure page unless a test gives another.
DashBoardCtrlChild::ProcedurePageMaker& ProcedurePages()
{
    // One maker serves all panels. It is returned by reference so that SetProcedurePageMaker can
    // replace it in place. It may be empty, and calling an empty std::function throws, so test it
    // before the call.
    static DashBoardCtrlChild::ProcedurePageMaker maker = [](CKzoItemObject* pObject) {
        return KzoItemPropertyPage::GetProcedurePage(pObject, KzoItemPropertyPageBase::kDashboardLocation);
    };
    return maker;
}

// A place read from a layout: negative values become 0, huge ones the largest place.
int PlaceAttribute(CTXmlReader& reader, const wchar_t* pName, int nDefault)
{
    return std::clamp(reader.GetINTAttribute(pName, nDefault), 0, kLargestPlace);
}

int SizeAttribute(CTXmlReader& reader, const wchar_t* pName, int nDefault, int nMinimum)
{
    // A size has a floor where a place has 0: a stored width of 10 with a minimum of 60 gives 60.
    // The default is clamped too. nMinimum must not exceed kLargestPlace, because std::clamp needs
    // its bounds in order.
    return std::clamp(reader.GetINTAttribute(pName, nDefault), nMinimum, kLargestPlace);
}

const wchar_t* TrueFalse(bool bValue)
{
    return bValue ? L"True" : L"False";
}

// The popup button's picture: the theme's, else a small triangle pointing down.
QPixmap PopupPixmap()
{
    const QIcon theme = QIcon::fromTheme(QStringLiteral("pan-down-symbolic"));
    if (!theme.isNull())
        return theme.pixmap(DashBoardCtrlChild::kButtonSize - 2);
    QPixmap pixmap(DashBoardCtrlChild::kButtonSize - 2, DashBoardCtrlChild::kButtonSize - 2);
    // A new pixmap's content is undefined, so it is cleared before drawing. At 13 - 2 = 11 pixels
    // the triangle runs from (1.5, 3.3) and (9.5, 3.3) down to (5.5, 8.25).
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    const int n = pixmap.width();
    const QPointF triangle[] = {{1.5, n * 0.3}, {n - 1.5, n * 0.3}, {n / 2.0, n * 0.75}};
    painter.drawPolygon(triangle, 3);
    return pixmap;
}

QToolButton* MakeButton(QWidget& parent, const QPixmap& pixmap, const char* pName)
{
    auto* const pButton = new QToolButton(&parent);   // the panel's
    pButton->setObjectName(QString::fromLatin1(pName));
    pButton->setAutoRaise(true);
    pButton->setFixedSize(DashBoardCtrlChild::kButtonSize, DashBoardCtrlChild::kButtonSize);
    pButton->setIconSize(QSize(DashBoardCtrlChild::kButtonSize - 2, DashBoardCtrlChild::kButtonSize - 2));
    pButton->setIcon(QIcon(pixmap));
    // A click on a title button leaves the keyboard focus where it was, for example in a control
    // of the page.
    pButton->setFocusPolicy(Qt::NoFocus);
    return pButton;
}

// A null object and an object without an item both give an empty name, so callers need no test of
// their own.
std::wstring ItemName(const CKzoItemObject* pObject)
{
    const CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    return pItem != nullptr ? pItem->GetName() : std::wstring();
}

}  // namespace

// At most two of the three bits are ever set, and PlaceContent depends on it because it has only
// two places. A composite standing on the page gets 2 | 4 = 6, one inside another composite 1 | 2
// = 3. Inside a composite there is no dock button.
int DashBoardCtrlChild::TitleButtons(EKzoItemType eType, bool bInComposite)
{
    if (eType == kItemHWComposite)
        return bInComposite ? kPopupButton | kProcedureButton : kProcedureButton | kDockButton;
    return bInComposite ? kPopupButton : kPopupButton | kDockButton;
}

bool DashBoardCtrlChild::HasPanel(EKzoItemType eType)
{
    return eType != kItemPLLPeakSearch && eType != kItemPLLPeakMeasurement && eType != kItemPllMemoryScope;
}

bool DashBoardCtrlChild::IsResizableKind(EKzoItemType eType)
{
    return eType != kItemScanAreaWindow && eType != kItemLmqPLL && eType != kItemPsdAlignmentWindow;
}

// A page of 200 x 100 gives a panel of 206 x 123: a border left, right and below, and the title
// bar above. PlaceContent takes the same amounts off again, so change both together.
QSize DashBoardCtrlChild::PanelSize(QSize pageSize)
{
    return {pageSize.width() + 2 * kBorderWidth, pageSize.height() + kTitleHeight + kBorderWidth};
}

void DashBoardCtrlChild::SetProcedurePageMaker(ProcedurePageMaker maker)
{
    // Procedure panels already made keep their page; AddProcedurePanel asks the maker only while
    // its panel has none.
    ProcedurePages() = std::move(maker);
}

DashBoardCtrlChild::DashBoardCtrlChild(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage,
                                       bool bInComposite, QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_pObject(pObject), m_bInComposite(bInComposite)
{
    // A null object is allowed and counts as the kind with value 0; AddProcedurePanel builds its
    // panel that way.
    const EKzoItemType eType = pObject != nullptr ? pObject->GetItemType() : EKzoItemType{};
    m_nButtons = TitleButtons(eType, bInComposite);
    setWindowTitle(QString::fromStdWString(ItemName(pObject)));
    if (pPage != nullptr) {
        m_pPage = pPage.release();   // the panel's child from here
        // setParent hides a widget, which is why the page is shown again below.
        m_pPage->setParent(this);
        // paintEvent draws the title bar, frame and background from the panel's palette, so they
        // take the page's colours.
        setPalette(m_pPage->palette());
        // A page sized for other fonts is never narrower than its controls need.
        QSize pageSize = m_pPage->size();
        pageSize.setWidth(std::max(pageSize.width(), m_pPage->minimumSizeHint().width()));
        m_pPage->show();
        // The handler holds a bare pointer to the panel, so the returned number is kept for the
        // destructor to remove it. The name is read anew from the page's item at each call.
        m_nNameHandler = m_pPage->AddNameChangedHandler([this](KzoItemPropertyPageBase& page) {
            ChangeItemName(ItemName(page.GetItemObject()));
        });
        resize(PanelSize(pageSize));
    }
    setAutoFillBackground(true);
    MakeTitleButtons();
    // Qt holds back the resize event of a hidden widget until it is shown, so the content is
    // placed by hand here. The buttons must exist by now, since PlaceContent skips those that are
    // null.
    PlaceContent();
}

DashBoardCtrlChild::DashBoardCtrlChild(CKzoItemObject* pObject, const std::wstring& strTitle, bool bInComposite,
                                       QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_pObject(pObject), m_bInComposite(bInComposite)
{
    const EKzoItemType eType = pObject != nullptr ? pObject->GetItemType() : EKzoItemType{};
    m_nButtons = TitleButtons(eType, bInComposite);
    setWindowTitle(QString::fromStdWString(strTitle));
    // No page is made here: m_pPage stays null, and GetContainer returns this container without
    // looking further.
    m_pOwnContainer = new DashBoardChildContainer(bInComposite, this);   // the panel's
    setAutoFillBackground(true);
    MakeTitleButtons();
    // A starting size of 206 x 123, which a layout can replace in Read.
    resize(PanelSize(QSize(200, 100)));
    PlaceContent();
}

DashBoardCtrlChild::~DashBoardCtrlChild()
{
    // The page is a child widget and is destroyed only by QWidget's destructor, after this body
    // has run and the panel's members are gone. A name change in between would call into a dead
    // panel if the handler stayed.
    if (m_pPage != nullptr && m_nNameHandler != 0)
        m_pPage->RemoveNameChangedHandler(m_nNameHandler);
}

DashBoardChildContainer* DashBoardCtrlChild::GetContainer() const
{
    if (m_pOwnContainer != nullptr)
        return m_pOwnContainer;
    // The page is searched on each call and nothing is cached, so the result follows what the page
    // holds at that moment.
    return m_pPage != nullptr ? DashBoardChildContainer::FindIn(*m_pPage) : nullptr;
}

QToolButton* DashBoardCtrlChild::GetButton(EButtons eButton) const
{
    // The result is also null for a button that this panel's kind does not have, as its field was
    // never set. Combined bits such as 3 match no case.
    switch (eButton) {
    case kPopupButton:
        return m_pPopup;
    case kProcedureButton:
        return m_pProcedure;
    case kDockButton:
        return m_pDock;
    default:
        return nullptr;
    }
}

int DashBoardCtrlChild::GetItemId() const
{
    const CKzoItem* pItem = m_pObject ? m_pObject->GetItem() : nullptr;
    return pItem != nullptr ? pItem->GetId() : -1;
}

void DashBoardCtrlChild::MakeTitleButtons()
{
    const QPixmap popup = PopupPixmap();
    if ((m_nButtons & kPopupButton) != 0) {
        m_pPopup = MakeButton(*this, popup, "popupButton");
        QObject::connect(m_pPopup, &QToolButton::clicked, this, [this] {
            // Below the button where the page can be told where.
            if (auto* pLayoutPage = dynamic_cast<KzoLayoutPropertyPage*>(m_pPage))
                pLayoutPage->ShowPopupMenu(m_pPopup->mapToGlobal(QPoint(0, m_pPopup->height())));
            else if (m_pPage != nullptr)
                m_pPage->ShowPopupMenu();
        });
    }
    if ((m_nButtons & kProcedureButton) != 0) {
        m_pProcedure = MakeButton(*this, popup, "procedureButton");
        QObject::connect(m_pProcedure, &QToolButton::clicked, this, [this] { ShowProcedureMenu(); });
    }
    if ((m_nButtons & kDockButton) != 0) {
        m_pDock = MakeButton(*this, popup.transformed(QTransform().rotate(180)), "dockButton");
        QObject::connect(m_pDock, &QToolButton::clicked, this, [this] {
            // A panel whose owner has set no callback ignores the click. The panel does not dock
            // itself: the callback decides what happens.
            if (onDockRequested)
                onDockRequested(*this);
        });
    }
}

void DashBoardCtrlChild::PlaceContent()
{
    // The content is the panel less its borders and title bar. The limits at 0 matter for tiny
    // panels: a width of 4 would otherwise give 4 - 6 = -2.
    const QRect content(kBorderWidth, kTitleHeight, std::max(0, width() - 2 * kBorderWidth),
                        std::max(0, height() - kTitleHeight - kBorderWidth));
    if (m_pPage != nullptr)
        m_pPage->setGeometry(content);
    if (m_pOwnContainer != nullptr)
        m_pOwnContainer->setGeometry(content);
    const int nTop = (kTitleHeight - kButtonSize) / 2;
    // The right-hand place is the procedure menu's when there is one; the popup then moves left.
    const int nRight = width() - kPopupButtonOffset;
    // In a panel 206 wide the places are 189 and 176; a button is 13 wide, so the left one ends
    // where the right one begins. Popup and dock share the left place only if a procedure button
    // exists as well, a set that TitleButtons never gives.
    const int nLeft = width() - kDockButtonOffset;
    if (m_pProcedure != nullptr)
        m_pProcedure->move(nRight, nTop);
    if (m_pPopup != nullptr)
        m_pPopup->move(m_pProcedure != nullptr ? nLeft : nRight, nTop);
    if (m_pDock != nullptr)
        m_pDock->move(nLeft, nTop);
}

void DashBoardCtrlChild::ChangeItemName(const std::wstring& strName)
{
    setWindowTitle(QString::fromStdWString(strName));
    // The title bar is drawn by paintEvent, so a new window title shows only after a repaint.
    update();
}

void DashBoardCtrlChild::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor frame = palette().color(QPalette::Mid);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, 0, width(), kTitleHeight), palette().color(QPalette::Button).darker(115));
    painter.setPen(frame);
    // With a one-pixel pen, drawRect reaches one pixel past the rectangle's width and height;
    // without the adjustment the right and bottom lines would fall outside the panel.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    int nButtonsLeft = width() - 4;
    // The title text ends two pixels before the leftmost button. In a panel 206 wide with its left
    // button at 176 that is 174, which leaves 174 - 6 = 168 pixels for the text before it is
    // elided.
    for (const QToolButton* pButton : {m_pPopup, m_pProcedure, m_pDock}) {
        if (pButton != nullptr)
            nButtonsLeft = std::min(nButtonsLeft, pButton->x() - 2);
    }
    const QRect text(6, 0, std::max(0, nButtonsLeft - 6), kTitleHeight);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
}

void DashBoardCtrlChild::resizeEvent(QResizeEvent*)
{
    PlaceContent();
    // The surface recomputes its extent when a panel changes size or place. A panel whose parent
    // is not a container, such as a docked one, has no surface to tell.
    if (auto* pSurface = dynamic_cast<DashBoardChildContainer*>(parentWidget()))
        pSurface->UpdateExtent();
}

void DashBoardCtrlChild::moveEvent(QMoveEvent*)
{
    if (auto* pSurface = dynamic_cast<DashBoardChildContainer*>(parentWidget()))
        pSurface->UpdateExtent();
}

Qt::Edges DashBoardCtrlChild::EdgesAt(QPoint point) const
{
    Qt::Edges edges;
    // The title bar has no edges, so a press there moves the panel, and there is no top edge to
    // size from.
    if (!m_bResizable || point.y() < kTitleHeight)
        return edges;
    // The grip is 5 pixels, a little wider than the drawn border. In a panel 206 wide, x from 0 to
    // 4 is the left edge and from 201 to 205 the right one; near the bottom, two edges combine
    // into a corner.
    const int nGrip = kBorderWidth + 2;
    if (point.x() >= width() - nGrip)
        edges |= Qt::RightEdge;
    if (point.x() < nGrip)
        edges |= Qt::LeftEdge;
    if (point.y() >= height() - nGrip)
        edges |= Qt::BottomEdge;
    return edges;
}

void DashBoardCtrlChild::mousePressEvent(QMouseEvent* pEvent)
{
    // A docked panel can be neither moved nor sized. QWidget's own handler ignores the press, so
    // it goes on to the parent.
    if (pEvent->button() != Qt::LeftButton || m_bDocked)
        return QWidget::mousePressEvent(pEvent);
    const QPoint point = pEvent->position().toPoint();
    m_dragEdges = EdgesAt(point);
    // No edge and below the title bar means a press on the panel's body, which starts no drag. A
    // drag with no edges is therefore always one by the title bar, and mouseMoveEvent treats it as
    // a move.
    if (m_dragEdges == Qt::Edges() && point.y() >= kTitleHeight)
        return QWidget::mousePressEvent(pEvent);
    // The start is kept in global coordinates because the panel moves under the pointer; local
    // positions would shift along with it.
    m_dragStart = pEvent->globalPosition().toPoint();
    m_dragGeometry = geometry();
    raise();
}

void DashBoardCtrlChild::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Without a drag under way the mouse only picks the cursor for the edge below it.
    if (!m_dragStart) {
        const Qt::Edges edges = EdgesAt(pEvent->position().toPoint());
        if (edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if ((edges & (Qt::LeftEdge | Qt::RightEdge)) != 0)
            setCursor(Qt::SizeHorCursor);
        else if ((edges & Qt::BottomEdge) != 0)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return QWidget::mouseMoveEvent(pEvent);
    }
    const QPoint delta = pEvent->globalPosition().toPoint() - *m_dragStart;
    // Each step starts from the geometry at the press, not from the current one. A pointer that
    // went 50 pixels past a limit must come back those 50 before the panel follows again, and no
    // rounding or clamping adds up.
    QRect target = m_dragGeometry;
    if (m_dragEdges == Qt::Edges()) {
        // Panels stay inside their surface: never above or left of it.
        target.moveTopLeft(QPoint(std::max(0, target.left() + delta.x()), std::max(0, target.top() + delta.y())));
    } else {
        // The opposite edge stays put. QRect's right edge counts as left + width - 1, so a panel
        // with its left at 100 stops with its right at 160.
        if ((m_dragEdges & Qt::RightEdge) != 0)
            target.setRight(std::max(target.left() + kMinimumWidth, target.right() + delta.x()));
        // The left edge stops at the surface's border and 60 short of the right edge: with the
        // right at 299 it can go no further than 239.
        if ((m_dragEdges & Qt::LeftEdge) != 0)
            target.setLeft(std::clamp(target.left() + delta.x(), 0, target.right() - kMinimumWidth));
        if ((m_dragEdges & Qt::BottomEdge) != 0)
            target.setBottom(std::max(target.top() + kMinimumHeight, target.bottom() + delta.y()));
    }
    // Move and resize events follow from this, and they place the content and update the surface's
    // extent.
    setGeometry(target);
}

void DashBoardCtrlChild::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (!m_dragStart)
        return QWidget::mouseReleaseEvent(pEvent);
    m_dragStart.reset();
    m_dragEdges = Qt::Edges();
}

// --- The procedure menu ---

std::vector<DashBoardCtrlChild*> DashBoardCtrlChild::ChildPanels() const
{
    std::vector<DashBoardCtrlChild*> children;
    if (const DashBoardChildContainer* pContainer = GetContainer()) {
        for (DashBoardCtrlChild* pChild : pContainer->Panels()) {
            // The procedure panel has its own menu entry, so it is kept out of the child list and
            // out of Clear All and Select All.
            if (pChild != m_pProcedurePanel)
                children.push_back(pChild);
        }
    }
    return children;
}

QMenu* DashBoardCtrlChild::ProcedureMenu()
{
    if (m_pMenu == nullptr) {
        // The menu is made at the first call and then reused. It has no parent widget, as the
        // unique_ptr owns it.
        m_pMenu = std::make_unique<QMenu>();
        m_pMenu->setStyleSheet(QStringLiteral("QMenu { background-color: rgb(240, 240, 240); }"));
    }
    QMenu& menu = *m_pMenu;
    // Clearing deletes the actions the menu owns, together with their connections, so each fill
    // starts from the panels as they are now.
    menu.clear();
    const bool bShown = m_pProcedurePanel != nullptr && !m_pProcedurePanel->isHidden();
    if (bShown) {
        menu.addAction(QString::fromWCharArray(kRemoveProcedureControl), this, [this] { HideProcedurePanel(); });
    } else {
        menu.addAction(QString::fromWCharArray(kAddProcedureControl), this, [this] { AddProcedurePanel(); });
    }
    menu.addSeparator();
    menu.addAction(QString::fromWCharArray(kClearAll), this, [this] { SetAllChildrenVisible(false); });
    menu.addAction(QString::fromWCharArray(kSelectAll), this, [this] { SetAllChildrenVisible(true); });
    menu.addSeparator();
    for (DashBoardCtrlChild* pChild : ChildPanels()) {
        QAction* const pAction = menu.addAction(pChild->windowTitle());
        pAction->setCheckable(true);
        // isHidden tells the child's own state; isVisible would be false for every child while the
        // composite itself is not shown. The check mark is set before toggled is connected, so
        // filling the menu stores nothing in the items.
        pAction->setChecked(!pChild->isHidden());
        // The menu is kept between openings and a child may be deleted meanwhile; the guarded
        // pointer then is null and the action does nothing.
        const QPointer<DashBoardCtrlChild> child(pChild);
        QObject::connect(pAction, &QAction::toggled, this, [this, child](bool bChecked) {
            if (child)
                SetChildVisible(*child, bChecked);
        });
    }
    return &menu;
}

void DashBoardCtrlChild::ShowProcedureMenu()
{
    QMenu* const pMenu = ProcedureMenu();
    const QWidget* pAnchor = m_pProcedure != nullptr ? static_cast<QWidget*>(m_pProcedure) : this;
    pMenu->popup(pAnchor->mapToGlobal(QPoint(0, pAnchor->height())));
}

void DashBoardCtrlChild::SetChildVisible(DashBoardCtrlChild& child, bool bVisible)
{
    // The widget is switched before the item is looked up, so a child without an item still shows
    // or hides; only the storing is left out.
    child.setVisible(bVisible);
    CKzoItemObject* const pObject = child.GetItemObject();
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    // The page's own record: the page takes the echo as its own change and leaves the panel be.
    SSenderInfo sender = child.GetPage() != nullptr ? child.GetPage()->GetSender() : SSenderInfo::FromPointer(&child);
    pItem->SetBoolPropertyValue(KzoParams::Common::kShowInDashboard, bVisible, &sender, true);
}

void DashBoardCtrlChild::SetAllChildrenVisible(bool bVisible)
{
    for (DashBoardCtrlChild* pChild : ChildPanels())
        SetChildVisible(*pChild, bVisible);
    // Refilling an open menu brings its check marks in line with the panels. A closed one is
    // filled anew by ShowProcedureMenu.
    if (m_pMenu != nullptr && m_pMenu->isVisible())
        ProcedureMenu();
}

bool DashBoardCtrlChild::AddProcedurePanel()
{
    // A panel that exists is shown again with the page and place it had.
    if (m_pProcedurePanel != nullptr) {
        m_pProcedurePanel->show();
        m_pProcedurePanel->raise();
        m_bProcedurePanel = true;
        return true;
    }
    DashBoardChildContainer* const pContainer = GetContainer();
    // Both tests come before anything is made: the panel needs a container to stand in, and an
    // empty maker must not be called.
    if (pContainer == nullptr || !ProcedurePages())
        return false;
    std::unique_ptr<KzoItemPropertyPageBase> pPage = ProcedurePages()(m_pObject.Get());
    if (pPage == nullptr)
        return false;
    // With a null object the panel belongs to no item: its id is -1 and switching it stores
    // nothing. Passing true for bInComposite leaves it without a dock button.
    auto* const pPanel = new DashBoardCtrlChild(nullptr, std::move(pPage), true, pContainer);   // the container's
    // The constructor found no item to take a name from, so the title is given here.
    pPanel->setWindowTitle(QString::fromWCharArray(kProcedurePanelTitle));
    // Beside the children, or below them where it would not fit beside: it covers none of them.
    QRect children;
    for (const DashBoardCtrlChild* pChild : ChildPanels()) {
        if (!pChild->isHidden())
            children = children.united(pChild->geometry());
    }
    // With children reaching to x = 199 the panel goes to 199 + 1 + 6 = 206; if it is 150 wide,
    // the container must be at least 356 wide. Otherwise it goes below them at x = 3. Hidden
    // children do not count, and without visible ones it goes to the top left corner.
    const int nBeside = children.isNull() ? kBorderWidth : children.right() + 1 + 2 * kBorderWidth;
    if (nBeside + pPanel->width() <= pContainer->width())
        pPanel->move(nBeside, kBorderWidth);
    else
        pPanel->move(kBorderWidth, children.isNull() ? kBorderWidth : children.bottom() + 1 + 2 * kBorderWidth);
    // The composite's panel grows until the procedure panel shows whole.
    const QPoint outside = pContainer->mapTo(this, pPanel->geometry().bottomRight()) + QPoint(kBorderWidth + 1, kBorderWidth + 1);
    // A lower right corner at (299, 199) in this panel gives outside (303, 203), so the panel
    // becomes at least 306 x 206. The maximum means it never shrinks here.
    resize(std::max(width(), outside.x() + kBorderWidth), std::max(height(), outside.y() + kBorderWidth));
    pContainer->AddPanel(*pPanel);
    pPanel->show();
    pPanel->raise();
    m_pProcedurePanel = pPanel;
    m_bProcedurePanel = true;
    return true;
}

void DashBoardCtrlChild::HideProcedurePanel()
{
    // The panel is only hidden, not deleted, so AddProcedurePanel can bring the same one back.
    if (m_pProcedurePanel != nullptr)
        m_pProcedurePanel->hide();
    m_bProcedurePanel = false;
}

// --- Layout ---

void DashBoardCtrlChild::Write(IXmlWriter& writer) const
{
    writer.StartTag(L"DashboardChild");
    WriteIntAttribute(writer, L"Id", GetItemId());
    const CKzoModelDiagram* const pModel = m_pObject ? m_pObject->GetParentModel() : nullptr;
    // An item without a model stores only its id here, none of the attributes below. Read then
    // falls back on the panel's present geometry.
    if (pModel != nullptr) {
        // The procedure index; hardware spaces have none.
        const bool bProcedureSpace = pModel->GetModelName() != L"HardwareSpace";
        WriteIntAttribute(writer, L"SpaceId", bProcedureSpace ? pModel->GetId() : 0);
        // While docked, the panel's geometry is not its place on the page, so the place noted
        // before docking is stored if there is a valid one.
        const QRect place = m_bDocked && m_undockedGeometry.isValid() ? m_undockedGeometry : geometry();
        // Places on the surface already count what the page is scrolled by.
        WriteIntAttribute(writer, L"Left", place.left());
        WriteIntAttribute(writer, L"Top", place.top());
        // The size is stored only where it can be chosen: for a page with an item that is not of
        // fixed size, or for a container panel. The place is stored for both sorts.
        const bool bSizable = m_pPage != nullptr && m_pPage->GetItemObject() != nullptr && !m_pPage->IsFixedSizePage();
        if (bSizable || m_pOwnContainer != nullptr) {
            WriteIntAttribute(writer, L"Width", place.width());
            WriteIntAttribute(writer, L"Height", place.height());
        }
        // A docked panel counts as visible even if its widget is hidden at the moment, so reading
        // the layout does not hide it.
        writer.Attribute(L"Visible", TrueFalse(!isHidden() || m_bDocked));
        writer.Attribute(L"Docked", TrueFalse(m_bDocked));
        writer.Attribute(L"ProcedurePanel", TrueFalse(m_bProcedurePanel));
    }
    writer.CloseStartTag(0);
    if (m_pPage != nullptr)
        WriteDashboardPageLayout(*m_pPage, writer);
    if (DashBoardChildContainer* const pContainer = GetContainer())
        pContainer->WriteLayout(writer);
    // A hidden procedure panel is written too, with Visible as False.
    if (m_pProcedurePanel != nullptr)
        WriteProcedurePanel(writer);
    if (m_pMultiPass != nullptr)
        WriteMultiPassPanel(writer);
    writer.EndTag();
}

void DashBoardCtrlChild::WriteMultiPassPanel(IXmlWriter& writer) const
{
    const QRect place = m_pMultiPass->geometry();
    writer.StartTag(L"DashboardChildMPI");
    WritePlaceAttributes(writer, place);
    writer.Attribute(L"Visible", TrueFalse(!m_pMultiPass->isHidden()));
    // The element has no content and is finished here with 1; the elements that hold others pass 0
    // and call EndTag later.
    writer.CloseStartTag(1);
}

void DashBoardCtrlChild::ReadMultiPassPanel(CTXmlReader& reader)
{
    // The sub-panel is not made here. Unless one has been set before the layout is read, its
    // element has no effect.
    if (m_pMultiPass == nullptr)
        return;
    // The present geometry serves as the default, so an attribute that is absent leaves that part
    // as it is.
    const QRect place = m_pMultiPass->geometry();
    m_pMultiPass->setGeometry(PlaceAttribute(reader, L"Left", place.left()), PlaceAttribute(reader, L"Top", place.top()),
                              SizeAttribute(reader, L"Width", place.width(), 1),
                              SizeAttribute(reader, L"Height", place.height(), 1));
    // Only the exact text False hides it; a layout without the attribute shows it.
    m_pMultiPass->setVisible(AttributeOrEmpty(reader, L"Visible") != L"False");
}

void DashBoardCtrlChild::WriteProcedurePanel(IXmlWriter& writer) const
{
    const QRect place = m_pProcedurePanel->geometry();
    writer.StartTag(L"ProcedurePanel");
    WritePlaceAttributes(writer, place);
    writer.Attribute(L"Visible", TrueFalse(!m_pProcedurePanel->isHidden()));
    writer.CloseStartTag(0);
    if (KzoItemPropertyPageBase* const pPage = m_pProcedurePanel->GetPage())
        WriteDashboardPageLayout(*pPage, writer);
    writer.EndTag();
}

void DashBoardCtrlChild::Read(CTXmlReader& reader)
{
    // The page's own layout first: it may give the page a size the panel's place then overrides.
    if (m_pPage != nullptr) {
        const bool bRead = ReadDashboardPageLayout(*m_pPage, reader);
        // When the page reports that it read no layout, an item of this kind shows its advanced
        // page instead.
        if (!bRead && m_pObject && m_pObject->GetItemType() == kItemLmqPLL)
            m_pPage->ShowAdvancedPage();
    }
    QRect place = geometry();
    place.moveTopLeft(QPoint(PlaceAttribute(reader, L"Left", place.left()), PlaceAttribute(reader, L"Top", place.top())));
    const bool bSizable = m_pPage != nullptr && m_pPage->GetItemObject() != nullptr && !m_pPage->IsFixedSizePage();
    // A stored size also needs m_bResizable here, which Write does not look at, so set the flag
    // before reading. A container panel takes its size in either case, but never below 60 x 40.
    if ((bSizable && m_bResizable) || m_pOwnContainer != nullptr) {
        place.setSize(QSize(SizeAttribute(reader, L"Width", place.width(), kMinimumWidth),
                            SizeAttribute(reader, L"Height", place.height(), kMinimumHeight)));
        // A stored size made for other fonts never squeezes the page's controls below their
        // own sizes: the panel grows to the page's least width instead.
        if (m_pPage != nullptr)
            place.setWidth(std::max(place.width(), PanelSize(m_pPage->minimumSizeHint()).width()));
    }
    setGeometry(place);
    setVisible(AttributeOrEmpty(reader, L"Visible") != L"False");
    // The panel has its size by now, so nested panels are read into a container already placed for
    // it.
    if (DashBoardChildContainer* const pContainer = GetContainer())
        pContainer->ReadLayout(reader);
    // Only these two element names are handled in this pass; others are passed over.
    VisitChildElements(reader, [&](const std::wstring& strName) {
        if (strName == L"ProcedurePanel")
            ReadProcedurePanel(reader);
        else if (strName == L"DashboardChildMPI")
            ReadMultiPassPanel(reader);
    });
    // A procedure panel made while reading leaves the panel the size the layout gives.
    setGeometry(place);
    // Docking comes last, when the geometry is final, so the callback finds the panel at its place
    // on the page.
    if (AttributeOrEmpty(reader, L"Docked") == L"True" && onDockRequested)
        onDockRequested(*this);
}

void DashBoardCtrlChild::ReadProcedurePanel(CTXmlReader& reader)
{
    // A procedure panel stored as hidden is not made at all if there is none yet; an existing one
    // is hidden.
    if (AttributeOrEmpty(reader, L"Visible") == L"False") {
        HideProcedurePanel();
        return;
    }
    if (!AddProcedurePanel())
        return;
    // AddProcedurePanel has already picked a place of its own, which serves as the default for
    // attributes that are absent.
    QRect place = m_pProcedurePanel->geometry();
    place.moveTopLeft(QPoint(PlaceAttribute(reader, L"Left", place.left()), PlaceAttribute(reader, L"Top", place.top())));
    place.setSize(QSize(SizeAttribute(reader, L"Width", place.width(), kMinimumWidth),
                        SizeAttribute(reader, L"Height", place.height(), kMinimumHeight)));
    m_pProcedurePanel->setGeometry(place);
    if (KzoItemPropertyPageBase* const pPage = m_pProcedurePanel->GetPage())
        ReadDashboardPageLayout(*pPage, reader);
}

}  // namespace App
