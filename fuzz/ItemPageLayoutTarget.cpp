// A generated page's whole layout as a dashboard layout gives it back ("Properties" and
// "CompositeProperties" with the composite groups' "CompositeParameter"), applied to a page of a
// fixed item: nothing crashes, the page keeps every control, and what it then writes, applied to a
// fresh page, is written again the same.

#include <cstdint>
#include <string>

#include "app/KzoFlowPanel.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

constexpr int kTile = App::KzoItemPropertyPageBase::kDashboardLocation;
constexpr uint8_t kTileBit = 8;

// Built on the first call and kept for the life of the process, so every input meets the same
// page. The static reference also keeps the descriptor alive behind the raw pointer that
// CreateItem gets.
CClassRefPtr<CKzoItemInfo> Descriptor()
{
    static CClassRefPtr<CKzoItemInfo> info = [] {
        DescriptorBuilder builder(kTestKindA, L"Layout");
        // The parameters differ in kind on purpose: a plain double, an integer with two named
        // options, a double that can be referenced and a composite with two sub-parameters, so a
        // layout can address single controls as well as a group.
        builder.Param(100, L"Rate", KYV_R8, 1, 1.0).Location(kTileBit);
        builder.Param(101, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"A", L"B"}).Location(kTileBit);
        builder.Param(102, L"Speed", KYV_R8, 1, 1.0).Location(kTileBit).Referencing(false, true);
        builder.Param(103, L"Window", KYV_COMPOSITE, 1).Location(kTileBit);
        builder.SubParam(1, L"Start", KYV_R8, 1, 0.0).SubParam(2, L"Stop", KYV_R8, 1, 1.0);
        return builder.Build();
    }();
    return info;
}

// UpdateLayout writes into an element that is already open, so the Layout root is started and its
// start tag closed first. That root is what FirstElement finds when the text is read back.
std::wstring Written(App::KzoItemPropertyPage& page)
{
    CTXmlWriter writer;
    writer.Open();
    writer.StartTag(L"Layout");
    writer.CloseStartTag(0);
    page.UpdateLayout(writer);
    writer.EndTag();
    return writer.GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    CTRefPtr<App::CKzoItemObject> object(new App::CKzoItemObject);
    fuzz::Require(object->CreateItem(1, Descriptor().get()), "the item is made");
    std::wstring once;
    {
        App::KzoItemPropertyPage page(kTile);
        page.CreatePropetyPage(object.Get());
        // Counted after the page has built its controls and before the layout is applied, so a
        // control lost or added by the layout shows as a difference.
        const size_t nControls = page.GetPanel().GetHolders().size();
        CTXmlReader reader;
        // Input that does not open or has no element is no failure: the page keeps its initial
        // layout, which still goes through the write and read below.
        if (reader.Open(path.c_str()) == 1 && fuzz::FirstElement(reader))
            page.ApplyLayout(reader);
        fuzz::Require(page.GetPanel().GetHolders().size() == nControls, "the page keeps every control");
        once = Written(page);
    }
    {
        App::KzoItemPropertyPage page(kTile);
        page.CreatePropetyPage(object.Get());
        CTXmlReader reader;
        // Here the reader gets the XML text itself, through the writable pointer of a non-const
        // string, where the first block gave it a file path.
        fuzz::Require(reader.Open(once.data()) == 1 && fuzz::FirstElement(reader), "the page's layout reads");
        page.ApplyLayout(reader);
        fuzz::Require(Written(page) == once, "a page writes the layout it took back the same");
    }
    // Both pages were built on this object and are gone by now, so its item can be let go.
    object->SetItem(nullptr);
    return 0;
}
