/*
 * Builds a panel of two buttons and a check box and turns clicks on them into calls on the image
 * frame it was given. The panel keeps no state of its own beyond the check box; the frame makes
 * the spectra pages and draws the grid. It holds the frame by reference, so the frame has to
 * outlive the panel.
 */
#include "orvane/analysis/CursorModeSpectraViewDlg.h"

#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"

CCursorModeSpectraViewDlg::CCursorModeSpectraViewDlg(CImageMDIChildFrm& frame, QWidget* parent)
    : QWidget(parent), CTWin(this), m_frame(frame)
{
    setObjectName(QStringLiteral("CursorModeSpectraViewDlg"));
    // F1 on a control opens its topic in the analysis help.
    std::vector<SHelpTopic> topics;
    for (const UINT id : {IDC_SPECTRA_BY_POINT, IDC_SPECTRA_BY_RECTANGLE, IDC_SHOW_GRID})
        topics.push_back({static_cast<int>(id), static_cast<DWORD>(id)});
    InstallHelpKey(*this, EHelpFile::Analysis, std::move(topics));
    auto* layout = new QVBoxLayout(this);
    m_pByPoint = new QPushButton(QStringLiteral("Spectra by &Point"), this);
    SetControlId(m_pByPoint, static_cast<int>(IDC_SPECTRA_BY_POINT));
    m_pByRectangle = new QPushButton(QStringLiteral("Spectra by &Rectangle"), this);
    SetControlId(m_pByRectangle, static_cast<int>(IDC_SPECTRA_BY_RECTANGLE));
    m_pShowGrid = new QCheckBox(QStringLiteral("Show &Grid"), this);
    SetControlId(m_pShowGrid, static_cast<int>(IDC_SHOW_GRID));
    layout->addWidget(m_pByPoint);
    layout->addWidget(m_pByRectangle);
    layout->addWidget(m_pShowGrid);
    layout->addStretch(1);
    connect(m_pByPoint, &QPushButton::clicked, this, [this] { OnSpectraByPoint(); });
    connect(m_pByRectangle, &QPushButton::clicked, this, [this] { OnSpectraByRectangle(); });
    connect(m_pShowGrid, &QCheckBox::clicked, this, [this] { OnShowGrid(); });
}

void CCursorModeSpectraViewDlg::OnSpectraByPoint()
{
    m_frame.CreateSpectraPage(CImageMDIChildFrm::kSpectraByPoint);
}

void CCursorModeSpectraViewDlg::OnSpectraByRectangle()
{
    m_frame.CreateSpectraPage(CImageMDIChildFrm::kSpectraByRectangle);
}

void CCursorModeSpectraViewDlg::OnShowGrid()
{
    const BOOL show = GetShowGridFlag();
    // A FALSE result matters just when showing was asked for; after a request to hide, the box is
    // unchecked already.
    if (m_frame.DrawSpectralGrid(show) == FALSE && show != FALSE) {
        const QSignalBlocker blocker(m_pShowGrid);
        m_pShowGrid->setChecked(false);
    }
}

void CCursorModeSpectraViewDlg::SetShowGridFlag(BOOL show)
{
    {
        const QSignalBlocker blocker(m_pShowGrid);
        m_pShowGrid->setChecked(show != FALSE);
    }
    // Qt emits clicked for user action and not for setChecked, so the grid has to be applied by
    // this direct call. The blocker above keeps toggled from reaching outside listeners.
    OnShowGrid();
}

BOOL CCursorModeSpectraViewDlg::GetShowGridFlag() const
{
    return m_pShowGrid->isChecked() ? TRUE : FALSE;
}

// Serves the two push buttons; IDC_SHOW_GRID gives nullptr like an unknown id, since
// GetShowGridCheck returns the check box.
QPushButton* CCursorModeSpectraViewDlg::GetButton(UINT id) const
{
    if (id == IDC_SPECTRA_BY_POINT)
        return m_pByPoint;
    if (id == IDC_SPECTRA_BY_RECTANGLE)
        return m_pByRectangle;
    return nullptr;
}
