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
    CKzoParam param;
    pManager->SetHistoryPath(GetProperty(kHistoryFolder, param) ? param.GetStringValue() : std::wstring());
    pManager->SetHistoryFile(GetProperty(kHistoryFile, param) ? param.GetStringValue() : std::wstring());
    const int nOption = GetProperty(kHistorySaveOption, param) ? param.m_vtValue.GetValue<int32_t>() : 0;
    pManager->SetHistorySaveOption(nOption);
}
