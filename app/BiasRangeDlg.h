#pragma once
// "Set Bias Range": the bias's smallest magnitude ("Limit", in the bias's unit) and its rate
// ("Rate", in the unit per second), each within its parameter's limits. Modal through DoModal.
//
// Threads: the user-interface thread.

#include <string>

#include "orvane/controls/DialogBody.h"

class QPushButton;

namespace App {

class CompositeEditControl;

class CBiasRangeDlg : public CDialogBody {
public:
    struct SField {
        double dValue = 0.0;
        double dMinimum = 0.0;
        double dMaximum = 0.0;
    };

    CBiasRangeDlg(const std::wstring& strUnit, SField limit, SField rate, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    // The values as the fields hold them.
    void OnOK() override;

    double GetLimit() const { return m_limit.dValue; }
    double GetRate() const { return m_rate.dValue; }
    CompositeEditControl* GetLimitEdit() const { return m_pLimit; }
    CompositeEditControl* GetRateEdit() const { return m_pRate; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    std::wstring m_strUnit;
    SField m_limit;
    SField m_rate;
    CompositeEditControl* m_pLimit = nullptr;   // children
    CompositeEditControl* m_pRate = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

}  // namespace App
