#pragma once
// A check button with a drop-down menu beside it: the button part toggles, the arrow opens the
// menu. User-interface thread only.

#include <QToolButton>

#include "zam/TWin.h"

class QMenu;

namespace App {

class CheckDropDownButton : public QToolButton, public CTWin {
public:
    explicit CheckDropDownButton(QWidget* pParent = nullptr);
    // The button's own menu, filled by its user.
    QMenu& GetDropDownMenu() const { return *m_pMenu; }

private:
    QMenu* m_pMenu;   // child
};

// A flat button that shows its frame only while the mouse is over it.
class HoverButton : public QToolButton, public CTWin {
public:
    explicit HoverButton(QWidget* pParent = nullptr) : QToolButton(pParent), CTWin(this) { setAutoRaise(true); }
};

}  // namespace App
