/*
 * Holds one image page in a child window: it draws the page through a pixel map, lays out the
 * image, the three Fourier panes and the cursor panel, and answers the main frame's messages.
 * InitializeDisplay takes the page and builds map, colours and picture; later changes to contrast,
 * colours or angle go into members first and reach the screen through RebuildImage. The pixel map
 * points at the page and the Fourier panes at the Fourier state, so whatever points must go before
 * what it points at. The page's parameters and colours are recorded at the start and compared on
 * closing to decide whether to ask for saving. Square sizing stays off until OnInitialUpdateFrame
 * has given the window its first size.
 */
#include "orvane/analysis/ImageMDIChildFrm.h"

#include <algorithm>
#include <filesystem>
#include <cmath>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>
#include <QLayout>
#include <QSplitter>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <QTimer>

#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "fotrix/Process.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeFourierTabDlg.h"
#include "orvane/analysis/ImageFourierPageView.h"
#include "orvane/analysis/ImageFourierPowerPageView.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/SplitterWndEx.h"
#include "orvane/foundation/LoadImageInScanAreaData.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/OrqWrapper.h"
#include "platform/DesktopBus.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace image_frame {

using fotrix::CImageDisplayProcessor;

// Colours of the image; the last entry of the table is the background around it.
constexpr int kImageColors = 255;
// The image itself uses indices 0 to 254, so this entry can be white without changing an image
// colour.
constexpr int kBackground = 255;

std::wstring FrameText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

std::wstring FrameTrimmed(std::wstring text)
{
    // For text of white space alone nothing is found and the whole string is erased; the second
    // search then finds nothing either and an empty string is returned.
    const auto last = text.find_last_not_of(L" \t\r\n");
    text.erase(last == std::wstring::npos ? 0 : last + 1);
    const auto first = text.find_first_not_of(L" \t\r\n");
    return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

// The page's drift state: 0 none, 1 drift distance, 2 distance and rate; kept in the first value
// of the page's drift entry, the distances and rates in the next four.
int FrameDriftState(const CKyvPage* page)
{
    const auto* image = dynamic_cast<const CImageDataPage*>(page);
    if (image == nullptr)
        return 0;
    // Thresholds are used because the state is stored as a float: 1.5 counts as 1, and anything
    // from 2 up as 2.
    const float state = image->m_sImageDrift.fValues[0];
    return state >= 2.0f ? 2 : (state >= 1.0f ? 1 : 0);
}

bool FrameIsApiImage(const CKyvPage* page)
{
    const auto* image = dynamic_cast<const CImageDataPage*>(page);
    return image != nullptr && image->GetAPIImage() != 0;
}

}  // namespace image_frame

using namespace image_frame;

// The panes must exist before the menu and the status bar are made. The first sizing waits for a
// message posted to the event loop, because the window is not yet in the MDI area here.
CImageMDIChildFrm::CImageMDIChildFrm(COrqMDIFrameWnd* orqFrame, QWidget* parent)
    : COrvaneImageMDIChildWnd(parent), m_pOrqFrame(orqFrame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_pInnerWindow = new QMainWindow;
    // A QMainWindow is a top-level window by default; this flag turns it into an ordinary child
    // that can carry the splitter and the status bar inside the MDI window.
    m_pInnerWindow->setWindowFlags(Qt::Widget);
    setWidget(m_pInnerWindow);
    OnCreateClient();
    CreateMenu();
    CreateStatusBar();
    COrvaneDlg::GetInstance()->RegisterWindowHandle(this);
    COrvaneDlg::GetInstance()->RegisterOrq2DImageWindowHandle(this);
    m_strWindowGuid = platform::GuidToString(platform::NewGuid());
    m_strCursorModeName = FrameText(IDS_MODE_NONE);
    m_strActiveView = FrameText(IDS_VIEW_IMAGE);
    // The active view follows the focus among the panes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application, so focus changes outside this window are
        // ignored and the active view name stays as it was.
        if (now != nullptr && isAncestorOf(now))
            RefreshSplitter(now);
    });
    // Runs after the caller's code has returned to the event loop. With this as the context
    // object, Qt drops the call if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { SendPrivateMessage(this, WM_INITIAL_UPDATE, 0, 0); });
}

CImageMDIChildFrm::~CImageMDIChildFrm()
{
    // closeEvent gives up the same registrations, but a window can be destroyed without having
    // been closed, so it is done here as well.
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
    COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(this);
    // Viewers opened from here stay open but no longer hand pages to this window.
    if (m_pHistory)
        m_pHistory->ResetInterfacePtr();
    ReleaseAllImageGraphLink();
    // The sheet keeps a pointer to this window and must be told to let go.
    if (m_pManipBar != nullptr)
        m_pManipBar->GetSheet()->SetImageWnd(nullptr);
    // The Fourier panes' maps point at the state's pages, the state at the page.
    for (QWidget* pane : m_fourierPanes)
        if (pane != nullptr)
            static_cast<CImageFourierPageView*>(pane)->DrawImage(nullptr, 0);
    // Goes after the panes have dropped its pages and before the pixel map and the page, since
    // each of these may be pointed at by the one before it.
    m_pFourierState.reset();
    // The map points at the page: it goes first.
    if (m_pPixMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pPixMap));
}

// ---- layout ----

void CImageMDIChildFrm::OnCreateClient()
{
    // The outer splitter holds the image area and the panel side by side. The inner one is a grid
    // of two by two: image top left, power spectrum top right, inverse image bottom left, filtered
    // spectrum bottom right.
    m_pOuter = new CSplitterWndEx;
    m_pOuter->CreateStatic(1, 2);
    m_pInner = new CSplitterWndEx;
    m_pInner->CreateStatic(2, 2);
    m_pView = new CImageView(*this);
    m_pView->resize(kPaneWidth, kPaneHeight);
    m_pInner->SetPane(0, 0, m_pView);
    // The power spectrum, the filtered spectrum and the inverse image of the Fourier view.
    m_fourierPanes[0] = new CImageFourierPowerPageView(*this);
    // The numbers 4 and 5 are the view numbers RefreshSplitter reports for these panes and also
    // select the page of the Fourier state; the power spectrum pane gives itself 3.
    m_fourierPanes[1] = new CImageFourierPageView(*this, 4);
    m_fourierPanes[2] = new CImageFourierPageView(*this, 5);
    for (QWidget* pane : m_fourierPanes)
        pane->resize(kPaneWidth, kPaneHeight);
    m_pInner->SetPane(0, 1, m_fourierPanes[0]);
    m_pInner->SetPane(1, 1, m_fourierPanes[1]);
    m_pInner->SetPane(1, 0, m_fourierPanes[2]);
    m_pPanel = new CCursorModeFormView(*this);
    m_pPanel->resize(kPanelWidth, kPaneHeight);
    // ShowPanelColumn raises the minimum while the panel is visible and returns it to 0 before
    // hiding it.
    m_pPanel->setMinimumWidth(0);
    // A click in the panel makes it the active view, as one in the image does.
    m_pPanel->setFocusPolicy(Qt::ClickFocus);
    m_pOuter->SetPane(0, 0, m_pInner);
    m_pOuter->SetPane(0, 1, m_pPanel);
    m_pInnerWindow->setCentralWidget(m_pOuter);
    // Growth goes to the image column; the panel keeps its width.
    if (auto* row = qobject_cast<QSplitter*>(m_pOuter->widget(0))) {
        row->setStretchFactor(0, 1);
        row->setStretchFactor(1, 0);
    }
    // A new window shows the image alone; the other panes exist from the start and are merely
    // hidden, so code that uses them need not create them.
    m_pInner->HideColumn(1);
    m_pInner->HideRow(1);
    m_pOuter->HideColumn(1);
}

void CImageMDIChildFrm::CreateStatusBar()
{
    m_pStatusBar = new CCustomStatusBar(m_pInnerWindow);
    SetControlId(m_pStatusBar, static_cast<int>(ID_STATUS_BAR));
    m_pInnerWindow->setStatusBar(m_pStatusBar);
    // These four serve until a page is known; SetIndicatorsForPage then sets the full list, which
    // depends on the page.
    static constexpr UINT kFour[] = {ID_INDICATOR_SCAN_SIZE, ID_INDICATOR_CURSOR_MODE, ID_INDICATOR_MOUSE,
                                     ID_INDICATOR_ACTIVE_VIEW};
    m_pStatusBar->SetIndicators(kFour);
}

void CImageMDIChildFrm::SetIndicatorsForPage()
{
    std::vector<UINT> ids = {ID_INDICATOR_SCAN_SIZE, ID_INDICATOR_CURSOR_MODE, ID_INDICATOR_MOUSE, ID_INDICATOR_ACTIVE_VIEW};
    // The drift panes come in steps: state 1 adds the two distances, state 2 the two rates as
    // well. An API image in state 2 thus has nine panes.
    const int drift = FrameDriftState(m_pPage.get());
    if (drift >= 1) {
        ids.push_back(ID_INDICATOR_DRIFT_X);
        ids.push_back(ID_INDICATOR_DRIFT_Y);
    }
    if (drift >= 2) {
        ids.push_back(ID_INDICATOR_RATE_X);
        ids.push_back(ID_INDICATOR_RATE_Y);
    }
    if (FrameIsApiImage(m_pPage.get()))
        ids.push_back(ID_INDICATOR_API);
    m_pStatusBar->SetIndicators(ids);
    // The user's stored pane layout is applied after the panes exist, and the texts are filled in
    // last because they may widen a pane.
    CAppPrefPersistence::GetInstance().GetOrqFramePref().m_ImageWndPref.GetCustomSB().SetToControl(*m_pStatusBar);
    UpdateStatusPanes();
}

void CImageMDIChildFrm::SetPosition(int index)
{
    // The index identifies this window to the main frame, which gets it back for closing,
    // selecting and picking.
    m_nPosition = index;
    // The Fourier row and column show only with the Fourier view.
    if (m_nCursorMode < 3) {
        m_pInner->HideColumn(1);
        m_pInner->HideRow(1);
    }
}

void CImageMDIChildFrm::Relayout()
{
    // Sizes are asked right after a change: the layouts run now, not at the next event loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Posted layout requests are handled first, then the inner window's layout is run directly;
    // the second round takes up requests that this raised.
    if (QLayout* layout = m_pInnerWindow->layout())
        layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

CCursorModeFormView* CImageMDIChildFrm::GetCursorModeFormView() const
{
    return static_cast<CCursorModeFormView*>(m_pPanel);
}

void CImageMDIChildFrm::ShowPanelColumn(BOOL show)
{
    auto* row = qobject_cast<QSplitter*>(m_pOuter->widget(0));
    if (show != FALSE) {
        // A negative hidden column means the panel is already showing; going on would widen the
        // window a second time.
        if (m_pOuter->GetHiddenColumn() < 0)
            return;
        // The panel comes beside the image column, which keeps its width.
        const int imageColumn = m_pInner->width();
        m_pOuter->ShowColumn();
        // The minimum width keeps the splitter from squeezing the panel while it is visible.
        m_pPanel->setMinimumWidth(kPanelWidth);
        if (row != nullptr)
            row->setSizes({imageColumn, kPanelWidth});
        // The window grows by the panel and the splitter handle, so the image column can keep the
        // width measured before the panel appeared.
        resize(width() + kPanelWidth + (row != nullptr ? row->handleWidth() : 0), height());
    } else {
        if (m_pOuter->GetHiddenColumn() >= 0)
            return;
        // Measured before hiding, since this is the width the window has to give back; the user
        // may have dragged the panel wider than kPanelWidth.
        const int panel = m_pPanel->width() + (row != nullptr ? row->handleWidth() : 0);
        m_pPanel->setMinimumWidth(0);
        m_pOuter->HideColumn(1);
        resize(std::max(minimumWidth(), width() - panel), height());
    }
    Relayout();
}

void CImageMDIChildFrm::ShowFourierPanes(BOOL show)
{
    // Set before the panes change, as RefreshSplitter and SetContrast go by this flag and not by
    // what is visible.
    m_bFourierView = show;
    if (show == FALSE) {
        if (m_pInner->GetHiddenColumn() < 0)
            m_pInner->HideColumn(1);
        if (m_pInner->GetHiddenRow() < 0)
            m_pInner->HideRow(1);
        // View 0 stands for no Fourier pane, which is the only state left once they are hidden.
        m_nActiveView = 0;
    } else {
        // The image pane gives its room to four equal panes.
        if (m_pInner->GetHiddenColumn() >= 0)
            m_pInner->ShowColumn();
        if (m_pInner->GetHiddenRow() >= 0)
            m_pInner->ShowRow();
    }
}

void CImageMDIChildFrm::RefreshSplitter(const QWidget* focus)
{
    // A focus widget deep inside a pane counts for the pane; a null focus or a missing pane
    // matches nothing.
    const auto within = [focus](const QWidget* pane) { return pane != nullptr && focus != nullptr && (pane == focus || pane->isAncestorOf(focus)); };
    UINT name = IDS_VIEW_IMAGE;
    if (m_bFourierView != FALSE) {
        // The main frame's one Fourier dialog works for the Fourier window the person is in.
        if (m_pOrqFrame != nullptr && m_pOrqFrame->CreateCursorModeFourierModelessDlg() != FALSE)
            if (CCursorModeFourierTabDlg* dialog = FourierDialog(); dialog != nullptr && dialog->GetImageFrame() != this)
                dialog->SetImageFrame(this);
        // The power spectrum, the filtered Fourier image and the inverse image, in pane order.
        constexpr std::array<UINT, 3> kFourierNames{IDS_VIEW_POWER_SPECTRUM, IDS_VIEW_FILTERED_FOURIER, IDS_VIEW_INVERSE};
        constexpr std::array<int, 3> kNumbers{3, 4, 5};
        // Stays 0, with the image's name, when the focus is in none of the three Fourier panes.
        m_nActiveView = 0;
        for (size_t i = 0; i < m_fourierPanes.size(); ++i) {
            if (within(m_fourierPanes[i])) {
                name = kFourierNames[i];
                m_nActiveView = kNumbers[i];
            }
        }
    } else if (m_pOuter->GetHiddenColumn() < 0 && within(m_pPanel)) {
        name = IDS_VIEW_PANEL;
    }
    const std::wstring text = FrameText(name);
    // Focus changes are frequent, so the status panes are measured and set again only when the
    // name differs.
    if (text == m_strActiveView)
        return;
    m_strActiveView = text;
    UpdateStatusPanes();
}

QSize CImageMDIChildFrm::ImagePaneSize() const
{
    return m_pView->size();
}

void CImageMDIChildFrm::GrowImagePane(int width, int height)
{
    // The splitters share out what the frame grows by: a second pass takes up what they kept.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize pane = ImagePaneSize();
        // The pane only grows: for a wanted 400 by 400 and a pane of 380 by 420 the window becomes
        // 20 wider and no higher. The loop ends as soon as both sides suffice, and after three
        // passes in any case.
        const int dw = std::max(0, width - pane.width());
        const int dh = std::max(0, height - pane.height());
        if (dw == 0 && dh == 0)
            return;
        resize(size() + QSize(dw, dh));
        Relayout();
    }
}

int CImageMDIChildFrm::SnapSide(int side, int mode)
{
    // The minimum is applied before snapping. In mode 3, for example, a side within kSnapDistance
    // of 500 becomes exactly 500; modes without a preferred height just get the minimum.
    side = std::max(side, kMinImageSide);
    int preferred = 0;
    if (mode == 3)
        preferred = 500;
    else if (mode == 4)
        preferred = 430;
    else if (mode == 6)
        preferred = 150;
    if (preferred != 0 && std::abs(side - preferred) <= kSnapDistance)
        return preferred;
    return side;
}

void CImageMDIChildFrm::resizeEvent(QResizeEvent* event)
{
    COrvaneImageMDIChildWnd::resizeEvent(event);
    // The resize calls further down come back into this handler, and m_bSizing stops them there.
    // Before the first sizing, or while the window is maximized, minimized or hidden, the square
    // is not enforced.
    if (m_bSizing != FALSE || m_bFirstSizing != FALSE || isMaximized() || isMinimized() || !isVisible())
        return;
    // The image pane stays square: the larger side when the window grew, the smaller when it
    // shrank, at least 150 pixels (the bar's height beside the bar), snapped to the cursor panel's preferred height nearby.
    Relayout();
    const QSize pane = ImagePaneSize();
    const QSize old = event->oldSize();
    // One side growing is enough to count as growth. A pane of 300 by 400 then becomes 400 square
    // after growing and 300 square after shrinking, before snapping and the bar's height are
    // considered. An invalid old size counts as shrinking.
    const bool grew = old.isValid() && (event->size().width() > old.width() || event->size().height() > old.height());
    int side = SnapSide(grew ? std::max(pane.width(), pane.height()) : std::min(pane.width(), pane.height()), m_nCursorMode);
    // Beside the manipulation bar the image is at least as high as the bar.
    if (m_pManipBar != nullptr)
        side = std::max(side, kManipBarHeight);
    if (side == pane.width() && side == pane.height())
        return;
    // Must be set before the first resize below and cleared after the last one, or the window
    // would stop keeping its square.
    m_bSizing = TRUE;
    // A docked bar takes part of what the window gains: a few passes settle it.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize now = ImagePaneSize();
        if (now.width() == side && now.height() == side)
            break;
        resize(size() + QSize(side - now.width(), side - now.height()));
        Relayout();
    }
    m_bSizing = FALSE;
}

void CImageMDIChildFrm::OnViewResized()
{
    // Without a map there is no page to draw yet; InitializeDisplay builds the picture itself once
    // it has one.
    if (!m_pPixMap)
        return;
    RebuildImage();
}

void CImageMDIChildFrm::SetDefaultSize()
{
    const QSize pane = ImagePaneSize();
    // The smaller side is stored because OnInitialUpdateFrame uses this number for both sides of a
    // new window's square image pane.
    CAppPrefPersistence::GetInstance().GetOrqFramePref().m_ImageWndPref.m_nDefViewSize = std::min(pane.width(), pane.height());
}

// ---- the page and its picture ----

int CImageMDIChildFrm::InitializeDisplay(std::unique_ptr<CKyvPage> page, const SOrqDisplayColors& colors, BOOL isNew)
{
    if (!page || !page->IsImage())
        return 0;
    if (isNew != FALSE) {
        // A new page is taken over as it is and counts as modified, so closing asks to save it. A
        // page from a file is copied with its identity, and the caller's object ends with this
        // call.
        m_pPage = std::move(page);
        m_bNotInFile = TRUE;
        m_bModified = TRUE;
    } else {
        m_pPage.reset(page->GetCopy(CKyvPage::kCopySameIdentity));
        if (!m_pPage)
            return 0;
    }
    // A window made from a session record gets its colours from the record afterwards.
    m_sContrast = colors.nColorCount > 0 ? colors.contrast : CAppPrefPersistence::GetInstance().GetDefaultContrast();
    // A colour count of 0 means that no colours were handed over: the contrast then comes from the
    // preferences and the HSV members keep their values.
    if (colors.nColorCount > 0) {
        m_hsvStart = colors.hsvStart;
        m_hsvEnd = colors.hsvEnd;
        m_nColorCount = colors.nColorCount;
        m_nColorDirection = colors.nColorDirection;
    }
    CreatePixMap();
    // The page has already been taken at this point, so after a failure the window holds a page
    // without a map; methods that draw therefore test the map.
    if (!m_pPixMap)
        return 0;
    // The colour list and the parameters are recorded before the user can change them;
    // IsPageModified compares against these copies.
    if (const auto* list = m_pPage->GetClrInfoList(); list != nullptr)
        m_colorBackup = *list;
    SetParams();
    RebuildImage();
    return 1;
}

void CImageMDIChildFrm::CreatePixMap()
{
    // A map still pointing at the old page or contrast is released before a new one is made, so at
    // most one exists.
    if (m_pPixMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pPixMap));
    // A physical map needs the page's Z scale.
    if (m_sContrast.MapMode == 4 && m_pPage->GetZScale() == 0.0f)
        m_sContrast.MapMode = 1;
    m_pPixMap = CImageDisplayProcessor::CreatePixmap(m_pPage.get(), &m_sContrast);
    if (!m_pPixMap)
        return;
    // The angle is a property of the window and has to be handed to each new map, which otherwise
    // would not know it.
    m_pPixMap->fAngle = m_fPlotAngle;
    if (static_cast<int>(m_pPage->GetSource()) == 6) {
        // A Fourier page shows its centre only: half-widths of 1 / (scale · zoom) pixels.
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        const float zoom = 0.0f;   // the Fourier preferences' zoom comes with the Fourier view
        if (zoom != 0.0f) {
            const auto half = [zoom](float scale, int size) {
                const float h = scale != 0.0f ? 1.0f / std::fabs(scale * zoom) : static_cast<float>(size) / 2;
                return std::max(16, std::min(size / 2, static_cast<int>(h)));
            };
            const int hw = half(m_pPage->GetXScale(), rc.width);
            const int hh = half(m_pPage->GetYScale(), rc.height);
            m_pPixMap->rcData = {std::max(0, rc.width / 2 - hw - 1), std::max(0, rc.height / 2 - hh - 1), 2 * hw, 2 * hh};
        }
    }
}

int CImageMDIChildFrm::CreateBitmapInfoColors()
{
    // Light shading overrides both other colour sources, but only when it delivers a table;
    // otherwise the method goes on to the ordinary colours.
    if (m_bLightShading != FALSE) {
        // The pixels are slope directions: each is shown in the colour its face takes under the light.
        const RGBQUAD* table = nullptr;
        const int count = m_lightShade.GetLightColorTablePtr(table);
        if (table != nullptr && count > 0) {
            // The table may have fewer than 255 entries, so the rest is set to black first instead
            // of keeping colours from the previous table. At most 255 are copied, which leaves the
            // background entry alone.
            std::fill(m_colors.begin(), m_colors.end(), RGBQUAD{0, 0, 0, 0});
            std::copy_n(table, std::min(count, kImageColors), m_colors.begin());
            m_colors[kBackground] = {255, 255, 255, 0};
            return 1;
        }
    }
    // The page's own colour ranges win over the window's HSV settings, so a change to the HSV
    // members alone does not show while the page has a list.
    const std::vector<SColorInfo>* list = m_pPage != nullptr ? m_pPage->GetClrInfoList() : nullptr;
    if (list != nullptr && !list->empty())
        CImageDisplayProcessor::CreateColorTable(m_colors.data(), list, kImageColors, TRUE);
    else
        CImageDisplayProcessor::CreateColorTable(m_colors.data(), m_sContrast, m_hsvStart, m_hsvEnd, m_nColorDirection,
                                                 kImageColors, nullptr);
    // Set after the table is made, so that the area around the image is white whichever source was
    // used.
    m_colors[kBackground] = {255, 255, 255, 0};
    return 1;
}

void CImageMDIChildFrm::RebuildImage()
{
    if (!m_pPixMap || m_pView == nullptr)
        return;
    const QSize view = m_pView->size();
    // A pane that is collapsed or not laid out has no pixels to fill; the picture is made when it
    // next gets a size.
    if (view.width() < 1 || view.height() < 1)
        return;
    *m_pPixMap->pContrast = m_sContrast;
    // The map draws with its own contrast and angle, so the window's values are copied in before
    // the pixels are computed. Colours, pixels, picture and display follow in this order, each
    // using the result before it.
    m_pPixMap->fAngle = m_fPlotAngle;
    CreateBitmapInfoColors();
    CImageDisplayProcessor::UpdateImageData(m_pPixMap.get(), kImageColors, view.width(), view.height(), FALSE);
    m_picture = PictureOfMap(*m_pPixMap, view);
    m_pView->UpdateDisplay();
    RefreshScaleBars();
}

QImage CImageMDIChildFrm::PictureOfMap(const fotrix::SPixMap& map, QSize size) const
{
    return PixMapPicture(map, size, m_colors, kBackground);
}

int CImageMDIChildFrm::SetContrast(const tagSContrast& contrast)
{
    // The value reaches the map here, but the main image is not drawn again until UpdatePage or
    // another rebuild; the inverse image is redrawn at once.
    m_sContrast = contrast;
    if (m_pPixMap)
        *m_pPixMap->pContrast = contrast;
    // The inverse image follows the window's map mode.
    if (m_bFourierView != FALSE && m_pFourierState)
        GetFourierPageView(5)->DrawImage(m_pFourierState->GetPage(5), m_sContrast.MapMode);
    return 1;
}

int CImageMDIChildFrm::GetContrast(tagSContrast& contrast, BOOL /*flag*/)
{
    // The contrast is filled in even without a map; the return value only tells whether there is
    // one.
    contrast = m_sContrast;
    return m_pPixMap ? 1 : 0;
}

int CImageMDIChildFrm::SetContrastChanged(BOOL changed)
{
    m_bContrastChanged = changed;
    return 1;
}

int CImageMDIChildFrm::GetColorMapMode()
{
    return m_sContrast.MapMode;
}

int CImageMDIChildFrm::SetColorInfo(const SColorInfo& info)
{
    // The page's colour list is replaced by this single entry, so earlier ranges are lost. Nothing
    // is redrawn here; UpdatePage does that.
    m_hsvStart = info.sHSVStart;
    m_hsvEnd = info.sHSVEnd;
    m_nColorDirection = info.nDirection;
    m_nColorCount = info.nColors;
    if (m_pPage) {
        std::vector<SColorInfo> list{info};
        m_pPage->SetClrInfoList(&list);
    }
    return 1;
}

int CImageMDIChildFrm::UpdatePage()
{
    if (!m_pPixMap)
        return 0;
    // Brings what the setters stored onto the screen and then clears the changed flag, as nothing
    // is waiting any more.
    RebuildImage();
    m_bContrastChanged = FALSE;
    return 1;
}

int CImageMDIChildFrm::InvalidateImage()
{
    // Repaints the picture that exists; a change of contrast, colours or angle needs UpdatePage
    // instead, which computes the pixels again.
    if (m_pView != nullptr)
        m_pView->UpdateDisplay();
    RefreshScaleBars();
    return 1;
}

int CImageMDIChildFrm::UpdatePlotAngle(float angle)
{
    // Draws at once, unlike SetPlotAngle, which stores the angle for the next rebuild.
    m_fPlotAngle = angle;
    RebuildImage();
    return 1;
}

int CImageMDIChildFrm::SetPlotAngle(float angle)
{
    m_fPlotAngle = angle;
    if (m_pPixMap)
        m_pPixMap->fAngle = angle;
    return 1;
}

int CImageMDIChildFrm::SetModifiedFlag(BOOL modified)
{
    m_bModified = modified;
    return 1;
}

BOOL CImageMDIChildFrm::GetDisplayColors(SOrqDisplayColors& colors) const
{
    colors.contrast = m_sContrast;
    colors.hsvStart = m_hsvStart;
    colors.hsvEnd = m_hsvEnd;
    colors.nColorCount = m_nColorCount;
    colors.nColorDirection = m_nColorDirection;
    return TRUE;
}

int CImageMDIChildFrm::UpdateImagePage(const CKyvPage& page, BOOL /*flag*/)
{
    std::unique_ptr<CKyvPage> copy(page.GetCopy(CKyvPage::kCopySameIdentity));
    // Checked before anything is released, so a page that cannot be copied or is no image leaves
    // the window as it was.
    if (!copy || !copy->IsImage())
        return 0;
    // The map points at the page it draws: it goes before its page.
    if (m_pPixMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pPixMap));
    m_pPage = std::move(copy);
    m_bModified = TRUE;
    // Map, links and picture are renewed after the exchange, and the derived views last, so that
    // they work from the new page.
    CreatePixMap();
    ValidatePageViewLink();
    RebuildImage();
    UpdateStatusPanes();
    UpdateAllPageViewLink();
    return m_pPixMap ? 1 : 0;
}

int CImageMDIChildFrm::UpdateImagePage()
{
    CImage2D3DLink* link = GetImage2D3DLink();
    if (link == nullptr)
        return 0;
    // The source window's present page is preferred; the page stored in the link serves when that
    // window is gone or is of another kind.
    const CKyvPage* page = link->GetPage();
    if (auto* source = dynamic_cast<IOrqChildWindow*>(link->GetSourceWnd()))
        page = source->GetPage();
    return page != nullptr ? UpdateImagePage(*page, FALSE) : 0;
}

int CImageMDIChildFrm::UpdateAllImage2D3DLink()
{
    int updated = 0;
    // A copy: a view that closes while it updates lets go of its link.
    const std::vector<CImage2D3DLink*> links = GetImage2D3DLinkList();
    for (CImage2D3DLink* link : links) {
        // The page object may have been replaced since the link was made, so the pointer is set
        // again before each update.
        link->SetPage(m_pPage.get());
        updated += link->UpdateTarget() != 0 ? 1 : 0;
    }
    return updated;
}

// ---- recorded parameters ----

void CImageMDIChildFrm::SetParams()
{
    if (!m_pPage)
        return;
    const CKyvPage& p = *m_pPage;
    p.GetLabel(m_savedTexts[0]);
    p.GetZUnits(m_savedTexts[1]);
    p.GetUserText(m_savedTexts[2]);
    p.GetSessionText(m_savedTexts[3]);
    // The order of these eleven numbers must be the same as in CompareParams, which compares the
    // arrays entry by entry.
    m_savedNumbers = {p.GetXScale(), p.GetYScale(), p.GetXYscale(), p.GetZScale(), p.GetXOffset(), p.GetYOffset(),
                      p.GetZOffset(), p.GetBias(), p.GetCurrent(), p.GetPeriod(), p.GetAngle()};
}

int CImageMDIChildFrm::CompareParams() const
{
    if (!m_pPage)
        return 0;
    const CKyvPage& p = *m_pPage;
    std::array<std::wstring, 4> texts;
    p.GetLabel(texts[0]);
    p.GetZUnits(texts[1]);
    p.GetUserText(texts[2]);
    p.GetSessionText(texts[3]);
    const std::array<float, 11> numbers = {p.GetXScale(), p.GetYScale(), p.GetXYscale(), p.GetZScale(), p.GetXOffset(), p.GetYOffset(),
                                           p.GetZOffset(), p.GetBias(), p.GetCurrent(), p.GetPeriod(), p.GetAngle()};
    // Floats are compared exactly, so even a tiny edit counts as a change; setting a value back to
    // precisely what it was does not.
    return texts != m_savedTexts || numbers != m_savedNumbers ? 1 : 0;
}

BOOL CImageMDIChildFrm::CompareColorInfoList() const
{
    if (!m_pPage)
        return FALSE;
    // A page without a list is treated like one with an empty list, the same way the backup was
    // filled, so the two do not count as different.
    const std::vector<SColorInfo>* list = m_pPage->GetClrInfoList();
    const std::vector<SColorInfo> now = list != nullptr ? *list : std::vector<SColorInfo>{};
    if (now.size() != m_colorBackup.size())
        return TRUE;
    for (size_t i = 0; i < now.size(); ++i)
        if (std::memcmp(&now[i], &m_colorBackup[i], sizeof(SColorInfo)) != 0)
            return TRUE;
    return FALSE;
}

BOOL CImageMDIChildFrm::IsPageModified() const
{
    // One reason is enough: the explicit flag, a changed colour list or a changed parameter. The
    // last two need no setter to have reported them.
    return m_bModified != FALSE || CompareColorInfoList() != FALSE || CompareParams() != 0 ? TRUE : FALSE;
}

// ---- status panes ----

std::wstring CImageMDIChildFrm::ScanSizeText() const
{
    if (!m_pPage)
        return L"Scan Size : ";
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    // The size follows from the scales, the page's pixel counts and the scan angle, and is then
    // written in the page's X units.
    const double size = image_coordinates::ScanSize(m_pPage->GetXScale(), m_pPage->GetYScale(), m_pPage->GetXYscale(),
                                                    rc.width, rc.height, m_pPage->GetAngle());
    std::wstring units;
    m_pPage->GetXUnits(units);
    return L"Scan Size : " + CUtility().PhysUnit(size, units, 0, 2);
}

void CImageMDIChildFrm::ComputeDriftTexts()
{
    // The texts are cleared first, so a page without drift data leaves no values from an earlier
    // one.
    m_driftTexts = {};
    const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
    if (image == nullptr || FrameDriftState(image) == 0)
        return;
    // Entry 0 is the state itself; 1 and 2 are the distances, 3 and 4 the rates. The rate texts
    // are also made in state 1, where no pane shows them.
    const float* v = image->m_sImageDrift.fValues;
    CUtility utility;
    m_driftTexts[0] = L"dX : " + utility.PhysUnit(v[1], L"m", -1, 2);
    m_driftTexts[1] = L"dY : " + utility.PhysUnit(v[2], L"m", -1, 2);
    m_driftTexts[2] = L"XRate : " + utility.PhysUnit(v[3], L"m/s", -1, 2);
    m_driftTexts[3] = L"YRate : " + utility.PhysUnit(v[4], L"m/s", -1, 2);
}

std::wstring CImageMDIChildFrm::GetPaneText(UINT id) const
{
    switch (id) {
    case ID_INDICATOR_SCAN_SIZE:
        return ScanSizeText();
    case ID_INDICATOR_CURSOR_MODE:
        return m_strCursorModeName;
    case ID_INDICATOR_MOUSE:
        // The image view keeps the mouse text itself, so it is fetched when the panes are updated.
        return m_pView != nullptr ? m_pView->GetStatusText() : std::wstring();
    case ID_INDICATOR_ACTIVE_VIEW:
        return m_strActiveView;
    case ID_INDICATOR_DRIFT_X:
        return m_driftTexts[0];
    case ID_INDICATOR_DRIFT_Y:
        return m_driftTexts[1];
    case ID_INDICATOR_RATE_X:
        return m_driftTexts[2];
    case ID_INDICATOR_RATE_Y:
        return m_driftTexts[3];
    case ID_INDICATOR_API:
        return m_strApiText.empty() ? std::wstring(L"API DAC Output:") : L"API DAC Output: " + m_strApiText;
    default:
        // An unknown pane gets empty text, so a new indicator needs a case here as well as its ID
        // in SetIndicatorsForPage.
        return {};
    }
}

void CImageMDIChildFrm::UpdateStatusPanes()
{
    if (m_pStatusBar == nullptr)
        return;
    const QFontMetrics metrics(m_pStatusBar->font());
    for (int pane = 0; pane < m_pStatusBar->GetPaneCount(); ++pane) {
        const std::wstring text = GetPaneText(m_pStatusBar->GetPaneID(pane));
        // The text is set for each pane on every call, because the panes do not notice changes in
        // the window's members themselves.
        m_pStatusBar->SetPaneText(pane, text);
        // A pane grows to show its text whole; the user's wider panes stay.
        const int needed = metrics.horizontalAdvance(QString::fromStdWString(text)) + 8;
        if (m_pStatusBar->GetPaneSize(pane) < needed)
            m_pStatusBar->SetPaneSize(pane, needed);
    }
}

void CImageMDIChildFrm::OnInitialUpdateFrame()
{
    // In the MDI area by now: the main frame is found above.
    m_frameListening.ConnectToMainFrame(this);
    // The drift texts are computed before the indicators, since setting those fills the panes with
    // the texts.
    ComputeDriftTexts();
    SetIndicatorsForPage();
    if (m_bFirstSizing != FALSE && m_bRestored == FALSE && !isMaximized()) {
        // The image pane starts as a square of the preferences' default side.
        const int side = std::max(kMinImageSide,
                                  CAppPrefPersistence::GetInstance().GetOrqFramePref().m_ImageWndPref.m_nDefViewSize);
        // The window changes by what the pane lacks or has too much: for a side of 400 and a pane
        // of 350 by 300 it becomes 50 wider and 100 higher. Restored and maximized windows keep
        // the size they have.
        const QSize pane = ImagePaneSize();
        resize(size() + QSize(side - pane.width(), side - pane.height()));
    }
    // From here on resizeEvent keeps the image square; clearing this earlier would let it
    // interfere with the first sizing.
    m_bFirstSizing = FALSE;
    // The parameters are recorded again, so what was set while the window was being opened does
    // not count as a change by the user.
    SetParams();
    UpdateStatusPanes();
}

// ---- printing ----

int CImageMDIChildFrm::PrintPage(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    // A painter that is not active has no device, and without one there is no page size to print
    // to.
    if (device == nullptr)
        return 0;
    const BOOL preview = m_pOrqFrame != nullptr && m_pOrqFrame->GetPrintPreviewWnd() != 0 ? TRUE : FALSE;
    return m_pView->PrintPage(painter, QRect(0, 0, device->width(), device->height()), m_bPrintPageInfo, preview);
}

// ---- closing ----

int CImageMDIChildFrm::AskToSave()
{
    std::wstring title = FrameTrimmed(windowTitle().toStdWString());
    return GetUserDialogs().MessageBox(this, title + FrameText(IDS_SAVE_QUESTION), FrameText(IDS_CLOSE_CAPTION), MB_YESNOCANCEL);
}

void CImageMDIChildFrm::closeEvent(QCloseEvent* event)
{
    // All steps that can refuse the close come first. Links, dialogs and registrations are given
    // up only afterwards, so a window that stays open is still complete.
    if (m_pOrqFrame != nullptr) {
        std::wstring message;
        if (m_pOrqFrame->CanUnload(m_nPosition, message) == 0) {
            GetUserDialogs().MessageBox(this, message, FrameText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
            event->ignore();
            return;
        }
    }
    if (IsPageModified() != FALSE) {
        const int answer = AskToSave();
        // Cancel keeps the window; a No falls through and closes without saving.
        if (answer == IDCANCEL) {
            event->ignore();
            return;
        }
        // A cancelled or failed save keeps the window and its changes.
        if (answer == IDYES && FileSave() == FALSE) {
            // Marked as modified so that the next attempt to close asks again, even if the save
            // had already cleared the flag.
            m_bModified = TRUE;
            GetUserDialogs().MessageBox(this, FrameText(IDS_NOT_SAVED), FrameText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
            event->ignore();
            return;
        }
    }
    // The dialogs go while the window still exists, since the manipulation sheet works on it.
    CloseImageManipDlgs();
    // The derived graphs stay, bound to nothing.
    ReleaseAllImageGraphLink();
    if (m_pOrqFrame != nullptr) {
        // The autocorrelation dialog works on this window's correlation page.
        m_pOrqFrame->DestroyAutoCorrelateModelessDlg(this);
        // The main frame is told before the base class accepts the close; with WA_DeleteOnClose
        // set, Qt deletes the window soon after.
        m_pOrqFrame->RemoveChildWndFromList(m_nPosition);
    }
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
    COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(this);
    COrvaneImageMDIChildWnd::closeEvent(event);
}

// ---- hand-over to the main program ----

void CImageMDIChildFrm::LoadImageInScanAreaWnd()
{
    if (!m_pPage)
        return;
    platform::DesktopBus* bus = COrqWrapper::GetInstance()->GetDesktopBus();
    std::wstring path;
    m_pPage->GetPath(path);
    GUID id;
    m_pPage->GetPageId(id);
    // The message names the page by its file path and GUID and carries no pixel values, so the
    // receiver has to find the page in the file.
    const auto block = MakeLoadImageInScanAreaData(path, id);
    // A missing bus is given an error code as well, so it ends in the same notice as a send that
    // fails.
    const int sent = bus != nullptr ? bus->SendToWindow(L"Lumo", L"WM_COPYDATA", 0, 6000, block) : ENOENT;
    if (sent != 0)
        GetUserDialogs().MessageBox(this, L"The page was not handed over: no main program window titled Lumo is open.",
                                    FrameText(IDS_CLOSE_CAPTION), MB_OK | MB_ICONINFORMATION);
}

void CImageMDIChildFrm::OnShowWZ4InExplorer()
{
    if (!m_pPage)
        return;
    std::wstring path;
    m_pPage->GetPath(path);
    if (path.empty())
        return;
    // The folder that holds the file is opened, not the file itself; a page without a path was
    // stopped above.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(folder.wstring())));
}

// ---- coordinates ----

image_coordinates::SNormalizedPoint CImageMDIChildFrm::PixelToNormalizedCordinate(POINT point) const
{
    // Forwards to the float version, so whole and fractional positions follow the same rule.
    return PixelToNormalizedCordinate(static_cast<float>(point.x), static_cast<float>(point.y));
}

image_coordinates::SNormalizedPoint CImageMDIChildFrm::PixelToNormalizedCordinate(float x, float y) const
{
    // Positions are relative to the image's rectangle in the pane, not to the pane, so they stay
    // valid when the window changes size. Without a map there is no such rectangle and an empty
    // value comes back.
    return m_pPixMap ? image_coordinates::PixelToNormalized(m_pPixMap->rcImage, x, y) : image_coordinates::SNormalizedPoint{};
}

image_coordinates::SNormalizedRect CImageMDIChildFrm::PixelToNormalizedCordinate(const RECT& rect) const
{
    return m_pPixMap ? image_coordinates::PixelToNormalized(m_pPixMap->rcImage, rect) : image_coordinates::SNormalizedRect{};
}

RECT CImageMDIChildFrm::NormalizedToPixelCordinate(const image_coordinates::SNormalizedRect& rect) const
{
    // The way back from the normalized form, using the rectangle of the present map: after a
    // resize the same input gives other pixels.
    return m_pPixMap ? image_coordinates::NormalizedToPixel(m_pPixMap->rcImage, rect) : RECT{};
}

BOOL CImageMDIChildFrm::IsTrackerRectInsideImageBoundry(const RECT& rect) const
{
    return m_pPixMap && image_coordinates::IsInside(m_pPixMap->rcImage, rect) ? TRUE : FALSE;
}

BOOL CImageMDIChildFrm::ClientToImageCoordinate(LONG& x, LONG& y) const
{
    // The coordinates are converted in place, so a caller that still needs the client position
    // must keep a copy. FALSE comes back without a map.
    return m_pPixMap && image_coordinates::ClientToImage(*m_pPixMap, x, y) ? TRUE : FALSE;
}

// ---- modes of the main frame ----

BOOL CImageMDIChildFrm::IsSelectionMode() const
{
    // Any one of the four modes makes a click in this window count as choosing it for an
    // operation.
    return m_bDualMask != FALSE || m_bAPluscB != FALSE || m_bHistogram2D != FALSE || m_bDual3D != FALSE ? TRUE : FALSE;
}

// Each mode has its own flag, so ending one does not end another that is still on. The four
// messages are the same ones OnPrivateMessage passes on.
void CImageMDIChildFrm::SetSelectionMode(UINT message, BOOL on)
{
    switch (message) {
    case COrqMDIFrameWnd::WM_DUAL_MASK_MODE:
        m_bDualMask = on;
        break;
    case COrqMDIFrameWnd::WM_IMAGE_SUM_MODE:
        m_bAPluscB = on;
        break;
    case COrqMDIFrameWnd::WM_HISTOGRAM_2D_MODE:
        m_bHistogram2D = on;
        break;
    case COrqMDIFrameWnd::WM_DUAL_3D_MODE:
        m_bDual3D = on;
        break;
    default:
        break;
    }
}

void CImageMDIChildFrm::OnSelectedForOperation()
{
    // Outside a selection mode a click has no such meaning, and without a main frame there is
    // nobody to report it to.
    if (m_pOrqFrame == nullptr || IsSelectionMode() == FALSE)
        return;
    using Op = COrqMDIFrameWnd::EOperation;
    // The main frame knows which operation is running, the window only that it was chosen. Sum and
    // difference share one entry, and the frame tells them apart.
    switch (m_pOrqFrame->GetOperation()) {
    case Op::ImageSum:
    case Op::ImageDifference:
        m_pOrqFrame->APlusCBImage(m_nPosition);
        break;
    case Op::Histogram2D:
        m_pOrqFrame->Histogram2D(m_nPosition);
        break;
    case Op::DualMask:
        m_pOrqFrame->SetDualMaskImage(m_nPosition);
        break;
    case Op::Dual3D:
        m_pOrqFrame->Dual3D(m_nPosition, 0);
        break;
    default:
        break;
    }
}

LRESULT CImageMDIChildFrm::OnLoadImageNW(WPARAM on, LPARAM requester)
{
    if (requester == 0)
        return 0;
    // The requester is kept together with the mode, because OnEscape needs it to report to the
    // right child window. A requester of 0 is refused and changes nothing.
    m_bPickMode = on != 0 ? TRUE : FALSE;
    m_nPickRequester = requester;
    return 1;
}

void CImageMDIChildFrm::OnEscape()
{
    // Light shading ends first and the mode name goes back to none; the status panes are updated
    // at the end for both cases.
    if (m_bLightShading != FALSE) {
        SetInteractiveLightShading(FALSE);
        m_strCursorModeName = FrameText(IDS_MODE_NONE);
    }
    if (m_bPickMode != FALSE && m_pOrqFrame != nullptr) {
        // The requester is looked up by its index at this moment, so a window that has closed
        // since gives null and gets no message.
        if (QWidget* requester = m_pOrqFrame->GetChild(static_cast<int>(m_nPickRequester)))
            SendPrivateMessage(requester, WM_PICK_DONE, 0, m_nPosition);
    }
    UpdateStatusPanes();
}

// ---- private messages ----

LRESULT CImageMDIChildFrm::OnUpdateColorTable(const SColorInfo* info)
{
    if (info == nullptr || !m_pPage)
        return 0;
    // A copy is changed, as the sender's record is constant. The window's HSV members take the new
    // values whether or not the page has a list.
    SColorInfo record = *info;
    m_hsvStart = record.sHSVStart;
    m_hsvEnd = record.sHSVEnd;
    m_nColorDirection = record.nDirection;
    m_nColorCount = record.nColors;
    const std::vector<SColorInfo>* list = m_pPage->GetClrInfoList();
    // With a single range the page keeps its bounds and takes the new colours, so 0.2 to 0.8 stays
    // 0.2 to 0.8. A list of several ranges is left alone, as one record cannot say which of them
    // is meant.
    if (list != nullptr && list->size() == 1) {
        record.fLowerBound = list->front().fLowerBound;
        record.fUpperBound = list->front().fUpperBound;
        std::vector<SColorInfo> one{record};
        m_pPage->SetClrInfoList(&one);
    }
    RebuildImage();
    return 0;
}

LRESULT CImageMDIChildFrm::OnUpdateContrast(const tagSContrast* contrast, const int* changed)
{
    if (!m_pPixMap || contrast == nullptr)
        return 1;
    m_sContrast = *contrast;
    // The flag is optional; without it the present state of m_bContrastChanged is kept.
    if (changed != nullptr)
        m_bContrastChanged = *changed;
    // With the manipulation bar open the plot angle is not taken from the contrast, so an update
    // from the sheet cannot turn the image.
    if (m_pManipBar == nullptr) {
        // The plot angle by the contrast's angle mode: none, the scan angle or its own.
        switch (m_sContrast.AngleType) {
        case 1:
            m_fPlotAngle = m_pPage->GetAngle();
            break;
        case 2:
            m_fPlotAngle = m_sContrast.PlotAngle;
            break;
        default:
            m_fPlotAngle = 0.0f;
            break;
        }
        // Written back so that the stored contrast and the angle in use agree, also in the modes
        // that ignore the contrast's own angle.
        m_sContrast.PlotAngle = m_fPlotAngle;
    }
    RebuildImage();
    return 0;
}

LRESULT CImageMDIChildFrm::OnApplyToOrq(WPARAM request)
{
    const auto* apply = reinterpret_cast<const SApplyToOrq2D*>(request);
    if (apply == nullptr || apply->pContrast == nullptr || !m_pPage)
        return 0;
    std::wstring units;
    m_pPage->GetZUnits(units);
    // Only images of the same Z unit take another window's contrast.
    if (units != apply->strName)
        return 0;
    // The message carries the address of this local, which relies on it being handled before
    // SendPrivateMessage returns.
    int changed = apply->nKind;
    SendPrivateMessage(this, WM_UPDATE_CONTRAST, reinterpret_cast<WPARAM>(apply->pContrast),
                       reinterpret_cast<LPARAM>(&changed));
    return 0;
}

LRESULT CImageMDIChildFrm::LoadHistory(UINT message, WPARAM /*updateBar*/, LPARAM show)
{
    // One handler serves two messages, and the message alone decides which flag changes. The view
    // is then given both flags, as it takes them together.
    if (message == WM_HISTORY_PARAMS)
        m_bShowParameterChanges = show != 0 ? TRUE : FALSE;
    else
        m_bShowNotifications = show != 0 ? TRUE : FALSE;
    m_pView->SetHistoryFlags(m_bShowNotifications, m_bShowParameterChanges);
    return 1;
}

intptr_t CImageMDIChildFrm::OnNotify(const NMHDR& header, void* /*record*/)
{
    if (m_pStatusBar == nullptr || header.hwndFrom != m_pStatusBar)
        return 0;
    CCustomSBPersist& panes = CAppPrefPersistence::GetInstance().GetOrqFramePref().m_ImageWndPref.GetCustomSB();
    // Traffic goes both ways: when indicators are set, the stored layout is applied to the bar,
    // and when the user changes a pane, the bar's layout is stored. Mixing up the two would
    // overwrite the user's widths.
    if (header.code == CCustomStatusBar::kIndicatorsSet)
        panes.SetToControl(*m_pStatusBar);
    else if (header.code == CCustomStatusBar::kPaneStructChanged)
        panes.GetFromControl(*m_pStatusBar);
    return 0;
}

void CImageMDIChildFrm::OnCommand(UINT id, UINT /*code*/, CWnd* /*from*/)
{
    // The notification code and the sender are dropped here, so commands from menus and from
    // controls take the same path.
    OnCommand(id);
}

const EVENT_CONNECTION& CImageMDIChildFrm::GetClassEventConnection()
{
    // Only the reload: other data changes would reset the names the user chose for nothing.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CImageMDIChildFrm::OnReloadClutEvent>(CMutationEvent::DOMDataModified, 0,
                                                          NDataModified::ColourTablesReloaded,
                                                          NDataModified::ColourTablesReloaded),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    // The static objects are built on the first call and shared by all windows of the class, so
    // the returned reference stays valid.
    return connection;
}

const EVENT_CONNECTION* CImageMDIChildFrm::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CImageMDIChildFrm::OnReloadClutEvent(CMutationEvent& event)
{
    // Only the bar's pages show the colour tables by name; without a bar there is nothing to
    // refresh. The image keeps its colours.
    if (m_pManipBar == nullptr)
        return;
    CImageManipulationSheet* sheet = m_pManipBar->GetSheet();
    // Either page may be missing from the sheet, so each is tested by itself and one does not
    // depend on the other.
    if (CColorMappingPage* page = sheet->GetColorMappingPage())
        page->OnPrmFileChange(event);
    if (CHSVColorWheelPage* page = sheet->GetColorWheelPage())
        page->OnPrmFileChange(event);
}

LRESULT CImageMDIChildFrm::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The parameters carry pointers or numbers depending on the message: the colour table comes in
    // lParam, the contrast in wParam with its changed flag in lParam. Sender and case must agree
    // on this, as the casts check nothing. An unknown message gives 0, the same as several that
    // are handled.
    switch (message) {
    case WM_INITIAL_UPDATE:
        OnInitialUpdateFrame();
        return 1;
    case WM_UPDATE_COLOR_TABLE:
        return OnUpdateColorTable(reinterpret_cast<const SColorInfo*>(lParam));
    case WM_UPDATE_CONTRAST:
        return OnUpdateContrast(reinterpret_cast<const tagSContrast*>(wParam), reinterpret_cast<const int*>(lParam));
    case WM_ORQ2D_CONTRAST_CHANGED:
        return OnApplyToOrq(wParam);
    case COrqMDIFrameWnd::WM_LOAD_IMAGE_NW:
        return OnLoadImageNW(wParam, lParam);
    case WM_HISTORY_PARAMS:
    case WM_HISTORY_NOTIFICATIONS:
        return LoadHistory(message, wParam, lParam);
    case WM_FOURIER_RECREATE:
        return OnFourierViewImageRecreate();
    case WM_FOURIER_OPERATIONS:
        return OnFourierViewOperations(static_cast<int>(wParam), static_cast<int>(lParam));
    case WM_FILTER_TYPE_CHANGE:
        OnFilterTypeChange(static_cast<int>(wParam));
        return 1;
    case COrqMDIFrameWnd::WM_DUAL_MASK_MODE:
    case COrqMDIFrameWnd::WM_IMAGE_SUM_MODE:
    case COrqMDIFrameWnd::WM_HISTOGRAM_2D_MODE:
    case COrqMDIFrameWnd::WM_DUAL_3D_MODE:
        SetSelectionMode(message, wParam != 0 ? TRUE : FALSE);
        return 0;
    default:
        return 0;
    }
}
