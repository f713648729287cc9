// The main form's layout kept in the preference nodes of the persistence document.

#include <QByteArray>
#include <QStatusBar>
#include <QString>
#include <QTabWidget>

#include "app/LumoPersistence.h"
#include "app/MainForm.h"

namespace App {

namespace {

// The node's show command: 0 normal, 1 minimised, 2 maximised.
int ShowCmdOf(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & Qt::WindowMaximized)
        return 2;
    return 0;
}

}  // namespace

void MainForm::SetPersistence()
{
    CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
    application.m_strIHLFile = m_strIHLFileName;
    CMainWindowPrefPersistence& window = application.m_mainWindow;
    window.m_ribbon.m_nMenuSel = m_pRibbon->Pages()->currentIndex();
    window.m_statusBar.m_bVisible = statusBar()->isVisibleTo(this) ? TRUE : FALSE;
    window.m_nShowCmd = ShowCmdOf(windowState());
    // The normal placement, also while maximised, so that restoring it has a place to go to.
    const QRect bounds = windowState() & (Qt::WindowMaximized | Qt::WindowMinimized) ? normalGeometry() : geometry();
    window.m_nLeft = bounds.left();
    window.m_nTop = bounds.top();
    window.m_nWidth = bounds.width();
    window.m_nHeight = bounds.height();
    window.m_dockManager.m_strLayout = QString::fromLatin1(saveState().toBase64()).toStdWString();
    // The offline program starts again with the next session when this form started it.
    CLumoOrqPersistence::GetInstance().m_bShowOrq = m_orqProcess ? TRUE : FALSE;
}

void MainForm::InitFromPersistence()
{
    const CMainWindowPrefPersistence& window = CLumoPrefPersistence::GetInstance().m_mainWindow;
    if (window.m_nWidth > 0 && window.m_nHeight > 0)
        setGeometry(window.m_nLeft, window.m_nTop, window.m_nWidth, window.m_nHeight);
    Qt::WindowStates states = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (window.m_nShowCmd == 1)
        states |= Qt::WindowMinimized;
    else if (window.m_nShowCmd == 2 || window.m_nShowCmd == 3)
        states |= Qt::WindowMaximized;
    setWindowState(states);
    show();
    QTabWidget* const pPages = m_pRibbon->Pages();
    if (window.m_ribbon.m_nMenuSel >= 0 && window.m_ribbon.m_nMenuSel < pPages->count())
        pPages->setCurrentIndex(window.m_ribbon.m_nMenuSel);
    statusBar()->setVisible(window.m_statusBar.m_bVisible != 0);
    if (CLumoOrqPersistence::GetInstance().m_bShowOrq != FALSE)
        StartOrqProcess();
    // A layout that does not apply leaves the docks as they are.
    if (!window.m_dockManager.m_strLayout.empty()) {
        const QByteArray state =
            QByteArray::fromBase64(QString::fromStdWString(window.m_dockManager.m_strLayout).toLatin1());
        if (!state.isEmpty())
            restoreState(state);
    }
}

}  // namespace App
