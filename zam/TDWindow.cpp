/*
 * Connects a Qt scroll area to the canvas. Qt events are turned into Windows-style input (virtual
 * keys, key flags, integer points, scroll codes) and go through the On... handlers to m_pCanvas,
 * while painting calls its Draw directly. Scrolling runs from a bar or the wheel through OnScroll
 * and OnScrollBy to the canvas's SetOrigin; the canvas reports ranges and positions back through
 * OnNotify, which sets the bars. Create has to run before the window has a canvas of its own
 * making, and without a canvas the routed handlers return 0.
 */
#include "zam/TDWindow.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <climits>
#include <new>
#include <cstdlib>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDWindowScroller.h"
#include "zam/TGraphics.h"

const CTType CTDWindow::ms_ClassType(&CTEventNode::GetClassType(), L"CTDWindow", &CTDWindow::CreateObject);

namespace {

// Qt gives a fractional position; toPoint rounds it to the nearest whole pixel.
CPoint ClientPoint(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    return CPoint(point.x(), point.y());
}

// What a Qt bar action means as a Windows scroll code; -1 for none.
int ScrollCodeFromAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    // The thumb drag is the one action whose code makes OnScroll read the position; the others
    // step from the current one.
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

} // namespace

// Letters and digits share their codes with upper-case ASCII, and the function keys run on from
// 0x70: Qt::Key_C gives 'C' (0x43), Qt::Key_F5 gives 0x70 + 4 = 0x74. A result of 0 means no
// mapping, and the key handlers then leave the event to Qt.
unsigned VirtualKeyFromQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<unsigned>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<unsigned>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70u + static_cast<unsigned>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own, while Windows has one tab code and tells them
    // apart by the Shift state.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

CTDWindow::CTDWindow(QWidget* parent) : QAbstractScrollArea(parent)
{
    AttachWidget(this, viewport());
    // Both bars start hidden; OnScrollBy ignores movement along an axis whose bar is not shown.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is down, and the hover cursor would not
    // follow the mouse.
    viewport()->setMouseTracking(true);
    // Qt then does not clear the viewport before paintEvent, which avoids flicker but leaves it to
    // the canvas to cover the whole area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    ConnectScrollBar(SB_HORZ);
    ConnectScrollBar(SB_VERT);
}

CTDWindow::~CTDWindow()
{
    if (m_pCanvas) {
        // The member is cleared first, so a call back into this window finds no canvas. The canvas
        // then forgets the window, and leaving the tree comes last because it may give up the
        // reference that keeps the canvas alive.
        CTDCanvas* canvas = m_pCanvas;
        m_pCanvas = nullptr;
        canvas->SetWindow(nullptr);
        if (canvas->GetParentNode() == this)
            RemoveChild(*canvas);
    }
}

void CTDWindow::ConnectScrollBar(int bar)
{
    QScrollBar* qbar = bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // bar's value, so the position set at the end of this slot is the one that counts. Passing
    // this as context ends the connection with the window.
    QObject::connect(qbar, &QAbstractSlider::actionTriggered, this, [this, bar, qbar](int action) {
        const int code = ScrollCodeFromAction(action);
        if (code < 0)
            return;
        const auto position = static_cast<UINT>(qbar->sliderPosition());
        if (bar == SB_VERT)
            OnVScroll(static_cast<UINT>(code), position);
        else
            OnHScroll(static_cast<UINT>(code), position);
        // The bar shows what the canvas accepted, not where Qt would have gone.
        qbar->setSliderPosition(GetScrollPos(bar));
    });
}

int CTDWindow::Create(QWidget* parent)
{
    if (parent)
        setParent(parent);
    if (m_bCreated)
        return 1;
    // The flag is set before OnCreate runs, so a nested or later Create may change the parent but
    // does not set up the canvas again.
    m_bCreated = true;
    return OnCreate() == -1 ? 0 : 1;
}

// Follows the Windows convention for creation: -1 means failure and 0 success, which Create turns
// into 0 and 1.
int CTDWindow::OnCreate()
{
    if (!InitialUpdate())
        return -1;
    if (!m_pCanvas)
        return 0;   // the window works on without a canvas
    m_pCanvas->SetScrollBarSize(17, 17);
    UpdateCanvasSize();
    EnableToolTips(TRUE);
    // The window is set last, when the canvas already has its scroll bar size and client size.
    m_pCanvas->SetWindow(this);
    return 0;
}

CTDCanvas* CTDWindow::CreateCanvas() const
{
    // CreateObject returns a more general type; if the object is not a canvas the cast gives null,
    // which InitialUpdate accepts.
    return dynamic_cast<CTDCanvas*>(CTDCanvas::CreateObject());
}

// The creator registered under the canvas's class name goes first, so an application can supply a
// derived canvas; CreateCanvas is the fallback. The result is 1 even without a canvas, since
// OnCreate handles that case.
int CTDWindow::InitialUpdate()
{
    bool made = false;
    if (!m_pCanvas) {
        // The static_cast does no check: a creator registered under this name must return a
        // CTDCanvas.
        m_pCanvas = static_cast<CTDCanvas*>(CreateClassObject(CTDCanvas::GetClassname(), nullptr));
        if (!m_pCanvas)
            m_pCanvas = CreateCanvas();
        if (!m_pCanvas)
            return 1;
        made = true;
    }
    if (m_pCanvas->GetParentNode() != this)
        AppendChild(*m_pCanvas);
    // Only a canvas made in this call is given up when its update fails; one that was already
    // there stays.
    if (!m_pCanvas->OnInitialUpdate() && made) {
        CTDCanvas* canvas = m_pCanvas;
        m_pCanvas = nullptr;
        if (canvas->GetParentNode() == this) {
            RemoveChild(*canvas);
        } else {
            // A canvas outside this window's tree has no parent reference to drop, so one is taken
            // and given back to let the count fall to zero.
            canvas->AddRef();
            canvas->Release(0);
        }
    }
    return 1;
}

CTDDiagram* CTDWindow::GetDiagram()
{
    return m_pCanvas ? m_pCanvas->GetDiagram() : nullptr;
}

const CTDDiagram* CTDWindow::GetDiagram() const
{
    return m_pCanvas ? m_pCanvas->GetDiagram() : nullptr;
}

void CTDWindow::Invalidate(int erase)
{
    if (IsWindow())
        InvalidateRect(nullptr, erase);
}

void CTDWindow::UpdateCanvasSize()
{
    if (!m_pCanvas || !IsWindow())
        return;
    RECT client{};
    GetClientRect(client);
    m_pCanvas->SetSize(client.right - client.left, client.bottom - client.top);
}

// scrollCode packs two codes: the horizontal one in the low byte, the vertical one in the next. A
// byte above SB_BOTTOM leaves its axis alone, which is how OnHScroll and OnVScroll move one axis
// with 0xFF in the other. With doScroll 0 the result just tells whether a move is possible.
int CTDWindow::OnScroll(unsigned scrollCode, unsigned position, int doScroll)
{
    RECT client{};
    GetClientRect(client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const auto step = [](int current, unsigned code, int line, int page, unsigned pos) {
        switch (code) {
        case SB_LINEUP: return current - line;
        case SB_LINEDOWN: return current + line;
        case SB_PAGEUP: return current - page;
        case SB_PAGEDOWN: return current + page;
        case SB_THUMBTRACK: return static_cast<int>(pos);
        case SB_TOP: return 0;
        // Deliberately far past the end; OnScrollBy cuts it back to the range.
        case SB_BOTTOM: return INT_MAX;
        default: return current;
        }
    };
    const int x0 = GetScrollPos(SB_HORZ);
    const int y0 = GetScrollPos(SB_VERT);
    int x = x0;
    int y = y0;
    const unsigned horizontal = scrollCode & 0xFF;
    const unsigned vertical = (scrollCode >> 8) & 0xFF;
    if (horizontal <= SB_BOTTOM)
        x = step(x0, horizontal, std::max(width / 10, 1), width, position);
    if (vertical <= SB_BOTTOM)
        y = step(y0, vertical, std::max(height / 10, 1), height, position);
    // The subtraction is done in 64 bits because INT_MAX minus a negative position does not fit an
    // int; the difference is then clamped to fit CSize.
    const long long dx = static_cast<long long>(x) - x0;
    const long long dy = static_cast<long long>(y) - y0;
    const auto clampToInt = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    const int result = OnScrollBy(CSize(clampToInt(dx), clampToInt(dy)), doScroll);
    // Repainting at once keeps the picture in step with a dragged thumb or a run of wheel steps.
    if (result && doScroll)
        UpdateWindow();
    return result;
}

int CTDWindow::OnScrollBy(CSize delta, int doScroll)
{
    if (!IsScrollBarShown(SB_VERT))
        delta.cy = 0;
    if (!IsScrollBarShown(SB_HORZ))
        delta.cx = 0;
    const int x0 = GetScrollPos(SB_HORZ);
    const int y0 = GetScrollPos(SB_VERT);
    // The canvas's range runs one past its largest origin, so the end is the limit - 1.
    const auto move = [](int current, LONG d, int limit) {
        // An axis without movement keeps its position unchecked.
        if (d == 0)
            return current;
        long long v = static_cast<long long>(current) + d;
        // From 480 with a limit of 501, a delta of 50 gives 530, which becomes 500. The test for
        // negative values comes second so that a limit of 0 ends at 0 and not at -1.
        if (v > limit)
            v = static_cast<long long>(limit) - 1;
        if (v < 0)
            v = 0;
        return static_cast<int>(v);
    };
    const int x = move(x0, delta.cx, GetScrollLimit(SB_HORZ));
    const int y = move(y0, delta.cy, GetScrollLimit(SB_VERT));
    if (x == x0 && y == y0)
        return 0;
    // The bars are not set here; their new positions arrive through OnNotify.
    if (doScroll && m_pCanvas)
        m_pCanvas->SetOrigin(static_cast<float>(x), static_cast<float>(y), 1);
    return 1;
}

unsigned CTDWindow::OnNotify(unsigned code, CTTreeNode* from, SNotify* data)
{
    // Notifications from other nodes are ignored, so the cast below relies on the canvas sending
    // SScrollNotify with its two scroll codes.
    if (!m_pCanvas || from != m_pCanvas)
        return 0;
    const auto* scroll = static_cast<const SScrollNotify*>(data);
    switch (code) {
    case CTDCanvas::kNotifyRepaint:
        Invalidate(0);
        break;
    case CTDCanvas::kNotifyScrollRange:
        if (scroll) {
            SCROLLINFO info;
            // The mask limits what SetScrollInfo takes over, so a new range leaves the position to
            // its own notification.
            info.fMask = SIF_RANGE | SIF_PAGE;
            info.nMin = scroll->nMin;
            info.nMax = scroll->nMax;
            // nPage is unsigned, and a negative page would turn into a huge one.
            info.nPage = static_cast<UINT>(std::max(scroll->nPage, 0));
            SetScrollInfo(scroll->nBar, info, scroll->nRedraw ? TRUE : FALSE);
        }
        break;
    case CTDCanvas::kNotifyScrollPos:
        if (scroll) {
            SCROLLINFO info;
            info.fMask = SIF_POS;
            info.nPos = scroll->nPos;
            SetScrollInfo(scroll->nBar, info, scroll->nRedraw ? TRUE : FALSE);
        }
        break;
    default:
        break;
    }
    return 0;
}

intptr_t CTDWindow::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    // The canvas is asked first; its -1 for no hit falls through to the window's own tool test.
    if (m_pCanvas && info) {
        const intptr_t hit = m_pCanvas->OnToolHitTest(point, info);
        if (hit != -1) {
            info->pWnd = const_cast<CTDWindow*>(this);
            return hit;
        }
    }
    return CTWin::OnToolHitTest(point, info);
}

// The handler is called through a member pointer, which still dispatches virtually, so overrides
// in a derived canvas run. The pointer's type also selects the flags-and-point overload.
int CTDWindow::Route(RawHandler handler, unsigned flags, CPoint point)
{
    if (!m_pCanvas)
        return 0;
    return (m_pCanvas->*handler)(flags, CTPointF(static_cast<float>(point.x), static_cast<float>(point.y)));
}

int CTDWindow::OnSetCursor(CPoint clientPoint, unsigned hitTest)
{
    if (!m_pCanvas)
        return 0;
    const CTPointF point(static_cast<float>(clientPoint.x), static_cast<float>(clientPoint.y));
    return m_pCanvas->OnSetCursor(point, hitTest) ? 1 : 0;
}

void CTDWindow::OnContextMenu(CPoint screenPoint)
{
    if (m_pCanvas)
        m_pCanvas->OnContextMenu(this, screenPoint);
}

int CTDWindow::OnMouseMove(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnMouseMove, flags, point);
}

// Here point is in screen coordinates, as in the Windows wheel message, unlike the other mouse
// handlers. The canvas sees the wheel first, then the window scrolls vertically.
int CTDWindow::OnMouseWheel(unsigned flags, short delta, CPoint point)
{
    if (m_pCanvas) {
        POINT client = point;
        ScreenToClient(client);
        m_pCanvas->OnMouseWheel(flags, delta, CTPointF(static_cast<float>(client.x), static_cast<float>(client.y)));
    }
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    GetScrollInfo(SB_VERT, range);
    // An empty range means there is nothing to scroll.
    if (range.nMin == range.nMax)
        return 0;
    // One wheel notch is 120 units, so finer movement counts as 0 notches and is raised to one
    // step below.
    const int notches = std::abs(static_cast<int>(delta)) / 120;
    const int lines = GetInputState().GetWheelScrollLines();
    // -1 is the Windows setting for scrolling by pages; one page is then moved, however many
    // notches came in.
    if (lines == -1) {
        OnVScroll(delta <= 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
        return 1;
    }
    // Three lines per notch count as one line step, since a step is already a tenth of the window:
    // 2 notches at 6 lines give 4 steps, 1 notch at 3 lines gives 1.
    int steps = notches * lines / 3;
    if (steps < 2)
        steps = 1;
    for (int i = 0; i < steps; ++i)
        OnVScroll(delta <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return 0;
}

int CTDWindow::OnLButtonDown(unsigned flags, CPoint point)
{
    if (!HasFocus())
        SetFocus();
    return Route(&CTDCanvas::OnLButtonDown, flags, point);
}

int CTDWindow::OnLButtonUp(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnLButtonUp, flags, point);
}

int CTDWindow::OnLButtonDblClk(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnLButtonDblClk, flags, point);
}

int CTDWindow::OnRButtonDown(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnRButtonDown, flags, point);
}

int CTDWindow::OnRButtonUp(unsigned, CPoint point)
{
    // Windows then sends the context-menu message.
    POINT screen = point;
    ClientToScreen(screen);
    OnContextMenu(CPoint(screen));
    return 0;
}

int CTDWindow::OnRButtonDblClk(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnRButtonDblClk, flags, point);
}

int CTDWindow::OnMButtonDown(unsigned, CPoint point)
{
    // The middle press starts a scroller at the pressed point instead of going to the canvas;
    // release and double-click are still routed there.
    new CTDWindowScroller(this, point, 1, 1, 3, 1);
    return 0;
}

int CTDWindow::OnMButtonUp(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnMButtonUp, flags, point);
}

int CTDWindow::OnMButtonDblClk(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnMButtonDblClk, flags, point);
}

int CTDWindow::OnXButtonDown(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnXButtonDown, flags, point);
}

int CTDWindow::OnXButtonUp(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnXButtonUp, flags, point);
}

int CTDWindow::OnXButtonDblClk(unsigned flags, CPoint point)
{
    return Route(&CTDCanvas::OnXButtonDblClk, flags, point);
}

int CTDWindow::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    return m_pCanvas ? m_pCanvas->OnKeyDown(nChar, nRepCnt, nFlags) : 0;
}

int CTDWindow::OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    return m_pCanvas ? m_pCanvas->OnKeyUp(nChar, nRepCnt, nFlags) : 0;
}

void CTDWindow::OnKillFocus()
{
    if (m_pCanvas)
        m_pCanvas->OnKillFocus();
}

void CTDWindow::OnHScroll(UINT code, UINT position)
{
    // The vertical byte 0xFF means no vertical move: SB_PAGEDOWN (3) is sent as 0xFF03, and
    // OnVScroll sends it as 0x03FF.
    OnScroll((code & 0xFF) | 0xFF00u, position, 1);
}

void CTDWindow::OnVScroll(UINT code, UINT position)
{
    OnScroll(0xFFu | ((code & 0xFF) << 8), position, 1);
}

void CTDWindow::RefreshCursor(CPoint clientPoint)
{
    // The canvas chooses the cursor in the shared input state, and the next step copies it to the
    // viewport as a Qt shape.
    OnSetCursor(clientPoint, HTCLIENT);
    viewport()->setCursor(CTWin::QtCursorShape(GetInputState().GetCursor()));
}

void CTDWindow::paintEvent(QPaintEvent*)
{
    if (!m_pCanvas)
        return;
    // The graphics object lives just for this call, because Qt allows painting on a widget only
    // inside its paint event.
    CTGraphics graphics(viewport());
    m_pCanvas->Draw(graphics);
}

void CTDWindow::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateCanvasSize();
}

void CTDWindow::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const CPoint point = ClientPoint(*event);
    const unsigned flags = MouseKeyFlags(event->buttons(), event->modifiers());
    // This must come before the press is routed: the selection tool acts on what its last hover
    // test found, and the mouse may not have moved since the picture changed.
    RefreshCursor(point);
    int handled = 0;
    switch (event->button()) {
    case Qt::LeftButton: handled = OnLButtonDown(flags, point); break;
    case Qt::RightButton: handled = OnRButtonDown(flags, point); break;
    case Qt::MiddleButton: handled = OnMButtonDown(flags, point); break;
    default: break;
    }
    // An unhandled press goes to the base class, so Qt can offer it to the parent widget.
    if (!handled)
        QAbstractScrollArea::mousePressEvent(event);
}

void CTDWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint point = ClientPoint(*event);
    // On release, buttons() no longer contains the released button, which matches the key flags of
    // a Windows button-up message.
    const unsigned flags = MouseKeyFlags(event->buttons(), event->modifiers());
    int handled = 0;
    switch (event->button()) {
    case Qt::LeftButton: handled = OnLButtonUp(flags, point); break;
    case Qt::RightButton: handled = OnRButtonUp(flags, point); break;
    case Qt::MiddleButton: handled = OnMButtonUp(flags, point); break;
    default: break;
    }
    if (!handled)
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void CTDWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const CPoint point = ClientPoint(*event);
    const unsigned flags = MouseKeyFlags(event->buttons(), event->modifiers());
    // Qt sends a double-click in place of the second press, so the hover result is renewed here
    // too.
    RefreshCursor(point);
    int handled = 0;
    switch (event->button()) {
    case Qt::LeftButton: handled = OnLButtonDblClk(flags, point); break;
    case Qt::RightButton: handled = OnRButtonDblClk(flags, point); break;
    case Qt::MiddleButton: handled = OnMButtonDblClk(flags, point); break;
    default: break;
    }
    if (!handled)
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CTDWindow::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint point = ClientPoint(*event);
    // During a capture the cursor and the hover result stay as they were when the drag began.
    if (!HasCapture())
        RefreshCursor(point);
    if (!OnMouseMove(MouseKeyFlags(event->buttons(), event->modifiers()), point))
        QAbstractScrollArea::mouseMoveEvent(event);
}

void CTDWindow::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no vertical delta and is left to Qt.
    if (delta == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const QPoint screen = event->globalPosition().toPoint();
    // The handler takes a short as Windows does; without the clamp a large delta could wrap and
    // change direction.
    const auto shortDelta = static_cast<short>(std::clamp(delta, -32768, 32767));
    OnMouseWheel(MouseKeyFlags(event->buttons(), event->modifiers()), shortDelta, CPoint(screen.x(), screen.y()));
    event->accept();
}

void CTDWindow::keyPressEvent(QKeyEvent* event)
{
    const unsigned key = VirtualKeyFromQtKey(event->key());
    // Bit 14 is the previous key state in the Windows key flags, set when a held key repeats.
    const unsigned flags = event->isAutoRepeat() ? (1u << 14) : 0u;
    if (!key || !OnKeyDown(key, 1, flags))
        QAbstractScrollArea::keyPressEvent(event);
}

void CTDWindow::keyReleaseEvent(QKeyEvent* event)
{
    const unsigned key = VirtualKeyFromQtKey(event->key());
    const unsigned flags = event->isAutoRepeat() ? (1u << 14) : 0u;
    if (!key || !OnKeyUp(key, 1, flags))
        QAbstractScrollArea::keyReleaseEvent(event);
}

void CTDWindow::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    OnKillFocus();
}

void CTDWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu comes with the right-button release, as on Windows.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    // A menu not asked for with the mouse, such as one from the keyboard, gets the current cursor
    // position.
    const QPoint screen = QCursor::pos();
    OnContextMenu(CPoint(screen.x(), screen.y()));
    event->accept();
}

bool CTDWindow::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!AreToolTipsEnabled())
            return true;
        TOOLINFO info;
        if (OnToolHitTest(CPoint(help->pos().x(), help->pos().y()), &info) == -1) {
            QToolTip::hideText();
        } else {
            // RECT excludes its right and bottom edges while this QRect constructor includes both
            // corners, so 1 is taken off: left 10 and right 30 cover pixels 10 to 29. Qt hides the
            // tip once the mouse leaves this area.
            const QRect area(QPoint(info.rect.left, info.rect.top), QPoint(info.rect.right - 1, info.rect.bottom - 1));
            QToolTip::showText(help->globalPos(), QString::fromStdWString(info.text), viewport(), area);
        }
        return true;
    }
    case QEvent::Enter: {
        // Entering need not bring a move event, so the cursor is set at once from the global mouse
        // position.
        const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
        RefreshCursor(CPoint(local.x(), local.y()));
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CTDWindow::scrollContentsBy(int, int)
{
    // The whole viewport is repainted because the content is drawn by the canvas and there are no
    // child widgets to shift.
    viewport()->update();
}
