// The activate items of a procedure space inside states: their dashboard layouts read by id at
// any depth and written back the same, and a state's page following an activate page's size.
#include <string>

#include <QCoreApplication>
#include <QGroupBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ActivateItemChildPage.h"
#include "app/ActivateItemPublicPropPage.h"
#include "app/ItemPageKinds.h"
#include "app/KzoContainerPropPage.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace container_test {

// An activate item at the top, one in a state and one in a state inside that state.
const wchar_t kExciteSpace[] =
    L"<ActionSpace Id=\"3\" ModelName=\"Steps\" ProcedureType=\"General\" Open=\"TRUE\" CompileOnInitialize=\"TRUE\""
    L" palettename=\"defaultpalette\" guid=\"{5A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\">"
    L"<UserDefined_ItemInfo/>"
    L"<Items>"
    L"<Item Width=\"300\" Height=\"220\" TypeID=\"3583\" TypeName=\"State\" Id=\"1\" X=\"10\" Y=\"10\">"
    L"<Items>"
    L"<Item TypeID=\"3607\" TypeName=\"Activate\" Id=\"2\" X=\"20\" Y=\"30\"/>"
    L"<Item Width=\"120\" Height=\"80\" TypeID=\"3583\" TypeName=\"State\" Id=\"3\" X=\"40\" Y=\"120\">"
    L"<Items><Item TypeID=\"3607\" TypeName=\"Activate\" Id=\"4\" X=\"50\" Y=\"130\"/></Items>"
    L"</Item>"
    L"</Items>"
    L"</Item>"
    L"<Item TypeID=\"3607\" TypeName=\"Activate\" Id=\"5\" X=\"400\" Y=\"10\"/>"
    L"</Items>"
    L"</ActionSpace>";

// Layouts for the nested ones, a state's id, an id that does not read and one of no item.
const wchar_t kExciteLayouts[] =
    L"<ExciteItemsLayout>"
    L"<ExciteItemLayout Id=\"4\"><Properties Id=\"4\">"
    L"<Property Name=\"Output\" Index=\"0\" Visible=\"false\" Style=\"-1\" SubStyle=\"-1\"/>"
    L"</Properties></ExciteItemLayout>"
    L"<ExciteItemLayout Id=\"2\"><Other/><Properties Id=\"2\">"
    L"<Property Name=\"Gain\" Index=\"0\" Visible=\"true\" Style=\"1\" SubStyle=\"-1\"/>"
    L"</Properties></ExciteItemLayout>"
    L"<ExciteItemLayout Id=\"1\"><Properties Id=\"1\"/></ExciteItemLayout>"
    L"<ExciteItemLayout Id=\"two\"><Properties Id=\"2\"/></ExciteItemLayout>"
    L"<ExciteItemLayout Id=\"9\"><Properties Id=\"9\"/></ExciteItemLayout>"
    L"</ExciteItemsLayout>";

// Adds the activate kind to the palette of the container fixture and supplies helpers that read
// and write only the layouts, apart from the procedure space itself. A space has to be read first,
// since layouts are matched to items that already exist.
class ExciteLayoutTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        m_activate = DescriptorBuilder(kItemActivate, L"Activate").GeneralProperties().Build();
        m_pPalette->AddItemInfoToMap(m_activate.get());
    }
    void TearDown() override
    {
        // The descriptor was handed to the palette as a plain pointer, so the base takes its part
        // down before the descriptor is released.
        ContainerTest::TearDown();
        m_activate = {};
    }

    static void ReadLayouts(CKzoModelDiagram& diagram, std::wstring xml)
    {
        CUIIHLFile file;
        file.CreateReader();
        CTXmlReader* reader = file.GetReader();
        ASSERT_TRUE(reader->Open(xml.data()) && reader->SetFirstChild());
        while (reader->GetDomNodeType() != CTXmlReader::kElement)
            ASSERT_TRUE(reader->Next());
        diagram.ReadActivateItemsLayout(file);
    }
    // Returns the whole document, with the ActionSpace element around the layouts; ReadLayouts
    // wants the inner ExciteItemsLayout element as its root.
    static std::wstring WriteLayouts(CKzoModelDiagram& diagram)
    {
        CUIIHLFile file;
        file.CreateWriter();
        file.GetWriter()->Open();
        diagram.WritePSLayout(file);
        return file.GetWriter()->GetXml();
    }
    static const CKzoItemPropertyLayout* LayoutOf(CKzoModelDiagram& diagram, int32_t nID)
    {
        // The cast gives null both for an id without an object and for an item of another kind,
        // such as a state, and either fails the check. A null result without a failure means an
        // activate item that has no layout.
        auto* pExcite = dynamic_cast<CKzoExciteItemObject*>(diagram.GetItemObject(nID));
        EXPECT_NE(pExcite, nullptr) << nID;
        return pExcite != nullptr ? pExcite->GetChildLayout() : nullptr;
    }

    CClassRefPtr<CKzoItemInfo> m_activate;
};

TEST_F(ExciteLayoutTest, LayoutsReachActivateItemsInNestedStatesByIdAndRoundTrip)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kExciteSpace), 1);
    ReadLayouts(diagram, kExciteLayouts);
    const CKzoItemPropertyLayout* pDeep = LayoutOf(diagram, 4);
    ASSERT_NE(pDeep, nullptr);
    ASSERT_EQ(pDeep->m_lstProperties.size(), 1u);
    // The fields stand in the order name, index, style, substyle, visible, which is not the order
    // of the attributes in the text.
    EXPECT_EQ(pDeep->m_lstProperties[0], (SItemProperty{L"Output", 0, -1, -1, false}));
    const CKzoItemPropertyLayout* pNested = LayoutOf(diagram, 2);
    ASSERT_NE(pNested, nullptr);
    // This record has an unknown element in front of its Properties, which the read has to pass
    // over.
    EXPECT_EQ(pNested->m_lstProperties.at(0).strName, L"Gain");
    // No record names item 5, so it stays without a layout; the records for the state, for "two"
    // and for 9 must not end up here either.
    EXPECT_EQ(LayoutOf(diagram, 5), nullptr);

    const std::wstring xml = WriteLayouts(diagram);
    EXPECT_EQ(xml.find(L"<ActionSpace Id=\"3\">"), 0u) << xml;
    EXPECT_EQ(Count(xml, L"<ExciteItemsLayout>"), 1u) << xml;
    // Every activate item writes its element, nested ones in the order of the walk.
    EXPECT_EQ(Count(xml, L"<ExciteItemLayout "), 3u) << xml;
    // The text read had 4 before 2. Writing gives 2, 4, 5, so the order comes from the items and
    // not from the records.
    EXPECT_LT(xml.find(L"<ExciteItemLayout Id=\"2\""), xml.find(L"<ExciteItemLayout Id=\"4\""));
    EXPECT_LT(xml.find(L"<ExciteItemLayout Id=\"4\""), xml.find(L"<ExciteItemLayout Id=\"5\""));
    // Three elements but two property lists: item 5 writes its element empty because it has no
    // layout.
    EXPECT_EQ(Count(xml, L"<Properties "), 2u) << xml;

    CKzoModelDiagram& again = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(again, kExciteSpace), 1);
    const size_t nStart = xml.find(L"<ExciteItemsLayout>");
    // The length of the closing tag is added so that the cut includes it and the piece is a
    // complete document.
    const size_t nEnd = xml.find(L"</ExciteItemsLayout>") + std::wstring(L"</ExciteItemsLayout>").size();
    ReadLayouts(again, xml.substr(nStart, nEnd - nStart));
    EXPECT_EQ(WriteLayouts(again), xml);
}

class ActivatableBlock : public CHWItem {
public:
    bool IsActivatableHWItem() override { return true; }
};

TEST_F(ExciteLayoutTest, AStatesPageFollowsItsActivatePageWhenTheActivateItemTakesAHardwareItem)
{
    RegisterItemPageKinds();
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kExciteSpace), 1);
    auto info = DescriptorBuilder(kItemDAC1, L"DAC").Param(100, L"Output", KYV_R8, 1, 1.0).Range(-10.0, 10.0).Location(1).Build();
    ActivatableBlock dac;
    ASSERT_TRUE(dac.Create(20, info.get()));
    dac.SetName(L"DAC 1");
    // The form's list holds a plain pointer to the local block, which is why the list is cleared
    // before the test ends.
    m_form.wbItems = {&dac};
    KzoStateItemCompPage page(1);
    page.CreatePropetyPage(diagram.GetItemObject(1));
    // Child pages and their boxes are found by item id; 2 is the activate item directly inside
    // state 1.
    auto* pActivate = dynamic_cast<ActivateItemPublicPropPage*>(page.GetChildPage(2));
    ASSERT_NE(pActivate, nullptr);
    QGroupBox* pBox = page.GetGroupBox(2);
    ASSERT_NE(pBox, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Measured once the page is on screen, so the later comparison is with a height from a
    // finished layout.
    const int nBefore = pBox->height();
    EXPECT_FALSE(page.FlowsLeftToRight());

    auto& excite = dynamic_cast<CExcite&>(*diagram.GetItemObject(2)->GetItem());
    // The hardware item is set first, because the property 100 activated next is one of its
    // parameters.
    excite.SetHWItem(&dac);
    excite.ActivateHWProperty(100, true);
    QCoreApplication::processEvents();
    ASSERT_NE(pActivate->GetChildPage(), nullptr);
    EXPECT_EQ(pActivate->GetChildPage()->GetHWItem(), &dac);
    EXPECT_EQ(pActivate->GetHWItemList()->currentText(), "DAC 1");
    EXPECT_EQ(pBox->height(), pActivate->height() + KzoContainerPropPage::kBoxExtraHeight);
    EXPECT_GT(pBox->height(), nBefore);
    // The state heard of it and sized its page.
    EXPECT_TRUE(page.FlowsLeftToRight());
    SaveTestShot(page, "state-page-with-activate-item");

    // The block is a local object and the diagram outlives it, so the item must let go of it here.
    excite.SetHWItem(nullptr);
    m_form.wbItems.clear();
}

}  // namespace container_test
}  // namespace App
