// The base name of a WZ4 save item, as experiment files and outside commands set it: whatever
// it holds, the name made from it stays one file-name component inside the save folder.

#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Two bytes a character, so every 16-bit unit can occur.
    std::wstring strName;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        strName += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    const std::wstring strSafe = CConvertToWZ4Item::SanitizeBaseName(strName);
    fuzz::Require(strSafe.size() <= strName.size(), "never longer");
    fuzz::Require(strSafe.find_first_of(L"/\\:") == std::wstring::npos, "no separator");
    fuzz::Require(strSafe.find(L"..") == std::wstring::npos, "no parent step");
    for (wchar_t c : strSafe)
        fuzz::Require(c >= 0x20 && c != 0x7F, "no control character");
    // The name as the product turns it into a path.
    const std::filesystem::path folder = "/data";
    const std::filesystem::path file = folder / platform::FromStoredPath(strSafe + L"_0001.wz4");
    fuzz::Require(file.parent_path() == folder, "inside the folder");
    return 0;
}
