// The PLL page's "Persistence" layout, read by a page: nothing crashes, the page is either
// collapsed or expanded at its fixed sizes, and what it then writes, read by a fresh page, is
// written again the same.

#include <cstdint>
#include <string>

#include <QApplication>

#include "app/PLLItemPropertyPage.h"
#include "fuzz/FuzzSupport.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

int g_argc = 1;
char g_name[] = "fuzz_pll_page_layout";
char* g_argv[] = {g_name, nullptr};

void EnsureApplication()
{
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(g_argc, g_argv);
    (void)offscreen;
}

bool FirstElement(CTXmlReader& reader)
{
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    return true;
}

std::wstring Written(const App::KzoPLLItemPropertyPage& page)
{
    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    return writer.GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    EnsureApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    std::wstring once;
    {
        App::KzoPLLItemPropertyPage page(1);
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && FirstElement(reader))
            page.ReadLayout(reader);
        fuzz::Require(page.size() == (page.IsExpanded() ? App::KzoPLLItemPropertyPage::kExpandedSize
                                                        : App::KzoPLLItemPropertyPage::kCollapsedSize),
                      "the page has the size of its state");
        once = Written(page);
    }
    {
        App::KzoPLLItemPropertyPage page(1);
        CTXmlReader reader;
        fuzz::Require(reader.Open(once.data()) == 1 && FirstElement(reader), "the page's layout reads");
        fuzz::Require(page.ReadLayout(reader), "the page takes its own layout");
        fuzz::Require(Written(page) == once, "a page writes the layout it took back the same");
    }
    return 0;
}
