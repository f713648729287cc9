#pragma once
// The sheet "Fourier View Parameters" of the Fourier dialog: the pages Filter (band, type and
// edge), Point (the point and region list on the power spectrum) and Notch (the X and Y notches).
// Every change goes into the image window's filter state and recomputes its pages. The dialog
// owns the sheet; the sheet its pages (Qt children). User-interface thread only.

#include <array>

#include <QTabWidget>
#include <QWidget>

#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "zam/TWin.h"

class CCursorModeFourierTabDlg;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace fotrix {
class COrqInteractiveFFT;
}

// What the pages share: the dialog and its filter state.
class CFourierPropPageBase : public QWidget, public CTWin, public IChildNotify {
public:
    CFourierPropPageBase(CCursorModeFourierTabDlg& dialog, QWidget* parent);
    // Fills the controls from the state.
    virtual void Initialise() = 0;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

protected:
    fotrix::COrqInteractiveFFT* State() const;
    // The band and notch edits: physical values with 2 digits in 1e-35 .. 1e35.
    void MakeEdit(CKyvEditEx& edit, UINT id);
    void Recompute();
    // A changed value of edit first or second to the state's setter of it, then the filter again.
    using Setter = void (fotrix::COrqInteractiveFFT::*)(float);
    intptr_t TwoEditsChanged(const NMHDR& header, void* record, UINT first, Setter setFirst, UINT second, Setter setSecond);

    CCursorModeFourierTabDlg& m_dialog;
    bool m_bFilling = false;
};

class CFourierFilterPropPage : public CFourierPropPageBase {
public:
    static constexpr UINT IDC_FILTER_TYPE = 8934;
    static constexpr UINT IDC_EDGE = 7932;
    static constexpr UINT IDC_LOW_BAND = 7911;
    static constexpr UINT IDC_HIGH_BAND = 8546;

    CFourierFilterPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent);
    void Initialise() override;
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    QComboBox* GetTypeCombo() const { return m_pType; }
    QComboBox* GetEdgeCombo() const { return m_pEdge; }
    CKyvEditEx& GetLowBand() { return m_low; }
    CKyvEditEx& GetHighBand() { return m_high; }

private:
    void EnableBands();
    QComboBox* m_pType = nullptr;
    QComboBox* m_pEdge = nullptr;
    CKyvEditEx m_low;
    CKyvEditEx m_high;
};

class CFourierNotchPropPage : public CFourierPropPageBase {
public:
    static constexpr UINT IDC_X_NOTCH = 7975;
    static constexpr UINT IDC_Y_NOTCH = 8092;
    static constexpr UINT IDC_X_FREQUENCY = 7924;
    static constexpr UINT IDC_Y_FREQUENCY = 7926;
    static constexpr UINT IDC_X_WIDTH = 7918;
    static constexpr UINT IDC_Y_WIDTH = 7920;

    CFourierNotchPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent);
    void Initialise() override;
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    CKyvEditEx& GetXFrequency() { return m_xFrequency; }
    CKyvEditEx& GetYFrequency() { return m_yFrequency; }

private:
    QCheckBox* m_pX = nullptr;
    QCheckBox* m_pY = nullptr;
    CKyvEditEx m_xFrequency;
    CKyvEditEx m_yFrequency;
    QSpinBox* m_pXWidth = nullptr;
    QSpinBox* m_pYWidth = nullptr;
};

class CFourierPointPropPage : public CFourierPropPageBase {
public:
    static constexpr UINT IDC_POINT_SIZE = 7914;
    static constexpr UINT IDC_POINT_COUNT = 8850;
    static constexpr UINT IDC_ADD_POINTS = 8542;
    static constexpr UINT IDC_UNDO_LAST = 8543;
    static constexpr UINT IDC_LATTICE = 8544;
    static constexpr UINT IDC_RESET = 8545;
    static constexpr UINT IDC_BRUSH_MODE = 9967;
    static constexpr UINT IDC_SELECTION_TYPE = 9966;
    static constexpr UINT IDC_INCLUDE = 8848;
    static constexpr UINT IDC_EXCLUDE = 8849;
    static constexpr UINT IDC_SIZE_1 = 7915;
    static constexpr UINT IDC_SIZE_2 = 7917;

    CFourierPointPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent);
    void Initialise() override;
    intptr_t OnNotify(const NMHDR& /*header*/, void* /*record*/) override { return 0; }
    // The count of the state's point list.
    void UpdatePointCount();
    // The selected region's size in the two inputs, labelled by its shape.
    void OnInputsChanged();
    QLabel* GetCountLabel() const { return m_pCount; }
    QSpinBox* GetPointSizeSpin() const { return m_pPointSize; }
    QComboBox* GetSelectionTypeCombo() const { return m_pShape; }
    QPushButton* GetButton(UINT id) const;
    QRadioButton* GetIncludeRadio() const { return m_pInclude; }
    QRadioButton* GetExcludeRadio() const { return m_pExclude; }
    std::array<QLabel*, 2> GetSizeLabels() const { return m_sizeLabels; }
    std::array<QSpinBox*, 2> GetSizeInputs() const { return m_sizes; }

private:
    void LabelSizes(int shape);
    void OnSizeEdited();

    QSpinBox* m_pPointSize = nullptr;
    QLabel* m_pCount = nullptr;
    std::array<QPushButton*, 4> m_buttons{};
    QCheckBox* m_pBrush = nullptr;
    QComboBox* m_pShape = nullptr;
    QRadioButton* m_pInclude = nullptr;
    QRadioButton* m_pExclude = nullptr;
    std::array<QLabel*, 2> m_sizeLabels{};
    std::array<QSpinBox*, 2> m_sizes{};
};

class CFourierPropSheet : public QTabWidget {
public:
    explicit CFourierPropSheet(CCursorModeFourierTabDlg& dialog, QWidget* parent = nullptr);
    void Initialise();
    CFourierFilterPropPage* GetFilterPage() const { return m_pFilter; }
    CFourierPointPropPage* GetPointPage() const { return m_pPoint; }
    CFourierNotchPropPage* GetNotchPage() const { return m_pNotch; }

private:
    CFourierFilterPropPage* m_pFilter = nullptr;
    CFourierPointPropPage* m_pPoint = nullptr;
    CFourierNotchPropPage* m_pNotch = nullptr;
};
