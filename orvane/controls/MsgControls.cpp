/*
 * Joins each control's own change event to CMsgTarget::Post, which sends the owner the message
 * with the control's cell. The controls differ in the event they hook: a Qt signal, or an override
 * that runs the base handling first and posts afterwards.
 */
#include "orvane/controls/MsgControls.h"

void CMsgTarget::Post() const
{
    // The QPointer turns null when the owner is destroyed, so a control that outlives it posts
    // nothing.
    if (m_pOwner != nullptr)
        PostPrivateMessage(m_pOwner.data(), m_nMessage, static_cast<WPARAM>(m_nColumn), static_cast<LPARAM>(m_nRow));
}

// ---- CMsgButton ----

CMsgButton::CMsgButton(QWidget* parent) : CMsgButton(nullptr, 0, 0, 0, parent) {}

CMsgButton::CMsgButton(QWidget* owner, UINT message, int column, int row, QWidget* parent)
    : QCheckBox(parent), CTWin(this), CMsgNotifier(owner, message, column, row)
{
    // clicked comes from the user (or click()), never from setChecked.
    connect(this, &QCheckBox::clicked, this, [this] { m_target.Post(); });
}

void CMsgButton::SetCheck(int state, BOOL notify)
{
    // setChecked does not emit clicked, so a call posts once with notify and not at all without
    // it.
    setChecked(state != 0);
    if (notify != FALSE)
        m_target.Post();
}

// ---- CMsgColorButton ----

void CMsgColorButton::OnSelEndOK(COLORREF color)
{
    CColorButton::OnSelEndOK(color);
    m_target.Post();
}

// ---- CMsgComboBox ----

CMsgComboBox::CMsgComboBox(QWidget* parent) : CMsgComboBox(nullptr, 0, 0, 0, parent) {}

CMsgComboBox::CMsgComboBox(QWidget* owner, UINT message, int column, int row, QWidget* parent)
    : QComboBox(parent), CTWin(this), CMsgNotifier(owner, message, column, row)
{
    // Setting the index from code does not emit activated, so filling in a row posts nothing.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { m_target.Post(); });
}

// ---- CMsgEdit ----

CMsgEdit::CMsgEdit(QWidget* parent) : CMsgEdit(nullptr, 0, 0, 0, parent) {}

CMsgEdit::CMsgEdit(QWidget* owner, UINT message, int column, int row, QWidget* parent)
    : QLineEdit(parent), CTWin(this), CMsgNotifier(owner, message, column, row)
{
}

void CMsgEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Posts on every loss of focus, whether or not the text was edited.
    m_target.Post();
}

// ---- CKyvMsgEdit ----

int CKyvMsgEdit::ChangeValue(int nCause)
{
    // The value is compared before and after the base call, so a call that leaves it as it was
    // posts nothing.
    const float before = GetPrevValue();
    const int unchanged = CKyvEditEx::ChangeValue(nCause);
    if (!m_bInFocusLoss && GetPrevValue() != before)
        m_target.Post();
    return unchanged;
}

void CKyvMsgEdit::OnKillFocusReflect()
{
    // While this is set, a ChangeValue made by the base handling stays silent; the post below then
    // covers it.
    m_bInFocusLoss = true;
    CKyvEditEx::OnKillFocusReflect();
    m_bInFocusLoss = false;
    m_target.Post();
}
