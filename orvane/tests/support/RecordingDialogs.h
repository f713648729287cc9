#pragma once
// Stands in for the user while it is alive: records every message box, colour pick and modal
// dialog, and answers from a script without entering a modal loop. Puts the dialogs that were in
// place back when it goes.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvane/foundation/UserDialogs.h"

class RecordingDialogs : public IUserDialogs {
public:
    enum class EKind { MessageBox, PickColor, DoModal };

    struct SCall {
        EKind kind = EKind::MessageBox;
        CWnd* owner = nullptr;
        std::wstring text;       // message boxes; the dialog's title for DoModal
        std::wstring caption;
        UINT type = 0;
        COLORREF colour = 0;     // the colour offered to the picker
    };

    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    // The next answers of message boxes and dialogs, in order; once used up, defaultAnswer.
    void Answer(int answer) { m_answers.push_back(answer); }
    // The next colour picks: a colour chooses it, nullopt cancels; once used up, cancel.
    void AnswerColor(std::optional<COLORREF> colour) { m_colours.push_back(colour); }
    // Called with each dialog before it is answered, to fill it as a user would.
    void OnDialog(std::function<void(QDialog&)> fill) { m_fill = std::move(fill); }

    const std::vector<SCall>& Calls() const { return m_calls; }

    int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    bool PickColor(CWnd* owner, COLORREF& colour, std::span<COLORREF> customColours) override;
    int DoModal(QDialog& dialog) override;

    int defaultAnswer = IDOK;

private:
    int NextAnswer();

    IUserDialogs* m_pPrevious = nullptr;
    std::deque<int> m_answers;
    std::deque<std::optional<COLORREF>> m_colours;
    std::function<void(QDialog&)> m_fill;
    std::vector<SCall> m_calls;
};
