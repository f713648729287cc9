// The analysis image window's analyses that open new windows, crop and zoom, and the lattice
// angle correction.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>

#include <QApplication>
#include <QGuiApplication>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/Image2D3DLink.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

using fotrix::CImageDisplayProcessor;

namespace image_frame_analysis {

constexpr double kDegree = std::numbers::pi / 180.0;
// Page source value that LatticePeriodUnit and the lattice correction test for. A page from this
// source gets the 1e-9 period unit, and the correction's question shows it inverted factors.
constexpr int kFourierSource = 6;

std::wstring AnalysisText(UINT id) { return CLoadString(id).GetResourceString(); }

// The wait cursor while an analysis runs.
class CAnalysisWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each construction must be matched by one
    // destruction. That is why copying is deleted: a copy would pop a cursor it never pushed.
    // Using the destructor also restores the cursor on early returns.
    CAnalysisWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CAnalysisWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CAnalysisWaitCursor(const CAnalysisWaitCursor&) = delete;
    CAnalysisWaitCursor& operator=(const CAnalysisWaitCursor&) = delete;
};

}  // namespace image_frame_analysis

using image_frame_analysis::AnalysisText;
using image_frame_analysis::CAnalysisWaitCursor;
using image_frame_analysis::kDegree;
using image_frame_analysis::kFourierSource;

void CImageMDIChildFrm::OpenNewPage(std::unique_ptr<CKyvPage> page)
{
    // Both tests must come before release() below. Without a page or a main frame the unique_ptr
    // still owns whatever it holds and frees it; once released, the page travels as a raw pointer
    // in the message and nothing here deletes it.
    if (!page || m_pOrqFrame == nullptr)
        return;
    // The main frame takes the page.
    SendPrivateMessage(m_pOrqFrame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()),
                       static_cast<LPARAM>(m_nPosition));
}

// ---- analyses ----

int CImageMDIChildFrm::PerformImageSlope(int direction)
{
    // Slope, FFT, histogram and average share one contract: 0 means no page or no result, 1 means
    // the result went to OpenNewPage. The 1 does not prove that a window appeared, because
    // OpenNewPage reports nothing back.
    if (!m_pPage)
        return 0;
    std::unique_ptr<CKyvPage> slope = fotrix::CAnalyze::SlopeOpen(m_pPage.get(), direction);
    if (!slope)
        return 0;
    OpenNewPage(std::move(slope));
    return 1;
}

int CImageMDIChildFrm::Perform2DFFT()
{
    if (!m_pPage)
        return 0;
    std::unique_ptr<CKyvPage> spectrum = fotrix::CAnalyze::ImagePowerFFT(m_pPage.get(), 0);
    if (!spectrum)
        return 0;
    OpenNewPage(std::move(spectrum));
    return 1;
}

int CImageMDIChildFrm::PerformHistogram(const RECT& rect, float binWidth)
{
    if (!m_pPage)
        return 0;
    CAnalysisWaitCursor wait;
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    RECT area = rect;
    // A rectangle that is empty in both directions stands for the whole page. Right and bottom are
    // inclusive, so a page 512 pixels wide gives 0 to 511.
    if (area.right <= area.left && area.bottom <= area.top)
        area = {0, 0, rc.width - 1, rc.height - 1};
    const float zScale = m_pPage->GetZScale();
    // Turns the bin width from z units into a whole number of data steps, at least 1. A width of
    // 2.0 with a z scale of 0.5 gives 4 steps; a width of 0.1 rounds to 0 and is raised to 1. A
    // zero scale would divide by zero, so it also falls back to 1.
    const int group = zScale != 0.0f ? std::max(1, static_cast<int>(std::lround(std::fabs(binWidth / zScale)))) : 1;
    std::unique_ptr<CLineDataPage> histogram =
        fotrix::CAnalyze::ImageHistogram(m_pPage.get(), GetCurrentData(), area.left, area.top, area.right, area.bottom, group);
    if (!histogram)
        return 0;
    // Holding Shift gives a plain graph without a link to this image. The newest window is noted
    // before the page is opened, so that the link can be tied to a window that this call brought
    // up and not to an older one.
    const bool linked = !IsShiftHeld();
    const QWidget* before = NewestWindow();
    OpenNewPage(std::move(histogram));
    if (linked) {
        auto* link = new CHistogramImageGraphLink;
        link->AddRef();
        // Holds the rounded step count, not the width that was asked for, so the link agrees with
        // the bins just computed.
        link->m_dZInterval = group;
        // How the window scales and smooths its values, named when the window is gone.
        link->m_nImageDataMode = m_sContrast.ScaleMode;
        link->m_nImageSmoothMode = m_sContrast.SmoothMode;
        link->m_nImageSmoothFlag = m_sContrast.SmoothFlag;
        link->m_nRectLeft = area.left;
        link->m_nRectTop = area.top;
        link->m_nRectRight = area.right;
        link->m_nRectBottom = area.bottom;
        HandLinkToNewestGraph(link, before);
    }
    return 1;
}

int CImageMDIChildFrm::PerformImageAverage(const std::array<int, 5>& values)
{
    if (!m_pPage)
        return 0;
    // The array holds left, top, right, bottom and then the mode, as RegionValues builds it, while
    // the analysis takes the mode first.
    std::unique_ptr<CLineDataPage> average =
        fotrix::CAnalyze::ImageAverage(m_pPage.get(), values[4], values[0], values[1], values[2], values[3]);
    if (!average)
        return 0;
    const bool linked = !IsShiftHeld();
    const QWidget* before = NewestWindow();
    OpenNewPage(std::move(average));
    if (linked) {
        namespace pd = fotrix::processdata;
        // The averaging preferences are read at this moment and stored in the link, next to the
        // rectangle and mode of this run.
        tagSProcessData preferences{};
        fotrix::CImageProcessPreference::GetProcessData(preferences);
        auto* link = new CXYAverageImageGraphLink(values[4]);
        link->AddRef();
        link->m_nRectLeft = values[0];
        link->m_nRectTop = values[1];
        link->m_nRectRight = values[2];
        link->m_nRectBottom = values[3];
        link->m_nAverageMode = pd::GetInt(preferences, pd::kAverageMode);
        link->m_nMinMaxRange = pd::GetInt(preferences, pd::kLocalHalfWidth);
        HandLinkToNewestGraph(link, before);
    }
    return 1;
}

std::wstring CImageMDIChildFrm::GetStatisticsText(const std::array<int, 5>& values) const
{
    // The text stays empty when there is no page, so callers can show or store the result without
    // a separate error case.
    std::wstring text;
    if (m_pPage)
        fotrix::CAnalyze::BoxStatistics(m_pPage.get(), values[4], values[0], values[1], values[2], values[3], text);
    return text;
}

int CImageMDIChildFrm::PerformImageStatistics(const std::array<int, 5>& values)
{
    if (!m_pPage)
        return 0;
    GetUserDialogs().MessageBox(this, GetStatisticsText(values), AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
    return 1;
}

int CImageMDIChildFrm::OnNewPlot()
{
    if (!m_pPage)
        return 0;
    std::unique_ptr<CKyvPage> copy(m_pPage->GetCopy(CKyvPage::kCopySameIdentity));
    // The window has to be noted before the copy is opened. If the newest window is still the same
    // afterwards, no new one came up and no link is made.
    const QWidget* before = NewestWindow();
    OpenNewPage(std::move(copy));
    // The new window follows this one's page from now on.
    auto* window = NewestWindow() != before ? dynamic_cast<CImageMDIChildFrm*>(NewestWindow()) : nullptr;
    // The cast gives null for a newest window of another kind, and this window must not follow
    // itself. One link object joins the two: it is given this window's page as a plain pointer
    // while m_pPage stays the owner, and both windows receive the same link.
    if (window != nullptr && window != this) {
        auto* link = new CImage2D3DLink;
        link->SetPage(m_pPage.get());
        AddImage2D3DLink(link);
        window->SetImage2D3DLink(link);
    }
    return 1;
}

// ---- crop and zoom ----

bool CImageMDIChildFrm::ViewRectToPage(const RECT& viewRect, RECT& page) const
{
    if (!m_pPixMap || !m_pPage)
        return false;
    const tagRECT_SIZE& image = m_pPixMap->rcImage;
    // The rectangle may have been dragged in either direction, so its corners are sorted before
    // they are cut to the displayed image. With an image at x 10 and 100 wide, a drag from 150
    // back to 50 gives left 50 and right 109, the last image column.
    LONG left = std::max<LONG>(std::min(viewRect.left, viewRect.right), image.x);
    LONG top = std::max<LONG>(std::min(viewRect.top, viewRect.bottom), image.y);
    LONG right = std::min<LONG>(std::max(viewRect.left, viewRect.right), image.x + image.width - 1);
    LONG bottom = std::min<LONG>(std::max(viewRect.top, viewRect.bottom), image.y + image.height - 1);
    // A region outside the image, or only one pixel wide or high after cutting, counts as empty.
    // The output rectangle is left untouched on every failure.
    if (right <= left || bottom <= top)
        return false;
    // Each call replaces its two arguments in place: view coordinates go in and page pixels come
    // out.
    if (ClientToImageCoordinate(left, top) == FALSE || ClientToImageCoordinate(right, bottom) == FALSE)
        return false;
    // The corners are sorted a second time because a rotated or flipped display can swap their
    // order in page pixels. The result has inclusive right and bottom edges, which the callers
    // count on.
    page = {std::max<LONG>(0, std::min(left, right)), std::max<LONG>(0, std::min(top, bottom)),
            std::max<LONG>(0, std::max(left, right)), std::max<LONG>(0, std::max(top, bottom))};
    return true;
}

int CImageMDIChildFrm::CropData(const RECT& viewRect)
{
    RECT area{};
    // The region is checked before BeginProcessing, so an empty one ends with a message and no
    // processing step has been started. Success also proves that m_pPage and m_pPixMap are set,
    // which the code below relies on.
    if (!ViewRectToPage(viewRect, area)) {
        GetUserDialogs().MessageBox(this, AnalysisText(IDS_CROP_EMPTY), AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!BeginProcessing())
        return 0;
    const BOOL resample = GetUserDialogs().MessageBox(this, L"Resample cropped images?", AnalysisText(IDS_CLOSE_CAPTION),
                                                      MB_YESNO | MB_ICONQUESTION) == IDYES
                              ? TRUE
                              : FALSE;
    fotrix::CProcess::CropImage(m_pPage.get(), area.left, area.top, area.right, area.bottom, resample);
    // A cropped API image is an ordinary image: its lines no longer match the sweep. The undo
    // copy keeps the record; the voltages are computed again if it comes back.
    if (auto* image = dynamic_cast<CImageDataPage*>(m_pPage.get()); image != nullptr && image->GetAPIImage() != 0) {
        // The bar goes first, while the page still has its API record. Clearing both the flag and
        // the record makes IsAPIImage false, and resetting m_bAPIComputed lets RefreshScaleBars
        // compute the voltages afresh if an API page returns.
        CloseAPIScaleDlg();
        image->SetAPIImage(0);
        image->m_pAPIInfo.reset();
        m_apiVoltages = {};
        m_bAPIComputed = FALSE;
    }
    // Both zooms were given in pixels of the page before the crop and would point at other data
    // now, so they are dropped before the page is shown again.
    m_bZoomPlot = FALSE;
    m_bZoomColors = FALSE;
    m_nZoomKind = 0;
    ShowProcessedPage();
    // The regions were drawn over the old picture. viewRect can refer to a rectangle inside the
    // view's own region list, as it does when OnAnalysisCommand calls this, so it must not be read
    // after this step.
    if (m_pView != nullptr)
        m_pView->EraseAllRectangularRegion();
    return 1;
}

int CImageMDIChildFrm::Zoom(int kind, const RECT& viewRect)
{
    RECT area{};
    if (kind != 1 && kind != 2)
        return 0;
    if (!ViewRectToPage(viewRect, area)) {
        GetUserDialogs().MessageBox(this, AnalysisText(kind == 1 ? IDS_ZOOM_PLOT_EMPTY : IDS_ZOOM_COLORS_EMPTY),
                                    AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The page rectangle has inclusive edges while tagRECT_SIZE stores a size, hence the added 1:
    // columns 10 to 19 become x 10 and width 10.
    const tagRECT_SIZE shown{static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right - area.left + 1),
                             static_cast<int>(area.bottom - area.top + 1)};
    // Kind 1 narrows the part of the page that is drawn; kind 2 leaves that alone and narrows the
    // area held in rcDataRange. The two have separate flags, so both can be active together.
    if (kind == 1) {
        m_pPixMap->rcData = shown;
        m_bZoomPlot = TRUE;
    } else {
        m_pPixMap->rcDataRange = shown;
        m_bZoomColors = TRUE;
    }
    m_nZoomKind = kind;
    RebuildImage();
    return 1;
}

void CImageMDIChildFrm::OnResetZoomPlot()
{
    if (!m_pPixMap || m_bZoomPlot == FALSE)
        return;
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    m_pPixMap->rcData = {0, 0, rc.width, rc.height};
    m_bZoomPlot = FALSE;
    // The kind is cleared only when the colour zoom is off too, since the two zooms are reset
    // independently.
    if (m_bZoomColors == FALSE)
        m_nZoomKind = 0;
    RebuildImage();
}

void CImageMDIChildFrm::OnResetZoomColors()
{
    if (!m_pPixMap || m_bZoomColors == FALSE)
        return;
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    m_pPixMap->rcDataRange = {0, 0, rc.width, rc.height};
    m_bZoomColors = FALSE;
    if (m_bZoomPlot == FALSE)
        m_nZoomKind = 0;
    RebuildImage();
}

// ---- the lattice ----

bool CImageMDIChildFrm::GetLatticePoints(std::array<SPagePoint, 3>& points) const
{
    // Stored points take precedence over those in the view. They are copied as they are, so they
    // must already be in page pixels like the ones converted below.
    if (m_bLatticePoints != FALSE) {
        points = m_latticePoints;
        return true;
    }
    // Without stored points, the three come from the view, and only while cursor mode 4 is active
    // there. The start point is the common origin; the end and third points are the tips of the
    // two lattice vectors.
    if (m_nCursorMode != 4 || m_pView == nullptr || m_pView->IsCursorModeActive() == FALSE)
        return false;
    const POINT view[3] = {m_pView->GetStartPoint(), m_pView->GetEndPoint(), m_pView->GetThirdPoint()};
    for (int i = 0; i < 3; ++i) {
        LONG x = view[i].x;
        LONG y = view[i].y;
        // A failure here can leave the array partly filled, so callers must not use the points
        // when the result is false.
        if (ClientToImageCoordinate(x, y) == FALSE)
            return false;
        points[static_cast<size_t>(i)] = {static_cast<float>(x), static_cast<float>(y)};
    }
    return true;
}

int CImageMDIChildFrm::CorrectAnglePlot(float period1, float period2, float angle)
{
    // The result is 1 only after the user accepted a correction and the scales were written. A
    // refusal, a message or a declined question gives 0, and the image is then not redrawn.
    const int changed = SetAngleLatticeCorrectValues(period1, period2, angle, 1);
    if (changed != 0) {
        m_bContrastChanged = FALSE;
        UpdatePage();
        ShowProcessedPage();
    }
    return changed;
}

int CImageMDIChildFrm::SetAngleLatticeCorrectValues(float period1, float period2, float angle, int apply)
{
    // With apply at 0 the values are only passed to the lattice panel, if there is one. The page
    // is not touched, and the 0 returned means that no scale changed.
    if (apply == 0) {
        if (CCursorModeFormView* panels = GetCursorModeFormView())
            panels->GetAngleLatticeDlgPtr()->SetAngleLatticeCorrectValues(period1, period2, angle);
        return 0;
    }
    if (!m_pPage)
        return 0;
    const auto tell = [this](UINT id) {
        GetUserDialogs().MessageBox(this, AnalysisText(id), AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
        return 0;
    };
    std::array<SPagePoint, 3> p;
    if (!GetLatticePoints(p))
        return tell(IDS_NO_POINTS);
    const double sx = m_pPage->GetXScale();
    const double sy = m_pPage->GetYScale();
    if (std::fabs(angle) < 1.0f || period1 < std::fabs(sx) || period2 < std::fabs(sx))
        return tell(IDS_ANGLE_REFUSED);
    const bool fourier = static_cast<int>(m_pPage->GetSource()) == kFourierSource;
    // The measured vectors in metres.
    const double u = LatticePeriodUnit();
    // Only the X and Y scales enter here, not the present XY scale. The skew found below therefore
    // replaces the old one instead of being added to it.
    const double ax = (p[1].x - p[0].x) * sx;
    const double ay = (p[1].y - p[0].y) * sy;
    const double bx = (p[2].x - p[0].x) * sx;
    const double by = (p[2].y - p[0].y) * sy;
    const double pl = u * period1;
    const double ql = u * period2;
    // Looks for the symmetric matrix G that gives the measured vectors a and b their true lengths
    // and angle: aGa = pl², bGb = ql² and aGb = pl·ql·cos(angle). The unknowns are g11, g12 and
    // g22, in that order, with one row for each equation.
    double rows[3][3] = {{ax * ax, 2 * ax * ay, ay * ay}, {bx * bx, 2 * bx * by, by * by}, {ax * bx, ax * by + ay * bx, ay * by}};
    double* matrix[3] = {rows[0], rows[1], rows[2]};
    double solution[3] = {pl * pl, ql * ql, std::cos(angle * kDegree) * pl * ql};
    int index[3] = {};
    double parity = 0.0;
    // Both routines work in place: the matrix is overwritten, and the solution array goes in as
    // the right-hand side and comes out as G. If the three points lie on one line, the rows depend
    // on each other and there is no unique solution.
    if (fotrix::CProcess::LUDecompose(matrix, 3, index, parity) != 0 || fotrix::CProcess::LUBacksub(matrix, 3, index, solution) != 0)
        return tell(IDS_NO_CORRECTION);
    // Splits G into an upper triangular correction with x' = fx·x + k·y and y' = fy·y, so fx² =
    // g11, fx·k = g12 and k² + fy² = g22. For measured unit vectors along x and y and a true angle
    // of 60° with periods 1 and 1, G is 1, 0.5, 1; this gives fx 1, k 0.5, fy 0.866 and a skew of
    // 30°.
    const double fx = solution[0] > 0.0 ? std::sqrt(solution[0]) : 0.0;
    const double k = fx != 0.0 ? solution[1] / fx : 0.0;
    const double rest = solution[2] - k * k;
    const double fy = rest > 0.0 ? std::sqrt(rest) : 0.0;
    const auto inBounds = [](double f) { return std::isfinite(f) && std::fabs(f) >= 0.01 && std::fabs(f) <= 100.0; };
    // A negative root was turned into 0 above and fails the lower bound here. fy is tested before
    // it divides k, so the order of the conditions matters. The ratio limit of 10 allows skews up
    // to about 84°.
    if (!inBounds(fx) || !inBounds(fy) || std::fabs(k / fy) > 10.0)
        return tell(IDS_NO_CORRECTION);
    const double skew = std::atan(k / fy) / kDegree;
    // The old skew uses the ratio of XY scale to Y scale. It is comparable with the new one,
    // because the values written below have the ratio sy·k to sy·fy, which is k / fy.
    const double oldSkew = sy != 0.0 ? std::atan(m_pPage->GetXYscale() / sy) / kDegree : 0.0;
    // For the Fourier source the factors are shown as reciprocals and the skews with the opposite
    // sign. This affects the wording only; the scales written below are the same in both cases.
    const std::wstring question =
        platform::Format(L"X scale times axis %.3f, Y scale times %.3f, skew %.1f\u00B0 (was %.1f\u00B0)", fourier ? 1.0 / fx : fx,
                         fourier ? 1.0 / fy : fy, fourier ? -skew : skew, fourier ? -oldSkew : oldSkew) +
        AnalysisText(IDS_APPLY_CORRECTION);
    if (GetUserDialogs().MessageBox(this, question, AnalysisText(IDS_DATA_FILE_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    // All three values are built from the scales read at the start, so no setter works with a
    // number that another has just changed.
    m_pPage->SetXYscale(static_cast<float>(sy * k));
    m_pPage->SetXScale(static_cast<float>(sx * fx));
    m_pPage->SetYScale(static_cast<float>(sy * fy));
    return 1;
}

double CImageMDIChildFrm::LatticePeriodUnit() const
{
    // Multiplier that brings an entered period to the scale of the measured vectors. With 1e-10, a
    // period of 5 becomes 5e-10. The same factor is returned when there is no page.
    return m_pPage && static_cast<int>(m_pPage->GetSource()) == kFourierSource ? 1e-9 : 1e-10;
}

CImageMDIChildFrm::SLatticeGrid CImageMDIChildFrm::CalculateLatticePeriods(int count1, int count2, int /*option*/) const
{
    SLatticeGrid grid;
    std::array<SPagePoint, 3> p;
    // Counts of zero or less are turned away before they can divide; the caller then gets the grid
    // in its default state.
    if (!m_pPage || count1 <= 0 || count2 <= 0 || !GetLatticePoints(p))
        return grid;
    grid.x0 = p[0].x;
    grid.y0 = p[0].y;
    // The marked distance covers several periods, so it is divided by their number. An origin at x
    // 100 and a tip at x 180 with a count of 4 give a step of 20 pixels.
    grid.ux = (p[1].x - p[0].x) / static_cast<float>(count1);
    grid.uy = (p[1].y - p[0].y) / static_cast<float>(count1);
    grid.vx = (p[2].x - p[0].x) / static_cast<float>(count2);
    grid.vy = (p[2].y - p[0].y) / static_cast<float>(count2);
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    // Steps enough to cross the image along each vector; only non-zero components count.
    const auto steps = [&rc](float x, float y) {
        // The larger quotient wins, so a slanted vector gets enough steps for its smaller
        // component as well. On a 512 by 512 page a step of (20, 0) gives 25, cut from 25.6, while
        // (20, 1) gives 512. A vector of zero length gives 0.
        float n = 0.0f;
        if (x != 0.0f)
            n = std::max(n, std::fabs(static_cast<float>(rc.width) / x));
        if (y != 0.0f)
            n = std::max(n, std::fabs(static_cast<float>(rc.height) / y));
        return static_cast<int>(n);
    };
    grid.countU = steps(grid.ux, grid.uy);
    grid.countV = steps(grid.vx, grid.vy);
    return grid;
}

BOOL CImageMDIChildFrm::DrawLatticePeriods(int count1, int count2, COLORREF colour)
{
    std::array<SPagePoint, 3> p;
    if (!m_pPage || m_pView == nullptr)
        return FALSE;
    // Tested here first so that the user is told when points are lacking; CalculateLatticePeriods
    // fetches them again and would just return a default grid.
    if (!GetLatticePoints(p)) {
        GetUserDialogs().MessageBox(this, AnalysisText(IDS_NO_POINTS), AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    const SLatticeGrid grid = CalculateLatticePeriods(count1, count2, 0);
    m_pView->CalculateGridPoints(grid.countU, grid.countV, grid.x0, grid.y0, grid.ux, grid.uy, grid.vx, grid.vy, colour);
    return TRUE;
}

// ---- the commands ----

namespace image_frame_analysis {

// The selected region, else the last one; null without regions.
const CKyvRectangle* ChosenRegion(const CImageView& view)
{
    const auto& regions = view.GetRegions();
    if (regions.empty())
        return nullptr;
    const int selected = view.GetSelectedRegion();
    // The pointer leads into the view's own list, so it must not be kept across a change to the
    // regions.
    return selected >= 0 && selected < static_cast<int>(regions.size()) ? &regions[static_cast<size_t>(selected)] : &regions.back();
}

}  // namespace image_frame_analysis

std::array<int, 5> CImageMDIChildFrm::RegionValues(int mode) const
{
    // The selected region, else the last, in page pixels; else the whole page.
    RECT area{};
    tagRECT_SIZE rc{};
    if (m_pPage)
        m_pPage->GetPageRect(rc);
    const CKyvRectangle* region = m_pView != nullptr ? image_frame_analysis::ChosenRegion(*m_pView) : nullptr;
    // A region that misses the image, or is too thin once cut to it, is treated like no region and
    // gives the whole page.
    if (region == nullptr || !ViewRectToPage(region->m_rect, area))
        area = {0, 0, rc.width - 1, rc.height - 1};
    return {static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right), static_cast<int>(area.bottom), mode};
}

BOOL CImageMDIChildFrm::OnAnalysisCommand(UINT id)
{
    switch (id) {
    case ID_NEW_PLOT:
        OnNewPlot();
        return TRUE;
    case ID_RESET_ZOOM_PLOT:
        OnResetZoomPlot();
        return TRUE;
    case ID_RESET_ZOOM_COLORS:
        OnResetZoomColors();
        return TRUE;
    case ID_IMAGE_CORRELATE:
        OnImageCorrelate();
        return TRUE;
    default:
        break;
    }
    // The paired ids run the same action. Ids that match none of these groups go on to
    // OnFileCommand, whose answer is returned.
    const bool crop = id == ID_CROP || id == ID_CROP_2;
    const bool zoomPlot = id == ID_ZOOM_PLOT || id == ID_ZOOM_PLOT_2;
    const bool zoomColors = id == ID_ZOOM_COLORS || id == ID_ZOOM_COLORS_2;
    const bool regionAnalysis = id == ID_STATISTICS;
    if (!crop && !zoomPlot && !zoomColors && !regionAnalysis)
        return OnFileCommand(id);
    const CKyvRectangle* region = m_pView != nullptr ? image_frame_analysis::ChosenRegion(*m_pView) : nullptr;
    // TRUE means that the command was dealt with, not that it succeeded: telling the user that a
    // region is lacking counts as dealing with it.
    if (region == nullptr && (crop || zoomPlot || zoomColors || id == ID_STATISTICS)) {
        GetUserDialogs().MessageBox(this, AnalysisText(IDS_NO_REGION), AnalysisText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    if (crop) {
        CropData(region->m_rect);
        return TRUE;
    }
    if (zoomPlot || zoomColors) {
        Zoom(zoomPlot ? 1 : 2, region->m_rect);
        return TRUE;
    }
    PerformImageStatistics(RegionValues(0));
    return TRUE;
}

std::optional<bool> CImageMDIChildFrm::AnalysisCommandEnabled(UINT id) const
{
    // Light shading, selection mode and pick mode each block the commands that depend on ready.
    const bool busy = m_bLightShading != FALSE || IsSelectionMode() != FALSE || m_bPickMode != FALSE;
    const bool ready = m_pPage != nullptr && !busy;
    switch (id) {
    case ID_SLOPE_X:
    case ID_SLOPE_Y:
    case ID_GRADIENT:
    case ID_FFT_2D:
    case ID_NEW_PLOT:
    case ID_HISTOGRAM:
    case ID_X_AVERAGE:
    case ID_Y_AVERAGE:
        // These results open in a window of their own, and OpenNewPage does nothing without the
        // main frame, so the commands are off without it.
        return ready && m_pOrqFrame != nullptr;
    case ID_STATISTICS:
        return ready && m_pView != nullptr && !m_pView->GetRegions().empty();
    case ID_IMAGE_CORRELATE:
        return ready && m_pOrqFrame != nullptr && m_pView != nullptr && !m_pView->GetRegions().empty();
    case ID_CROP:
    case ID_CROP_2:
        return ready && m_bRawData == FALSE && m_pView != nullptr && !m_pView->GetRegions().empty();
    case ID_ZOOM_PLOT:
    case ID_ZOOM_PLOT_2:
    case ID_ZOOM_COLORS:
    case ID_ZOOM_COLORS_2:
        return ready && m_pView != nullptr && !m_pView->GetRegions().empty();
    case ID_RESET_ZOOM_PLOT:
        // The resets depend only on their own zoom flag, so a zoom can be undone even while one of
        // the blocking modes is on.
        return m_bZoomPlot != FALSE;
    case ID_RESET_ZOOM_COLORS:
        return m_bZoomColors != FALSE;
    default:
        return FileCommandEnabled(id);
    }
}

std::optional<bool> CImageMDIChildFrm::AnalysisCommandChecked(UINT id) const
{
    return FileCommandChecked(id);
}
