/*
 * Shows a scan range as a tree of draw objects inside one Qt widget and lets the user edit them
 * with the mouse. Qt events become Windows-style points, flags and messages, and go to the
 * selection tool, whose active group and default object decide what a click can reach; the mouse
 * action, spec mode and drift mode choose these. Changes to certain regions are passed on to the
 * scan page, when there is one. Painting goes into a memory buffer that the paint event copies
 * out. The view matrix, the zoom factor and the pan rectangle depend on each other, so the pan
 * rectangle is updated before a redraw.
 */
#include "app/ScanAreaWindow.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/LWorkspaces.h"
#include "app/ScanAreaPageInterface.h"
#include "orvane/controls/ControlCodes.h"
#include "zam/InputState.h"

namespace App {

namespace {

// These values match the Windows mouse messages, because the selection tool's OnSetCursor takes a
// hit code and a message as WM_SETCURSOR would supply them.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT kHitClient = 1;   // HTCLIENT

CPoint ToCPoint(const QPointF& p)
{
    // Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -0.5 becomes -1,
    // where a plain cast would give 10 and 0.
    return CPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

// The Windows key code of a Qt key, for the draw objects' key handlers.
UINT VirtualKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Delete: return 0x2E;
    // Letters and digits have the same code in Qt and Windows (Key_A is 0x41), so they need no
    // case of their own.
    default: return static_cast<UINT>(event.key() & 0xFFFF);
    }
}

QColor FromColorRef(COLORREF c)
{
    // A COLORREF keeps red in its low byte and blue in its third, so 0x00FF0000 comes out as pure
    // blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A point of the region's parent frame mapped into another object's parent frame.
CTPointF BetweenParentFrames(CKyvDrawObject& from, CKyvDrawObject& to, const CTPointF& p)
{
    Gdiplus::Matrix a;
    from.GetParentsMatrix(a);
    Gdiplus::Matrix b;
    to.GetParentsMatrix(b);
    // The first map takes the point out of the source's parent frame into the frame both matrices
    // lead to; the inverse of the second brings it down into the target's parent frame.
    return NKyvMatrix::Map(NKyvMatrix::Inverted(b), NKyvMatrix::Map(a, p));
}

}  // namespace

CKzoScanAreaWindow::CKzoScanAreaWindow(QWidget* parent) : QWidget(parent), CTWin(this)
{
    SetControlId(this, kControlId);
    // Without tracking, Qt reports moves only while a button is held, and the cursor would not
    // follow the objects under a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt then leaves the background unpainted, so paintEvent has to cover the whole widget; the
    // buffer it copies is kept at the widget's size for this.
    setAttribute(Qt::WA_OpaquePaintEvent);
    OnCreate();
}

CKzoScanAreaWindow::~CKzoScanAreaWindow()
{
    // Runs in the destructor's body, while the members and the objects they own still exist.
    OnDestroy();
}

// Builds the tree from the root down. The unique_ptr members own their objects and the tree holds
// only links, so OnDestroy has to take the links apart again.
void CKzoScanAreaWindow::OnCreate()
{
    SetWindow(this);
    const float rw = m_fRangeWidth;
    const float rh = m_fRangeHeight;

    m_prrrgnRange = std::make_unique<CRangeRectRegion>();
    m_prrrgnRange->SetSize(rw, rh);
    m_prrrgnRange->SetFillColor(0x320A0A0A);
    m_prrrgnRange->SetFill(1);
    m_prrrgnRange->SetStroke(0);
    m_prrrgnRange->SetSelectable(0);
    AppendChild(m_prrrgnRange.get());

    m_RangeGrp.SetInheritAll(1);
    m_RangeGrp.SetNotSetAll(1);
    m_prrrgnRange->AppendChild(&m_RangeGrp);

    // Both regions must exist before the group that receives their raw pointers. They are set up
    // and hung into the tree further down, once the scan region is there to be their parent.
    m_pSearchRgn = std::make_unique<CDriftSearchRegion>();
    m_pRefRgn = std::make_unique<CDriftRefRegion>();
    m_pDriftSpecGrp = std::make_unique<CDriftSpecGrp>(m_pSearchRgn.get(), m_pRefRgn.get(), &m_SelectionTool);
    m_RangeGrp.AppendChild(m_pDriftSpecGrp.get());

    // Held as a raw pointer, unlike its neighbours; OnDestroy calls DeletePageImages before the
    // tree is taken apart.
    m_pCurPageImage = NewPageImage();
    m_RangeGrp.AppendChild(m_pCurPageImage);

    m_prrrgnScan = std::make_unique<CScanRectRegion>();
    m_prrrgnScan->SetNodeName(L"ScanRegion");
    m_prrrgnScan->SetSquare(1);
    m_prrrgnScan->SetRadius(rw * 0.25f);
    m_prrrgnScan->SetStrokeColor(0xFFFFFF00);
    m_prrrgnScan->SetStrokeWidth(2.0f);
    m_prrrgnScan->SetUIRotatable(0);
    m_prrrgnScan->SetSmoothingMode(3);
    // The smallest size follows the range: a range 1e-6 wide gives a minimum of 1e-10.
    m_prrrgnScan->SetMinSize(rw * 0.0001f, rw * 0.0001f);
    m_prrrgnScan->SetNodeName(L"m_prrrgnScan");
    m_RangeGrp.AppendChild(m_prrrgnScan.get());

    // The line, the rectangle and the type 0 points hang below this node and so belong to the scan
    // region's frame. The type 1 points hang directly on the range instead.
    m_CoordTransformer.SetScale(1.0f, -1.0f, true);
    m_CoordTransformer.SetTargetSize(2000.0f, 2000.0f);
    m_prrrgnScan->AppendChild(&m_CoordTransformer);
    // The groups below pass their parent's frame through, so that their children keep to it.
    m_SpecGrp.SetInheritAll(1);
    m_SpecGrp.SetNotSetAll(1);
    m_CoordTransformer.AppendChild(&m_SpecGrp);

    m_pLineSpec = std::make_unique<CKyvLineSpecObject>();
    m_pLineSpec->SetStrokeColor(0xFF408080);
    m_pLineSpec->SetFirstPoint(0.0f, 0.0f);
    m_pLineSpec->SetLastPoint(0.0f, 0.0f);
    m_SpecGrp.AppendChild(m_pLineSpec.get());
    m_pLineSpec->SetAngle(0.0f, m_prrrgnRange.get());
    // Stays hidden until OnSpecModeChange finds spec mode 1; the rectangle waits for mode 2 in the
    // same way.
    m_pLineSpec->SetVisible(0);

    m_pRectSpec = std::make_unique<CKyvRectRegionSpec>();
    m_pRectSpec->SetSquare(1);
    m_pRectSpec->SetStrokeColor(0x500000FF);
    m_pRectSpec->SetStrokeWidth(2.0f);
    m_pRectSpec->SetVisible(0);
    m_SpecGrp.AppendChild(m_pRectSpec.get());

    m_pSpecPtGrp0 = std::make_unique<CSpecPtGrp>();
    m_pSpecPtGrp0->SetSpecType(0);
    m_SpecGrp.AppendChild(m_pSpecPtGrp0.get());

    m_pSearchRgn->SetNodeName(L"SearchRegion");
    m_pSearchRgn->SetSquare(1);
    // Tiny but not zero: 1.8e-20 is well within what a float can hold. The zero minimum size set
    // below puts no floor under it.
    m_pSearchRgn->SetRadius(1.8e-20f);
    m_pSearchRgn->SetStrokeColor(0xFF00FFFF);
    m_pSearchRgn->SetFillColor(0x19007D7D);
    m_pSearchRgn->SetFill(1);
    m_pSearchRgn->SetStrokeWidth(2.0f);
    m_pSearchRgn->SetVisible(0);
    m_pSearchRgn->SetSelectable(1);
    m_pSearchRgn->SetMinSize(0.0f, 0.0f);
    m_pSearchRgn->SetDriftRect(1);
    m_pSearchRgn->SetRefRegion(m_pRefRgn.get());
    m_prrrgnScan->AppendChild(m_pSearchRgn.get());

    m_pRefRgn->SetNodeName(L"RefRegion");
    m_pRefRgn->SetSquare(1);
    m_pRefRgn->SetRadius(6e-21f);
    m_pRefRgn->SetAngle(0.0f);
    m_pRefRgn->SetStrokeColor(0xFF008000);
    m_pRefRgn->SetFillColor(0x1900FF00);
    m_pRefRgn->SetFill(1);
    m_pRefRgn->SetStrokeWidth(2.0f);
    m_pRefRgn->SetVisible(0);
    m_pRefRgn->SetSelectable(0);
    m_pRefRgn->SetMinSize(0.0f, 0.0f);
    m_pRefRgn->SetDriftRect(1);
    // The reference region is a child of the search region, which is a child of the scan region,
    // so each is placed in the frame of the one above.
    m_pSearchRgn->AppendChild(m_pRefRgn.get());

    m_ScanTipGrp.SetNodeName(L"m_ScanTipGrp");
    m_ScanTipGrp.SetInheritAll(1);
    m_ScanTipGrp.SetNotSetAll(1);
    m_RangeGrp.AppendChild(&m_ScanTipGrp);
    m_pScanTip = std::make_unique<CScanTipObject>();
    m_ScanTipGrp.AppendChild(m_pScanTip.get());

    m_ManipProcPointGrp.SetNodeName(L"m_ManipProcPointGrp");
    m_ManipProcPointGrp.SetInheritAll(1);
    m_ManipProcPointGrp.SetNotSetAll(1);
    m_RangeGrp.AppendChild(&m_ManipProcPointGrp);
    m_ManipProcPointGrp.AppendChild(&m_ManipProcPoint);

    m_pSpecPtGrp1 = std::make_unique<CSpecPtGrp>();
    m_pSpecPtGrp1->SetSpecType(1);
    m_prrrgnRange->AppendChild(m_pSpecPtGrp1.get());

    // Covers as much as the whole range and is centred on the scan region once, here. It hangs on
    // the window and not below the range, which is why OnSelectScanAreaObject has to map its
    // corners between parent frames.
    m_prrrgnDriftRange = std::make_unique<CKyvRectRegion>();
    m_prrrgnDriftRange->SetNodeName(L"ScanDriftRegion");
    m_prrrgnDriftRange->SetSquare(1);
    m_prrrgnDriftRange->SetSize(rw, rh);
    m_prrrgnDriftRange->SetUISizable(0);
    m_prrrgnDriftRange->SetSelectable(0);
    m_prrrgnDriftRange->SetCenter(m_prrrgnScan->GetCenter());
    m_prrrgnDriftRange->SetStrokeColor(0xFFFF0000);
    m_prrrgnDriftRange->SetFillColor(0x19007D7D);
    m_prrrgnDriftRange->SetStrokeWidth(2.0f);
    m_prrrgnDriftRange->SetVisible(0);
    m_prrrgnDriftRange->SetNodeName(L"m_prrrgnDriftRange");
    AppendChild(m_prrrgnDriftRange.get());

    AppendChild(&m_PanGrp);
    m_prrrgnPan = std::make_unique<CPanRectRegion>();
    m_prrrgnPan->SetSquare(1);
    m_prrrgnPan->SetRadius(rw * 0.25f);
    m_prrrgnPan->SetUIRotatable(0);
    m_prrrgnPan->SetMinSize(0.0f, 0.0f);
    m_prrrgnPan->SetStroke(0);
    m_PanGrp.AppendChild(m_prrrgnPan.get());

    // Every object's window is this one.
    std::function<void(CEventNode*)> setWindow = [&](CEventNode* node) {
        // Walks the tree depth first. A node that is not a draw object is passed over, but its
        // children are still visited.
        for (CEventNode* child = node->GetFirst(); child != nullptr; child = child->GetNext()) {
            if (auto* obj = dynamic_cast<CKyvDrawObject*>(child))
                obj->SetWindow(this);
            setWindow(child);
        }
    };
    // Has to follow the last AppendChild, or an object added later would have no window. The walk
    // starts with the children; the root got its own window at the top.
    setWindow(this);

    m_SelectionTool.SetActiveGroup(&m_RangeGrp);
    m_SelectionTool.SetWindow(this);
    m_SelectionTool.SetOwner(this);
    // A widget can still be zero pixels wide or high at this point, so the buffer is given at
    // least one pixel each way.
    m_MemDC.CreateCompatibleDC(nullptr, std::max(width(), 1), std::max(height(), 1), this);
}

void CKzoScanAreaWindow::OnDestroy()
{
    // The drag thread calls this window: it ends before anything of it goes.
    m_pScanTip->StopTipDrag();
    DeselectImageChannelDisplay();
    // The tool drops its selection, default object and selectable list before the images and
    // points are deleted, so that it keeps no pointer to something already gone.
    m_SelectionTool.DeSelectAll();
    m_SelectionTool.SetDefaultObject(nullptr);
    m_SelectionTool.SetSelectableObject(nullptr);
    DeletePageImages();
    m_pSpecPtGrp0->RemoveAllPoints();
    m_pSpecPtGrp1->RemoveAllPoints();
    // The tree's links are not owned: every object leaves its parent before it goes.
    std::function<void(CEventNode*)> detach = [&](CEventNode* node) {
        // Takes the first child afresh on each turn, because RemoveChild changes the list being
        // walked. The recursion empties a child before the child itself is unlinked.
        while (CEventNode* child = node->GetFirst()) {
            detach(child);
            node->RemoveChild(child);
        }
    };
    detach(this);
    m_pScanPage = nullptr;
}

// ---- the draw-object root ----

void CKzoScanAreaWindow::GetObjectMatrix(Gdiplus::Matrix& m)
{
    // Builds the matrix from the root's frame to window pixels. Each step is prepended, so a point
    // meets them in reverse order: pan, zoom, range centre, flip, shift by half the range, fit
    // scale and finally centring in the window.
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const float rw = m_fRangeWidth;
    const float rh = m_fRangeHeight;
    // The smaller ratio makes the whole range fit with 5 pixels free on each side of the tighter
    // direction. A 510 by 410 window and a 100 by 100 range give min(5, 4) = 4, so tx is 55 and ty
    // is 5. An empty range falls back to scale 1 and avoids dividing by zero.
    const float s = rw > 0 && rh > 0 ? std::min((w - 10) / rw, (h - 10) / rh) : 1.0f;
    const float tx = (w - rw * s) * 0.5f;
    const float ty = (h - rh * s) * 0.5f;
    NKyvMatrix::PrependTranslate(m, tx, ty);
    NKyvMatrix::PrependTranslate(m, tx == 0 ? 5.0f : 0.0f, ty == 0 ? 5.0f : 0.0f);
    NKyvMatrix::PrependScale(m, s, s);
    // Moves the origin from the range's corner to its middle; the flip after it makes y grow
    // upwards, while Qt's grows downwards. In the example above, a range centred on zero has its
    // origin at pixel (255, 205), the middle of the window.
    NKyvMatrix::PrependTranslate(m, rw / 2, rh / 2);
    NKyvMatrix::PrependScale(m, 1.0f, -1.0f);
    const CTPointF rangeCenter = m_prrrgnRange ? m_prrrgnRange->GetCenter() : CTPointF(0.0f, 0.0f);
    NKyvMatrix::PrependTranslate(m, rangeCenter.X, rangeCenter.Y);
    NKyvMatrix::PrependScale(m, m_fZoomFactor, m_fZoomFactor);
    // Pan counts only when zoomed in. Subtracting the pan centre brings that point to the middle
    // of the view; at factor 1 the whole range is visible and the offset is left out.
    if (m_fZoomFactor > 1.0f && m_prrrgnPan) {
        const CTPointF pan = m_prrrgnPan->GetCenter();
        NKyvMatrix::PrependTranslate(m, -pan.X, -pan.Y);
    }
}

void CKzoScanAreaWindow::GetRect(CTRectF& r)
{
    r = CTRectF(0.0f, 0.0f, static_cast<float>(width()), static_cast<float>(height()));
}

bool CKzoScanAreaWindow::IsPointInRange(CPoint point)
{
    // The test is made in the range's own frame by mapping the pixel back through the inverse
    // matrix, so it follows zoom and pan. Most mouse handlers use it to ignore clicks on the
    // border around the range.
    Gdiplus::Matrix m;
    m_prrrgnRange->GetMatrixToRoot(m);
    CTRectF r;
    m_prrrgnRange->GetRect(r);
    return NKyvMatrix::Contains(r, NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point)));
}

void CKzoScanAreaWindow::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive())
        return;
    // The hook runs before anything is painted, so changes it makes to the objects appear in this
    // same picture.
    if (m_drawHook)
        m_drawHook();
    pDC->fillRect(QRect(0, 0, width(), height()), FromColorRef(m_clrBackground));
    Gdiplus::Matrix m;
    // The two white lines cross at the range's origin but run across the full window in pixels.
    // Save and restore keep their pen and render hint from reaching the objects drawn next.
    m_prrrgnRange->GetMatrixToRoot(m);
    const CTPointF origin = NKyvMatrix::Map(m, CTPointF(0.0f, 0.0f));
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, false);
    pDC->setPen(QPen(Qt::white, 1.0));
    pDC->drawLine(QPointF(origin.X, 0.0), QPointF(origin.X, height()));
    pDC->drawLine(QPointF(0.0, origin.Y), QPointF(width(), origin.Y));
    pDC->restore();
    // The order of this array is the painting order: later entries cover earlier ones, and the
    // selection tool comes last, on top of them all.
    CKyvDrawObject* const order[] = {
        m_prrrgnRange.get(), m_prrrgnDriftRange.get(), &m_RangeGrp,          m_pLineSpec.get(),
        m_pRectSpec.get(),   m_pSpecPtGrp0.get(),      m_pSpecPtGrp1.get(),  m_pDriftSpecGrp.get(),
        m_pScanTip.get(),    m_pSearchRgn.get(),       m_pRefRgn.get(),
    };
    for (CKyvDrawObject* obj : order)
        obj->Draw(pDC);
    m_SelectionTool.Draw(pDC);
}

void CKzoScanAreaWindow::UpdateDisplay(CKyvDrawObject*)
{
    // Redraws the full picture whichever object is passed. The buffer is brought to the widget's
    // size first, and update() then only asks Qt for a paint event, so nothing reaches the screen
    // from here directly.
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    if (!m_MemDC.IsCreated() || m_MemDC.GetWidth() != w || m_MemDC.GetHeight() != h)
        m_MemDC.Resize(nullptr, w, h, this);
    if (CTGraphics* g = m_MemDC.GetGraphics())
        Draw(g);
    update();
}

void CKzoScanAreaWindow::UpdateCursor(CKyvDrawObject*)
{
    // Repeats the last known mouse position as a move, so the cursor can change while the mouse
    // rests.
    OnSetCursor(m_ptLastMouse, WM_MOUSEMOVE);
}

SSenderInfo CKzoScanAreaWindow::Sender()
{
    // The class has two bases, so the cast fixes which address serves as the identity: that of the
    // QWidget part.
    return SSenderInfo{reinterpret_cast<intptr_t>(static_cast<QWidget*>(this)), -1};
}

void CKzoScanAreaWindow::UpdateData(int nFromUser, CKyvDrawObject* pObj)
{
    // Matches the object by address and tells the page which kind of data changed; any other
    // object is ignored. The nFromUser value goes through unchanged.
    if (m_pScanPage == nullptr || pObj == nullptr)
        return;
    SSenderInfo sender = Sender();
    if (pObj == m_pLineSpec.get()) {
        m_pScanPage->UpdateSpecLineData(nFromUser, &sender);
        return;
    }
    if (pObj == m_pRectSpec.get()) {
        m_pScanPage->UpdateSpecRegionData(nFromUser, &sender);
        return;
    }
    if (!m_prrrgnScan)
        return;
    if (pObj == m_prrrgnScan.get())
        m_pScanPage->UpdateScanRegionData(nFromUser, &sender);
    else if (pObj == m_pSearchRgn.get())
        m_pScanPage->UpdateSearchRegionData(nFromUser, &sender);
    else if (pObj == m_pRefRgn.get())
        m_pScanPage->UpdateRefRegionData(nFromUser, &sender);
}

// ---- Qt events ----

void CKzoScanAreaWindow::paintEvent(QPaintEvent*)
{
    // Normally the buffer is already up to date and is only copied. It is drawn here just when it
    // is missing or has the wrong size, such as on a first paint before any UpdateDisplay.
    if (!m_MemDC.IsCreated() || m_MemDC.GetWidth() != std::max(width(), 1) ||
        m_MemDC.GetHeight() != std::max(height(), 1)) {
        m_MemDC.Resize(nullptr, std::max(width(), 1), std::max(height(), 1), this);
        if (CTGraphics* g = m_MemDC.GetGraphics())
            Draw(g);
    }
    QPainter painter(this);
    m_MemDC.BitBlt(painter);
}

void CKzoScanAreaWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pan rectangle depends on the window size and its centre enters the view matrix, so it
    // must be right before the redraw.
    UpdatePanRectRegion();
    UpdateDisplay();
}

void CKzoScanAreaWindow::mousePressEvent(QMouseEvent* event)
{
    const CPoint point = ToCPoint(event->position());
    m_ptLastMouse = point;
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        // The cursor is settled before the button is handled, the order in which Windows sends
        // WM_SETCURSOR and the button message.
        OnSetCursor(point, WM_LBUTTONDOWN);
        OnLButtonDown(flags, point);
        break;
    case Qt::RightButton:
        OnSetCursor(point, WM_RBUTTONDOWN);
        OnRButtonDown(flags, point);
        break;
    case Qt::MiddleButton:
        OnSetCursor(point, WM_MBUTTONDOWN);
        // The middle button has no handler of its own here, so the range test that the left and
        // right handlers make for themselves is done in place.
        if (IsPointInRange(point))
            m_SelectionTool.OnMButtonDown(flags, point);
        break;
    default: break;
    }
    ApplyCursor();
}

void CKzoScanAreaWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint point = ToCPoint(event->position());
    m_ptLastMouse = point;
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    // A gesture that holds the mouse hears its release wherever it happens.
    const bool deliver = IsPointInRange(point) || HasCapture() != 0;
    if (!deliver)
        return;
    switch (event->button()) {
    case Qt::LeftButton: m_SelectionTool.OnLButtonUp(flags, point); break;
    case Qt::RightButton: m_SelectionTool.OnRButtonUp(flags, point); break;
    case Qt::MiddleButton: m_SelectionTool.OnMButtonUp(flags, point); break;
    default: break;
    }
    ApplyCursor();
}

void CKzoScanAreaWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so OnLButtonDown and OnRButtonDown do not
    // run for that press.
    const CPoint point = ToCPoint(event->position());
    if (!IsPointInRange(point))
        return;
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton: m_SelectionTool.OnLButtonDblClk(flags, point); break;
    case Qt::RightButton: m_SelectionTool.OnRButtonDblClk(flags, point); break;
    case Qt::MiddleButton: m_SelectionTool.OnMButtonDblClk(flags, point); break;
    default: break;
    }
}

void CKzoScanAreaWindow::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint point = ToCPoint(event->position());
    m_ptLastMouse = point;
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    // While a button is held the cursor is not chosen anew, so a drag keeps the one it started
    // with.
    if (event->buttons() == Qt::NoButton)
        OnSetCursor(point, WM_MOUSEMOVE);
    if (IsPointInRange(point))
        m_SelectionTool.OnMouseMove(flags, point);
    ApplyCursor();
}

void CKzoScanAreaWindow::wheelEvent(QWheelEvent* event)
{
    const CPoint point = ToCPoint(event->position());
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    // A usual wheel notch is 120 in Qt as in Windows, so the delta needs no scaling. An ignored
    // event goes on to the parent widget, which may scroll instead.
    if (m_SelectionTool.OnMouseWheel(flags, static_cast<short>(event->angleDelta().y()), point) != 0)
        event->accept();
    else
        event->ignore();
}

void CKzoScanAreaWindow::keyPressEvent(QKeyEvent* event)
{
    m_SelectionTool.OnKeyDown(VirtualKey(*event), static_cast<UINT>(event->isAutoRepeat() ? 1 : 0), 0);
}

void CKzoScanAreaWindow::keyReleaseEvent(QKeyEvent* event)
{
    m_SelectionTool.OnKeyUp(VirtualKey(*event), 1, 0);
}

// ---- messages ----

LRESULT CKzoScanAreaWindow::OnPrivateMessage(UINT message, WPARAM, LPARAM lParam)
{
    // The result is 0 on each path, so a sender cannot tell an unknown message from a handled one.
    switch (message) {
    case WM_UPDATE_DISPLAY: UpdateDisplay(); return 0;
    case WM_PAGE_PTR_CHANGE:
        // A page in the message carries the sender's reference, which the handler owns.
        if (lParam != 0)
            OnPagePtrChange(reinterpret_cast<CKyvPage*>(lParam));
        TakeInbox();
        return 0;
    case WM_UPDATE_LINE_COUNT: TakeInbox(); return 0;
    case WM_SCAN_IMAGE_COMPLETED: OnScanImageCompleted(); return 0;
    default: return 0;
    }
}

int CKzoScanAreaWindow::OnSetCursor(CPoint point, UINT message)
{
    // Returns 1 when a special cursor was chosen and 0 for the plain arrow. The choice runs by
    // rank: the procedure-at-point cross, then the selection tool, then the "no" sign of a locked
    // tool, then the arrow. The cross applies outside the range too.
    IInputState& input = GetInputState();
    if (m_nMouseAction == kProcedureAtPoint) {
        m_bCrossCursorOn = true;
        m_nDashboardCursor = 1;
        input.SetCursor(IDC_CROSS);
        ApplyCursor();
        return 1;
    }
    // The flag makes this happen once, on the first call after the cross mode ends; later calls
    // leave the dashboard cursor alone.
    if (m_bCrossCursorOn) {
        m_bCrossCursorOn = false;
        m_nDashboardCursor = 2;
    }
    if (IsPointInRange(point)) {
        if (m_SelectionTool.OnSetCursor(this, kHitClient, message, point) != 0) {
            ApplyCursor();
            return 1;
        }
        if (m_SelectionTool.GetLock()) {
            input.SetCursor(IDC_NO);
            ApplyCursor();
            return 1;
        }
    }
    input.SetCursor(IDC_ARROW);
    ApplyCursor();
    return 0;
}

void CKzoScanAreaWindow::OnLButtonDown(UINT flags, CPoint point)
{
    if (!IsPointInRange(point))
        return;
    // The limits on moving and resizing depend on what is running now, so they are refreshed
    // before the tool starts a gesture at the end of this method.
    if (m_SelectionTool.GetActiveObject() == m_prrrgnScan.get())
        OnSelectScanAreaObject(m_prrrgnScan.get());
    // Mode 1 picks the line and mode 2 the rectangle; any other mode falls to the type 0 point
    // group.
    if (m_nMouseAction == kAddSpecLocation) {
        CKyvDrawObject* obj = m_nSpecMode == 1   ? static_cast<CKyvDrawObject*>(m_pLineSpec.get())
                              : m_nSpecMode == 2 ? static_cast<CKyvDrawObject*>(m_pRectSpec.get())
                                                 : static_cast<CKyvDrawObject*>(m_pSpecPtGrp0.get());
        obj->SetImagingMode(IsImagingProcedureRunning() ? 1 : 0);
    }
    // Covers the press that is about to select the scan region: nothing is active yet, but the
    // region is under the mouse, and it needs the same limits.
    if (m_SelectionTool.GetActiveObject() == nullptr && m_SelectionTool.GetHitObject() == m_prrrgnScan.get())
        OnSelectScanAreaObject(m_prrrgnScan.get());
    m_SelectionTool.OnLButtonDown(flags, point);
}

void CKzoScanAreaWindow::OnRButtonDown(UINT flags, CPoint point)
{
    if (!IsPointInRange(point))
        return;
    // The context menu opens only if the tool had no use for the click. The page is given screen
    // coordinates, into which ClientToScreen turns the point in place.
    if (m_SelectionTool.OnRButtonDown(flags, point) != 0 || m_pScanPage == nullptr)
        return;
    POINT screen{point.x, point.y};
    ClientToScreen(screen);
    m_pScanPage->OnContextMenu(screen);
}

bool CKzoScanAreaWindow::IsImagingProcedureRunning()
{
    // With no workspaces object nothing can be running, so the answer is no.
    CLWorkspaces* workspaces = CLWorkspaces::Peek();
    if (workspaces == nullptr)
        return false;
    const int kind = workspaces->GetExecutionKind();
    return kind == CLWorkspaces::kKindImageScan || kind == CLWorkspaces::kKindImageSpectroscopyScan ||
           kind == CLWorkspaces::kKindMultiPassScan;
}

std::wstring CKzoScanAreaWindow::LastRunProcType()
{
    CLWorkspaces* workspaces = CLWorkspaces::Peek();
    return workspaces != nullptr ? workspaces->GetLastRunProcType() : std::wstring();
}

void CKzoScanAreaWindow::OnSelectScanAreaObject(CKyvDrawObject* pObj)
{
    auto* scan = dynamic_cast<CScanRectRegion*>(pObj);
    if (scan == nullptr)
        return;
    // Two opposite corners of the drift range are enough to carry it into the scan region's parent
    // frame, where it becomes the outer rectangle.
    CTRectF drift;
    m_prrrgnDriftRange->GetWindowRect(drift);
    const CTPointF a = BetweenParentFrames(*m_prrrgnDriftRange, *scan, CTPointF(drift.X, drift.Y));
    const CTPointF b =
        BetweenParentFrames(*m_prrrgnDriftRange, *scan, CTPointF(drift.X + drift.Width, drift.Y + drift.Height));
    // Mapping can swap the corners. From (0, 10) and (10, 0) the height would be -10; normalizing
    // turns this into a rectangle at y 0 with height 10.
    scan->SetOuterRect(NKyvMatrix::Normalized(CTRectF(a.X, a.Y, b.X - a.X, b.Y - a.Y)));
    scan->SetDriftRect(m_prrrgnDriftRange->GetVisible() != 0 ? 0 : 1);
    // Both are allowed when no imaging runs. During a run, only the type "Scan" may still be
    // resized; a visible search region or "Spec Along a Line" forbids moving as well. The limits
    // are worked out from scratch on each call, so they lift once the run is over.
    bool movable = true;
    bool resizable = true;
    if (IsImagingProcedureRunning()) {
        const std::wstring type = LastRunProcType();
        if (type != L"Scan")
            resizable = false;
        if (m_pSearchRgn->GetVisible() != 0 || type == L"Spec Along a Line") {
            movable = false;
            resizable = false;
        }
    }
    scan->SetMovable(movable);
    scan->SetResizable(resizable);
}

// ---- mouse actions, modes, zoom and pan ----

void CKzoScanAreaWindow::MouseActionChanged(int nAction)
{
    m_SelectionTool.DeSelectAll();
    // Lifts the restriction that ShowDriftRegions put on the selectable objects. It tests the old
    // drift mode, so it has to come before the mode is read again below.
    if (m_nDriftMode == 1)
        m_SelectionTool.SetSelectableObject(nullptr);
    m_nMouseAction = nAction;
    switch (nAction) {
    case kModifyScanArea:
        m_SelectionTool.SetActiveGroup(&m_RangeGrp);
        m_SelectionTool.SetDefaultObject(nullptr);
        if (m_pScanPage != nullptr)
            m_nDriftMode = m_pScanPage->GetDriftMode();
        UpdateData(0, m_prrrgnScan.get());
        break;
    case kAddSpecLocation:
        // This reads the spec mode from the page, so the tests after it see the new mode.
        OnSpecModeChange();
        if (m_nSpecMode == 2)
            UpdateData(1, m_pRectSpec.get());
        else if (m_nSpecMode == 1)
            UpdateData(1, m_pLineSpec.get());
        break;
    case kMoveTip:
    case kAtomicManipulation:
        m_SelectionTool.SetActiveGroup(&m_ScanTipGrp);
        m_SelectionTool.SetDefaultObject(m_pScanTip.get());
        break;
    case kModifyDriftRegion: OnDriftModeChange(); break;
    case kProcedureAtPoint:
        m_SelectionTool.SetActiveGroup(&m_ManipProcPointGrp);
        m_SelectionTool.SetDefaultObject(&m_ManipProcPoint);
        break;
    default: break;
    }
    // The cursor depends on the action just stored, and the mouse may not move for a while.
    UpdateCursor(nullptr);
}

void CKzoScanAreaWindow::Pan(bool bOn)
{
    m_SelectionTool.DeSelectAll();
    // Panning leaves m_nMouseAction untouched, so switching it off can run the current action
    // again and restore its group and default object.
    if (bOn) {
        m_SelectionTool.SetActiveGroup(&m_PanGrp);
        m_SelectionTool.SetDefaultObject(nullptr);
    } else {
        MouseActionChanged(m_nMouseAction);
    }
}

void CKzoScanAreaWindow::OnSpecModeChange()
{
    m_SelectionTool.DeSelectAll();
    // Still the old mode here: its objects are hidden before the page supplies the new one. With
    // the order reversed, the previous line or rectangle would stay on screen.
    switch (m_nSpecMode) {
    case 0:
        m_pSpecPtGrp0->SetVisible(0);
        m_pSpecPtGrp1->SetVisible(0);
        break;
    case 1: m_pLineSpec->SetVisible(0); break;
    case 2: m_pRectSpec->SetVisible(0); break;
    default: break;
    }
    if (m_pScanPage != nullptr)
        m_nSpecMode = m_pScanPage->GetSpecMode();
    // Modes that do not choose a line or rectangle report the scan region to the page.
    CKyvDrawObject* target = m_prrrgnScan.get();
    switch (m_nSpecMode) {
    case 0:
        m_pSpecPtGrp0->SetVisible(1);
        m_pSpecPtGrp1->SetVisible(1);
        m_SelectionTool.SetActiveGroup(m_pSpecPtGrp0.get());
        m_SelectionTool.SetDefaultObject(m_pSpecPtGrp0.get());
        break;
    case 1:
        m_pLineSpec->SetVisible(1);
        m_SelectionTool.SetActiveGroup(&m_SpecGrp);
        m_SelectionTool.SetDefaultObject(m_pLineSpec.get());
        target = m_pLineSpec.get();
        break;
    case 2:
        m_pRectSpec->SetVisible(1);
        m_SelectionTool.SetActiveGroup(&m_SpecGrp);
        m_SelectionTool.SetDefaultObject(m_pRectSpec.get());
        target = m_pRectSpec.get();
        break;
    case 3: ShowDriftRegions(); break;
    default: break;
    }
    // The line and the rectangle are reported twice, first with 1 and then with 0; the scan region
    // only with 0.
    if (target != m_prrrgnScan.get())
        UpdateData(1, target);
    UpdateData(0, target);
    UpdateDisplay();
    if (m_pScanPage != nullptr) {
        SSenderInfo sender = Sender();
        m_pScanPage->UpdateSpecPoints(1, &sender);
    }
}

void CKzoScanAreaWindow::ShowDriftRegions()
{
    // Only the reference region is picked among the objects; a click elsewhere makes the search region.
    const std::vector<CKyvDrawObject*> selectable{m_pRefRgn.get()};
    m_SelectionTool.SetSelectableObject(&selectable);
    m_pDriftSpecGrp->SetVisible(1);
    m_SelectionTool.SetActiveGroup(m_pDriftSpecGrp.get());
    m_SelectionTool.SetDefaultObject(m_pDriftSpecGrp.get());
    m_pSearchRgn->SetVisible(1);
    m_pRefRgn->SetVisible(1);
}

void CKzoScanAreaWindow::OnDriftModeChange()
{
    m_SelectionTool.DeSelectAll();
    // Without a page the mode stored last stays in force.
    if (m_pScanPage != nullptr)
        m_nDriftMode = m_pScanPage->GetDriftMode();
    if (m_nDriftMode == 1) {
        ShowDriftRegions();
    } else {
        m_pSearchRgn->SetVisible(0);
        m_pRefRgn->SetVisible(0);
    }
    UpdateDisplay();
}

void CKzoScanAreaWindow::Zoom(int nKind)
{
    switch (nKind) {
    case kZoomIn:
        // At either limit the method returns before the redraw, since the view has not changed.
        // Otherwise level and factor move together, keeping the factor at kZoomStep to the power
        // of the level.
        if (m_nZoomLevel + 1 > kMaxZoomLevel) {
            m_nZoomLevel = kMaxZoomLevel;
            return;
        }
        ++m_nZoomLevel;
        m_fZoomFactor *= kZoomStep;
        break;
    case kZoomOut:
        if (m_nZoomLevel - 1 < 0) {
            m_nZoomLevel = 0;
            return;
        }
        --m_nZoomLevel;
        m_fZoomFactor /= kZoomStep;
        break;
    case kZoomReset:
        m_fZoomFactor = 1.0f;
        m_nZoomLevel = 0;
        break;
    case kZoomToScan: {
        // The centre is set first, because UpdatePanRectRegion keeps an existing centre when the
        // view is zoomed in.
        m_prrrgnPan->SetCenter(m_prrrgnScan->GetCenter());
        // In double and clamped before the conversion: a tiny or empty scan width is the deepest zoom.
        const double scan = std::fabs(double{m_prrrgnScan->GetWidth()});
        const double level = std::log(double{m_fRangeWidth} / scan) / std::log(double{kZoomStep});
        // The fraction is cut off, so the scan still fits. If the step were 2 and the range five
        // times as wide as the scan, the level 2.32 becomes 2 and the view a quarter of the range,
        // wider than the scan's fifth. NaN arises when both widths are zero.
        m_nZoomLevel = std::isnan(level) ? kMaxZoomLevel
                                         : static_cast<int>(std::clamp(level, 0.0, double{kMaxZoomLevel}));
        m_fZoomFactor = std::pow(kZoomStep, static_cast<float>(m_nZoomLevel));
        break;
    }
    case kZoomTrack:
        if (m_pScanPage == nullptr)
            return;
        // The level is clamped before use, so a track bar with a wider span cannot push the zoom
        // past its limits.
        m_nZoomLevel = std::clamp(m_pScanPage->GetZoomTrackBarValue(), 0, kMaxZoomLevel);
        m_fZoomFactor = std::pow(kZoomStep, static_cast<float>(m_nZoomLevel));
        break;
    default: return;
    }
    UpdatePanRectRegion();
    UpdateDisplay();
}

void CKzoScanAreaWindow::UpdatePanRectRegion()
{
    if (!m_prrrgnPan)
        return;
    Gdiplus::Matrix m;
    // Maps two opposite window corners back into the root's frame to find how much is visible. A
    // 510 by 410 window at fit scale 4 shows 127.5 by 102.5; at zoom factor 2 it shows half of
    // each.
    GetObjectMatrix(m);
    const Gdiplus::Matrix inverse = NKyvMatrix::Inverted(m);
    const CTPointF a = NKyvMatrix::Map(inverse, CTPointF(0.0f, 0.0f));
    const CTPointF b = NKyvMatrix::Map(inverse, CTPointF(static_cast<float>(width()), static_cast<float>(height())));
    // The y flip puts the lower window corner at the smaller y, hence the absolute values. A pan
    // offset shifts both corners alike and cancels out in the size.
    m_prrrgnPan->SetSize(std::fabs(b.X - a.X), std::fabs(b.Y - a.Y));
    // Without zoom the centre returns to the middle of the view; when zoomed in, the place the
    // user panned to is kept. The rectangle is validated last, with its new size and centre both
    // in place.
    if (m_fZoomFactor <= 1.0f)
        m_prrrgnPan->SetCenter(CTPointF((a.X + b.X) / 2, (a.Y + b.Y) / 2));
    m_prrrgnPan->ValidateRectangle();
}

}  // namespace App
