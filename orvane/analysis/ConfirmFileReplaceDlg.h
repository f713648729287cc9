#pragma once
// Asks before a conversion overwrites a file: this file, every file from now on, skip this file
// or stop. User-interface thread only.

#include <string>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QLabel;
class QPushButton;

class CConfirmFileReplaceDlg : public CDialogBody {
public:
    static constexpr UINT IDD = 8;
    static constexpr int IDC_MESSAGE = 0x2358;
    // The answers.
    static constexpr int kYes = 1;        // overwrite this file
    static constexpr int kYesToAll = 2;   // overwrite this and every later file
    static constexpr int kNo = 3;         // skip this file
    static constexpr int kCancel = 4;     // stop converting

    explicit CConfirmFileReplaceDlg(const std::wstring& target, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    int GetResult() const { return m_nResult; }
    // The message shown for target.
    static std::wstring MessageFor(const std::wstring& target);

    QLabel* GetMessage() const { return m_pMessage; }
    QPushButton* GetButton(int answer) const;

private:
    void Answer(int result);

    std::wstring m_strTarget;
    int m_nResult = kCancel;
    QLabel* m_pMessage = nullptr;   // children of the dialog
    QPushButton* m_pYes = nullptr;
    QPushButton* m_pYesToAll = nullptr;
    QPushButton* m_pNo = nullptr;
    QPushButton* m_pCancel = nullptr;
};
