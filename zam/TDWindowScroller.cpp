/*
 * Runs middle-button style auto-scrolling: a small round window appears at the starting point,
 * grabs the mouse, and on timer ticks scrolls the parent at a speed set by the mouse's distance
 * from that point. Start checks which axes can scroll, shows the window, takes the grab and starts
 * the timer; mouse moves then set cursor and speed in SetMyCursor, and OnTimer turns the speed
 * into new scroll positions. An IScrollerParent adapter hides whether the parent is scrolled by
 * messages or by Qt scroll bars, and its kind number selects the branch in OnTimer. One scroller
 * runs at a time, held in ms_pRunning; End stops it and defers its deletion, so instances must
 * live on the heap.
 */
#include "zam/TDWindowScroller.h"

#include <QApplication>
#include <QBitmap>
#include <QHideEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zam/InputState.h"
#include "zam/TDWindow.h"
#include "zam/TWin.h"

CTDWindowScroller* CTDWindowScroller::ms_pRunning = nullptr;
// These three sums collect movement over several ticks for kinds 2, 3 and 4. They are static and
// Initialize does not clear them, so a remainder carries over to the next scroller.
int CTDWindowScroller::ms_nTreeSum = 0;
int CTDWindowScroller::ms_nReportSum = 0;
int CTDWindowScroller::ms_nListSum = 0;

namespace {

// Any window: scroll messages through the CWnd services.
class CWndScrollerParent : public IScrollerParent {
public:
    explicit CWndScrollerParent(CWnd* wnd) : m_pWnd(wnd) {}

    // Kind 0 makes OnTimer scroll through SendScroll, so the window's own OnHScroll and OnVScroll
    // do the work.
    int GetKind() const override { return 0; }
    int GetScrollPos(int bar) const override { return m_pWnd->GetScrollPos(bar); }
    int GetScrollLimit(int bar) const override { return m_pWnd->GetScrollLimit(bar); }
    bool CanScroll(int bar) const override { return m_pWnd->IsScrollBarShown(bar) != 0; }
    void GetWindowRect(RECT& rect) const override { m_pWnd->GetWindowRect(rect); }
    void ClientToScreen(POINT& point) const override { m_pWnd->ClientToScreen(point); }
    void SetFocus() override { m_pWnd->SetFocus(); }
    QWidget* GetWidget() const override
    {
        // A CWnd need not be a CTWin; without one there is no widget, and the scroller is created
        // without a parent widget.
        const auto* win = dynamic_cast<const CTWin*>(m_pWnd);
        return win ? win->GetWidget() : nullptr;
    }
    void SendScroll(int bar, UINT code, int position) override
    {
        if (bar == SB_VERT)
            m_pWnd->OnVScroll(code, static_cast<UINT>(position));
        else
            m_pWnd->OnHScroll(code, static_cast<UINT>(position));
    }
    void SetScrollPos(int bar, int position) override
    {
        SCROLLINFO info;
        // With SIF_POS alone, the range and page size of the bar stay as they are.
        info.fMask = SIF_POS;
        info.nPos = position;
        m_pWnd->SetScrollInfo(bar, info, TRUE);
    }
    void ScrollTo(int x, int y) override
    {
        SetScrollPos(SB_HORZ, x);
        SetScrollPos(SB_VERT, y);
    }
    // The item measures of a plain window are 0, which OnTimer treats as unknown; kind 0 never
    // asks for them.
    int GetItemHeight() const override { return 0; }
    int GetTopIndex() const override { return 0; }
    int GetItemHeight(int) const override { return 0; }
    int GetColumnWidth() const override { return 0; }
    void ListScroll(int, int) override {}

protected:
    CWnd* m_pWnd;
};

// A Qt scroll area or item view: its own bars scroll its contents.
class CQtViewScrollerParent : public CWndScrollerParent {
public:
    CQtViewScrollerParent(CWnd* wnd, QAbstractScrollArea* area) : CWndScrollerParent(wnd), m_pArea(area) {}

    // Picks the OnTimer branch from the view's class: 2 for a tree, 3 for a table, 4 for a list
    // wrapped into columns, 5 for other lists, and 1 for scroll areas that are none of these. Kind
    // 5 has no case of its own and takes the default branch.
    int GetKind() const override
    {
        if (qobject_cast<QTreeView*>(m_pArea))
            return 2;
        if (qobject_cast<QTableView*>(m_pArea))
            return 3;
        if (auto* list = qobject_cast<QListView*>(m_pArea)) {
            const bool columns = list->viewMode() == QListView::ListMode && list->flow() == QListView::TopToBottom &&
                                 list->isWrapping();
            return columns ? 4 : 5;
        }
        return 1;
    }
    int GetScrollPos(int bar) const override { return Bar(bar)->value(); }
    int GetScrollLimit(int bar) const override { return Bar(bar)->maximum(); }
    bool CanScroll(int bar) const override
    {
        const Qt::ScrollBarPolicy policy =
            bar == SB_VERT ? m_pArea->verticalScrollBarPolicy() : m_pArea->horizontalScrollBarPolicy();
        // A bar whose minimum equals its maximum has nowhere to go, so content that fits the view
        // rules out that axis.
        return policy != Qt::ScrollBarAlwaysOff && Bar(bar)->isEnabled() && Bar(bar)->maximum() > Bar(bar)->minimum();
    }
    void SendScroll(int, UINT, int) override {}   // the bar's value already moved the view
    void SetScrollPos(int bar, int position) override { Bar(bar)->setValue(position); }
    void ScrollTo(int x, int y) override
    {
        SetScrollPos(SB_HORZ, x);
        SetScrollPos(SB_VERT, y);
    }
    int GetItemHeight() const override
    {
        auto* view = qobject_cast<QAbstractItemView*>(m_pArea);
        // sizeHintForRow gives -1 when there is no such row or no model; it becomes 0, and OnTimer
        // then leaves the vertical position alone.
        return view ? std::max(view->sizeHintForRow(0), 0) : 0;
    }
    int GetTopIndex() const override
    {
        auto* table = qobject_cast<QTableView*>(m_pArea);
        // rowAt gives -1 when no row lies at the top edge; row 0 stands in, and GetItemHeight(int)
        // can still be asked about it.
        return table ? std::max(table->rowAt(0), 0) : 0;
    }
    int GetItemHeight(int index) const override
    {
        auto* table = qobject_cast<QTableView*>(m_pArea);
        return table ? std::max(table->rowHeight(index), 0) : 0;
    }
    int GetColumnWidth() const override
    {
        auto* view = qobject_cast<QAbstractItemView*>(m_pArea);
        // The first item serves as the measure of a column, so an empty or missing model has to be
        // caught before index(0, 0) is used.
        if (!view || !view->model() || view->model()->rowCount() == 0)
            return 0;
        return view->visualRect(view->model()->index(0, 0)).width();
    }
    // Moves relative to the current values; QScrollBar clamps the result to its range.
    void ListScroll(int dx, int dy) override
    {
        Bar(SB_HORZ)->setValue(Bar(SB_HORZ)->value() + dx);
        Bar(SB_VERT)->setValue(Bar(SB_VERT)->value() + dy);
    }

private:
    // Any value other than SB_VERT selects the horizontal bar.
    QScrollBar* Bar(int bar) const
    {
        return bar == SB_VERT ? m_pArea->verticalScrollBar() : m_pArea->horizontalScrollBar();
    }

    QAbstractScrollArea* m_pArea;
};

// The scroller's cursors: a dot at the hot spot and arrows, black with a white rim.
struct SCursorPlanes {
    // One bit per pixel of a 32 x 32 image: 4 bytes a row times 32 rows gives 128 bytes.
    std::array<uchar, 128> bits{};
    std::array<uchar, 128> mask{};
};

// Tests whether a pixel lies in the triangle pointing from the hot spot along (ux, uy). The offset
// is split into a part along the direction and a part across it; dividing by the length gives
// diagonals the same size as straight arrows. The base lies at distance 6 with a half-width of (13
// - 6) * 0.8 = 5.6, and the tip at 13 with width 0. For (0, -1), a pixel 8 above the hot spot has
// along = 8 and may be up to 4 to either side.
bool InArrow(int x, int y, int ux, int uy)
{
    const double length = std::sqrt(static_cast<double>(ux * ux + uy * uy));
    const double px = x - CTDWindowScroller::kHotSpot;
    const double py = y - CTDWindowScroller::kHotSpot;
    const double along = (px * ux + py * uy) / length;
    const double across = std::abs(px * uy - py * ux) / length;
    return along >= 6.0 && along <= 13.0 && across <= (13.0 - along) * 0.8;
}

// dirs: the arrows drawn, as (ux, uy) pairs.
SCursorPlanes MakeCursorPlanes(const std::vector<std::pair<int, int>>& dirs)
{
    const auto inside = [&dirs](int x, int y) {
        // The rim search asks for neighbours at -1 and 32, so positions off the image must count
        // as outside.
        if (x < 0 || y < 0 || x >= 32 || y >= 32)
            return false;
        const int dx = x - CTDWindowScroller::kHotSpot;
        const int dy = y - CTDWindowScroller::kHotSpot;
        // The dot: a disc of radius 3 around the hot spot, drawn whatever the directions are.
        if (dx * dx + dy * dy <= 9)
            return true;
        return std::any_of(dirs.begin(), dirs.end(), [x, y](const auto& d) { return InArrow(x, y, d.first, d.second); });
    };
    SCursorPlanes planes;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A pixel belongs to the mask when it or one of its eight neighbours is inside the
            // shape. Set in both planes it shows black, set in the mask alone it shows white, and
            // set in neither it is transparent; the extra ring of mask pixels is therefore the
            // white rim.
            bool rim = false;
            for (int ny = -1; ny <= 1 && !rim; ++ny)
                for (int nx = -1; nx <= 1 && !rim; ++nx)
                    rim = inside(x + nx, y + ny);
            // The lowest bit is the leftmost pixel, which must match Format_MonoLSB in MakeCursor.
            // Pixel x = 10, y = 2 goes to byte 2 * 4 + 1 = 9, bit 2.
            const auto index = static_cast<std::size_t>(y * 4 + x / 8);
            const auto bit = static_cast<uchar>(1u << (x % 8));
            if (inside(x, y))
                planes.bits[index] |= bit;
            if (rim)
                planes.mask[index] |= bit;
        }
    }
    return planes;
}

std::unique_ptr<QCursor> MakeCursor(const std::vector<std::pair<int, int>>& dirs)
{
    const SCursorPlanes planes = MakeCursorPlanes(dirs);
    const QBitmap bits = QBitmap::fromData(QSize(32, 32), planes.bits.data(), QImage::Format_MonoLSB);
    const QBitmap mask = QBitmap::fromData(QSize(32, 32), planes.mask.data(), QImage::Format_MonoLSB);
    return std::make_unique<QCursor>(bits, mask, CTDWindowScroller::kHotSpot, CTDWindowScroller::kHotSpot);
}

// Scroll units per tick for a distance, rounded toward zero but never down to 0, so that leaving
// the dead zone always moves something. With divisor 10, 35 gives 3, -35 gives -3, and 4 gives 1.
// The divisor must not be 0; SetMyCursor sees to that.
int SpeedFrom(int distance, int divisor)
{
    const int speed = distance / divisor;
    if (speed != 0)
        return speed;
    return distance > 0 ? 1 : -1;
}

} // namespace

std::unique_ptr<IScrollerParent> CreateScrollerParent(CWnd* parent)
{
    if (!parent)
        return nullptr;
    auto* win = dynamic_cast<CTWin*>(parent);
    auto* area = win ? qobject_cast<QAbstractScrollArea*>(win->GetWidget()) : nullptr;
    // A CTDWindow is a scroll area too, but its scrollContentsBy does not move the pixels; it has
    // to be scrolled through its OnHScroll and OnVScroll, hence the plain adapter.
    if (area && !dynamic_cast<CTDWindow*>(parent))
        return std::make_unique<CQtViewScrollerParent>(parent, area);
    return std::make_unique<CWndScrollerParent>(parent);
}

// Draws the images in code instead of loading them. The shape image is white where the window
// exists and black where SetupRegion cuts it away; the face image is what paintEvent shows. An
// unknown id gives a null image, which both callers check for.
QImage LoadScrollerBitmap(unsigned short id)
{
    if (id != CTDWindowScroller::kFaceBitmap && id != CTDWindowScroller::kShapeBitmap)
        return {};
    QImage image(CTDWindowScroller::kWidth, CTDWindowScroller::kHeight, QImage::Format_RGB32);
    const QRectF disc(0.5, 0.5, CTDWindowScroller::kWidth - 1.0, CTDWindowScroller::kHeight - 1.0);
    QPainter painter(&image);
    // SetupRegion cuts exactly black pixels, so the edge of the disc must not contain blended
    // greys.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (id == CTDWindowScroller::kShapeBitmap) {
        image.fill(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        return image;
    }
    image.fill(QColor(240, 240, 240));
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawEllipse(disc.adjusted(0, 0, -1, -1));
    painter.setBrush(QColor(64, 64, 64));
    painter.drawEllipse(QPointF(13, 12), 2, 2);
    const QPointF up[] = {{13, 3}, {10, 7}, {16, 7}};
    const QPointF down[] = {{13, 22}, {10, 18}, {16, 18}};
    const QPointF left[] = {{3, 12}, {7, 9}, {7, 15}};
    const QPointF right[] = {{23, 12}, {19, 9}, {19, 15}};
    painter.drawPolygon(up, 3);
    painter.drawPolygon(down, 3);
    painter.drawPolygon(left, 3);
    painter.drawPolygon(right, 3);
    return image;
}

CTDWindowScroller::CTDWindowScroller(CWnd* parent, CPoint point, int speedDivisor, unsigned timerPeriod,
                                     int directions, int thumbPosition)
    : CTDWindowScroller(CreateScrollerParent(parent), point, speedDivisor, timerPeriod, directions, thumbPosition)
{
}

// The base class reads the widget from the parameter, so the adapter can move into m_pParent only
// in the body, and that has to happen before Start, which treats a null m_pParent as nothing to
// scroll.
CTDWindowScroller::CTDWindowScroller(std::unique_ptr<IScrollerParent> parent, CPoint point, int speedDivisor,
                                     unsigned timerPeriod, int directions, int thumbPosition)
    : QWidget(parent ? parent->GetWidget() : nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    Initialize();
    m_pParent = std::move(parent);
    Start(point, speedDivisor, timerPeriod, directions, thumbPosition);
}

// Also covers deletion without End, for instance when the parent widget destroys its children.
// ms_pRunning is cleared only if it still names this object, because a newer scroller may have
// taken its place.
CTDWindowScroller::~CTDWindowScroller()
{
    m_timer.stop();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (ms_pRunning == this)
        ms_pRunning = nullptr;
}

CTDWindowScroller* CTDWindowScroller::GetRunning()
{
    return ms_pRunning;
}

void CTDWindowScroller::Initialize()
{
    m_nDirections = 0;
    m_ptOrigin = CPoint(0, 0);
    m_bMoved = 0;
    m_nSpeedX = 0;
    m_nSpeedY = 0;
    m_nSpeedDivisor = 1;
    m_nThumbCode = 0;
    m_nParentKind = 0;
    m_nFaceBitmap = 0;
    for (auto& cursor : m_cursors)
        cursor.reset();
    m_nCursor = CURSOR_NONE;
}

void CTDWindowScroller::Start(CPoint point, int speedDivisor, unsigned timerPeriod, int directions,
                              int thumbPosition)
{
    // Bit 1 is vertical, bit 2 horizontal. Axes the parent cannot scroll are dropped: a request of
    // 3 with no usable horizontal bar becomes 3 & ~2 = 1.
    m_nDirections = directions & 3;
    if (m_pParent) {
        if (!m_pParent->CanScroll(SB_VERT))
            m_nDirections &= ~1;
        if (!m_pParent->CanScroll(SB_HORZ))
            m_nDirections &= ~2;
    } else {
        m_nDirections = 0;
    }
    if (m_nDirections == 0) {
        // Nothing to scroll: no window; the object goes once control is back in the event loop.
        m_bEnded = true;
        deleteLater();
        return;
    }

    // The origin is kept in screen coordinates because SetMyCursor compares it with the screen
    // position of the cursor.
    POINT origin = point;
    m_pParent->ClientToScreen(origin);
    m_ptOrigin = CPoint(origin);

    // Showing the window must not take activation from the parent, whose window keeps the keyboard
    // focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The offsets 13 and 12 put the dot drawn at (13, 12) in the face image onto the origin.
    setGeometry(m_ptOrigin.x - 13, m_ptOrigin.y - 12, kWidth, kHeight);
    SetupRegion(LoadScrollerBitmap(kShapeBitmap));
    m_nFaceBitmap = kFaceBitmap;
    // Qt lets only a visible widget grab the mouse, so the window is shown before grabMouse.
    show();

    if (ms_pRunning && ms_pRunning != this)
        ms_pRunning->End();   // one grab at a time, as with the mouse capture
    m_pParent->SetFocus();
    grabMouse();
    ms_pRunning = this;
    m_bRunning = true;
    // The filter sits on the application because keys and wheel turns go to other widgets, not to
    // this window.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    // The cursors and the divisor must be ready before SetMyCursor below, which shows a cursor and
    // computes the first speed.
    BuildCursors();
    m_nSpeedDivisor = speedDivisor;
    m_nThumbCode = thumbPosition ? static_cast<int>(SB_THUMBPOSITION) : static_cast<int>(SB_THUMBTRACK);
    m_nParentKind = GetParentWndType();

    SetMyCursor();
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // The grab is gone when another widget took it or a pop-up opened.
        if (QWidget::mouseGrabber() != this || QApplication::activePopupWidget()) {
            End();
            return;
        }
        OnTimer(kTimerId);
    });
    m_timer.start(static_cast<int>(std::max(timerPeriod, kMinTimerPeriod)));
}

// Safe to reach by several routes, since the first call sets m_bEnded and later ones return at
// once. m_bRunning goes false before hide(), so hideEvent does not call back in.
void CTDWindowScroller::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_bRunning = false;
    m_timer.stop();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // If another widget has taken the grab, it is left with its new owner.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (ms_pRunning == this)
        ms_pRunning = nullptr;
    hide();
    // End is called from this object's own timer and event handlers, so deletion waits for the
    // event loop.
    deleteLater();
}

// Fills the slots for the permitted directions; the others stay null and ShowCursor skips them.
// Diagonals need both axes.
void CTDWindowScroller::BuildCursors()
{
    using Dirs = std::vector<std::pair<int, int>>;
    const bool vertical = (m_nDirections & 1) != 0;
    const bool horizontal = (m_nDirections & 2) != 0;
    Dirs neutral;
    if (vertical)
        neutral.insert(neutral.end(), {{0, -1}, {0, 1}});
    if (horizontal)
        neutral.insert(neutral.end(), {{-1, 0}, {1, 0}});
    m_cursors[CURSOR_NEUTRAL] = MakeCursor(neutral);
    if (vertical) {
        m_cursors[CURSOR_N] = MakeCursor({{0, -1}});
        m_cursors[CURSOR_S] = MakeCursor({{0, 1}});
    }
    if (horizontal) {
        m_cursors[CURSOR_W] = MakeCursor({{-1, 0}});
        m_cursors[CURSOR_E] = MakeCursor({{1, 0}});
    }
    if (m_nDirections == 3) {
        m_cursors[CURSOR_NW] = MakeCursor({{-1, -1}});
        m_cursors[CURSOR_NE] = MakeCursor({{1, -1}});
        m_cursors[CURSOR_SW] = MakeCursor({{-1, 1}});
        m_cursors[CURSOR_SE] = MakeCursor({{1, 1}});
    }
}

int CTDWindowScroller::GetParentWndType() const
{
    return m_pParent ? m_pParent->GetKind() : 0;
}

void CTDWindowScroller::ShowCursor(ECursor cursor)
{
    // An empty slot leaves the cursor shown before in place.
    if (!m_cursors[static_cast<std::size_t>(cursor)])
        return;
    m_nCursor = cursor;
    setCursor(*m_cursors[static_cast<std::size_t>(cursor)]);
}

// Sets the cursor and the speeds from the mouse's offset to the origin. The speeds start at 0, so
// any path that returns inside the dead zone stops the scrolling. With the origin at y = 200, the
// mouse at y = 140 and a divisor of 20, dy is -60 and, past the dead zone, the vertical speed is
// -3, which scrolls up.
void CTDWindowScroller::SetMyCursor()
{
    m_nSpeedX = 0;
    m_nSpeedY = 0;
    POINT cursor{};
    GetInputState().GetCursorPos(cursor);
    const int dx = cursor.x - m_ptOrigin.x;
    const int dy = cursor.y - m_ptOrigin.y;
    const int divisor = m_nSpeedDivisor > 0 ? m_nSpeedDivisor : 1;
    const bool farX = std::abs(dx) > kDeadZone;
    const bool farY = std::abs(dy) > kDeadZone;
    switch (m_nDirections) {
    case 1:
        // Movement across the permitted axis scrolls nothing but still counts as a drag, so
        // releasing the button then ends the scroller.
        if (farX)
            m_bMoved = 1;
        if (!farY) {
            ShowCursor(CURSOR_NEUTRAL);
            return;
        }
        ShowCursor(dy > 0 ? CURSOR_S : CURSOR_N);
        m_nSpeedY = SpeedFrom(dy, divisor);
        return;
    case 2:
        if (farY)
            m_bMoved = 1;
        if (!farX) {
            ShowCursor(CURSOR_NEUTRAL);
            return;
        }
        ShowCursor(dx > 0 ? CURSOR_E : CURSOR_W);
        m_nSpeedX = SpeedFrom(dx, divisor);
        return;
    case 3:
        if (!farX && !farY) {
            ShowCursor(CURSOR_NEUTRAL);
        } else if (!farY) {
            ShowCursor(dx > 0 ? CURSOR_E : CURSOR_W);
            m_nSpeedX = SpeedFrom(dx, divisor);
        } else if (!farX) {
            ShowCursor(dy > 0 ? CURSOR_S : CURSOR_N);
            m_nSpeedY = SpeedFrom(dy, divisor);
        } else {
            if (dx > 0)
                ShowCursor(dy > 0 ? CURSOR_SE : CURSOR_NE);
            else
                ShowCursor(dy > 0 ? CURSOR_SW : CURSOR_NW);
            m_nSpeedX = SpeedFrom(dx, divisor);
            m_nSpeedY = SpeedFrom(dy, divisor);
        }
        return;
    default:
        return;
    }
}

void CTDWindowScroller::SetupRegion(const QImage& shape)
{
    if (shape.isNull())
        return;
    QRegion region(0, 0, width(), height());
    // The loops run one step past the last column and row; shape.valid keeps pixel from being
    // called there.
    for (int i = 0; i <= width(); ++i) {
        for (int j = 0; j <= height(); ++j) {
            // The alpha byte is masked off, so black is recognised by colour alone.
            if (shape.valid(i, j) && (shape.pixel(i, j) & 0xFFFFFFu) == 0)
                region -= QRegion(i, j, 1, 1);
        }
    }
    setMask(region);
}

// One scroll step. The speed comes from the last mouse move, so a mouse held still keeps
// scrolling.
void CTDWindowScroller::OnTimer(int id)
{
    if (id != kTimerId || !m_pParent)
        return;
    POINT cursor{};
    GetInputState().GetCursorPos(cursor);
    RECT rect{};
    m_pParent->GetWindowRect(rect);
    // Right and bottom edges are exclusive. Outside the parent's window scrolling pauses but the
    // scroller stays alive.
    const bool inside = cursor.x >= rect.left && cursor.x < rect.right && cursor.y >= rect.top && cursor.y < rect.bottom;
    if (!inside || (m_nSpeedX == 0 && m_nSpeedY == 0))
        return;
    // Set before the limits are checked, so a drag counts as moved even when the parent is already
    // at its end.
    m_bMoved = 1;
    const int curX = m_pParent->GetScrollPos(SB_HORZ);
    const int curY = m_pParent->GetScrollPos(SB_VERT);
    // The sum is formed in long long so that it cannot overflow, then held between 0 and the
    // limit: 95 with speed 10 and limit 100 gives 100. A negative limit is raised to 0 because
    // std::clamp needs its bounds in order.
    const auto advance = [](int current, int speed, int limit) {
        const long long v = static_cast<long long>(current) + speed;
        return static_cast<int>(std::clamp<long long>(v, 0, std::max(limit, 0)));
    };
    const int newX = advance(curX, m_nSpeedX, m_pParent->GetScrollLimit(SB_HORZ));
    const int newY = advance(curY, m_nSpeedY, m_pParent->GetScrollLimit(SB_VERT));
    if (newX == curX && newY == curY)
        return;
    const auto thumb = static_cast<UINT>(m_nThumbCode);
    switch (m_nParentKind) {
    case 0:
        if (newX != curX)
            m_pParent->SendScroll(SB_HORZ, SB_THUMBTRACK, newX);
        if (newY != curY)
            m_pParent->SendScroll(SB_VERT, SB_THUMBTRACK, newY);
        break;
    case 1:
        m_pParent->ScrollTo(newX, newY);
        break;
    case 2:
        if (newX != curX) {
            m_pParent->SetScrollPos(SB_HORZ, newX);
            m_pParent->SendScroll(SB_HORZ, thumb, newX);
        }
        if (newY != curY) {
            const int itemHeight = m_pParent->GetItemHeight();
            if (itemHeight > 0) {
                ms_nTreeSum += newY - curY;
                if (std::abs(ms_nTreeSum) >= itemHeight) {
                    m_pParent->SetScrollPos(SB_VERT, newY);
                    m_pParent->SendScroll(SB_VERT, thumb, newY);
                    ms_nTreeSum = 0;
                }
            }
        }
        break;
    case 3: {
        // When scrolling up, the row above the top one is about to come into view, so its height
        // is the one that matters: with row 5 on top, row 4 is measured.
        int top = m_pParent->GetTopIndex();
        if (top > 0 && m_nSpeedY < 0)
            --top;
        const int itemHeight = m_pParent->GetItemHeight(top);
        int dy = 0;
        if (itemHeight > 0) {
            ms_nReportSum += newY - curY;
            dy = ms_nReportSum;
        }
        m_pParent->ListScroll(newX - curX, dy);
        if (itemHeight > 0 && std::abs(ms_nReportSum) >= (itemHeight + 1) / 2)
            ms_nReportSum = 0;
        break;
    }
    case 4: {
        const int columnWidth = m_pParent->GetColumnWidth();
        int columns = 0;
        if (columnWidth > 0) {
            // Horizontal movement is saved until it makes a whole column. At width 100 and 30 a
            // tick, the sums 30, 60 and 90 give 0 columns and 120 gives 1; the sum then restarts
            // from 0.
            ms_nListSum += newX - curX;
            columns = ms_nListSum / columnWidth;
        }
        m_pParent->ListScroll(columns, newY - curY);
        if (columns != 0)
            ms_nListSum = 0;
        break;
    }
    default:
        m_pParent->ListScroll(newX - curX, newY - curY);
        break;
    }
}

void CTDWindowScroller::mouseMoveEvent(QMouseEvent*)
{
    SetMyCursor();
    update();
}

// A press of any button ends the scroller and is consumed here.
void CTDWindowScroller::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    End();
}

// Gives two ways of use: after a drag, releasing the button ends the scrolling; after a click
// without movement the window stays until the next press or another ending event.
void CTDWindowScroller::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_bMoved)
        End();
}

void CTDWindowScroller::paintEvent(QPaintEvent*)
{
    if (!m_nFaceBitmap)
        return;
    const QImage face = LoadScrollerBitmap(m_nFaceBitmap);
    if (face.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, width(), height()), face);
}

// Hiding by something other than End must still release the grab and stop the timer.
void CTDWindowScroller::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_bRunning)
        End();
}

bool CTDWindowScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bRunning) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            End();
            return false;   // the key still arrives
        case QEvent::Wheel:
            End();
            return true;    // the turn that ends the scroller scrolls nothing
        case QEvent::ApplicationDeactivate:
            End();
            return false;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
