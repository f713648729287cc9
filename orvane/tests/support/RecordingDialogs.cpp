/*
 * Installs itself through SetUserDialogs on construction and puts the earlier object back on
 * destruction, so nested instances must end in reverse order of creation. Message boxes and modal
 * dialogs draw on one shared answer queue, while colour picks have their own. Each request is
 * recorded before its answer is taken.
 */
#include "orvane/tests/support/RecordingDialogs.h"

#include <QDialog>

RecordingDialogs::RecordingDialogs() : m_pPrevious(&GetUserDialogs())
{
    SetUserDialogs(this);
}

RecordingDialogs::~RecordingDialogs()
{
    SetUserDialogs(m_pPrevious);
}

int RecordingDialogs::NextAnswer()
{
    if (m_answers.empty())
        return defaultAnswer;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

int RecordingDialogs::MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    m_calls.push_back({EKind::MessageBox, owner, text, caption, type, 0});
    return NextAnswer();
}

bool RecordingDialogs::PickColor(CWnd* owner, COLORREF& colour, std::span<COLORREF>)
{
    m_calls.push_back({EKind::PickColor, owner, {}, {}, 0, colour});
    if (m_colours.empty())
        return false;
    const std::optional<COLORREF> answer = m_colours.front();
    m_colours.pop_front();
    // A queued nullopt is a scripted cancel: it is used up, and colour keeps the caller's value.
    if (!answer)
        return false;
    colour = *answer;
    return true;
}

int RecordingDialogs::DoModal(QDialog& dialog)
{
    // Recorded before m_fill runs, so the text is the title the dialog had on entry.
    m_calls.push_back({EKind::DoModal, nullptr, dialog.windowTitle().toStdWString(), {}, 0, 0});
    if (m_fill)
        m_fill(dialog);
    return NextAnswer();
}
