// The image window's colour-scale and API-scale bars, docked beside the image.

#include <algorithm>
#include <string>

#include <QDockWidget>
#include <QMainWindow>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/APIScaleBarDlg.h"
#include "orvane/analysis/ColorScaleBarDlg.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/PageInfoRecords.h"

namespace {

QDockWidget* MakeBarDock(QMainWindow* window, QWidget* bar, const char* name, Qt::DockWidgetArea area)
{
    auto* dock = new QDockWidget(window);
    dock->setObjectName(QString::fromUtf8(name));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(bar);
    window->addDockWidget(area, dock);
    return dock;
}

}  // namespace

BOOL CImageMDIChildFrm::IsAPIImage() const
{
    const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
    return image != nullptr && image->GetAPIImage() != 0 && image->m_pAPIInfo != nullptr ? TRUE : FALSE;
}

CColorScaleBarDlg* CImageMDIChildFrm::GetColorScaleBar() const
{
    return m_pColorScaleDock.isNull() ? nullptr : static_cast<CColorScaleBarDlg*>(m_pColorScaleDock->widget());
}

CAPIScaleBarDlg* CImageMDIChildFrm::GetAPIScaleBar() const
{
    return m_pAPIScaleDock.isNull() ? nullptr : static_cast<CAPIScaleBarDlg*>(m_pAPIScaleDock->widget());
}

void CImageMDIChildFrm::OnColorScale()
{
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
    const int barWidth = m_pColorScaleDock->width();
    delete m_pColorScaleDock.data();
    resize(std::max(minimumWidth(), width() - barWidth), height());
}

void CImageMDIChildFrm::OnAPIScale()
{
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
        m_bAPIComputed = TRUE;
        if (!CalculateAPIVoltAry(*m_pPage, m_apiVoltages))
            m_apiVoltages = {};
    }
    if (CColorScaleBarDlg* bar = GetColorScaleBar()) {
        const float zScale = m_pPage->GetZScale();
        const float zOffset = m_pPage->GetZOffset();
        std::wstring unit;
        m_pPage->GetZUnits(unit);
        // The page's own range: the colours span it in every map mode the bar shows.
        int32_t low = 0;
        int32_t high = 0;
        fotrix::CAnalyze::IsInDataRangeLimit(m_pPage.get(), &low, &high);
        const tagSContrast& contrast = m_pPixMap && m_pPixMap->pContrast != nullptr ? *m_pPixMap->pContrast : m_sContrast;
        bar->SetScale(m_colors, m_nColorCount, contrast, static_cast<float>(low) * zScale + zOffset,
                      static_cast<float>(high) * zScale + zOffset, unit, 0xFFFFFF);
    }
    if (CAPIScaleBarDlg* bar = GetAPIScaleBar()) {
        const auto* image = dynamic_cast<const CImageDataPage*>(m_pPage.get());
        bar->SetVoltages(m_apiVoltages, image != nullptr && image->m_pAPIInfo ? APIDacName(*image->m_pAPIInfo) : L"");
        // The first and last line through the display transform, in the bar's coordinates.
        if (m_pPixMap && m_pView != nullptr) {
            tagRECT_SIZE rect{};
            m_pPage->GetPageRect(rect);
            const POINT first = image_coordinates::ImageToClient(*m_pPixMap, 0, 0);
            const POINT last = image_coordinates::ImageToClient(*m_pPixMap, 0, std::max(0, rect.height - 1));
            const int offset = m_pView->mapTo(m_pInnerWindow, QPoint(0, 0)).y() - bar->mapTo(m_pInnerWindow, QPoint(0, 0)).y();
            bar->CalculateAPIScaleRect(first.y + offset, last.y + offset);
        }
    }
}
