// The holders of procedure pages.

#include "app/DashboardTabPage.h"

#include <QVBoxLayout>

#include "app/DashBoardCtrlBase.h"

namespace App {

DashboardTabPage::DashboardTabPage(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    auto* const pLayout = new QVBoxLayout(this);   // the page's
    pLayout->setContentsMargins(0, 0, 0, 0);
}

// addWidget makes the page a child of this holder, which takes it out of its former parent. A
// change of parent hides a widget, so the page has to be shown again.
void DashboardTabPage::SetControl(DashBoardCtrlBase* pCtrl)
{
    m_pCtrl = pCtrl;
    if (pCtrl == nullptr)
        return;
    layout()->addWidget(pCtrl);
    pCtrl->show();
}

DashboardDetachForm::DashboardDetachForm() : DashboardTabPage(nullptr)
{
    setWindowFlag(Qt::Window);
    resize(600, 400);
}

}  // namespace App
