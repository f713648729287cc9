#include "orvane/analysis/3DViewMDIChildWnd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/PlotOrientationPage.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace view_3d {

constexpr int kColors = 256 - CDisplay3DProc::kReservedColors;

std::wstring Text(UINT id)
{
    return CLoadString(id).GetResourceString();
}

float FieldFloat(const tagSPlotSet& set, int field)
{
    return std::bit_cast<float>(static_cast<uint32_t>(set.dwFields[field]));
}

bool SameSize(const CKyvPage& a, const CKyvPage& b)
{
    tagRECT_SIZE ra;
    tagRECT_SIZE rb;
    a.GetPageRect(ra);
    b.GetPageRect(rb);
    return ra.width == rb.width && ra.height == rb.height;
}

std::unique_ptr<CKyvPage> CopyOf(const CKyvPage& page)
{
    return std::unique_ptr<CKyvPage>(page.GetCopy(CKyvPage::kCopySameIdentity));
}

// The angle moved towards target by at most step.
float Towards(float now, float target, float step)
{
    return now + std::clamp(target - now, -step, step);
}

}  // namespace view_3d

using namespace view_3d;

C3DViewMDIChildWnd::C3DViewMDIChildWnd(COrqMDIFrameWnd* orqFrame, QWidget* parent)
    : COrvaneImageMDIChildWnd(parent), m_pOrqFrame(orqFrame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_pInnerWindow = new QMainWindow;
    m_pInnerWindow->setWindowFlags(Qt::Widget);
    setWidget(m_pInnerWindow);
    m_pArea = new QWidget;
    m_pArea->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pArea->setMouseTracking(true);
    m_pArea->setMinimumSize(40, 1);
    m_pArea->installEventFilter(this);
    m_pInnerWindow->setCentralWidget(m_pArea);
    CreateMenu();
    m_labelFont = QFont(QStringLiteral("Liberation Sans"));
    m_labelFont.setPixelSize(15);
    m_labelFont.setWeight(QFont::Bold);
    m_timer.setInterval(kTimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnInteractiveTimer(); });
    ReadViewFromPreferences();
    COrvaneDlg::GetInstance()->RegisterWindowHandle(this);
    resize(360, 380);
}

C3DViewMDIChildWnd::~C3DViewMDIChildWnd()
{
    if (m_pManipBar != nullptr) {
        m_pManipBar->GetSheet()->SetImageWnd(nullptr);
        if (CPlotOrientationPage* orientation = m_pManipBar->GetSheet()->GetPlotOrientationPage())
            orientation->Set3DWindow(nullptr);
    }
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
    // The link of the 2-D window goes with its reference here.
    SetImage2D3DLink(nullptr);
}

void C3DViewMDIChildWnd::ReadViewFromPreferences()
{
    const tagSPlotSet* plot = CAppPrefPersistence::GetInstance().GetPlotSet();
    if (plot == nullptr)
        return;
    m_sView.nRenderMode = static_cast<int>(plot->dwFields[CPlotOrientationPage::kPlotModeField]);
    m_sView.nDensity = std::clamp(static_cast<int>(plot->dwFields[CPlotOrientationPage::kLineSkipField]), 1, 64);
    m_sView.fExaggeration = FieldFloat(*plot, CPlotOrientationPage::kZScaleField);
    m_sView.nShading = static_cast<int>(plot->dwFields[CPlotOrientationPage::kColorModeField]);
    m_sView.fElevation = FieldFloat(*plot, CPlotOrientationPage::kTiltField);
    m_sView.fAzimuth = FieldFloat(*plot, CPlotOrientationPage::kRotationField);
    if (!std::isfinite(m_sView.fExaggeration))
        m_sView.fExaggeration = 1.0f;
    if (!std::isfinite(m_sView.fElevation))
        m_sView.fElevation = 45.0f;
    if (!std::isfinite(m_sView.fAzimuth))
        m_sView.fAzimuth = 0.0f;
}

// ---- the pages ----

BOOL C3DViewMDIChildWnd::IntializeDisplay(std::unique_ptr<CKyvPage> page, std::unique_ptr<CKyvPage> colorPage,
                                          const SOrqDisplayColors& colors, const tagRECT_SIZE& region, BOOL copyPages)
{
    if (!page || !page->IsImage())
        return FALSE;
    m_pPage = copyPages != FALSE ? CopyOf(*page) : std::move(page);
    if (!m_pPage)
        return FALSE;
    m_pColorPage.reset();
    m_nDisplayMode = 0;
    m_bUndo = FALSE;   // a new page has no step of this window to undo
    if (colorPage) {
        if (colorPage->IsImage() && SameSize(*m_pPage, *colorPage)) {
            m_pColorPage = copyPages != FALSE ? CopyOf(*colorPage) : std::move(colorPage);
            m_nDisplayMode = CDisplay3DProc::kDualDisplayMode;
        } else {
            GetUserDialogs().MessageBox(this, kDualSizesText, Text(IDS_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        }
    }
    m_rcRegion = region;
    m_sContrast = colors.nColorCount > 0 ? colors.contrast : CAppPrefPersistence::GetInstance().GetDefaultContrast();
    if (colors.nColorCount > 0) {
        m_hsvStart = colors.hsvStart;
        m_hsvEnd = colors.hsvEnd;
        m_nColorCount = colors.nColorCount;
        m_nColorDirection = colors.nColorDirection;
    }
    FindRawRange();
    m_proc.SetPages(m_pPage.get(), m_pColorPage.get(), m_nDisplayMode);
    Render(1);
    return TRUE;
}

void C3DViewMDIChildWnd::Set3DDualPages(const CKyvPage* first, const CKyvPage* second)
{
    m_pDualFirst = first != nullptr ? CopyOf(*first) : nullptr;
    m_pDualSecond = second != nullptr ? CopyOf(*second) : nullptr;
}

int C3DViewMDIChildWnd::UpdateImagePage()
{
    CImage2D3DLink* link = GetImage2D3DLink();
    if (link == nullptr)
        return 0;
    const CKyvPage* page = link->GetPage();
    if (auto* source = dynamic_cast<IOrqChildWindow*>(link->GetSourceWnd()))
        page = source->GetPage();
    if (page == nullptr)
        return 0;
    std::unique_ptr<CKyvPage> copy = CopyOf(*page);
    if (!copy || !copy->IsImage())
        return 0;
    SOrqDisplayColors colors;
    GetDisplayColors(colors);
    std::unique_ptr<CKyvPage> colorPage = std::move(m_pColorPage);
    return IntializeDisplay(std::move(copy), std::move(colorPage), colors, m_rcRegion, FALSE) != FALSE ? 1 : 0;
}

void C3DViewMDIChildWnd::FindRawRange()
{
    // The Z label spans the page's raw values.
    const int32_t* values = m_pPage->GetPageData();
    const std::size_t count = m_pPage->GetPageDataHeld();
    if (values != nullptr && count > 0) {
        const auto [lo, hi] = std::minmax_element(values, values + count);
        m_nRawMin = *lo;
        m_nRawMax = *hi;
    }
}

void C3DViewMDIChildWnd::ReSize3D()
{
    if (!m_pPage)
        return;
    FindRawRange();
    m_bDataChanged = TRUE;
    Render(1);
}

// ---- drawing ----

QSize C3DViewMDIChildWnd::PictureSize(QSize area, float elevation)
{
    int w = area.width();
    int h = area.height();
    if (elevation >= 89.0f) {
        w -= 4;
        h -= 14;
    } else {
        w -= 24;
        h -= 34;
        if (area.width() > 200)
            w -= 20;
    }
    return {std::max(w, 1), std::max(h, 1)};
}

int C3DViewMDIChildWnd::CreateBitmapInfoColors()
{
    std::array<RGBQUAD, kColors> table{};
    const std::vector<SColorInfo>* list = m_pPage != nullptr ? m_pPage->GetClrInfoList() : nullptr;
    if (list != nullptr && !list->empty())
        fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), list, kColors, TRUE);
    else
        fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), m_sContrast, m_hsvStart, m_hsvEnd, m_nColorDirection,
                                                         kColors, nullptr);
    m_proc.SetColorTable(table);
    return 1;
}

void C3DViewMDIChildWnd::Render(int stage)
{
    if (!m_pPage || m_pArea == nullptr)
        return;
    const QSize area = m_pArea->size();
    const QSize size = PictureSize(area, m_sView.fElevation);
    if (stage < 2) {
        RefreshBarHistogram();
        CreateBitmapInfoColors();
        m_proc.SetRegion(m_rcRegion);
        m_proc.SetContrast(m_sContrast);
        m_proc.SetMaskPage(m_bDualMask != FALSE ? m_pPage.get() : nullptr);
    }
    m_proc.SetView(m_sView);
    if (m_proc.Setup3d(size.width(), size.height(), stage) == 0 || m_proc.Calc3DPixelData() == 0) {
        m_picture = QImage();
        m_pArea->update();
        return;
    }
    if (stage < 2 && m_proc.GetContrast().MapMode != m_sContrast.MapMode)
        m_sContrast.MapMode = m_proc.GetContrast().MapMode;   // no mask: back from the physical map
    // The picture's rows run from the top, as the box and labels are drawn.
    QImage picture(m_proc.GetWidth() + 1, m_proc.GetHeight() + 1, QImage::Format_Indexed8);
    QList<QRgb> table;
    table.reserve(256);
    for (const RGBQUAD& c : m_proc.GetPalette())
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    picture.setColorTable(table);
    const std::vector<uint8_t>& pixels = m_proc.GetPixels();
    for (int y = 0; y < picture.height(); ++y)
        std::copy_n(pixels.data() + static_cast<std::size_t>(y) * m_proc.GetStride(), picture.width(), picture.scanLine(y));
    m_picture = std::move(picture);
    m_ptOrigin = QPoint((area.width() - m_picture.width()) / 2, (area.height() - m_picture.height()) / 2);
    UpdateStatusLines();
    m_pArea->update();
}

void C3DViewMDIChildWnd::RefreshBarHistogram()
{
    if (m_pManipBar == nullptr || !m_pPage)
        return;
    if (CColorMappingPage* page = m_pManipBar->GetSheet()->GetColorMappingPage()) {
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        page->SetPage(m_pPage.get(), 0, RECT{0, 0, rc.width, rc.height});
    }
}

void C3DViewMDIChildWnd::UpdateDisplay()
{
    Render(1);
}

void C3DViewMDIChildWnd::SetView(const S3DViewParams& view)
{
    const bool again = view.nDensity != m_sView.nDensity || view.nShading != m_sView.nShading;
    m_sView = view;
    Render(again ? 1 : 2);
}

QPointF C3DViewMDIChildWnd::Project(int column, int row, float value) const
{
    float x = 0.0f;
    float y = 0.0f;
    m_proc.ProjectGridPoint(column, row, value, x, y);
    return {x + m_ptOrigin.x(), y + m_ptOrigin.y()};
}

void C3DViewMDIChildWnd::OnDraw(QPainter& painter)
{
    painter.fillRect(m_pArea->rect(), QColor(220, 220, 220));
    if (m_picture.isNull())
        return;
    painter.drawImage(m_ptOrigin, m_picture);
    if (m_bInteractive3D != FALSE || m_bLightShading != FALSE) {
        if (m_pArea->width() > 200) {
            painter.setFont(m_labelFont);
            painter.setPen(QColor::fromRgb(kLabelColor));
            painter.drawText(QPoint(6, 18), QString::fromStdWString(m_strStatus[0]));
            painter.setPen(Qt::black);
            painter.drawText(QPoint(6, 36), QString::fromStdWString(m_strStatus[1]));
        }
        return;
    }
    DrawLabels(painter);
    Box3D(painter);
}

std::wstring C3DViewMDIChildWnd::GetLabelText(char axis) const
{
    if (!m_pPage || m_picture.isNull())
        return {};
    const float elevation = m_sView.fElevation >= 89.0f ? 90.0f : m_sView.fElevation;
    if ((elevation >= 89.0f && elevation <= 91.0f) || m_pArea->width() <= 200 || m_pArea->height() <= 200)
        return {};
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    std::wstring units;
    double value = 0.0;
    switch (axis) {
    case 'X':
        value = std::fabs(static_cast<double>(rc.width) * m_pPage->GetXScale());
        m_pPage->GetXUnits(units);
        break;
    case 'Y':
        value = std::fabs(static_cast<double>(rc.height) * m_pPage->GetYScale());
        m_pPage->GetYUnits(units);
        break;
    default:
        value = std::fabs((static_cast<double>(m_nRawMax) - m_nRawMin) * m_pPage->GetZScale());
        m_pPage->GetZUnits(units);
        break;
    }
    return CUtility().PhysUnit(value, units, 0, 2);
}

void C3DViewMDIChildWnd::DrawLabels(QPainter& painter)
{
    const std::wstring z = GetLabelText('Z');
    if (z.empty())
        return;
    const int nx = m_proc.GetGridWidth() - 1;
    const int ny = m_proc.GetGridHeight() - 1;
    const auto lo = static_cast<float>(m_proc.GetMin());
    const auto hi = static_cast<float>(m_proc.GetMax());
    painter.setFont(m_labelFont);
    painter.setPen(QColor::fromRgb(kLabelColor));
    const QFontMetrics metrics(m_labelFont);
    // Centred on its point, kept inside the area.
    const auto centred = [&](QPointF at, const std::wstring& text) {
        const QString s = QString::fromStdWString(text);
        const double width = metrics.horizontalAdvance(s);
        const double x = std::clamp(at.x() - width / 2.0, 2.0, std::max(2.0, m_pArea->width() - width - 2.0));
        const double y = std::clamp(at.y() + metrics.ascent() / 2.0 - 1.0, metrics.ascent() + 2.0,
                                    std::max(metrics.ascent() + 2.0, m_pArea->height() - metrics.descent() - 2.0));
        painter.drawText(QPointF(x, y), s);
    };
    // The front corner is the grid's drawing origin: the edges from it run along each axis.
    const int c0 = m_proc.IsColumnReversed() ? nx : 0;
    const int r0 = m_proc.IsRowReversed() ? ny : 0;
    const QPointF centre(m_ptOrigin.x() + m_picture.width() / 2.0, m_ptOrigin.y() + m_picture.height() / 2.0);
    const auto outside = [&](QPointF p, double distance) {
        const QPointF d = p - centre;
        const double length = std::hypot(d.x(), d.y());
        return length > 0.0 ? p + d * (distance / length) : p;
    };
    const QPointF xMiddle = (Project(0, r0, lo) + Project(nx, r0, lo)) / 2.0;
    const QPointF yMiddle = (Project(c0, 0, lo) + Project(c0, ny, lo)) / 2.0;
    centred(outside(xMiddle, 20.0), GetLabelText('X'));
    centred(outside(yMiddle, 20.0), GetLabelText('Y'));
    // Z upright at the left edge, at the middle of the box's vertical edge.
    const QPointF a = Project(c0, r0, lo);
    const QPointF b = Project(c0, r0, hi);
    const double y = std::max(18.0, (a.y() + b.y()) / 2.0);
    const QString zText = QString::fromStdWString(z);
    const double half = metrics.horizontalAdvance(zText) / 2.0;
    painter.save();
    painter.translate(std::max(static_cast<double>(metrics.ascent()), m_ptOrigin.x() - 4.0),
                      std::clamp(y, half + 2.0, std::max(half + 2.0, m_pArea->height() - half - 2.0)));
    painter.rotate(-90.0);
    painter.drawText(QPointF(-half, metrics.ascent() / 2.0 - 1.0), zText);
    painter.restore();
}

void C3DViewMDIChildWnd::Box3D(QPainter& painter)
{
    if (m_picture.isNull())
        return;
    const int nx = m_proc.GetGridWidth() - 1;
    const int ny = m_proc.GetGridHeight() - 1;
    const auto lo = static_cast<float>(m_proc.GetMin());
    const auto hi = static_cast<float>(m_proc.GetMax());
    // In the drawing order, with the renderer's steps.
    const auto at = [&](int i, int j, float value) {
        float x = 0.0f;
        float y = 0.0f;
        m_proc.ProjectDrawingPoint(i, j, value, x, y);
        return QPointF(x + m_ptOrigin.x(), y + m_ptOrigin.y());
    };
    // The side corners: diagonally opposite, by the signs of the steps across.
    const int si = m_proc.GetXStepAcross() > 0.0f ? 0 : nx;
    const int sj = m_proc.GetYStepAcross() > 0.0f ? 0 : ny;
    // Of the two others, the one higher on the screen at the lower level is at the back.
    int fi = nx - si;
    int fj = sj;
    int bi = si;
    int bj = ny - sj;
    if (at(fi, fj, lo).y() < at(bi, bj, lo).y()) {
        std::swap(fi, bi);
        std::swap(fj, bj);
    }
    const QPointF s1Lo = at(si, sj, lo);
    const QPointF s1Hi = at(si, sj, hi);
    const QPointF s2Lo = at(nx - si, ny - sj, lo);
    const QPointF s2Hi = at(nx - si, ny - sj, hi);
    painter.setPen(QPen(QColor::fromRgb(kBoxColor), 1));
    painter.drawLine(s1Lo, s1Hi);
    painter.drawLine(s2Lo, s2Hi);
    painter.drawLine(s1Hi, at(fi, fj, hi));
    painter.drawLine(s2Hi, at(fi, fj, hi));
    painter.drawLine(s1Lo, at(bi, bj, lo));
    painter.drawLine(s2Lo, at(bi, bj, lo));
}

void C3DViewMDIChildWnd::UpdateStatusLines()
{
    if (m_bInteractive3D != FALSE) {
        m_strStatus[0] = platform::Format(L"Theta=%.0f, Phi=%.0f, Z=%.2f    ", m_sView.fElevation, m_sView.fAzimuth,
                                          m_sView.fExaggeration);
        m_strStatus[1] = L"+Z:Left; -Z:Right; Interactive 3D Exit:Left Mouse Double Click";
    } else if (m_bLightShading != FALSE) {
        m_strStatus[0] = platform::Format(L"Theta=%.0f, Phi=%.0f     ", m_sContrast.Theta, m_sContrast.PI);
        m_strStatus[1] = L"Interactive Light Shade Exit:Left Mouse Double Click";
    } else {
        m_strStatus[0].clear();
        m_strStatus[1].clear();
    }
}

// ---- interactive modes ----

float C3DViewMDIChildWnd::NextExaggeration(float value, bool up)
{
    if (up)
        value = std::fabs(value) < 0.01f ? 0.1f : value * 1.03f;
    else
        value = std::fabs(value) < 0.01f ? -0.1f : value / 1.03f;
    if (value >= 0.98f && value <= 1.02f)
        value = 1.0f;
    return std::clamp(value, -20.0f, 20.0f);
}

void C3DViewMDIChildWnd::SetInteractive3D(BOOL on)
{
    m_bInteractive3D = on;
    m_bLeftDown = FALSE;
    m_bRightDown = FALSE;
    if (on != FALSE) {
        if (m_bLightShading != FALSE)
            SetInteractiveLightShading(FALSE);
        m_timer.start();
    } else {
        m_timer.stop();
    }
    UpdateStatusLines();
    Render(2);
}

void C3DViewMDIChildWnd::OnInteractiveTimer()
{
    if (m_bInteractive3D == FALSE || (m_bLeftDown == FALSE && m_bRightDown == FALSE))
        return;
    m_sView.fExaggeration = NextExaggeration(m_sView.fExaggeration, m_bLeftDown != FALSE);
    Render(2);
}

void C3DViewMDIChildWnd::OnInteractiveMove(int x, int y)
{
    if (m_bInteractive3D == FALSE || m_pArea == nullptr)
        return;
    const int width = m_pArea->width();
    const int height = m_pArea->height();
    // A view of one row leaves the elevation alone.
    if (height > 1) {
        const float target = static_cast<float>(y) * 90.0f / static_cast<float>(height - 1);
        m_sView.fElevation = std::clamp(Towards(m_sView.fElevation, target, kMaxElevationStep), 1.0f, 89.0f);
    }
    if (width > 0) {
        float target = static_cast<float>(x - width / 2) * 360.0f / static_cast<float>(width);
        target = std::remainder(target, 360.0f);
        // The short way round.
        float delta = std::remainder(target - m_sView.fAzimuth, 360.0f);
        delta = std::clamp(delta, -kMaxAzimuthStep, kMaxAzimuthStep);
        m_sView.fAzimuth = std::clamp(std::remainder(m_sView.fAzimuth + delta, 360.0f), -179.0f, 179.0f);
    }
    Render(2);
}

void C3DViewMDIChildWnd::SetInteractiveLightShading(BOOL on)
{
    if (on == m_bLightShading)
        return;
    if (on != FALSE) {
        if (m_bInteractive3D != FALSE)
            SetInteractive3D(FALSE);
        m_sSavedContrast = m_sContrast;
        m_nSavedShading = m_sView.nShading;
        m_sView.nShading = CPlotOrientationPage::kLightShadeMapMode;
        if (m_sContrast.Theta == 0.0f && m_sContrast.PI == 0.0f) {
            m_sContrast.Theta = 45.0f;
            m_sContrast.PI = 135.0f;
        }
        m_bLightShading = TRUE;
        m_bLightFollowing = TRUE;
    } else {
        m_sContrast = m_sSavedContrast;
        m_sView.nShading = m_nSavedShading;
        m_bLightShading = FALSE;
        m_bLightFollowing = FALSE;
    }
    UpdateStatusLines();
    Render(1);
}

void C3DViewMDIChildWnd::OnLightShadeMove(int x, int y)
{
    if (m_bLightShading == FALSE || m_bLightFollowing == FALSE || m_pArea == nullptr)
        return;
    const int width = std::max(m_pArea->width() - 1, 1);
    const int height = std::max(m_pArea->height() - 1, 1);
    m_sContrast.Theta = std::clamp(90.0f * static_cast<float>(height - y) / static_cast<float>(height), 0.0f, 90.0f);
    m_sContrast.PI = std::clamp(360.0f * static_cast<float>(x) / static_cast<float>(width) - 180.0f, -180.0f, 180.0f);
    UpdateStatusLines();
    Render(1);
}

void C3DViewMDIChildWnd::OnMousePress(QMouseEvent& event)
{
    if (m_bDualPick != FALSE && event.button() == Qt::LeftButton) {
        if (m_pOrqFrame != nullptr)
            m_pOrqFrame->Dual3D(m_nPosition, 1);
        return;
    }
    if (event.button() == Qt::LeftButton)
        m_bLeftDown = TRUE;
    else if (event.button() == Qt::RightButton)
        m_bRightDown = TRUE;
}

void C3DViewMDIChildWnd::OnMouseRelease(QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton)
        m_bLeftDown = FALSE;
    else if (event.button() == Qt::RightButton)
        m_bRightDown = FALSE;
}

void C3DViewMDIChildWnd::OnMouseMove(QMouseEvent& event)
{
    const QPoint at = event.position().toPoint();
    if (m_bInteractive3D != FALSE)
        OnInteractiveMove(at.x(), at.y());
    else if (m_bLightShading != FALSE)
        OnLightShadeMove(at.x(), at.y());
}

void C3DViewMDIChildWnd::OnDoubleClick()
{
    if (m_bInteractive3D != FALSE)
        SetInteractive3D(FALSE);
    else if (m_bLightShading != FALSE)
        m_bLightFollowing = FALSE;
    UpdateStatusLines();
    m_pArea->update();
}

bool C3DViewMDIChildWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pArea)
        return COrvaneImageMDIChildWnd::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_pArea);
        OnDraw(painter);
        return true;
    }
    case QEvent::Resize:
        OnAreaResized();
        return false;
    case QEvent::MouseButtonPress:
        OnMousePress(static_cast<QMouseEvent&>(*event));
        return true;
    case QEvent::MouseButtonRelease:
        OnMouseRelease(static_cast<QMouseEvent&>(*event));
        return true;
    case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent&>(*event));
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnDoubleClick();
        return true;
    default:
        return false;
    }
}

void C3DViewMDIChildWnd::OnAreaResized()
{
    if (m_pArea->size() == m_lastAreaSize)
        return;
    m_lastAreaSize = m_pArea->size();
    m_sizeExtra = size() - m_pArea->size();
    Render(1);
}

// ---- the image frame's operations ----

BOOL C3DViewMDIChildWnd::GetDisplayColors(SOrqDisplayColors& colors) const
{
    colors.contrast = m_sContrast;
    colors.hsvStart = m_hsvStart;
    colors.hsvEnd = m_hsvEnd;
    colors.nColorCount = m_nColorCount;
    colors.nColorDirection = m_nColorDirection;
    return TRUE;
}

int C3DViewMDIChildWnd::SetContrast(const tagSContrast& contrast)
{
    m_sContrast = contrast;
    return 1;
}

int C3DViewMDIChildWnd::GetContrast(tagSContrast& contrast, BOOL /*flag*/)
{
    contrast = m_sContrast;
    return 1;
}

int C3DViewMDIChildWnd::SetContrastChanged(BOOL changed)
{
    m_bContrastChanged = changed;
    return 1;
}

int C3DViewMDIChildWnd::UpdatePage()
{
    Render(1);
    return 1;
}

int C3DViewMDIChildWnd::InvalidateImage()
{
    Render(1);
    return 1;
}

int C3DViewMDIChildWnd::SetModifiedFlag(BOOL modified)
{
    m_bModified = modified;
    m_bDataChanged = modified;
    return 1;
}

void C3DViewMDIChildWnd::On3DPlotSettings(const tagSPlotSet& settings, CWnd* /*imageWindow*/)
{
    S3DViewParams view = m_sView;
    view.nRenderMode = static_cast<int>(settings.dwFields[CPlotOrientationPage::kPlotModeField]);
    view.nDensity = std::clamp(static_cast<int>(settings.dwFields[CPlotOrientationPage::kLineSkipField]), 1, 64);
    view.nShading = static_cast<int>(settings.dwFields[CPlotOrientationPage::kColorModeField]);
    const float z = FieldFloat(settings, CPlotOrientationPage::kZScaleField);
    const float tilt = FieldFloat(settings, CPlotOrientationPage::kTiltField);
    const float rotation = FieldFloat(settings, CPlotOrientationPage::kRotationField);
    if (std::isfinite(z))
        view.fExaggeration = z;
    if (std::isfinite(tilt))
        view.fElevation = tilt;
    if (std::isfinite(rotation))
        view.fAzimuth = rotation;
    SetView(view);
}

LRESULT C3DViewMDIChildWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_UPDATE_SETTINGS: {
        // lParam: another window sent them, so the open bar's orientation page shows them too.
        const auto* settings = reinterpret_cast<const tagSPlotSet*>(wParam);
        if (settings == nullptr)
            return 0;
        On3DPlotSettings(*settings, nullptr);
        if (lParam != 0 && m_pManipBar != nullptr)
            if (CPlotOrientationPage* orientation = m_pManipBar->GetSheet()->GetPlotOrientationPage())
                orientation->Update3DPlotControls(*settings);
        return 1;
    }
    case WM_APPLY_TO_ALL: {
        // Every 3-D view of the area whose heights have this view's Z unit, this one included.
        const auto* settings = reinterpret_cast<const tagSPlotSet*>(wParam);
        if (settings == nullptr || !m_pPage)
            return 0;
        std::wstring units;
        m_pPage->GetZUnits(units);
        LRESULT applied = 0;
        const QList<QMdiSubWindow*> windows = mdiArea() != nullptr ? mdiArea()->subWindowList() : QList<QMdiSubWindow*>{this};
        for (QMdiSubWindow* window : windows) {
            auto* view = dynamic_cast<C3DViewMDIChildWnd*>(window);
            if (view == nullptr || view->GetPage() == nullptr)
                continue;
            std::wstring other;
            view->GetPage()->GetZUnits(other);
            if (other == units) {
                view->On3DPlotSettings(*settings, nullptr);
                ++applied;
            }
        }
        return applied;
    }
    case WM_UPDATE_CONTRAST: {
        const auto* contrast = reinterpret_cast<const tagSContrast*>(wParam);
        if (contrast == nullptr)
            return 0;
        const bool mapChanged = contrast->MapMode != m_sContrast.MapMode;
        m_sContrast = *contrast;
        if (m_sContrast.MapMode == 4 && (m_pPage == nullptr || m_pPage->m_pMask.empty()) && m_bDualMask != FALSE) {
            GetUserDialogs().MessageBox(this, Text(IDS_NO_MASK), Text(IDS_CAPTION), MB_OK | MB_ICONEXCLAMATION);
            m_sContrast.MapMode = 1;
        }
        if (mapChanged || lParam != 0)
            Render(1);
        return 1;
    }
    case WM_UPDATE_COLOR_TABLE: {
        const auto* colors = reinterpret_cast<const SOrqDisplayColors*>(wParam);
        if (colors == nullptr)
            return 0;
        m_hsvStart = colors->hsvStart;
        m_hsvEnd = colors->hsvEnd;
        m_nColorDirection = colors->nColorDirection;
        m_nColorCount = colors->nColorCount;
        Render(1);
        return 1;
    }
    case WM_DUAL_PICK_MODE:
        m_bDualPick = wParam != 0 ? TRUE : FALSE;
        return 1;
    case WM_DUAL_MASK_MODE:
        m_bDualMask = wParam != 0 ? TRUE : FALSE;
        return 1;
    default:
        return 0;
    }
}

// ---- closing ----

void C3DViewMDIChildWnd::closeEvent(QCloseEvent* event)
{
    m_timer.stop();
    CloseImageManipDlgs();
    if (m_pOrqFrame != nullptr)
        m_pOrqFrame->RemoveChildWndFromList(m_nPosition);
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
    COrvaneImageMDIChildWnd::closeEvent(event);
}
