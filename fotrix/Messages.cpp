/*
 * Turns catalogue ids into text and passes messages and questions to one process-wide hook. The
 * hook pointer is atomic and never null, because installing null puts the standard-error hook
 * back, so callers use it unchecked. A call loads the pointer once and keeps using that hook, so a
 * replaced hook must stay alive until calls already under way have returned.
 */
#include "fotrix/Messages.h"

#include <atomic>
#include <cstdio>

#include "platform/Text.h"
#include "qmvfileformat/LoadString.h"

namespace fotrix {
namespace {

class CStandardErrorHook final : public IMessageHook {
public:
    void ShowMessage(unsigned int, const std::wstring& text, const std::wstring& caption, void*) override
    {
        // An empty caption drops the separator too: caption "Fit" with text "No data" prints "Fit:
        // No data", otherwise just "No data".
        const std::string line = platform::ToUtf8(caption.empty() ? text : caption + L": " + text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    bool AskYesNo(const std::wstring& text, void*) override
    {
        std::fprintf(stderr, "%s (answered No)\n", platform::ToUtf8(text).c_str());
        return false;
    }
};

CStandardErrorHook g_defaultHook;
std::atomic<IMessageHook*> g_pHook{&g_defaultHook};

std::wstring CatalogueText(unsigned int id) { return CLoadString(id).GetResourceString(); }

}   // namespace

void SetMessageHook(IMessageHook* pHook) { g_pHook.store(pHook != nullptr ? pHook : &g_defaultHook); }

void ShowMessage(unsigned int id, void* owner) { g_pHook.load()->ShowMessage(id, CatalogueText(id), {}, owner); }

void ShowMessage(unsigned int id, unsigned int captionId, void* owner)
{
    g_pHook.load()->ShowMessage(id, CatalogueText(id), CatalogueText(captionId), owner);
}

void ShowMessageText(const std::wstring& text, const std::wstring& caption, void* owner)
{
    g_pHook.load()->ShowMessage(0, text, caption, owner);
}

bool AskYesNo(const std::wstring& text, void* owner) { return g_pHook.load()->AskYesNo(text, owner); }

}   // namespace fotrix
