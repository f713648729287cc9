// The scan page's layout ("Persistence" with "ConfigButton", "ScanAreaWindow" and whatever else an
// experiment file holds), read into a scan-area window: nothing crashes and the reader stands on
// the element it started from.

#include <cstdint>
#include <string>

#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "ovik/TXmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    App::CKzoScanAreaWindow window;
    CTXmlReader reader;
    if (reader.Open(path.c_str()) != 1 || !fuzz::FirstElement(reader))
        return 0;
    void* const element = reader.GetCurrentNode();
    bool bConfig = false;
    App::KzoScanAreaPage::ReadLayout(reader, bConfig, &window);
    fuzz::Require(reader.GetCurrentNode() == element, "the reader stands where it started");
    return 0;
}
