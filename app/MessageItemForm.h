#pragma once
// The message a procedure's message item shows: its text with OK, or Yes and No. Without a
// waiting procedure it may count down and answer OK by itself. One form per main form, shown
// modeless and hidden (never closed) when answered; a waiting procedure hears the answer.
//
// Threads: the user-interface thread.

#include <functional>
#include <string>

#include <QTimer>

#include "orvane/controls/DialogBody.h"

class CKzoItem;
class QLabel;
class QPushButton;

namespace App {

class MessageItemForm : public CDialogBody {
public:
    static constexpr int kCountdownMs = 1000;
    // The answers: OK or Yes, and No.
    static constexpr int kAnswerOk = 1;
    static constexpr int kAnswerNo = 2;

    // What a message item asks for (its parameters 100 to 104).
    struct SMessage {
        std::wstring strText;
        bool bNoCountdown = false;
        int nSeconds = 0;
        int nNotificationType = 0;   // 1: the procedure waits for the answer
        int nButtonType = 0;         // 0: OK, 1: Yes and No
        CKzoItem* pItem = nullptr;   // the model's; told the answer when the procedure waits
    };

    explicit MessageItemForm(QWidget* parent = nullptr);

    // The waiting procedure's answer goes here; the execution manager unless a test puts its own.
    void SetAnswerSink(std::function<void(CKzoItem*, int)> sink) { m_answer = std::move(sink); }

    // Reads the item's parameters and shows its message.
    void SetMessageItem(CKzoItem* pItem);
    void SetMessage(const SMessage& message);
    // Answers (1 OK or Yes, 2 No): a waiting procedure is told, the countdown stops, the form hides.
    void CloseForm(int nAnswer);
    // One second of the countdown.
    void OnCountdownTick();

    QLabel* MessageLabel() const { return m_pMessage; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* YesButton() const { return m_pYes; }
    QPushButton* NoButton() const { return m_pNo; }
    const QTimer& CountdownTimer() const { return m_countdown; }
    // The answer the form closed with last; 0 before the first.
    int LastAnswer() const { return m_nLastAnswer; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void OnOK() override { CloseForm(kAnswerOk); }
    void OnCancel() override;

private:
    QLabel* m_pMessage = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pYes = nullptr;
    QPushButton* m_pNo = nullptr;
    QTimer m_countdown;
    int m_nSecondsLeft = 0;
    int m_nLastAnswer = 0;
    SMessage m_message;
    std::function<void(CKzoItem*, int)> m_answer;
};

// The notifications of failed file operations: a text with OK, or Yes and No; every button hides
// the form. One per main form, shown modeless.
class MessageDisplayForm : public CDialogBody {
public:
    explicit MessageDisplayForm(QWidget* parent = nullptr);
    // 0: OK only, 1: Yes and No.
    void SetMessageBoxType(int nType, const std::wstring& strText);

    QLabel* MessageLabel() const { return m_pMessage; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* YesButton() const { return m_pYes; }
    QPushButton* NoButton() const { return m_pNo; }

private:
    QLabel* m_pMessage = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pYes = nullptr;
    QPushButton* m_pNo = nullptr;
};

}  // namespace App
