/*
 * Frames a page in a window sized once by the caller or held to the page's own size.
 */
#include "app/KzoPageForm.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace App {

CKzoPageForm::CKzoPageForm(const QString& strTitle, QWidget* pPage, QSize size, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      CTWin(this),
      m_pPage(pPage)
{
    setWindowTitle(strTitle);
    auto* const pLayout = new QVBoxLayout(this);   // the form's
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pPage);
    if (size.isValid()) {
        resize(size);
    } else {
        // SetFixedSize ties the form to the layout's size hint, so it follows the page and the
        // user cannot resize it.
        pLayout->setSizeConstraint(QLayout::SetFixedSize);
        adjustSize();
    }
}

void CKzoPageForm::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void CKzoPageForm::closeEvent(QCloseEvent* pEvent)
{
    pEvent->ignore();
    hide();
}

}  // namespace App
