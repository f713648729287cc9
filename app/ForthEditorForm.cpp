/*
 * Runs a terminal in which one text document holds both the controller's replies and the command
 * being typed, divided at the position m_nMark. Keys arrive through an event filter: Enter takes
 * the text after the mark, tidies it and sends it over the link, while Up and Down replace that
 * text from the history. ReceiveReply appends at the end and moves the mark there. The link is
 * opened in OnInitDialog and closed by done, or by the destructor if done did not run.
 */
#include "app/ForthEditorForm.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cwctype>

#include "yod/ExecutionManager.h"

namespace App {

namespace {

// Looks the execution manager up anew for each call and keeps no pointer to it; while there is
// none, the calls do nothing.
class CExecutionManagerForth : public IForthConsoleLink {
public:
    void Open() override
    {
        if (IExecutionManager* const pManager = IExecutionManager::GetInstance())
            pManager->CreateForthInterface();
    }
    void Send(const std::wstring& strCommand) override
    {
        if (IExecutionManager* const pManager = IExecutionManager::GetInstance()) {
            // SendForth is given a modifiable buffer, which the const command cannot provide, so
            // it gets a copy that lives until the call returns.
            std::wstring text = strCommand;
            pManager->SendForth(text.data());
        }
    }
    void Close() override
    {
        if (IExecutionManager* const pManager = IExecutionManager::GetInstance())
            pManager->CloseForthInterface();
    }
};

}  // namespace

ForthEditorForm::ForthEditorForm(QWidget* parent, std::unique_ptr<IForthConsoleLink> pLink)
    : CDialogBody(parent), m_pLink(pLink ? std::move(pLink) : std::make_unique<CExecutionManagerForth>())
{
    setObjectName(QStringLiteral("ForthEditorForm"));
    setWindowTitle(QStringLiteral("Command Console"));
    auto* const pLayout = new QVBoxLayout(this);   // the dialog's, as are its children
    m_pTerminal = new QPlainTextEdit(this);
    m_pTerminal->setObjectName(QStringLiteral("Terminal"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_pTerminal->setFont(mono);
    // An undo step could take back received text and leave the mark at a wrong position.
    m_pTerminal->setUndoRedoEnabled(false);
    m_pTerminal->installEventFilter(this);
    pLayout->addWidget(m_pTerminal, 1);
    auto* const pButtons = new QHBoxLayout;
    m_pTextColour = new QPushButton(QStringLiteral("Text Color"), this);
    m_pBackColour = new QPushButton(QStringLiteral("Background Color"), this);
    m_pClear = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_DialogResetButton)),
                               QStringLiteral("Clear"), this);
    for (QPushButton* pButton : {m_pTextColour, m_pBackColour, m_pClear}) {
        // Push buttons in a dialog are auto-default, so Enter could press one of them instead of
        // serving the terminal.
        pButton->setAutoDefault(false);
        pButtons->addWidget(pButton);
    }
    pButtons->addStretch(1);
    pLayout->addLayout(pButtons);
    QObject::connect(m_pTextColour, &QPushButton::clicked, this, [this] { ChooseColour(false); });
    QObject::connect(m_pBackColour, &QPushButton::clicked, this, [this] { ChooseColour(true); });
    QObject::connect(m_pClear, &QPushButton::clicked, this, [this] {
        m_pTerminal->clear();
        // The typed command is erased along with the replies, and the old mark would lie past the
        // end of the empty document.
        m_nMark = 0;
    });
    resize(640, 420);
}

ForthEditorForm::~ForthEditorForm()
{
    if (m_bOpen)
        m_pLink->Close();
}

// A blank is only noted when met and written before the next visible character, so none is left at
// either end: "  1 \r\n 2 " gives "1 2". A carriage return is dropped without counting as a blank,
// so "1\r2" gives "12".
std::wstring ForthEditorForm::CleanCommand(std::wstring_view command)
{
    std::wstring clean;
    bool bBlank = false;
    for (const wchar_t c : command) {
        if (c == L'\r')
            continue;
        if (std::iswspace(static_cast<wint_t>(c)) != 0) {
            bBlank = !clean.empty();
            continue;
        }
        if (bBlank)
            clean += L' ';
        bBlank = false;
        clean += c;
    }
    return clean;
}

BOOL ForthEditorForm::OnInitDialog()
{
    // The link must be open before anything is sent; m_bOpen records that a Close is now owed.
    m_pLink->Open();
    m_bOpen = true;
    m_pLink->Send(L"f-echo-on");
    return TRUE;
}

void ForthEditorForm::done(int nResult)
{
    if (m_bOpen) {
        // The last command has to go out before the link closes. Clearing m_bOpen afterwards keeps
        // the destructor, or a second call, from closing it again.
        ClearCommandBuffer();
        m_pLink->Send(L"timestamp-echo-on");
        m_pLink->Close();
        m_bOpen = false;
    }
    CDialogBody::done(nResult);
}

void ForthEditorForm::AppendText(const QString& text)
{
    // A cursor of its own inserts at the end wherever the user's caret stands. The mark is left
    // alone here; ReceiveReply sets it after the insertion.
    QTextCursor cursor(m_pTerminal->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void ForthEditorForm::ReceiveReply(std::wstring_view reply)
{
    QString text = QString::fromStdWString(std::wstring(reply));
    if (text.contains(QStringLiteral("ok")))
        text += QLatin1Char('\n');
    AppendText(text);
    // characterCount includes the document's closing paragraph separator, hence the 1 taken off:
    // "3 ok" received into an empty terminal becomes 5 characters with its line break, the count
    // is 6 and the mark 5.
    m_nMark = m_pTerminal->document()->characterCount() - 1;
    QTextCursor cursor = m_pTerminal->textCursor();
    cursor.setPosition(m_nMark);
    m_pTerminal->setTextCursor(cursor);
    if (!m_pTerminal->hasFocus())
        m_pTerminal->ensureCursorVisible();
}

QString ForthEditorForm::GetCommandBuffer() const
{
    return m_pTerminal->toPlainText().mid(m_nMark);
}

void ForthEditorForm::SetCommandBuffer(const QString& command)
{
    QTextCursor cursor(m_pTerminal->document());
    cursor.setPosition(m_nMark);
    // Selects from the mark to the end, so that the insertion replaces the typed command and
    // leaves the replies before it. An empty command just deletes the selection.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(command);
    m_pTerminal->setTextCursor(cursor);
}

void ForthEditorForm::SendCommand()
{
    const std::wstring command = CleanCommand(GetCommandBuffer().toStdWString());
    if (!command.empty())
        m_history.push_back(command);
    // The next Up starts from the newest entry again. An empty command is still sent, though it is
    // not recorded.
    m_nHistoryPos = m_history.size();
    // The typed text stays; the reply follows it and moves the mark past both.
    m_pLink->Send(command);
}

// With the history {a, b} the position starts at 2. Up saves the typed text and shows b, the next
// Up shows a, and a further one does nothing. Down then shows b, and once more brings the saved
// text back.
void ForthEditorForm::WalkHistory(int nStep)
{
    if (m_history.empty())
        return;
    if (nStep < 0) {
        if (m_nHistoryPos == 0)
            return;
        if (m_nHistoryPos == m_history.size())
            m_strSavedCommand = GetCommandBuffer();
        --m_nHistoryPos;
        SetCommandBuffer(QString::fromStdWString(m_history[m_nHistoryPos]));
        return;
    }
    if (m_nHistoryPos >= m_history.size())
        return;
    ++m_nHistoryPos;
    SetCommandBuffer(m_nHistoryPos == m_history.size() ? m_strSavedCommand : QString::fromStdWString(m_history[m_nHistoryPos]));
}

void ForthEditorForm::ChooseColour(bool bBackground)
{
    QPalette palette = m_pTerminal->palette();
    const QPalette::ColorRole role = bBackground ? QPalette::Base : QPalette::Text;
    const QColor colour = QColorDialog::getColor(palette.color(role), this);
    // An invalid colour means that the dialog was cancelled.
    if (!colour.isValid())
        return;
    palette.setColor(role, colour);
    m_pTerminal->setPalette(palette);
}

bool ForthEditorForm::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched != m_pTerminal || pEvent->type() != QEvent::KeyPress)
        return CDialogBody::eventFilter(pWatched, pEvent);
    auto* const pKey = static_cast<QKeyEvent*>(pEvent);
    // Leaves out flags such as the keypad's, which would make the comparison with NoModifier below
    // fail.
    const Qt::KeyboardModifiers modifiers = pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QTextCursor cursor = m_pTerminal->textCursor();
    if (pKey->matches(QKeySequence::Undo))
        return true;
    if (pKey->key() == Qt::Key_Up) {
        WalkHistory(-1);
        return true;
    }
    if (pKey->key() == Qt::Key_Down) {
        WalkHistory(1);
        return true;
    }
    // Shift+Enter is not taken here and goes on to the editor as a line break, which CleanCommand
    // turns into a blank on sending.
    if ((pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier)) {
        SendCommand();
        return true;
    }
    // A selection reaching back into the replies counts too: with the mark at 5, one from 3 to 8
    // is treated as received even though its caret may stand at 8.
    const bool bInReceived = cursor.selectionStart() < m_nMark || cursor.position() < m_nMark;
    if (bInReceived) {
        // Moving around the replies is free; whatever would change them types at the end.
        const bool bMoves = pKey->key() == Qt::Key_Left || pKey->key() == Qt::Key_Right || pKey->key() == Qt::Key_Home ||
                            pKey->key() == Qt::Key_End || pKey->key() == Qt::Key_PageUp || pKey->key() == Qt::Key_PageDown;
        if (pKey->matches(QKeySequence::Copy) || (bMoves && modifiers == Qt::NoModifier))
            return false;
        // Moving without an anchor also drops the selection. Returning false then lets the editor
        // handle the key at the new place.
        cursor.movePosition(QTextCursor::End);
        m_pTerminal->setTextCursor(cursor);
        return false;
    }
    // At the very start of the command, Backspace would delete the last received character and
    // Left would step into the replies.
    if (cursor.position() == m_nMark && !cursor.hasSelection() &&
        (pKey->key() == Qt::Key_Backspace || pKey->key() == Qt::Key_Left))
        return true;
    return false;
}

}  // namespace App
