/*
 * Lays out a fixed-size dialog with a prompt, a plain-text box and a single OK button, and passes
 * the text in and out as wide strings.
 */
#include "app/KzoCommentForm.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>

namespace App {

namespace {

const QColor kBackground(239, 235, 239);

}  // namespace

CKzoCommentForm::CKzoCommentForm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("KzoCommentForm"));
    setWindowTitle(QStringLiteral("Update Comment"));
    // A fixed dialog border: title and close button, nothing to minimise, maximise or resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The controls are placed by hand for this size: text box and button both end at x = 280, 12
    // short of the 292 width.
    setFixedSize(kClientWidth, kClientHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    // Without this the widget need not paint the palette's window colour itself.
    setAutoFillBackground(true);

    m_pPrompt = new QLabel(QStringLiteral("Enter comment to be appended to file"), this);
    m_pPrompt->setObjectName(QStringLiteral("CommentPrompt"));
    m_pPrompt->setGeometry(12, 9, 268, 18);

    m_pComment = new QTextEdit(this);
    m_pComment->setObjectName(QStringLiteral("Comment"));
    // Pasted text loses its formatting.
    m_pComment->setAcceptRichText(false);
    m_pComment->setGeometry(12, 30, 268, 89);

    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("OK"));
    // While the text box has the focus, Enter adds a line to the comment instead of pressing this
    // button.
    m_pOK->setDefault(true);
    m_pOK->setGeometry(205, 127, 75, 24);
    // Null because there is no Cancel button.
    ConnectOkCancel(m_pOK, nullptr);
    m_pComment->setFocus();
}

std::wstring CKzoCommentForm::GetComment() const { return m_pComment->toPlainText().toStdWString(); }

void CKzoCommentForm::SetComment(const std::wstring& strComment)
{
    m_pComment->setPlainText(QString::fromStdWString(strComment));
}

}  // namespace App
