/*
 * Sends one failure text to both the log and the user-interface notification, and words the text
 * for a file that could not be created.
 */
#include "kzo/items/SaveFailureReport.h"

#include "kzo/model/KzoInterface.h"
#include "kzo/model/Notify.h"
#include "platform/Format.h"

void ReportSaveFailure(const std::wstring& strText)
{
    KzoInterface::ShowLog(L"%s", strText.c_str());
    kzo_notify::PostText(KzoInterface::GetNotify(), KZO_NOTIFY_SAVE_FAILED, strText);
}

std::wstring FileCreationFailedText(const std::wstring& strFileName)
{
    return platform::Format(L"file creation failed for\n %s\n disk full or write protected?", strFileName.c_str());
}
