/*
 * Builds a panel of two lists stacked in a vertical splitter that fills it without margins. The
 * lists belong to the splitter, and the splitter to the panel.
 */
#include "app/ExperimentSnapshotControl.h"

#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace App {

ExperimentSnapshotControl::ExperimentSnapshotControl(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("ExperimentSnapshotControl"));
    auto* const pLayout = new QVBoxLayout(this);   // the panel's, as are its children
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* const pSplitter = new QSplitter(Qt::Vertical, this);
    m_pChanges = new QListWidget(pSplitter);
    m_pChanges->setObjectName(QStringLiteral("Changes"));
    m_pLog = new QListWidget(pSplitter);
    m_pLog->setObjectName(QStringLiteral("Log"));
    pLayout->addWidget(pSplitter);
}

void ExperimentSnapshotControl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // A lower panel shows fewer lines, which could push the newest ones out of view.
    m_pLog->scrollToBottom();
}

}  // namespace App
