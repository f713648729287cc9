/*
 * Turns the published lines of a page that is still being acquired into a picture and keeps it
 * current while lines arrive. Acquisition threads leave a page or a line hint in the inbox and
 * post a message; the frame's thread takes it, sets up the pixmap and the view maps for a new
 * page, or updates the contrast and draws for a new line. Raw values are scaled to a 16-bit copy,
 * mapped through a look-up table to palette entries and written into m_picture, which PaintView
 * shows. That state is guarded by m_lock, which must be recursive because locked methods call each
 * other. The page's read lock is taken inside it, while published values are read.
 */
#include "orvane/realtime/RTImageDisplayFrameWnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <list>
#include <utility>

#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "fotrix/DisplayParams.h"
#include "orvane/controls/CommandIcons.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "orvane/realtime/ScaleDialogBar.h"
#include "platform/Format.h"
#include "platform/Time.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Utility.h"

namespace rtimagedisplay {

using fotrix::CImageDisplayProcessor;

// The limit itself counts as big: a page of 8192 by 8192 has exactly this many pixels.
constexpr int64_t kBigImagePixels = 67'108'864;
constexpr std::array<UINT, 5> kModeIcons = {8115, 9170, 9172, 9174, 9176};
// Indexed by the page's scan value, clamped to 0 to 3, so the order matters.
constexpr std::array<UINT, 4> kScanIcons = {9506, 9504, 9510, 9508};
constexpr int kCounterSource = 25;
constexpr int kByteSource = 30;
constexpr int kStatusPaneWidth = 50;
constexpr int kCursorWidth = 2;
constexpr QRgb kCursorColour = 0xFF00FF00;

// Negative sizes become 0, so the pixel counts and loops built on this rectangle need no check of
// their own.
tagRECT_SIZE PageRectOf(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return {0, 0, std::max(rc.width, 0), std::max(rc.height, 0)};
}

// Widened before the multiplication: 70000 by 70000 pixels would overflow an int.
std::size_t PixelCount(const tagRECT_SIZE& rc)
{
    return static_cast<std::size_t>(std::max(rc.width, 0)) * static_cast<std::size_t>(std::max(rc.height, 0));
}

// Page position of each of count view positions over size page positions, mirrored on request.
std::vector<int32_t> LineMap(int count, int size, bool mirrored)
{
    // A count of 0 or less gives an empty map, and the division below is not reached.
    std::vector<int32_t> map(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // Four view positions over 8 page lines give 0, 2, 4, 6, or 7, 5, 3, 1 mirrored; over 2
        // page lines they give 0, 0, 1, 1. The product is formed in 64 bits.
        const auto p = static_cast<int32_t>(static_cast<int64_t>(i) * size / count);
        map[static_cast<std::size_t>(i)] = mirrored ? size - 1 - p : p;
    }
    return map;
}

}  // namespace rtimagedisplay

using namespace rtimagedisplay;

CRTImageDisplayFrameWnd::CRTImageDisplayFrameWnd(QWidget* parent)
    : QMainWindow(parent),
      CTWin(this),
      m_sContrast(fotrix::CDisplayParams::m_sDefaultContrast),
      m_vecLUT(kHistogramSize, 0),
      m_vecHistogram(kHistogramSize, 0),
      m_sHSVStart(fotrix::CDisplayParams::m_HSVStart),
      m_sHSVEnd(fotrix::CDisplayParams::m_HSVEnd),
      m_nNoOfColors(fotrix::CDisplayParams::m_nNoOfColors),
      m_nColorDirection(fotrix::CDisplayParams::m_nColorDirection),
      m_clock([] { return platform::TickCount(); })
{
    // The colour list starts with one entry made from the defaults, so there are colours before a
    // page brings its own.
    SColorInfo info;
    info.sHSVStart = m_sHSVStart;
    info.sHSVEnd = m_sHSVEnd;
    info.nDirection = m_nColorDirection;
    if (m_nNoOfColors > 0)
        info.nColors = m_nNoOfColors;
    m_lstColorInfo.push_back(info);
    m_sContrast.ScaleMode = m_nDataMode;
    m_sContrast.SmoothFlag = 1;
    // Smoothing mode 0 means 3 points, 1 means 5, and so on, as in the texts of the smoothing
    // menu.
    m_sContrast.SmoothMode = 2 * m_nSmoothMode + 3;

    m_pView = new CRTImageDisplayView(this);
    m_pView->setMinimumSize(kMinImageSize, kMinImageSize);
    setCentralWidget(m_pView);
    CreateBars();
    BuildMenus();
    // Comes after the bars, since the colour table goes to the scale bar. Without a pixmap it sets
    // just the icon and the contrast fields; nothing is drawn.
    ChangeDCModes(ID_DC_MODE_FIRST);
    RebuildColorTable();
    // Also makes the frame hear private messages before any other thread posts one.
    PostPrivateMessage(this, WM_INIT_UPDATE_FRAME, 0, 0);
}

CRTImageDisplayFrameWnd::~CRTImageDisplayFrameWnd()
{
    // Cleared first, so that the hook is not called while the frame is being taken apart.
    m_pHook = nullptr;
    // The bar's pages talk to the frame: they go first.
    m_pColorMapping = nullptr;
    delete m_pManipBar.data();
    // The view paints from the frame's members: it goes before they do.
    delete m_pView;
    m_pView = nullptr;
    std::lock_guard lock(m_lock);
    FreeDisplay();
    // m_inbox releases a page still waiting.
}

void CRTImageDisplayFrameWnd::CreateBars()
{
    m_pToolBar = addToolBar(QStringLiteral("Real-time image"));
    m_pToolBar->setObjectName(QString::number(IDR_TOOLBAR));
    // Enters the actions into m_actions in the order of the calls. BuildMenus picks the data-mode
    // and smoothing buttons by their positions 1 and 2, so a button added before them shifts those
    // indices.
    auto addButton = [this](UINT id, const QString& text) {
        QAction* action = m_pToolBar->addAction(text);
        action->setData(id);
        action->setToolTip(text);
        action->setIcon(CommandThemeIcon(id));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions.emplace_back(id, action);
        return action;
    };
    addButton(ID_SAVE, QStringLiteral("Save"));
    addButton(ID_MODES, QStringLiteral("Data mode"));
    addButton(ID_SMOOTH, QStringLiteral("Smoothing"));
    addButton(ID_AUTOSCALE, QStringLiteral("Automatic contrast"));

    m_pStatusBar = new QStatusBar(this);
    m_pStatusPane = new QLabel(m_pStatusBar);
    m_pStatusPane->setFixedWidth(kStatusPaneWidth);
    m_pStatusBar->addPermanentWidget(m_pStatusPane);
    setStatusBar(m_pStatusBar);

    m_pScaleBar = new CScaleDialogBar(true);
    m_pScaleDock = new QDockWidget(QStringLiteral("Data Range"), this);
    m_pScaleDock->setWidget(m_pScaleBar);
    m_pScaleDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, m_pScaleDock);
    // A marker dragged in automatic mode 2 sets the display range from the markers.
    m_pScaleBar->SetMarkerMoved([this] { Remap(2); });
}

void CRTImageDisplayFrameWnd::BuildMenus()
{
    auto radioMenu = [this](UINT first, int count, auto text) {
        auto* menu = new QMenu(this);
        // An action group is exclusive by default, so checking one mode unchecks the previous one.
        auto* group = new QActionGroup(menu);
        for (int i = 0; i < count; ++i) {
            const UINT id = first + static_cast<UINT>(i);
            QAction* action = menu->addAction(QString::fromStdWString(text(i)));
            action->setData(id);
            action->setCheckable(true);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            m_actions.emplace_back(id, action);
        }
        // Hovering an item shows its mode at once.
        connect(menu, &QMenu::hovered, this, [this](QAction* action) {
            const UINT id = action->data().toUInt();
            // The current mode is left out, so moving over the checked item does not scale and
            // draw the image again.
            if (id >= ID_DC_MODE_FIRST && id <= ID_DC_MODE_LAST && static_cast<int>(id - ID_DC_MODE_FIRST) != m_nDataMode)
                ChangeDCModes(id);
            else if (id >= ID_SMOOTH_FIRST && id <= ID_SMOOTH_LAST &&
                     static_cast<int>(id - ID_SMOOTH_FIRST) != m_nSmoothMode)
                ChangeSmoothMode(id);
        });
        return menu;
    };
    m_pDataModeMenu = radioMenu(ID_DC_MODE_FIRST, 5, [](int i) { return platform::Format(L"Data mode %d", i); });
    m_pDataModeMenu->setObjectName(QString::number(IDR_DATA_MODE_MENU));
    m_pSmoothMenu = radioMenu(ID_SMOOTH_FIRST, kSmoothOff + 1, [](int i) {
        return i == kSmoothOff ? std::wstring(L"Off") : platform::Format(L"%d points", 2 * i + 3);
    });
    m_pSmoothMenu->setObjectName(QString::number(IDR_SMOOTH_MENU));
    for (auto [id, menu] : {std::pair{ID_MODES, m_pDataModeMenu}, std::pair{ID_SMOOTH, m_pSmoothMenu}}) {
        for (auto& [actionId, action] : m_actions)
            if (actionId == id)
                action->setMenu(menu);
        // With this popup mode a click on the button runs its command, which steps to the next
        // mode, and the arrow beside it opens the menu.
        if (auto* button = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(m_actions[id == ID_MODES ? 1 : 2].second)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    m_pViewMenu = new QMenu(this);
    m_pViewMenu->setObjectName(QString::number(IDR_VIEW_MENU));
    auto addItem = [this](UINT id, const QString& text, bool checkable) {
        QAction* action = m_pViewMenu->addAction(text);
        action->setData(id);
        action->setCheckable(checkable);
        action->setIcon(CommandThemeIcon(id));   // the tool bar's icon beside the item
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions.emplace_back(id, action);
    };
    addItem(ID_AUTOSCALE, QStringLiteral("Automatic contrast"), false);
    m_pViewMenu->addSeparator();
    addItem(ID_VIEW_TOOLBAR, QStringLiteral("Tool bar"), true);
    addItem(ID_VIEW_STATUSBAR, QStringLiteral("Status bar"), true);
    addItem(ID_VIEW_SCALEBAR, QStringLiteral("Data range bar"), true);
    m_pViewMenu->addSeparator();
    addItem(ID_SAVE, QStringLiteral("Save..."), false);
    connect(m_pViewMenu, &QMenu::aboutToShow, this, [this] {
        // Goes through the actions of the tool bar and both mode menus too. setChecked reports a
        // toggle, not a trigger, so no command runs from here, and it has no effect on actions
        // that are not checkable.
        for (auto& [id, action] : m_actions) {
            action->setChecked(IsCommandChecked(id));
            action->setEnabled(IsCommandEnabled(id));
        }
    });
}

void CRTImageDisplayFrameWnd::ShowViewMenu(const QPoint& globalPos)
{
    // Not a modal loop: the menu reports the chosen item through its action.
    m_pViewMenu->popup(globalPos);
}

// ---- acquisition threads ----

void CRTImageDisplayFrameWnd::SetImagePage(CKyvPage* pPage)
{
    // The reference is added on the calling thread, before the page enters the inbox, so the
    // caller may release its own at once. Null is passed on as well and clears the display.
    if (pPage != nullptr)
        pPage->AddRef();
    // A page still waiting is replaced and its reference handed back out of the lambda, so a
    // display that falls behind goes straight to the newest page.
    const bool post = m_inbox.Put([pPage](SRTImageMail& waiting) {
        waiting.bPage = true;
        return std::exchange(waiting.page, CCountedRef<CKyvPage>::Adopt(pPage));
    });
    if (post)
        PostPrivateMessage(this, WM_PAGE_PTR_CHANGE, 0, 0);
}

void CRTImageDisplayFrameWnd::UpdateLineCount()
{
    // Carries no line number: the published count is read at delivery, so several calls between
    // two deliveries come to one update with the newest line.
    if (m_inbox.Put([](SRTImageMail& waiting) { waiting.bLines = true; }))
        PostPrivateMessage(this, WM_UPDATE_LINE_COUNT, 0, 0);
}

void CRTImageDisplayFrameWnd::SetClock(std::function<uint32_t()> clock)
{
    std::lock_guard lock(m_lock);
    // An empty function brings the tick counter back, so m_clock can be called without a test.
    m_clock = clock ? std::move(clock) : std::function<uint32_t()>([] { return platform::TickCount(); });
}

// ---- messages ----

LRESULT CRTImageDisplayFrameWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAGE_PTR_CHANGE:
        // A page handed in the message itself carries its own reference.
        if (lParam != 0)
            OnPagePtrChange(reinterpret_cast<CKyvPage*>(lParam));
        // Taken after a page from the message, so a page waiting in the inbox is the one that
        // stays.
        TakeInbox();
        return 0;
    case WM_UPDATE_LINE_COUNT: TakeInbox(); return 0;
    case WM_UPDATE_RT_DISPLAY: return OnUpdateRTDisplay(static_cast<int>(wParam));
    case WM_CHANGE_WND_PLACEMENT: OnChangeWndPlacement(); return 0;
    case WM_INIT_UPDATE_FRAME: return 0;
    default: return 0;
    }
}

// Takes whatever waits, whichever message came first; the other message then finds nothing to do.
// The page goes before the line hint, so that the lines are counted on the new page.
void CRTImageDisplayFrameWnd::TakeInbox()
{
    SRTImageMail taken = m_inbox.Take();
    if (taken.bPage)
        OnPagePtrChange(taken.page.Detach());
    if (taken.bLines)
        OnUpdateLineCount();
}

void CRTImageDisplayFrameWnd::OnPagePtrChange(CKyvPage* pPage)
{
    std::lock_guard lock(m_lock);
    // The page's reference passes on to InitializeDisplay, which keeps or releases it.
    m_nLastDrawnLine = -1;
    InitializeDisplay(pPage);
}

void CRTImageDisplayFrameWnd::OnUpdateLineCount()
{
    std::lock_guard lock(m_lock);
    auto* page = dynamic_cast<CImagePage*>(m_pPage);
    if (page == nullptr)
        return;
    OnUpdateRTDisplay(std::max(page->GetScanLineCount() - 1, 0));
}

// ---- a new page ----

void CRTImageDisplayFrameWnd::FreeDisplay()
{
    if (m_pPixMap != nullptr) {
        // The pixmap gives up its pointer to the page before it is deleted; the frame's own
        // reference is released separately below.
        m_pPixMap->pPage = nullptr;
        CImageDisplayProcessor::PixmapDelete(std::move(m_pPixMap));
    }
    if (m_pPage != nullptr) {
        // The member is cleared before the release, which may destroy the page, so it never points
        // at a page that is gone.
        CKyvPage* page = m_pPage;
        m_pPage = nullptr;
        page->Release();
    }
    std::fill(m_vecHistogram.begin(), m_vecHistogram.end(), 0u);
    m_bHistogramDirty = true;
}

bool CRTImageDisplayFrameWnd::IsBigImage(int64_t xSize, int64_t ySize) { return xSize * ySize >= kBigImagePixels; }

void CRTImageDisplayFrameWnd::InitializeDisplay(CKyvPage* pPage)
{
    std::lock_guard lock(m_lock);
    // The 16-bit copy of a big image is kept for the next page of the same size.
    std::unique_ptr<int16_t[]> spare;
    uint32_t spareCount = 0;
    if (m_bBigImage && m_pPixMap != nullptr) {
        // Taken out before FreeDisplay deletes the pixmap along with the buffer.
        spare = std::move(m_pPixMap->pShortData);
        spareCount = m_pPixMap->nShortCount;
    }
    FreeDisplay();
    m_nCurrentLine = 0;
    m_nReadableLine = -1;
    m_nLastDrawnLine = -1;
    m_nCursorLine = -1;
    m_bEndOfFrame = false;
    auto* image = dynamic_cast<CImagePage*>(pPage);
    if (pPage != nullptr && (image == nullptr || !pPage->IsImage())) {
        pPage->Release();   // the reference that came with the page
        image = nullptr;
    }
    // Reached for a null page too: the picture turns white and the frame waits for the next page.
    if (image == nullptr) {
        m_bBigImage = false;
        m_picture.fill(Qt::white);
        m_pView->update();
        return;
    }
    m_pPage = image;
    // Remembered from the start, so that only lines taken back from now on cause a full redraw.
    m_nSeenTakeBacks = image->GetTakeBackCount();
    const tagRECT_SIZE page = PageRectOf(*image);
    m_bBigImage = IsBigImage(page.width, page.height);

    std::vector<SColorInfo> list;
    // A page without colours of its own is shown with the frame's present ones.
    if (image->GetClrInfoListTS(list) && !list.empty())
        m_lstColorInfo = std::move(list);

    // Scans 0 and 1 advance along rows, 2 and 3 along columns. The direction must be known before
    // PublishedLastLine, which takes the number of lines from it.
    const int scan = std::clamp(image->GetScan(), 0, 3);
    m_nScanDirection = scan >= 2 ? 1 : 0;
    m_nReadableLine = PublishedLastLine(0);
    m_bReverse = m_nScanDirection == 0 ? image->GetYScale() < 0.0f : image->GetXScale() > 0.0f;
    m_nTitleIcon = kScanIcons[static_cast<std::size_t>(scan)];

    m_pPixMap = CImageDisplayProcessor::CreatePixmap(image, &m_sContrast);
    const std::size_t count = PixelCount(page);
    // Only a page that holds its values is drawn: a header alone may claim any size.
    if (m_pPixMap == nullptr || image->GetPageData() == nullptr || image->GetPageDataHeld() < count || count == 0) {
        m_picture.fill(Qt::white);
        m_pView->update();
        return;
    }
    // The old buffer fits only at exactly the same pixel count. Its previous values do not show,
    // because lines are scaled into it before they are drawn.
    if (spare != nullptr && spareCount == count)
        m_pPixMap->pShortData = std::move(spare);
    else
        m_pPixMap->pShortData = std::make_unique<int16_t[]>(count);
    m_pPixMap->nShortCount = static_cast<uint32_t>(count);

    const QSize size = m_pView->size();
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
    }
    m_picture.fill(Qt::white);
    // Needs the picture at its final size and the scan direction, both set above.
    RealTimeDisplaySetup();
    m_nLastAutoContrast = m_clock();
    UpdateRealTimeLUT(m_bFirstLUT ? 1 : 0);
    RebuildColorTable();
    m_pView->update();
}

void CRTImageDisplayFrameWnd::RealTimeDisplaySetup()
{
    // Works out both directions between page and view: which page row and column each view pixel
    // shows, and which view lines each page line covers. It must run again after a change of page,
    // scan direction or picture size.
    std::lock_guard lock(m_lock);
    if (m_pPage == nullptr)
        return;
    const tagRECT_SIZE page = PageRectOf(*m_pPage);
    const int vw = m_picture.width();
    const int vh = m_picture.height();
    const bool alongX = m_nScanDirection == 0;
    // Rows come from the top for a positive Y scale; columns from the left unless mirrored.
    const bool mirrorRows = alongX ? m_bReverse : m_pPage->GetYScale() < 0.0f;
    const bool mirrorCols = alongX ? m_pPage->GetXScale() < 0.0f : m_bReverse;
    m_rowMap = LineMap(vh, page.height, mirrorRows);
    m_colMap = LineMap(vw, page.width, mirrorCols);
    const std::vector<int32_t>& lineMap = alongX ? m_rowMap : m_colMap;
    m_lineScreen.assign(static_cast<std::size_t>(alongX ? page.height : page.width), {-1, -1});
    for (std::size_t s = 0; s < lineMap.size(); ++s) {
        auto& [a, b] = m_lineScreen[static_cast<std::size_t>(lineMap[s])];
        const int screen = static_cast<int>(s);
        a = a < 0 ? screen : std::min(a, screen);
        b = std::max(b, screen);
    }
}

// Counts along the slow direction: 255 for 256 rows, or for 256 columns when the scan advances
// along X. An empty page or none at all gives -1.
int CRTImageDisplayFrameWnd::LastLineOfFrame() const
{
    if (m_pPage == nullptr)
        return -1;
    const tagRECT_SIZE page = PageRectOf(*m_pPage);
    return (m_nScanDirection == 1 ? page.width : page.height) - 1;
}

int CRTImageDisplayFrameWnd::PublishedLastLine(int currentLine) const
{
    const auto* image = dynamic_cast<const CImagePage*>(m_pPage);
    const int published = image != nullptr ? image->GetScanLineCount() : 0;
    return std::min(currentLine, std::min(published, LastLineOfFrame() + 1) - 1);
}

// The caller holds the returned lock until the values are copied. Without an image page the lock
// is empty and owns nothing.
std::shared_lock<std::shared_mutex> CRTImageDisplayFrameWnd::ReadPublishedLines() const
{
    const auto* image = dynamic_cast<const CImagePage*>(m_pPage);
    return image != nullptr ? image->ReadPublishedLines() : std::shared_lock<std::shared_mutex>();
}

tagRECT_SIZE CRTImageDisplayFrameWnd::AcquiredRect() const
{
    const tagRECT_SIZE page = PageRectOf(*m_pPage);
    // The count is asked again: a producer that starts a new frame in the same page takes back the
    // lines it is about to overwrite by lowering it.
    const int lines = std::clamp(PublishedLastLine(m_nReadableLine) + 1, 0, m_nScanDirection == 1 ? page.width : page.height);
    return m_nScanDirection == 1 ? tagRECT_SIZE{0, 0, lines, page.height} : tagRECT_SIZE{0, 0, page.width, lines};
}

// ---- a new line ----

int CRTImageDisplayFrameWnd::OnUpdateRTDisplay(int line)
{
    std::lock_guard lock(m_lock);
    if (m_pPixMap == nullptr || m_pPage == nullptr || m_pPixMap->pShortData == nullptr)
        return 1;
    // A line beyond the page starts again at 0 and has everything drawn anew. The line number
    // tells how far the scan is; m_nReadableLine, set below, tells how far values may be read.
    int current = std::max(line, 0);
    const int last = LastLineOfFrame();
    m_bEndOfFrame = false;
    if (current > last) {
        current = 0;
        m_nLastDrawnLine = -1;
    }
    if (current == last)
        m_bEndOfFrame = true;
    m_nCurrentLine = current;
    m_nReadableLine = PublishedLastLine(current);

    bool periodPassed = false;
    // An open manipulation bar keeps the period running for its histogram, even when the contrast
    // is not adjusted by time.
    if (m_nAutoContrastMode == 1 || m_bManipBarOpen) {
        // For example, a start at 0xFFFFFFF0 and a present count of 5 give 21 ticks.
        const uint32_t now = m_clock();
        // Unsigned difference: the tick counter's wrap does not stop the contrast.
        if (static_cast<uint32_t>(now - m_nLastAutoContrast) > static_cast<uint32_t>(kAutoContrastPeriod)) {
            m_nLastAutoContrast = now;
            periodPassed = true;
            m_bHistogramDirty = true;
        }
    }
    // The first contrast waits for line 3 to be published: it reads the values.
    const bool firstLUT = m_nReadableLine >= 3 && m_bFirstLUT;
    bool scaled = false;
    // Three occasions for a new contrast: the period in mode 1, the end of a frame in mode 2, and
    // the first lines. MakeRealTimeLUT updates the physical scale itself, so the other branch does
    // so only when a frame ends without a new contrast.
    if ((m_nAutoContrastMode == 1 && periodPassed) || (m_nAutoContrastMode == 2 && m_bEndOfFrame) || firstLUT) {
        if (firstLUT) {
            m_bFirstLUT = false;
            // The period starts with this contrast too, so two never come within one period.
            m_nLastAutoContrast = m_clock();
        }
        scaled = MakeRealTimeLUT(1);
    } else if (m_bEndOfFrame) {
        UpdatePhysicalScale();
    }
    DrawAcquired(scaled);
    return 1;
}

// Passes false, so the lines are scaled again with the present display range.
void CRTImageDisplayFrameWnd::UpdateDisplayLineByLine() { DrawAcquired(false); }

// Mode 0 keeps the display range, 1 takes it from the acquired data and 2 from the scale bar's
// markers. If no look-up could be made, the false result makes DrawLines scale for itself.
void CRTImageDisplayFrameWnd::Remap(int mode)
{
    std::lock_guard lock(m_lock);
    DrawAcquired(MakeRealTimeLUT(mode));
}

void CRTImageDisplayFrameWnd::DrawAcquired(bool scaled)
{
    std::lock_guard lock(m_lock);
    if (m_pPixMap == nullptr || m_pPage == nullptr)
        return;
    // Lines the producer took back since the last draw are written again: all are drawn again,
    // however many notices a busy display coalesced.
    if (const auto* image = dynamic_cast<const CImagePage*>(m_pPage)) {
        if (const uint32_t takeBacks = image->GetTakeBackCount(); takeBacks != m_nSeenTakeBacks) {
            m_nSeenTakeBacks = takeBacks;
            m_nLastDrawnLine = -1;
        }
    }
    // A line still filling is drawn again.
    if (m_nCurrentLine == m_nLastDrawnLine)
        --m_nLastDrawnLine;
    // The scan has jumped back, so a new pass began and every line is due again.
    if (m_nLastDrawnLine > m_nCurrentLine)
        m_nLastDrawnLine = -1;
    const int first = m_nLastDrawnLine + 1;
    // Lines may have been published or taken back since the last look; the smaller bound holds.
    m_nReadableLine = PublishedLastLine(m_nReadableLine);
    // A look-up just made scaled everything readable: only the drawing is left.
    const int drawn = DrawLines(first, m_nReadableLine, scaled && first == 0);
    m_nLastDrawnLine = std::max(drawn, first - 1);
    m_bHistogramDirty = true;
}

std::pair<int, int> CRTImageDisplayFrameWnd::ScreenLinesOf(int first, int last) const
{
    // Joins the view lines of a run of page lines. Lines at {4, 5} and {6, 7} give {4, 7}; if no
    // line has a place the result is {-1, -1}. Minimum and maximum are needed because a mirrored
    // map runs backwards.
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(m_lineScreen.size()) - 1);
    int lo = -1;
    int hi = -1;
    // Page lines without a view line of their own (a view smaller than the page) are skipped.
    for (int line = first; line <= last; ++line) {
        const auto [a, b] = m_lineScreen[static_cast<std::size_t>(line)];
        if (a < 0)
            continue;
        lo = lo < 0 ? a : std::min(lo, a);
        hi = std::max(hi, b);
    }
    return {lo, hi};
}

int CRTImageDisplayFrameWnd::DrawLines(int first, int last, bool scaled)
{
    // Returns the last line handled, or the one before first when nothing could be drawn;
    // DrawAcquired continues from that number. The caller holds m_lock.
    if (m_pPixMap == nullptr || m_pPage == nullptr || m_pPixMap->pShortData == nullptr || m_picture.isNull())
        return first - 1;
    first = std::max(first, 0);
    last = std::min(last, LastLineOfFrame());
    if (first > last)
        return first - 1;
    if (m_pHook != nullptr)
        m_pHook->OnDraw();
    const tagRECT_SIZE page = PageRectOf(*m_pPage);
    const bool alongX = m_nScanDirection == 0;
    int16_t* values = m_pPixMap->pShortData.get();
    if (scaled) {
        // Only what the look-up scaled is in the 16-bit copy; lines published since wait.
        const tagRECT_SIZE& range = m_pPixMap->rcDataRange;
        // Example: with 20 rows scaled and 23 published by now, last becomes 19, and rows 20 to 22
        // come with the next draw.
        last = std::min(last, (alongX ? range.y + range.height : range.x + range.width) - 1);
    } else {
        // The count is asked again under the page's read lock: a producer starting a new frame
        // in this page lowers it first, and waits until these lines are copied.
        const auto reading = ReadPublishedLines();
        last = PublishedLastLine(last);
        if (first > last)
            return first - 1;
        // The band spans the page's full width or height across the scan and just the new lines
        // along it, so the cost follows the number of new lines.
        const tagRECT_SIZE band = alongX ? tagRECT_SIZE{0, first, page.width, last - first + 1}
                                         : tagRECT_SIZE{first, 0, last - first + 1, page.height};
        const int32_t* data = CImageDisplayProcessor::PixmapArrayTransform(m_pPixMap.get(), 3, band);
        if (data == nullptr)
            return first - 1;
        // The display range is the one set by the last look-up, so new lines match the brightness
        // of those already in the picture.
        int32_t max = m_nRawDisplayMax;
        int32_t min = m_nRawDisplayMin;
        CImageDisplayProcessor::ScaleLongToShort(data, page, band, values, max, min);
    }
    if (first > last)
        return first - 1;
    const tagRECT_SIZE band = alongX ? tagRECT_SIZE{0, first, page.width, last - first + 1}
                                     : tagRECT_SIZE{first, 0, last - first + 1, page.height};
    // Every strip is shaded over the full 16-bit range it was scaled to, so strips agree.
    if (m_pPixMap->pContrast->MapMode == 3)
        CImageDisplayProcessor::LightshadePixmapShort(m_pPixMap.get(), ColorCount(), band, 32767, -32768);

    const auto [s0, s1] = ScreenLinesOf(first, last);
    // Set even when the lines have no place in the view; the cursor is then not painted.
    m_nCursorLine = last;
    // Lines the view has no room for count as drawn, otherwise they would be tried again with
    // every notice.
    if (s0 < 0)
        return last;
    const int vw = m_picture.width();
    const int vh = m_picture.height();
    const QRect strip = alongX ? QRect(0, s0, vw, s1 - s0 + 1) : QRect(s0, 0, s1 - s0 + 1, vh);
    // Each value's palette colour goes into the picture.
    const uint16_t* lut = m_vecLUT.data() + 32768;
    // The palette has 256 entries, which is why the table's result is limited to 255 below.
    const QRgb* palette = m_vecPalette.data();
    // Shifted to the strip's left edge, so that x counts from 0 for the map and the pixels alike.
    const int32_t* colMap = m_colMap.data() + strip.left();
    const int width = strip.width();
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        // The 16-bit copy has the page's layout; m_rowMap picks the page row shown in this view
        // row.
        const int16_t* row = values + static_cast<std::size_t>(m_rowMap[static_cast<std::size_t>(y)]) * page.width;
        // Format_RGB32 stores 4 bytes per pixel, the size of a QRgb.
        auto* pixels = reinterpret_cast<QRgb*>(m_picture.scanLine(y)) + strip.left();
        for (int x = 0; x < width; ++x)
            pixels[x] = palette[std::min<uint16_t>(lut[row[colMap[x]]], 255)];
    }
    // The old cursor lies just before the strip: it goes with it.
    const QRect withCursor = alongX ? strip.adjusted(0, -kCursorWidth, 0, kCursorWidth)
                                    : strip.adjusted(-kCursorWidth, 0, kCursorWidth, 0);
    // The margin may reach past the picture at the first and last lines, so the rectangle is cut
    // to it.
    Invalidate(withCursor.intersected(m_picture.rect()));
    return last;
}

void CRTImageDisplayFrameWnd::Invalidate(const QRect& strip)
{
    if (m_pHook != nullptr)
        m_pHook->OnInvalidate(strip);
    // Qt gathers such requests and paints later, so drawing many strips does not paint many times.
    m_pView->update(strip);
}

int CRTImageDisplayFrameWnd::GetCursorScreenLine() const
{
    std::lock_guard lock(m_lock);
    if (m_nCursorLine < 0 || m_pPage == nullptr)
        return -1;
    // A page line enlarged over view rows 10 to 12 gives 12, or 10 when the scan runs in reverse.
    // A line without a place in the view gives -1.
    const auto [s0, s1] = ScreenLinesOf(m_nCursorLine, m_nCursorLine);
    if (s0 < 0)
        return -1;
    // The newest line's end in the direction of drawing.
    return m_bReverse ? s0 : s1;
}

void CRTImageDisplayFrameWnd::PaintView(QPainter& dc)
{
    std::lock_guard lock(m_lock);
    if (m_picture.isNull()) {
        dc.fillRect(m_pView->rect(), Qt::white);
        return;
    }
    // The cursor is painted over the picture and not into it, so it leaves no trace in the pixels
    // when it moves on.
    dc.drawImage(0, 0, m_picture);
    const int line = GetCursorScreenLine();
    if (line < 0)
        return;
    const QRect cursor = m_nScanDirection == 0 ? QRect(0, line - kCursorWidth / 2, m_picture.width(), kCursorWidth)
                                               : QRect(line - kCursorWidth / 2, 0, kCursorWidth, m_picture.height());
    dc.fillRect(cursor, QColor::fromRgb(kCursorColour));
}

// ---- colour look-up ----

int CRTImageDisplayFrameWnd::SecondColorCount() const
{
    // The pixmap's contrast decides as long as there is one; the frame's own copy serves without a
    // page.
    const int mapMode = m_pPixMap != nullptr ? m_pPixMap->pContrast->MapMode : m_sContrast.MapMode;
    return mapMode == 2 || mapMode == 3 ? fotrix::CDisplayParams::m_nGrayColorCount : 0;
}

// With 56 grey entries at most 200 colours remain, so a request for 256 gives 200; a request for 1
// gives 2.
int CRTImageDisplayFrameWnd::ColorCount() const
{
    // Colours and grey entries share the 8-bit palette.
    return std::clamp(m_nNoOfColors, 2, 256 - SecondColorCount());
}

// For callers that do not need to know whether the 16-bit copy was filled.
void CRTImageDisplayFrameWnd::UpdateRealTimeLUT(int mode) { MakeRealTimeLUT(mode); }

bool CRTImageDisplayFrameWnd::MakeRealTimeLUT(int mode)
{
    // Sets the physical limits, the contrast window and the display range, scales the readable
    // lines to 16 bits and renews the look-up table. True means the 16-bit copy holds those lines
    // already; after false the caller's draw must scale them. Drawing itself is left to
    // DrawAcquired.
    std::lock_guard lock(m_lock);
    if (m_pHook != nullptr)
        m_pHook->OnUpdateRealTimeLUT(mode);
    if (m_pPixMap == nullptr || m_pPage == nullptr || m_pPixMap->pShortData == nullptr)
        return false;
    tagSContrast& contrast = *m_pPixMap->pContrast;
    // The limits are those of a 16-bit raw value: a Z scale of 0.5 gives -16384 to 16383.5.
    const float zScale = m_pPage->GetZScale();
    float physMax = zScale * 32767.0f;
    float physMin = zScale * -32768.0f;
    const int source = static_cast<int>(m_pPage->GetSource());
    if (source == kCounterSource) {
        // The channel's value times 1e7 is the upper limit in raw units, at most 32767: 0.001
        // gives 10000, which is then multiplied by the Z scale.
        const float fullScale = CAppPrefPersistence::GetInstance().GetCounter()->sChannels[0].fField3;
        physMin = 0.0f;
        physMax = zScale * std::min(fullScale * 1e7f, 32767.0f);
        if (zScale < 0.0f)
            std::swap(physMin, physMax);
    } else if (source == kByteSource) {
        physMin = 0.0f;
        physMax = 256.0f;
    }
    // A negative Z scale turns the limits round. They must be in order here, because std::clamp
    // below requires it.
    if (physMin > physMax)
        std::swap(physMin, physMax);
    m_fPhysMax = physMax;
    m_fPhysMin = physMin;

    // The contrast window spans at least 16 unit steps and stays inside the limits.
    const float step = std::fabs(zScale);
    float high = std::max(contrast.ZHigh, contrast.ZLow);
    float low = std::min(contrast.ZHigh, contrast.ZLow);
    // With a step of 0.5 the window must span 8. A window from 2 to 4 has its middle at 3 and
    // becomes -1 to 7.
    if (high - low < 16.0f * step) {
        const float middle = 0.5f * (high + low);
        high = middle + 8.0f * step;
        low = middle - 8.0f * step;
    }
    contrast.ZHigh = std::clamp(high, physMin, physMax);
    contrast.ZLow = std::clamp(low, physMin, physMax);

    const tagRECT_SIZE page = PageRectOf(*m_pPage);
    // The published lines are read under the page's read lock, until they are scaled.
    auto reading = ReadPublishedLines();
    // Asked under the read lock, so the lines it covers cannot be taken back while they are read.
    const tagRECT_SIZE region = AcquiredRect();
    const int32_t* data = CImageDisplayProcessor::PixmapArrayTransform(m_pPixMap.get(), 3, region);
    if (data == nullptr)
        return false;
    // Mode 1 measures the data and shows its full range. Mode 2 turns marker positions from 0 to 1
    // into raw values from -32768 to 32767 and leaves the measured range alone. Mode 0 keeps both
    // ranges.
    if (mode == 1) {
        int32_t max = m_nRawDataMax;
        int32_t min = m_nRawDataMin;
        CImageDisplayProcessor::LongMaxMin(data, page, region, max, min);
        m_nRawDataMax = max;
        m_nRawDataMin = min;
        m_nRawDisplayMax = max;
        m_nRawDisplayMin = min;
    } else if (mode == 2) {
        m_nRawDisplayMax = static_cast<int32_t>(m_pScaleBar->GetUpperPos() * 65535.0 - 32768.0);
        m_nRawDisplayMin = static_cast<int32_t>(m_pScaleBar->GetLowerPos() * 65535.0 - 32768.0);
    }
    int32_t max = m_nRawDisplayMax;
    int32_t min = m_nRawDisplayMin;
    CImageDisplayProcessor::ScaleLongToShort(data, page, region, m_pPixMap->pShortData.get(), max, min);
    // Released as soon as the values are in the 16-bit copy, so that a producer does not wait for
    // the look-up table as well.
    reading.unlock();
    m_bHistogramDirty = true;

    // 16-bit values convert back to physical ones through the contrast's scale and offset.
    const float scale = static_cast<float>(static_cast<double>(m_nRawDisplayMax) - m_nRawDisplayMin) / 65536.0f * zScale;
    // Raw 0 to 1024 with Z scale 1 and offset 0 gives a scale of 0.015625 and an offset of 512:
    // -32768 converts back to 0 and 32767 to just under 1024. The difference above is formed in
    // double, where it cannot overflow.
    contrast.fSpare2[0] = scale;
    contrast.fSpare2[1] = static_cast<float>(m_nRawDisplayMin) * zScale + m_pPage->GetZOffset() + 32768.0f * scale;
    contrast.Max = max;
    contrast.Min = min;
    // The frame's copy follows the pixmap's, so the settings outlast this page and are there for
    // the next one.
    m_sContrast = contrast;

    // Before the first line is published there is nothing to map: the table spans the page, as the
    // colour mapping does for an empty range, without its message in the middle of a scan.
    m_pPixMap->rcDataRange = region.width > 0 && region.height > 0 ? region : page;
    if (m_pPixMap->pLUT != nullptr) {
        // A table made from the same contrast, counts and scale sign is made again only where the
        // map mode reads the values themselves.
        const SLUTKey key{contrast, ColorCount(), SecondColorCount(), zScale < 0.0f};
        const bool readsValues = contrast.MapMode == 1 || contrast.MapMode == 2 || contrast.MapMode == 6 ||
                                 contrast.MapMode == 7 || (contrast.MapMode == 4 && contrast.ZRefMode >= 2 && contrast.ZRefMode <= 4);
        // Clearing m_bLUTMade forces a new table; OnColorTableChanged does so because the key does
        // not hold the colours.
        if (readsValues || !m_bLUTMade || !(key == m_lutKey)) {
            CImageDisplayProcessor::PixmapSetLUT(m_pPixMap.get(), key.nColors, key.nSecond);
            // The shared table is another window's as soon as it draws: this frame keeps its own.
            std::copy_n(m_pPixMap->pLUT - 32768, kHistogramSize, m_vecLUT.begin());
            m_lutKey = key;
            m_bLUTMade = true;
        }
    }
    // Everything acquired is drawn again with the new mapping.
    m_nLastDrawnLine = -1;
    // In mode 2 the range was read from the markers, so setting them from it would work against
    // the user's drag.
    if (mode != 2)
        UpdatePhysicalScale();
    return true;
}

std::vector<uint32_t> CRTImageDisplayFrameWnd::GetHistogram()
{
    // Counts only when something changed since the last call, and then over the acquired lines of
    // the 16-bit copy. Value -32768 falls into bin 0 and value 0 into bin 32768. The result is a
    // copy, usable after the lock is gone.
    std::lock_guard lock(m_lock);
    if (m_bHistogramDirty && m_pPixMap != nullptr && m_pPixMap->pShortData != nullptr && m_pPage != nullptr) {
        std::fill(m_vecHistogram.begin(), m_vecHistogram.end(), 0u);
        const tagRECT_SIZE page = PageRectOf(*m_pPage);
        const tagRECT_SIZE region = AcquiredRect();
        const int16_t* values = m_pPixMap->pShortData.get();
        for (int y = region.y; y < region.y + region.height; ++y) {
            const int16_t* row = values + static_cast<std::size_t>(y) * page.width + region.x;
            for (int x = 0; x < region.width; ++x)
                ++m_vecHistogram[static_cast<std::size_t>(row[x] + 32768)];
        }
        // Stays dirty while there is no pixmap; until then the zeros left by FreeDisplay are
        // returned.
        m_bHistogramDirty = false;
    }
    return m_vecHistogram;
}

void CRTImageDisplayFrameWnd::UpdatePhysicalScale()
{
    // Shows the measured and displayed ranges on the scale bar, as fractions of the limits that
    // MakeRealTimeLUT stored, and the data range as text.
    std::lock_guard lock(m_lock);
    if (m_pPage == nullptr)
        return;
    double zScale = m_pPage->GetZScale();
    // A scale of practically zero would fold every value onto the offset, so raw units are used
    // instead.
    if (std::fabs(zScale) < 1e-20)
        zScale = 1.0;
    const double zOffset = m_pPage->GetZOffset();
    const double dataMax = m_nRawDataMax * zScale + zOffset;
    const double dataMin = m_nRawDataMin * zScale + zOffset;
    double displayMax = m_nRawDisplayMax * zScale + zOffset;
    double displayMin = m_nRawDisplayMin * zScale + zOffset;
    // A range with both ends equal is opened by 4 steps on each side, which keeps the two markers
    // apart.
    if (std::fabs(displayMax - displayMin) < 1e-20) {
        displayMax += 4.0 * std::fabs(zScale);
        displayMin -= 4.0 * std::fabs(zScale);
    }
    const double span = static_cast<double>(m_fPhysMax) - m_fPhysMin;
    // With limits of -100 and 300 the value 0 lies at 0.25. Values outside stay at the ends, and
    // an empty span gives 0 without a division.
    auto fraction = [&](double v) { return span > 0.0 ? std::clamp((v - m_fPhysMin) / span, 0.0, 1.0) : 0.0; };
    // A negative Z scale swaps the ends, hence the larger value is taken for the upper marker.
    m_pScaleBar->SetMarkerPositions(fraction(std::max(displayMax, displayMin)), fraction(std::min(displayMax, displayMin)));
    CRangeBarWnd* dataBar = m_pScaleBar->GetDataRangeBar();
    const double upper = fraction(std::max(dataMax, dataMin));
    const double lower = fraction(std::min(dataMax, dataMin));
    // The data bar is painted again only when one of its ends has moved.
    if (upper != dataBar->GetUpperPos() || lower != dataBar->GetLowerPos()) {
        dataBar->SetPositions(upper, lower);
        dataBar->UpdateDisplay();
    }
    std::wstring unit;
    m_pPage->GetZUnits(unit);
    CUtility utility;
    const std::wstring range = utility.PhysUnit(std::fabs(dataMax - dataMin), unit, 0, 2);
    const std::wstring text = platform::Format(L"Range:%s", range.c_str());
    m_pScaleBar->SetRangeText(text);
    m_pStatusBar->showMessage(QString::fromStdWString(text));
}

void CRTImageDisplayFrameWnd::RebuildColorTable()
{
    std::lock_guard lock(m_lock);
    const int n = ColorCount();
    const int g = SecondColorCount();
    // The table holds n colours first and g grey entries from index n on; entries the grey table
    // does not fill stay zero.
    m_vecColorTable.assign(static_cast<std::size_t>(n + g), RGBQUAD{});
    const tagSContrast& contrast = m_pPixMap != nullptr ? *m_pPixMap->pContrast : m_sContrast;
    CImageDisplayProcessor::CreateColorTable(m_vecColorTable.data(), contrast, &m_lstColorInfo, n, TRUE);
    int greyCount = 0;
    RGBQUAD* grey = nullptr;
    if (g > 0 && fotrix::CDisplayParams::GetGrayColorTable(greyCount, grey) != 0)
        std::copy_n(grey, std::min(greyCount, g), m_vecColorTable.begin() + n);
    // Starts all black, so an index beyond the table still has a defined colour.
    m_vecPalette.assign(256, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < m_vecColorTable.size() && i < m_vecPalette.size(); ++i)
        m_vecPalette[i] = QRgbOf(m_vecColorTable[i]);
    // The scale bar gets the n colours without the grey entries.
    m_pScaleBar->SetColorTable(m_vecColorTable.data(), n);
}

// ---- modes ----

void CRTImageDisplayFrameWnd::SetModeSettings()
{
    m_sContrast.ScaleMode = m_nDataMode;
    // Switching smoothing off clears the flag and leaves the last number of points as it is. Mode
    // 2 would set 7 points.
    m_sContrast.SmoothFlag = m_nSmoothMode >= kSmoothOff ? 0 : 1;
    if (m_nSmoothMode < kSmoothOff)
        m_sContrast.SmoothMode = 2 * m_nSmoothMode + 3;
    // The pixmap has a contrast of its own that the transformation works with, so the three fields
    // are set there too.
    if (m_pPixMap != nullptr) {
        m_pPixMap->pContrast->ScaleMode = m_sContrast.ScaleMode;
        m_pPixMap->pContrast->SmoothFlag = m_sContrast.SmoothFlag;
        m_pPixMap->pContrast->SmoothMode = m_sContrast.SmoothMode;
    }
}

void CRTImageDisplayFrameWnd::ChangeDCModes(UINT id)
{
    // ApplyMode tells the colour mapping page about the mode, and the page may answer by setting
    // it here; the flag ends that circle.
    if (m_bTellingPage)
        return;
    // Converted to int before the subtraction: an id below the first then gives a negative number
    // and mode 0, not a huge unsigned one.
    const int mode = std::clamp(static_cast<int>(id) - static_cast<int>(ID_DC_MODE_FIRST), 0, 4);
    m_nModeIcon = kModeIcons[static_cast<std::size_t>(mode)];
    ApplyMode(m_nDataMode, mode, &IRTColorMappingReceiver::SetDataMode);
}

void CRTImageDisplayFrameWnd::ApplyMode(int& field, int mode, void (IRTColorMappingReceiver::*tellPage)(int))
{
    {
        // The lock ends with this block, so the page is told without it and may call back into the
        // frame.
        std::lock_guard lock(m_lock);
        field = mode;
        SetModeSettings();
        RealTimeDisplaySetup();
        // Mode and smoothing change the transformed values, so the range is measured anew and
        // everything acquired is drawn again.
        Remap(1);
    }
    if (m_pColorMapping != nullptr) {
        m_bTellingPage = true;
        (m_pColorMapping->*tellPage)(mode);
        m_bTellingPage = false;
    }
}

void CRTImageDisplayFrameWnd::ChangeSmoothMode(UINT id)
{
    if (m_bTellingPage)
        return;
    // The highest value, kSmoothOff, is a valid choice here and means no smoothing.
    const int mode = std::clamp(static_cast<int>(id) - static_cast<int>(ID_SMOOTH_FIRST), 0, kSmoothOff);
    ApplyMode(m_nSmoothMode, mode, &IRTColorMappingReceiver::SetSmoothMode);
}

void CRTImageDisplayFrameWnd::OnCommand(UINT id)
{
    if (id >= ID_DC_MODE_FIRST && id <= ID_DC_MODE_LAST) {
        ChangeDCModes(id);
    } else if (id >= ID_SMOOTH_FIRST && id <= ID_SMOOTH_LAST) {
        ChangeSmoothMode(id);
    } else if (id == ID_MODES) {
        // The button steps through the modes: after 4 comes 0. Smoothing goes round in the same
        // way, with Off as its last stop.
        ChangeDCModes(ID_DC_MODE_FIRST + static_cast<UINT>((m_nDataMode + 1) % 5));
    } else if (id == ID_SMOOTH) {
        ChangeSmoothMode(ID_SMOOTH_FIRST + static_cast<UINT>((m_nSmoothMode + 1) % (kSmoothOff + 1)));
    } else if (id == ID_AUTOSCALE) {
        Remap(1);
    } else if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUSBAR || id == ID_VIEW_SCALEBAR) {
        ToggleBar(id);
    } else if (id == ID_SAVE) {
        OnFileSave();
    }
}

bool CRTImageDisplayFrameWnd::IsCommandChecked(UINT id) const
{
    if (id >= ID_DC_MODE_FIRST && id <= ID_DC_MODE_LAST)
        return static_cast<int>(id - ID_DC_MODE_FIRST) == m_nDataMode;
    if (id >= ID_SMOOTH_FIRST && id <= ID_SMOOTH_LAST)
        return static_cast<int>(id - ID_SMOOTH_FIRST) == m_nSmoothMode;
    if (id == ID_VIEW_TOOLBAR)
        return m_bToolBar;
    if (id == ID_VIEW_STATUSBAR)
        return m_bStatusBar;
    if (id == ID_VIEW_SCALEBAR)
        return m_bScaleBar;
    return false;
}

bool CRTImageDisplayFrameWnd::IsCommandEnabled(UINT id) const
{
    if (id == ID_SAVE) {
        std::lock_guard lock(m_lock);
        return m_pPage != nullptr;
    }
    return true;
}

void CRTImageDisplayFrameWnd::ToggleBar(UINT id)
{
    // Expects one of the three bar ids. The scale bar stands at the side and takes width; the
    // other two take height.
    QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(m_pToolBar)
                   : id == ID_VIEW_STATUSBAR ? static_cast<QWidget*>(m_pStatusBar)
                                             : static_cast<QWidget*>(m_pScaleDock);
    bool& shown = id == ID_VIEW_TOOLBAR ? m_bToolBar : id == ID_VIEW_STATUSBAR ? m_bStatusBar : m_bScaleBar;
    const bool wide = id == ID_VIEW_SCALEBAR;
    int& extent = wide ? m_nScaleBarExtent : id == ID_VIEW_TOOLBAR ? m_nToolBarExtent : m_nStatusBarExtent;
    shown = !shown;
    // The image keeps its size: the frame shrinks by what the bar took and grows back by as much.
    const QSize before = size();
    if (!shown) {
        // Measured before the bar is hidden, while the layout still gives it its place.
        const int taken = wide ? bar->width() : bar->height();
        bar->setVisible(false);
        // The frame's smallest size is the layout's: it must know the bar is gone.
        layout()->activate();
        resize(wide ? QSize(before.width() - taken, before.height()) : QSize(before.width(), before.height() - taken));
        // Keeps what the frame really lost, which can be less than the bar took if its smallest
        // size stopped it. If only 20 of 30 pixels went, 20 come back.
        extent = wide ? before.width() - width() : before.height() - height();
    } else {
        bar->setVisible(true);
        layout()->activate();
        resize(wide ? QSize(before.width() + extent, before.height()) : QSize(before.width(), before.height() + extent));
    }
    SquareView();
}

// ---- saving ----

bool CRTImageDisplayFrameWnd::OnFileSave()
{
    if (GetPage() == nullptr)
        return false;
    CFileDialogEx dialog(FALSE, L"*.wz4", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"WZ4 files (*.wz4)|*.wz4||", this);
    if (dialog.DoModal() != IDOK)
        return false;
    return SaveImage(dialog.GetPathName());
}

bool CRTImageDisplayFrameWnd::SaveImage(const std::wstring& path)
{
    // Held until the file is written, so that the page cannot be replaced or released in between.
    std::lock_guard lock(m_lock);
    if (m_pPage == nullptr || path.empty())
        return false;
    CKyvFileProcessor processor;
    if (dynamic_cast<const CImagePage*>(m_pPage) == nullptr) {
        std::list<CKyvPage*> pages{m_pPage};
        return processor.PutImageFile(path.c_str(), &pages, 0) == 1;
    }
    // A producer may be writing the lines it has not published: those are saved as zeros.
    std::unique_ptr<CKyvPage> copy = dynamic_cast<const CImagePage&>(*m_pPage).CopyPublishedLines();
    if (copy == nullptr)
        return false;
    // The list carries plain pointers; the copy belongs to this method and goes when it returns.
    std::list<CKyvPage*> pages{copy.get()};
    return processor.PutImageFile(path.c_str(), &pages, 0) == 1;
}


// ---- the image frame's operations ----

int CRTImageDisplayFrameWnd::SetContrast(const tagSContrast& contrast)
{
    std::lock_guard lock(m_lock);
    // Stores the settings without drawing. UpdatePage makes the table and the picture from them.
    m_sContrast = contrast;
    if (m_pPixMap != nullptr)
        *m_pPixMap->pContrast = contrast;
    return 1;
}

int CRTImageDisplayFrameWnd::GetContrast(tagSContrast& contrast, BOOL /*flag*/)
{
    std::lock_guard lock(m_lock);
    // The pixmap's contrast comes first, since MakeRealTimeLUT adjusts that one.
    contrast = m_pPixMap != nullptr ? *m_pPixMap->pContrast : m_sContrast;
    return 1;
}

int CRTImageDisplayFrameWnd::UpdatePage()
{
    std::lock_guard lock(m_lock);
    // Mode 0 keeps the display range. The colours are made before the draw, because DrawLines
    // writes palette colours straight into the picture.
    const bool scaled = MakeRealTimeLUT(0);
    RebuildColorTable();
    DrawAcquired(scaled);
    return 1;
}

int CRTImageDisplayFrameWnd::InvalidateImage()
{
    // Paints the finished picture again; nothing is scaled or mapped.
    m_pView->update();
    return 1;
}

CImageManipControlBar* CRTImageDisplayFrameWnd::GetImageManipBar() const
{
    return m_pManipBar.data();
}

int CRTImageDisplayFrameWnd::CloseImageManipDlgs()
{
    m_bManipBarOpen = false;
    m_pColorMapping = nullptr;
    if (m_pManipBar == nullptr)
        return 1;
    CImageManipControlBar* bar = m_pManipBar.data();
    // Cleared before the bar is touched, so a second call made on the way finds no bar and
    // returns.
    m_pManipBar.clear();
    // The bar may be inside its own close event: it goes once that has returned.
    bar->GetSheet()->SetImageWnd(nullptr);
    // Both links to the frame are cut now, because the bar lives on until its deferred deletion.
    bar->GetSheet()->GetColorMappingPage()->SetRTImageModeReceiver(nullptr);
    removeDockWidget(bar);
    bar->hide();
    bar->deleteLater();
    layout()->activate();
    // Gives back just the growth recorded when the bar was opened, then forgets it.
    resize(size() - m_manipGrowth);
    m_manipGrowth = {};
    return 1;
}

void CRTImageDisplayFrameWnd::OnImageManipulation()
{
    // At most one bar exists: an open one is closed first and its growth returned.
    CloseImageManipDlgs();
    auto* bar = new CImageManipControlBar(CImageManipulationSheet::kRealTimeImage, this);
    bar->setWindowTitle(QStringLiteral("Image Manipulation Bar"));
    bar->resize(CImageManipControlBar::kDefaultSize);
    CImageManipulationSheet* sheet = bar->GetSheet();
    {
        std::lock_guard lock(m_lock);
        sheet->SetContrast(m_pPixMap != nullptr ? *m_pPixMap->pContrast : m_sContrast);
    }
    sheet->SetImageWnd(this);
    CColorMappingPage* page = sheet->GetColorMappingPage();
    page->SetRTImageModeReceiver(this);
    {
        std::lock_guard lock(m_lock);
        page->SetClutParams(m_lstColorInfo);
    }
    page->SetZLimitBounds(-1e32f, 1e32f, 0.0f);
    page->SetZLimitUnitModes(-9, -9);
    page->SetPhysUnits(L"m");
    {
        std::lock_guard lock(m_lock);
        page->SetSource(m_pPage != nullptr ? static_cast<int>(m_pPage->GetSource()) : 0);
    }
    page->OnInitDialog();
    // Published only once the page is set up, so until then ApplyMode has no page to tell.
    m_pManipBar = bar;
    m_pColorMapping = page;
    m_bManipBarOpen = true;
    // Both sizes are taken before docking: the view is held at the one, and the growth is measured
    // from the other.
    const QSize before = size();
    const QSize view = m_pView->size();
    // A docked bar gets the width the layout gives it, not the size it was made with: it keeps
    // at least its default width, or what its controls need.
    bar->setMinimumWidth(std::max(CImageManipControlBar::kDefaultSize.width(), bar->minimumSizeHint().width()));
    addDockWidget(Qt::RightDockWidgetArea, bar);
    bar->show();
    layout()->activate();
    resizeDocks({bar}, {bar->minimumWidth()}, Qt::Horizontal);
    // The image keeps its width: held at it, the view makes the frame's smallest width that of
    // the bars, the view and the docked bar, which the frame takes; it grows in height only as
    // far as the bar needs.
    const QSize viewMinimum = m_pView->minimumSize();
    const QSize viewMaximum = m_pView->maximumSize();
    m_pView->setFixedWidth(view.width());
    layout()->activate();
    resize(std::max(before.width() + kManipBarGrowth.width(), minimumWidth()), before.height());
    layout()->activate();
    // The user can resize the view again from here on. SquareView takes equal minimum and maximum
    // sizes as a sign that the view is held and leaves it alone.
    m_pView->setMinimumSize(viewMinimum);
    m_pView->setMaximumSize(viewMaximum);
    m_manipGrowth = size() - before;
}

void CRTImageDisplayFrameWnd::OnColorTableChanged(const std::vector<RGBQUAD>& /*table*/, const SColorInfo& info)
{
    std::lock_guard lock(m_lock);
    m_sHSVStart = info.sHSVStart;
    m_sHSVEnd = info.sHSVEnd;
    m_nColorDirection = info.nDirection;
    // A count of 0 or less means no new number, and the present one stays.
    if (info.nColors > 0)
        m_nNoOfColors = info.nColors;
    // One entry replaces the whole list, including several that a page may have brought.
    m_lstColorInfo.assign(1, info);
    // The table is made again from the new colours, and everything acquired drawn with it.
    RebuildColorTable();
    m_bLUTMade = false;
    Remap(0);
    m_pView->update();
}

int CRTImageDisplayFrameWnd::CreateBitmapInfoColors()
{
    RebuildColorTable();
    return 1;
}

// ---- sizes and what is shown ----

void CRTImageDisplayFrameWnd::OnViewResized()
{
    std::lock_guard lock(m_lock);
    const QSize size = m_pView->size();
    // A view without area keeps the old picture, and an unchanged size costs no redraw.
    if (size.isEmpty() || size == m_picture.size())
        return;
    m_picture = QImage(size, QImage::Format_RGB32);
    m_picture.fill(Qt::white);
    if (m_pPixMap != nullptr)
        ReSizePage();
}

void CRTImageDisplayFrameWnd::ReSizePage()
{
    std::lock_guard lock(m_lock);
    if (m_picture.isNull())
        return;
    m_picture.fill(Qt::white);
    // The maps depend on the picture's size. After that every line is due again, scaled with the
    // unchanged display range.
    RealTimeDisplaySetup();
    m_nLastDrawnLine = -1;
    UpdateDisplayLineByLine();
    m_pView->update();
}

QSize CRTImageDisplayFrameWnd::OnSizing(const QSize& before, const QSize& proposed) const
{
    // What the bars and borders take around the picture stays as it is.
    const QSize around = size() - m_pView->size();
    // With 200 by 100 around the view, 700 by 600 dragged to 760 by 620 takes the view from 500 by
    // 500 to 560 by 520. The width moved further, so the side is 560 and the frame 760 by 660, if
    // the minimum is smaller.
    const QSize oldView = before - around;
    const QSize newView = proposed - around;
    const bool widthWins = std::abs(newView.width() - oldView.width()) >= std::abs(newView.height() - oldView.height());
    int minimum = kMinImageSize;
    // An open manipulation bar stands beside the view, so the view may not become lower than the
    // bar.
    if (m_pManipBar != nullptr)
        minimum = std::max(minimum, m_pManipBar->height());
    const int side = std::max(widthWins ? newView.width() : newView.height(), minimum);
    return QSize(side, side) + around;
}

void CRTImageDisplayFrameWnd::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Only a resize from the window system is squared. The frame's own calls, such as those for
    // bars, set the size they need, and the first event has no valid old size.
    if (!event->spontaneous() || m_bSizing || !event->oldSize().isValid())
        return;
    const QSize square = OnSizing(event->oldSize(), event->size());
    if (square == size())
        return;
    // Marks the frame's own resize, so that the event it causes does not start another correction.
    m_bSizing = true;
    resize(square);
    m_bSizing = false;
}

void CRTImageDisplayFrameWnd::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing squares the view; a frame hidden and shown again keeps the user's
    // size.
    if (m_bShown)
        return;
    m_bShown = true;
    SquareView();
}

void CRTImageDisplayFrameWnd::SquareView()
{
    if (m_pView->minimumSize() == m_pView->maximumSize())
        return;
    // The layout is brought up to date first, otherwise the view's size would be that of the
    // arrangement before.
    layout()->activate();
    const QSize view = m_pView->size();
    if (view.width() == view.height())
        return;
    m_bSizing = true;
    // The height follows the width: a view of 500 by 460 makes the frame 40 higher.
    resize(size() + QSize(0, view.width() - view.height()));
    m_bSizing = false;
}

QImage CRTImageDisplayFrameWnd::GetPicture() const
{
    std::lock_guard lock(m_lock);
    // A deep copy, so later drawing does not touch the pixels the caller holds.
    return m_picture.copy();
}

QSize CRTImageDisplayFrameWnd::GetDisplaySize() const
{
    std::lock_guard lock(m_lock);
    return m_picture.size();
}

int CRTImageDisplayFrameWnd::GetLastDrawnLine() const
{
    std::lock_guard lock(m_lock);
    return m_nLastDrawnLine;
}

int CRTImageDisplayFrameWnd::GetCurrentLine() const
{
    std::lock_guard lock(m_lock);
    return m_nCurrentLine;
}

bool CRTImageDisplayFrameWnd::IsEndOfFrame() const
{
    std::lock_guard lock(m_lock);
    return m_bEndOfFrame;
}

void CRTImageDisplayFrameWnd::closeEvent(QCloseEvent* event)
{
    // The frame is hidden and the event refused, so the window and its page live on and can be
    // shown again.
    if (m_bHideOnClose) {
        hide();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
