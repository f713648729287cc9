// The drift pages: the image panels and the drift of the graph window's selected curve, read
// from the data file of the curve's page.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QLabel>

#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/OrqDriftSpecPropPage.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/image/KyvRectRegion.h"
#include "orvane/tests/DriftFixture.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"

namespace drift_pages_test {

using kyv_page_graph_fixture::SPageGraph;

std::wstring TextOf(const CGraphDriftSpecPropPage& page, UINT id)
{
    const auto* label = qobject_cast<QLabel*>(page.GetControl(id));
    return label != nullptr ? label->text().toStdWString() : L"<none>";
}

TEST(GraphDriftSpecPropPage, ReplacesThePlaceholdersByCentredEditableRegionsOverPageImages)
{
    CGraphDriftSpecPropPage page;
    // The positions are read before OnInitDialog, because that call removes the placeholders and
    // puts the regions in their place.
    const QRect first = page.GetControl(CGraphDriftSpecPropPage::IDC_PANEL_FIRST)->geometry();
    const QRect second = page.GetControl(CGraphDriftSpecPropPage::IDC_PANEL_SECOND)->geometry();
    EXPECT_EQ(TextOf(page, CGraphDriftSpecPropPage::IDC_DRIFT_TIME), L"00:00:00");
    page.OnInitDialog();
    EXPECT_EQ(page.GetControl(CGraphDriftSpecPropPage::IDC_PANEL_FIRST), nullptr) << "the placeholder went";
    EXPECT_EQ(page.GetControl(CGraphDriftSpecPropPage::IDC_PANEL_SECOND), nullptr);
    for (const auto& [panel, rect] : {std::pair{0, first}, std::pair{1, second}}) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(page.GetPanelRect(panel), rect);
        const CKyvRectRegion* region = page.GetPanelRegion(panel);
        ASSERT_NE(region, nullptr);
        // QRectF is used for its exact centre. QRect works in whole pixels and takes the middle of
        // first and last: for x 0 and width 4 it gives 1, while the region's centre is at 2.
        EXPECT_FLOAT_EQ(region->GetCenter().X, static_cast<float>(QRectF(rect).center().x()));
        EXPECT_FLOAT_EQ(region->GetCenter().Y, static_cast<float>(QRectF(rect).center().y()));
        EXPECT_FLOAT_EQ(region->GetSize().Width, static_cast<float>(rect.width()));
        // Opaque black, with the alpha in the top byte.
        EXPECT_EQ(region->GetStrokeColor(), 0xFF000000U);
        EXPECT_EQ(region->GetLock(), 0) << "editable";
        ASSERT_NE(page.GetPanelImage(panel), nullptr);
        const RECT draw = page.GetPanelImage(panel)->GetWndDrawRect();
        EXPECT_EQ(ToQRect(draw), rect);
    }
    page.resize(page.sizeHint().expandedTo(QSize(400, 300)));
    page.grab();   // paints both panels without a page
}

// A data file with four curves, shown in a graph window that hangs below a root node. The page
// listens at that root, so events sent at the window reach it by bubbling.
class OrqDriftPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only three images for four curves and four records, so that curve 4 has a record but no
        // image.
        std::unique_ptr<CKyvPage> spectra = drift_fixture::WriteDriftFixture(orvane_test::WidePath(m_folder / "drift.wz4"), 3);
        ASSERT_NE(spectra, nullptr);
        m_graph.Show(*spectra);
        ASSERT_EQ(m_graph.group->GetCurveSize(), 4);
        m_graph.window->SetSelectedChartndex(0, FALSE);
        m_root.AppendChild(m_graph.window);
        m_page.ListenAt(&m_root);
    }
    // The graph is declared after the root node and is destroyed first, so the window is unlinked
    // while both are alive.
    void TearDown() override { m_root.RemoveChild(m_graph.window); }

    // The tests follow this with a SelectedCurve event or a direct call of ShowSelectedCurveDrift
    // to bring the page up to date.
    void Select(int curve) { m_graph.window->SetSelectedCurveIndex(curve, FALSE); }

    orvane_test::TestFolder m_folder{"lumo-driftpage"};
    CEventNode m_root;   // stands in for the MDI main frame's node
    SPageGraph m_graph;
    COrqDriftSpecPropPage m_page;
};

TEST_F(OrqDriftPage, ShowsTheDriftOfCurveNMinusOneOfTheSelectedCurvesFile)
{
    // The window travels as an untyped pointer. The cast settles which base's address is sent, as
    // this may differ from the address of the whole object.
    SendDataModifiedEvent(m_graph.window, NDataModified::GraphWindowSet, nullptr, static_cast<CGraphWnd*>(m_graph.window),
                          nullptr);
    ASSERT_EQ(m_page.GetGraphWnd(), m_graph.window) << "code 1 gives the page its graph window";
    m_page.OnInitDialog();
    EXPECT_TRUE(m_page.GetControl(CGraphDriftSpecPropPage::IDC_TITLE_SECOND)->isHidden());
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_TITLE_FIRST), L"Drift Image");

    // The first displayed curve is 1: the selected index 0 is curve 1, record and image 0.
    ASSERT_NE(m_page.GetPanelPage(0), nullptr);
    // The images are seeded 100, 200 and 300, so the first value tells which one is shown.
    EXPECT_EQ(m_page.GetPanelPage(0)->GetPageData()[0], 100);
    EXPECT_EQ(m_page.GetPanelPage(1), nullptr);
    // Record 0 holds 1/400 s, which is 2.5 ms, with drifts of 1 nm and -2 nm.
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_DRIFT_TIME), L"2.5 ms");
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_X_DRIFT), L"1.00 nm");
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_Y_DRIFT), L"-2.00 nm");

    Select(1);
    SendDataModifiedEvent(m_graph.window, NDataModified::SelectedCurve, nullptr, m_graph.window, nullptr);
    EXPECT_EQ(m_page.GetPanelPage(0)->GetPageData()[0], 200) << "code 24 shows the drift again";
    // Index 1 is curve 2, whose record holds 2/400 s.
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_DRIFT_TIME), L"5 ms");
    EXPECT_FLOAT_EQ(m_page.GetXDrift(), 2e-9F);

    m_graph.window->SetDisplayedCurveStartIndex(2);
    // With the display starting at curve 2, index 1 means curve 3, and so the third image.
    Select(1);
    EXPECT_EQ(m_page.ShowSelectedCurveDrift(), 1);
    EXPECT_EQ(m_page.GetPanelPage(0)->GetPageData()[0], 300) << "curve 3: the start counts";
    m_page.resize(400, 300);
    m_page.grab();
}

// A failed lookup must change nothing: picture, time and drift stay together as the last complete
// set, never a new time beside an old image.
TEST_F(OrqDriftPage, ACurveWithoutDriftImageOrRecordLeavesThePreviousValues)
{
    m_page.SetGraphWnd(m_graph.window);
    m_page.OnInitDialog();
    Select(2);
    ASSERT_EQ(m_page.ShowSelectedCurveDrift(), 1);
    const CKyvPage* shown = m_page.GetPanelPage(0);
    const std::wstring time = TextOf(m_page, CGraphDriftSpecPropPage::IDC_DRIFT_TIME);
    // Index 2 is curve 3, and 3/400 s is 7.5 ms.
    EXPECT_EQ(time, L"7.5 ms");

    Select(3);   // curve 4 has a record but the file no fourth image
    EXPECT_EQ(m_page.ShowSelectedCurveDrift(), 0);
    m_graph.window->SetDisplayedCurveStartIndex(10);   // curve 12: past the records
    EXPECT_EQ(m_page.ShowSelectedCurveDrift(), 0);
    // The pointer is compared, not just the content, so the panel's page was not even replaced by
    // an equal one.
    EXPECT_EQ(m_page.GetPanelPage(0), shown);
    EXPECT_EQ(TextOf(m_page, CGraphDriftSpecPropPage::IDC_DRIFT_TIME), time);
    EXPECT_FLOAT_EQ(m_page.GetXDrift(), 3e-9F);

    m_graph.window->SetSelectedAxis(2, FALSE);   // no secondary axis
    EXPECT_EQ(m_page.ShowSelectedCurveDrift(), 0);
    COrqDriftSpecPropPage alone;
    alone.OnInitDialog();
    // A page that was never given a graph window can still be initialised and asked; it answers 0.
    EXPECT_EQ(alone.ShowSelectedCurveDrift(), 0) << "no graph window";
}

}  // namespace drift_pages_test
