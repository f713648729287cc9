/*
 * A plain-text editor that reports its text to handlers and offers to open a link clicked in it.
 * Edits reach Raise through textChanged and Enter through keyPressEvent, while SetText raises a
 * flag that keeps its own change silent. A click takes the word under the pointer, filters it as a
 * link, asks the user, and only then calls the opener.
 */
#include "app/RichTextEditControl.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "orvane/foundation/UserDialogs.h"

namespace App {

namespace {

bool IsLinkCharacter(QChar c)
{
    return !c.isSpace() && c != u'"' && c != u'<' && c != u'>';
}

}  // namespace

RichTextEditControl::RichTextEditControl(QWidget* pParent)
    : QTextEdit(pParent), CTWin(this), m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_bSetting)
            Raise(GetText(), false);
    });
}

void RichTextEditControl::SetText(const std::wstring& strText)
{
    // setPlainText emits textChanged before it returns; the flag makes the constructor's handler
    // skip it.
    m_bSetting = true;
    setPlainText(QString::fromStdWString(strText));
    m_bSetting = false;
}

std::wstring RichTextEditControl::GetText() const
{
    return toPlainText().toStdWString();
}

int RichTextEditControl::GetLineCount() const
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Counts text blocks, so a long line that wraps counts once and an empty text gives 1.
    return cursor.blockNumber() + 1;
}

bool RichTextEditControl::IsOfferedLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "mailto")
        return !url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QUrl RichTextEditControl::LinkAt(const QPoint& point) const
{
    const QTextCursor cursor = cursorForPosition(point);
    const QString text = cursor.block().text();
    int nBegin = cursor.positionInBlock();
    int nEnd = nBegin;
    // The span grows both ways from the caret: in "go abc now" position 4 grows to 3..6, "abc",
    // which has no scheme and so gives an empty URL.
    while (nBegin > 0 && IsLinkCharacter(text[nBegin - 1]))
        --nBegin;
    while (nEnd < text.size() && IsLinkCharacter(text[nEnd]))
        ++nEnd;
    if (nBegin == nEnd)
        return {};
    const QUrl url(text.mid(nBegin, nEnd - nBegin), QUrl::StrictMode);
    return IsOfferedLink(url) ? url : QUrl();
}

bool RichTextEditControl::OpenLink(const QUrl& url)
{
    if (!IsOfferedLink(url))
        return false;
    const std::wstring strTarget = url.toDisplayString().toStdWString();
    if (GetUserDialogs().MessageBox(this, L"Open \"" + strTarget + L"\"?", L"Lumo", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    m_opener(url);
    return true;
}

void RichTextEditControl::keyPressEvent(QKeyEvent* pEvent)
{
    // The base inserts the break first, so Enter normally raises twice: with bEnter false through
    // textChanged, then with true.
    QTextEdit::keyPressEvent(pEvent);
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter)
        Raise(GetText(), true);
}

void RichTextEditControl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QTextEdit::mouseReleaseEvent(pEvent);
    // A click, not a selection drag, on a link offers to open it.
    if (pEvent->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    const QUrl url = LinkAt(pEvent->position().toPoint());
    if (!url.isEmpty())
        OpenLink(url);
}

void RichTextEditControl::Raise(const std::wstring& strText, bool bEnter)
{
    m_handlers.Raise(*this, strText, bEnter);
}

}  // namespace App
