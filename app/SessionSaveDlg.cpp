/*
 * Extends Qt's save dialog with a check box whose state the caller sets before showing the dialog
 * and reads afterwards.
 */
#include "app/SessionSaveDlg.h"

#include <QCheckBox>
#include <QGridLayout>

namespace App {

SessionSaveDlg::SessionSaveDlg(QWidget* parent) : CDialogBodyT<QFileDialog>(parent)
{
    setObjectName(QStringLiteral("SessionSaveDlg"));
    // Our own dialog: the check box needs a layout to go into.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setNameFilter(QStringLiteral("Session Files (*.shl)"));
    // Qt appends this to a file name typed without a suffix.
    setDefaultSuffix(QStringLiteral("shl"));
    setWindowTitle(QStringLiteral("Save Session"));
    m_pEmbed = new QCheckBox(QStringLiteral("Save the experiment in the session file"), this);
    m_pEmbed->setObjectName(QStringLiteral("EmbedExperiment"));
    // Adds a new last row across all columns. If the layout is no grid, the box still exists and
    // both accessors work.
    if (auto* const pGrid = qobject_cast<QGridLayout*>(layout()))
        pGrid->addWidget(m_pEmbed, pGrid->rowCount(), 0, 1, pGrid->columnCount());
}

bool SessionSaveDlg::IsEmbedExperiment() const { return m_pEmbed->isChecked(); }
void SessionSaveDlg::SetEmbedExperiment(bool bEmbed) { m_pEmbed->setChecked(bEmbed); }

}  // namespace App
