/*
 * Gives the empty window its object name and 320 by 240 starting size.
 */
#include "app/KzoNavWindowForm.h"

namespace App {

CKzoNavWindowForm::CKzoNavWindowForm(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    setObjectName(QStringLiteral("KzoNavWindowForm"));
    resize(320, 240);
}

}  // namespace App
