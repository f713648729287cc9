#pragma once
// The procedure pages' holders: a tab of the dashboard's procedure tabs, and a window of its own
// for a page taken out of the tabs. Each shows one page of panels and holds it while it shows it.
//
// Threads: the user-interface thread.

#include <QWidget>

#include "zam/TWin.h"

namespace App {

class DashBoardCtrlBase;

class DashboardTabPage : public QWidget, public CTWin {
public:
    explicit DashboardTabPage(QWidget* pParent = nullptr);
    // The page moves in (out of where it was).
    void SetControl(DashBoardCtrlBase* pCtrl);
    DashBoardCtrlBase* GetControl() const { return m_pCtrl; }

private:
    DashBoardCtrlBase* m_pCtrl = nullptr;   // child while shown here
};

class DashboardDetachForm : public DashboardTabPage {
public:
    DashboardDetachForm();
};

}  // namespace App
