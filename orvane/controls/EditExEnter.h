#pragma once
// An edit that tells a target window when Enter is pressed (notification 101) and when it loses
// the focus (102), with its own window and control id, and then goes on as an edit does. It can be
// limited to the characters a file name may hold. User-interface thread only.

#include <QLineEdit>
#include <QPointer>

#include "orvane/foundation/ChildNotify.h"
#include "zam/TWin.h"

class CEditExEnter : public QLineEdit, public CTWin {
public:
    static constexpr UINT NM_EDIT_ENTER = 101;
    static constexpr UINT NM_EDIT_KILLFOCUS = 102;

    explicit CEditExEnter(QWidget* parent = nullptr);

    // The window that hears the notifications; without one they go to the nearest parent that
    // listens.
    void SetNotifyWnd(QWidget* target) { m_pNotifyWnd = target; }
    QWidget* GetNotifyWnd() const { return m_pNotifyWnd.data(); }
    // Characters that cannot stand in a file name are dropped as they are typed or pasted.
    void SetFileNameCharsOnly(BOOL on) { m_bFileNameCharsOnly = on != FALSE; }
    BOOL GetFileNameCharsOnly() const { return m_bFileNameCharsOnly ? TRUE : FALSE; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Notify(UINT code);
    void DropInvalidChars();

    QPointer<QWidget> m_pNotifyWnd;
    bool m_bFileNameCharsOnly = false;
};
