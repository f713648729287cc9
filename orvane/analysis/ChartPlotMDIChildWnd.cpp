/*
 * Draws a page as a stack of line curves in a bitmap and shows that bitmap stretched over the
 * window's area. InitializeDisplay has to run first: it takes a copy of the page, sizes the bitmap
 * and draws. Later parameter changes, from the settings dialog or a private message, come in
 * through OnUpdateChartParams and draw again. Painting and the right button reach the class
 * through an event filter on the plain area widget. The commands of the menu bar and pop-up meet
 * in OnCommand, and stay disabled until there is a page.
 */
#include "orvane/analysis/ChartPlotMDIChildWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ChartSettingsDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/CommandIcons.h"
#include "orvane/controls/CommandMenu.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

CChartPlotMDIChildWnd::CChartPlotMDIChildWnd(COrqMDIFrameWnd* orqFrame, QWidget* parent)
    : COrvaneMDIChildWnd(parent), m_pOrqFrame(orqFrame)
{
    // Closing the window destroys it, so no pointer to it may be used after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pInnerWindow = new QMainWindow;
    m_pInnerWindow->setWindowFlags(Qt::Widget);
    setWidget(m_pInnerWindow);
    m_pArea = new QWidget;
    // Qt no longer clears the background before painting, so the paint branch of eventFilter must
    // cover the whole area, page or not.
    m_pArea->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pArea->setMinimumSize(16, 16);
    m_pArea->installEventFilter(this);
    m_pInnerWindow->setCentralWidget(m_pArea);
    // Menu 7056.
    static const std::vector<SCommandMenu> menus = {
        {"&Edit", {{ID_COPY, "&Copy"}}},
        {"&Chart", {{ID_CHART_SETTINGS, "Chart &Settings..."}}},
    };
    m_pInnerWindow->menuBar()->setObjectName(QString::number(IDR_MENU));
    AddCommandMenus(*m_pInnerWindow->menuBar(), menus,
                    [this](UINT id, const char* text) {
                        QAction* action = MakeCommandAction(m_pInnerWindow, id, text, [this](UINT command) { OnCommand(command); });
                        m_actions.push_back(action);
                        return action;
                    },
                    [this] { UpdateCommands(); });
    UpdateCommands();
}

void CChartPlotMDIChildWnd::UpdateCommands()
{
    // Nothing to set or copy before a page is drawn.
    for (QAction* action : m_actions)
        action->setEnabled(m_pPage != nullptr);
}

CChartPlotMDIChildWnd::~CChartPlotMDIChildWnd() = default;

bool CChartPlotMDIChildWnd::InitializeDisplay(const CKyvPage* page, const SChartPlotParams& params)
{
    if (page == nullptr) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NO_PAGE).GetResourceString(), L"", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_pPage.reset(page->GetCopy(CKyvPage::kCopySameIdentity));
    if (!m_pPage)
        return false;
    m_sParams = params;
    // A new plot starts from every line at its own height, whatever the caller keeps.
    m_sParams.nLineSkip = 1;
    m_sParams.fZScale = 1.0f;
    UpdateCommands();
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    const QSize size(std::max(rc.x + rc.width, 1), std::max(rc.y + rc.height, 1));
    // The bitmap reaches from the origin to the far corner of the page's rectangle, so DrawChart
    // can use page coordinates as they are. It is allocated again only when that size changes; the
    // fill below therefore has to wipe an earlier plot.
    if (m_bitmap.size() != size)
        m_bitmap = QImage(size, QImage::Format_RGB32);
    m_bitmap.fill(QColor::fromRgb(kFillColor));
    // The result is not looked at: when nothing can be drawn the area shows the plain fill colour
    // and the display still counts as initialised.
    DrawChart();
    m_pArea->update();
    return true;
}

void CChartPlotMDIChildWnd::CurveLayout(int height, int& skip, int& spacing, int& curves)
{
    skip = std::max(skip, 1);
    spacing = 3;
    // With height 256 and skip 1, n is 256 and the first branch raises the skip to 3, the first
    // value where 3 * 256 / (skip + 0.5) is not above 256; that gives 85 curves 3 pixels apart.
    // With skip 16, n is 16 and the second branch widens the spacing to 16, as 15.5 * 16 = 248
    // still falls short of 256 and 16.5 * 16 = 264 does not.
    const int n = height / skip;
    if (3 * n >= height) {
        while (static_cast<int>(3.0 * height / (skip + 0.5)) > height)
            ++skip;
    } else if (3.5 * n < height) {
        while ((spacing + 0.5) * n < height)
            ++spacing;
    }
    // Counted anew because the first branch may have changed the skip.
    curves = height / skip;
}

bool CChartPlotMDIChildWnd::DrawChart()
{
    if (!m_pPage || m_bitmap.isNull())
        return false;
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    const int left = rc.x;
    const int top = rc.y;
    const int w = rc.width;
    const int h = rc.height;
    if (w < 1 || h < 1)
        return false;
    // CurveLayout may raise this local copy; m_sParams keeps the skip the user chose, which is
    // what the settings dialog shows.
    int skip = std::clamp(m_sParams.nLineSkip, 1, 16);
    int d = 3;
    int n = 0;
    CurveLayout(h, skip, d, n);
    auto reduced = fotrix::CImageDisplayProcessor::ReduceArray(m_pPage.get(), left, top, left + w, top + h, 1, skip,
                                                               m_pPage->GetXScale() < 0.0f ? TRUE : FALSE,
                                                               m_pPage->GetYScale() > 0.0f ? TRUE : FALSE);
    if (!reduced || n < 1)
        return false;
    // Set only once the reduction has given data, so a failed call leaves these figures and the
    // bitmap as the last good drawing left them.
    m_nSkip = skip;
    m_nCurves = n;
    m_nSpacing = d;

    QPainter painter(&m_bitmap);
    painter.fillRect(QRect(left, top, w, h), Qt::white);
    const int32_t* values = m_pPage->GetPageData();
    const auto [lowest, highest] = std::minmax_element(values, values + m_pPage->GetPageDataHeld());
    const double minZ = *lowest;
    const double maxZ = *highest;
    const float zScale = m_pPage->GetZScale();
    // Rows count downwards, so k is normally negative and larger values rise. A negative Z scale
    // on the page turns the sign, because there the larger stored value is the lower height.
    const double sigma = zScale < 0.0f && std::fabs(zScale) > 1e-6f ? -1.0 : 1.0;
    // At Z scale 1 the page's value range spans about six curve spacings. With values 0 to 179 and
    // d = 3, k is -18 / 180 = -0.1, so the full range takes some 18 pixels and neighbouring curves
    // can overlap. The 1.0 in the divisor keeps a flat page from dividing by zero.
    const auto k = static_cast<float>(m_sParams.fZScale * -sigma * 6.0 * d / (maxZ - minZ + 1.0));
    const int32_t* first = reduced.get();
    // The value of the first curve that is drawn highest. For negative k it lands one pixel below
    // the top of the rectangle, and each later curve starts d pixels further down.
    const double m = k < 0.0f ? *std::max_element(first, first + w) : *std::min_element(first, first + w);
    // Values far beyond their range (a scale of nonsense) stay within what a row can hold.
    const int base = static_cast<int>(std::clamp(top + std::fabs((m - minZ) * k) - minZ * k + 1.0, -1e9, 1e9));
    painter.setPen(QPen(QColor::fromRgb(kPenColor), 1));
    std::vector<QPoint> points(static_cast<std::size_t>(w));
    for (int i = 0; i < n; ++i) {
        const int32_t* row = reduced.get() + static_cast<std::size_t>(i) * w;
        for (int j = 0; j < w; ++j) {
            const float y = static_cast<float>(row[j]) * k + static_cast<float>(base + i * d);
            // Limited while still a float, since converting an infinite or out-of-range float to
            // int is undefined in C++.
            const float clamped = std::isfinite(y) ? std::clamp(y, static_cast<float>(top), static_cast<float>(top + h)) : static_cast<float>(top);
            points[static_cast<std::size_t>(j)] = QPoint(left + j, static_cast<int>(clamped));
        }
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        // The rasteriser may leave a vertex for its neighbour; each value's own pixel is drawn.
        painter.drawPoints(points.data(), static_cast<int>(points.size()));
    }
    return true;
}

// The block is copied, so the caller's may go away after the call. Without a page it is dropped,
// yet the result is still 0.
LRESULT CChartPlotMDIChildWnd::OnUpdateChartParams(const SChartPlotParams* params)
{
    if (params == nullptr)
        return -1;
    if (m_pPage) {
        m_sParams = *params;
        DrawChart();
        m_pArea->update();
    }
    return 0;
}

void CChartPlotMDIChildWnd::OnChartSettings()
{
    // The dialog works on its own copy of the parameters and calls OnUpdateChartParams while it is
    // open, so the plot changes behind it.
    CChartSettingsDlg dialog(this, m_sParams, this);
    dialog.DoModal();
}

BOOL CChartPlotMDIChildWnd::OnCommand(UINT id)
{
    if (!m_pPage)
        return FALSE;
    if (id == ID_COPY) {
        // The chart as the window shows it.
        QApplication::clipboard()->setImage(m_pArea->grab().toImage());
        return TRUE;
    }
    // Two command ids open the same settings dialog.
    if (id != ID_CHART_SETTINGS && id != ID_CHART_SETTINGS_2)
        return FALSE;
    OnChartSettings();
    return TRUE;
}

LRESULT CChartPlotMDIChildWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    // wParam carries a pointer, which has to stay valid until this call returns. Other messages
    // are answered with 0.
    if (message == WM_UPDATE_CHART_PARAMS)
        return OnUpdateChartParams(reinterpret_cast<const SChartPlotParams*>(wParam));
    return 0;
}

// Searches the menu bar's actions by the id in their data; those of a pop-up are not in this list.
// Null when no action has the id.
QAction* CChartPlotMDIChildWnd::GetAction(UINT id) const
{
    for (QAction* action : m_actions)
        if (action->data().toUInt() == id)
            return action;
    return nullptr;
}

std::unique_ptr<QMenu> CChartPlotMDIChildWnd::BuildPopupMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QString::number(IDR_POPUP));
    for (const auto& [id, text] : {std::pair{ID_CHART_SETTINGS, "Chart &Settings..."}, std::pair{ID_COPY, "&Copy"}}) {
        QAction* action = MakeCommandAction(menu.get(), id, text, [this](UINT command) { OnCommand(command); });
        // UpdateCommands reaches only the menu bar's actions, so a pop-up gets its enabled state
        // here, when it is built.
        action->setEnabled(m_pPage != nullptr);
        menu->addAction(action);
    }
    return menu;
}

void CChartPlotMDIChildWnd::ShowPopupMenu(const QPoint& globalPosition)
{
    const std::unique_ptr<QMenu> menu = BuildPopupMenu();
    // Blocks until the menu closes, which keeps the menu and its actions alive while a command
    // runs from it.
    menu->exec(globalPosition);
}

bool CChartPlotMDIChildWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pArea)
        return COrvaneMDIChildWnd::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(m_pArea);
        if (!m_pPage || m_bitmap.isNull()) {
            painter.fillRect(m_pArea->rect(), QColor::fromRgb(kFillColor));
            return true;
        }
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The page's rectangle is stretched over the whole area without keeping its proportions.
        // Resizing the window only scales the bitmap; the curves are not calculated again.
        painter.drawImage(m_pArea->rect(), m_bitmap, QRect(rc.x, rc.y, rc.width, rc.height));
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        ShowPopupMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return false;
}

void CChartPlotMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // The position given by SetListPosition tells the frame which entry to drop. This comes before
    // the base handler, while the window is certain to exist.
    if (m_pOrqFrame != nullptr)
        m_pOrqFrame->RemoveChildWndFromList(m_nPosition);
    COrvaneMDIChildWnd::closeEvent(event);
}
