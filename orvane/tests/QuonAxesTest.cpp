// Channels put on the real-time chart's axes: the channel-set steps that take axes off and put
// the first channel on, ChangeAxis and the initial charts, in a window that makes the real-time
// chart parts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include <QTest>
#include <QWidget>

#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/foundation/CurveAttrib.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/realtime/QuonChartParts.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

namespace quon_axes_test {

// Owns a window with no charts yet, and feeds it channel sets the way the tests need. The window
// is given the address of factory, so factory has to live at least as long as the window does.
struct Graph {
    Graph()
    {
        RegisterQuonChartParts(factory);
        window = new CRealTimeGraphWnd;
        window->setParent(&host);
        window->SetClassFactory(&factory);
    }
    // The records exist only until this call returns, so a test can look at a channel afterwards
    // only through the window's own table. Every channel gets the caption "Channel" and the unit
    // "V", which later caption checks rely on.
    void Channels(std::initializer_list<int> ids)
    {
        // The records are held by unique_ptr so that the raw pointers gathered beside them stay
        // valid while this vector grows.
        std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
        std::vector<const SRealTimeChannelInfo*> pointers;
        for (int id : ids) {
            records.push_back(std::make_unique<SRealTimeChannelInfo>());
            records.back()->nChannelId = id;
            records.back()->strLabel = L"Channel";
            records.back()->strText2 = L"V";
            pointers.push_back(records.back().get());
        }
        window->UpdateChannelSelection(pointers);
    }
    // The id the chart's axis of that type shows, -1 for none, -2 without the axis.
    int AxisChannel(int chart, int type) const
    {
        const CGraphChart* c = window->GetChartAt(chart);
        const auto* axis = c != nullptr ? dynamic_cast<const CQuonChartYAxis*>(c->GetYAxis(type)) : nullptr;
        return axis != nullptr ? axis->GetChannelID() : -2;
    }
    // Turns a channel id into its place in the table, which is what ChangeAxis takes as its first
    // argument. An unknown id gives -1, and ChangeAxis answers that with 0, so a wrong id in a
    // test shows up as a failed check.
    int Position(int id) const
    {
        const std::vector<int> ids = window->GetChannelTable().GetIds();
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return static_cast<int>(i);
        return -1;
    }

    // Members are destroyed in reverse order: host goes first and deletes its child window, and
    // factory goes after it. Moving factory below host would leave the window with a dangling
    // factory pointer during its destruction.
    CClassFactory factory;
    QWidget host;
    CRealTimeGraphWnd* window = nullptr;   // a child of host
};

constexpr int kLeft = CChartAxis::AXIS_LEFT_Y;
constexpr int kRight = CChartAxis::AXIS_RIGHT_Y;

// Walks one window through three channel sets: a first set, one that drops the channel on the left
// axis, and one that shares no channel with the set before. Each step starts from the axes the
// previous one left, so the order of the calls matters.
TEST(QuonAxes, ChannelSetsMoveTheRightAxisLeftAndPutTheFirstChannelOnChartZero)
{
    Graph graph;
    graph.Channels({1, 2});
    ASSERT_EQ(graph.window->GetChartCount(), 1) << "no channel had an axis: the first goes on chart 0";
    EXPECT_EQ(graph.AxisChannel(0, kLeft), 1);
    const CChartYAxis* left = graph.window->GetChartAt(0)->GetYAxis(kLeft);
    ASSERT_EQ(left->GetGroupSize(), 1);
    EXPECT_EQ(left->GetGroupAt(0)->GetCurveSize(), 2) << "one curve per curve built";
    std::wstring caption;
    left->GetLabel()->GetLabelText(&caption);
    EXPECT_EQ(caption, L"Channel");

    EXPECT_EQ(graph.window->ChangeAxis(graph.Position(2), 0, kRight), 1);
    EXPECT_EQ(graph.AxisChannel(0, kRight), 2);
    // Kept so that the check after the next channel set can compare addresses and prove that this
    // very axis was moved, not replaced by a new one.
    CChartYAxis* right = graph.window->GetChartAt(0)->GetYAxis(kRight);

    // Channel 1 drops out and its left axis goes with it. Channel 2 stays, and its axis changes
    // type from right to left.
    graph.Channels({2});
    ASSERT_EQ(graph.window->GetChartCount(), 1);
    EXPECT_EQ(graph.window->GetChartAt(0)->GetYAxis(kLeft), right) << "the right axis moved left";
    EXPECT_EQ(graph.window->GetChartAt(0)->GetYAxis(kRight), nullptr);
    EXPECT_EQ(right->GetAxisType(), kLeft);
    // The link also runs from the channel record back to its axes, and after the move it must name
    // the surviving axis alone.
    EXPECT_EQ(graph.window->GetChannelTable().Find(2)->axes, std::vector<CChartYAxis*>{right});

    // Channel 2 leaves, so chart 0 has nothing left to show and is removed. Channel 3 then has no
    // axis and gets a new chart, which is why the count is 1 again and the right axis is missing.
    graph.Channels({3});
    ASSERT_EQ(graph.window->GetChartCount(), 1) << "the emptied chart went, a new one shows the first channel";
    EXPECT_EQ(graph.AxisChannel(0, kLeft), 3);
    EXPECT_EQ(graph.AxisChannel(0, kRight), -2);
}

TEST(QuonAxes, ChangeAxisMakesMissingChartsHiddenAndRefusesUnknownChannels)
{
    Graph graph;
    graph.Channels({1, 2});
    // Three refusals, each answered with 0: position 5 lies past the two channels, position -1 is
    // what Position gives for an unknown id, and 3 is not an accepted axis type.
    EXPECT_EQ(graph.window->ChangeAxis(5, 0, kLeft), 0);
    EXPECT_EQ(graph.window->ChangeAxis(-1, 0, kLeft), 0);
    EXPECT_EQ(graph.window->ChangeAxis(0, 0, 3), 0);
    // Only chart 0 exists here, so asking for chart 2 makes charts 1 and 2. Chart 1 merely fills
    // the gap and stays hidden, while chart 2 is shown because it received a channel.
    EXPECT_EQ(graph.window->ChangeAxis(graph.Position(2), 2, kLeft), 1);
    ASSERT_EQ(graph.window->GetChartCount(), 3);
    EXPECT_FALSE(graph.window->GetChartAt(1)->GetVisible());
    EXPECT_TRUE(graph.window->GetChartAt(2)->GetVisible());
    EXPECT_EQ(graph.AxisChannel(2, kLeft), 2);

    // Another channel on an axis that showed one: the first leaves it.
    EXPECT_EQ(graph.window->ChangeAxis(graph.Position(1), 2, kLeft), 1);
    EXPECT_EQ(graph.AxisChannel(2, kLeft), 1);
    // The displaced channel's record must drop its pointer to the axis as well, or the table would
    // still claim that channel 2 is shown there.
    EXPECT_TRUE(graph.window->GetChannelTable().Find(2)->axes.empty());
}

TEST(QuonAxes, InitialChartsAreTwoInWindowModesOneAndTwoElseFour)
{
    struct Case {
        int mode;
        int charts;
    };
    for (const Case& c : {Case{0, 4}, Case{1, 2}, Case{2, 2}, Case{3, 4}}) {
        SCOPED_TRACE(c.mode);
        Graph graph;
        graph.window->SetWindowMode(c.mode);
        // Five channels are more than the largest expected chart count, so the number of charts is
        // decided by the window mode and not by running out of channels.
        graph.Channels({1, 2, 3, 4, 5});
        // The channel set has already put the first channel on a chart. The charts are deleted and
        // the records' axis lists emptied, so that InitializeChart starts with no charts and no
        // channel tied to an axis.
        graph.window->DeleteAllChart();
        for (int i = 0; i < graph.window->GetChannelTable().GetCount(); ++i)
            graph.window->GetChannelTable().GetAt(i)->axes.clear();
        graph.window->InitializeChart();
        ASSERT_EQ(graph.window->GetChartCount(), c.charts);
        // Charts are filled in table order, one channel each on the left axis: chart 0 shows the
        // channel at position 0, chart 1 the one at position 1, and so on.
        for (int chart = 0; chart < c.charts; ++chart)
            EXPECT_EQ(graph.AxisChannel(chart, kLeft), graph.window->GetChannelTable().GetAt(chart)->nChannelId);
    }
}

TEST(QuonAxes, ADrawnLineSetsThePixelCountOfItsCurve)
{
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect({0, 0, 32, 8});
    // The size is given in bytes, 32 * 8 values of 4 bytes each, while SetPageData below counts
    // values.
    page->SetPageDataSize(32 * 8 * 4);
    page->SetPageData(std::make_unique<int32_t[]>(32 * 8), 32 * 8);
    page->SetCurvesToDisplay(2);
    // This reference belongs to the test and keeps the count above zero while the window takes and
    // gives back its own. The unique_ptr frees the page at the end.
    page->AddRef();
    {
        // The inner block destroys the window before the reference count is read, so the final
        // count of 1 shows that the window kept no reference.
        Graph graph;
        graph.Channels({7});
        auto change = std::make_unique<SRealTimeChannelInfo>();
        change->nChannelId = 7;
        // A second reference that travels with the change record. The test does not release it
        // itself.
        page->AddRef();
        change->pPage = page.get();
        graph.window->UpdatePageChange(std::move(change));
        graph.window->UpdateChannelData(7, 30, 4, 0, page.get());
        graph.window->UpdateChannelData(7, 5, 5, 1, page.get());
        const CChartCurveGroup* group = graph.window->GetChartAt(0)->GetYAxis(kLeft)->GetGroupAt(0);
        const auto pixels = [&](int curve) {
            return dynamic_cast<const CQuonPageCurveData*>(group->GetAtCurve(curve)->GetYData())->GetPixelCount();
        };
        // The updates take effect only once the event loop runs, which qWaitFor does while it
        // polls. Waiting for curve 1, the later of the two updates, means that curve 0 can be
        // checked without a wait of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pixels(1) == 5; }, 30000));
        EXPECT_EQ(pixels(0), 30);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

TEST(QuonAxes, TheAverageCurveTakesTheGlobalDefaultLookOfTheEntryAfterTheCurves)
{
    tagCurveAttribList& defaults = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    // The global goes back to its look however the test ends.
    struct SRestore {
        tagCurveAttribList& target;
        tagCurveAttribList kept;
        ~SRestore() { target = kept; }
    } restore{defaults, defaults};
    struct Case {
        COLORREF colour;
        int penWidth;
        int penStyle;
    };
    for (const Case& c : {Case{0x123456, 3, 2}, Case{0x00FF00, 1, 0}}) {
        SCOPED_TRACE(c.colour);
        // The channel has two curves, which use entries 0 and 1, so the average takes entry 2. The
        // entries are filled before Channels runs, because that call creates the curves with their
        // styles.
        defaults.sCurveAttrib[2].crColor = c.colour;
        defaults.sCurveAttrib[2].nPenWidth = c.penWidth;
        defaults.sCurveAttrib[2].nPenStyle = c.penStyle;
        defaults.sCurveAttrib[0].crColor = 0xABCDEF;   // the first curve's entry is not the average's
        Graph graph;
        graph.Channels({7});
        CChartCurveGroup* group = graph.window->GetChartAt(0)->GetYAxis(kLeft)->GetGroupAt(0);
        ASSERT_EQ(group->GetCurveSize(), 2);
        const CChartAverageCurve* average = group->GetAvgerageCurve();
        ASSERT_NE(average, nullptr);
        ASSERT_NE(average->GetStyle(), nullptr);
        EXPECT_EQ(average->GetStyle()->m_crLine, c.colour);
        EXPECT_FLOAT_EQ(average->GetStyle()->m_fLineWidth, static_cast<float>(c.penWidth));
        // The curve's line style is one higher than the pen style: pen style 2 gives 3, and 0
        // gives 1.
        EXPECT_EQ(average->GetStyle()->m_nLineStyle, c.penStyle + 1);
    }
}

TEST(QuonAxes, TheAverageCurveIsMadeHiddenOverEveryCurveAndAveragesARetraceFromItsEnd)
{
    constexpr int kWidth = 8;
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect({0, 0, kWidth, 8});
    page->SetXScale(0.5f);
    page->SetXOffset(2.0f);
    page->SetZScale(1.0f);
    page->SetPageDataSize(kWidth * 8 * 4);
    auto values = std::make_unique<int32_t[]>(kWidth * 8);
    for (int i = 0; i < kWidth * 8; ++i)
        values[static_cast<size_t>(i)] = (i / kWidth) * 1000 + i % kWidth;
    page->SetPageData(std::move(values), kWidth * 8);
    page->SetCurvesToDisplay(2);
    page->AddRef();
    {
        Graph graph;
        graph.Channels({7});
        CChartCurveGroup* group = graph.window->GetChartAt(0)->GetYAxis(kLeft)->GetGroupAt(0);
        CChartAverageCurve* average = group->GetAvgerageCurve();
        ASSERT_NE(average, nullptr);
        EXPECT_FALSE(average->GetVisible());
        // The average names the curves it covers by their index in the group, here both of them.
        EXPECT_EQ(average->GetSelection(), (std::vector<UINT>{0, 1}));

        auto change = std::make_unique<SRealTimeChannelInfo>();
        change->nChannelId = 7;
        page->AddRef();
        change->pPage = page.get();
        graph.window->UpdatePageChange(std::move(change));
        graph.window->UpdateChannelData(7, kWidth, 4, 0, page.get());
        graph.window->UpdateChannelData(7, kWidth, 5, 1, page.get());   // a retrace
        const auto data = [&](int curve) { return group->GetAtCurve(curve)->GetYData(); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dynamic_cast<const CQuonPageCurveData*>(data(1))->GetPixelCount() == kWidth; }, 30000));

        group->SetAvgerageCurveVisible(TRUE);
        ASSERT_EQ(data(0)->ProcessData(), 1);
        ASSERT_EQ(data(1)->ProcessData(), 1);
        CChartCurveData* mean = average->GetYData();
        ASSERT_NE(dynamic_cast<CQuonPageAverageCurveData*>(mean), nullptr);
        ASSERT_EQ(mean->ProcessData(), 1);
        ASSERT_EQ(mean->GetSize(), kWidth);
        // Point i pairs the same column of both lines, for example (4003 + 5003) / 2 = 4503 at
        // point 3. If the retrace were paired in its drawing order, every point would come to
        // 4503.5.
        for (int i = 0; i < kWidth; ++i)
            EXPECT_FLOAT_EQ(mean->GetData()[i], 4500.0f + static_cast<float>(i)) << "point " << i;
        float start = 0.0f;
        float end = 0.0f;
        float step = 0.0f;
        // The X range comes from the page's offset and scale. It starts at 2.0, and its end lies
        // one step past the last point: 2.0 + 8 * 0.5 = 6.0.
        average->GetUniformX(&start, &end, &step);
        EXPECT_FLOAT_EQ(start, 2.0f);
        EXPECT_FLOAT_EQ(end, 6.0f);
        EXPECT_FLOAT_EQ(step, 0.5f);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

TEST(QuonAxes, RenamedChannelsRecaptionTheirAxesAndUnknownIdsChangeNothing)
{
    Graph graph;
    graph.Channels({1, 2});
    std::vector<int> ids;
    EXPECT_EQ(graph.window->GetChannelSelection(ids), 2);
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));

    // strText2 is left empty on purpose: renaming must take over the label alone, and the axis has
    // to keep the unit "V".
    SRealTimeChannelInfo renamed;
    renamed.nChannelId = 1;
    renamed.strLabel = L"Height";
    SRealTimeChannelInfo unknown;
    unknown.nChannelId = 99;
    unknown.strLabel = L"Ghost";
    const SRealTimeChannelInfo* records[] = {&renamed, &unknown};
    graph.window->ChangeChannelName(records);

    std::wstring caption;
    std::wstring unit;
    const CChartAxisLabel* label = graph.window->GetChartAt(0)->GetYAxis(kLeft)->GetLabel();
    label->GetLabelText(&caption);
    label->GetUnitText(unit);
    EXPECT_EQ(caption, L"Height");
    EXPECT_EQ(unit, L"V") << "the unit stays";
    // Channel 2 keeps its caption, and id 99 neither renames a channel nor adds one to the table.
    EXPECT_EQ(graph.window->GetChannelTable().GetLabels(), (std::vector<std::wstring>{L"Height", L"Channel"}));
    EXPECT_EQ(graph.window->GetChannelTable().GetCount(), 2);
}

TEST(QuonAxes, AScanStartGivesEveryGroupItsCurvesAndEmptiesThem)
{
    Graph graph;
    graph.Channels({1, 2});
    graph.window->ChangeAxis(graph.Position(2), 0, kRight);
    const CGraphChart* chart = graph.window->GetChartAt(0);
    auto* first = dynamic_cast<CQuonPageCurveData*>(chart->GetYAxis(kLeft)->GetGroupAt(0)->GetAtCurve(0)->GetYData());
    ASSERT_NE(first, nullptr);
    // Gives one curve a non-zero count, so that the zero expected after the first scan start shows
    // a real reset. The pointer is not used after this, since a scan start may change the group's
    // curves.
    first->SetPixelCount(9);
    // From the two curves each group begins with, 5 makes the group grow, 1 makes it shrink and 3
    // makes it grow again.
    for (int curves : {5, 1, 3}) {
        SCOPED_TRACE(curves);
        graph.window->OnStartScan(curves);
        for (int type : {kLeft, kRight}) {
            const CChartCurveGroup* group = chart->GetYAxis(type)->GetGroupAt(0);
            ASSERT_EQ(group->GetCurveSize(), curves);
            for (int c = 0; c < curves; ++c) {
                const auto* data = dynamic_cast<const CQuonPageCurveData*>(group->GetAtCurve(c)->GetYData());
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(data->GetCurveIndex(), c);
                EXPECT_EQ(data->GetPixelCount(), 0);
            }
        }
    }
}

TEST(QuonAxes, AdoptedPagesGiveTheAxesTheirCaptions)
{
    // Both kinds of page are given the same X label and unit. The line page passes its own on to
    // the X axis, while the image page's axis reads "distance" in "m" whatever the page says.
    struct Case {
        const char* name;
        bool image;
        const wchar_t* xLabel;
        const wchar_t* xUnit;
    };
    const Case cases[] = {
        {"line page", false, L"Bias", L"V"},
        {"image page", true, L"distance", L"m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKyvPage> page;
        if (c.image) {
            auto image = std::make_unique<CImageDataPage>();
            image->SetPageRect({0, 0, 8, 8});
            page = std::move(image);
        } else {
            page = std::make_unique<CLineDataPage>();
            page->SetPageRect({0, 0, 8, 8});
        }
        page->SetPageDataSize(8 * 8 * 4);
        page->SetPageData(std::make_unique<int32_t[]>(64), 64);
        // The blanks around the texts are deliberate: axis captions come out trimmed, whereas
        // GetXLabel returns the page's text unchanged. The Y axis takes its caption from the Y
        // label but its unit from the Z units.
        page->SetXLabel(L"  Bias ");
        page->SetXUnits(L"V ");
        page->SetYLabel(L" Current  ");
        page->SetZUnits(L" A");
        page->AddRef();
        {
            Graph graph;
            graph.Channels({4});
            auto change = std::make_unique<SRealTimeChannelInfo>();
            change->nChannelId = 4;
            page->AddRef();
            change->pPage = page.get();
            graph.window->UpdatePageChange(std::move(change));
            graph.window->UpdateChannelData(4, 8, 0, 0, page.get());
            // The page reaches the channel's record only after events are processed, so the
            // captions are read once the record holds a page.
            ASSERT_TRUE(QTest::qWaitFor([&] { return graph.window->GetChannelTable().Find(4)->pPage != nullptr; }, 30000));
            const CGraphChart* chart = graph.window->GetChartAt(0);
            std::wstring text;
            std::wstring unit;
            chart->GetYAxis(kLeft)->GetLabel()->GetLabelText(&text);
            chart->GetYAxis(kLeft)->GetLabel()->GetUnitText(unit);
            EXPECT_EQ(text, L"Current");
            EXPECT_EQ(unit, L"A");
            chart->GetXAxis()->GetLabel()->GetLabelText(&text);
            chart->GetXAxis()->GetLabel()->GetUnitText(unit);
            EXPECT_EQ(text, c.xLabel);
            EXPECT_EQ(unit, c.xUnit);
            std::wstring first;
            EXPECT_TRUE(graph.window->GetXLabel(first, unit));
            EXPECT_EQ(first, L"  Bias ");
        }
        EXPECT_EQ(page->GetRefCount(), 1);
    }
}

}  // namespace quon_axes_test
