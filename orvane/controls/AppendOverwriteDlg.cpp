#include "orvane/controls/AppendOverwriteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/foundation/UserDialogs.h"

namespace orvane_append_overwrite {

QPushButton* AddButton(QWidget& dialog, QLayout& row, const char* text, int id)
{
    auto* button = new QPushButton(QString::fromLatin1(text), &dialog);
    button->setProperty("controlId", id);
    row.addWidget(button);
    return button;
}

}  // namespace orvane_append_overwrite

CAppendOverwriteDlg::CAppendOverwriteDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    using orvane_append_overwrite::AddButton;
    setWindowTitle(QStringLiteral("Save"));
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setProperty("controlId", kMessageId);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    QPushButton* append = AddButton(*this, *row, "&Append", IDOK);
    append->setDefault(true);
    connect(append, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(AddButton(*this, *row, "&Overwrite", kOverwriteId), &QPushButton::clicked, this, [this] { OnOverwrite(); });
    connect(AddButton(*this, *row, "Cancel", IDCANCEL), &QPushButton::clicked, this, [this] { OnCancel(); });
}

int CAppendOverwriteDlg::DoModal()
{
    OnInitDialog();
    return GetUserDialogs().DoModal(*this);
}

void CAppendOverwriteDlg::OnInitDialog()
{
    m_message->setText(QString::fromStdWString(m_strMessage));
}

void CAppendOverwriteDlg::OnOK()
{
    m_nAnswer = kAppend;
    done(IDOK);
}

void CAppendOverwriteDlg::OnOverwrite()
{
    m_nAnswer = kOverwrite;
    done(IDOK);
}

void CAppendOverwriteDlg::OnCancel()
{
    m_nAnswer = kCancel;
    done(IDCANCEL);
}
