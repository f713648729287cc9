#pragma once
// "PLL Procedure Configuration": one combo per procedure role of the PLL page, each offering
// "None" and every procedure space by name. The form only chooses; the page applies the choice
// after OK. User-interface thread only.

#include <array>
#include <vector>

#include "app/KzoModelDiagram.h"
#include "orvane/controls/DialogBody.h"
#include "platform/Guid.h"

class QComboBox;
class QPushButton;

namespace App {

class CPLLProcedureConfigForm : public CDialogBody {
public:
    // The roles in the order of the form.
    enum ERole { kPLLOn, kPLLOff, kLockGuardOn, kLockGuardOff, kConstantDrive, kConstantSignal,
                 kFrequencyFeedback, kAmplitudeFeedback, kRoleCount };
    static constexpr const wchar_t* kTitle = L"PLL Procedure Configuration";

    explicit CPLLProcedureConfigForm(QWidget* pParent = nullptr);

    // The spaces to offer (they outlive the form) and the GUID each role has now.
    void SetChoices(std::vector<CKzoModelDiagram*> spaces, const std::array<GUID, kRoleCount>& current);
    // The space chosen for the role; null for "None".
    CKzoModelDiagram* GetChosen(ERole eRole) const;

    QComboBox* GetCombo(ERole eRole) const { return m_combos[eRole]; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    std::vector<CKzoModelDiagram*> m_spaces;
    std::array<QComboBox*, kRoleCount> m_combos{};   // children
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

}  // namespace App
