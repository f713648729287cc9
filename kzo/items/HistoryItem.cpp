/*
 * Passes the recording settings held in the item's properties to the history manager each time a
 * procedure starts, once the base class has done its own start work.
 */
#include "kzo/items/HistoryItem.h"

#include <string>

#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/model/KzoInterface.h"

namespace {

constexpr int32_t kHistoryFolder = 100;
constexpr int32_t kHistoryFile = 101;
constexpr int32_t kHistorySaveOption = 102;

}  // namespace

CHistoryItem::~CHistoryItem() = default;

void CHistoryItem::OnProcedureStart()
{
    CVirtualHWItem::OnProcedureStart();
    IHistoryManager* pManager = KzoInterface::GetHMInterface();
    if (pManager == nullptr)
        return;
    // An unset property is still sent, as an empty text here or as option 0 below.
    pManager->SetHistoryPath(GetPropertyValue<std::wstring>(kHistoryFolder).value_or(std::wstring()));
    pManager->SetHistoryFile(GetPropertyValue<std::wstring>(kHistoryFile).value_or(std::wstring()));
    const int nOption = GetPropertyValue<int32_t>(kHistorySaveOption).value_or(0);
    pManager->SetHistorySaveOption(nOption);
}
