// A generated page's arrangement ("Properties") as a dashboard layout gives it: nothing crashes,
// every entry read names a control, and what is read writes text that reads back to itself.

#include <string>

#include "app/KzoItemPropertyLayout.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlRecordText.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

using fuzz::FirstElement;

std::wstring Written(const App::CKzoItemPropertyLayout& layout)
{
    CTXmlWriter writer;
    writer.Open();
    layout.WriteLayout(writer);
    return writer.GetXml();
}

App::CKzoItemPropertyLayout ReadText(std::wstring text)
{
    App::CKzoItemPropertyLayout layout;
    CTXmlReader reader;
    if (reader.Open(text.data()) == 1 && FirstElement(reader))
        layout.ReadLayout(reader);
    return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    App::CKzoItemPropertyLayout layout;
    {
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && FirstElement(reader))
            layout.ReadLayout(reader);
    }
    for (const App::SItemProperty& property : layout.m_lstProperties)
        fuzz::Require(!property.strName.empty(), "every entry names a control");
    const std::wstring once = Written(layout);
    const App::CKzoItemPropertyLayout back = ReadText(once);
    fuzz::Require(back.m_nItemID == layout.m_nItemID && back.m_lstProperties == layout.m_lstProperties,
                  "a page layout reads back what it wrote");
    fuzz::Require(Written(back) == once, "a page layout writes the same text twice");
    return 0;
}
