#pragma once
// "Set Range" of the monitor window: the gauge's two limits with the window's unit, or full-scale
// mode. Modal through DoModal; "OK" applies, "Cancel" leaves the window as it was.
//
// Threads: the user-interface thread.

#include "orvane/controls/DialogBody.h"

class QCheckBox;
class QPushButton;

namespace App {

class CompositeEditControl;
class MonitorChDispForm;

class MonitorRangeForm : public CDialogBody {
public:
    MonitorRangeForm(MonitorChDispForm& form, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    // Full-scale mode takes the check box; on, the stored full scale applies, off the two limits.
    void OnOK() override;

    CompositeEditControl* GetMinEdit() const { return m_pMin; }
    CompositeEditControl* GetMaxEdit() const { return m_pMax; }
    QCheckBox* GetFullScaleCheck() const { return m_pFullScale; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    void OnFullScaleToggled(bool bChecked);
    void OnLimitEdited();

    MonitorChDispForm& m_form;
    CompositeEditControl* m_pMin = nullptr;   // children, owned by the dialog
    CompositeEditControl* m_pMax = nullptr;
    QCheckBox* m_pFullScale = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bFilling = false;   // while the dialog fills the editors itself
};

}  // namespace App
