// The procedure page's "ProcedureGroups" layout, read by a page: nothing crashes, only procedure
// spaces the main form has become rows (there is none here), and what the page then writes, read
// by a fresh page, is written again the same.

#include <cstdint>
#include <string>

#include "app/ProcedureItemPropertyPage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

std::wstring Written(const App::ProcedureItemPropertyPage& page)
{
    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    return writer.GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    std::wstring once;
    {
        App::ProcedureItemPropertyPage page(8);
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && fuzz::FirstElement(reader))
            page.ReadLayout(reader);
        fuzz::Require(page.GetRows().empty(), "no row without its procedure space");
        once = Written(page);
    }
    {
        App::ProcedureItemPropertyPage page(8);
        CTXmlReader reader;
        fuzz::Require(reader.Open(once.data()) == 1 && fuzz::FirstElement(reader), "the page's layout reads");
        fuzz::Require(page.ReadLayout(reader), "the page takes its own layout");
        fuzz::Require(Written(page) == once, "a page writes the layout it took back the same");
    }
    return 0;
}
