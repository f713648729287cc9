// The scan-area window's setters and getters for the scan page: the geometry of the object being
// edited, the range and its limits, the drift regions, the tip and the spectroscopy locations.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/ScanAreaPageInterface.h"
#include "app/ScanAreaWindow.h"

namespace App {

namespace {

// The corners of a rectangle of that centre, size and angle in the parent frame of obj, in root
// coordinates.
void RootCorners(CKyvRectRegion& obj, const CTPointF& center, const CTSizeF& size, float angle, CTPointF* corners)
{
    // Prepended steps act on a point before the ones already in the matrix, so a corner is first
    // turned about the origin, then moved to the centre, then carried through the parents to the
    // root. That is why the corners are generated around (0, 0) and not around the given centre.
    Gdiplus::Matrix m;
    obj.GetParentsMatrix(m);
    NKyvMatrix::PrependTranslate(m, center.X, center.Y);
    NKyvMatrix::PrependRotate(m, angle);
    CTPointF local[4];
    CKyvRectRegion::GetHandlePoints(CTPointF(0.0f, 0.0f), size, local, 4);
    for (int i = 0; i < 4; ++i)
        corners[i] = NKyvMatrix::Map(m, local[i]);
}

// A drift region's radius from a size in its parent's frame, and its size (twice the radius)
// back in that frame.
void SetDriftRegionRadius(CKyvRectRegion& region, float fSize)
{
    // The size arrives in the parent's frame while the radius is kept in the region's own, hence
    // the inverse. It is mapped as a vector because a length must not pick up the matrix's
    // translation.
    Gdiplus::Matrix m;
    region.GetParentMatrix(m);
    region.SetRadius(NKyvMatrix::MapVector(NKyvMatrix::Inverted(m), CTPointF(fSize, 0.0f)).X);
}

float DriftRegionSize(CKyvRectRegion& region)
{
    // The opposite way to the setter's mapping, from the region's own frame out to its parent's.
    // The absolute value keeps the size positive when the matrix mirrors or turns the X direction.
    Gdiplus::Matrix m;
    region.GetParentMatrix(m);
    return std::fabs(NKyvMatrix::MapVector(m, CTPointF(2 * region.GetRadius(), 0.0f)).X);
}

}  // namespace

// The size, angle and offset accessors all switch on this one choice, so a value set and then read
// back concerns the same object as long as the action and mode stay put. Outside the add-location
// action, and for modes other than 1 and 2, they address the scan rectangle.
int CKzoScanAreaWindow::EditTarget() const
{
    if (m_nMouseAction != kAddSpecLocation)
        return 0;
    return m_nSpecMode == 1 || m_nSpecMode == 2 ? m_nSpecMode : 0;
}

CTPointF CKzoScanAreaWindow::ToRangePoint(CKyvDrawObject& obj, const CTPointF& point)
{
    // The two objects may hang in different branches of the tree, so the point goes up to the
    // root, their common frame, and then down again through the inverse of the range's matrix.
    Gdiplus::Matrix toRoot;
    obj.GetMatrixToRoot(toRoot);
    Gdiplus::Matrix range;
    m_prrrgnRange->GetMatrixToRoot(range);
    return NKyvMatrix::Map(NKyvMatrix::Inverted(range), NKyvMatrix::Map(toRoot, point));
}

// ---- validation ----

int CKzoScanAreaWindow::ValidateScanArea(CTPointF& center, CTSizeF& size, float& angle, float aspect)
{
    // Stays 1 while the drift range is hidden, so only the scan rectangle's own limits count then.
    int fits = 1;
    if (m_prrrgnDriftRange->GetVisible() != 0) {
        CTRectF drift;
        m_prrrgnDriftRange->GetWindowRect(drift);
        // The drift range lives in the window's frame, the scan rectangle in the range's.
        Gdiplus::Matrix a;
        m_prrrgnDriftRange->GetParentsMatrix(a);
        Gdiplus::Matrix b;
        m_prrrgnScan->GetParentsMatrix(b);
        const Gdiplus::Matrix toScan = NKyvMatrix::Inverted(b);
        const CTPointF p0 = NKyvMatrix::Map(toScan, NKyvMatrix::Map(a, CTPointF(drift.X, drift.Y)));
        const CTPointF p1 =
            NKyvMatrix::Map(toScan, NKyvMatrix::Map(a, CTPointF(drift.X + drift.Width, drift.Y + drift.Height)));
        fits = m_prrrgnScan->ValidateRectangleWithAGivenRect(center, size, angle, aspect,
                                                              CTRectF(p0.X, p0.Y, p1.X - p0.X, p1.Y - p0.Y));
    }
    // Runs even when the drift check has already corrected something, and works on those corrected
    // values, since both checks share the same in-out arguments. Both must report no change for
    // the result to be 1.
    const int own = m_prrrgnScan->ValidateRectangle(center, size, angle, aspect);
    return fits != 0 && own != 0 ? 1 : 0;
}

void CKzoScanAreaWindow::ValidateScanRectangle()
{
    // The validation works on copies, and the rectangle is written only when they had to change.
    // In the unchanged case there is neither a redraw nor a message to the page, so callers redraw
    // by themselves.
    CTPointF center = m_prrrgnScan->GetCenter();
    CTSizeF size = m_prrrgnScan->GetSize();
    float angle = m_prrrgnScan->GetAngle();
    if (ValidateScanArea(center, size, angle, m_prrrgnScan->GetAspectRatio()) != 0)
        return;
    m_prrrgnScan->SetCenter(center);
    m_prrrgnScan->SetSize(size);
    m_prrrgnScan->SetAngle(angle);
    UpdateDisplay();
    UpdateData(1, m_prrrgnScan.get());
}

void CKzoScanAreaWindow::ValidateRegion(CKyvRectRegion& region)
{
    if (region.ValidateRectangle() == 0) {
        UpdateDisplay();
        UpdateData(1, &region);
    }
}

// Edits of size or angle pass false, a move passes true so that the line is not shortened by being
// shifted. Nothing is redrawn here; the setters do that after their switch.
void CKzoScanAreaWindow::ValidateSpecLine(bool bKeepLength)
{
    if (m_pLineSpec->ValidateLine(bKeepLength) != 0)
        UpdateData(1, m_pLineSpec.get());
}

// ---- geometry of the object being edited ----

float CKzoScanAreaWindow::GetSize()
{
    switch (EditTarget()) {
    case 1: return m_pLineSpec->GetSize();
    case 2: return m_pRectSpec->GetRectSpecSize();
    default: return m_prrrgnScan->GetRadius() * 2.0f;
    }
}

// The line takes the full size, the region and the scan rectangle half of it: a size of 10 gives
// the scan rectangle a radius of 5, which GetSize doubles back to 10. Validation may then alter
// it, yet the result is 1 all the same, so a caller has to read the size again to learn what was
// accepted.
int CKzoScanAreaWindow::SetSize(float fSize)
{
    switch (EditTarget()) {
    case 1:
        m_pLineSpec->SetSize(fSize, m_prrrgnRange.get());
        ValidateSpecLine(false);
        break;
    case 2:
        m_pRectSpec->SetRectSpecSize(fSize / 2);
        ValidateRegion(*m_pRectSpec);
        break;
    default:
        m_prrrgnScan->SetRadius(fSize / 2);
        ValidateScanRectangle();
        break;
    }
    UpdateDisplay();
    return 1;
}

float CKzoScanAreaWindow::GetAngle()
{
    switch (EditTarget()) {
    case 1: return m_pLineSpec->GetAngle();
    case 2: return m_pRectSpec->GetAngle();
    default: return m_prrrgnScan->GetAngle();
    }
}

int CKzoScanAreaWindow::SetAngle(float fAngle)
{
    switch (EditTarget()) {
    case 1:
        // The page's angles run from -180 to 180, the line's from 0 to 360.
        m_pLineSpec->SetAngle(CKyvLineObject::ConvertAngle(fAngle, false), m_prrrgnRange.get());
        ValidateSpecLine(false);
        break;
    case 2:
        m_pRectSpec->SetAngle(fAngle);
        ValidateRegion(*m_pRectSpec);
        break;
    default:
        m_prrrgnScan->SetAngle(fAngle);
        ValidateScanRectangle();
        break;
    }
    UpdateDisplay();
    return 1;
}

CTPointF CKzoScanAreaWindow::EditedCenter()
{
    // The line's centre is in the scan rectangle's frame, so one mapping brings it to the range's
    // frame. The region's centre needs its parent's matrix first. The scan rectangle's own centre
    // is already in the range's frame.
    Gdiplus::Matrix scan;
    m_prrrgnScan->GetObjectMatrix(scan);
    switch (EditTarget()) {
    case 1: {
        CTPointF c;
        m_pLineSpec->GetCenter(c);
        return NKyvMatrix::Map(scan, c);
    }
    case 2: {
        Gdiplus::Matrix parent;
        m_pRectSpec->GetParentMatrix(parent);
        return NKyvMatrix::Map(scan, NKyvMatrix::Map(parent, m_pRectSpec->GetCenter()));
    }
    default: return m_prrrgnScan->GetCenter();
    }
}

float CKzoScanAreaWindow::GetXOffset()
{
    return EditedCenter().X;
}

float CKzoScanAreaWindow::GetYOffset()
{
    return EditedCenter().Y;
}

int CKzoScanAreaWindow::SetXYOffset(float x, float y)
{
    Gdiplus::Matrix scan;
    m_prrrgnScan->GetObjectMatrix(scan);
    // The reverse of EditedCenter: the offset comes in the range's frame and is taken into the
    // scan rectangle's frame for the line and the region. The scan rectangle itself uses x and y
    // unmapped.
    const CTPointF inScan = NKyvMatrix::Map(NKyvMatrix::Inverted(scan), CTPointF(x, y));
    switch (EditTarget()) {
    case 1:
        m_pLineSpec->SetCenter(inScan, nullptr);
        ValidateSpecLine(true);
        break;
    case 2: {
        Gdiplus::Matrix parent;
        m_pRectSpec->GetParentMatrix(parent);
        m_pRectSpec->SetCenter(NKyvMatrix::Map(NKyvMatrix::Inverted(parent), inScan));
        ValidateRegion(*m_pRectSpec);
        break;
    }
    default: {
        CTPointF center(x, y);
        CTSizeF size = m_prrrgnScan->GetSize();
        float angle = m_prrrgnScan->GetAngle();
        m_prrrgnScan->SetCenter(center);
        // Only this case can make the method return 0, which means that the requested centre was
        // corrected. A corrected line or region still ends in 1.
        if (ValidateScanArea(center, size, angle, m_prrrgnScan->GetAspectRatio()) == 0) {
            m_prrrgnScan->SetCenter(center);
            m_prrrgnScan->SetSize(size);
            UpdateData(1, m_prrrgnScan.get());
            return 0;
        }
        break;
    }
    }
    UpdateDisplay();
    return 1;
}

// Applies to the scan rectangle whatever object is being edited, unlike the size and angle
// setters.
int CKzoScanAreaWindow::SetAspectRatio(float fRatio)
{
    m_prrrgnScan->SetAspectRatio(fRatio);
    ValidateScanRectangle();
    UpdateDisplay();
    return 1;
}

// Gives the centre as the line holds it, without the mapping through the scan rectangle that
// GetXOffset adds, so the two differ once the scan rectangle is moved or turned.
float CKzoScanAreaWindow::GetSpecLineXOffset()
{
    CTPointF c;
    m_pLineSpec->GetCenter(c);
    return c.X;
}

float CKzoScanAreaWindow::GetSpecLineYOffset()
{
    CTPointF c;
    m_pLineSpec->GetCenter(c);
    return c.Y;
}

// ---- range and limits ----

void CKzoScanAreaWindow::UpdateSAWSize(float fWidth, float fHeight, int bFromUser)
{
    m_fRangeWidth = fWidth;
    m_fRangeHeight = fHeight;
    // Both range rectangles get the new size before the validation below, because ValidateScanArea
    // measures against the drift range when that is visible.
    m_prrrgnRange->SetSize(fWidth, fHeight);
    m_prrrgnDriftRange->SetSize(fWidth, fHeight);
    // The width sets the smallest scan size in both directions: a range 20 wide allows down to
    // 0.002 by 0.002, whatever its height.
    m_prrrgnScan->SetMinSize(fWidth * 0.0001f, fWidth * 0.0001f);
    CTPointF center = m_prrrgnScan->GetCenter();
    CTSizeF size = m_prrrgnScan->GetSize();
    float angle = m_prrrgnScan->GetAngle();
    if (ValidateScanArea(center, size, angle, m_prrrgnScan->GetAspectRatio()) == 0) {
        m_prrrgnScan->SetCenter(center);
        m_prrrgnScan->SetSize(size);
        m_prrrgnScan->SetAngle(angle);
    }
    // Sent even when nothing was corrected, with the caller's own flag, whereas the corrections in
    // ValidateScanRectangle are reported with 1.
    UpdateData(bFromUser, m_prrrgnScan.get());
    UpdatePanRectRegion();
    UpdateDisplay();
}

void CKzoScanAreaWindow::SetScanRgnMaxRect(const float rect[4])
{
    // The limits are stored before the validation, so that the present scan rectangle is checked
    // at once and not only at the next edit.
    for (int i = 0; i < 4; ++i)
        m_RangeGrp.m_fMaxScanRect[i] = rect[i];
    ValidateScanRectangle();
    UpdateDisplay();
}

// ---- drift regions ----

int CKzoScanAreaWindow::SetDriftRegionCenter(const CTPointF& offset, bool bCheck)
{
    // Kept for putting the drift range back, since the checks below are made with the new centre
    // already set.
    const CTPointF old = m_prrrgnDriftRange->GetCenter();
    const CTPointF range = m_prrrgnRange->GetCenter();
    // The offset counts from the centre of the range, not from the previous drift position: with
    // the range centred on (10, 10), an offset of (1, -2) gives (11, 8), and repeating the call
    // changes nothing more.
    m_prrrgnDriftRange->SetCenter(CTPointF(range.X + offset.X, range.Y + offset.Y));
    if (bCheck) {
        CTRectF drift;
        m_prrrgnDriftRange->GetWindowRect(drift);
        // With width and height made non-negative, X and Y are the lower edges, which the
        // comparisons in the loop rely on.
        drift = NKyvMatrix::Normalized(drift);
        Gdiplus::Matrix toDrift;
        m_prrrgnDriftRange->GetParentsMatrix(toDrift);
        toDrift = NKyvMatrix::Inverted(toDrift);
        CTPointF corners[4];
        // The scan rectangle may be turned, so its four real corners are tested instead of its
        // bounds. The drift rectangle has no dents, so four corners inside it mean that the whole
        // scan rectangle is inside.
        RootCorners(*m_prrrgnScan, m_prrrgnScan->GetCenter(), m_prrrgnScan->GetSize(), m_prrrgnScan->GetAngle(),
                    corners);
        // A little slack for the rounding of the mapping there and back.
        const float slack = 1e-5f * std::max(std::fabs(drift.Width), std::fabs(drift.Height));
        // For a drift rectangle of 20 by 20 the slack is 0.0002, so a corner 0.0001 past an edge
        // still passes and one 0.001 past it fails.
        bool inside = true;
        for (const CTPointF& corner : corners) {
            const CTPointF p = NKyvMatrix::Map(toDrift, corner);
            inside = inside && p.X >= drift.X - slack && p.X <= drift.X + drift.Width + slack &&
                     p.Y >= drift.Y - slack && p.Y <= drift.Y + drift.Height + slack;
        }
        if (!inside) {
            // The old centre is back before the page is called, so whatever the page reads while
            // it switches the drift mode off is the restored position.
            m_prrrgnDriftRange->SetCenter(old);
            if (m_pScanPage != nullptr) {
                m_pScanPage->ChangeDriftMode(0);
                m_pScanPage->ShowNotification(L"Red Box is too close to Yellow Box, Drift Correction stopped");
            }
            UpdateDisplay();
            return 0;
        }
    } else {
        // The unchecked path accepts any offset and passes the scan rectangle on with 0, not as a
        // user's edit.
        UpdateData(0, m_prrrgnScan.get());
    }
    UpdateDisplay();
    return 1;
}

void CKzoScanAreaWindow::SetSearchRgnSize(float fSize)
{
    SetDriftRegionRadius(*m_pSearchRgn, fSize);
    ValidateRegion(*m_pSearchRgn);
    UpdateDisplay();
}

void CKzoScanAreaWindow::SetRefRgnSize(float fSize)
{
    SetDriftRegionRadius(*m_pRefRgn, fSize);
    ValidateRegion(*m_pRefRgn);
    UpdateDisplay();
}

float CKzoScanAreaWindow::GetSearchRgnSize()
{
    return DriftRegionSize(*m_pSearchRgn);
}

float CKzoScanAreaWindow::GetRefRgnSize()
{
    return DriftRegionSize(*m_pRefRgn);
}

void CKzoScanAreaWindow::GetRefRgnCenter(CTPointF& point)
{
    Gdiplus::Matrix m;
    m_prrrgnScan->GetObjectMatrix(m);
    // The reference region's centre is relative to the search region's, so the two are added
    // before the scan rectangle's matrix is applied: a reference at (1, 0) and a search centre at
    // (3, 2) give (4, 2) in the scan's frame.
    const CTPointF ref = m_pRefRgn->GetCenter();
    const CTPointF search = m_pSearchRgn->GetCenter();
    point = NKyvMatrix::Map(m, CTPointF(ref.X + search.X, ref.Y + search.Y));
}

// Both distances are ignored; the call only redraws.
void CKzoScanAreaWindow::SetDriftRectangle(float, float)
{
    UpdateDisplay();
}

// ---- tip ----

void CKzoScanAreaWindow::SetTipPosition(float x, float y)
{
    {
        // The lock guards just the stored pair, which other threads write through
        // UpdateTipPosition. The symbol below is a draw object for the user-interface thread alone
        // and is handled after the lock is released.
        std::lock_guard lock(m_tipLock);
        m_ptTipPosition = CTPointF(x, y);
    }
    // The symbol, not the stored tip: a requested move already stored the position it reached.
    const CTPointF shown = m_pScanTip->GetPosition();
    if (shown.X == x && shown.Y == y)
        return;
    m_pScanTip->SetPosition(x, y);
    UpdateDisplay();
}

void CKzoScanAreaWindow::UpdateTipPosition(const CTPointF& point, int)
{
    {
        // The lock ends before the page is called. The mutex is not recursive, so a page that came
        // back into SetTipPosition or GetTipPosition on this thread would otherwise hang.
        std::lock_guard lock(m_tipLock);
        m_ptTipPosition = point;
    }
    if (m_pScanPage == nullptr)
        return;
    SSenderInfo sender = Sender();
    // Read once, so that both tests below judge the same action even if it changes meanwhile on
    // another thread. With the remaining actions the tip is stored and the page hears nothing.
    const int action = m_nMouseAction;
    // Before a procedure at a point, the tip goes there first.
    if (action == kMoveTip || action == kProcedureAtPoint)
        m_pScanPage->UpdateTipPosition(point, &sender);
    else if (action == kAtomicManipulation)
        m_pScanPage->StartMiniScanProcedure(point, &sender);
}

CTPointF CKzoScanAreaWindow::GetTipPosition() const
{
    // The pair is copied under the lock, so X and Y come from the same update.
    std::lock_guard lock(m_tipLock);
    return m_ptTipPosition;
}

// ---- spectroscopy ----

void CKzoScanAreaWindow::OnSpecModeLinePointsChanged(int nCount)
{
    // The count is kept in any mode, while the spacing for the region below is taken only in mode
    // 2.
    m_pLineSpec->m_nPointCount = nCount;
    UpdateDisplay();
    if (m_pScanPage != nullptr) {
        SSenderInfo sender = Sender();
        m_pScanPage->UpdateSpecPoints(1, &sender);
    }
}

void CKzoScanAreaWindow::OnSpecModeRegionPointsChanged(int nSpacing)
{
    // Outside mode 2 the spacing is dropped, yet the page is still asked to update its points.
    if (m_nSpecMode == 2)
        m_pRectSpec->m_nSpacing = nSpacing;
    UpdateDisplay();
    if (m_pScanPage != nullptr) {
        SSenderInfo sender = Sender();
        m_pScanPage->UpdateSpecPoints(1, &sender);
    }
}

void CKzoScanAreaWindow::SetScanDirection(int)
{
    // The marker shows one direction whatever the scan's.
    m_prrrgnScan->m_nDirection = 0;
    UpdateDisplay();
}

void CKzoScanAreaWindow::GetSpecPointsRel(tagsLithList& list, bool bHardware)
{
    list.Clear();
    CTRectF frame;
    m_CoordTransformer.GetRect(frame);
    for (CSpecPointObject* p : m_pSpecPtGrp0->GetPoints()) {
        tagsLithEntry entry;
        const CTPointF position = p->GetPosition();
        // With bHardware the points are physical range coordinates. Without it they are fractions
        // of the transformer's rectangle: for a left edge of -5 and a width of 10, a position of 0
        // becomes 0.5. A rectangle without width or height gives 0 and avoids the division.
        if (bHardware) {
            const CTPointF range = ToRangePoint(*m_pSpecPtGrp0, position);
            entry.fX = range.X;
            entry.fY = range.Y;
        } else {
            entry.fX = frame.Width != 0 ? (position.X - frame.X) / frame.Width : 0.0f;
            entry.fY = frame.Height != 0 ? (position.Y - frame.Y) / frame.Height : 0.0f;
        }
        list.AddEntry(entry);
    }
    // Set after the entries are in; without points the list is empty and the total is 0.
    list.nTotal = list.GetCount();
}

void CKzoScanAreaWindow::GetSpecPointsLine(tagsLithList& list)
{
    list.Clear();
    std::vector<CTPointF> points;
    if (m_pLineSpec->GetLineSpecPointList(&points) > 0) {
        CKyvDrawObject* parent = m_pLineSpec->GetParentDrawObject();
        for (const CTPointF& p : points) {
            // The line's points are in the frame of its parent, so that is the object to map from;
            // the line itself stands in only when it has no parent.
            const CTPointF range = ToRangePoint(parent != nullptr ? *parent : *m_pLineSpec, p);
            tagsLithEntry entry;
            entry.fX = range.X;
            entry.fY = range.Y;
            list.AddEntry(entry);
        }
    }
    list.nTotal = list.GetCount();
}

void CKzoScanAreaWindow::GetSpecPointsRegion(tagsLithList& list)
{
    list.Clear();
    std::vector<CTPointF> points;
    if (m_pRectSpec->GetRectSpecPointList(m_pRectSpec->m_nSpacing, &points) > 0) {
        for (const CTPointF& p : points) {
            // Unlike the line's, these points are in the region's own frame, so they are mapped
            // from the region itself.
            const CTPointF range = ToRangePoint(*m_pRectSpec, p);
            tagsLithEntry entry;
            entry.fX = range.X;
            entry.fY = range.Y;
            list.AddEntry(entry);
        }
    }
    list.nTotal = list.GetCount();
}

void CKzoScanAreaWindow::ClearSpecPoints()
{
    // While an imaging procedure runs the locations stay as they are, but the page is still told
    // the mode at the end.
    if (!IsImagingProcedureRunning()) {
        switch (m_nSpecMode) {
        case 0:
            // Deselecting comes first, so that the selection does not hold on to points that are
            // about to be removed.
            m_SelectionTool.DeSelectAll();
            m_pSpecPtGrp0->RemoveAllPoints();
            m_pSpecPtGrp1->RemoveAllPoints();
            m_pSpecPtGrp0->SetVisible(0);
            m_pSpecPtGrp1->SetVisible(0);
            break;
        case 1:
            // The line has no empty state here: both ends are put on the origin, which leaves it
            // without length, and it is hidden.
            m_pLineSpec->SetFirstPoint(0.0f, 0.0f);
            m_pLineSpec->SetLastPoint(0.0f, 0.0f);
            m_pLineSpec->SetVisible(0);
            break;
        case 2:
            m_pRectSpec->SetRadius(0.0f);
            m_pRectSpec->SetVisible(0);
            break;
        case 3:
            // Both drift regions shrink to nothing and are hidden before the page is told, so it
            // finds them already cleared.
            m_pSearchRgn->SetRadius(0.0f);
            m_pRefRgn->SetRadius(0.0f);
            m_pSearchRgn->SetVisible(0);
            m_pRefRgn->SetVisible(0);
            m_SelectionTool.DeSelectAll();
            if (m_prrrgnScan && m_pScanPage != nullptr) {
                SSenderInfo sender = Sender();
                m_pScanPage->UpdateSearchRegionData(1, &sender);
            }
            break;
        default: break;
        }
        UpdateDisplay();
    }
    if (m_nMouseAction == kAddSpecLocation && m_pScanPage != nullptr) {
        SSenderInfo sender = Sender();
        m_pScanPage->SetSpecMode(m_nSpecMode, &sender);
    }
}

}  // namespace App
