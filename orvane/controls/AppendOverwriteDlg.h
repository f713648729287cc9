#pragma once
// Asked before a data file is saved again: append to it, overwrite it or leave it. The caller sets
// the question, runs the dialog and reads the answer (not the dialog's result).

#include <string>

#include <QDialog>

#include "zam/TWin.h"

class QLabel;
class QPushButton;

class CAppendOverwriteDlg : public QDialog, public CTWin {
public:
    static constexpr int kMessageId = 9053;
    static constexpr int kOverwriteId = 9052;
    static constexpr int kAppend = 1;
    static constexpr int kOverwrite = 2;
    static constexpr int kCancel = 3;

    explicit CAppendOverwriteDlg(QWidget* parent = nullptr);

    // Shows the question and runs the dialog through the dialogs in place.
    int DoModal();
    void OnInitDialog();

    void OnOK();          // append
    void OnOverwrite();
    void OnCancel();

    std::wstring m_strMessage;
    int m_nAnswer = 0;    // 0 until the dialog closes

private:
    QLabel* m_message = nullptr;   // children of the dialog
};
