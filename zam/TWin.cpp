/*
 * Implements the window services over two Qt widgets: the outer one gives the frame and identity,
 * the client one coordinates, painting, cursor and mouse capture. Both are held by pointers that
 * turn null when Qt deletes the widget, so methods test them before use. A registry leads from a
 * widget back to its window. Scroll calls write to a model first and then copy it to the Qt bar,
 * so reading them back needs no widget. A pop-up menu is built in Qt form for each showing and
 * yields the chosen id.
 */
#include "zam/TWin.h"

#include <limits>
#include <unordered_map>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>

#include "platform/Files.h"
#include "zam/InputState.h"

namespace {

// The zoom cursor's image is 32 pixels square, its lens centred 12 pixels in from the top left.
constexpr int kZoomHotSpot = 12;

// Which CTWin a widget belongs to, for WindowFromPoint; the UI thread only.
std::unordered_map<const QWidget*, CTWin*>& WinRegistry()
{
    // A static inside the function exists from the first call on, whatever the order in which
    // other statics are built.
    static std::unordered_map<const QWidget*, CTWin*> registry;
    return registry;
}

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

void AddMenuItems(QMenu& target, const std::vector<CMenu::SItem>& items)
{
    for (const CMenu::SItem& item : items) {
        if (item.nFlags & MF_SEPARATOR) {
            target.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.nFlags & MF_POPUP) {
            QMenu* sub = target.addMenu(ToQString(item.text));
            AddMenuItems(*sub, item.subItems);
            // The grey and checked flags below then apply to the entry that opens the sub-menu.
            action = sub->menuAction();
        } else {
            action = target.addAction(ToQString(item.text));
            // TrackPopupMenu reads the id back from here.
            action->setData(static_cast<unsigned>(item.nID));
        }
        if (item.nFlags & MF_GRAYED)
            action->setEnabled(false);
        if (item.nFlags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

} // namespace

UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Each button and key sets its own bit, so they combine: the left button with Shift gives
    // 0x0001 | 0x0004 = 0x0005.
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (buttons & Qt::XButton1)
        flags |= MK_XBUTTON1;
    if (buttons & Qt::XButton2)
        flags |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

std::unique_ptr<QMenu> BuildQMenu(const CMenu& menu, QWidget* parent)
{
    auto result = std::make_unique<QMenu>(parent);
    AddMenuItems(*result, menu.GetItems());
    return result;
}

CTWin::CTWin(QWidget* widget, QWidget* client)
{
    AttachWidget(widget, client);
}

CTWin::~CTWin()
{
    auto& registry = WinRegistry();
    // The search goes by window, not by key: m_widget is null if Qt deleted the widget first, and
    // its entry would stay behind, pointing at a destroyed window.
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second == this)
            it = registry.erase(it);
        else
            ++it;
    }
}

void CTWin::AttachWidget(QWidget* widget, QWidget* client)
{
    // The old widget's entry goes before the new one is stored, or FromWidget would still lead
    // from it to this window. A client inside the widget needs no entry, as FromWidget climbs the
    // parents.
    if (m_widget)
        WinRegistry().erase(m_widget.data());
    m_widget = widget;
    m_client = client ? client : widget;
    if (widget)
        WinRegistry()[widget] = this;
}

CTWin* CTWin::FromWidget(const QWidget* widget)
{
    const auto& registry = WinRegistry();
    for (; widget; widget = widget->parentWidget()) {
        const auto it = registry.find(widget);
        if (it != registry.end())
            return it->second;
    }
    return nullptr;
}

Qt::CursorShape CTWin::QtCursorShape(unsigned shape)
{
    switch (shape) {
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_REGION_SIZE_NWSE: return Qt::SizeFDiagCursor;
    case IDC_REGION_SIZE_NESW: return Qt::SizeBDiagCursor;
    case IDC_REGION_SIZE_NS: return Qt::SizeVerCursor;
    case IDC_REGION_SIZE_WE: return Qt::SizeHorCursor;
    case IDC_REGION_MOVE: return Qt::SizeAllCursor;
    case IDC_PAN_TOOL: return Qt::OpenHandCursor;
    case IDC_PANNING_TOOL: return Qt::ClosedHandCursor;
    case IDC_ZOOM_TOOL: return Qt::BitmapCursor;
    default: return Qt::ArrowCursor;
    }
}

QCursor CTWin::QtCursor(unsigned shape)
{
    const Qt::CursorShape qtShape = QtCursorShape(shape);
    if (qtShape != Qt::BitmapCursor)
        return QCursor(qtShape);
    // A magnifier whose lens centre is the hot spot; read once. An image, not a pixmap, outlives
    // the application object harmlessly.
    static const QImage zoom(QString::fromStdString((platform::ProgramFolder() / "Images" / "cursor-zoom.png").string()));
    // The image is not read again, so if the first read fails the cross serves until the program
    // ends.
    if (zoom.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(QPixmap::fromImage(zoom), kZoomHotSpot, kZoomHotSpot);
}

void CTWin::ApplyCursor()
{
    if (m_client)
        m_client->setCursor(QtCursor(GetInputState().GetCursor()));
}

BOOL CTWin::IsWindow() const
{
    return m_widget ? TRUE : FALSE;
}

void CTWin::ClientToScreen(POINT& point) const
{
    if (!m_client)
        return;
    const QPoint global = m_client->mapToGlobal(QPoint(point.x, point.y));
    point = POINT{global.x(), global.y()};
}

void CTWin::ScreenToClient(POINT& point) const
{
    if (!m_client)
        return;
    const QPoint local = m_client->mapFromGlobal(QPoint(point.x, point.y));
    point = POINT{local.x(), local.y()};
}

void CTWin::GetClientRect(RECT& rect) const
{
    rect = RECT{};
    if (m_client)
        rect = RECT{0, 0, m_client->width(), m_client->height()};
}

void CTWin::GetWindowRect(RECT& rect) const
{
    rect = RECT{};
    if (!m_widget)
        return;
    const QRect frame = m_widget->frameGeometry();
    QPoint topLeft = frame.topLeft();
    // For a child widget frameGeometry is relative to the parent, for a top-level one it is
    // already in screen coordinates, so only the child's corner is mapped.
    if (QWidget* parent = m_widget->parentWidget(); parent && !m_widget->isWindow())
        topLeft = parent->mapToGlobal(topLeft);
    // Right and bottom are exclusive: a frame at 10, 20 of 100 by 50 pixels gives 10, 20, 110, 70.
    rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + frame.width(), topLeft.y() + frame.height()};
}

void CTWin::InvalidateRect(const RECT* rect, BOOL)
{
    if (!m_client)
        return;
    // A RECT excludes its right and bottom edges while this QRect constructor includes its second
    // corner: 0, 0, 10, 10 becomes the corners 0, 0 and 9, 9, still 10 pixels each way.
    if (rect)
        m_client->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
    else
        m_client->update();
}

void CTWin::UpdateWindow()
{
    // repaint paints at once, where update only queues the work.
    if (m_client)
        m_client->repaint();
}

void CTWin::SetFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

BOOL CTWin::HasFocus() const
{
    return (m_widget && m_widget->hasFocus()) || (m_client && m_client->hasFocus()) ? TRUE : FALSE;
}

void CTWin::SetCapture()
{
    if (m_client)
        m_client->grabMouse();
}

void CTWin::ReleaseCapture()
{
    if (HasCapture())
        m_client->releaseMouse();
}

BOOL CTWin::HasCapture() const
{
    return m_client && QWidget::mouseGrabber() == m_client.data() ? TRUE : FALSE;
}

CWnd* CTWin::WindowFromPoint(const POINT& screenPoint) const
{
    // widgetAt needs a widget application; without one there is no window to find.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return FromWidget(QApplication::widgetAt(QPoint(screenPoint.x, screenPoint.y)));
}

UINT CTWin::TrackPopupMenu(const CMenu& menu, UINT, const POINT& screenPoint)
{
    if (!m_widget)
        return 0;
    std::unique_ptr<QMenu> qmenu = BuildQMenu(menu, m_widget.data());
    UINT chosen = 0;
    QMenu* raw = qmenu.get();
    QObject::connect(raw, &QMenu::triggered, raw, [&chosen, raw](QAction* action) {
        chosen = action->data().toUInt();
        raw->close();
    });
    // exec runs its own event loop until the menu closes, so chosen is still alive whenever the
    // handler above writes to it.
    raw->exec(QPoint(screenPoint.x, screenPoint.y));
    return chosen;
}

void CTWin::SetScrollInfo(int bar, const SCROLLINFO& info, BOOL)
{
    Bar(bar).Set(info);
    ApplyScrollBar(bar);
}

BOOL CTWin::GetScrollInfo(int bar, SCROLLINFO& info) const
{
    Bar(bar).Get(info);
    return TRUE;
}

int CTWin::GetScrollPos(int bar) const
{
    return Bar(bar).GetPos();
}

int CTWin::GetScrollLimit(int bar) const
{
    return Bar(bar).GetLimit();
}

BOOL CTWin::IsScrollBarShown(int bar) const
{
    return Bar(bar).IsShown() ? TRUE : FALSE;
}

void CTWin::EnableToolTips(BOOL enable)
{
    m_bToolTips = enable != 0;
}

void CTWin::ApplyScrollBar(int bar)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(m_widget.data());
    if (!area)
        return;
    const CScrollBarModel& model = Bar(bar);
    QScrollBar* qbar = bar == SB_VERT ? area->verticalScrollBar() : area->horizontalScrollBar();
    // The changes below must not be reported as if the user had scrolled.
    const QSignalBlocker blocker(qbar);
    // The range is set before the value, because Qt clamps the value to it. Qt's maximum is the
    // last reachable position: a range of 0 to 99 with a page of 10 ends at 90. The std::max keeps
    // the range valid if the limit falls below the minimum.
    qbar->setRange(model.GetMin(), std::max(model.GetMin(), model.GetLimit()));
    qbar->setPageStep(std::max(model.GetPage(), 1));
    qbar->setValue(model.GetPos());
    const Qt::ScrollBarPolicy policy = model.IsShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (bar == SB_VERT)
        area->setVerticalScrollBarPolicy(policy);
    else
        area->setHorizontalScrollBarPolicy(policy);
}
