#pragma once
// The settings of a chart plot: its Z scale and line skip, applied at once to the plot (mode 1)
// or stored as the preferences of new plots (mode 2). Every spin step and every edit that leaves
// with a valid value applies; an edit that fails gets its previous value back and applies nothing.
// User-interface thread only.

#include "orvane/analysis/ChartPlotMDIChildWnd.h"
#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class CChartSettingsDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 6115;
    static constexpr int IDC_ZSCALE = 6785;
    static constexpr int IDC_ZSCALE_SPIN = 6794;
    static constexpr int IDC_LINE_SKIP = 7540;
    static constexpr int IDC_LINE_SKIP_SPIN = 6804;
    static constexpr int IDC_APPLY_CURRENT = 8548;
    static constexpr int IDC_APPLY_ALL = 8549;

    // window: the plot of apply mode 1 (not owned; null for none).
    CChartSettingsDlg(CChartPlotMDIChildWnd* window, const SChartPlotParams& params, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // A spin step of its edit's value, clamped to the limits, applied.
    void OnSpin(int spinId, bool up);
    // The edit's value when valid, applied; otherwise the previous value comes back.
    bool OnEditDone(int editId);
    // 1 current plot, 2 all plots (which applies at once).
    void SetApplyMode(int mode);
    int GetApplyMode() const { return m_nApplyMode; }
    const SChartPlotParams& GetParams() const { return m_sParams; }

    QLineEdit* GetEdit(int id) const { return id == IDC_ZSCALE ? m_pZScale : m_pLineSkip; }
    QToolButton* GetSpinButton(int spinId, bool up) const;
    QRadioButton* GetRadio(int id) const { return id == IDC_APPLY_CURRENT ? m_pCurrent : m_pAll; }
    QPushButton* GetOkButton() const { return m_pOk; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowValues();
    void Apply();

    CChartPlotMDIChildWnd* m_pWindow = nullptr;
    SChartPlotParams m_sParams;
    int m_nApplyMode = 1;
    QLineEdit* m_pZScale = nullptr;   // children of the dialog
    QLineEdit* m_pLineSkip = nullptr;
    QToolButton* m_pSpins[4] = {};    // Z up, down; skip up, down
    QRadioButton* m_pCurrent = nullptr;
    QRadioButton* m_pAll = nullptr;
    QPushButton* m_pOk = nullptr;
};
