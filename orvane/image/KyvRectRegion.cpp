/*
 * Holds a rotatable rectangle and turns mouse and key input into changes of its centre, size and
 * angle. HitTest finds what lies under the pointer, On_SetCursor stores that code in m_nHitTest,
 * and On_LButtonDown picks the gesture from the stored code, so the cursor handling has to run
 * before the press. On_LButtonDown records the starting geometry in m_sState; each On_MouseMove
 * works from that record, then fits the result into the outer and parent clip rectangles.
 * On_LButtonUp ends the gesture and calls OnRectChanged. Drawing and handle tests use root
 * coordinates, while the centre is kept in parent coordinates and the size in unrotated object
 * coordinates.
 */
#include "orvane/image/KyvRectRegion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "zam/InputState.h"

const wchar_t* const CKyvRectRegion::NODE_TYPE = L"KyvRectRegion";

namespace {

// Which handle stays put when one is dragged, and which directions the drag may size.
struct SHandleDrag {
    int nAnchor;
    int nDragged;
    int bXSizing;
    int bYSizing;
};
// Indexed by hit code 0 to 7; the first two numbers are corners as GetHandlePoints numbers them.
// An edge handle also drags a corner but sizes one direction only: handle 5, the right edge, keeps
// corner 0 fixed and moves corner 2 in X alone.
constexpr SHandleDrag kRegionHandleDrags[8] = {
    {2, 0, 1, 1}, {3, 1, 1, 1}, {0, 2, 1, 1}, {1, 3, 1, 1},
    {2, 0, 0, 1}, {0, 2, 1, 0}, {0, 2, 0, 1}, {2, 0, 1, 0},
};

constexpr double kRegionDegreesToRadians = std::numbers::pi / 180.0;

// Into [-180, 180] by steps of 180: the region looks the same turned by half a turn.
float FoldAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // Bounds the loops below to about 2048 steps however large the angle is. Multiples of 180 drop
    // out without changing the look: 270 becomes 90 and -200 becomes -20.
    angle = std::fmod(angle, 180.0f * 2048.0f);
    while (angle > 180.0f)
        angle -= 180.0f;
    while (angle < -180.0f)
        angle += 180.0f;
    return angle;
}

// Raises the magnitude to minimum and keeps the sign, so a drag to the left or upwards stays
// negative. With minimum 1, 0.4 gives 1 and -0.4 gives -1; zero counts as negative and gives -1.
float AtLeast(float value, float minimum)
{
    return std::fabs(value) < minimum ? (value > 0 ? minimum : -minimum) : value;
}

}  // namespace

int CKyvRectRegion::IsKindOF(const wchar_t* type) const
{
    // Compares addresses, not text, so callers pass the NODE_TYPE constant itself.
    return type == NODE_TYPE ? 1 : CKyvDrawObject::IsKindOF(type);
}

// --- geometry ---

void CKyvRectRegion::GetHandlePoints(const CTPointF& center, const CTSizeF& size, CTPointF* points, int n)
{
    if (points == nullptr || n < 4)
        return;
    const float hw = size.Width / 2;
    const float hh = size.Height / 2;
    points[0] = CTPointF(center.X - hw, center.Y - hh);
    points[1] = CTPointF(center.X + hw, center.Y - hh);
    points[2] = CTPointF(center.X + hw, center.Y + hh);
    points[3] = CTPointF(center.X - hw, center.Y + hh);
    if (n < 8)
        return;
    points[4] = CTPointF((points[0].X + points[1].X) / 2, points[0].Y);
    points[5] = CTPointF(points[1].X, (points[1].Y + points[2].Y) / 2);
    points[6] = CTPointF(points[4].X, points[2].Y);
    points[7] = CTPointF(points[0].X, points[5].Y);
}

void CKyvRectRegion::GetHandlePoints(CTPointF* points, int n)
{
    if (points == nullptr || n < 4)
        return;
    // The points are built around the object origin, since the matrix to root already contains the
    // centre, angle and aspect scale.
    GetHandlePoints(CTPointF(0.0f, 0.0f), m_szSize, points, n);
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    for (int i = 0; i < std::min(n, 8); ++i)
        points[i] = NKyvMatrix::Map(m, points[i]);
}

void CKyvRectRegion::GetTopLeftRectHandlePoints(const CTPointF& topLeft, const CTSizeF& size, CTPointF* points, int n)
{
    GetHandlePoints(CTPointF(topLeft.X + size.Width / 2, topLeft.Y + size.Height / 2), size, points, n);
}

// Takes centre and size only; angle and aspect ratio play no part, as also in GetBottomRight and
// GetWindowRect.
CTPointF CKyvRectRegion::GetTopLeft() const
{
    CTPointF p;
    GetRectTopLeft(p, m_ptCenter, m_szSize);
    return p;
}

CTPointF CKyvRectRegion::GetBottomRight() const
{
    CTPointF p;
    GetRectBottomRight(p, m_ptCenter, m_szSize);
    return p;
}

void CKyvRectRegion::GetRectTopLeft(CTPointF& out, const CTPointF& center, const CTSizeF& size)
{
    out = CTPointF(center.X - size.Width / 2, center.Y - size.Height / 2);
}

void CKyvRectRegion::GetRectBottomRight(CTPointF& out, const CTPointF& center, const CTSizeF& size)
{
    out = CTPointF(center.X + size.Width / 2, center.Y + size.Height / 2);
}

void CKyvRectRegion::ConvertToCenterRect(CTPointF& center, const CTPointF& topLeft, const CTSizeF& size)
{
    center = CTPointF(topLeft.X + size.Width / 2, topLeft.Y + size.Height / 2);
}

CTPointF CKyvRectRegion::ConvertToCenterRect(const CTPointF& anchor, const CTSizeF& size, const Gdiplus::Matrix& m)
{
    // Opposite corners suffice: an affine map keeps midpoints, so their middle is the centre also
    // of a turned rectangle, and negative sizes work alike. Anchor (10, 10) with size (-6, 6) and
    // an identity matrix gives (7, 13).
    const CTPointF first = NKyvMatrix::Map(m, anchor);
    const CTPointF third = NKyvMatrix::Map(m, CTPointF(anchor.X + size.Width, anchor.Y + size.Height));
    return CTPointF((first.X + third.X) / 2, (first.Y + third.Y) / 2);
}

float CKyvRectRegion::GetSignedValueOf(float a, float b)
{
    return a > 0 ? std::fabs(b) : -std::fabs(b);
}

void CKyvRectRegion::GetRect(CTRectF& r)
{
    r = CTRectF(-m_szSize.Width / 2, -m_szSize.Height / 2, m_szSize.Width, m_szSize.Height);
}

void CKyvRectRegion::GetWindowRect(CTRectF& r)
{
    r = CTRectF(m_ptCenter.X - m_szSize.Width / 2, m_ptCenter.Y - m_szSize.Height / 2, m_szSize.Width,
                m_szSize.Height);
}

int CKyvRectRegion::IsEmpty()
{
    // One zero side is enough. The default size of 0 by 9 is therefore empty, so a new region
    // draws nothing and the first press starts drawing it out.
    return m_szSize.Width == 0 || m_szSize.Height == 0 ? 1 : 0;
}

void CKyvRectRegion::PrependAspectScale(Gdiplus::Matrix& m) const
{
    // Ratio 2 halves the height, ratio 0.5 halves the width. ValidateRectangleWithAGivenRect
    // repeats this rule for its extents, so the two must change together.
    if (m_fAspectRatio > 1)
        NKyvMatrix::PrependScale(m, 1.0f, 1.0f / m_fAspectRatio);
    else
        NKyvMatrix::PrependScale(m, m_fAspectRatio, 1.0f);
}

void CKyvRectRegion::GetObjectMatrix(Gdiplus::Matrix& m)
{
    // Each step is prepended, so a point is scaled first, then rotated, then moved to the centre.
    // In another order the aspect scale would skew a rotated region.
    NKyvMatrix::PrependTranslate(m, m_ptCenter.X, m_ptCenter.Y);
    NKyvMatrix::PrependRotate(m, m_fAngle);
    PrependAspectScale(m);
}

void CKyvRectRegion::GetMatrix(int kind, Gdiplus::Matrix& m)
{
    if (kind != 1)
        return;
    // Turns and scales about ptStart, which maps onto itself. While sizing, the fixed corner thus
    // stays in place and the rectangle is axis-aligned in this frame.
    NKyvMatrix::PrependTranslate(m, m_sState.ptStart.X, m_sState.ptStart.Y);
    NKyvMatrix::PrependRotate(m, m_sState.fStartAngle + m_fAngle);
    PrependAspectScale(m);
    NKyvMatrix::PrependTranslate(m, -m_sState.ptStart.X, -m_sState.ptStart.Y);
}

// --- validation ---

int CKyvRectRegion::ValidateRectangle()
{
    return ValidateRectangle(m_ptCenter, m_szSize, m_fAngle, m_fAspectRatio);
}

int CKyvRectRegion::ValidateRectangle(CTPointF& center, CTSizeF& size, float& angle, float aspect)
{
    CTRectF clip;
    GetParentClipRect(clip);
    return ValidateRectangleWithAGivenRect(center, size, angle, aspect, clip);
}

int CKyvRectRegion::ValidateRectangleWithAGivenRect(const CTRectF& rect)
{
    return ValidateRectangleWithAGivenRect(m_ptCenter, m_szSize, m_fAngle, m_fAspectRatio, rect);
}

// Makes the size positive and at least m_szMin, shrinks it to fit rect, then shifts the centre so
// that the turned rectangle lies inside. The parameters are changed in place; the result is 0 when
// the size or centre changed, which includes a negative size made positive.
int CKyvRectRegion::ValidateRectangleWithAGivenRect(CTPointF& center, CTSizeF& size, float& angle, float aspect,
                                                    const CTRectF& rect)
{
    const CTPointF centerIn = center;
    const CTSizeF sizeIn = size;
    const float angleIn = FoldAngle(angle);

    float w = AtLeast(size.Width, m_szMin.Width);
    float h = AtLeast(size.Height, m_szMin.Height);
    angle = angleIn;
    w = std::fabs(w);
    h = std::fabs(h);

    const CTRectF clip = NKyvMatrix::Normalized(rect);
    const double hw = clip.Width / 2.0;
    const double hh = clip.Height / 2.0;
    // Nothing to fit into: an empty clip rectangle leaves the place alone.
    if (hw > 0 && hh > 0) {
        double ew = w;
        double eh = h;
        if (aspect > 1)
            eh /= aspect;
        else if (aspect < 1)
            ew *= aspect;
        const double r = angle * kRegionDegreesToRadians;
        // Half the width and height of the upright box around the turned rectangle. A 40 by 20
        // region at 90 degrees gives ex 10 and ey 20.
        double ex = (std::fabs(std::cos(r) * ew) + std::fabs(std::sin(r) * eh)) / 2;
        double ey = (std::fabs(std::sin(r) * ew) + std::fabs(std::cos(r) * eh)) / 2;
        // The worse overshoot scales both sides, which keeps the proportions. A 200 by 50 region
        // at angle 0 in a 100 by 100 clip gives k = 2 and becomes 100 by 25. This comes after the
        // minimum size, so a very small clip can push the region below the minimum.
        const double k = std::max(ex / hw, ey / hh);
        if (k > 1) {
            w = static_cast<float>(w / k);
            h = static_cast<float>(h / k);
            ex /= k;
            ey /= k;
        }
        const double cx = clip.X + hw;
        const double cy = clip.Y + hh;
        // How far the centre may leave the middle of the clip. In the same example ex is now 50
        // and ey 12.5, so the centre is fixed in X and may move 37.5 either way in Y.
        const double limitX = std::max(0.0, hw - ex);
        const double limitY = std::max(0.0, hh - ey);
        const double dx = std::clamp(center.X - cx, -limitX, limitX);
        const double dy = std::clamp(center.Y - cy, -limitY, limitY);
        center = CTPointF(static_cast<float>(cx + dx), static_cast<float>(cy + dy));
    }
    size = CTSizeF(w, h);
    const bool same = size.Width == sizeIn.Width && size.Height == sizeIn.Height && center.X == centerIn.X &&
                      center.Y == centerIn.Y && angle == angleIn;
    return same ? 1 : 0;
}

// --- hit testing and cursors ---

int CKyvRectRegion::HitTest(CPoint point)
{
    // During a gesture the code stays that of the pressed part, even when the pointer runs ahead
    // of the region.
    if (m_nUIState == kStateSizing || m_nUIState == kStateMoving || m_nUIState == kStateRotating)
        return m_nHitTest;
    const CTPointF pt(point);
    if (m_bSelection != 0 && m_bUISizable != 0) {
        CTPointF handles[8];
        GetHandlePoints(handles, 8);
        // Handles come before the inside test because their squares reach into the region. Corners
        // are tried first, so they win where the squares of a small region overlap. The squares
        // are in root coordinates and keep their size at any scale.
        for (int i = 0; i < 8; ++i) {
            const CTRectF square(handles[i].X - m_nHalfHandleSize, handles[i].Y - m_nHalfHandleSize,
                                 static_cast<float>(m_nHandleSize), static_cast<float>(m_nHandleSize));
            if (NKyvMatrix::Contains(square, pt))
                return i;
        }
    }
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    // Mapping the point back into object coordinates reduces the test of a turned region to one
    // against an upright rectangle.
    const CTPointF local = NKyvMatrix::Map(NKyvMatrix::Inverted(m), pt);
    CTRectF r;
    GetRect(r);
    if (!(m_szSize.Width == 0 && m_szSize.Height == 0) && NKyvMatrix::Contains(r, local))
        return kHitInside;
    if (m_bSelection != 0 && m_bUIRotatable != 0 && GetInputState().IsKeyDown(VK_SHIFT) != 0 && IsEmpty() == 0)
        return kHitRotate;
    return -1;
}

int CKyvRectRegion::GetCursorID(int, int, unsigned*)
{
    return 0;
}

int CKyvRectRegion::ShowCursor(int hitCode, unsigned shape)
{
    unsigned id = shape;
    // A derived class may change id and return 0 to have it shown, or return nonzero when nothing
    // is to be set here.
    if (GetCursorID(hitCode, m_nUIState, &id) == 0)
        GetInputState().SetCursor(id);
    return 1;
}

int CKyvRectRegion::On_SetCursor(CWnd*, int hitCode, UINT)
{
    if (hitCode < -1 || hitCode > kHitRotate)
        return 0;
    // The pointer has left the handles and the inside, so a redraw is needed to take the highlight
    // off the handles.
    if ((hitCode == -1 || hitCode == kHitRotate) && m_nHitTest >= 0 && m_nHitTest <= kHitInside) {
        m_nHitTest = hitCode;
        UpdateDisplay(nullptr);
    }
    // The code is still recorded, but On_LButtonDown refuses the press under the same three
    // conditions.
    if (m_bVisible == 0 || m_bSelectable == 0 || m_bLock != 0) {
        m_nHitTest = hitCode;
        return ShowCursor(hitCode, IDC_ARROW);
    }
    if (hitCode == -1) {
        m_nHitTest = hitCode;
        return ShowCursor(hitCode, IDC_ARROW);
    }
    if (hitCode == kHitRotate) {
        m_nHitTest = hitCode;
        return ShowCursor(hitCode, IDC_UPARROW);
    }
    if (m_bSelection == 0)
        return ShowCursor(hitCode, IDC_ARROW);
    if (m_nHitTest != hitCode) {
        m_nHitTest = hitCode;
        UpdateDisplay(nullptr);
    }
    return ShowCursor(hitCode, hitCode == kHitInside ? IDC_SIZEALL : IDC_CROSS);
}

int CKyvRectRegion::On_KeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_SHIFT && m_bSelection != 0) {
        // Shift decides whether HitTest reports rotation outside the region, so the cursor is
        // updated at once rather than at the next mouse move.
        UpdateCursor(nullptr);
        return 1;
    }
    return 0;
}

int CKyvRectRegion::On_KeyUp(UINT nChar, UINT, UINT)
{
    if (nChar == VK_SHIFT && m_nHitTest == kHitRotate) {
        UpdateCursor(nullptr);
        return 1;
    }
    return 0;
}

// --- gestures ---

int CKyvRectRegion::On_LButtonDown(UINT flags, CPoint point)
{
    if (m_bVisible == 0 || m_bSelectable == 0 || m_bLock != 0)
        return 0;
    // The part pressed is taken from the last cursor update, not worked out from point.
    const int code = m_nHitTest;
    // Nothing usable was hit, or the region is empty: a new rectangle is drawn out from the
    // pressed point. A press outside the parent's clip rectangle counts as handled but changes
    // nothing and starts no gesture.
    if (code == -1 || IsEmpty() != 0 || code < -1 || code > kHitRotate) {
        if (PtInParentClipRect(CTPointF(point)) == 0)
            return 1;
        // A new rectangle starts upright unless Shift is held, which keeps the previous angle.
        if (!NKyvDraw::IsShiftDown(flags))
            m_fAngle = 0.0f;
        m_sState.ptStart = ToParent(point);
        m_sState.ptAnchor = m_sState.ptStart;
        m_sState.bXSizing = 1;
        m_sState.bYSizing = 1;
        m_sState.szStart = CTSizeF(0.0f, 0.0f);
        m_sState.fStartAngle = 0.0f;
        m_bModified = 1;
        // The new rectangle is sized as if its bottom-right handle were held.
        m_nHitTest = 2;
        m_nUIState = kStateSizing;
        On_MouseMove(flags, point);
    } else if (code < kHitInside) {
        const SHandleDrag& drag = kRegionHandleDrags[code];
        CTPointF handles[8];
        GetHandlePoints(CTPointF(0.0f, 0.0f), m_szSize, handles, 8);
        const CTPointF anchor = handles[drag.nAnchor];
        const CTPointF dragged = handles[drag.nDragged];
        // Signed extent from the fixed to the dragged corner: for handle 0 of a 40 by 20 region it
        // is (-40, -20). SizeTo keeps these signs for a direction that is not being sized.
        m_sState.szStart = CTSizeF(dragged.X - anchor.X, dragged.Y - anchor.Y);
        m_sState.bXSizing = m_bResizable ? drag.bXSizing : 0;
        m_sState.bYSizing = m_bResizable ? drag.bYSizing : 0;
        Gdiplus::Matrix object;
        GetObjectMatrix(object);
        // The sizing frame turns by start angle + angle: it starts from the region's own angle.
        m_sState.fStartAngle = 0.0f;
        // The fixed corner goes into parent coordinates before GetMatrix is used, because the
        // sizing frame is built around ptStart.
        m_sState.ptStart = NKyvMatrix::Map(object, anchor);
        m_sState.ptAnchor = m_sState.ptStart;
        m_nUIState = kStateSizing;
        Gdiplus::Matrix frame;
        GetMatrix(1, frame);
        m_ptCenter = ConvertToCenterRect(m_sState.ptAnchor, m_sState.szStart, frame);
        On_MouseMove(flags, point);
    } else {
        m_nUIState = code == kHitInside ? kStateMoving : kStateRotating;
        m_sState.ptStartCenter = m_ptCenter;
        m_sState.szStart = m_szSize;
        m_sState.ptStart = ToParent(point);
        if (code == kHitRotate)
            m_sState.fStartAngle = m_fAngle;
    }
    UpdateDisplay(nullptr);
    CaptureMouse();
    return 1;
}

double CKyvRectRegion::DirectionDegrees(const CTPointF& c, const CTPointF& p)
{
    const double a = std::atan2(double{p.Y} - c.Y, double{p.X} - c.X) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

void CKyvRectRegion::SizeTo(CPoint point)
{
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    GetMatrix(1, m);
    // Undoes the parents' matrices and the sizing frame, so the distance from the anchor reads
    // directly as a signed width and height.
    const CTPointF p = NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point));
    float w = m_sState.szStart.Width;
    float h = m_sState.szStart.Height;
    if (m_sState.bXSizing != 0) {
        w = AtLeast(p.X - m_sState.ptAnchor.X, m_szMin.Width);
        // An edge handle of a square carries the other side along; otherwise the smaller-side rule
        // below would stop it from growing.
        if (m_bSquare != 0 && m_sState.bYSizing == 0)
            h = GetSignedValueOf(h, w);
    }
    if (m_sState.bYSizing != 0) {
        h = AtLeast(p.Y - m_sState.ptAnchor.Y, m_szMin.Height);
        if (m_bSquare != 0 && m_sState.bXSizing == 0)
            w = GetSignedValueOf(w, h);
    }
    if (m_bSquare != 0) {
        // The smaller side wins and each direction keeps its sign. With the anchor at (10, 10) and
        // the pointer at (4, 30) in the sizing frame, the size (-6, 20) becomes (-6, 6).
        const float side = std::min(std::fabs(w), std::fabs(h));
        w = GetSignedValueOf(w, side);
        h = GetSignedValueOf(h, side);
    }
    // The signed size stays in the gesture state, while validation later makes m_szSize positive.
    // The next move starts again from the anchor, so a region shrunk at the clip edge can grow
    // back.
    m_sState.szStart = CTSizeF(w, h);
    Gdiplus::Matrix frame;
    GetMatrix(1, frame);
    m_ptCenter = ConvertToCenterRect(m_sState.ptAnchor, m_sState.szStart, frame);
    m_szSize = m_sState.szStart;
}

int CKyvRectRegion::On_MouseMove(UINT, CPoint point)
{
    switch (m_nUIState) {
    case kStateSizing:
        SizeTo(point);
        break;
    case kStateMoving:
        if (m_bMovable) {
            const CTPointF p = ToParent(point);
            // Measured from the start of the gesture, so a centre held back at the clip edge
            // follows the pointer again without a lasting offset.
            m_ptCenter = CTPointF(m_sState.ptStartCenter.X + (p.X - m_sState.ptStart.X),
                                  m_sState.ptStartCenter.Y + (p.Y - m_sState.ptStart.Y));
        }
        break;
    case kStateRotating: {
        const CTPointF p = ToParent(point);
        // The difference may jump by a full turn. From 350 to 10 degrees it is -340, which
        // validation folds to -160 for a start angle of 0; that looks the same as 20.
        const double turn = DirectionDegrees(m_sState.ptStartCenter, p) -
                            DirectionDegrees(m_sState.ptStartCenter, m_sState.ptStart);
        m_fAngle = static_cast<float>(m_sState.fStartAngle + turn);
        // Restores the starting centre and size, because validation at an earlier angle may have
        // shifted or shrunk the region.
        m_ptCenter = m_sState.ptStartCenter;
        m_szSize = m_sState.szStart;
        break;
    }
    default:
        return 0;
    }
    // An empty outer rectangle has nothing to keep the region in.
    if (m_nDriftRect == 0 && !m_bOuterCheckOff && !m_rcOuter.IsEmptyArea())
        ValidateRectangleWithAGivenRect(m_ptCenter, m_szSize, m_fAngle, m_fAspectRatio, m_rcOuter);
    // The parent's clip rectangle comes last, so it prevails over the outer rectangle where the
    // two conflict.
    ValidateRectangle(m_ptCenter, m_szSize, m_fAngle, m_fAspectRatio);
    m_bModified = 1;
    UpdateDisplay(nullptr);
    UpdateData(1, nullptr);
    return 1;
}

int CKyvRectRegion::On_LButtonUp(UINT, CPoint)
{
    if (m_nUIState == 0)
        return 0;
    // The state is cleared before the calls below: OnRectChanged then finds the gesture over, and
    // DrawSelection, which draws nothing during one, shows the handles again.
    m_nUIState = 0;
    ReleaseMouse();
    m_nHitTest = -1;
    OnRectChanged();
    UpdateData(1, nullptr);
    UpdateDisplay(nullptr);
    return 1;
}

// --- drawing ---

void CKyvRectRegion::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || IsEmpty() != 0 || m_bVisible == 0)
        return;
    CTPointF corners[4];
    // The corners arrive in root coordinates, so the outline is turned and scaled but the stroke
    // width is not.
    GetHandlePoints(corners, 4);
    QPainterPath path;
    path.moveTo(corners[0]);
    for (int i = 1; i < 4; ++i)
        path.lineTo(corners[i]);
    path.closeSubpath();
    pDC->save();
    NKyvDraw::ApplySmoothingMode(*pDC, m_nSmoothingMode);
    if (m_bFill != 0)
        pDC->fillPath(path, NKyvDraw::ToColor(m_clrFill));
    if (m_bStroke != 0) {
        QPen pen(NKyvDraw::ToColor(m_clrStroke));
        pen.setWidthF(m_fStrokeWidth);
        pDC->strokePath(path, pen);
    }
    pDC->restore();
}

void CKyvRectRegion::DrawSelection(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || IsEmpty() != 0 || m_bVisible == 0 || m_nUIState != 0 ||
        m_bSelection == 0)
        return;
    const int highlighted = IsUIModifiable() != 0 ? m_nHitTest : -1;
    CTPointF handles[8];
    GetHandlePoints(handles, 8);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 8; ++i) {
        // With the pointer inside, every handle takes the active colour, otherwise just the one
        // hit. An odd handle size makes active handles one unit larger: size 7 has half size 3, so
        // the others are drawn with 6.
        if (highlighted == kHitInside)
            NKyvDraw::FillHandle(*pDC, handles[i], m_nHandleSize, m_nHalfHandleSize, m_clrActiveHandle);
        else if (i == highlighted)
            NKyvDraw::FillHandle(*pDC, handles[i], m_nHandleSize, m_nHalfHandleSize, m_clrActiveHandle);
        else
            NKyvDraw::FillHandle(*pDC, handles[i], 2 * m_nHalfHandleSize, m_nHalfHandleSize, m_clrHandle);
    }
    pDC->restore();
}
