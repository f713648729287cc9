#pragma once
// "Update Comment": the modal box the scan page shows before it saves a point list. The comment
// typed is handed on however the box was closed (OK, Escape or the close button); the caller
// decides what to do with an empty one.
//
// Threads: the user-interface thread.

#include <string>

#include "orvane/controls/DialogBody.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace App {

class CKzoCommentForm : public CDialogBody {
public:
    static constexpr int kClientWidth = 292;
    static constexpr int kClientHeight = 159;

    explicit CKzoCommentForm(QWidget* parent = nullptr);

    // The text typed, as plain text.
    std::wstring GetComment() const;
    void SetComment(const std::wstring& strComment);

    QLabel* GetPrompt() const { return m_pPrompt; }
    QTextEdit* GetCommentBox() const { return m_pComment; }
    QPushButton* GetOKButton() const { return m_pOK; }

private:
    QLabel* m_pPrompt = nullptr;   // children, owned by the dialog
    QTextEdit* m_pComment = nullptr;
    QPushButton* m_pOK = nullptr;
};

}  // namespace App
