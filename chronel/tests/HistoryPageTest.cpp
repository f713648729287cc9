// A zoomed stretch handed back as pages: the zoom selector dragged with the mouse, "Show Page",
// and the facade's windows after the caller has gone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QTest>

#include "chronel/ChronelControl.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/HistoryView.h"
#include "chronel/tests/ChronelTestSupport.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

using namespace chronel_test;

// The zoom selector is the chart's current graph tool. The cast gives null when a tool of another
// kind is in its place.
NChart::CZoomSelectorTool& Selector(Chronel::HistoryForm& form)
{
    auto* selector = dynamic_cast<NChart::CZoomSelectorTool*>(Chart(form).GetTools()->GetGraphTool());
    EXPECT_NE(selector, nullptr);
    return *selector;
}

// Drags the zoom selector's end line to the time (seconds), as a person does.
void DragSelectorEndTo(Chronel::HistoryForm& form, double seconds)
{
    PaintGraph(form);   // the layout the mouse meets
    CHistoryGraphInterface& chart = Chart(form);
    // The time range belongs to the graph and not to a pane, so the first pane serves for the drag
    // whichever signals are checked.
    const RECT rect = chart.GetGraph()->GetPaneAt(0)->GetChartRect();
    const NChart::SDataRange& range = chart.GetGraph()->GetXDataRange();
    double start = 0.0;
    double end = 0.0;
    // The press has to land on the end line where it stands now, so its position is asked for and
    // not assumed to be 0.3 s.
    Selector(form).GetZoomSelectorRange(start, end);
    const auto toX = [&](double value) {
        // Maps nanoseconds to a pixel column. With a left edge of 100, a width of 1000 and a range
        // of 0 to 1e9, the time 0.5e9 gives column 600. Rounding to whole pixels is why a dragged
        // time is only met approximately.
        return int(std::lround(rect.left + (value - range.min) / (range.max - range.min) * (rect.right - rect.left)));
    };
    const int y = (rect.top + rect.bottom) / 2;
    Chronel::HistoryGraphControl* control = form.GetControl()->GetView()->GetGraphControl();
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(toX(end), y));
    QTest::mouseMove(control, QPoint(toX(seconds * 1e9), y));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(toX(seconds * 1e9), y));
}

// The caller is not a member here, because the tests differ in it: some keep the pages, one lets
// the caller go early and one passes none.
class HistoryPages : public ::testing::Test {
protected:
    void TearDown() override { CloseAllForms(); }

    Chronel::HistoryForm& Open(IHistory* caller)
    {
        m_facade.ShowHistory(m_fixture.Folder(), caller);
        const std::vector<Chronel::HistoryForm*> forms = OpenForms();
        if (forms.empty())
            throw std::runtime_error("no window");
        return *forms.back();
    }

    CHistoryFixture m_fixture;
    CHistory m_facade;
};

TEST_F(HistoryPages, AStretchInsideOneBlockComesBackAsOnePageOfItsSamples)
{
    CRecordingHistory caller;
    Chronel::HistoryForm& form = Open(&caller);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    DragSelectorEndTo(form, 0.5);
    double start = 0.0;
    double end = 0.0;
    Selector(form).GetZoomSelectorRange(start, end);
    ASSERT_NEAR(end, 0.5e9, 2e6);   // within a pixel
    EXPECT_NEAR(form.findChild<QWidget*>("Zoom End")->property("value").toDouble(), end / 1e9, 1e-9);

    ClickTool(form, "Show Page");
    ASSERT_EQ(caller.calls, 1);
    ASSERT_EQ(caller.pages.size(), 1u);
    const CKyvPage& page = *caller.pages.front();
    // The selector counts nanoseconds and the recording ticks of 10 ns, hence the division by 10.
    // From 0.1 s to 0.5 s that is 10,000,000 to 50,000,000 ticks, or 400 samples beginning with
    // number 100. The ramp ends at 0.6 s, so the stretch stays within one block.
    const ULONGLONG t0 = ULONGLONG(start / 10);
    const ULONGLONG t1 = ULONGLONG(end / 10);
    const int32_t first = RampSampleAt(t0);
    const int count = int(page.GetPageDataHeld());
    EXPECT_NEAR(count, double(t1 - t0) / kTicksPerSample, 1.0);
    ASSERT_NE(page.GetPageData(), nullptr);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(page.GetPageData()[i], first + i) << i;
    // The page holds the raw integers, as the loop has shown, and carries the gain of 0.5
    // separately as its scale.
    EXPECT_EQ(page.m_sPage.fZScale, kRampGain);
    EXPECT_EQ(page.m_sPage.strYLabel, L"Ramp");
}

TEST_F(HistoryPages, TheZoomFieldsMoveTheSelector)
{
    CRecordingHistory caller;
    Chronel::HistoryForm& form = Open(&caller);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    TypeInto(*form.findChild<QWidget*>("Zoom End"), QStringLiteral("0.45"));
    TypeInto(*form.findChild<QWidget*>("Zoom Start"), QStringLiteral("-1"));   // refused
    double start = 0.0;
    double end = 0.0;
    Selector(form).GetZoomSelectorRange(start, end);
    EXPECT_NEAR(start, 0.1e9, 1.0);
    EXPECT_NEAR(end, 0.45e9, 1.0);
    EXPECT_NEAR(form.findChild<QWidget*>("Zoom Start")->property("value").toDouble(), 0.1, 1e-9);
    ClickTool(form, "Show Page");
    ASSERT_EQ(caller.pages.size(), 1u);
    // From 0.1 s to 0.45 s at 1000 samples a second makes 350 samples. The refused start of -1 has
    // left the old one in force, so the first is sample 100.
    EXPECT_EQ(caller.pages.front()->GetPageDataHeld(), 350u);
    EXPECT_EQ(caller.pages.front()->GetPageData()[0], RampSampleAt(10'000'000));
}

TEST_F(HistoryPages, AStretchOverThePauseGivesNoPageForThatPane)
{
    CRecordingHistory caller;
    Chronel::HistoryForm& form = Open(&caller);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    DragSelectorEndTo(form, 0.9);
    // No page at all: the caller is not called.
    ClickTool(form, "Show Page");
    // The stretch from 0.1 s to 0.9 s covers the pause between 0.6 s and 0.8 s. An empty list is
    // not handed over: the callback is left out altogether.
    EXPECT_EQ(caller.calls, 0);

    // A signal recorded without a pause still gives its page.
    ToggleNode(form, FindNode(form, "Adc", "Aux"));
    ClickTool(form, "Show Page");
    ASSERT_EQ(caller.calls, 1);
    // The ramp is still checked and still crosses the pause, so it adds no page and does not hold
    // back the one of Aux.
    ASSERT_EQ(caller.pages.size(), 1u);
    EXPECT_EQ(caller.pages.front()->m_sPage.strYLabel, L"Aux");
}

TEST_F(HistoryPages, BothWindowsOfAFacadeForgetTheCallerAndKeepWorkingAfterItIsGone)
{
    auto caller = std::make_unique<CRecordingHistory>();
    m_facade.ShowHistory(m_fixture.Folder(), caller.get());
    m_facade.ShowHistory(m_fixture.Folder(), caller.get());
    const std::vector<Chronel::HistoryForm*> forms = OpenForms();
    ASSERT_EQ(forms.size(), 2u);
    for (Chronel::HistoryForm* form : forms)
        ToggleNode(*form, FindNode(*form, "Adc", "Aux"));
    ClickTool(*forms[0], "Show Page");
    EXPECT_EQ(caller->calls, 1);

    // One call has to reach both windows. Aux would still give a page in each, so the unchanged
    // count below shows that the pointer was dropped.
    m_facade.ResetInterfacePtr();
    for (Chronel::HistoryForm* form : forms)
        ClickTool(*form, "Show Page");
    EXPECT_EQ(caller->calls, 1);
    // From here on a window that still used the pointer would touch a destroyed object.
    caller.reset();
    for (Chronel::HistoryForm* form : forms) {
        ClickTool(*form, "Show Page");
        ToggleNode(*form, FindNode(*form, "Adc", "Ramp"));
        // Three panes: the notifications, Aux and the ramp just checked.
        EXPECT_EQ(Chart(*form).GetPaneCount(), 3);
        EXPECT_FALSE(PaintGraph(*form).isNull());
    }
    // A copy of the facade reaches the same windows.
    CHistory copy(m_facade);
    copy.ResetInterfacePtr();
}

TEST_F(HistoryPages, AWindowOpenedWithoutACallerHandsNothingBack)
{
    Chronel::HistoryForm& form = Open(nullptr);
    ToggleNode(form, FindNode(form, "Adc", "Aux"));
    ClickTool(form, "Show Page");
    EXPECT_EQ(Chart(form).ShowPage(), 0);
}

TEST(HistoryCallback, TheDefaultReceiverFreesThePages)
{
    struct SDefault : IHistory {
    } receiver;
    // The receiver of the pages owns them. The base class deletes them, while an override has to
    // take them over, as the recording caller does with its unique pointers.
    std::list<CKyvPage*> pages{new CLineDataPage, new CLineDataPage};
    EXPECT_EQ(receiver.OnOpenZommPage(pages), 0);   // the sanitizer sees no leak
    receiver.OnZoomSelectorRangeChange(0.0, 1.0);
}

}  // namespace
