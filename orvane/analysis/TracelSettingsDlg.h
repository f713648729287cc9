#pragma once
// The XY graph settings: plots per row, two checks, eight selections and the first lines to plot,
// kept in the plot-set preferences. OK writes them only when every value lies within its limits;
// no window reads them back. User-interface thread only.

#include <array>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

class CTracelSettingsDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 6119;
    static constexpr int IDC_PLOTS_PER_ROW = 6786;
    static constexpr int IDC_PLOTS_PER_ROW_SPIN = 6795;
    static constexpr int IDC_CHECK_A = 7551;
    static constexpr int IDC_CHECK_B = 7552;
    static constexpr std::array<int, 8> kSelectionIds = {6772, 7544, 7545, 7546, 7547, 7548, 7549, 7550};
    static constexpr int IDC_FIRST_LINES = 7542;
    static constexpr int IDC_FIRST_LINES_SPIN = 6805;
    // Their places in the plot-set preferences.
    static constexpr int kPlotsPerRowField = 10;
    static constexpr int kCheckAField = 11;
    static constexpr int kCheckBField = 12;
    static constexpr int kFirstSelectionField = 13;   // to 20
    static constexpr int kFirstLinesField = 21;
    static constexpr int kMinPlotsPerRow = 2;
    static constexpr int kMaxPlotsPerRow = 64;
    static constexpr int kMinFirstLines = 1;
    static constexpr int kMaxFirstLines = 10000000;
    static constexpr int kFirstLinesStep = 100;
    static constexpr int kSelectionItems = 32;

    explicit CTracelSettingsDlg(QWidget* parent = nullptr);

    // Shows the stored preferences.
    BOOL OnInitDialog() override;
    // Stores and closes when every value passes; else tells which and stays.
    void OnOK() override;
    // One step of a spin: the plots per row by 1, the first lines by 100, within their limits.
    void OnSpin(int spinId, bool up);

    QLineEdit* GetEdit(int id) const;
    QToolButton* GetSpinButton(int spinId, bool up) const;
    QComboBox* GetSelection(int index) const { return m_pSelections[static_cast<size_t>(index)]; }
    QCheckBox* GetCheck(int id) const { return id == IDC_CHECK_A ? m_pCheckA : m_pCheckB; }

private:
    QLineEdit* m_pPlotsPerRow = nullptr;   // children of the dialog
    QLineEdit* m_pFirstLines = nullptr;
    std::array<QToolButton*, 4> m_pSpins{};   // plots per row up, down; first lines up, down
    QCheckBox* m_pCheckA = nullptr;
    QCheckBox* m_pCheckB = nullptr;
    std::array<QComboBox*, 8> m_pSelections{};
};
