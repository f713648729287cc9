/*
 * Two dialogs subtract a background surface from a page and redo the subtraction whenever a
 * coefficient changes. An edit's notification passes through OnNotify to OnValueChanged, which
 * stores the number in m_values and calls Apply. Apply puts the page back from the snapshot taken
 * in the constructor and then subtracts, so results depend on the current coefficients and not on
 * earlier ones. The run button comes in through Run and returns to a best fit. The plane dialog
 * works through Target(), the parabola dialog through Window(), which needs an image window.
 */
#include "orvane/analysis/PlaneSubtractDlgs.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "fotrix/ImageProcess.h"
#include "fotrix/Process.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"
#include "qmvfileformat/KyvPage.h"

CPageValuesAtOpening::CPageValuesAtOpening(const CKyvPage* page)
{
    // A null page or one without data leaves the snapshot empty, with both scales zero.
    if (page == nullptr || page->GetPageData() == nullptr)
        return;
    m_values.assign(page->GetPageData(), page->GetPageData() + std::max(0, page->GetPageDataCount()));
    m_fZScale = page->GetZScale();
    m_fZOffset = page->GetZOffset();
}

void CPageValuesAtOpening::Restore(CKyvPage* page) const
{
    // The count must match because the copy writes that many values into the page. An empty
    // snapshot does not match a page that holds values, so its zero scales do not reach such a
    // page.
    if (page == nullptr || page->GetPageData() == nullptr || static_cast<size_t>(std::max(0, page->GetPageDataCount())) != m_values.size())
        return;
    std::copy(m_values.begin(), m_values.end(), page->GetPageData());
    // The stored integers go back together with the scale and offset they were saved with.
    page->SetZScale(m_fZScale);
    page->SetZOffset(m_fZOffset);
}

// ---- the plane ----

COrqPlaneSubtractDlg::COrqPlaneSubtractDlg(SProcessingWindow window, float a, float b, float c, QWidget* parent)
    : CProcessingParamDlg(window, L"Plane Subtract", 0, parent), m_opening(Target().GetPage()), m_fitted{a, b, c}, m_values{a, b, c}
{
    // The three ids are consecutive, and OnValueChanged and OnBestFit turn them into array
    // indices; keep them in the order of m_values.
    AddNumber(IDC_X_SLOPE, L"X slope:", -57.0f, 57.0f, 2, 0.1f, a);
    AddNumber(IDC_Y_SLOPE, L"Y slope:", -57.0f, 57.0f, 2, 0.1f, b);
    AddNumber(IDC_Z_OFFSET, L"Z offset:", -1000.0f, 1000.0f, 2, 0.1f, c);
    AddButtons(L"&Best Fit");
    // Only the id changes: a click still goes through OnRecalculate to Run, and so to OnBestFit.
    SetControlId(GetRecalculateButton(), IDC_BEST_FIT);
    // Qt deletes the dialog when it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
}

int COrqPlaneSubtractDlg::Run()
{
    OnBestFit();
    return 1;
}

void COrqPlaneSubtractDlg::Apply()
{
    // Without this the slopes would add up: going from 1.0 to 1.5 would take away 2.5 in total.
    m_opening.Restore(Target().GetPage());
    Target().PerformPlaneSubtractInteractive(m_values[0], m_values[1], m_values[2]);
}

void COrqPlaneSubtractDlg::OnValueChanged(int id, float value)
{
    // For example, the Z offset's id 9645 minus 9643 gives index 2.
    const int index = id - IDC_X_SLOPE;
    // Once End has run, a late edit notification must not subtract again after the interactive
    // step was closed.
    if (index < 0 || index > 2 || m_bEnded)
        return;
    m_values[static_cast<size_t>(index)] = value;
    Apply();
}

void COrqPlaneSubtractDlg::OnBestFit()
{
    m_values = m_fitted;
    for (int i = 0; i < 3; ++i)
        GetEdit(IDC_X_SLOPE + i).SetValue(m_fitted[static_cast<size_t>(i)]);
    Apply();
    Target().UpdateAllPageViewLink();
}

void COrqPlaneSubtractDlg::End()
{
    if (m_bEnded)
        return;
    // OK and Cancel both come here before the base class closes the dialog; the flag lets the
    // target's close call run once.
    m_bEnded = true;
    Target().ClosePlaneSubtractInteractive();
}

void COrqPlaneSubtractDlg::OnOK()
{
    End();
    CProcessingParamDlg::OnOK();
}

void COrqPlaneSubtractDlg::OnCancel()
{
    End();
    CProcessingParamDlg::OnCancel();
}

// ---- the parabola ----

CBackgroundParabolaSubtractDlg::CBackgroundParabolaSubtractDlg(CImageMDIChildFrm& window, const std::array<float, 6>& coefficients,
                                                               QWidget* parent)
    : CProcessingParamDlg(window, L"Parabola Subtract", 0, parent), m_opening(window.GetPage()), m_values(coefficients)
{
    // The labels follow the order of m_values: constant, x, y, x², xy, y².
    static constexpr const wchar_t* kLabels[6] = {L"Offset:", L"X:", L"Y:", L"x\u00B2:", L"xy:", L"y\u00B2:"};
    for (int i = 0; i < 6; ++i)
        AddNumber(IDC_FIRST + i, kLabels[i], -1e6f, 1e6f, 4, 0.01f, coefficients[static_cast<size_t>(i)]);
    // The second-order terms' labels carry their own ids.
    if (QWidget* x2 = findChildren<QLabel*>().value(3))
        SetControlId(x2, IDC_X2_LABEL);
    // The labels are found by position, the sixth here, so another QLabel created before these
    // rows would shift them. value() gives null when the index is out of range.
    if (QWidget* y2 = findChildren<QLabel*>().value(5))
        SetControlId(y2, IDC_Y2_LABEL);
    AddButtons(L"Best &Parabola");
    SetControlId(GetRecalculateButton(), IDC_BEST_PARABOLA);
    auto* plane = new QPushButton(QStringLiteral("Best P&lane"), this);
    SetControlId(plane, IDC_BEST_PLANE);
    // Position 1 is directly after the run button, which AddButtons puts first; the row exists
    // only after that call.
    ButtonRow()->insertWidget(1, plane);
    connect(plane, &QPushButton::clicked, this, [this] { OnBestPlane(); });
}

int CBackgroundParabolaSubtractDlg::Run()
{
    OnBestParabola();
    return 1;
}

void CBackgroundParabolaSubtractDlg::ShowValues()
{
    for (int i = 0; i < 6; ++i)
        GetEdit(IDC_FIRST + i).SetValue(m_values[static_cast<size_t>(i)]);
}

void CBackgroundParabolaSubtractDlg::Apply()
{
    m_opening.Restore(Window().GetPage());
    // An edited coefficient is applied with the mode of the last fit, since OnValueChanged leaves
    // m_nMode alone.
    Window().PerformBackgroundParabolaSubtract(m_values.data(), m_nMode);
    Window().UpdateAllPageViewLink();
}

void CBackgroundParabolaSubtractDlg::OnValueChanged(int id, float value)
{
    const int index = id - IDC_FIRST;
    if (index < 0 || index > 5)
        return;
    m_values[static_cast<size_t>(index)] = value;
    Apply();
}

intptr_t CBackgroundParabolaSubtractDlg::OnNotify(const NMHDR& header, void* record)
{
    const int index = static_cast<int>(header.idFrom) - IDC_FIRST;
    if (header.code == CEditEx::NM_CHANGED_CODE && record != nullptr && index >= 0 && index < 6) {
        auto& changed = *static_cast<CEditEx::NM_CHANGED*>(record);
        // Causes 0 and 1 are the spin's steps down and up: small coefficients would not move
        // at the shown precision.
        const float previous = m_values[static_cast<size_t>(index)];
        // With a previous value of 0.005, cause 1 and a proposed 0.013, the difference 0.008 is
        // below 0.01, so the value becomes 0.015. This must come before the base call, which
        // clamps the result and passes it to OnValueChanged.
        if ((changed.nCause == 0 || changed.nCause == 1) && std::fabs(changed.fValue - previous) < kNudge)
            changed.fValue = previous + (changed.nCause == 1 ? kNudge : -kNudge);
    }
    return CProcessingParamDlg::OnNotify(header, record);
}

void CBackgroundParabolaSubtractDlg::OnBestParabola()
{
    // The fit has to see the opening values, not a page from which a surface was already
    // subtracted.
    m_opening.Restore(Window().GetPage());
    float c[6] = {};
    // A nonzero result means no fit: coefficients, mode and edits stay as they were.
    if (fotrix::CImageProcess::ParabolaFitImage(Window().GetPage(), nullptr, c) != 0)
        return;
    std::copy(std::begin(c), std::end(c), m_values.begin());
    // Shown per image width: the subtraction divides them by it again.
    tagRECT_SIZE rc;
    Window().GetPage()->GetPageRect(rc);
    // At width 512 a coefficient of 0.00002 becomes 0.01024 and stays visible with four decimals.
    // The lower bound of 1 keeps a zero width from wiping out the terms.
    for (size_t i = 3; i < 6; ++i)
        m_values[i] *= static_cast<float>(std::max(1, rc.width));
    m_nMode = 0;
    ShowValues();
    Apply();
}

void CBackgroundParabolaSubtractDlg::OnBestPlane()
{
    m_opening.Restore(Window().GetPage());
    float a = 0.0f;
    float b = 0.0f;
    float z = 0.0f;
    if (fotrix::CProcess::PlaneFitImage(Window().GetPage(), nullptr, a, b, z) != 0)
        return;
    // The fit returns the slopes first, but the array starts with the constant, so z moves to the
    // front.
    m_values = {z, a, b, 0.0f, 0.0f, 0.0f};
    m_nMode = 1;
    ShowValues();
    Apply();
}

void CBackgroundParabolaSubtractDlg::OnCancel()
{
    CProcessingParamDlg::OnCancel();
}
