/*
 * Puts a question with three buttons and records the choice in m_nAnswer before closing.
 * OnInitDialog copies the question into the label, so m_strMessage must be set before the dialog
 * runs.
 */
#include "orvane/controls/AppendOverwriteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"

namespace orvane_append_overwrite {

QPushButton* AddButton(QWidget& dialog, QLayout& row, const char* text, int id)
{
    // The dialog is the parent and deletes the button; the layout only positions it.
    auto* button = new QPushButton(QString::fromLatin1(text), &dialog);
    SetControlId(button, id);
    row.addWidget(button);
    return button;
}

}  // namespace orvane_append_overwrite

CAppendOverwriteDlg::CAppendOverwriteDlg(QWidget* parent) : CDialogBody(parent)
{
    using orvane_append_overwrite::AddButton;
    setWindowTitle(QStringLiteral("Save"));
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    SetControlId(m_message, kMessageId);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    QPushButton* append = AddButton(*this, *row, "&Append", IDOK);
    append->setDefault(true);
    QPushButton* overwrite = AddButton(*this, *row, "&Overwrite", kOverwriteId);
    connect(overwrite, &QPushButton::clicked, this, [this] { OnOverwrite(); });
    // Append doubles as the OK button, so accepting the dialog by default means appending, not
    // overwriting.
    ConnectOkCancel(append, AddButton(*this, *row, "Cancel", IDCANCEL));
}

BOOL CAppendOverwriteDlg::OnInitDialog()
{
    m_message->setText(QString::fromStdWString(m_strMessage));
    return TRUE;
}

void CAppendOverwriteDlg::OnOK()
{
    m_nAnswer = kAppend;
    done(IDOK);
}

void CAppendOverwriteDlg::OnOverwrite()
{
    m_nAnswer = kOverwrite;
    // Closes with IDOK just as append does; only m_nAnswer tells the two apart.
    done(IDOK);
}

void CAppendOverwriteDlg::OnCancel()
{
    m_nAnswer = kCancel;
    done(IDCANCEL);
}
