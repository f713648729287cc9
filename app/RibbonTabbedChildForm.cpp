/*
 * Passes changes of a form's attachment and visibility on to its virtual hooks: the attach and
 * detach hooks run only on a real change, the hide hook before the base handling, the show hook
 * after it.
 */
#include "app/RibbonTabbedChildForm.h"

namespace App {

RibbonTabbedChildForm::RibbonTabbedChildForm(const QString& caption, QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(caption);
    setWindowTitle(caption);
}

void RibbonTabbedChildForm::SetAttached(bool bAttached)
{
    if (m_bAttached == bAttached)
        return;
    m_bAttached = bAttached;
    if (bAttached)
        OnAttached();
    else
        OnDetached();
}

void RibbonTabbedChildForm::hideEvent(QHideEvent* pEvent)
{
    OnBeforeHide();
    QWidget::hideEvent(pEvent);
}

void RibbonTabbedChildForm::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    OnAfterShow();
}

}  // namespace App
