#pragma once
// A message box that sizes itself to its text: the text wraps at 55 % of the screen width and
// the box is as narrow as the text allows, OK centred below it.

#include <string>

#include <QFont>

#include "orvane/controls/DialogBody.h"

class QLabel;
class QPushButton;

class CMessageBoxDlg : public CDialogBody {
public:
    static constexpr int kTextId = 9954;

    explicit CMessageBoxDlg(QWidget* parent = nullptr);

    // The text in the dialog's font, the focus on OK, then ResizeDialog; 0 (the focus is set).
    BOOL OnInitDialog() override;
    void ResizeDialog();

    const QFont& GetDialogFont() const { return m_font; }
    QLabel* GetTextLabel() const { return m_text; }
    QPushButton* GetOKButton() const { return m_ok; }

    std::wstring m_strText;   // callers set it before the box runs

private:
    QFont m_font;
    QLabel* m_text = nullptr;   // children of the dialog
    QPushButton* m_ok = nullptr;
};
