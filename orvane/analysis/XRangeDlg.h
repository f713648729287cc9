#pragma once
// The X range of a graph window: minimum, maximum, the automatic range and the logarithmic axis.
// OK takes the values only with the minimum below the maximum; otherwise the stored values come
// back and the dialog stays. User-interface thread only.

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

// What the dialog and its graph window exchange, as one block.
struct tagSXRange {
    double dMin = 0.0;
    double dMax = 0.0;
    int nLog = 0;
    int nAuto = 0;
};

class CXRangeDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 6498;
    static constexpr int IDC_MINIMUM = 8062;
    static constexpr int IDC_MAXIMUM = 8063;
    static constexpr int IDC_AUTO = 7034;
    static constexpr int IDC_LOG = 8064;
    static constexpr int IDC_MINIMUM_SPIN = 8723;
    static constexpr int IDC_MAXIMUM_SPIN = 8724;
    static constexpr UINT IDS_RANGE_REFUSED = 30102;

    explicit CXRangeDlg(QWidget* parent = nullptr);

    void SetXRange(const tagSXRange& range) { m_sRange = range; }
    const tagSXRange& GetXRange() const { return m_sRange; }
    // While set (the default), the log box is disabled.
    void SetDisableLog(BOOL disable) { m_bDisableLog = disable; }

    BOOL OnInitDialog() override;
    // The auto box enables or disables both edits.
    void OnAutoClicked();
    // A spin steps its edit's value by 1, without limits.
    void OnSpin(int spinId, bool up);
    void OnOK() override;

    QLineEdit* GetEdit(int id) const { return id == IDC_MINIMUM ? m_pMinimum : m_pMaximum; }
    QToolButton* GetSpinButton(int spinId, bool up) const;
    QCheckBox* GetCheck(int id) const { return id == IDC_AUTO ? m_pAuto : m_pLog; }

private:
    void ShowValues();

    tagSXRange m_sRange;
    BOOL m_bDisableLog = TRUE;
    QLineEdit* m_pMinimum = nullptr;   // children of the dialog
    QLineEdit* m_pMaximum = nullptr;
    QCheckBox* m_pAuto = nullptr;
    QCheckBox* m_pLog = nullptr;
    QToolButton* m_pSpins[4] = {};   // minimum up, down; maximum up, down
};
