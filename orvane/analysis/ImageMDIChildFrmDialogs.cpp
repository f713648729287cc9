// The analysis image window's parameter dialogs: which command opens which, with what values.

#include <array>

#include "fotrix/ImageProcess.h"
#include "fotrix/Process.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageProcessingDlgs.h"
#include "orvane/analysis/PlaneSubtractDlgs.h"
#include "qmvfileformat/KyvPage.h"

// Opens at most one plane dialog for the window. The dialog is modeless: this returns at once, and
// the changed map mode lasts until ClosePlaneSubtractInteractive puts the saved one back.
void CImageMDIChildFrm::OpenPlaneSubtractDialog()
{
    if (!m_pPage || !m_pPlaneDlg.isNull())
        return;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    // The fit comes before any change to the window, so when it fails the map mode and the picture
    // stay as they were.
    if (fotrix::CProcess::PlaneFitImage(m_pPage.get(), nullptr, a, b, c) != 0)
        return;
    // The plane shows in the linear map while it is moved.
    m_nSavedMapMode = m_sContrast.MapMode;
    m_sContrast.MapMode = 0;
    RebuildImage();
    auto* dialog = new COrqPlaneSubtractDlg(*this, a, b, c, this);
    // The flag makes the widget a window of its own although it has a parent. Changing flags hides
    // a widget in Qt, so show() has to follow.
    dialog->setWindowFlag(Qt::Dialog);
    m_pPlaneDlg = dialog;
    dialog->show();
}

// Relies on the mode saved by OpenPlaneSubtractDialog. The image is rebuilt because the picture
// was made with the linear map.
void CImageMDIChildFrm::ClosePlaneSubtractInteractive()
{
    m_sContrast.MapMode = m_nSavedMapMode;
    RebuildImage();
}

// TRUE means the id belongs here, even when no dialog could be opened. FALSE is left for ids this
// switch does not know.
BOOL CImageMDIChildFrm::OnDialogCommand(UINT id)
{
    switch (id) {
    case ID_PLANE_SUBTRACT:
        OpenPlaneSubtractDialog();
        return TRUE;
    case ID_PARABOLA_SUBTRACT: {
        float c[6] = {};
        if (!m_pPage || fotrix::CImageProcess::ParabolaFitImage(m_pPage.get(), nullptr, c) != 0)
            return TRUE;
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        std::array<float, 6> shown = {c[0], c[1], c[2], c[3], c[4], c[5]};
        // The last three coefficients are shown multiplied by the page width: at width 512 a
        // coefficient of 0.001 shows as 0.512. The lower bound of 1 keeps an empty width from
        // turning them all into zero.
        for (size_t i = 3; i < 6; ++i)
            shown[i] *= static_cast<float>(std::max(1, rc.width));
        CBackgroundParabolaSubtractDlg dialog(*this, shown, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_STEP_FLATTEN: {
        CBgStepFlattenDlg dialog(*this, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_HIGH_PASS: {
        CHighPassSubtractDlg dialog(*this, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_BACKGROUND_ZERO: {
        CBackGroundProcessDlg dialog(*this, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_FAST_SCAN_SMOOTH: {
        CImageSmoothingDlg dialog(*this, true, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_SLOPE_X:
    case ID_SLOPE_Y:
    case ID_GRADIENT: {
        // The dialog gets the distance of the id from ID_SLOPE_X, which is 0 for ID_SLOPE_X
        // itself, so the numeric order of the three ids matters.
        CImageSlopeDlg dialog(*this, static_cast<int>(id - ID_SLOPE_X), this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_FFT_2D: {
        CImage2DFFTDlg dialog(*this, 8, 1e-32f, 1e32f, 5, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_X_AVERAGE:
    case ID_Y_AVERAGE: {
        // The region is read in variant 1 for the X average and variant 0 for the Y average.
        CImageAverageDlg dialog(*this, RegionValues(id == ID_X_AVERAGE ? 1 : 0), this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_HISTOGRAM: {
        if (!m_pPage)
            return TRUE;
        const std::array<int, 5> region = RegionValues(0);
        const RECT rect{region[0], region[1], region[2], region[3]};
        const float zScale = m_pPage->GetZScale();
        // The scale goes in twice, once with its sign and once as a magnitude, because the page's
        // Z scale may be negative.
        CHistogramAnalyzeDlg dialog(*this, rect, zScale, std::fabs(zScale), 1e32f, 5, this);
        dialog.DoModal();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
