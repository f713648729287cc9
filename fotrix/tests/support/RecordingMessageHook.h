#pragma once
// Records what the image library shows and asks, and answers questions as told. Installs itself
// for its lifetime and restores the default hook afterwards.

#include <string>
#include <vector>

#include "fotrix/Messages.h"

namespace fotrix::test {

class CRecordingMessageHook final : public IMessageHook {
public:
    struct Message {
        unsigned int id = 0;
        std::wstring text;
        std::wstring caption;
        void* owner = nullptr;
    };

    CRecordingMessageHook() { SetMessageHook(this); }
    ~CRecordingMessageHook() override { SetMessageHook(nullptr); }
    CRecordingMessageHook(const CRecordingMessageHook&) = delete;
    CRecordingMessageHook& operator=(const CRecordingMessageHook&) = delete;

    void ShowMessage(unsigned int id, const std::wstring& text, const std::wstring& caption, void* owner) override
    {
        m_messages.push_back({id, text, caption, owner});
    }
    bool AskYesNo(const std::wstring& text, void* owner) override
    {
        m_questions.push_back({0, text, {}, owner});
        return m_bAnswer;
    }

    // Ids of the messages shown, in order.
    std::vector<unsigned int> Ids() const
    {
        std::vector<unsigned int> ids;
        for (const Message& m : m_messages)
            ids.push_back(m.id);
        return ids;
    }

    std::vector<Message> m_messages;
    std::vector<Message> m_questions;
    bool m_bAnswer = false;   // the answer to every question
};

}   // namespace fotrix::test
