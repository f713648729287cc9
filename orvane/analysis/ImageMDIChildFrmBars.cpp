// The image window's colour-scale and API-scale bars, docked beside the image.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QDockWidget>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPainter>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/APIScaleBarDlg.h"
#include "orvane/analysis/ColorScaleBarDlg.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/MultiColorScaleDlg.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/PageInfoRecords.h"

namespace {

QDockWidget* MakeBarDock(QMainWindow* window, QWidget* bar, const char* name, Qt::DockWidgetArea area)
{
    // The dock belongs to the window, and setWidget makes the bar a child of the dock, so deleting
    // the dock also deletes the bar. With no features and an empty title widget, the user cannot
    // move, float or close it.
    auto* dock = new QDockWidget(window);
    dock->setObjectName(QString::fromUtf8(name));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(bar);
    window->addDockWidget(area, dock);
    return dock;
}

// Whether two colour lists differ in count or in any stored number by more than 1e-6.
bool ColorListsDiffer(const std::vector<SColorInfo>& a, const std::vector<SColorInfo>& b)
{
    // The comparison goes entry by entry, so the same colours in another order count as different.
    // The tolerance absorbs rounding: 0.5 and 0.5000005 are still equal.
    if (a.size() != b.size())
        return true;
    const auto apart = [](double x, double y) { return std::fabs(x - y) > 1e-6; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const SColorInfo& p = a[i];
        const SColorInfo& q = b[i];
        if (apart(p.sHSVStart.fHue, q.sHSVStart.fHue) || apart(p.sHSVStart.fSaturation, q.sHSVStart.fSaturation) ||
            apart(p.sHSVStart.fValue, q.sHSVStart.fValue) || apart(p.sHSVEnd.fHue, q.sHSVEnd.fHue) ||
            apart(p.sHSVEnd.fSaturation, q.sHSVEnd.fSaturation) || apart(p.sHSVEnd.fValue, q.sHSVEnd.fValue) ||
            apart(p.fLowerBound, q.fLowerBound) || apart(p.fUpperBound, q.fUpperBound) || p.nDirection != q.nDirection ||
            p.nColors != q.nColors)
            return true;
    }
    return false;
}

}  // namespace

void CImageMDIChildFrm::OnMultiColorScale()
{
    if (!m_pPage)
        return;
    SColorInfo single;
    single.sHSVStart = m_hsvStart;
    single.sHSVEnd = m_hsvEnd;
    single.nDirection = m_nColorDirection;
    single.nColors = m_nColorCount;
    const std::vector<SColorInfo>* list = m_pPage->GetClrInfoList();
    // A copy is taken because the page's list is replaced further down, and the old entries are
    // needed to tell whether anything changed.
    const std::vector<SColorInfo> before = list != nullptr ? *list : std::vector<SColorInfo>{};
    CMultiColorScaleDlg dialog(this);
    // The window's single colour range is set first as a starting point. If the page has a list of
    // its own, the second call passes that instead.
    dialog.SetClutParams(single);
    if (!before.empty())
        dialog.SetClutParams(before);
    dialog.SetPage(m_pPage.get(), m_sContrast);
    if (GetUserDialogs().DoModal(dialog) == IDCANCEL)
        return;
    std::vector<SColorInfo> after = dialog.GetClutParams();
    // The list is written and the image redrawn after every accepted dialog, but the document is
    // marked as modified only when the entries really differ.
    const bool changed = ColorListsDiffer(after, before);
    m_pPage->SetClrInfoList(&after);
    SetContrastChanged(FALSE);
    UpdatePage();
    InvalidateImage();
    if (changed)
        SetModifiedFlag(TRUE);
}

BOOL CImageMDIChildFrm::IsAPIImage() const
{
    const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
    // The flag alone is not enough: the record must exist too, because code relying on this answer
    // reads the voltages' source from it.
    return image != nullptr && image->GetAPIImage() != 0 && image->m_pAPIInfo != nullptr ? TRUE : FALSE;
}

CColorScaleBarDlg* CImageMDIChildFrm::GetColorScaleBar() const
{
    // The static cast holds because OnColorScale puts a CColorScaleBarDlg into this dock. A
    // different widget there would need another check.
    return m_pColorScaleDock.isNull() ? nullptr : static_cast<CColorScaleBarDlg*>(m_pColorScaleDock->widget());
}

CAPIScaleBarDlg* CImageMDIChildFrm::GetAPIScaleBar() const
{
    return m_pAPIScaleDock.isNull() ? nullptr : static_cast<CAPIScaleBarDlg*>(m_pAPIScaleDock->widget());
}

void CImageMDIChildFrm::OnColorScale()
{
    // The command is a toggle: an open bar is closed, otherwise one is made. The window grows by
    // the bar's width so that the image beside it keeps its size.
    if (!m_pColorScaleDock.isNull()) {
        CloseColorScaleDlg();
        return;
    }
    auto* bar = new CColorScaleBarDlg;
    m_pColorScaleDock = MakeBarDock(m_pInnerWindow, bar, "ColorScaleBar", Qt::RightDockWidgetArea);
    resize(width() + CColorScaleBarDlg::kWidth, height());
    RefreshScaleBars();
}

void CImageMDIChildFrm::CloseColorScaleDlg()
{
    if (m_pColorScaleDock.isNull())
        return;
    // The width must be read before the dock is deleted. The dock pointer is not reset here, so
    // the later isNull tests depend on it clearing itself.
    const int barWidth = m_pColorScaleDock->width();
    delete m_pColorScaleDock.data();
    // Gives back the width gained on opening, but not below the minimum. A window 500 wide with a
    // bar of 80 and a minimum of 450 ends at 450, not 420.
    resize(std::max(minimumWidth(), width() - barWidth), height());
}

void CImageMDIChildFrm::OnAPIScale()
{
    // Closing is tested before the image type, so an open bar can still be removed when the page
    // is no longer an API image.
    if (!m_pAPIScaleDock.isNull()) {
        CloseAPIScaleDlg();
        return;
    }
    if (IsAPIImage() == FALSE)
        return;
    auto* bar = new CAPIScaleBarDlg;
    m_pAPIScaleDock = MakeBarDock(m_pInnerWindow, bar, "APIScaleBar", Qt::LeftDockWidgetArea);
    RefreshScaleBars();
    resize(width() + bar->width(), height());
}

void CImageMDIChildFrm::CloseAPIScaleDlg()
{
    if (m_pAPIScaleDock.isNull())
        return;
    const int barWidth = m_pAPIScaleDock->width();
    delete m_pAPIScaleDock.data();
    resize(std::max(minimumWidth(), width() - barWidth), height());
}

void CImageMDIChildFrm::RefreshScaleBars()
{
    if (!m_pPage)
        return;
    if (m_bAPIComputed == FALSE && IsAPIImage() != FALSE) {
        // The flag is set before the calculation, so a failure is not tried again at each refresh;
        // the voltages then stay empty until the flag is reset, as CropData does.
        m_bAPIComputed = TRUE;
        if (!CalculateAPIVoltAry(*m_pPage, m_apiVoltages))
            m_apiVoltages = {};
    }
    if (CColorScaleBarDlg* bar = GetColorScaleBar())
        ConfigureColorScale(*bar);
    if (CAPIScaleBarDlg* bar = GetAPIScaleBar()) {
        const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
        bar->SetVoltages(m_apiVoltages, image != nullptr && image->m_pAPIInfo ? APIDacName(*image->m_pAPIInfo) : L"");
        // The first and last line through the display transform, in the bar's coordinates.
        if (m_pPixMap && m_pView != nullptr) {
            tagRECT_SIZE rect{};
            m_pPage->GetPageRect(rect);
            const POINT first = image_coordinates::ImageToClient(*m_pPixMap, 0, 0);
            const POINT last = image_coordinates::ImageToClient(*m_pPixMap, 0, std::max(0, rect.height - 1));
            // View and bar are both measured against the inner window to find how far apart their
            // tops are. With the view at y 30 and the bar at y 10 the offset is 20, so an image
            // line at 5 in the view falls at 25 in the bar.
            const int offset = m_pView->mapTo(m_pInnerWindow, QPoint(0, 0)).y() - bar->mapTo(m_pInnerWindow, QPoint(0, 0)).y();
            bar->CalculateAPIScaleRect(first.y + offset, last.y + offset);
        }
    }
}

void CImageMDIChildFrm::ConfigureColorScale(CColorScaleBarDlg& bar) const
{
    // The page is used without a test, so callers must have checked it, as RefreshScaleBars and
    // WithScaleBars do.
    const float zScale = m_pPage->GetZScale();
    const float zOffset = m_pPage->GetZOffset();
    std::wstring unit;
    m_pPage->GetZUnits(unit);
    // The page's own range: the colours span it in every map mode the bar shows.
    int32_t low = 0;
    int32_t high = 0;
    fotrix::CAnalyze::IsInDataRangeLimit(m_pPage.get(), &low, &high);
    // The contrast of the displayed pixmap is preferred, since that is what the visible colours
    // follow; the window's own setting serves when there is none.
    const tagSContrast& contrast = m_pPixMap && m_pPixMap->pContrast != nullptr ? *m_pPixMap->pContrast : m_sContrast;
    // Raw limits become physical values as raw times scale plus offset. Limits of 0 and 255 with
    // scale 0.5 and offset 10 label the bar from 10 to 137.5.
    bar.SetScale(m_colors, m_nColorCount, contrast, static_cast<float>(low) * zScale + zOffset,
                 static_cast<float>(high) * zScale + zOffset, unit, 0xFFFFFF);
}

QImage CImageMDIChildFrm::WithScaleBars(const QImage& picture, bool api, bool colourScale) const
{
    if (picture.isNull() || !m_pPage)
        return picture;
    // Bars made for the drawing alone, as the docked ones would show this picture.
    CAPIScaleBarDlg apiBar;
    int apiWidth = 0;
    if (api && IsAPIImage() != FALSE) {
        const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
        apiBar.SetVoltages(m_apiVoltages, image != nullptr && image->m_pAPIInfo ? APIDacName(*image->m_pAPIInfo) : L"");
        // An open docked bar lends its current width, so the drawing matches the screen. The width
        // stays 0 when no API bar is wanted or the page is not an API image, and the parts below
        // then leave no gap for it.
        apiWidth = GetAPIScaleBar() != nullptr ? GetAPIScaleBar()->width() : apiBar.width();
        // The first and last line where this picture shows them.
        tagSContrast contrast = m_sContrast;
        // A separate pixmap is laid out at the size of this picture, because the one on screen may
        // have another size and its line positions would not fit. It gets a local copy of the
        // contrast, and the plot angle is set before the layout is computed.
        if (auto map = fotrix::CImageDisplayProcessor::CreatePixmap(m_pPage.get(), &contrast)) {
            map->fAngle = m_fPlotAngle;
            fotrix::CImageDisplayProcessor::UpdateImageData(map.get(), kPictureColors, picture.width(), picture.height(), FALSE);
            tagRECT_SIZE rect{};
            m_pPage->GetPageRect(rect);
            const POINT first = image_coordinates::ImageToClient(*map, 0, 0);
            const POINT last = image_coordinates::ImageToClient(*map, 0, std::max(0, rect.height - 1));
            apiBar.CalculateAPIScaleRect(static_cast<int>(first.y), static_cast<int>(last.y));
            fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
        }
    }
    // The parts stand side by side from left to right. With an API bar 40 wide and a picture 400
    // wide, the picture starts at x 40 and the colour bar at 440.
    const int colourWidth = colourScale ? CColorScaleBarDlg::kWidth : 0;
    QImage image(apiWidth + picture.width() + colourWidth, picture.height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(apiWidth, 0, picture);
    if (apiWidth > 0)
        apiBar.DrawScales(painter, QRect(0, 0, apiWidth, picture.height()));
    if (colourWidth > 0) {
        CColorScaleBarDlg colourBar;
        ConfigureColorScale(colourBar);
        // The top band leaves one line of text plus 5 pixels above the colours. With a font height
        // of 15 and a picture 300 high, the band is 20, the bar starts at 24 and is 272 high,
        // leaving 4 pixels below. Very low pictures still get a height of 1.
        const int band = QFontMetrics(painter.font()).height() + 5;
        const int left = apiWidth + picture.width();
        colourBar.PrintColorScale(painter, QRect(left, band + 4, colourWidth, std::max(1, picture.height() - band - 8)),
                                  QRect(left, 0, colourWidth, band));
    }
    return image;
}
