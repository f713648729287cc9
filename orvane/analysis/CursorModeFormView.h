#pragma once
// The cursor-mode panel column of the analysis image window: the section panel (mode 3), the
// angle-lattice panel (mode 4) and the spectra panel (mode 6), one shown at a time. The frame owns it;
// it owns the panels (Qt children). User-interface thread only.

#include <QWidget>

#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "zam/TWin.h"

class CCursorModeAngleLatticeDlg;
class CCursorModeSpectraViewDlg;
class CImageMDIChildFrm;

class CCursorModeFormView : public QWidget, public CTWin {
public:
    static constexpr UINT IDC_PLACE = 8745;
    static constexpr UINT IDS_PANEL_FAILED = 6393;

    explicit CCursorModeFormView(CImageMDIChildFrm& frame, QWidget* parent = nullptr);

    // Shows the panel of mode 3, 4 or 6 (others hide them).
    void ChangeDlg(int mode);
    int GetShownMode() const { return m_nMode; }
    // The measured lattice to the lattice panel.
    void SetAngleLatticeCursorModeValues(float lengthA, float lengthB, float angle, float centreX, float centreY);
    void InitialiseSectionViewCursorMode(const tagSectionViewCMLineParams& line);
    void SetSectionViewCursorModeValues(const tagSectionViewCMLineParams& line);
    CCursorModeSectionViewNewDlg* GetSectionViewNewDlgPtr() const { return m_pSection; }
    CCursorModeAngleLatticeDlg* GetAngleLatticeDlgPtr() const { return m_pLattice; }
    CCursorModeSpectraViewDlg* GetSpectraViewDlgPtr() const { return m_pSpectra; }

private:
    int m_nMode = 3;
    CCursorModeSectionViewNewDlg* m_pSection = nullptr;   // Qt children
    CCursorModeAngleLatticeDlg* m_pLattice = nullptr;
    CCursorModeSpectraViewDlg* m_pSpectra = nullptr;
};
