#pragma once
// The spectra panel of the analysis image window (cursor mode 6): the spectra at the marked point
// or inside the chosen region open in a graph, and the positions of the spectra are shown on the
// image. User-interface thread only.

#include <QWidget>

#include "zam/TWin.h"

class CImageMDIChildFrm;
class QCheckBox;
class QPushButton;

class CCursorModeSpectraViewDlg : public QWidget, public CTWin {
public:
    static constexpr UINT IDD = 7347;
    static constexpr UINT IDC_SPECTRA_BY_POINT = 9155;
    static constexpr UINT IDC_SPECTRA_BY_RECTANGLE = 9159;
    static constexpr UINT IDC_SHOW_GRID = 8786;

    explicit CCursorModeSpectraViewDlg(CImageMDIChildFrm& frame, QWidget* parent = nullptr);

    void OnSpectraByPoint();
    void OnSpectraByRectangle();
    // The grid shown or cleared as the check says; a grid that cannot be shown unchecks it.
    void OnShowGrid();
    // Sets the check and applies it.
    void SetShowGridFlag(BOOL show);
    BOOL GetShowGridFlag() const;
    QPushButton* GetButton(UINT id) const;
    QCheckBox* GetShowGridCheck() const { return m_pShowGrid; }

private:
    CImageMDIChildFrm& m_frame;
    QPushButton* m_pByPoint = nullptr;   // Qt children
    QPushButton* m_pByRectangle = nullptr;
    QCheckBox* m_pShowGrid = nullptr;
};
