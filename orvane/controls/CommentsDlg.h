#pragma once
// Two comment texts of a file, shown in the compact form: only the first text is offered, the
// second is kept as it came. Fixed coordinates, so that the compact form's moves are exact.

#include <string>

#include "orvane/controls/DialogBody.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CCommentsDlg : public CDialogBody {
public:
    static constexpr int kFirstTextId = 8028;
    static constexpr int kSecondTextId = 8862;
    static constexpr int kSecondLabelId = 8541;
    // The layout before the compact form takes its share.
    static constexpr int kLayoutWidth = 320;
    static constexpr int kLayoutHeight = 240;
    static constexpr int kButtonTop = 205;
    static constexpr int kCompactShift = 90;

    explicit CCommentsDlg(QWidget* parent = nullptr);

    // The layout, then the compact form, then UpdateString.
    BOOL OnInitDialog() override;
    // The texts into the controls.
    void UpdateString();
    // The controls into the texts; ends with OK.
    void OnOK() override;

    QPlainTextEdit* GetEdit(int id) const;
    QPushButton* GetButton(int id) const;
    QLabel* GetSecondLabel() const { return m_secondLabel; }

    std::wstring m_strFirst;
    std::wstring m_strSecond;

private:
    void PlaceLayout();
    void CompactLayout();

    QPlainTextEdit* m_first = nullptr;   // children of the dialog
    QPlainTextEdit* m_second = nullptr;
    QLabel* m_secondLabel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
