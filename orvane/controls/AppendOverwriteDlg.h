#pragma once
// Asked before a data file is saved again: append to it, overwrite it or leave it. The caller sets
// the question, runs the dialog and reads the answer (not the dialog's result).

#include <string>

#include "orvane/controls/DialogBody.h"

class QLabel;
class QPushButton;

class CAppendOverwriteDlg : public CDialogBody {
public:
    static constexpr int kMessageId = 9053;
    static constexpr int kOverwriteId = 9052;
    static constexpr int kAppend = 1;
    static constexpr int kOverwrite = 2;
    static constexpr int kCancel = 3;

    explicit CAppendOverwriteDlg(QWidget* parent = nullptr);

    // Shows the question.
    BOOL OnInitDialog() override;

    void OnOK() override;   // append
    void OnOverwrite();
    void OnCancel() override;

    std::wstring m_strMessage;
    int m_nAnswer = 0;    // 0 until the dialog closes

private:
    QLabel* m_message = nullptr;   // children of the dialog
};
