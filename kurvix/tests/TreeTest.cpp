// The object tree: reference counts, class names, creation by name, panes and the graph's
// ranges and layout.
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/engine/NumberedChildren.h"
#include "kurvix/tests/ChartTestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// Makes deletion visible from outside: the destructor counts into the caller's variable, which
// must therefore outlive the object.
class CCountedObject : public CChartClassBase {
public:
    explicit CCountedObject(int& deletions) : m_deletions(deletions) {}
    ~CCountedObject() override { ++m_deletions; }

private:
    int& m_deletions;
};

// Release deletes only if the count reaches 0, the flag passed is 0 and m_bDeleteOnRelease is set.
// The kept object goes 1, 0, 1, 0 and is deleted at the second 0.
TEST(KurvixTree, ReleaseDeletesAtZeroUnlessKeptOrFlagCleared)
{
    int deletions = 0;
    auto* kept = new CCountedObject(deletions);
    kept->AddRef();
    kept->Release(1);   // flag 1 keeps it at 0
    EXPECT_EQ(deletions, 0);
    kept->AddRef();
    kept->Release(0);
    EXPECT_EQ(deletions, 1);

    auto* undeletable = new CCountedObject(deletions);
    // With this cleared, the count may fall from 2 to 0 without a deletion, so the test has to
    // delete the object itself.
    undeletable->m_bDeleteOnRelease = 0;
    EXPECT_EQ(undeletable->AddRef(), 1);
    EXPECT_EQ(undeletable->AddRef(), 2);
    undeletable->Release(0);
    undeletable->Release(0);
    EXPECT_EQ(deletions, 1);
    delete undeletable;
}

TEST(KurvixTree, KindIsByTheNameConstantsIdentity)
{
    CChartYAxis axis;
    EXPECT_TRUE(axis.IsKindOf(CChartYAxis::s_className));
    EXPECT_TRUE(axis.IsKindOf(CChartAxis::s_className));
    EXPECT_TRUE(axis.IsKindOf(CChartClassBase::s_className));
    // The same text at another address is not accepted: IsKindOf compares pointers. Callers must
    // pass the s_className constants themselves, not a string built from them.
    const std::wstring copy = CChartAxis::s_className;
    EXPECT_FALSE(axis.IsKindOf(copy.c_str()));
    EXPECT_FALSE(axis.IsKindOf(CChartPane::s_className));
}

TEST(KurvixTree, GraphCreatesExactlyItsClassesByName)
{
    CKurvix graph;
    const wchar_t* const names[] = {
        L"CChartCurve",       L"CChartAverageCurve", L"CChartAxis",         L"CChartAxisLabel",
        L"CChartCurveData",   L"CChartCurveGroup",   L"CChartCurveStyle",   L"CChartPane",
        L"CChartTitle",       L"CChartYAxis",        L"CActiveTools",       L"CChartCursorTool",
        L"CChartPanTool",     L"CChartSelectTool",   L"CChartXYMarkerTool", L"CChartZoomTool",
        L"CCurveSelectTool",  L"CChartYPanTool",     L"CChartYZoomTool",    L"CChartXPanTool",
        L"CChartXZoomTool",   L"CZoomSelectorTool",
    };
    for (const wchar_t* name : names) {
        // The unique_ptr deletes each object at the end of its pass, so the caller owns what
        // CreateClassObject returns, even though the graph is passed in.
        std::unique_ptr<CHART_CLASSBASE_NAMESPACE::CClassRef> object(graph.CreateClassObject(name, &graph));
        ASSERT_NE(object, nullptr) << std::wstring(name).size();
        EXPECT_EQ(std::wstring(dynamic_cast<CChartClassBase&>(*object).GetClassType()), name);
    }
    // Names must match exactly, including case. The graph's own class is not among those it
    // creates.
    for (const wchar_t* unknown : {L"CChartGraph", L"", L"cchartcurve", L"CKurvix"})
        EXPECT_EQ(graph.CreateClassObject(unknown, &graph), nullptr);
    EXPECT_EQ(graph.CreateClassObject(nullptr, &graph), nullptr);
}

// A child of a numbered list: it only keeps its number.
struct SNumbered {
    void SetNumber(int number) { m_nNumber = number; }
    int GetNumber() const { return m_nNumber; }
    int m_nNumber = 0;
};

TEST(KurvixTree, NumberedChildrenAreNumberedOnceAndPlacedWhereAsked)
{
    SNumbered a, b, c, d, stranger;
    // The list numbers its children through these two member pointers, so the child type needs no
    // common base class. The children here live on the stack, so the list must not delete them.
    CNumberedChildren<SNumbered> list(&SNumbered::SetNumber, &SNumbered::GetNumber);
    // Insert takes a position and returns the number given. After the first three calls the order
    // is b, a, c with the numbers 2, 1, 3; At looks up by position, Find by number.
    EXPECT_EQ(list.Insert(-1, &a), 1);
    EXPECT_EQ(list.Insert(0, &b), 2);    // in front
    EXPECT_EQ(list.Insert(9, &c), 3);    // past the end: appended
    EXPECT_EQ(list.At(0), &b);
    EXPECT_EQ(list.At(2), &c);
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.Find(1), &a);
    EXPECT_EQ(list.Find(4), nullptr);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&stranger));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(list.Find(1), nullptr);
    // Without a the order is b, c, so position 1 puts d between them: b, d, c. It gets 4, although
    // 1 is free.
    EXPECT_EQ(list.Insert(1, &d), 4);   // a freed number is not given again
    EXPECT_EQ(list.At(1), &d);
    EXPECT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Back(), &c);
    EXPECT_TRUE(list.Contains(&d));
    EXPECT_FALSE(list.Contains(&a));
}

// The second pane gets id 2 even though the list is empty by then, so an old id held by a caller
// cannot come to mean another pane.
TEST(KurvixTree, PaneIdsAreNeverReused)
{
    CTestHost host;
    EXPECT_EQ(host.CreatePane(), 1);
    EXPECT_EQ(host.RemovePane(1), 1);
    EXPECT_EQ(host.RemovePane(1), 0);
    EXPECT_EQ(host.CreatePane(), 2);
    EXPECT_EQ(host.GetPaneCount(), 1);
}

// Removing a pane that is not selected reports nothing; removing the selected one reports -1.
TEST(KurvixTree, RemovingTheSelectedPaneSelectsNone)
{
    CTestHost host;
    const int first = host.CreatePane();
    const int second = host.CreatePane();
    host.GetTools()->SetPaneId(second);
    ASSERT_EQ(host.paneSelections, (std::vector<int>{second}));
    host.RemovePane(first);
    EXPECT_EQ(host.paneSelections, (std::vector<int>{second}));
    host.RemovePane(second);
    EXPECT_EQ(host.paneSelections, (std::vector<int>{second, -1}));
}

// Colours reach panes in two ways: a pane created later takes over the grid colour already set,
// and a later change of the background is passed on to a pane that exists.
TEST(KurvixTree, NewPanesTakeTheGraphsColours)
{
    CTestHost host;
    host.SetGridColor(RGB(1, 2, 3));
    const int id = host.CreatePane();
    const CChartPane* pane = host.GetGraph()->GetPane(id);
    EXPECT_EQ(pane->GetGridColor(), RGB(1, 2, 3));
    host.SetPaneBackColor(RGB(9, 9, 9));
    EXPECT_EQ(pane->GetPaneBackColor(), RGB(9, 9, 9));
}

TEST(KurvixTree, SetXRangeOrdersTurnsAutoScaleOffAndReportsEachChangeOnce)
{
    CTestHost host;
    host.CreatePane();
    // The ends are given in the wrong order on purpose; the range is stored and reported as 1 ...
    // 3. Setting the same range again below adds no second report.
    host.SetXRange(3, 1);
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 3);
    EXPECT_EQ(host.GetXAutoScale(), 0);
    ASSERT_EQ(host.xRangeChanges.size(), 1u);
    EXPECT_EQ(host.xRangeChanges[0], std::make_pair(1.0, 3.0));
    host.SetXRange(1, 3);
    EXPECT_EQ(host.xRangeChanges.size(), 1u);
}

TEST(KurvixTree, PanesShareTheAreaTwentyPixelsApart)
{
    // Two panes have one gap between them: (300 - 20) / 2 = 140. Three panes in 10 pixels would
    // come out negative, (10 - 40) / 3, and are held at 1. No panes give 0 instead of a division
    // by zero.
    EXPECT_EQ(CKurvix::PaneHeight(300, 2), 140);
    EXPECT_EQ(CKurvix::PaneHeight(300, 1), 300);
    EXPECT_EQ(CKurvix::PaneHeight(10, 3), 1);   // never below one pixel
    EXPECT_EQ(CKurvix::PaneHeight(300, 0), 0);

    CTestHost host;
    host.CreatePane();
    host.CreatePane();
    host.UpdateData();
    // The chart rectangles below are read after this render, which lays the panes out.
    host.Render(400, 400);
    const RECT a = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    const RECT b = host.GetGraph()->GetPaneAt(1)->GetChartRect();
    EXPECT_EQ(a.bottom - a.top, b.bottom - b.top);
    EXPECT_GT(a.bottom - a.top, 1);
    EXPECT_EQ(b.top - a.bottom, PANE_GAP);
    EXPECT_EQ(a.left, b.left);
}

}  // namespace
