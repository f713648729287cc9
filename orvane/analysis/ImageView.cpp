/*
 * Shows the analysis image with its overlays and turns mouse, key and menu input into cursor
 * points, regions and settings. Mouse handlers change the points in view pixels, StoreNormalized
 * keeps copies relative to the image rectangle, and PlaceFromNormalized rebuilds the pixels after
 * a resize. Draw composes the picture and overlays into a memory image that paintEvent copies to
 * the screen, so a change shows after UpdateDisplay. DisplayCursorModeStatus writes the
 * measurements to the status line and passes sections and lattices to the side panel. The frame
 * owns the page, the cursor mode and the pixel map, without which most work is skipped.
 */
#include "orvane/analysis/ImageView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewDisplayWnd.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/HistoryMarker.h"
#include "orvane/analysis/HistoryNotificationManager.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/DragWnd.h"
#include "orvane/foundation/DrawHelpers.h"
#include "qmvfileformat/KyvConf.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"

namespace image_view {

using fotrix::CProcess;
using image_coordinates::SNormalizedPoint;

constexpr int kGrab = 5;        // pixels within which a marker or line handle is taken
constexpr int kLatticeStep = 25;   // page pixels of a new lattice's vectors
// Half the width of the point cross: each arm reaches 6 pixels from the mark.
constexpr int kCross = 6;

QPoint ViewQ(POINT p)
{
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

POINT ViewP(const QPoint& p)
{
    return {p.x(), p.y()};
}

// Tests a square, not a circle: (105, 95) is near (100, 100), while (106, 100) is not.
bool ViewNear(POINT a, POINT b)
{
    return std::abs(a.x - b.x) <= kGrab && std::abs(a.y - b.y) <= kGrab;
}

// The angle in degrees (0 to 180) between the lattice vectors from the origin to a and to b.
double LatticeAngle(POINT origin, POINT a, POINT b)
{
    // View y grows downwards, so it is negated to give the usual counterclockwise angle.
    const double va = std::atan2(-static_cast<double>(a.y - origin.y), static_cast<double>(a.x - origin.x));
    const double vb = std::atan2(-static_cast<double>(b.y - origin.y), static_cast<double>(b.x - origin.x));
    // Two directions from atan2 can differ by up to 360 degrees, so larger results are folded
    // back: 170 and -170 differ by 340, which gives 20.
    const double theta = std::fabs(vb - va) * 180.0 / 3.14159265358979323846;
    return theta > 180.0 ? 360.0 - theta : theta;
}

// A rectangle drawn upwards or to the left has its edges swapped; sorting them lets later tests
// rely on left <= right and top <= bottom.
RECT ViewNormalized(const RECT& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// 0 asks for the X unit and 1 for the Y unit; other values give the Z unit.
std::wstring ViewUnit(const CKyvPage& page, int which)
{
    std::wstring unit;
    if (which == 0)
        page.GetXUnits(unit);
    else if (which == 1)
        page.GetYUnits(unit);
    else
        page.GetZUnits(unit);
    return unit;
}

}  // namespace image_view

using namespace image_view;

CImageView::CImageView(CImageMDIChildFrm& frame, QWidget* parent) : CKyvView(parent), m_frame(frame)
{
    // Without tracking, Qt sends moves only while a button is held, and the status text and cursor
    // shape would not follow the free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Draw fills the whole view itself, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 50);
    static constexpr UINT kBitmaps[3] = {7851, 7861, 7862};
    static constexpr const char* kNames[3] = {"Plus Symbol Window", "White Circle Window", "Yello Circle Window"};
    // The order matters: UpdateMarkers puts marker 0 on the start point, 1 on the end and 2 on the
    // third point. The view is their Qt parent and deletes them.
    for (int i = 0; i < 3; ++i) {
        auto* marker = new CDragWnd(this);
        marker->setWindowTitle(QString::fromLatin1(kNames[i]));
        marker->SetBitmapID(kBitmaps[i]);
        marker->SetID(static_cast<UINT>(i + 1));
        marker->Create(QRect(0, 0, 5, 5));
        marker->LoadBitmapSkin();
        // The view does the dragging: the marker only shows where the point is.
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        marker->hide();
        m_markers[i] = marker;
    }
}

CImageView::~CImageView() = default;

// ---- geometry ----

QRect CImageView::ImageRect() const
{
    // Without a pixel map the rectangle is empty. InImage is then false for every point and
    // ClipToImage changes nothing.
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return {};
    return {map->rcImage.x, map->rcImage.y, map->rcImage.width, map->rcImage.height};
}

bool CImageView::InImage(POINT point) const
{
    return ImageRect().contains(ViewQ(point));
}

// Qt's right() and bottom() are the last pixels inside: an image from 10 with width 100 is clipped
// to 10 to 109. The empty case must leave early, since std::clamp needs its lower bound not to
// exceed the upper one.
void CImageView::ClipToImage(POINT& point) const
{
    const QRect image = ImageRect();
    if (image.isEmpty())
        return;
    point.x = std::clamp<LONG>(point.x, image.left(), image.right());
    point.y = std::clamp<LONG>(point.y, image.top(), image.bottom());
}

image_coordinates::SNormalizedPoint CImageView::GetNormalizedPoint(int which) const
{
    return which == 0 ? m_normalized.start : (which == 1 ? m_normalized.end : m_normalized.third);
}

// Writes one point and then places them all again, so pixel positions not yet stored by
// StoreNormalized would be overwritten. It does not redraw the image; the caller does that.
void CImageView::SetNormalizedPoint(int which, const SNormalizedPoint& point)
{
    (which == 0 ? m_normalized.start : (which == 1 ? m_normalized.end : m_normalized.third)) = point;
    PlaceFromNormalized();
    UpdateMarkers();
}

// Has to follow each change of the three pixel points. If it is left out, the next resize puts the
// points back where they were last stored.
void CImageView::StoreNormalized()
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    const auto norm = [map](POINT p) {
        return image_coordinates::PixelToNormalized(map->rcImage, static_cast<float>(p.x), static_cast<float>(p.y));
    };
    m_normalized = {norm(m_start), norm(m_end), norm(m_third)};
}

// The reverse of StoreNormalized, for the three points and for the regions. Regions are paired
// with their normalized copies by index, so the two lists must keep the same order.
void CImageView::PlaceFromNormalized()
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    m_start = image_coordinates::NormalizedToPixel(map->rcImage, m_normalized.start);
    m_end = image_coordinates::NormalizedToPixel(map->rcImage, m_normalized.end);
    m_third = image_coordinates::NormalizedToPixel(map->rcImage, m_normalized.third);
    for (size_t i = 0; i < m_regions.size() && i < m_normalizedRegions.size(); ++i)
        m_regions[i].m_rect = image_coordinates::NormalizedToPixel(map->rcImage, m_normalizedRegions[i]);
}

void CImageView::UpdateMarkers()
{
    const int mode = m_frame.GetCursorMode();
    const bool shown = m_bCursorActive != FALSE && mode != 0;
    const POINT points[3] = {m_start, m_end, m_third};
    // The start marker serves every mode with a cursor, the end marker modes 2, 3 and 4, and the
    // third marker mode 4.
    const bool use[3] = {true, mode == 2 || mode == 3 || mode == 4, mode == 4};
    for (int i = 0; i < 3; ++i) {
        if (m_markers[i] == nullptr)
            continue;
        // The markers are 5 x 5, so moving them 2 pixels back on each axis centres them on the
        // point.
        m_markers[i]->move(points[i].x - 2, points[i].y - 2);
        m_markers[i]->setVisible(shown && use[i]);
    }
}

// ---- drawing ----

void CImageView::UpdateDisplay()
{
    // The memory image is made anew when the view's size has changed. The painter is ended before
    // update() asks for a repaint that copies the image to the screen.
    if (m_memory.size() != size())
        m_memory = QImage(size(), QImage::Format_RGB32);
    QPainter painter(&m_memory);
    Draw(painter);
    painter.end();
    update();
}

// The order is the stacking order: the picture lies at the bottom, and the cursor overlay is drawn
// last so that nothing covers it.
void CImageView::Draw(QPainter& painter)
{
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    const QImage& picture = m_frame.GetPicture();
    if (!picture.isNull())
        painter.drawImage(0, 0, picture);
    DrawLatticeGrid(painter);
    DrawSectionMarks(painter);
    DrawSpectralGrid(painter);
    if (m_bTipTrack != FALSE)
        DrawTipTrack(painter);
    if (m_bScaleBar != FALSE)
        DrawScaleBar(painter);
    if (m_bShowRegions != FALSE)
        DrawRegions(painter);
    if (m_nDragging == 5) {
        // Exclusive-or with white inverts the pixels beneath, so the dotted frame stands out on
        // light and dark images alike. The normal mode must be restored before the cursor overlay
        // is drawn.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        const RECT r = ViewNormalized(m_rubber);
        painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    DrawCursorOverlay(painter);
}

// Works in page pixels. Each point is the origin plus j times u plus i times v, with j from
// -countU to countU and i from -countV to countV; those outside the page are dropped. With countU
// 1, countV 0, x0 10 and ux 25, the x values are -15, 10 and 35, and the first is left out. A
// negative count gives no points.
void CImageView::CalculateGridPoints(int countU, int countV, float x0, float y0, float ux, float uy, float vx, float vy,
                                     COLORREF colour)
{
    m_latticeGrid.clear();
    const CKyvPage* page = m_frame.GetPage();
    if (page == nullptr)
        return;
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    for (int i = -countV; i <= countV; ++i) {
        for (int j = -countU; j <= countU; ++j) {
            const float x = x0 + static_cast<float>(j) * ux + static_cast<float>(i) * vx;
            const float y = y0 + static_cast<float>(j) * uy + static_cast<float>(i) * vy;
            if (x >= 0.0f && y >= 0.0f && x < static_cast<float>(rc.width) && y < static_cast<float>(rc.height))
                m_latticeGrid.push_back({x, y, colour});
        }
    }
    UpdateDisplay();
}

void CImageView::SetAngleLatticePoints(std::vector<SLatticeGridPoint> points)
{
    m_latticeGrid = std::move(points);
    UpdateDisplay();
}

void CImageView::AddSectionViewPoint(SSectionMark mark)
{
    m_sectionMarks.push_back(std::move(mark));
    UpdateDisplay();
}

void CImageView::ClearSectionViewPoints()
{
    m_sectionMarks.clear();
    UpdateDisplay();
}

void CImageView::SetSectionViewPoints(std::vector<SSectionMark> marks)
{
    m_sectionMarks = std::move(marks);
    UpdateDisplay();
}

void CImageView::DrawSectionMarks(QPainter& painter)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    // They belong to the section view; other modes show the image without them.
    if (map == nullptr || m_sectionMarks.empty() || m_frame.GetCursorMode() != 3)
        return;
    const auto view = [&](float x, float y) {
        // The mark's ends are page positions with fractions; they are rounded to whole page pixels
        // before being mapped to the view.
        return ViewQ(image_coordinates::ImageToClient(*map, static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))));
    };
    for (const SSectionMark& mark : m_sectionMarks) {
        const QColor colour(GetRValue(mark.colour), GetGValue(mark.colour), GetBValue(mark.colour));
        painter.setPen(QPen(colour, 1));
        const QPoint a = view(mark.x1, mark.y1);
        const QPoint b = view(mark.x2, mark.y2);
        painter.drawLine(a, b);
        // The label beside the line's end, kept on the image.
        const QString label = QString::fromStdWString(mark.label);
        QRect box = painter.fontMetrics().boundingRect(label).adjusted(-1, -1, 1, 1);
        // The label sits on the start's side of the line's end. For a line running right and a box
        // 20 wide, its centre is 10 + 3 = 13 pixels left of the end.
        box.moveCenter(b + QPoint(b.x() >= a.x() ? -box.width() / 2 - 3 : box.width() / 2 + 3, b.y() >= a.y() ? -box.height() / 2 - 2 : box.height() / 2 + 2));
        const QRect image = ImageRect();
        // The inner max keeps the upper bound from falling below the lower one when the label is
        // wider than the image. The label then starts at the left edge, and the top is treated in
        // the same way.
        box.moveLeft(std::clamp(box.left(), image.left(), std::max(image.left(), image.right() - box.width())));
        box.moveTop(std::clamp(box.top(), image.top(), std::max(image.top(), image.bottom() - box.height())));
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

void CImageView::ClearLatticePeriods()
{
    m_latticeGrid.clear();
    UpdateDisplay();
}

void CImageView::DrawLatticeGrid(QPainter& painter)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    const QRect image = ImageRect();
    for (const SLatticeGridPoint& point : m_latticeGrid) {
        const POINT view = image_coordinates::ImageToClient(*map, static_cast<LONG>(std::lround(point.x)),
                                                            static_cast<LONG>(std::lround(point.y)));
        // A point on the page can still lie outside the part of it that is shown, so the test is
        // repeated in view pixels.
        if (!image.contains(ViewQ(view)))
            continue;
        painter.fillRect(QRect(ViewQ(view) - QPoint(2, 2), QSize(5, 5)),
                         QColor(GetRValue(point.colour), GetGValue(point.colour), GetBValue(point.colour)));
    }
}

// Does not redraw, so a whole grid can be added at the cost of one drawing. The caller must call
// UpdateDisplay after the last point.
void CImageView::AddSpectralGridPoint(float x, float y)
{
    m_spectralGrid.push_back({x, y, kSpectralGridColor});
}

void CImageView::ClearSpectralGrid()
{
    m_spectralGrid.clear();
    UpdateDisplay();
}

// Takes page pixels. The end is set to the start as well, so no line or earlier drag is left over,
// and the cursor becomes active even if the user has not clicked.
void CImageView::SetMarkedPoint(LONG x, LONG y)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    m_start = image_coordinates::ImageToClient(*map, x, y);
    m_end = m_start;
    m_bCursorActive = TRUE;
    StoreNormalized();
    UpdateMarkers();
    UpdateDisplay();
}

void CImageView::DrawSpectralGrid(QPainter& painter)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr || m_spectralGrid.empty())
        return;
    const QRect image = ImageRect();
    const QColor colour(GetRValue(kSpectralGridColor), GetGValue(kSpectralGridColor), GetBValue(kSpectralGridColor));
    for (const SLatticeGridPoint& point : m_spectralGrid) {
        // Rounded down, unlike the lattice points: positions are stored at pixel centres, so 12.5
        // belongs to pixel 12, where lround would give 13.
        const POINT view = image_coordinates::ImageToClient(*map, static_cast<LONG>(std::floor(point.x)),
                                                            static_cast<LONG>(std::floor(point.y)));
        if (image.contains(ViewQ(view)))
            painter.fillRect(QRect(ViewQ(view) - QPoint(2, 2), QSize(5, 5)), colour);
    }
}

void CImageView::DrawRegions(QPainter& painter)
{
    for (size_t i = 0; i < m_regions.size(); ++i) {
        CKyvRectangle region = m_regions[i];
        region.OnDraw(&painter);
        // The corner squares mark the region that the Delete key erases.
        if (static_cast<int>(i) == m_nSelected) {
            // The tracker's handles at the corners.
            const RECT& r = region.m_rect;
            painter.setPen(Qt::black);
            for (const QPoint corner : {QPoint(r.left, r.top), QPoint(r.right, r.top), QPoint(r.left, r.bottom), QPoint(r.right, r.bottom)})
                painter.fillRect(QRect(corner - QPoint(2, 2), QSize(5, 5)), Qt::black);
        }
    }
}

void CImageView::DrawCursorOverlay(QPainter& painter)
{
    if (m_bCursorActive == FALSE)
        return;
    const int mode = m_frame.GetCursorMode();
    if (mode == 1 || mode == 6) {
        // This operation inverts the pixels beneath and ignores the pen's colour; black only fills
        // the field, while the width of 2 counts.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(ViewQ(m_start) - QPoint(kCross, 0), ViewQ(m_start) + QPoint(kCross, 0));
        painter.drawLine(ViewQ(m_start) - QPoint(0, kCross), ViewQ(m_start) + QPoint(0, kCross));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (mode == 2 || mode == 3) {
        // The section line takes the colour its panel gives the section.
        QColor line(0x00, 0x64, 0x64);
        // The fixed colour remains for mode 2, and for mode 3 as long as the panel or its section
        // page does not exist.
        if (mode == 3)
            if (const CCursorModeFormView* panel = m_frame.GetCursorModeFormView())
                if (const CCursorModeSectionViewNewDlg* section = panel->GetSectionViewNewDlgPtr()) {
                    const COLORREF c = section->GetSectionViewColor();
                    line = QColor(GetRValue(c), GetGValue(c), GetBValue(c));
                }
        painter.setPen(QPen(line, 1));
        painter.drawLine(ViewQ(m_start), ViewQ(m_end));
        // The ends are told apart by shape: a green square is the start and a white circle the
        // end, which gives the section its direction.
        painter.fillRect(QRect(ViewQ(m_start) - QPoint(2, 2), QSize(5, 5)), QColor(0x00, 0xFF, 0x00));
        painter.setBrush(Qt::white);
        painter.drawEllipse(ViewQ(m_end), 3, 3);
        // The brush is reset so that shapes drawn later with this painter are not filled.
        painter.setBrush(Qt::NoBrush);
    } else if (mode == 4) {
        painter.setPen(QPen(QColor(0x00, 0x00, 0xFF), 1));
        painter.drawLine(ViewQ(m_start), ViewQ(m_end));
        painter.setPen(QPen(QColor(0x00, 0x64, 0x64), 1));
        painter.drawLine(ViewQ(m_start), ViewQ(m_third));
        painter.setPen(Qt::white);
        painter.drawText(ViewQ(m_end) + QPoint(4, -4), QStringLiteral("A"));
        painter.drawText(ViewQ(m_third) + QPoint(4, -4), QStringLiteral("B"));
    }
}

// Gives the bar's place in the view, or an empty rectangle when none can be shown. Drawing, hit
// testing and dragging all use it, so the bar is picked up exactly where it is seen. The label is
// handed out when shown is not null.
QRect CImageView::ScaleBarRect(std::wstring* shown) const
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    CKyvPage* page = m_frame.GetPage();
    if (m_bScaleBar == FALSE || map == nullptr || page == nullptr || map->rcImage.width <= 0)
        return {};
    // The physical width of the shown data; a negative X scale counts by its size.
    const float width = std::fabs(page->GetXScale()) * static_cast<float>(map->rcData.width);
    std::wstring label;
    const float length = fotrix::CAnalyze::ScalePhysUnit(width, map->rcImage.width, ViewUnit(*page, 0), label);
    if (label.empty() || !(width > 0.0f))
        return {};
    // The bar takes the same share of the image as its length does of the width: for an image 400
    // pixels wide that covers 10 units, a length of 2 gives 80 pixels.
    const int bar = static_cast<int>(static_cast<float>(map->rcImage.width) * length / width);
    const QFontMetrics metrics(font());
    // A bar too short to hold its label is not shown at all.
    if (bar <= 0 || metrics.horizontalAdvance(QString::fromStdWString(label)) > bar)
        return {};
    const QRect image = ImageRect();
    // A negative x means that the user has not placed the bar; it then sits 4 pixels in from the
    // bottom right corner.
    QPoint corner = m_scaleBarCorner.x < 0 ? image.bottomRight() - QPoint(4, 4) : ViewQ(m_scaleBarCorner);
    // The corner is the bar's bottom right pixel, so the least x leaves room for the whole bar to
    // its left.
    corner.setX(std::clamp(corner.x(), image.left() + bar - 1, image.right()));
    corner.setY(std::clamp(corner.y(), image.top() + kScaleBarHeight - 1, image.bottom()));
    if (shown != nullptr)
        *shown = label;
    // A QRect made from two points includes both. With the corner at x 300 and a bar of 80, the
    // left edge is 221, and 221 to 300 is 80 pixels.
    return {corner - QPoint(bar, kScaleBarHeight) + QPoint(1, 1), corner};
}

void CImageView::DrawScaleBar(QPainter& painter)
{
    std::wstring label;
    const QRect rect = ScaleBarRect(&label);
    if (rect.isEmpty())
        return;
    const COLORREF colour = CKyvConf::UserIntSnapshot().clrScaleBar;
    const QColor fill(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    painter.fillRect(rect, fill);
    // The label takes the inverse of the bar's colour: white on black, yellow on blue.
    painter.setPen(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
    painter.drawText(rect, Qt::AlignCenter, QString::fromStdWString(label));
}

void CImageView::DrawTipTrack(QPainter& painter)
{
    const auto* page = dynamic_cast<const CImageDataPage*>(m_frame.GetPage());
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (page == nullptr || map == nullptr)
        return;
    QPolygonF line;
    for (const tagSTipTrackInfo& point : page->GetTipTrackInfoList()) {
        // Tip positions are physical: page pixels first, then the display transform.
        const float px = page->GetXScale() != 0.0f ? (point.fValues[0] - page->GetXOffset()) / page->GetXScale() : 0.0f;
        // A scale of 0 would divide by zero, so the position on that axis becomes 0 instead.
        const float py = page->GetYScale() != 0.0f ? (point.fValues[1] - page->GetYOffset()) / page->GetYScale() : 0.0f;
        float x = px;
        float y = py;
        // Works on floating values, so the track keeps fractions of a pixel that the rounding to
        // whole points elsewhere would lose.
        fotrix::CImageDisplayProcessor::Transform(x, y, FALSE, map->sTransform);
        line << QPointF(x, y);
    }
    if (line.size() < 2)
        return;
    painter.setPen(QPen(QColor::fromRgba(kTipTrackColor), 1));
    painter.drawPolyline(line);
}

void CImageView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // The memory image can be missing or of another size until the next UpdateDisplay. The view is
    // then drawn directly, so it is not shown stale or cut off.
    if (m_memory.size() != size()) {
        Draw(painter);
        return;
    }
    painter.drawImage(0, 0, m_memory);
}

void CImageView::resizeEvent(QResizeEvent* event)
{
    CKyvView::resizeEvent(event);
    // The order counts: the points are placed by the image rectangle of the frame's pixel map, so
    // the frame has to handle the new size before PlaceFromNormalized reads it. Drawing comes
    // last.
    m_frame.OnViewResized();
    PlaceFromNormalized();
    UpdateMarkers();
    DrawHistoryChanges();
    UpdateDisplay();
}

// ---- status ----

std::wstring CImageView::PointText(LONG px, LONG py) const
{
    // The page is used without a test, so callers must have made sure that there is one, as
    // DisplayCursorModeStatus does. The position is counted from the page's first pixel, without
    // the page's offset.
    CKyvPage* page = m_frame.GetPage();
    const std::wstring x = CProcess::PhysUnit(std::fabs(page->GetXScale() * static_cast<float>(px)), ViewUnit(*page, 0));
    const std::wstring y = CProcess::PhysUnit(std::fabs(page->GetYScale() * static_cast<float>(py)), ViewUnit(*page, 1));
    return x + L", " + y;
}

// Builds the text for the current mode, hands it to the frame and, in modes 3 and 4, reports the
// points to the panel. Point is in view pixels. Whatever changes the points has to do so before
// this call, as the measurements are taken from the members.
void CImageView::DisplayCursorModeStatus(POINT point)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    CKyvPage* page = m_frame.GetPage();
    if (map == nullptr || page == nullptr || m_frame.IsLightShading() != FALSE)
        return;
    const int mode = m_frame.GetCursorMode();
    LONG px = point.x;
    LONG py = point.y;
    const bool inside = InImage(point);
    image_coordinates::ClientToImage(*map, px, py);
    const auto z = [page](LONG x, LONG y) { return CProcess::Zdata(page, static_cast<int>(x), static_cast<int>(y)); };
    const std::wstring zUnit = ViewUnit(*page, 2);
    std::wstring text;
    if (mode == 0) {
        // Outside the image the last text stays as it was.
        if (!inside)
            return;
        std::wstring value;
        CProcess::ZdataPhys(page, static_cast<int>(px), static_cast<int>(py), value);
        text = platform::Format(L"%s, %s (%d, %d)", PointText(px, py).c_str(), value.c_str(), static_cast<int>(px),
                                static_cast<int>(py));
    } else if (m_bCursorActive != FALSE && (mode == 1 || mode == 6 || mode == 2 || mode == 3)) {
        // Measured from the start point (modes 1 and 6: to the cursor; 2 and 3: to the line's end).
        LONG sx = m_start.x;
        LONG sy = m_start.y;
        image_coordinates::ClientToImage(*map, sx, sy);
        LONG ex = px;
        LONG ey = py;
        // Modes 2 and 3 measure the finished line, not the pointer, so both positions are
        // converted from the stored points.
        if (mode == 2 || mode == 3) {
            ex = m_end.x;
            ey = m_end.y;
            image_coordinates::ClientToImage(*map, ex, ey);
        }
        // The XY scale adds a shift along x for each row, so a skewed page measures correctly.
        // With an X scale of 0.5, an XY scale of 0.1 and a step of (10, 20), dx is 5 + 2 = 7.
        const double dx = page->GetXScale() * static_cast<double>(ex - sx) + page->GetXYscale() * static_cast<double>(ey - sy);
        const double dy = page->GetYScale() * static_cast<double>(ey - sy);
        const double d = std::hypot(dx, dy);
        const double dz = z(ex, ey) - z(sx, sy);
        const double theta = image_coordinates::DirectionDegrees(dx, dy);
        // The distance combines both axes, but its text carries the X unit.
        const std::wstring dText = CProcess::PhysUnit(static_cast<float>(d), ViewUnit(*page, 0));
        const std::wstring zText = CProcess::PhysUnit(static_cast<float>(dz), zUnit, -1);
        if (mode == 1 || mode == 6)
            text = platform::Format(L"%s, ðd %s, ðz %s, θ %.1f°", PointText(px, py).c_str(), dText.c_str(), zText.c_str(), theta);
        else if (mode == 2)
            text = platform::Format(L"%s ,%s, ðd %s, ðz %s, θ %.1f°",
                                    CProcess::PhysUnit(std::fabs(page->GetXScale() * static_cast<float>(px)), ViewUnit(*page, 0)).c_str(),
                                    CProcess::PhysUnit(std::fabs(page->GetYScale() * static_cast<float>(py)), ViewUnit(*page, 1)).c_str(),
                                    dText.c_str(), zText.c_str(), theta);
        else
            text = platform::Format(L"ðd %s, ðz %s, θ %.1f°", dText.c_str(), zText.c_str(), theta);
    } else if (m_bCursorActive != FALSE && mode == 4) {
        LONG ox = m_start.x, oy = m_start.y, ax = m_end.x, ay = m_end.y, bx = m_third.x, by = m_third.y;
        image_coordinates::ClientToImage(*map, ox, oy);
        image_coordinates::ClientToImage(*map, ax, ay);
        image_coordinates::ClientToImage(*map, bx, by);
        // The lengths come from page distances, while the angle is taken between the points as
        // they are seen in the view. ReportToPanel computes them in the same way, so the status
        // line and the panel agree.
        const float a = CProcess::PageDist(page, static_cast<float>(ax - ox), static_cast<float>(ay - oy));
        const float b = CProcess::PageDist(page, static_cast<float>(bx - ox), static_cast<float>(by - oy));
        const double theta = LatticeAngle(m_start, m_end, m_third);
        text = platform::Format(L" A=%s, B=%s, θ=%.1f°", CProcess::PhysUnit(a, ViewUnit(*page, 0)).c_str(),
                                CProcess::PhysUnit(b, ViewUnit(*page, 0)).c_str(), theta);
    } else {
        // Without an active cursor there is nothing to measure, so neither the status line nor the
        // panel is touched.
        return;
    }
    m_strStatus = text;
    m_frame.UpdateStatusPanes();
    if (mode == 3 || mode == 4)
        ReportToPanel();
}

// ---- cursor modes ----

void CImageView::OnSelectionChangeCursorMode(int mode)
{
    // A new mode starts without an active cursor: no marker or line shows until a click,
    // SetMarkedPoint or PlaceSectionLine sets it again. The section marks stay stored, as
    // DrawSectionMarks shows them in mode 3 alone.
    for (auto& marker : m_markers)
        if (marker != nullptr)
            marker->hide();
    m_bCursorActive = FALSE;
    // Cleared so that the next click in mode 4 sets up new vectors around the origin and does not
    // take over old ones.
    m_bLatticePlaced = FALSE;
    m_nLineMode = kLineFree;
    m_strStatus.clear();
    // The spectra positions belong to the spectral view.
    if (mode != 6)
        m_spectralGrid.clear();
    UpdateDisplay();
}

void CImageView::PlaceLatticePoints()
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    LONG px = m_start.x;
    LONG py = m_start.y;
    image_coordinates::ClientToImage(*map, px, py);
    // A and B start on opposite sides of the origin: with the origin at page pixel (100, 100), A
    // is at (75, 75) and B at (125, 125). The steps are page pixels, so their size in the view
    // follows the zoom. Near an edge the points are clipped to the image.
    m_end = image_coordinates::ImageToClient(*map, px - kLatticeStep, py - kLatticeStep);
    m_third = image_coordinates::ImageToClient(*map, px + kLatticeStep, py + kLatticeStep);
    ClipToImage(m_end);
    ClipToImage(m_third);
}

// Sets the length of A (which 0) or B (other values) and keeps its direction. It needs a placed
// lattice and a finite length that is not negative; otherwise nothing changes.
void CImageView::UpdateLatticeABLengths(int which, float length)
{
    CKyvPage* page = m_frame.GetPage();
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (page == nullptr || map == nullptr || m_bLatticePlaced == FALSE || !std::isfinite(length) || length < 0.0f)
        return;
    // 0 stands for one X-scale step.
    if (length == 0.0f)
        length = std::fabs(page->GetXScale());
    POINT& tip = which == 0 ? m_end : m_third;
    LONG sx = m_start.x, sy = m_start.y, tx = tip.x, ty = tip.y;
    image_coordinates::ClientToImage(*map, sx, sy);
    image_coordinates::ClientToImage(*map, tx, ty);
    const float now = CProcess::PageDist(page, static_cast<float>(tx - sx), static_cast<float>(ty - sy));
    // A tip lying on the origin has no direction to stretch, and dividing by its length would
    // fail.
    if (!(now > 0.0f))
        return;
    // The view is a linear map of the page: the view vector scales with the page vector.
    const double k = static_cast<double>(length) / now;
    // With a present length of 2 and a wanted one of 3, k is 1.5, and a tip 40 right and 20 above
    // the origin moves to 60 right and 30 above.
    tip = {m_start.x + static_cast<LONG>(std::lround(k * static_cast<double>(tip.x - m_start.x))),
           m_start.y + static_cast<LONG>(std::lround(k * static_cast<double>(tip.y - m_start.y)))};
    // Clipping can shorten the vector or turn it. The report below then sends the panel the values
    // reached, not those typed.
    ClipToImage(tip);
    StoreNormalized();
    UpdateMarkers();
    DisplayCursorModeStatus(m_start);
    ReportToPanel();
    UpdateDisplay();
}

void CImageView::UpdateLatticeAngle(float angle)
{
    if (m_bLatticePlaced == FALSE || !std::isfinite(angle))
        return;
    const double ax = static_cast<double>(m_end.x - m_start.x);
    // Negated because view y grows downwards; the angle arithmetic below expects y to grow
    // upwards.
    const double ay = -static_cast<double>(m_end.y - m_start.y);
    const double bx = static_cast<double>(m_third.x - m_start.x);
    const double by = -static_cast<double>(m_third.y - m_start.y);
    const double length = std::hypot(bx, by);
    // If B has no length or A no direction, there is nothing to turn or to turn from.
    if (length == 0.0 || (ax == 0.0 && ay == 0.0))
        return;
    // B keeps its length and its side of A.
    const double side = ax * by - ay * bx < 0.0 ? -1.0 : 1.0;
    const double theta = std::atan2(ay, ax) + side * static_cast<double>(angle) * std::numbers::pi / 180.0;
    // With the origin at (100, 100), A 10 to the right and B 10 straight up, an angle of 60 gives
    // an offset of 5 and 8.66, so B lands on (105, 91). The y part is subtracted to return to view
    // coordinates.
    m_third = {m_start.x + static_cast<LONG>(std::lround(length * std::cos(theta))),
               m_start.y - static_cast<LONG>(std::lround(length * std::sin(theta)))};
    ClipToImage(m_third);
    StoreNormalized();
    UpdateMarkers();
    DisplayCursorModeStatus(m_start);
    ReportToPanel();
    UpdateDisplay();
}

// Takes a physical position and moves the whole lattice there. A and B are shifted by the same
// step as the origin, so lengths and angle stay the same unless a tip is clipped at the edge.
void CImageView::UpdateCenterPoint(float x, float y)
{
    CKyvPage* page = m_frame.GetPage();
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (page == nullptr || map == nullptr || m_bLatticePlaced == FALSE || page->GetXScale() == 0.0f || page->GetYScale() == 0.0f)
        return;
    // Undoes the offset and scale that ReportToPanel applies when it reports the origin; the zero
    // scales that would break this have been refused above.
    const double px = (static_cast<double>(x) - page->GetXOffset()) / page->GetXScale();
    const double py = (static_cast<double>(y) - page->GetYOffset()) / page->GetYScale();
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    tagRECT_SIZE rc{};
    page->GetPageRect(rc);
    // A position off the page goes to the nearest edge pixel: on a page 512 wide, column 600
    // becomes 511. The inner max keeps the range valid for an empty page.
    const LONG cx = static_cast<LONG>(std::clamp(std::lround(px), 0L, static_cast<long>(std::max(0, rc.width - 1))));
    const LONG cy = static_cast<LONG>(std::clamp(std::lround(py), 0L, static_cast<long>(std::max(0, rc.height - 1))));
    const POINT origin = image_coordinates::ImageToClient(*map, cx, cy);
    const LONG dx = origin.x - m_start.x;
    const LONG dy = origin.y - m_start.y;
    m_start = origin;
    m_end = {m_end.x + dx, m_end.y + dy};
    m_third = {m_third.x + dx, m_third.y + dy};
    ClipToImage(m_end);
    ClipToImage(m_third);
    StoreNormalized();
    UpdateMarkers();
    DisplayCursorModeStatus(m_start);
    ReportToPanel();
    UpdateDisplay();
}

// Handles a press that took hold of no marker, and starts a new point, line or lattice there.
// Presses outside the image are ignored.
void CImageView::OnCursorModeLButtonDown(POINT point)
{
    if (!InImage(point))
        return;
    const int mode = m_frame.GetCursorMode();
    // A new line is a new section: the last one's graph stays where it was cut.
    if (mode == 3)
        m_frame.StartNewSection();
    m_start = point;
    if (mode == 4) {
        // The first click sets up A and B around the origin. Later clicks move the origin alone
        // and leave both tips where they are, which changes the lengths and the angle.
        if (m_bLatticePlaced == FALSE)
            PlaceLatticePoints();
        else {
            ClipToImage(m_end);
            ClipToImage(m_third);
        }
        m_bLatticePlaced = TRUE;
    } else {
        m_end = point;
    }
    m_bCursorActive = TRUE;
    // The press goes straight on into dragging the end, so one press and pull draws the whole
    // line.
    if (mode == 2 || mode == 3)
        m_nDragging = 2;
    StoreNormalized();
    UpdateMarkers();
}

// Lays the section line through the point over the full width or height of the image. A line mode
// other than horizontal gives a vertical line, so callers test for the free mode first.
void CImageView::SetSectionLines(POINT point)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    // Across the data range, through the click.
    RECT data{};
    fotrix::CImageDisplayProcessor::GetDataRangeBound(map, data, FALSE);
    const QRect image = ImageRect();
    if (m_nLineMode == kLineHorizontal) {
        m_start = {image.left(), point.y};
        m_end = {image.right(), point.y};
    } else {
        m_start = {point.x, image.top()};
        m_end = {point.x, image.bottom()};
    }
    StoreNormalized();
    UpdateMarkers();
}

// Gives a horizontal or vertical section its first line without a click, through the middle of the
// image. It does nothing in the free mode.
void CImageView::PlaceSectionLine()
{
    if (m_frame.GetPixMap() == nullptr || m_nLineMode == kLineFree)
        return;
    const QPoint middle = ImageRect().center();
    SetSectionLines({middle.x(), middle.y()});
    m_bCursorActive = TRUE;
    ReportToPanel();
    UpdateDisplay();
}

// Sends the current section or lattice to the side panel, converted from view pixels to page
// pixels. It changes no points, so it can be called after any of their changes; without an active
// cursor it does nothing.
void CImageView::ReportToPanel()
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    CKyvPage* page = m_frame.GetPage();
    CCursorModeFormView* panel = m_frame.GetCursorModeFormView();
    const int mode = m_frame.GetCursorMode();
    if (map == nullptr || page == nullptr || panel == nullptr || m_bCursorActive == FALSE)
        return;
    LONG sx = m_start.x, sy = m_start.y, ex = m_end.x, ey = m_end.y;
    image_coordinates::ClientToImage(*map, sx, sy);
    image_coordinates::ClientToImage(*map, ex, ey);
    if (mode == 3) {
        // Starts from the panel's own line and replaces just the ends, profile and axis units.
        // Settings made in the panel, such as the number of points across, are kept and used for
        // the new profile.
        tagSectionViewCMLineParams line = panel->GetSectionViewNewDlgPtr()->GetLine();
        line.nStartX = static_cast<int>(sx);
        line.nStartY = static_cast<int>(sy);
        line.nEndX = static_cast<int>(ex);
        line.nEndY = static_cast<int>(ey);
        line.profile = CCursorModeSectionViewDisplayWnd::SectionProfile(*page, line.nStartX, line.nStartY, line.nEndX,
                                                                        line.nEndY, line.nPointsAcross);
        line.strXAxis = ViewUnit(*page, 0);
        line.strYAxis = ViewUnit(*page, 2);
        panel->SetSectionViewCursorModeValues(line);
        // A line being moved takes the graph of its section along.
        if (m_nDragging == 1 || m_nDragging == 2 || m_nDragging == 4)
            m_frame.UpdateSectionViewGraphLink(line);
    } else if (mode == 4 && m_bLatticePlaced != FALSE) {
        LONG bx = m_third.x, by = m_third.y;
        image_coordinates::ClientToImage(*map, bx, by);
        const float a = CProcess::PageDist(page, static_cast<float>(ex - sx), static_cast<float>(ey - sy));
        const float b = CProcess::PageDist(page, static_cast<float>(bx - sx), static_cast<float>(by - sy));
        const double theta = LatticeAngle(m_start, m_end, m_third);
        // The origin is reported as a physical position: with a scale of 0.5 and an offset of -10,
        // page column 40 is sent as 10. UpdateCenterPoint takes the same form back.
        panel->SetAngleLatticeCursorModeValues(a, b, static_cast<float>(theta),
                                               page->GetXScale() * static_cast<float>(sx) + page->GetXOffset(),
                                               page->GetYScale() * static_cast<float>(sy) + page->GetYOffset());
    }
}

// ---- regions ----

void CImageView::SetTool(int tool)
{
    m_nTool = tool;
    // The sign is stored with each region added later, -1 for exclusion and 1 otherwise, so
    // changing the tool does not affect regions already drawn.
    m_nToolSign = tool == kToolExclude ? -1 : 1;
}

// Expects view pixels with sorted edges. The region and its normalized copy are added together
// because the two lists are matched by index. The new region becomes the selected one; the caller
// redraws.
void CImageView::AddRegion(const RECT& rect)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return;
    m_regions.emplace_back(rect, m_nToolSign);
    m_normalizedRegions.push_back(image_coordinates::PixelToNormalized(map->rcImage, rect));
    m_nSelected = static_cast<int>(m_regions.size()) - 1;
}

void CImageView::AddPageRegion(const RECT& page)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr || page.right <= page.left || page.bottom <= page.top)
        return;
    const POINT a = image_coordinates::ImageToClient(*map, page.left, page.top);
    const POINT b = image_coordinates::ImageToClient(*map, page.right, page.bottom);
    // AddRegion takes the sign from the tool in hand. It is set to 1 for this call, so a region
    // given in page pixels is included even while the exclude tool is active, and then put back.
    const int sign = m_nToolSign;
    m_nToolSign = 1;
    // The corners are sorted again in case the mapping to the view turns an axis round.
    AddRegion({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    m_nToolSign = sign;
    UpdateDisplay();
}

int CImageView::RegionAt(POINT point) const
{
    // Searched from the last to the first: later regions are drawn on top, so where two overlap
    // the visible one is found. The edges count as inside.
    for (int i = static_cast<int>(m_regions.size()) - 1; i >= 0; --i) {
        const RECT& r = m_regions[static_cast<size_t>(i)].m_rect;
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
            return i;
    }
    return -1;
}

void CImageView::EraseAllRectangularRegion()
{
    m_regions.clear();
    m_normalizedRegions.clear();
    // The index must not outlive the list it points into.
    m_nSelected = -1;
    UpdateDisplay();
}

std::vector<std::array<int, 5>> CImageView::CopyToBoxStruct() const
{
    std::vector<std::array<int, 5>> boxes;
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr)
        return boxes;
    for (const CKyvRectangle& region : m_regions) {
        // Each box holds left, top, right and bottom in page pixels and then the region's flag.
        // The corners are sorted after the conversion. An empty result can mean no regions or no
        // pixel map.
        LONG x1 = region.m_rect.left, y1 = region.m_rect.top, x2 = region.m_rect.right, y2 = region.m_rect.bottom;
        image_coordinates::ClientToImage(*map, x1, y1);
        image_coordinates::ClientToImage(*map, x2, y2);
        boxes.push_back({static_cast<int>(std::min(x1, x2)), static_cast<int>(std::min(y1, y2)), static_cast<int>(std::max(x1, x2)),
                         static_cast<int>(std::max(y1, y2)), region.m_nFlag});
    }
    return boxes;
}

void CImageView::SetScaleBar(BOOL on)
{
    m_bScaleBar = on;
    UpdateDisplay();
}

// ---- mouse and keys ----

void CImageView::mousePressEvent(QMouseEvent* event)
{
    // A press decides what the following moves do by setting m_nDragging: 1 to 3 move the start,
    // end or third point, 4 the whole section line, 5 pulls open a new rectangle, 6 moves a region
    // and 7 the scale bar. The first match wins, so the order of the tests is the order of
    // preference.
    if (event->button() != Qt::LeftButton || m_frame.GetPixMap() == nullptr) {
        CKyvView::mousePressEvent(event);
        return;
    }
    const POINT point = ViewP(event->position().toPoint());
    // Stored before any return, because moving a line or a region works with the step from the
    // last position.
    m_lastPoint = point;
    if (m_frame.IsLightShading() != FALSE || m_frame.IsPickMode() != FALSE)
        return;
    const int mode = m_frame.GetCursorMode();
    if (mode != 0 && m_bCursorActive != FALSE) {
        // The middle is tested before the ends, so a very short line, where all three lie within
        // reach, is moved as a whole.
        if (mode == 3 && ViewNear(point, {(m_start.x + m_end.x) / 2, (m_start.y + m_end.y) / 2})) {
            m_nDragging = 4;
            return;
        }
        // In mode 4 a press on the origin is not a drag; it goes on to OnCursorModeLButtonDown and
        // sets the origin at the pointer.
        if (ViewNear(point, m_start) && mode != 4) {
            m_nDragging = 1;
            return;
        }
        if (ViewNear(point, m_end) && (mode == 2 || mode == 3 || mode == 4)) {
            m_nDragging = 2;
            return;
        }
        if (mode == 4 && ViewNear(point, m_third)) {
            m_nDragging = 3;
            return;
        }
    }
    if (m_nTool == kToolNone && mode == 0) {
        // A press beside all regions gives -1, which clears the selection. The press then goes on,
        // so it can still take hold of the scale bar.
        m_nSelected = RegionAt(point);
        if (m_nSelected >= 0)
            m_nDragging = 6;
        UpdateDisplay();
        if (m_nSelected >= 0)
            return;
    }
    if (m_nTool != kToolNone) {
        m_nDragging = 5;
        m_rubber = {point.x, point.y, point.x, point.y};
        return;
    }
    // Only a click on the bar itself picks it up; it keeps its place under the pointer.
    if (const QRect bar = ScaleBarRect(); mode == 0 && bar.contains(ViewQ(point))) {
        // The distance from the pointer to the bar's corner: with the corner at (300, 200) and a
        // press at (290, 195) it is (10, 5). Moves add it again, so the bar does not jump under
        // the pointer.
        m_scaleBarGrab = bar.bottomRight() - ViewQ(point);
        m_nDragging = 7;
        return;
    }
    if (mode != 0)
        OnCursorModeLButtonDown(point);
    DisplayCursorModeStatus(point);
    UpdateDisplay();
}

void CImageView::mouseMoveEvent(QMouseEvent* event)
{
    POINT point = ViewP(event->position().toPoint());
    // While the light is being set, the pointer's place in the view steers the shading and nothing
    // else reacts to it.
    if (m_frame.IsLightShading() != FALSE) {
        m_frame.DoLightShade(point.x, point.y, width(), height());
        return;
    }
    const POINT last = m_lastPoint;
    m_lastPoint = point;
    const QRect image = ImageRect();
    switch (m_nDragging) {
    case 1:
        ClipToImage(point);
        m_start = point;
        break;
    case 2:
        // A section end is first clipped along its line. ClipToImage limits each axis by itself
        // and would bend the line: from (0, 0) towards (199, 99) in an image ending at 99, it
        // would give (99, 99).
        if (m_frame.GetCursorMode() == 3 && !image.isEmpty()) {
            // The live end is clipped to the visible image, its last pixel included.
            const RECT bound{image.left(), image.top(), image.right(), image.bottom()};
            image_coordinates::LineClipping(bound, m_start, point);
        }
        ClipToImage(point);
        m_end = point;
        break;
    case 3:
        ClipToImage(point);
        m_third = point;
        break;
    case 4: {
        const LONG dx = point.x - last.x;
        const LONG dy = point.y - last.y;
        POINT s{m_start.x + dx, m_start.y + dy}, e{m_end.x + dx, m_end.y + dy};
        // The step is taken only if both ends stay in the image. Clipping one end would change the
        // length and direction of the section.
        if (InImage(s) && InImage(e)) {
            m_start = s;
            m_end = e;
        }
        break;
    }
    case 5:
        // The moving corner is held within both the image and the visible view. The first corner
        // stays fixed, so the edges may be swapped until the release sorts them.
        m_rubber.right = std::clamp<LONG>(point.x, std::max(0, image.left()), std::min(width() - 1, image.right()));
        m_rubber.bottom = std::clamp<LONG>(point.y, std::max(0, image.top()), std::min(height() - 1, image.bottom()));
        break;
    case 6:
        if (m_nSelected >= 0) {
            RECT moved = m_regions[static_cast<size_t>(m_nSelected)].m_rect;
            moved.left += point.x - last.x;
            moved.right += point.x - last.x;
            moved.top += point.y - last.y;
            moved.bottom += point.y - last.y;
            // A step that would leave the image is dropped whole, so the region keeps its size.
            // Its normalized copy is changed with it, or the next resize would put the region
            // back.
            if (const fotrix::SPixMap* map = m_frame.GetPixMap(); map != nullptr && image_coordinates::IsInside(map->rcImage, moved)) {
                m_regions[static_cast<size_t>(m_nSelected)].m_rect = moved;
                m_normalizedRegions[static_cast<size_t>(m_nSelected)] = image_coordinates::PixelToNormalized(map->rcImage, moved);
            }
        }
        break;
    case 7: {
        // The wanted corner is stored first, then replaced by the one ScaleBarRect allows. Without
        // that, pulling past the left edge could store a negative x, which means the default
        // place.
        const QPoint corner = ViewQ(point) + m_scaleBarGrab;
        m_scaleBarCorner = {corner.x(), corner.y()};
        // Kept where it is drawn, inside the image.
        if (const QRect bar = ScaleBarRect(); !bar.isEmpty())
            m_scaleBarCorner = {bar.right(), bar.bottom()};
        break;
    }
    default:
        break;
    }
    // Only drags 1 to 4 move the cursor points. A region has updated its own normalized copy
    // above, and the rubber rectangle and the scale bar have none.
    if (m_nDragging >= 1 && m_nDragging <= 4) {
        StoreNormalized();
        UpdateMarkers();
    }
    setCursor(MouseCursor(point));
    // Comes after the points have moved, because it measures them and passes them to the panel
    // and, during a drag, to the section's graph.
    DisplayCursorModeStatus(point);
    if (m_nDragging != 0)
        UpdateDisplay();
}

// Picking comes first, then moving an object, then a drawing tool; the plain cross or arrow is
// left for the rest.
QCursor CImageView::MouseCursor(const POINT& point) const
{
    if (m_frame.IsPickMode() != FALSE)
        return ResourceCursor(kSelectionCursor, Qt::PointingHandCursor);
    // Moving what is drawn, or a drawing tool in hand: the floating-tool cursors.
    if (m_nDragging == 6 || m_nDragging == 7)
        return ResourceCursor(kMoveToolCursor, Qt::SizeAllCursor);
    if (m_nTool != kToolNone)
        return ResourceCursor(kDrawToolCursor, Qt::CrossCursor);
    return QCursor(InImage(point) ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CKyvView::mouseReleaseEvent(event);
        return;
    }
    const POINT point = ViewP(event->position().toPoint());
    const int dragging = m_nDragging;
    // Cleared at once but remembered in a local. The status call below reports to the panel, which
    // would otherwise still treat the line as being moved and update the section's graph again.
    m_nDragging = 0;
    if (dragging == 5) {
        const RECT rect = ViewNormalized(m_rubber);
        // A click without movement, or a rectangle with no width or height, makes no region.
        if (rect.right > rect.left && rect.bottom > rect.top)
            AddRegion(rect);
        // The plain rectangle tool serves for one rectangle; the include and exclude tools stay in
        // hand for more.
        if (m_nTool == kToolRectangle)
            SetTool(kToolNone);
    }
    // Start and end are equal when the press was not followed by a pull. In a horizontal or
    // vertical line mode such a click lays the full line through the point.
    if (m_frame.GetCursorMode() == 3 && m_start.x == m_end.x && m_start.y == m_end.y && m_nLineMode != kLineFree && InImage(point))
        SetSectionLines(point);
    if (m_frame.IsSelectionMode() != FALSE)
        m_frame.OnSelectedForOperation();
    DisplayCursorModeStatus(point);
    UpdateDisplay();
}

void CImageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_nTool == kToolNone && m_frame.IsPickMode() == FALSE)
        m_frame.ShowContextMenu(event->globalPos());
}

void CImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    CKyvView::mouseDoubleClickEvent(event);
}

void CImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_regions.size())) {
            // Both lists lose the same entry so that their indices still match, and nothing stays
            // selected. The key is taken even when no region is selected.
            m_regions.erase(m_regions.begin() + m_nSelected);
            m_normalizedRegions.erase(m_normalizedRegions.begin() + m_nSelected);
            m_nSelected = -1;
            UpdateDisplay();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_frame.OnEscape();
        return;
    }
    CKyvView::keyPressEvent(event);
}

void CImageView::focusInEvent(QFocusEvent* event)
{
    CKyvView::focusInEvent(event);
}

// ---- commands ----

void CImageView::CopyToClipboard()
{
    // Copies the image as last drawn, with its overlays. The draggable markers are child windows
    // and are not part of it. Each scale bar is added only if the frame has it open.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setImage(m_frame.WithScaleBars(m_memory, m_frame.GetAPIScaleBar() != nullptr, m_frame.GetColorScaleBar() != nullptr));
}

// Returns TRUE when the id belongs to the view, whether or not the command changed anything, and
// FALSE so that the caller can try elsewhere.
BOOL CImageView::OnCommand(UINT id)
{
    switch (id) {
    case ID_DRAW_CURSOR:
        SetTool(kToolNone);
        return TRUE;
    case ID_DRAW_RECTANGLE:
        SetTool(kToolRectangle);
        return TRUE;
    case ID_INCLUDE_REGIONS:
        SetTool(kToolInclude);
        return TRUE;
    case ID_EXCLUDE_REGIONS:
        SetTool(kToolExclude);
        return TRUE;
    case ID_ERASE_ALL_RECTANGLES:
        EraseAllRectangularRegion();
        return TRUE;
    case ID_SHOW_HIDE_RECT:
        m_bShowRegions = m_bShowRegions == FALSE ? TRUE : FALSE;
        UpdateDisplay();
        return TRUE;
    case ID_SCALE_BAR:
        SetScaleBar(m_bScaleBar == FALSE ? TRUE : FALSE);
        return TRUE;
    case ID_SHOW_TIP_TRACK:
        m_bTipTrack = m_bTipTrack == FALSE ? TRUE : FALSE;
        UpdateDisplay();
        return TRUE;
    case ID_EDIT_COPY:
        CopyToClipboard();
        return TRUE;
    case ID_SET_DEFAULT_SIZE:
        m_frame.SetDefaultSize();
        return TRUE;
    case ID_LOAD_IN_SCAN_AREA:
        m_frame.LoadImageInScanAreaWnd();
        return TRUE;
    case ID_SHOW_HISTORY_NOTIFICATIONS:
        OnShowHistoryNotifications();
        return TRUE;
    case ID_SHOW_HISTORY_PARAM_CHANGES:
        OnShowHistoryParamChanges();
        return TRUE;
    default:
        return FALSE;
    }
}

// No value means that the id is not one the view decides on, which differs from false, a known
// command that is switched off.
std::optional<bool> CImageView::CommandEnabled(UINT id) const
{
    // Light shading, selection and picking each claim the mouse for themselves, so drawing
    // commands are off meanwhile.
    const bool busy = m_frame.IsLightShading() != FALSE || m_frame.IsSelectionMode() != FALSE || m_frame.IsPickMode() != FALSE;
    switch (id) {
    case ID_DRAW_CURSOR:
    case ID_DRAW_RECTANGLE:
    case ID_ERASE_ALL_RECTANGLES:
        // The spectral view takes its spectra inside a rectangle drawn in it.
        return !busy && (m_frame.GetCursorMode() == 0 || m_frame.GetCursorMode() == 6);
    case ID_INCLUDE_REGIONS:
    case ID_EXCLUDE_REGIONS:
        return !busy && m_frame.GetCursorMode() == 0;
    case ID_SHOW_HIDE_RECT:
    case ID_SCALE_BAR:
    case ID_SHOW_TIP_TRACK:
    case ID_EDIT_COPY:
    case ID_SET_DEFAULT_SIZE:
    case ID_LOAD_IN_SCAN_AREA:
        return true;
    case ID_SHOW_HISTORY_NOTIFICATIONS:
    case ID_SHOW_HISTORY_PARAM_CHANGES:
        // The page is tested first because the history is asked of it.
        return m_frame.GetPage() != nullptr && m_frame.GetPage()->HasHistory() && m_frame.GetCursorMode() != 6;
    default:
        return std::nullopt;
    }
}

// As in CommandEnabled, no value means no answer from here. That covers the rectangle, include and
// exclude tools too; of the tools, just the plain cursor reports a check mark.
std::optional<bool> CImageView::CommandChecked(UINT id) const
{
    switch (id) {
    case ID_DRAW_CURSOR:
        return m_nTool == kToolNone;
    case ID_SHOW_HIDE_RECT:
        return m_bShowRegions != FALSE;
    case ID_SCALE_BAR:
        return m_bScaleBar != FALSE;
    case ID_SHOW_TIP_TRACK:
        return m_bTipTrack != FALSE;
    case ID_SHOW_HISTORY_NOTIFICATIONS:
        return m_bShowNotifications != FALSE;
    case ID_SHOW_HISTORY_PARAM_CHANGES:
        return m_bShowParameterChanges != FALSE;
    default:
        return std::nullopt;
    }
}
