// The analysis graph frame's look in a session file: title font and colour, X label, colours,
// the curves shown, zoom, panning and the cursors come back as they were; a record that holds
// none of them leaves the new graph's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QApplication>
#include <QPointer>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "qmvfileformat/KyvPage.h"

namespace graph_frame_session_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Opens histogram graphs from generated images and finds the graph frames among the main frame's
// children.
class GraphFrameSession : public ImageFrameFixture {
protected:
    GraphFrameSession() : ImageFrameFixture("graph-frame-session") {}

    // A histogram graph of an image of the data folder.
    COrqGraphMDIChildFrm* OpenHistogramGraph(const std::wstring& name)
    {
        SImageSpec spec;
        spec.width = 16;
        spec.height = 16;
        // The values run from 0 to 6, for instance 6 at x 2, y 3, so the histogram has more than
        // one height to count.
        spec.value = [](int x, int y) { return (x * y) % 7; };
        auto page = MakeImagePage(spec);
        CImageMDIChildFrm* window = OpenFromFile({page.get()}, name, 0, CKyvPage::kCopySameIdentity);
        // The null test has to come first, since the window is used in the second half. A failed
        // histogram gives nullptr as well, which the tests stop at with an ASSERT.
        if (window == nullptr || window->PerformHistogram(RECT{}, window->GetPage()->GetZScale()) != 1)
            return nullptr;
        Settle();
        // If the newest window is not a graph frame, the cast gives null, the same answer as a
        // failure above.
        return dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow());
    }
    std::vector<COrqGraphMDIChildFrm*> Graphs() const
    {
        std::vector<COrqGraphMDIChildFrm*> graphs;
        // The image windows are in the same list and are passed over by the cast. A QPointer whose
        // widget has been destroyed holds null, which the cast passes on as null.
        for (const QPointer<QWidget>& child : m_frame->GetChildList())
            if (auto* graph = dynamic_cast<COrqGraphMDIChildFrm*>(child.data()))
                graphs.push_back(graph);
        return graphs;
    }
};

TEST_F(GraphFrameSession, TheGraphsLookComesBackFromTheSessionFile)
{
    COrqGraphMDIChildFrm* graph = OpenHistogramGraph(L"look.wz4");
    ASSERT_NE(graph, nullptr);
    CKyvGraphWnd* wnd = graph->GetGraphWnd();
    ASSERT_NE(wnd, nullptr);
    ASSERT_NE(wnd->GetTitle(), nullptr);
    // Works on a copy of the present font, so the fields not set below keep their values when it
    // is handed back.
    LOGFONTW font = wnd->GetTitle()->GetTitleFont();
    const std::u16string face = u"Courier";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    // The face name is a fixed array, and copy writes the seven letters without an end mark.
    // Without this zero at index 7, the tail of a longer earlier name would remain.
    font.lfFaceName[face.size()] = 0;
    // A negative height asks for the height of the characters rather than of the cell, so the sign
    // has to survive the session file too.
    font.lfHeight = -17;
    wnd->GetTitle()->SetTitleFont(font);
    wnd->GetTitle()->SetTitleColor(0x123456);
    wnd->SetXLabelText(L"Height of the bumps");
    // The three colours differ from each other, so values swapped on writing or reading would
    // show.
    const COLORREF grid = 0x00A0B0;
    const COLORREF axis = 0x102030;
    const COLORREF back = 0xF0F0E0;
    wnd->SetGridColor(&grid);
    wnd->SetAxisColor(&axis);
    wnd->SetBackColor(&back);
    wnd->SetCursorMode(TRUE);
    wnd->SetCursorModeVLine1(TRUE);
    wnd->SetCursorModeHLines(TRUE);
    // Inside the histogram's X range, 0 to 0.007.
    wnd->SetCursorModeRanges(0.002f, 0.005f);
    ASSERT_TRUE(wnd->GetCursorMode()) << "the cursors, not zoom or panning";

    // Kept in locals because reading the session closes this graph; graph and wnd must not be used
    // after that.
    const int start = wnd->GetDisplayedCurveStartIndex();
    const int count = wnd->GetNoOfCurvesToDisplay();
    const std::wstring path = (m_data / "look.xms").wstring();
    ASSERT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
    // Reading closes the windows open before.
    ASSERT_EQ(m_frame->ReadSessionFile(path), 1);
    Settle();
    const std::vector<COrqGraphMDIChildFrm*> graphs = Graphs();
    // One graph, not two: the closed one must be out of the child list by now.
    ASSERT_EQ(graphs.size(), 1u);
    CKyvGraphWnd* read = graphs.front()->GetGraphWnd();
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetTitle(), nullptr);
    EXPECT_EQ(std::u16string(read->GetTitle()->GetTitleFont().lfFaceName), u"Courier");
    EXPECT_EQ(read->GetTitle()->GetTitleFont().lfHeight, -17);
    EXPECT_EQ(read->GetTitle()->GetTitleColor(), 0x123456u);
    EXPECT_EQ(read->GetXLabelText(), L"Height of the bumps");
    // Reused for all three getters, which write through the reference. As the expected colours
    // differ, a getter that left it alone would fail the next check.
    COLORREF colour = 0;
    read->GetGridColor(colour);
    EXPECT_EQ(colour, grid);
    read->GetAxisColor(colour);
    EXPECT_EQ(colour, axis);
    read->GetBackColor(colour);
    EXPECT_EQ(colour, back);
    EXPECT_TRUE(read->GetCursorMode());
    EXPECT_TRUE(read->GetCursorModeVLine1());
    EXPECT_FALSE(read->GetCursorModeVLine2());
    EXPECT_TRUE(read->GetCursorModeHLines());
    float line1 = 0.0f;
    float line2 = 0.0f;
    read->GetCursorModeRanges(line1, line2);
    // Compared with a small tolerance, as a float may be rounded on its way through the file.
    EXPECT_FLOAT_EQ(line1, 0.002f);
    EXPECT_FLOAT_EQ(line2, 0.005f);
    EXPECT_FALSE(read->GetZoomEnable());
    EXPECT_FALSE(read->GetPanning());
    EXPECT_EQ(read->GetDisplayedCurveStartIndex(), start);
    EXPECT_EQ(read->GetNoOfCurvesToDisplay(), count);
}

TEST_F(GraphFrameSession, ARecordWithoutTheLookKeepsTheNewGraphsOwnAndAClosedGraphLeavesTheFramesLists)
{
    COrqGraphMDIChildFrm* graph = OpenHistogramGraph(L"plain.wz4");
    ASSERT_NE(graph, nullptr);
    CKyvGraphWnd* wnd = graph->GetGraphWnd();
    // The graph's own look is read first and serves as the expected value, so the test does not
    // depend on what the defaults are.
    COLORREF back = 0;
    COLORREF grid = 0;
    wnd->GetBackColor(back);
    wnd->GetGridColor(grid);
    const LOGFONTW title = wnd->GetTitle()->GetTitleFont();
    const std::wstring label = wnd->GetXLabelText();
    // As an older session file reads: every look value missing, so 0.
    COrqTracelWndSession record;
    // The record goes straight to the frame, without a file. A 0 in it must be taken as "not
    // stored": applied as it stands, it would paint the background and grid black and show no
    // curves.
    graph->SetSession(record);
    COLORREF now = 0;
    wnd->GetBackColor(now);
    EXPECT_EQ(now, back);
    wnd->GetGridColor(now);
    EXPECT_EQ(now, grid);
    EXPECT_TRUE(wnd->GetTitle()->GetTitleFont() == title);
    EXPECT_EQ(wnd->GetXLabelText(), label);
    EXPECT_GE(wnd->GetNoOfCurvesToDisplay(), 1);

    // Closed, the graph is in neither the child list nor the image map.
    const std::wstring key = L"graph-frame-session-key";
    // Entered by hand under a key of its own, so that its removal on closing can be checked.
    m_frame->GetImageMap()[key] = graph;
    QPointer<COrqGraphMDIChildFrm> watched(graph);
    ASSERT_TRUE(graph->close());
    // Deferred deletions are not delivered by ordinary event processing outside an event loop, so
    // they are sent by name before the lists are looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    EXPECT_TRUE(Graphs().empty());
    EXPECT_EQ(m_frame->GetImageMap().count(key), 0u);
}

}  // namespace graph_frame_session_test
