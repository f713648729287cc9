#pragma once
// How the savers tell the user that a save failed: the text goes to the output log and, as
// KZO_NOTIFY_SAVE_FAILED, to the user interface. Texts carry paths, so they are only ever the
// argument of "%s", never a format.

#include <string>

#include "kzo/model/NotifyCodes.h"

void ReportSaveFailure(const std::wstring& strText);

// "file creation failed for\n <file>\n disk full or write protected?"
std::wstring FileCreationFailedText(const std::wstring& strFileName);
