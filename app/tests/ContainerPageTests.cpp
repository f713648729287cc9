// The container pages: inner items' pages in captioned group boxes that flow top-down and are
// then sized to the widest, a procedure composite's hint, and the dashboard's container with the
// "Composite_Properties" and "State_Properties" layouts.

#include <memory>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "app/DashboardContainer.h"
#include "app/ItemPageChoice.h"
#include "app/ItemPageKinds.h"
#include "app/KzoCompositeItemObject.h"
#include "app/KzoContainerPropPage.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace workspaces_execution_test {
namespace {

// The dashboard's container as the pages use it: a widget that keeps the pages it gets and
// writes one element per page.
class CFakeContainer : public IDashboardContainer {
public:
    // The widget is a child of the page that asks for the container, so Qt deletes it with that
    // page and this class does not.
    explicit CFakeContainer(QWidget* pParent) : m_pWidget(new QWidget(pParent)) {}
    QWidget* GetWidget() override { return m_pWidget; }
    QWidget* AddPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                     CKzoItemObject*, int) override
    {
        titles.push_back(strTitle);
        // The page gets its new parent before the unique pointer lets go, so there is no moment
        // without an owner. From then on the widget tree deletes it.
        pPage->setParent(m_pWidget);
        return pPage.release();
    }
    QWidget* AddDockPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                         CKzoItemObject* pObject, int nTop) override
    {
        ++nDocked;
        // The count tells docked pages from plain ones; the title is recorded by AddPage in both
        // cases.
        return AddPage(std::move(pPage), strTitle, pObject, nTop);
    }
    // Reports no panel for an object, whatever pages were added before.
    QWidget* FindPanel(const CKzoItemObject*) const override { return nullptr; }
    void WriteLayout(IXmlWriter& writer) override
    {
        for (const std::wstring& strTitle : titles) {
            writer.StartTag(L"DashboardChild");
            writer.Attribute(L"Id", strTitle.c_str());
            writer.CloseStartTag(1);
        }
    }
    void ReadLayout(CTXmlReader& reader) override
    {
        // The ids go into a list of their own. If they went into titles, a round trip would be
        // compared with its own input.
        VisitChildElements(reader, [&](const std::wstring& strName) {
            if (strName == L"DashboardChild")
                read.push_back(AttributeOrEmpty(reader, L"Id"));
        });
    }
    QWidget* m_pWidget;
    std::vector<std::wstring> titles;
    std::vector<std::wstring> read;
    int nDocked = 0;
};

// Installs a creator that hands out fake containers and keeps them in the order of creation, so a
// test can look up the container a page received by its index.
class ContainerPageTest : public WorkspacesExecutionTest {
protected:
    void SetUp() override
    {
        WorkspacesExecutionTest::SetUp();
        RegisterItemPageKinds();
        SetDashboardContainerCreator([this](QWidget* pParent) -> IDashboardContainer* {
            auto* pContainer = new CFakeContainer(pParent);
            // The fixture owns the container and the page gets a plain pointer, so the container
            // is still there when a page local to the test is destroyed.
            m_containers.push_back(std::unique_ptr<CFakeContainer>(pContainer));
            return pContainer;
        });
    }
    void TearDown() override
    {
        // The creator captures the fixture, so it is withdrawn before the containers and the
        // fixture go.
        SetDashboardContainerCreator(nullptr);
        m_containers.clear();
        WorkspacesExecutionTest::TearDown();
    }
    // An object with parameters on the general page and the dashboard.
    CKzoItemObject& Inner(CKzoModelDiagram& diagram, const std::wstring& strName, int nParams)
    {
        DescriptorBuilder builder(kTestKindA, L"Block");
        builder.GeneralProperties();
        // Parameters get the ids 100, 101 and so on. Both location bits are set, so the same block
        // yields controls on the general page and on the dashboard.
        for (int i = 0; i < nParams; ++i)
            builder.Param(100 + i, L"Gain " + std::to_wstring(i), KYV_R8, 1, 1.0).Range(0.0, 10.0).Location(kGeneralPage | KzoItemPropertyPageBase::kDashboardLocation);
        CKzoItem* pItem = Add(diagram, builder.Build(), strName);
        // Add returns the model item, but the pages work on the drawn object, so the block layer
        // is searched for the object that holds this very item.
        for (CTTreeNode* p = diagram.GetBlockLayer().GetFirstChild(); p != nullptr; p = p->GetNextSibling()) {
            auto* pObject = dynamic_cast<CKzoItemObject*>(p);
            if (pObject != nullptr && pObject->GetItem() == pItem)
                return *pObject;
        }
        ADD_FAILURE();
        return *dynamic_cast<CKzoItemObject*>(diagram.GetBlockLayer().GetFirstChild());
    }
    std::vector<std::unique_ptr<CFakeContainer>> m_containers;
};

// Follows two pages of different size through the container: created, put into boxes, stacked,
// widened to the same width, and one removed again.
TEST_F(ContainerPageTest, InnerPagesSitInCaptionedBoxesThatAreSizedToTheWidestAndGoAgain)
{
    CKzoModelDiagram& diagram = Diagram(L"HardwareSpace", L"Inner");
    CKzoItemObject& small = Inner(diagram, L"Small", 1);
    CKzoItemObject& large = Inner(diagram, L"Large", 4);
    KzoContainerPropPage page(kGeneralPage);
    EXPECT_EQ(page.size(), KzoContainerPropPage::kPanelSize);
    for (CKzoItemObject* pObject : {&small, &large}) {
        // A created page belongs to the caller and is not compact yet. AddControl takes it over,
        // puts it into its box and makes it compact.
        auto pages = page.CreateChildPage(*pObject);
        ASSERT_EQ(pages.size(), 1u);
        // The plain pointer is taken before the page is moved into the container, and the checks
        // after AddControl go through it.
        auto* pLayout = dynamic_cast<KzoLayoutPropertyPage*>(pages[0].get());
        ASSERT_NE(pLayout, nullptr);
        EXPECT_FALSE(pLayout->IsCompact());
        page.AddControl(std::move(pages[0]), pObject->GetItem()->GetName(), *pObject);
        QGroupBox* pBox = page.GetGroupBox(pObject->GetItem()->GetId());
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->title().toStdWString(), pObject->GetItem()->GetName());
        // Outside the dashboard the page is compact: five controls a column.
        EXPECT_TRUE(pLayout->IsCompact());
        const int nControls = static_cast<int>(pLayout->GetControls().GetControls().size());
        // Rounds up to whole columns of 156 pixels: 4 controls give 8 / 5 = 1 column, 6 would give
        // 10 / 5 = 2 and a width of 312.
        EXPECT_EQ(pLayout->width(), (nControls + 4) / 5 * 156);
        // The box is 6 wider and 25 higher than its page. With the page at (2, 20) this leaves 4
        // pixels at the right and 5 below.
        EXPECT_EQ(pBox->size(), pLayout->size() + QSize(6, 25));
        EXPECT_EQ(page.GetChildPage(pObject->GetItem()->GetId())->pos(), QPoint(2, 20));
    }
    QGroupBox* pSmall = page.GetGroupBox(small.GetItem()->GetId());
    QGroupBox* pLarge = page.GetGroupBox(large.GetItem()->GetId());
    // Top-down, 6 apart.
    EXPECT_EQ(pLarge->pos(), QPoint(0, pSmall->height() + 6));
    // The next top starts at 3 and grows by the height of a box plus 6. Boxes 100 and 200 high
    // would give 3 + 106 + 206 = 315.
    EXPECT_EQ(page.GetNextTop(), 3 + pSmall->height() + 6 + pLarge->height() + 6);

    page.AdjustControlSize();
    // The widest page sets the width for both boxes, and the container's page is 9 pixels wider
    // than the boxes.
    const int nWidest = page.GetWidestWidth();
    EXPECT_EQ(pSmall->width(), nWidest + 6);
    EXPECT_EQ(pLarge->width(), nWidest + 6);
    EXPECT_EQ(page.width(), nWidest + 15);
    EXPECT_TRUE(page.FlowsLeftToRight());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    SaveTestShot(page, "container-page");

    // Removal takes the box and the page together and moves the remaining box up to the top.
    // pSmall must not be used from here on.
    page.RemoveChildPage(&small);
    EXPECT_EQ(page.GetGroupBox(small.GetItem()->GetId()), nullptr);
    EXPECT_EQ(page.GetChildPage(small.GetItem()->GetId()), nullptr);
    EXPECT_EQ(page.GetChildPageCount(), 1u);
    EXPECT_EQ(pLarge->pos(), QPoint(0, 0));
}

// Removal starts at the diagram, and the page has to learn of it through the composite: the
// diagram knows its owner composite, and the composite knows its open page.
TEST_F(ContainerPageTest, AnItemLeavingACompositesInnerDiagramTakesItsPageOffTheCompositesOpenPage)
{
    CKzoModelDiagram& diagram = Diagram(L"HardwareSpace", L"Inner");
    CKzoItemObject& kept = Inner(diagram, L"Kept", 1);
    CKzoItemObject& gone = Inner(diagram, L"Gone", 2);
    CTRefPtr<CKzoCompositeItemObject> composite(new CKzoCompositeItemObject);
    diagram.SetOwnerComposite(composite.Get());
    KzoContainerPropPage page(kGeneralPage);
    page.SetPagePtr(composite.Get());
    for (CKzoItemObject* pObject : {&kept, &gone}) {
        auto pages = page.CreateChildPage(*pObject);
        ASSERT_EQ(pages.size(), 1u);
        page.AddControl(std::move(pages[0]), pObject->GetItem()->GetName(), *pObject);
    }
    // The id is read before the removal, as the lookups below need it when the item is no longer
    // in the diagram.
    const int32_t nGone = gone.GetItem()->GetId();
    // Keeps the object alive through its own removal, when the layer gives up its place for it.
    const CTRefPtr<CKzoItemObject> hold(&gone);
    ASSERT_TRUE(diagram.RemoveChildObject(&gone, 0));
    EXPECT_EQ(page.GetGroupBox(nGone), nullptr);
    EXPECT_EQ(page.GetChildPageCount(), 1u);
    EXPECT_NE(page.GetGroupBox(kept.GetItem()->GetId()), nullptr);
    // The page is disposed of first and the diagram's link cleared next, because the composite is
    // local to this test while the diagram belongs to the fixture.
    page.Dispose();
    diagram.SetOwnerComposite(nullptr);
}

TEST_F(ContainerPageTest, AProcedureCompositeShowsOnlyWhereItsPropertiesAre)
{
    CKzoModelDiagram& diagram = Diagram(L"ActionSpace", L"Procedure");
    CKzoItem* pItem = Add(diagram, DescriptorBuilder(kItemActionComposite, L"Composite_Item").GeneralProperties().Build(),
                          L"Steps");
    CKzoItemObject* pObject = nullptr;
    for (CTTreeNode* p = diagram.GetBlockLayer().GetFirstChild(); p != nullptr; p = p->GetNextSibling()) {
        // Looks for the object by the identity of its item, so the result does not depend on names
        // or on the order in the layer.
        if (auto* pCandidate = dynamic_cast<CKzoItemObject*>(p); pCandidate != nullptr && pCandidate->GetItem() == pItem)
            pObject = pCandidate;
    }
    ASSERT_NE(pObject, nullptr);
    // Asks for the page through the general entry point, so the test also covers the choice of
    // page class for this kind; the cast below checks it.
    std::unique_ptr<KzoItemPropertyPageBase> pPage =
        KzoItemPropertyPage::GetDashBoardPage(pObject, kItemActionComposite, kGeneralPage);
    auto* pComposite = dynamic_cast<KzoCompositeItemPropertyPage*>(pPage.get());
    ASSERT_NE(pComposite, nullptr);
    EXPECT_EQ(pComposite->windowTitle(), QStringLiteral("DashBoard"));
    ASSERT_NE(pComposite->GetHintLabel(), nullptr);
    EXPECT_EQ(pComposite->GetHintLabel()->text(),
              QStringLiteral("Procedure Composite properties can be accessed by right clicking this Composite Item "
                             "and selecting Show Diagram"));
    EXPECT_EQ(pComposite->GetHintLabel()->size(), QSize(263, 40));
    // The hint stands in place of inner pages, so the count must be zero.
    EXPECT_EQ(pComposite->GetChildPageCount(), 0u);
    pComposite->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pComposite));
    SaveTestShot(*pComposite, "procedure-composite-page");
}

TEST_F(ContainerPageTest, OnTheDashboardPagesGoToTheContainerWhoseLayoutRoundTrips)
{
    CKzoModelDiagram& diagram = Diagram(L"HardwareSpace", L"Inner");
    CKzoItemObject& block = Inner(diagram, L"Block", 1);
    KzoCompositeItemPropertyPage page(KzoItemPropertyPageBase::kDashboardLocation);
    // Constructing a page for the dashboard asks the creator for a container at once, so the first
    // entry belongs to this page.
    ASSERT_EQ(m_containers.size(), 1u);
    EXPECT_EQ(page.GetDashboardContainer(), m_containers[0].get());
    EXPECT_EQ(page.size(), KzoContainerPropPage::kDashboardSize);
    EXPECT_EQ(m_containers[0]->GetWidget()->geometry(), page.rect());
    // The title is set directly instead of through AddPage, which is enough to give the layout
    // something to write.
    m_containers[0]->titles = {L"Block"};

    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    std::wstring strXml = writer.GetXml();
    EXPECT_NE(strXml.find(L"<Composite_Properties>"), std::wstring::npos) << strXml;
    EXPECT_NE(strXml.find(L"<DashboardChild Id=\"Block\"/>"), std::wstring::npos) << strXml;
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(strXml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Skips whatever stands before the first element. A failing Next ends the test, so the loop
    // cannot run on at the end of the text.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    ASSERT_TRUE(page.ReadLayout(reader));
    // The id was written as an attribute by one call and collected by the other, so equality here
    // closes the round trip.
    EXPECT_EQ(m_containers[0]->read, (std::vector<std::wstring>{L"Block"}));

    // A state page writes its element only with child pages.
    KzoStateItemCompPage state(KzoItemPropertyPageBase::kDashboardLocation);
    CTXmlWriter empty;
    empty.Open();
    state.WriteLayout(empty);
    // With no child pages the whole element is missing, rather than present and empty.
    EXPECT_EQ(empty.GetXml().find(L"State_Properties"), std::wstring::npos) << empty.GetXml();
    auto pages = state.CreateChildPage(block);
    ASSERT_EQ(pages.size(), 1u);
    state.AddControl(std::move(pages[0]), L"Block", block);
    // The state page was built second, so its container is at index 1. On the dashboard AddControl
    // passes the page on to that container.
    EXPECT_EQ(m_containers[1]->titles, (std::vector<std::wstring>{L"Block"}));
    CTXmlWriter full;
    full.Open();
    state.WriteLayout(full);
    EXPECT_NE(full.GetXml().find(L"<State_Properties>"), std::wstring::npos) << full.GetXml();
}

}  // namespace
}  // namespace workspaces_execution_test
