#pragma once
// What the main form takes of a page the offline program hands over as copy-data: only a page
// record with its data tag, naming an existing data file the data-file reader reads. The message
// comes from another program; anything else is refused with the reason.

#include <optional>
#include <string>
#include <string_view>

#include "orvane/foundation/LoadImageInScanAreaData.h"
#include "platform/DesktopBus.h"

namespace App {

// The page a copy-data message asks for; nullopt with why set for a broadcast, a wrong data tag, a block that
// is not the record or a path that is not an absolute path of a regular ".wz3" or ".wz4" file.
std::optional<SLoadImageInScanArea> TakeLoadImageInScanAreaMessage(const platform::DesktopMessage& message,
                                                                   std::wstring& why);
// Whether the path names a file of a kind the data-file reader reads, by its name alone.
bool IsReadableDataFileName(std::wstring_view strPath);

}  // namespace App
