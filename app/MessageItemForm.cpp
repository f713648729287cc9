/*
 * Shows a procedure's message and carries the answer back. SetMessageItem reads the item's
 * properties into an SMessage, and SetMessage puts that on the form and starts the countdown where
 * one applies. The buttons, the keys, closing the window and the countdown's last tick all meet in
 * CloseForm, which calls m_answer only for a message that a procedure waits on. MessageDisplayForm
 * shares the layout from MakeBody but reports no answer.
 */
#include "app/MessageItemForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kzo/items/MessageItem.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

constexpr int32_t kNoCountdownParam = 102;
constexpr int32_t kCountdownSecondsParam = 103;

// The label and the three buttons of a notification form, in the form's layout.
void MakeBody(QDialog& form, QLabel*& pMessage, QPushButton*& pOk, QPushButton*& pYes, QPushButton*& pNo)
{
    auto* const pLayout = new QVBoxLayout(&form);   // the form's, as are its children
    pMessage = new QLabel(&form);
    pMessage->setObjectName(QStringLiteral("Message"));
    pMessage->setWordWrap(true);
    pMessage->setMinimumWidth(320);
    pMessage->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(pMessage, 1);
    auto* const pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pOk = new QPushButton(QStringLiteral("OK"), &form);
    pYes = new QPushButton(QStringLiteral("Yes"), &form);
    pNo = new QPushButton(QStringLiteral("No"), &form);
    for (QPushButton* pButton : {pOk, pYes, pNo}) {
        // Keeps Qt from making one of these the default button for Return, which
        // MessageItemForm::keyPressEvent answers itself.
        pButton->setAutoDefault(false);
        pButtons->addWidget(pButton);
    }
    pButtons->addStretch(1);
    pLayout->addLayout(pButtons);
}

}  // namespace

MessageItemForm::MessageItemForm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("MessageItemForm"));
    setWindowTitle(QStringLiteral("Lumo Notification"));
    MakeBody(*this, m_pMessage, m_pOk, m_pYes, m_pNo);
    m_pMessage->setText(QStringLiteral("Lumo Notification"));
    QObject::connect(m_pOk, &QPushButton::clicked, this, [this] { CloseForm(kAnswerOk); });
    QObject::connect(m_pYes, &QPushButton::clicked, this, [this] { CloseForm(kAnswerOk); });
    QObject::connect(m_pNo, &QPushButton::clicked, this, [this] { CloseForm(kAnswerNo); });
    m_countdown.setInterval(kCountdownMs);
    QObject::connect(&m_countdown, &QTimer::timeout, this, [this] { OnCountdownTick(); });
    // The manager is looked up when the answer is given, not when the form is built; if there is
    // none then, the answer is dropped.
    m_answer = [](CKzoItem* pItem, int nAnswer) {
        if (IExecutionManager* const pManager = IExecutionManager::GetInstance())
            pManager->ContinueMessageItem(pItem, nAnswer);
    };
}

void MessageItemForm::SetMessageItem(CKzoItem* pItem)
{
    SMessage message;
    message.pItem = pItem;
    // A null item leaves the defaults: empty text, OK alone, no countdown and no procedure to
    // tell. A property the item lacks falls back to the same values.
    if (pItem != nullptr) {
        message.strText = pItem->GetPropertyValue<std::wstring>(MESSAGE_TEXT).value_or(L"");
        message.bNoCountdown = pItem->GetPropertyValue<bool>(kNoCountdownParam).value_or(false);
        message.nSeconds = pItem->GetPropertyValue<int32_t>(kCountdownSecondsParam).value_or(0);
        message.nNotificationType = pItem->GetPropertyValue<int32_t>(MESSAGE_NOTIFICATION_TYPE).value_or(0);
        message.nButtonType = pItem->GetPropertyValue<int32_t>(MESSAGE_BUTTON_TYPE).value_or(0);
    }
    SetMessage(message);
}

void MessageItemForm::SetMessage(const SMessage& message)
{
    m_message = message;
    // Stopped before anything else is set, so a countdown of the previous message cannot answer
    // this one.
    m_countdown.stop();
    m_pMessage->setText(QString::fromStdWString(message.strText));
    const bool bYesNo = message.nButtonType == MESSAGE_BUTTONS_YES_NO;
    m_pOk->setVisible(!bYesNo);
    m_pYes->setVisible(bYesNo);
    m_pNo->setVisible(bYesNo);
    // Removes a number left by an earlier countdown, such as "OK (3)".
    m_pOk->setText(QStringLiteral("OK"));
    // A message that a procedure waits on never counts down. With 3 seconds the button reads "OK
    // (3)", then "OK (2)" and "OK (1)" after the first two ticks, and the third tick closes the
    // form.
    if (!message.bNoCountdown && message.nNotificationType != MESSAGE_TYPE_WAIT && message.nSeconds > 0) {
        m_nSecondsLeft = message.nSeconds;
        m_pOk->setText(QStringLiteral("OK (%1)").arg(m_nSecondsLeft));
        m_countdown.start();
    }
}

void MessageItemForm::OnCountdownTick()
{
    --m_nSecondsLeft;
    if (m_nSecondsLeft <= 0) {
        CloseForm(kAnswerOk);
        return;
    }
    m_pOk->setText(QStringLiteral("OK (%1)").arg(m_nSecondsLeft));
}

void MessageItemForm::CloseForm(int nAnswer)
{
    // Hiding the form would not stop the timer, which would go on ticking and answer again.
    m_countdown.stop();
    // Stored before the sink is called, so a sink that reads LastAnswer already sees this answer.
    m_nLastAnswer = nAnswer;
    if (m_message.nNotificationType == MESSAGE_TYPE_WAIT && m_answer)
        m_answer(m_message.pItem, nAnswer);
    // Clearing the waiting type makes a second CloseForm for the same message silent, so the
    // procedure is not continued twice.
    m_message.nNotificationType = MESSAGE_TYPE_SHOW;   // told once
    hide();
}

void MessageItemForm::OnCancel()
{
    // Escape answers No where No is offered; elsewhere the message stays.
    if (m_message.nButtonType == MESSAGE_BUTTONS_YES_NO)
        CloseForm(kAnswerNo);
}

void MessageItemForm::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        CloseForm(kAnswerOk);   // Yes or OK
        return;
    }
    // Kept from the base class, so that OnCancel alone decides whether Escape closes the form.
    if (pEvent->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    CDialogBody::keyPressEvent(pEvent);
}

void MessageItemForm::closeEvent(QCloseEvent* pEvent)
{
    // Closing the window answers OK and only hides the form.
    pEvent->ignore();
    // With the event ignored, the hide() in CloseForm is what takes the window away, and the form
    // can be used for the next message.
    CloseForm(kAnswerOk);
}

MessageDisplayForm::MessageDisplayForm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("MessageDisplayForm"));
    setWindowTitle(QStringLiteral("Lumo"));
    MakeBody(*this, m_pMessage, m_pOk, m_pYes, m_pNo);
    for (QPushButton* pButton : {m_pOk, m_pYes, m_pNo})
        QObject::connect(pButton, &QPushButton::clicked, this, [this] { hide(); });
}

void MessageDisplayForm::SetMessageBoxType(int nType, const std::wstring& strText)
{
    m_pMessage->setText(QString::fromStdWString(strText));
    // nType has to be 0 or 1, as any other value hides all three buttons.
    m_pOk->setVisible(nType == 0);
    m_pYes->setVisible(nType == 1);
    m_pNo->setVisible(nType == 1);
}

}  // namespace App
