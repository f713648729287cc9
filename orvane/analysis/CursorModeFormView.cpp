/*
 * Stacks three cursor-mode panels in one column and switches between them by visibility, so a
 * hidden panel lives on with its controls as they were. Lines and lattice values passed in go
 * straight to their own panel, whether or not it is showing.
 */
#include "orvane/analysis/CursorModeFormView.h"

#include <QVBoxLayout>

#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeSpectraViewDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"

CCursorModeFormView::CCursorModeFormView(CImageMDIChildFrm& frame, QWidget* parent)
    : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("CursorModeFormView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_pSection = new CCursorModeSectionViewNewDlg(frame, this);
    m_pLattice = new CCursorModeAngleLatticeDlg(frame, this);
    layout->addWidget(m_pSection);
    m_pSpectra = new CCursorModeSpectraViewDlg(frame, this);
    layout->addWidget(m_pLattice);
    layout->addWidget(m_pSpectra);
    // This must follow the creation of all three panels, because ChangeDlg dereferences each of
    // them.
    ChangeDlg(3);
}

void CCursorModeFormView::ChangeDlg(int mode)
{
    // The mode is stored unchecked: 5, for example, hides all three panels and is still what
    // GetShownMode returns.
    m_nMode = mode;
    m_pSection->setVisible(mode == 3);
    m_pLattice->setVisible(mode == 4);
    m_pSpectra->setVisible(mode == 6);
    if (mode == 4)
        m_pLattice->Initialise();
}

void CCursorModeFormView::SetAngleLatticeCursorModeValues(float lengthA, float lengthB, float angle, float centreX,
                                                          float centreY)
{
    m_pLattice->SetAngleLatticeCursorModeValues(lengthA, lengthB, angle, centreX, centreY);
}

void CCursorModeFormView::InitialiseSectionViewCursorMode(const tagSectionViewCMLineParams& line)
{
    m_pSection->Initialise(line);
}

void CCursorModeFormView::SetSectionViewCursorModeValues(const tagSectionViewCMLineParams& line)
{
    m_pSection->SetSectionViewCursorModeValues(line);
}
