// The analysis image window's spectral view: the spectra of the image's spectroscopy grid taken at
// the marked point or inside the chosen region, opened in a graph that follows the image, and the
// positions of the spectra shown on the image.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "fotrix/Analyze.h"
#include "fotrix/SpectraSelection.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"

namespace image_frame_spectra {

// The spectroscopy sources that store a position for each spectrum.
constexpr int kPositionedSource = 16;
constexpr int kPositionedSweepSource = 37;
constexpr const wchar_t* kNoMemory = L"Memory allocation for Spectral data failed";

std::wstring SpectraText(UINT id) { return CLoadString(id).GetResourceString(); }

void TellSpectra(CImageMDIChildFrm& window, const std::wstring& text)
{
    GetUserDialogs().MessageBox(&window, text, SpectraText(CImageMDIChildFrm::IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Copying is deleted
// because a copy's destructor would restore a second time.
class CSpectraWaitCursor {
public:
    CSpectraWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CSpectraWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CSpectraWaitCursor(const CSpectraWaitCursor&) = delete;
    CSpectraWaitCursor& operator=(const CSpectraWaitCursor&) = delete;
};

// The selected region, else the last one; null without regions.
const CKyvRectangle* SpectraRegion(const CImageView& view)
{
    const auto& regions = view.GetRegions();
    if (regions.empty())
        return nullptr;
    const int selected = view.GetSelectedRegion();
    return selected >= 0 && selected < static_cast<int>(regions.size()) ? &regions[static_cast<size_t>(selected)] : &regions.back();
}

}  // namespace image_frame_spectra

// Returns the number of spectra pages opened in the graph, or 0 when nothing was opened. A point
// comes from the view's marked start point and a region from SpectraRegion; both are turned into
// page pixels before the spectra are taken.
int CImageMDIChildFrm::CreateSpectraPage(int kind)
{
    using namespace image_frame_spectra;
    if (!m_pPage || m_pView == nullptr || m_pOrqFrame == nullptr)
        return 0;
    const bool byPoint = kind == kSpectraByPoint;
    RECT area{};
    if (byPoint) {
        if (m_pView->IsCursorModeActive() == FALSE) {
            TellSpectra(*this, SpectraText(IDS_SPECTRA_NO_POINT));
            return 0;
        }
        const POINT marked = m_pView->GetStartPoint();
        LONG x = marked.x;
        LONG y = marked.y;
        ClientToImageCoordinate(x, y);
        // A mark left of or above the image converts to negative pixels, which are raised to 0:
        // (-3, 12) becomes (0, 12). The area of a point has no extent, so right and bottom repeat
        // left and top.
        area = {std::max<LONG>(0, x), std::max<LONG>(0, y), 0, 0};
        area.right = area.left;
        area.bottom = area.top;
    } else {
        const CKyvRectangle* region = SpectraRegion(*m_pView);
        if (region == nullptr || !ViewRectToPage(region->m_rect, area)) {
            TellSpectra(*this, SpectraText(IDS_SPECTRA_NO_RECTANGLE));
            return 0;
        }
    }
    // Copies apart from the area, because the calculation can move them to the grid point it used.
    // The area keeps the position asked for, and the two are compared at the end to decide whether
    // the mark must move.
    int x1 = static_cast<int>(area.left);
    int y1 = static_cast<int>(area.top);
    fotrix::CAnalyze analyze;
    int result = 0;
    {
        // The inner block ends the wait cursor before any of the message boxes below can open.
        CSpectraWaitCursor wait;
        result = analyze.CalcSpectra(m_pPage.get(), byPoint ? 0 : 1, x1, y1, static_cast<int>(area.right), static_cast<int>(area.bottom));
    }
    // Tested before the general failure below, so that a memory failure gets its own message and
    // not the one for no spectra.
    if (result == fotrix::kSpectraUnreadable) {
        TellSpectra(*this, kNoMemory);
        return 0;
    }
    std::vector<CKyvPage*> pages;
    std::vector<int> flags;
    for (const fotrix::tagSSpectraViewCM& view : analyze.m_vSpectraView) {
        if (!view.pPage)
            continue;
        // These are borrowed pointers: the views in analyze own the pages, so analyze has to live
        // until the graph has been opened.
        pages.push_back(view.pPage.get());
        // The graph shows the selected spectra of the first page.
        if (flags.empty() && view.pSelected)
            flags.assign(view.pSelected.get(), view.pSelected.get() + std::max(0, view.nSelectedCount));
    }
    if (result != 1 || pages.empty()) {
        TellSpectra(*this, SpectraText(IDS_SPECTRA_NONE));
        return 0;
    }
    // Read before the graph opens, since afterwards the newest window can be the graph itself.
    // HandLinkToNewestGraph needs the earlier window to compare with.
    const QWidget* before = NewestWindow();
    // The graph keeps copies; the selection's pages go with it.
    if (m_pOrqFrame->OpenGraphPages(pages, {}, flags) == FALSE)
        return 0;
    // The link's rectangle keeps the area asked for, while its point holds the position the
    // spectra were taken at. With a mark at (40, 40) and spectra taken at (42, 38), the rectangle
    // starts at (40, 40) and the point is (42, 38). For a region the point is the area's left top
    // corner.
    auto* link = new CSpectralViewImageGraphLink;
    link->AddRef();
    link->m_nMode = byPoint ? CSpectralViewImageGraphLink::kPoint : CSpectralViewImageGraphLink::kRegion;
    link->m_nRectLeft = static_cast<int>(area.left);
    link->m_nRectTop = static_cast<int>(area.top);
    link->m_nRectRight = static_cast<int>(area.right);
    link->m_nRectBottom = static_cast<int>(area.bottom);
    link->m_fPointX = static_cast<float>(byPoint ? x1 : area.left);
    link->m_fPointY = static_cast<float>(byPoint ? y1 : area.top);
    HandLinkToNewestGraph(link, before);
    // The spectra were taken at the nearest grid point: the mark goes there.
    if (byPoint && (x1 != area.left || y1 != area.top))
        m_pView->SetMarkedPoint(x1, y1);
    return static_cast<int>(pages.size());
}

// Loads the spectral page just to learn whether there is one and drops it on return. A negative
// answer has already been told to the user in a message box, so a caller need not report it again.
bool CImageMDIChildFrm::HasSpectralPage()
{
    using namespace image_frame_spectra;
    std::unique_ptr<CKyvPage> spectral;
    const int loaded = m_pPage ? fotrix::LoadSpectralPage(m_pPage.get(), spectral, 0) : fotrix::kSpectraNone;
    if (loaded == fotrix::kSpectraUnreadable)
        TellSpectra(*this, kNoMemory);
    else if (!spectral)
        TellSpectra(*this, SpectraText(IDS_SPECTRA_FAILED));
    return spectral != nullptr;
}

// The old positions are cleared first, so hiding the grid and every failure after that leave the
// image without any. The new points are added without redrawing and shown by the one UpdateDisplay
// at the end.
BOOL CImageMDIChildFrm::DrawSpectralGrid(BOOL show)
{
    using namespace image_frame_spectra;
    if (m_pView == nullptr)
        return FALSE;
    m_pView->ClearSpectralGrid();
    if (show == FALSE)
        return TRUE;
    if (!m_pPage)
        return FALSE;
    std::unique_ptr<CKyvPage> spectral;
    if (fotrix::LoadSpectralPage(m_pPage.get(), spectral, 0) == fotrix::kSpectraUnreadable) {
        TellSpectra(*this, kNoMemory);
        return FALSE;
    }
    if (!spectral) {
        TellSpectra(*this, SpectraText(IDS_SPECTRA_NO_GRID));
        return FALSE;
    }
    const auto* spectra = dynamic_cast<const CSpectraPage*>(spectral.get());
    const int source = spectral->GetSource();
    // A negative count is taken as 0. Both coordinate arrays must hold at least this many values,
    // or the loop below would read past their ends.
    const auto count = static_cast<size_t>(spectra != nullptr ? std::max(0, spectra->GetSpectraCount()) : 0);
    if (spectra == nullptr || (source != kPositionedSource && source != kPositionedSweepSource) || count == 0 ||
        spectra->m_pXCoords.size() < count || spectra->m_pYCoords.size() < count) {
        TellSpectra(*this, SpectraText(IDS_SPECTRA_NO_POSITIONS));
        return FALSE;
    }
    for (size_t i = 0; i < count; ++i) {
        const float x = spectra->m_pXCoords[i];
        const float y = spectra->m_pYCoords[i];
        // Physical positions become pixels one axis at a time, the last argument of PhysToPixel
        // being 0 for x and 1 for y. The view rounds grid points down when it draws them, so pixel
        // 12, stored as 12.5, is drawn at 12.
        if (spectra->GetOldCoords() != 0) {
            // Older files hold page pixels.
            m_pView->AddSpectralGridPoint(x, y);
        } else {
            // The centre of the pixel the position falls on.
            m_pView->AddSpectralGridPoint(static_cast<float>(fotrix::CAnalyze::PhysToPixel(m_pPage.get(), x, y, 0)) + 0.5f,
                                          static_cast<float>(fotrix::CAnalyze::PhysToPixel(m_pPage.get(), x, y, 1)) + 0.5f);
        }
    }
    m_pView->UpdateDisplay();
    return TRUE;
}
