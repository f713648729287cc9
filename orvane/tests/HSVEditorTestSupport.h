#pragma once
// What the tests of the HSV colour editors do as the user: mouse events at screen points, typing
// into a field and leaving it.

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "orvane/image/HSVEditorBase.h"

namespace hsveditor_test {

inline void Mouse(QWidget& target, QEvent::Type type, QPoint globalPoint, Qt::MouseButtons buttons)
{
    const QPointF local = target.mapFromGlobal(QPointF(globalPoint));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, QPointF(globalPoint), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

// The focus enters the field.
inline void Enter(CHSVEditorBase& editor, int id)
{
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(editor.GetField(id), &in);
}

// The user types text into a field and leaves it.
inline void Type(CHSVEditorBase& editor, int id, const QString& text)
{
    Enter(editor, id);
    QLineEdit& edit = *editor.GetField(id);
    edit.setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &out);
}

inline QString Text(const CHSVEditorBase& editor, int id)
{
    return editor.GetField(id)->text();
}

}  // namespace hsveditor_test
