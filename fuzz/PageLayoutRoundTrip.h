#pragma once
// The round trip of a page's own layout element: the input read by one page (which must survive
// it and pass the check), what that page writes read by a fresh page and written again the same.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace fuzz {

template <class TPage>
std::wstring WrittenLayout(const TPage& page)
{
    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    return writer.GetXml();
}

// makePage() gives a fresh page; check(page) after the input was read.
template <class MakePage, class Check>
void RoundTripPageLayout(std::span<const uint8_t> input, const MakePage& makePage, const Check& check)
{
    EnsureQtApplication();
    ClearScratchFolder();
    const std::wstring path = WriteScratchFile("layout.xml", input).wstring();
    std::wstring once;
    {
        auto pPage = makePage();
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && FirstElement(reader))
            pPage->ReadLayout(reader);
        check(*pPage);
        once = WrittenLayout(*pPage);
    }
    auto pPage = makePage();
    CTXmlReader reader;
    Require(reader.Open(once.data()) == 1 && FirstElement(reader), "the page's layout reads");
    Require(pPage->ReadLayout(reader), "the page takes its own layout");
    Require(WrittenLayout(*pPage) == once, "a page writes the layout it took back the same");
}

}  // namespace fuzz
