#pragma once
// The panel of the slice window: picks a spectrum and a voltage of a grid-spectroscopy page and
// shows the constant-voltage image of that sample over the grid, raw or under a data mode
// (smoothing, derivatives, integral, density of states); Open shows the slice in an image window
// of the analysis frame. The slice window owns the panel; the panel owns its copy of the page and
// the slice shown. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/analysis/HistoImageWnd.h"
#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QImage;

class CKyvPage;
class COrqMDIFrameWnd;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;

class COrqSlicingDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 9451;
    static constexpr int IDC_SPECTRUM = 9536;
    static constexpr int IDC_VOLTAGE_NUMBER = 9537;
    static constexpr int IDC_VOLTAGE = 9539;
    static constexpr int IDC_SLIDER = 9558;
    static constexpr int IDC_VOLTAGE_CAPTION = 9559;
    static constexpr int IDC_AVERAGE = 9560;
    static constexpr int IDC_OPEN = 9535;
    static constexpr int IDC_DATA_MODE = 10260;
    static constexpr int IDC_THRESHOLD = 10261;
    static constexpr int IDC_MODE_CAPTION = 10264;
    static constexpr int IDC_PREVIEW = 11111;
    // Data-mode menu items: raw, twelve smoothing, derivative and second-derivative windows, the
    // integral and twelve density-of-states windows.
    static constexpr UINT ID_MODE_RAW = 59355;
    static constexpr UINT ID_MODE_SMOOTH = 59356;
    static constexpr UINT ID_MODE_DERIV = 59368;
    static constexpr UINT ID_MODE_DERIV2 = 59380;
    static constexpr UINT ID_MODE_INTEGRAL = 59392;
    static constexpr UINT ID_MODE_DOS = 59417;
    static constexpr UINT ID_MODE_LAST = 59428;
    static constexpr int kWindowChoices = 12;

    // page: the slice window's copy, taken; frame: where Open shows the slice (may be null).
    COrqSlicingDlg(std::unique_ptr<CKyvPage> page, COrqMDIFrameWnd* frame, QWidget* parent = nullptr);
    ~COrqSlicingDlg() override;

    BOOL OnInitDialog() override;
    // The slice of the spectrum and voltage numbers (from 1) under the mode, drawn in the preview.
    void UpdatePreview();
    // The image of the slice in the analysis frame, with its voltage and mode in the text.
    void OnOpen();
    // Closes the slice window.
    void OnCancel() override;
    // One of the data-mode items; the others are ignored.
    void SetDataMode(UINT id);
    // The item's state: density of states only for current spectra against volts.
    bool IsDataModeEnabled(UINT id) const;

    int GetSpectraPerPosition() const { return m_nSpectra; }
    const std::vector<double>& GetVoltages() const { return m_Voltages; }
    // The slice shown; null when the page gave none.
    const CKyvPage* GetSlice() const { return m_pSlice.get(); }
    // " Smooth%d" and the like for the current mode; empty for raw.
    std::wstring ModeTitle() const;
    QSpinBox* GetSpectrumSpin() const { return m_pSpectrum; }
    QSpinBox* GetVoltageSpin() const { return m_pVoltageNumber; }
    QSlider* GetSlider() const { return m_pSlider; }
    QCheckBox* GetAverageCheck() const { return m_pAverage; }
    QLineEdit* GetThresholdEdit() const { return m_pThreshold; }
    QPushButton* GetDataModeButton() const { return m_pDataMode; }
    QMenu* GetDataModeMenu() const { return m_pModeMenu; }
    // The picture beside the mode's caption.
    QLabel* GetModePicture() const { return m_pModePicture; }
    // A sketch of what a data mode does to a spectrum (GetImagePage's modes 0 to 5).
    static QImage ModePicture(int dataMode);
    // The voltages' range and step: from the first and last of the page's own X values, else
    // from the X offset by the X step.
    void GetVoltageRange(double& first, double& last, double& step) const;
    CHistoImageWnd* GetPreview() const { return m_pPreview; }

protected:
    // The panel closes with its window, never asked to cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    bool HasOwnXValues() const;
    void ReadVoltages();
    void ShowVoltage();
    void UpdateControlStates();
    void DrawPage();

    std::unique_ptr<CKyvPage> m_pPage;
    std::unique_ptr<CKyvPage> m_pSlice;
    COrqMDIFrameWnd* m_pFrame = nullptr;   // not owned
    int m_nSpectra = 1;
    std::vector<double> m_Voltages;
    UINT m_nMode = ID_MODE_RAW;
    double m_dLargestZ = 0.0;
    QSpinBox* m_pSpectrum = nullptr;   // children of the panel
    QSpinBox* m_pVoltageNumber = nullptr;
    QSlider* m_pSlider = nullptr;
    QLabel* m_pVoltageCaption = nullptr;
    QLineEdit* m_pVoltage = nullptr;
    QLineEdit* m_pThreshold = nullptr;
    QCheckBox* m_pAverage = nullptr;
    QPushButton* m_pDataMode = nullptr;
    QLabel* m_pModeCaption = nullptr;
    QLabel* m_pModePicture = nullptr;
    QMenu* m_pModeMenu = nullptr;
    CHistoImageWnd* m_pPreview = nullptr;
};
