/*
 * Builds a read-only text dialog in the constructor, fills it through SetText and runs it from
 * Show. The form lives on Show's stack, so it is gone once the modal loop has returned its answer.
 */
#include "app/MessageBoxForm.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zam/TWin.h"

namespace App {

MessageBoxForm::MessageBoxForm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("MessageBoxForm"));
    auto* layout = new QVBoxLayout(this);   // owned by the dialog, as are its children
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QStringLiteral("MessageText"));
    m_pText->setReadOnly(true);
    // Long lines stay whole and are reached by scrolling sideways.
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_pText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    // Null stands for the Cancel button, which this dialog does not have.
    ConnectOkCancel(buttons->button(QDialogButtonBox::Ok), nullptr);
    resize(560, 360);
}

void MessageBoxForm::SetText(const std::wstring& strText)
{
    // The texts end their lines as Windows did; the field wants plain line feeds.
    QString text = QString::fromStdWString(strText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pText->setPlainText(text);
}

int MessageBoxForm::Show(CWnd* pOwner, const std::wstring& strText, const std::wstring& strCaption)
{
    // A null owner, or one that is not a CTWin, gives null here, and the dialog then opens without
    // a parent.
    auto* pOwnerWin = dynamic_cast<CTWin*>(pOwner);
    MessageBoxForm form(pOwnerWin != nullptr ? pOwnerWin->GetWidget() : nullptr);
    form.setWindowTitle(QString::fromStdWString(strCaption));
    form.SetText(strText);
    return form.DoModal();
}

}  // namespace App
