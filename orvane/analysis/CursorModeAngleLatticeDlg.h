#pragma once
// The angle-lattice panel of the analysis image window (cursor mode 4): the measured lattice
// (lengths A and B, angle, centre), the correction values the image is rescaled to, the lattice
// period counts of the grid and its colour. User-interface thread only.

#include <QWidget>

#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "zam/TWin.h"

class CColorButton;
class CImageMDIChildFrm;
class QCheckBox;
class QPushButton;
class QSpinBox;

class CCursorModeAngleLatticeDlg : public QWidget, public CTWin, public IChildNotify {
public:
    static constexpr UINT IDD = 8744;
    static constexpr UINT IDC_CENTER_X = 1050;
    static constexpr UINT IDC_CENTER_Y = 1051;
    static constexpr UINT IDC_LENGTH_A = 1052;
    static constexpr UINT IDC_LENGTH_B = 1053;
    static constexpr UINT IDC_ANGLE = 1054;
    static constexpr UINT IDC_RESCALE = 8741;
    static constexpr UINT IDC_LATTICE_PERIODS = 8785;
    static constexpr UINT IDC_LATTICE_CLEAR = 9157;
    static constexpr UINT IDC_RESCALE_ALL = 8857;
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 20;
    static constexpr COLORREF kLatticeColor = 0xFF0000;

    explicit CCursorModeAngleLatticeDlg(CImageMDIChildFrm& frame, QWidget* parent = nullptr);

    // The measured lattice, from the view.
    void SetAngleLatticeCursorModeValues(float lengthA, float lengthB, float angle, float centreX, float centreY);
    // The correction the image is rescaled to: periods in the frame's lattice unit (Ångström, or
    // nanometres on Fourier pages), shown in the page's X unit.
    void SetAngleLatticeCorrectValues(float period1, float period2, float angle);
    // The correction fields take the page's X unit, keeping their values.
    void Initialise();
    // The buttons: the frame's angle correction with the correction values (1 when the scales
    // changed), its lattice grid with the counts and colour, and clearing the grid.
    int OnReScaleButton();
    void OnLatticePeriodsButton();
    void OnLatticePeriodClearButton();
    // Session restore.
    void SetPeriodValues(int count1, int count2);
    void SetCorrectValues(float period1, float period2, float angle) { SetAngleLatticeCorrectValues(period1, period2, angle); }
    void SetAngle(float angle);
    void SetLatticeColor(COLORREF colour);

    int GetCount1() const;
    int GetCount2() const;
    COLORREF GetLatticeColor() const;
    CKyvEditEx& GetEdit(UINT id);
    // Correction field 0 period 1, 1 period 2, 2 angle.
    CKyvEditEx& GetCorrectEdit(int which) { return m_correct[which]; }
    QSpinBox* GetCountSpin(int which) const { return which == 0 ? m_pCount1 : m_pCount2; }
    QPushButton* GetButton(UINT id) const;

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

private:
    CImageMDIChildFrm& m_frame;
    // Centre X, centre Y, length A, length B, angle; correction period 1, period 2, angle.
    CKyvEditEx m_measured[5];
    CKyvEditEx m_correct[3];
    bool m_bMoving = false;   // the view is moving the points from an edit
    QSpinBox* m_pCount1 = nullptr;   // Qt children
    QSpinBox* m_pCount2 = nullptr;
    CColorButton* m_pColor = nullptr;
    QCheckBox* m_pRescaleAll = nullptr;
    QPushButton* m_pRescale = nullptr;
    QPushButton* m_pPeriods = nullptr;
    QPushButton* m_pClear = nullptr;
};
