/*
 * Draws the objects laid over a scan area and turns mouse input on them into new geometry or calls
 * to the page. Positions are kept in the parent's frame: mouse points enter through an inverted
 * matrix, and painting goes out through the forward one. The objects reach the scan window by a
 * cast of their window, and through it the scan rectangle, the permitted range and the page;
 * callers handle a missing window or page. The drift group creates its search region on a press,
 * and that region revalidates its reference region whenever it is validated itself.
 */
#include "app/ScanAreaObjects.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "app/ScanAreaPageInterface.h"
#include "app/ScanAreaWindow.h"
#include "zam/InputState.h"
#include "zam/TGraphicsPath.h"

namespace App {

namespace {

// Null when the object has no window or sits in a window of another type, so each caller has to
// test the result.
CKzoScanAreaWindow* WindowOf(const CKyvDrawObject& obj)
{
    return dynamic_cast<CKzoScanAreaWindow*>(obj.FindWindow());
}

IScanAreaPage* PageOf(const CKyvDrawObject& obj)
{
    CKzoScanAreaWindow* wnd = WindowOf(obj);
    return wnd != nullptr ? wnd->GetScanPage() : nullptr;
}

// Used by the scan rectangle and the drift search region to refuse selection while Ctrl is held
// down.
bool CtrlUp()
{
    return GetInputState().IsKeyDown(VK_CONTROL) == 0;
}

// The scan area's sizing cursors while the region is selected and the user may change it.
int RegionCursor(CKyvDrawObject& region, int hitCode, unsigned* pCursorId)
{
    // The cursor goes out through pCursorId, which keeps the caller's value when no sizing cursor
    // applies; the returned 0 carries no information.
    const unsigned id = RegionCursorOfHitCode(hitCode);
    if (pCursorId != nullptr && id != 0 && region.IsUIModifiable() != 0 && region.GetSelection() != 0)
        *pCursorId = id;
    return 0;
}

// u of the drift regions: the scan-area window's size / 256; 0 without the window.
float DriftUnit(const CKyvDrawObject& obj)
{
    // A scan radius of 128 gives 128 * 2 / 256 = 1. Callers must cope with 0, which is why
    // QuantizeSide leaves a side unchanged for it.
    CKzoScanAreaWindow* wnd = WindowOf(obj);
    return wnd != nullptr ? wnd->ScanRect().GetRadius() * 2.0f / 256.0f : 0.0f;
}

void StrokeCircle(QPainter& painter, const CTPointF& center, float diameter, DWORD fill, DWORD stroke, float width)
{
    // The diameter is in the painter's units and is not scaled with the object. The brush and pen
    // stay changed afterwards, so callers wrap the call in save() and restore().
    const QRectF box(center.X - diameter / 2, center.Y - diameter / 2, diameter, diameter);
    painter.setBrush(NKyvDraw::ToColor(fill));
    QPen pen(NKyvDraw::ToColor(stroke));
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.drawEllipse(box);
}

// A root point of obj's own frame.
CTPointF ToRoot(CKyvDrawObject& obj, const CTPointF& point)
{
    Gdiplus::Matrix m;
    obj.GetMatrixToRoot(m);
    return NKyvMatrix::Map(m, point);
}

}  // namespace

unsigned RegionCursorOfHitCode(int hitCode)
{
    // Indexed by hit code: 0 to 3 give diagonal cursors, 4 to 7 straight ones and 8 the move
    // cursor. Opposite handles, such as 0 and 2 or 4 and 6, share a cursor. Any other code yields
    // 0, which RegionCursor takes as no cursor.
    static constexpr unsigned kCursors[9] = {
        IDC_REGION_SIZE_NWSE, IDC_REGION_SIZE_NESW, IDC_REGION_SIZE_NWSE, IDC_REGION_SIZE_NESW, IDC_REGION_SIZE_NS,
        IDC_REGION_SIZE_WE,   IDC_REGION_SIZE_NS,   IDC_REGION_SIZE_WE,   IDC_REGION_MOVE,
    };
    return hitCode >= 0 && hitCode <= 8 ? kCursors[hitCode] : 0;
}

// ---- _CRectRegion ----

int _CRectRegion::GetCursorID(int hitCode, int, unsigned* pCursorId)
{
    return RegionCursor(*this, hitCode, pCursorId);
}

// ---- CScanRectRegion ----

int CScanRectRegion::CanSelectNow()
{
    return CtrlUp() ? 1 : 0;
}

int CScanRectRegion::GetCursorID(int hitCode, int, unsigned* pCursorId)
{
    return RegionCursor(*this, hitCode, pCursorId);
}

void CScanRectRegion::Draw(QPainter* pDC)
{
    CKyvRectRegion::Draw(pDC);
    if (pDC == nullptr || !pDC->isActive() || IsEmpty() != 0 || m_bVisible == 0)
        return;
    CTPointF corners[4];
    GetHandlePoints(corners, 4);
    // The arrow head sits on corner 1 for direction 1 and on corner 3 otherwise; the green line
    // runs from there to corner 2.
    const QPointF c = m_nDirection == 1 ? QPointF(corners[1]) : QPointF(corners[3]);
    const QPointF c2 = corners[2];
    const QPointF c3 = corners[3];
    const double dx = c2.x() - c3.x();
    const double dy = c2.y() - c3.y();
    const double squared = dx * dx + dy * dy;
    // The head is 15 long, except when the edge between corners 2 and 3 is shorter than about 44.7
    // (squared length below 2000). Then it is 0.4 of that edge, rounded: an edge of 30 gives 12
    // and a half width of (12 - 3) / 2 = 4, while 32 gives 12.8, hence 13.
    int h = 15;
    if (squared < 2000) {
        const double length = std::sqrt(squared) * 0.4;
        const double whole = std::floor(length);
        h = static_cast<int>(length - whole > 0.5 ? whole + 1 : whole);
    }
    const int half = (h - 3) / 2;
    // The head is first built unturned, its point on c and its base h further along x. QTransform
    // applies the latest call first, so c moves to the origin, the head turns there by the negated
    // region angle (and a quarter turn more for direction 1), and then it moves back.
    QTransform turn;
    turn.translate(c.x(), c.y());
    turn.rotate(-m_fAngle);
    if (m_nDirection == 1)
        turn.rotate(-90.0);
    turn.translate(-c.x(), -c.y());
    QPolygonF head;
    head << c << QPointF(c.x() + h, c.y() - half) << QPointF(c.x() + h, c.y() + half);
    head = turn.map(head);

    pDC->save();
    NKyvDraw::ApplySmoothingMode(*pDC, 3);
    QPen green(NKyvDraw::ToColor(0xFF00FF00));
    green.setWidthF(2.0);
    pDC->setPen(green);
    pDC->drawLine(c, c2);
    QPainterPath path;
    path.addPolygon(head);
    path.closeSubpath();
    pDC->fillPath(path, NKyvDraw::ToColor(0xFF0000FF));
    green.setWidthF(m_fStrokeWidth);
    pDC->strokePath(path, green);
    pDC->restore();
}

// ---- CRangeRectRegion ----

void CRangeRectRegion::Draw(QPainter* pDC)
{
    // Shades what lies outside the region instead of the region itself. The base Draw is not
    // called, so a region with its fill off paints nothing here.
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0 || IsEmpty() != 0 || FindWindow() == nullptr ||
        m_bFill == 0)
        return;
    CTRectF client;
    if (CKyvDrawObject* root = dynamic_cast<CKyvDrawObject*>(GetRootNode()))
        root->GetRect(client);
    CTPointF corners[4];
    GetHandlePoints(corners, 4);
    QPainterPath outline;
    outline.moveTo(corners[0]);
    for (int i = 1; i < 4; ++i)
        outline.lineTo(corners[i]);
    outline.closeSubpath();
    QPainterPath outside;
    outside.addRect(QRectF(client.X, client.Y, client.Width, client.Height));
    pDC->save();
    NKyvDraw::ApplySmoothingMode(*pDC, m_nSmoothingMode);
    // Subtracting the turned outline from the root's rectangle leaves a frame with a hole, so the
    // region's inside keeps what was painted before.
    pDC->fillPath(outside.subtracted(outline), NKyvDraw::ToColor(m_clrFill));
    pDC->restore();
}

// ---- CPanRectRegion ----

void CPanRectRegion::DrawSelection(QPainter*) {}

// Starts a pan for a press inside a visible, unlocked region; other presses go to the base class.
// The centre, the size and the press point are recorded here because each move is computed from
// them and not from the previous move.
int CPanRectRegion::On_LButtonDown(UINT flags, CPoint point)
{
    if (HitTest(point) != kHitInside || m_bVisible == 0 || m_bLock != 0)
        return CKyvRectRegion::On_LButtonDown(flags, point);
    // The frame of the start: the parent's frame moves with the pan centre while panning.
    m_dragMatrix = Gdiplus::Matrix();
    GetParentsMatrix(m_dragMatrix);
    m_ptStartCenter = m_ptCenter;
    m_szStart = m_szSize;
    m_ptPanStart = NKyvMatrix::Map(NKyvMatrix::Inverted(m_dragMatrix), CTPointF(point));
    m_nUIState = kStatePanning;
    CaptureMouse();
    UpdateCursor(nullptr);
    UpdateDisplay(nullptr);
    return 1;
}

int CPanRectRegion::On_MouseMove(UINT flags, CPoint point)
{
    if (m_nUIState != kStatePanning)
        return CKyvRectRegion::On_MouseMove(flags, point);
    const CTPointF p = NKyvMatrix::Map(NKyvMatrix::Inverted(m_dragMatrix), CTPointF(point));
    // The centre moves against the pointer. With a start centre of (0, 0) and a press at (10, 5),
    // a pointer at (13, 5) gives the centre (-3, 0).
    m_ptCenter = CTPointF(m_ptStartCenter.X + (m_ptPanStart.X - p.X), m_ptStartCenter.Y + (m_ptPanStart.Y - p.Y));
    // Each move starts again from the size at the press, so changes to the size cannot add up over
    // a drag.
    m_szSize = m_szStart;
    ValidateRectangle();
    UpdateDisplay(nullptr);
    UpdateData(1, nullptr);
    return 1;
}

int CPanRectRegion::On_LButtonUp(UINT flags, CPoint point)
{
    if (m_nUIState != kStatePanning)
        return CKyvRectRegion::On_LButtonUp(flags, point);
    // The state is reset before the cursor is updated, because the panning cursor is chosen by
    // that state.
    m_nUIState = 0;
    ReleaseMouse();
    UpdateCursor(nullptr);
    UpdateDisplay(nullptr);
    UpdateData(1, nullptr);
    return 1;
}

int CPanRectRegion::GetCursorID(int hitCode, int uiState, unsigned* pCursorId)
{
    // While panning, the cursor is set even if the pointer has left the region and the hit code is
    // negative.
    if (pCursorId != nullptr && (hitCode >= 0 || uiState == kStatePanning))
        *pCursorId = uiState == kStatePanning ? IDC_PANNING_TOOL : IDC_PAN_TOOL;
    return 0;
}

// ---- CKyvRangeGrpObject ----

void CKyvRangeGrpObject::GetClipRect(CTRectF& r)
{
    // Intersects the parent's clip with the maximum scan rectangle, stored as left, top, right,
    // bottom, one axis at a time. For a parent from 0 to 100, limits of 20 to 150 give 20 to 100.
    // Limits that are empty or miss the parent, such as 120 to 150, leave that axis at the
    // parent's extent, so the limits never make a side negative.
    CTRectF parent;
    GetParentClipRect(parent);
    parent = NKyvMatrix::Normalized(parent);
    const float l = m_fMaxScanRect[0];
    const float t = m_fMaxScanRect[1];
    const float rt = m_fMaxScanRect[2];
    const float b = m_fMaxScanRect[3];
    float x0 = parent.X;
    float x1 = parent.X + parent.Width;
    float y0 = parent.Y;
    float y1 = parent.Y + parent.Height;
    if (l < rt && rt > x0 && l < x1) {
        x0 = std::max(x0, l);
        x1 = std::min(x1, rt);
    }
    if (t < b && b > y0 && t < y1) {
        y0 = std::max(y0, t);
        y1 = std::min(y1, b);
    }
    r = CTRectF(x0, y0, x1 - x0, y1 - y0);
}

// The edges count as inside. An empty rectangle contains no point, so moves and runs that test
// against it are refused, whereas GetClipRect treats empty limits as no restriction.
bool CKyvRangeGrpObject::InMaxScanRect(const CTPointF& point) const
{
    const float l = m_fMaxScanRect[0];
    const float t = m_fMaxScanRect[1];
    const float r = m_fMaxScanRect[2];
    const float b = m_fMaxScanRect[3];
    return l < r && t < b && point.X >= l && point.X <= r && point.Y >= t && point.Y <= b;
}

// ---- CDriftSearchRegion ----

int CDriftSearchRegion::IsEmpty()
{
    // A selected region counts as present even at zero size. CDriftSpecGrp relies on this state
    // when it places a region of radius 0 and selects it for the drag that follows.
    return m_bSelection == 0 && CKyvRectRegion::IsEmpty() != 0 ? 1 : 0;
}

bool CDriftSearchRegion::HasArea()
{
    // The regions start with a radius of 1.8e-20 that stands for none: only a radius of a
    // millionth of the scan size or more is a region.
    const float unit = DriftUnit(*this) * 256.0f;
    // For a scan size of 256 the threshold is 0.000256. Without a scan window it is 0, and then
    // any radius other than zero counts as a region.
    return std::fabs(GetRadius()) > unit * 1e-6f;
}

int CDriftSearchRegion::CanSelectNow()
{
    return CtrlUp() ? 1 : 0;
}

int CDriftSearchRegion::GetCursorID(int hitCode, int uiState, unsigned* pCursorId)
{
    // During the first drag of a new region the cursor is the diagonal one, whatever the hit code
    // says.
    if (m_bNew != 0) {
        if (pCursorId != nullptr)
            *pCursorId = IDC_REGION_SIZE_NESW;
        return 0;
    }
    return _CRectRegion::GetCursorID(hitCode, uiState, pCursorId);
}

void CDriftSearchRegion::GetClipRect(CTRectF& r)
{
    CTRectF own;
    GetRect(own);
    own = NKyvMatrix::Normalized(own);
    // Insets the region's rectangle by 4 u on each side. With u = 1, an X of -10 and a width of 20
    // become -6 and 12. An axis of 8 u or less is left as it is, since the inset would use it up.
    const float u = DriftUnit(*this);
    if (own.Width > 8 * u) {
        own.X += 4 * u;
        own.Width -= 8 * u;
    }
    if (own.Height > 8 * u) {
        own.Y += 4 * u;
        own.Height -= 8 * u;
    }
    r = own;
}

int CDriftSearchRegion::On_LButtonDown(UINT flags, CPoint point)
{
    // A press on a handle records the size and centre for the dotted outline that Draw shows while
    // sizing. This comes before the base call, which handles the press.
    if (m_nHitTest >= 0 && m_nHitTest < kHitInside) {
        m_szStart = m_szSize;
        m_ptStart = m_ptCenter;
    }
    return CKyvRectRegion::On_LButtonDown(flags, point);
}

int CDriftSearchRegion::On_LButtonUp(UINT flags, CPoint point)
{
    const int result = CKyvRectRegion::On_LButtonUp(flags, point);
    // Cleared after the base class has handled the release, so the whole first drag counts as new.
    // Later drags then show the start outline and the normal cursors.
    m_bNew = 0;
    return result;
}

void CDriftSearchRegion::OnRectChanged()
{
    ValidateRectangle();
}

int CDriftSearchRegion::ValidateRectangle()
{
    const int result = CKyvRectRegion::ValidateRectangle();
    // The reference region follows each validation of the search region, so every path that
    // validates this one also requantises the other.
    if (m_pRefRegion != nullptr)
        m_pRefRegion->ValidateRectangle();
    return result;
}

void CDriftSearchRegion::Draw(QPainter* pDC)
{
    CKyvRectRegion::Draw(pDC);
    if (pDC == nullptr || !pDC->isActive() || m_nUIState != kStateSizing || m_bNew != 0 || m_bVisible == 0)
        return;
    // The outline where the drag started.
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    // Prepending the translation and then the rotation means a corner is turned first, moved to
    // the start centre next and mapped through the parents last. The corners are therefore
    // computed around (0, 0).
    NKyvMatrix::PrependTranslate(m, m_ptStart.X, m_ptStart.Y);
    NKyvMatrix::PrependRotate(m, m_fAngle);
    CTPointF corners[4];
    GetHandlePoints(CTPointF(0.0f, 0.0f), m_szStart, corners, 4);
    QPainterPath path;
    path.moveTo(NKyvMatrix::Map(m, corners[0]));
    for (int i = 1; i < 4; ++i)
        path.lineTo(NKyvMatrix::Map(m, corners[i]));
    path.closeSubpath();
    pDC->save();
    NKyvDraw::ApplySmoothingMode(*pDC, m_nSmoothingMode);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    pen.setStyle(Qt::DotLine);
    pDC->strokePath(path, pen);
    pDC->restore();
}

// ---- CDriftRefRegion ----

float CDriftRefRegion::QuantizeSide(float side, float unit)
{
    // Written as a negation so that a NaN unit is caught along with zero and negative ones.
    if (!(unit > 0.0f))
        return side;
    // Cuts the side down to whole units, with at least 8, and keeps its sign. With a unit of 2, a
    // side of -25 gives 12 units and -24, while a side of 5 gives 2 units, raised to 8, and so 16.
    const float units = std::max(std::trunc(std::fabs(side) / unit), 8.0f);
    return std::copysign(units * unit, side);
}

void CDriftRefRegion::OnRectChanged()
{
    ValidateRectangle();
}

int CDriftRefRegion::ValidateRectangle()
{
    return ValidateRectangle(m_ptCenter, m_szSize, m_fAngle, m_fAspectRatio);
}

// Makes the rectangle square with a side of whole units, writing into the caller's variables; the
// overload without arguments passes the members themselves. With u = 1, a size of 10.7 by -20.2 is
// quantised to 10 and -20 and becomes 20 by -20. The base class validates the result afterwards.
int CDriftRefRegion::ValidateRectangle(CTPointF& center, CTSizeF& size, float& angle, float aspect)
{
    const float u = DriftUnit(*this);
    float w = QuantizeSide(size.Width, u);
    float h = QuantizeSide(size.Height, u);
    const float side = std::max(std::fabs(w), std::fabs(h));
    w = std::copysign(side, w);
    h = std::copysign(side, h);
    size = CTSizeF(w, h);
    return CKyvRectRegion::ValidateRectangle(center, size, angle, aspect);
}

void CDriftRefRegion::Draw(QPainter* pDC)
{
    CTRectF clip;
    GetParentClipRect(clip);
    clip = NKyvMatrix::Normalized(clip);
    const float side = std::min(clip.Width, clip.Height);
    // A region larger than the shorter side of the parent's clip is not drawn. The one percent
    // leaves room for rounding: a clip of 100 by 60 gives a limit of 60.6.
    const float limit = side + side * 0.01f;
    if (std::fabs(m_szSize.Width) > limit || std::fabs(m_szSize.Height) > limit)
        return;
    CKyvRectRegion::Draw(pDC);
}

// ---- CDriftSpecGrp ----

CDriftSpecGrp::CDriftSpecGrp(CDriftSearchRegion* pSearch, CDriftRefRegion* pRef, CKyvSelectionTool* pTool)
    : m_pSearchRegion(pSearch), m_pRefRegion(pRef), m_pSelectionTool(pTool)
{
    SetNodeName(L"CDriftSpecGrp");
}

// Starts a new search region at the press, provided none with an area exists and the point is
// inside the parent's clip. It returns 1 in every case, including when nothing is started.
int CDriftSpecGrp::On_LButtonDown(UINT, CPoint point)
{
    if (m_pSearchRegion == nullptr || m_pSearchRegion->HasArea())
        return 1;
    if (PtInParentClipRect(CTPointF(point)) == 0)
        return 1;
    if (m_pRefRegion != nullptr)
        m_pRefRegion->SetVisible(1);
    // The search region lives in the scan rectangle's frame.
    Gdiplus::Matrix m;
    m_pSearchRegion->GetParentsMatrix(m);
    m_pSearchRegion->SetCenter(NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point)));
    // The region starts at radius 0 and is marked new, which lasts until its own On_LButtonUp. Its
    // centre has to be converted to the parent's frame first, since the press comes in window
    // coordinates.
    m_pSearchRegion->SetRadius(0.0f);
    m_pSearchRegion->SetVisible(1);
    m_pSearchRegion->m_bNew = 1;
    m_pSearchRegion->ValidateRectangle();
    if (m_pSelectionTool != nullptr) {
        // The selection makes the region's IsEmpty return 0 despite the zero radius; the press
        // point is handed to the tool along with it.
        const CTPointF at(point);
        m_pSelectionTool->SelectObject(m_pSearchRegion, true, &at);
    }
    return 1;
}

// ---- CSpecPointObject ----

void CSpecPointObject::SetType(int nType)
{
    // Sets type and colour together so they stay in step; any type other than 1 gets the colour of
    // type 0.
    m_nType = nType;
    m_clrFill = nType == 1 ? kColorType1 : kColorType0;
}

void CSpecPointObject::GetPath(CTGraphicsPath& path, int)
{
    // The position is mapped through the parents but the diameter is not, so the point keeps its
    // size on screen when the view is scaled.
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    const CTPointF c = NKyvMatrix::Map(m, m_ptPosition);
    path.addEllipse(QPointF(c.X, c.Y), m_fDiameter / 2, m_fDiameter / 2);
}

void CSpecPointObject::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0)
        return;
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    StrokeCircle(*pDC, NKyvMatrix::Map(m, m_ptPosition), m_fDiameter, m_clrFill, 0xFF000000, 1.5f);
    pDC->restore();
}

void CSpecPointObject::DrawSelection(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0 || m_bSelection == 0)
        return;
    CTGraphicsPath path;
    GetPath(path, -1);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(NKyvDraw::ToColor(0xFFFF0000));
    pen.setWidthF(2.0);
    pDC->strokePath(path, pen);
    pDC->restore();
}

// ---- CSpecPtGrp ----

CSpecPtGrp::~CSpecPtGrp()
{
    // The points were allocated by AddSpecPoint and are deleted here, while the group's child list
    // still exists.
    RemoveAllPoints();
}

int CSpecPtGrp::On_LButtonUp(UINT, CPoint point)
{
    if (m_bImagingMode != 0)
        return 1;
    if (PtInParentClipRect(CTPointF(point)) == 0)
        return 1;
    // The click is brought into the group's own frame, which is the parent frame that a point's
    // position is measured in.
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    AddSpecPoint(NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point)));
    UpdateDisplay(nullptr);
    return 1;
}

CSpecPointObject* CSpecPtGrp::AddSpecPoint(const CTPointF& point)
{
    // The unique_ptr owns the point until AppendChild has accepted it. If that fails, the point is
    // deleted on return and the caller gets null.
    auto owned = std::make_unique<CSpecPointObject>();
    CSpecPointObject* p = owned.get();
    p->SetType(m_nSpecType);
    p->SetWindow(GetWindow());
    p->SetPosition(point);
    if (AppendChild(p) == nullptr)
        return nullptr;
    // The tree holds it from here on; RemoveAllPoints deletes it.
    static_cast<void>(owned.release());
    return p;
}

std::vector<CSpecPointObject*> CSpecPtGrp::GetPoints() const
{
    // A separate list in child order; children of other types are skipped.
    std::vector<CSpecPointObject*> points;
    for (CEventNode* node = GetFirst(); node != nullptr; node = node->GetNext())
        if (auto* p = dynamic_cast<CSpecPointObject*>(node))
            points.push_back(p);
    return points;
}

void CSpecPtGrp::RemoveAllPoints()
{
    // Works on the copy from GetPoints, because removing a child while following the sibling links
    // would break the walk. Each point is unlinked before it is deleted, so the tree never holds a
    // dead node.
    for (CSpecPointObject* p : GetPoints()) {
        RemoveChild(p);
        std::unique_ptr<CSpecPointObject> gone(p);
    }
}

// ---- CScanTipObject ----

void CScanTipObject::GetPath(CTGraphicsPath& path, int)
{
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    const CTPointF c = NKyvMatrix::Map(m, m_ptPosition);
    // Offsets from the mapped position, so the symbol keeps its size at any scale and its first
    // corner marks the exact spot. A position mapped to (100, 100) gives further corners at (100,
    // 95), (106, 89), (111, 94) and (105, 100).
    static constexpr QPointF kSymbol[] = {{0, 0}, {0, -5}, {6, -11}, {11, -6}, {5, 0}};
    QPolygonF polygon;
    for (const QPointF& p : kSymbol)
        polygon << QPointF(c.X + p.x(), c.Y + p.y());
    path.addPolygon(polygon);
    path.closeSubpath();
}

void CScanTipObject::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0)
        return;
    CTGraphicsPath path;
    GetPath(path, -1);
    pDC->save();
    NKyvDraw::ApplySmoothingMode(*pDC, 3);
    pDC->fillPath(path, NKyvDraw::ToColor(0xFF00FF00));
    QPen pen(Qt::black);
    pen.setWidthF(1.5);
    pDC->strokePath(path, pen);
    pDC->restore();
}

int CScanTipObject::On_SetCursor(CWnd*, int hitCode, UINT)
{
    m_nHitTest = hitCode;
    // A hit code of -1 means the pointer is off the symbol and shows the up arrow; any other code
    // shows the cross.
    GetInputState().SetCursor(hitCode == -1 ? IDC_UPARROW : IDC_CROSS);
    return 1;
}

BOOL CScanTipObject::OnMoveTo()
{
    // Passes m_ptStartPosition to the window as the tip's target. FALSE means there is no scan
    // window or the target lies outside the permitted range, and the tip position is then not
    // updated.
    CKzoScanAreaWindow* wnd = WindowOf(*this);
    if (wnd == nullptr || !wnd->RangeGroup().InMaxScanRect(m_ptStartPosition))
        return FALSE;
    wnd->UpdateTipPosition(m_ptStartPosition, 0);
    return TRUE;
}

bool CScanTipObject::ConvertToHardwarePoint(CPoint clientPoint, CTPointF& point)
{
    // The point is filled in even when the result is false, so callers must test the result before
    // using it.
    point = ToParent(clientPoint);
    CKzoScanAreaWindow* wnd = WindowOf(*this);
    return wnd != nullptr && wnd->RangeGroup().InMaxScanRect(point);
}

// ---- CManipProcPointObject ----

bool CManipProcPointObject::ConvertToHardwarePoint(CPoint clientPoint, CTPointF& point)
{
    point = ToParent(clientPoint);
    CKzoScanAreaWindow* wnd = WindowOf(*this);
    return wnd != nullptr && wnd->RangeGroup().InMaxScanRect(point);
}

int CManipProcPointObject::On_LButtonUp(UINT, CPoint point)
{
    // A click outside the permitted range, or without a page, starts nothing but still returns 1.
    CTPointF p;
    if (ConvertToHardwarePoint(point, p))
        if (IScanAreaPage* page = PageOf(*this))
            page->StartManipProcExe(p.X, p.Y);
    return 1;
}

// ---- CKyvLineSpecObject ----

int CKyvLineSpecObject::GetLineSpecPointList(std::vector<CTPointF>* pPoints)
{
    const int n = std::max(m_nPointCount, 0);
    // A null list asks for the count alone. With no points to place, a given list is left as it
    // was.
    if (pPoints == nullptr || n == 0)
        return n;
    pPoints->clear();
    const CTPointF a = GetFirstPoint();
    const CTPointF b = GetLastPoint();
    for (int i = 0; i < n; ++i) {
        // Spreads the points evenly with both ends included: five points fall at 0, 0.25, 0.5,
        // 0.75 and 1 of the line. A single point takes the first end, which also avoids dividing
        // by zero.
        const float f = n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
        pPoints->emplace_back(a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f);
    }
    return n;
}

void CKyvLineSpecObject::Draw(QPainter* pDC)
{
    CKyvLineObject::Draw(pDC);
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0 || IsEmpty() != 0)
        return;
    std::vector<CTPointF> points;
    GetLineSpecPointList(&points);
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    pDC->setPen(Qt::NoPen);
    pDC->setBrush(NKyvDraw::ToColor(0xFA0000FF));
    for (const CTPointF& p : points) {
        // The points are in the parent's frame and mapped one by one, so the dots keep a radius of
        // 2 whatever the scale.
        const CTPointF d = NKyvMatrix::Map(m, p);
        pDC->drawEllipse(QPointF(d.X, d.Y), 2.0, 2.0);
    }
    pDC->restore();
}

int CKyvLineSpecObject::On_LButtonUp(UINT flags, CPoint point)
{
    const int result = CKyvLineObject::On_LButtonUp(flags, point);
    // A result of 0 from the base class ends the call before the page is told about the points.
    if (result == 0)
        return 0;
    CKzoScanAreaWindow* wnd = WindowOf(*this);
    if (wnd == nullptr)
        return -1;
    if (IScanAreaPage* page = wnd->GetScanPage()) {
        SSenderInfo sender = wnd->Sender();
        page->UpdateSpecPoints(1, &sender);
    }
    return result;
}

// ---- CKyvRectRegionSpec ----

int CKyvRectRegionSpec::GetRectSpecPointList(int nSpacing, std::vector<CTPointF>* pPoints)
{
    CKzoScanAreaWindow* wnd = WindowOf(*this);
    if (wnd == nullptr)
        return -1;
    if (pPoints != nullptr)
        pPoints->clear();
    const CTSizeF scan = wnd->ScanRect().GetSize();
    const double w = std::fabs(scan.Width);
    const double h = std::fabs(scan.Height);
    // Guards the divisions below. The list has been cleared by now, so 0 goes with an empty list,
    // while -1 above means there is no scan window.
    if (nSpacing <= 0 || w == 0.0 || h == 0.0 || m_nResolutionX <= 0 || m_nResolutionY <= 0)
        return 0;
    // Turns a spacing in pixels into scan units and centres the grid on the scan rectangle. With w
    // = 100, a resolution of 200 and a spacing of 50, dx is 25, there are 4 columns and x0 is -50
    // + (100 - 75) / 2 = -37.5, so the columns lie at -37.5, -12.5, 12.5 and 37.5. A spacing above
    // the resolution gives no columns.
    const double dx = nSpacing * w / m_nResolutionX;
    const double dy = nSpacing * h / m_nResolutionY;
    const int columns = static_cast<int>(w / dx);
    const int rows = static_cast<int>(h / dy);
    const double x0 = -w / 2 + (w - (columns - 1) * dx) / 2;
    const double y0 = -h / 2 + (h - (rows - 1) * dy) / 2;
    // Scan-rectangle frame to the region's own frame.
    Gdiplus::Matrix m;
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetObjectMatrix(m);
    GetObjectMatrix(m);
    const Gdiplus::Matrix inverse = NKyvMatrix::Inverted(m);
    CTRectF own;
    GetRect(own);
    own = NKyvMatrix::Normalized(own);
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const CTPointF grid(static_cast<float>(x0 + column * dx), static_cast<float>(y0 + row * dy));
            // In the region's own frame a turned region is a plain upright rectangle, so four
            // comparisons suffice, with the edges included. The listed points stay in this frame,
            // which is why Draw maps them with ToRoot.
            const CTPointF p = NKyvMatrix::Map(inverse, grid);
            if (p.X < own.X || p.X > own.X + own.Width || p.Y < own.Y || p.Y > own.Y + own.Height)
                continue;
            ++count;
            if (pPoints != nullptr)
                pPoints->push_back(p);
        }
    }
    return count;
}

void CKyvRectRegionSpec::Draw(QPainter* pDC)
{
    CKyvRectRegion::Draw(pDC);
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0 || IsEmpty() != 0 || !m_bShowPoints)
        return;
    std::vector<CTPointF> points;
    if (GetRectSpecPointList(m_nSpacing, &points) <= 0)
        return;
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    for (const CTPointF& p : points)
        StrokeCircle(*pDC, ToRoot(*this, p), 3.0f, 0x780000FF, 0x960000FF, 1.0f);
    pDC->restore();
}

int CKyvRectRegionSpec::On_LButtonDown(UINT flags, CPoint point)
{
    // In imaging mode a press is swallowed with 1 and a move ignored with 0, so the region cannot
    // be changed. Otherwise the points are hidden until the release, and the grid is not
    // recomputed for each repaint of the drag.
    if (m_nImagingMode != 0)
        return 1;
    m_bShowPoints = false;
    return CKyvRectRegion::On_LButtonDown(flags, point);
}

int CKyvRectRegionSpec::On_MouseMove(UINT flags, CPoint point)
{
    if (m_nImagingMode != 0)
        return 0;
    return CKyvRectRegion::On_MouseMove(flags, point);
}

int CKyvRectRegionSpec::On_LButtonUp(UINT flags, CPoint point)
{
    const int result = CKyvRectRegion::On_LButtonUp(flags, point);
    // Points still shown mean that no press on this region preceded the release, so the page is
    // not asked to validate. Otherwise they are shown again before the page call and the repaint.
    if (m_bShowPoints)
        return result;
    m_bShowPoints = true;
    if (IScanAreaPage* page = PageOf(*this))
        page->ValidateSpecRectSpaceSelection();
    UpdateDisplay(nullptr);
    return result;
}

float CKyvRectRegionSpec::GetRectSpecSize()
{
    Gdiplus::Matrix m;
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetObjectMatrix(m);
    // Full width in the frame outside the parent: with a parent scale of 2, a radius of 5 gives 2
    // * 10 = 20. MapVector leaves out the translation, which has no place in a length.
    return 2.0f * std::fabs(NKyvMatrix::MapVector(m, CTPointF(GetRadius(), 0.0f)).X);
}

void CKyvRectRegionSpec::SetRectSpecSize(float halfSize)
{
    Gdiplus::Matrix m;
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetObjectMatrix(m);
    // Takes half the size, unlike GetRectSpecSize, which returns the whole. With a parent scale of
    // 2, a value of 10 sets the radius to 5, and the size then reads 20.
    SetRadius(std::fabs(NKyvMatrix::MapVector(NKyvMatrix::Inverted(m), CTPointF(halfSize, 0.0f)).X));
}

}  // namespace App
