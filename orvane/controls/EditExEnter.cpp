/*
 * Reports Enter and the loss of focus to a listener before the line edit handles the event itself,
 * and can strip refused characters from what the user enters. Both events go through Notify, which
 * looks up the receiver anew at each call. The stripping runs after the edit has taken the text,
 * so it corrects the text and does not block keys.
 */
#include "orvane/controls/EditExEnter.h"

#include <QKeyEvent>

#include "orvane/controls/ControlCodes.h"
#include "platform/Files.h"

CEditExEnter::CEditExEnter(QWidget* parent) : QLineEdit(parent), CTWin(this)
{
    // textEdited covers typing and pasting, never the program's own setText.
    connect(this, &QLineEdit::textEdited, this, [this] { DropInvalidChars(); });
}

void CEditExEnter::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Notify(NM_EDIT_ENTER);
    QLineEdit::keyPressEvent(event);
}

void CEditExEnter::focusOutEvent(QFocusEvent* event)
{
    Notify(NM_EDIT_KILLFOCUS);
    QLineEdit::focusOutEvent(event);
}

void CEditExEnter::Notify(UINT code)
{
    const UINT id = ControlId(this);
    // The pointer turns null when its window is destroyed, and the parents are then asked again. A
    // target that is set but cannot listen gets nothing.
    if (m_pNotifyWnd == nullptr) {
        SendNotify(this, id, code);
        return;
    }
    CTWin* target = CTWin::FromWidget(m_pNotifyWnd.data());
    auto* listener = target != nullptr && target->GetWidget() == m_pNotifyWnd.data() ? dynamic_cast<IChildNotify*>(target) : nullptr;
    if (listener == nullptr)
        return;
    const NMHDR header{this, id, code};
    listener->OnNotify(header, nullptr);
}

void CEditExEnter::DropInvalidChars()
{
    if (!m_bFileNameCharsOnly)
        return;
    // Worked on in the edit's own units, so that the cursor stays where the user left it.
    const QString typed = text();
    QString kept;
    int cursor = cursorPosition();
    // If the colon is refused, "a:b" with the cursor at 2 becomes "ab" with the cursor at 1.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (platform::IsValidFileNameChar(static_cast<wchar_t>(typed[i].unicode())))
            kept.append(typed[i]);
        else if (i < cursorPosition())
            --cursor;
    }
    if (kept.size() == typed.size())
        return;
    // setText emits no textEdited, so this does not run again, but it moves the cursor to the end.
    setText(kept);
    setCursorPosition(cursor);
}
