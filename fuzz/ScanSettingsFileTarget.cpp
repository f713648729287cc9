// A scan settings file ("ScanSetting" holding "Properties") read into a scan settings item of the
// delivered kind's defaults: nothing crashes, and a file under any other root changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "app/ScanAreaPage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/KzoParam.h"

namespace {

std::vector<std::wstring> Values(CKzoItem& item)
{
    std::vector<std::wstring> values;
    for (const int32_t nID : item.GetPropertyIDs()) {
        CKzoParam param;
        item.GetProperty(nID, param);
        values.push_back(param.GetStringValue() + L"|" + std::to_wstring(param.m_vtValue.GetValue<double>()));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("settings.xml", {data, size}).wstring();
    CScanSettingsItem settings;
    const std::vector<std::wstring> before = Values(settings);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool bRead = App::KzoScanAreaPage::ReadScanSettings(path, settings);
    if (text.find("ScanSetting") == std::string::npos) {
        fuzz::Require(!bRead, "no file without the root reads");
        fuzz::Require(Values(settings) == before, "a file that did not read changed nothing");
    }
    return 0;
}
