#pragma once
// How the image library tells the user about refusals and asks questions. The programs install a
// hook that shows message boxes; without one, texts go to standard error and questions are
// answered No.

#include <string>

namespace fotrix {

class IMessageHook {
public:
    virtual ~IMessageHook() = default;
    // id is the catalogue id of the text (0 for a text made on the spot); owner is the caller's
    // window, passed through untouched (null: none).
    virtual void ShowMessage(unsigned int id, const std::wstring& text, const std::wstring& caption, void* owner) = 0;
    // true for Yes.
    virtual bool AskYesNo(const std::wstring& text, void* owner) = 0;
};

// Installs the hook (not owned; it must outlive its use). Null restores the default.
void SetMessageHook(IMessageHook* pHook);

// Shows the catalogue text of that id.
void ShowMessage(unsigned int id, void* owner = nullptr);
// Shows the catalogue text of that id under the catalogue text of captionId.
void ShowMessage(unsigned int id, unsigned int captionId, void* owner);
// Shows a text made on the spot.
void ShowMessageText(const std::wstring& text, const std::wstring& caption = {}, void* owner = nullptr);
bool AskYesNo(const std::wstring& text, void* owner = nullptr);

}   // namespace fotrix
