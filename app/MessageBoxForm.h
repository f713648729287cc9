#pragma once
// A message too long for a plain box: its text read-only in a scrolling multi-line field, with
// OK. Shown modally through the dialogs in place.
//
// Threads: the user-interface thread.

#include <string>

#include "orvane/controls/DialogBody.h"

class CWnd;
class QPlainTextEdit;

namespace App {

class MessageBoxForm : public CDialogBody {
public:
    explicit MessageBoxForm(QWidget* parent = nullptr);

    // Shows the text modally over the owner's window (null: none); the dialog's answer.
    static int Show(CWnd* pOwner, const std::wstring& strText, const std::wstring& strCaption);

    void SetText(const std::wstring& strText);
    QPlainTextEdit* TextBox() const { return m_pText; }

private:
    QPlainTextEdit* m_pText = nullptr;   // a child of the dialog
};

}  // namespace App
