/*
 * Runs a dialog that edits the first of two comment texts and carries the second along in a hidden
 * edit. The public strings have to be set before OnInitDialog, which lays out the controls and
 * fills them; OnOK reads both back before it closes. No other method here writes the strings.
 */
#include "orvane/controls/CommentsDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "orvane/controls/ControlCodes.h"

CCommentsDlg::CCommentsDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Comments"));
    m_first = new QPlainTextEdit(this);
    SetControlId(m_first, kFirstTextId);
    m_secondLabel = new QLabel(QStringLiteral("More comments:"), this);
    SetControlId(m_secondLabel, kSecondLabelId);
    m_second = new QPlainTextEdit(this);
    SetControlId(m_second, kSecondTextId);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(m_cancel, IDCANCEL);
    ConnectOkCancel(m_ok, m_cancel);
    InstallHelpTopics(EHelpFile::Analysis);
}

BOOL CCommentsDlg::OnInitDialog()
{
    // CompactLayout moves the buttons relative to where they stand, so PlaceLayout has to come
    // first; a second compact step alone would shift them again.
    PlaceLayout();
    CompactLayout();
    UpdateString();
    return TRUE;
}

void CCommentsDlg::PlaceLayout()
{
    m_first->setGeometry(10, 10, 300, 80);
    m_secondLabel->setGeometry(10, 98, 300, 16);
    m_second->setGeometry(10, 116, 300, 80);
    m_ok->setGeometry(150, kButtonTop, 75, 25);
    m_cancel->setGeometry(235, kButtonTop, 75, 25);
    // Brings back what an earlier CompactLayout has hidden.
    m_secondLabel->show();
    m_second->show();
    setFixedSize(kLayoutWidth, kLayoutHeight);
}

void CCommentsDlg::CompactLayout()
{
    m_secondLabel->hide();
    m_second->hide();
    // The buttons go from 205 up to 115 and the height below from 240 to 150.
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
