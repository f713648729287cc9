#pragma once
// Controls of the property pages' rows that tell a fixed owner of every change: each posts
// (message, wParam = column, lParam = row) to its owner while the owner still exists. The pages
// choose which message each row control posts. User-interface thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "orvane/controls/ColorButton.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/PrivateMessage.h"
#include "zam/TWin.h"

// Where a notifying control posts: the owner, the message and the cell it sits in.
class CMsgTarget {
public:
    CMsgTarget() = default;
    CMsgTarget(QWidget* owner, UINT message, int column, int row) : m_pOwner(owner), m_nMessage(message), m_nColumn(column), m_nRow(row) {}

    void SetParentDetails(QWidget* owner, UINT message, int column)
    {
        m_pOwner = owner;
        m_nMessage = message;
        m_nColumn = column;
    }
    void SetRow(int row) { m_nRow = row; }
    int GetRow() const { return m_nRow; }
    int GetColumn() const { return m_nColumn; }
    UINT GetMessage() const { return m_nMessage; }
    QWidget* GetOwner() const { return m_pOwner.data(); }
    // Posts to the owner; nothing once the owner is gone.
    void Post() const;

private:
    QPointer<QWidget> m_pOwner;
    UINT m_nMessage = 0;
    int m_nColumn = 0;
    int m_nRow = 0;
};

// What every notifying control has: its target, which the page sets up row by row.
class CMsgNotifier {
public:
    void SetParentDetails(QWidget* owner, UINT message, int column) { m_target.SetParentDetails(owner, message, column); }
    void SetRow(int row) { m_target.SetRow(row); }
    CMsgTarget& GetTarget() { return m_target; }

protected:
    CMsgNotifier() = default;
    CMsgNotifier(QWidget* owner, UINT message, int column, int row) : m_target(owner, message, column, row) {}

    CMsgTarget m_target;
};

// A check box that posts on a click by the user, and on SetCheck when asked to.
class CMsgButton : public QCheckBox, public CTWin, public CMsgNotifier {
public:
    explicit CMsgButton(QWidget* parent = nullptr);
    CMsgButton(QWidget* owner, UINT message, int column, int row, QWidget* parent = nullptr);

    // 1 checked, 0 clear; posts when notify is set.
    void SetCheck(int state, BOOL notify);
    int GetCheck() const { return isChecked() ? 1 : 0; }
};

// The colour button that posts once a colour has been chosen from its pop-up.
class CMsgColorButton : public CColorButton, public CMsgNotifier {
public:
    explicit CMsgColorButton(QWidget* parent = nullptr) : CColorButton(parent) {}
    CMsgColorButton(QWidget* owner, UINT message, int column, int row, QWidget* parent = nullptr)
        : CColorButton(parent), CMsgNotifier(owner, message, column, row)
    {
    }

protected:
    void OnSelEndOK(COLORREF color) override;
};

// A combo box that posts when the user chooses an entry.
class CMsgComboBox : public QComboBox, public CTWin, public CMsgNotifier {
public:
    explicit CMsgComboBox(QWidget* parent = nullptr);
    CMsgComboBox(QWidget* owner, UINT message, int column, int row, QWidget* parent = nullptr);
};

// An edit that posts when it loses the focus, after the edit's own handling.
class CMsgEdit : public QLineEdit, public CTWin, public CMsgNotifier {
public:
    explicit CMsgEdit(QWidget* parent = nullptr);
    CMsgEdit(QWidget* owner, UINT message, int column, int row, QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The numeric edit that posts when its value changes and when it loses the focus; a focus loss
// that changes the value posts once.
class CKyvMsgEdit : public CKyvEditEx, public CMsgNotifier {
public:
    CKyvMsgEdit() = default;
    CKyvMsgEdit(QWidget* owner, UINT message, int column, int row) : CMsgNotifier(owner, message, column, row) {}

    int ChangeValue(int nCause) override;
    void OnKillFocusReflect() override;

private:
    bool m_bInFocusLoss = false;
};
