#include "orvane/controls/ChildPropertySheet.h"

#include <QTabBar>

CChildPropertySheet::CChildPropertySheet() : CTWin(this)
{
    // The sheet passes the focus on to its pages rather than stopping on the tabs.
    tabBar()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTabWidget::currentChanged, this, [this](int) { JoinTabOrder(); });
}

int CChildPropertySheet::Create(QWidget* parent)
{
    if (parent == nullptr)
        return -1;
    setParent(parent);
    show();
    JoinTabOrder();
    return 0;
}

void CChildPropertySheet::AddPage(QWidget* page, const QString& title)
{
    addTab(page, title);
    JoinTabOrder();
}

void CChildPropertySheet::JoinTabOrder()
{
    QWidget* dialog = window();
    if (dialog == this)
        return;
    // The first widget after the sheet that is not part of it: the chain goes on there.
    QWidget* after = nextInFocusChain();
    while (after != this && after != dialog && isAncestorOf(after))
        after = after->nextInFocusChain();
    QWidget* previous = this;
    for (int index = 0; index < count(); ++index) {
        for (QWidget* control : widget(index)->findChildren<QWidget*>()) {
            if ((control->focusPolicy() & Qt::TabFocus) == 0)
                continue;
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    if (after != this && after != dialog && previous != this)
        QWidget::setTabOrder(previous, after);
}
