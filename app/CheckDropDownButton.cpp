/*
 * The constructor builds a checkable tool button whose arrow section opens a child menu, initially
 * empty.
 */
#include "app/CheckDropDownButton.h"

#include <QMenu>

namespace App {

CheckDropDownButton::CheckDropDownButton(QWidget* pParent)
    : QToolButton(pParent), CTWin(this), m_pMenu(new QMenu(this))
{
    setCheckable(true);
    setMenu(m_pMenu);
    setPopupMode(QToolButton::MenuButtonPopup);
}

}  // namespace App
