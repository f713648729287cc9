#include "orvane/controls/CommentsDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"

CCommentsDlg::CCommentsDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Comments"));
    m_first = new QPlainTextEdit(this);
    m_first->setProperty("controlId", kFirstTextId);
    m_secondLabel = new QLabel(QStringLiteral("More comments:"), this);
    m_secondLabel->setProperty("controlId", kSecondLabelId);
    m_second = new QPlainTextEdit(this);
    m_second->setProperty("controlId", kSecondTextId);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setProperty("controlId", IDOK);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setProperty("controlId", IDCANCEL);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    InstallHelpKey(*this, EHelpFile::Analysis, {});
}

int CCommentsDlg::DoModal()
{
    OnInitDialog();
    return GetUserDialogs().DoModal(*this);
}

void CCommentsDlg::OnInitDialog()
{
    PlaceLayout();
    CompactLayout();
    UpdateString();
}

void CCommentsDlg::PlaceLayout()
{
    m_first->setGeometry(10, 10, 300, 80);
    m_secondLabel->setGeometry(10, 98, 300, 16);
    m_second->setGeometry(10, 116, 300, 80);
    m_ok->setGeometry(150, kButtonTop, 75, 25);
    m_cancel->setGeometry(235, kButtonTop, 75, 25);
    m_secondLabel->show();
    m_second->show();
    setFixedSize(kLayoutWidth, kLayoutHeight);
}

void CCommentsDlg::CompactLayout()
{
    m_secondLabel->hide();
    m_second->hide();
    for (QPushButton* button : {m_ok, m_cancel})
        button->move(button->x(), button->y() - kCompactShift);
    setFixedSize(width(), height() - kCompactShift);
}

void CCommentsDlg::UpdateString()
{
    m_first->setPlainText(QString::fromStdWString(m_strFirst));
    m_second->setPlainText(QString::fromStdWString(m_strSecond));
}

void CCommentsDlg::OnOK()
{
    m_strFirst = m_first->toPlainText().toStdWString();
    m_strSecond = m_second->toPlainText().toStdWString();
    accept();
}

QPlainTextEdit* CCommentsDlg::GetEdit(int id) const
{
    return id == kFirstTextId ? m_first : id == kSecondTextId ? m_second : nullptr;
}

QPushButton* CCommentsDlg::GetButton(int id) const
{
    return id == IDOK ? m_ok : id == IDCANCEL ? m_cancel : nullptr;
}
