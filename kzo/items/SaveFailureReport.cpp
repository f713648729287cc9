#include "kzo/items/SaveFailureReport.h"

#include <cstdint>
#include <cwchar>
#include <memory>

#include "kzo/model/KzoInterface.h"
#include "kzo/model/Notify.h"
#include "platform/Format.h"

void ReportSaveFailure(const std::wstring& strText)
{
    KzoInterface::ShowLog(L"%s", strText.c_str());
    INotify* pNotify = KzoInterface::GetNotify();
    if (pNotify == nullptr)
        return;
    auto text = std::make_unique<wchar_t[]>(strText.size() + 1);
    std::wmemcpy(text.get(), strText.c_str(), strText.size() + 1);
    // The receiver owns the text from here on (the notifier frees one nobody receives).
    if (pNotify->PostNotification(KZO_NOTIFY_SAVE_FAILED, reinterpret_cast<uintptr_t>(text.get()), nullptr))
        text.release();
}

std::wstring FileCreationFailedText(const std::wstring& strFileName)
{
    return platform::Format(L"file creation failed for\n %s\n disk full or write protected?", strFileName.c_str());
}
