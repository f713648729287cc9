#pragma once
// The Forth command console: a terminal of the controller's replies with the command being typed
// after them, a history of the commands sent, text and background colours and a clear button.
// Opened modally while the controller is connected; it opens the execution manager's Forth
// interface on load and closes it when it closes.
//
// Threads: the user-interface thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/controls/DialogBody.h"

class QPlainTextEdit;
class QPushButton;

namespace App {

// The controller's Forth interface as the console uses it; the execution manager's unless a test
// puts its own.
class IForthConsoleLink {
public:
    virtual ~IForthConsoleLink() = default;
    virtual void Open() = 0;
    virtual void Send(const std::wstring& strCommand) = 0;
    virtual void Close() = 0;
};

class ForthEditorForm : public CDialogBody {
public:
    explicit ForthEditorForm(QWidget* parent = nullptr, std::unique_ptr<IForthConsoleLink> pLink = {});
    ~ForthEditorForm() override;

    // Trimmed, without carriage returns, each run of white space one blank.
    static std::wstring CleanCommand(std::wstring_view command);

    // A reply of the controller: one containing "ok" ends its line.
    void ReceiveReply(std::wstring_view reply);
    // Sends the command typed after the replies, cleaned; a non-empty one joins the history.
    void SendCommand();
    void AppendText(const QString& text);
    // The command typed after the replies.
    QString GetCommandBuffer() const;
    void SetCommandBuffer(const QString& command);
    void ClearCommandBuffer() { SetCommandBuffer(QString()); }

    QPlainTextEdit* Terminal() const { return m_pTerminal; }
    const std::vector<std::wstring>& History() const { return m_history; }

    BOOL OnInitDialog() override;
    void done(int nResult) override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Up (back) and Down (forward) through the history.
    void WalkHistory(int nStep);
    void ChooseColour(bool bBackground);

    QPlainTextEdit* m_pTerminal = nullptr;
    QPushButton* m_pTextColour = nullptr;
    QPushButton* m_pBackColour = nullptr;
    QPushButton* m_pClear = nullptr;
    std::unique_ptr<IForthConsoleLink> m_pLink;
    int m_nMark = 0;                   // the received part ends here
    std::vector<std::wstring> m_history;
    std::size_t m_nHistoryPos = 0;     // at the end: the command being typed
    QString m_strSavedCommand;         // what was typed when the walk started
    bool m_bOpen = false;
};

}  // namespace App
