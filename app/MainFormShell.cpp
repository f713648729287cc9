// The main form's Escape key and its "Show Panel" commands.

#include <QAction>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include "app/KzoModelEditorForm.h"
#include "app/LWorkspaces.h"
#include "app/MainForm.h"
#include "app/MainRibbon.h"

namespace App {

void MainForm::ConnectShellCommands()
{
    if (QToolButton* const pShow = m_pRibbon->Button(QStringLiteral("View"), QStringLiteral("Show Panel")))
        for (QAction* pAction : pShow->menu()->actions())
            QObject::connect(pAction, &QAction::triggered, this, [this, pAction] { ShowPanel(pAction->text()); });
}

void MainForm::OnEscapeKey() { StopRunningProcedure(); }

void MainForm::keyPressEvent(QKeyEvent* pEvent)
{
    // Only an Escape no child took: a field ending its own edit keeps it, and the editor window
    // stops the procedure through the same operation.
    if (pEvent->key() == Qt::Key_Escape && pEvent->modifiers() == Qt::NoModifier) {
        OnEscapeKey();
        pEvent->accept();
        return;
    }
    QMainWindow::keyPressEvent(pEvent);
}

bool MainForm::ShowPanel(const QString& entry)
{
    QWidget* pPanel = nullptr;
    if (entry == QStringLiteral("Property Bar") || entry == QStringLiteral("Palette")) {
        KzoModelEditorForm* const pEditor = SelectedEditor();
        if (pEditor == nullptr)
            return false;
        pPanel = entry == QStringLiteral("Palette") ? pEditor->GetPaletteControl() : pEditor->GetPropertyControl();
    } else if (entry == QStringLiteral("Status Bar")) {
        pPanel = statusBar();
    } else if (entry == QStringLiteral("Output") || entry == QStringLiteral("Log") || entry == QStringLiteral("Recent Files")) {
        pPanel = Dock(entry);
    }
    if (pPanel == nullptr)
        return false;
    // Hidden first, so that a panel floating somewhere comes back in front.
    pPanel->hide();
    pPanel->show();
    if (auto* const pDock = qobject_cast<QDockWidget*>(pPanel))
        pDock->raise();
    return true;
}

}  // namespace App
