#pragma once
// The user preferences of the analysis program: a sheet "User Preference" with the scope page,
// OK and Cancel at its right edge and neither Apply nor Help. User-interface thread only.

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class CChildPropertySheet;
class CUserPreferenceScopePage;
class QPushButton;

class CUserPreferencesDlg : public CDialogBody {
public:
    // Cancel sits this far from the right edge, OK to its left.
    static constexpr int kButtonMargin = 7;

    explicit CUserPreferencesDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // Every page stores its values.
    void OnOK() override;

    CUserPreferenceScopePage* GetScopePage() const { return m_pScopePage; }
    CChildPropertySheet* GetSheet() const { return m_pSheet; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    CChildPropertySheet* m_pSheet = nullptr;       // children of the dialog
    CUserPreferenceScopePage* m_pScopePage = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
