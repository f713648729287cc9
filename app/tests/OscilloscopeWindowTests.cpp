// The oscilloscope window as a person uses it: shown offscreen, fed from a thread, driven with the
// mouse, checked by what it shows; and its session record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/OscilloscopeFeed.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "zam/InputState.h"

using app_test::FeedFromThread;
using app_test::FloatSignal;
using app_test::Ramp;
using app_test::RunEventsUntil;

namespace {

// Checks pictures of oscilloscope windows, their pane menu, their cursor and the record that
// stores their settings. Show makes a window visible with its channels, Drawn waits until fed
// signals are taken in, and the pixel test compares a fed window with an empty one through
// PlotArea and CurveRow. RightClickPane opens the menu and lets a callback act on it, mostly
// through Choose. The session tests need no visible window: settings go through Written to XML
// text and through Read into another record. The Y-range dialog creator is shared by all windows
// and reset after each test.
constexpr QSize kSize{480, 360};
const QRgb kBack = qRgb(0xE6, 0xE6, 0xE6);   // COLORREF 0xE6E6E6

class OscilloscopeWindow : public testing::Test {
protected:
    // A window with the channels, shown at kSize.
    static void Show(COscilloscopeGraph& graph, const std::vector<SChannel>& channels)
    {
        ASSERT_TRUE(graph.Create());
        SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&channels), 0);
        graph.resize(kSize);
        graph.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    }

    // Looks at the first pane only; a test with two panes asks for the second one's queue itself.
    static bool Drawn(COscilloscopeGraph& graph)
    {
        return RunEventsUntil([&] { return graph.GetQueuedSignalCount(0) == 0 && graph.GetPendingUpdates() == 0; });
    }

    // What a person sees of the menu the pane gives a right click; act runs while it is open.
    struct SMenuSeen {
        // The three lists run in step: one index is one menu entry.
        std::vector<QString> texts;
        std::vector<bool> enabled;
        std::vector<bool> checked;
    };
    // The menu is handled from a timer, which also fires if the click does not return before the
    // menu has closed. act has to get the menu closed, by a choice or by close(), or the wait at
    // the end fails. A reference to act is enough because the timer ends with this function.
    static SMenuSeen RightClickPane(COscilloscopeGraph& graph, QPoint at, const std::function<void(QMenu&)>& act)
    {
        auto seen = std::make_shared<SMenuSeen>();
        auto opened = std::make_shared<bool>(false);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [seen, opened, &act] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The timer keeps firing while the menu is open, even within act if that runs events.
            // The flag is therefore set before act is called, and act runs once.
            if (menu == nullptr || *opened)
                return;
            *opened = true;
            // Recorded before act, since a choice changes the checks.
            for (QAction* action : menu->actions()) {
                seen->texts.push_back(action->text());
                seen->enabled.push_back(action->isEnabled());
                seen->checked.push_back(action->isChecked());
            }
            act(*menu);
        });
        poll.start(5);
        QTest::mouseClick(&graph, Qt::RightButton, {}, at);
        EXPECT_TRUE(RunEventsUntil([&] { return *opened && QApplication::activePopupWidget() == nullptr; }))
            << "the pane's menu opened and closed";
        return *seen;
    }

    static void Choose(QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
        // Without this the menu would stay open and RightClickPane would wait for its end in vain.
        menu.close();
    }

    // The creator is static and outlives the test, while the one registered below captures the
    // test's locals by reference. Left in place it would also enable the menu entry that another
    // test expects disabled.
    void TearDown() override { COscilloscopeGraph::SetYRangeDialogCreator(nullptr); }
};

// The plot: the bounding box of the white pixels.
QRect PlotArea(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores; it stays null in a picture without white,
    // and the size checks then fail.
    QRect plot;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                plot |= QRect(x, y, 1, 1);
    return plot;
}

// The mean row of the column's pixels inside the plot's frame that the curve changed from the
// picture without it; -1 for none.
double CurveRow(const QImage& fed, const QImage& bare, const QRect& plot, int x)
{
    double sum = 0.0;
    int n = 0;
    // Two pixels are left out at each end to keep the plot's frame out of the mean. Changed pixels
    // in rows 100, 101 and 102 give 101, so a thick or smoothed line counts as one position.
    for (int y = plot.top() + 2; y <= plot.bottom() - 2; ++y)
        if (fed.pixel(x, y) != bare.pixel(x, y)) {
            sum += y;
            ++n;
        }
    return n > 0 ? sum / n : -1.0;
}

TEST_F(OscilloscopeWindow, ARampRisesFromLeftToRightAcrossThePlot)
{
    // Two windows alike but for the signal; the same fixed Y range gives both the same axes.
    COscilloscopeGraph graph;
    COscilloscopeGraph empty;
    for (COscilloscopeGraph* window : {&graph, &empty}) {
        Show(*window, {{1, L"Ramp", L"V"}});
        window->SetTimeRange(1.0);   // the ramp's duration: 100 samples at 100 per second
        window->GetTracel().SetYRange(0, 0.0, 100.0);
    }
    FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 100), 100.0f, L"Ramp", L"V"), 1}});
    ASSERT_TRUE(Drawn(graph));
    // Nothing is fed to this window, so no signal causes an update; one is run by hand before the
    // two are compared.
    empty.OnUpdateDisplay(0);
    const QImage shown = graph.grab().toImage();
    const QImage bare = empty.grab().toImage();
    SaveTestShot(graph, "oscilloscope-ramp");
    SaveTestShot(empty, "oscilloscope-empty");
    EXPECT_EQ(shown.pixel(2, 2), kBack) << "the window's back colour";
    const QRect plot = PlotArea(shown);
    // CurveRow compares pixel by pixel, so a plot at another place would pass for a curve.
    ASSERT_EQ(plot, PlotArea(bare));
    ASSERT_GT(plot.width(), shown.width() / 2);
    ASSERT_GT(plot.height(), shown.height() / 2);

    // The curve's row in every column of the plot it is drawn in: from the Y axis to the right
    // end, without a gap.
    std::vector<int> columns;
    std::vector<double> rows;
    for (int x = plot.left() + 2; x <= plot.right() - 2; ++x)
        if (const double row = CurveRow(shown, bare, plot, x); row >= 0.0) {
            columns.push_back(x);
            rows.push_back(row);
        }
    ASSERT_GT(columns.size(), size_t(plot.width() * 3 / 4)) << "the curve spans the time axis";
    // Columns are gathered in rising order, so first and last enclose exactly their number unless
    // one is skipped: 10, 11, 13 span four but are three.
    EXPECT_EQ(columns.back() - columns.front() + 1, int(columns.size())) << "the curve has no gap";
    EXPECT_GT(columns.back(), plot.right() - 10) << "the time range ends with the ramp";
    // Rows count downwards, so a climbing curve ends at a smaller row than it starts.
    EXPECT_GT(rows.front() - rows.back(), plot.height() * 0.7) << "the curve climbs the plot's height";
    // One row of slack allows for rounding in the mean; a larger step towards higher rows is a
    // fall.
    int falls = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] > rows[i - 1] + 1.0)
            ++falls;
    EXPECT_EQ(falls, 0) << "the curve comes down nowhere";
}

TEST_F(OscilloscopeWindow, ThePaneMenuTogglesItsChecksAndSetYNeedsTheDialog)
{
    COscilloscopeGraph graph;
    Show(graph, {{1, L"A", L"V"}});
    const QPoint centre(kSize.width() / 2, kSize.height() / 2);
    // Read rather than assumed, so that the checks below hold for either default.
    const int autoBefore = graph.GetTracel().GetYAutoScale(0);

    SMenuSeen first = RightClickPane(graph, centre, [](QMenu& menu) {
        SaveTestShot(menu, "oscilloscope-pane-menu");
        Choose(menu, "Logarithmic Y");
    });
    ASSERT_EQ(first.texts, (std::vector<QString>{"Auto Scale Y", "Logarithmic Y", "Set Y Min Max..."}));
    // Taken before the click on the logarithmic entry, which is why that one is still unchecked
    // here and checked in the second round.
    EXPECT_EQ(first.checked, (std::vector<bool>{autoBefore != 0, false, false}));
    EXPECT_EQ(first.enabled, (std::vector<bool>{true, true, false})) << "no Y-range dialog is registered";
    EXPECT_EQ(graph.GetTracel().GetYLogarthmic(0), 1);

    SMenuSeen second = RightClickPane(graph, centre, [](QMenu& menu) { Choose(menu, "Auto Scale Y"); });
    EXPECT_EQ(second.checked, (std::vector<bool>{autoBefore != 0, true, false}));
    EXPECT_EQ(graph.GetTracel().GetYAutoScale(0), autoBefore ? 0 : 1);

    SMenuSeen third = RightClickPane(graph, centre, [](QMenu& menu) { menu.close(); });
    EXPECT_EQ(third.checked, (std::vector<bool>{autoBefore == 0, true, false}));
    EXPECT_EQ(graph.GetTracel().GetYLogarthmic(0), 1) << "closing the menu changes nothing";
}

// Stands for the channel displays' Y-range dialog.
struct SDialogCalls {
    int made = 0;
    std::vector<int> panes;
    int shown = 0;
};
// The creator gives the dialog away to the window, so the calls are kept in a struct that belongs
// to the test and has to outlive the dialog.
class CRecordingYRangeDialog : public IYRangeDialog {
public:
    explicit CRecordingYRangeDialog(SDialogCalls& calls) : m_calls(calls) {}
    void SetPane(int pane) override { m_calls.panes.push_back(pane); }
    // Returns at once with the running count, so no modal loop holds up the test.
    int DoModal() override { return ++m_calls.shown; }

private:
    SDialogCalls& m_calls;
};

TEST_F(OscilloscopeWindow, SetYMinMaxOpensTheRegisteredDialogForThePaneMadeOnce)
{
    SDialogCalls calls;
    COscilloscopeGraph* made = nullptr;
    COscilloscopeGraph::SetYRangeDialogCreator([&](COscilloscopeGraph& window) {
        ++calls.made;
        made = &window;
        return std::make_unique<CRecordingYRangeDialog>(calls);
    });
    COscilloscopeGraph graph;
    Show(graph, {{1, L"A", L"V"}, {2, L"B", L"V"}});
    FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 50), 25.0f, L"Up", L"V"), 1},
                           {FloatSignal(0, Ramp(-50, 50), 25.0f, L"Down", L"A"), 2}});
    ASSERT_TRUE(RunEventsUntil([&] { return graph.GetQueuedSignalCount(1) == 0 && graph.GetPendingUpdates() == 0; }));
    SaveTestShot(graph, "oscilloscope-two-panes");
    // The lower pane lies in the lower half of the window.
    const QPoint lower(kSize.width() / 2, kSize.height() * 3 / 4);
    // The point lies at 270 of 360 pixels, in the second pane, which has index 1. The second round
    // has to reuse the dialog, yet give it the pane again.
    for (int round = 0; round < 2; ++round) {
        SMenuSeen seen = RightClickPane(graph, lower, [](QMenu& menu) { Choose(menu, "Set Y Min Max..."); });
        ASSERT_EQ(seen.enabled.size(), 3u);
        EXPECT_TRUE(seen.enabled[2]);
    }
    EXPECT_EQ(calls.made, 1) << "made on first use";
    EXPECT_EQ(made, &graph);
    EXPECT_EQ(calls.panes, (std::vector<int>{1, 1}));
    EXPECT_EQ(calls.shown, 2);
}

TEST_F(OscilloscopeWindow, TheCursorFollowsTheInputToolAndThePress)
{
    COscilloscopeGraph graph;
    Show(graph, {{1, L"A", L"V"}});
    const QPoint centre(kSize.width() / 2, kSize.height() / 2);
    struct Case {
        int mode;
        Qt::CursorShape hover;
        Qt::CursorShape pressed;
    };
    const Case cases[] = {
        {2, Qt::BitmapCursor, Qt::BitmapCursor},   {6, Qt::BitmapCursor, Qt::BitmapCursor},
        {3, Qt::OpenHandCursor, Qt::ClosedHandCursor}, {7, Qt::OpenHandCursor, Qt::ClosedHandCursor},
        {1, Qt::ArrowCursor, Qt::ArrowCursor},
    };
    // Each mode shifts the point by three pixels times its number: 6, 18, 9, 21 and 3. No case
    // starts where the one before left the mouse, so every move is a real one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_GE(graph.GetTracel().SetInputToolMode(c.mode), 0);
        // A move to a new place: the mouse is over the plot with this tool.
        QTest::mouseMove(&graph, centre + QPoint(c.mode * 3, 0));
        EXPECT_EQ(graph.cursor().shape(), c.hover);
        QTest::mousePress(&graph, Qt::LeftButton, {}, centre + QPoint(c.mode * 3, 0));
        EXPECT_EQ(graph.cursor().shape(), c.pressed);
        // The press captures the mouse, so that a drag leaving the window still reaches it; the
        // release has to give it back.
        EXPECT_TRUE(graph.HasCapture());
        QTest::mouseRelease(&graph, Qt::LeftButton, {}, centre + QPoint(c.mode * 3, 0));
        EXPECT_FALSE(graph.HasCapture());
        EXPECT_EQ(graph.cursor().shape(), c.hover);
    }
}

std::wstring Written(CKzoChartWndSession& session)
{
    CTXmlWriter writer(1, 0, false);
    session.WriteXml(writer);
    return writer.GetXml();
}

// The session element of the text read into a new record.
void Read(std::wstring text, CKzoChartWndSession& session)
{
    CTXmlReader reader;
    // Open gets a pointer into writable text; the copy taken by value stays alive until the record
    // is read.
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    session.ReadXml(reader);
}

TEST_F(OscilloscopeWindow, TheSessionKeepsTheTimeRangeAndEveryPanesYAxis)
{
    COscilloscopeGraph graph;
    ASSERT_TRUE(graph.Create());
    const std::vector<SChannel> three = {{1, L"A", L"V"}, {2, L"B", L"V"}, {3, L"C", L"V"}};
    graph.OnChannelChange(&three);
    graph.SetTimeRange(0.5);
    CTracel& tracel = graph.GetTracel();
    // Every pane gets a different mix, so that settings given to the wrong pane would show. The
    // range is set before auto scale, as setting a range could turn auto scale off.
    tracel.SetYRange(0, -2.0, 3.0);
    tracel.SetYAutoScale(0, 1);
    tracel.SetYRange(1, 1.0, 1000.0);
    tracel.SetYLogarthmic(1, 1);
    tracel.SetYRange(2, -5.0, 5.0);

    CKzoChartWndSession session;
    graph.GetSession(session);
    const std::wstring xml = Written(session);
    EXPECT_NE(xml.find(L"TimeRange=\"0.5\""), std::wstring::npos) << std::string(xml.begin(), xml.end());
    size_t infos = 0;
    for (size_t at = xml.find(L"<ChartInfo"); at != std::wstring::npos; at = xml.find(L"<ChartInfo", at + 1))
        ++infos;
    EXPECT_EQ(infos, 3u);
    EXPECT_LT(xml.find(L"TimeRange"), xml.find(L"<ChartInfo"));

    // Into a window of two panes: those two take their settings, the third record is left over.
    CKzoChartWndSession back;
    Read(xml, back);
    EXPECT_EQ(back.m_dTimeRange, 0.5);
    // All three are read; it is SetSession that stops at the panes the window has.
    ASSERT_EQ(back.GetChartInfoCount(), 3);
    COscilloscopeGraph other;
    ASSERT_TRUE(other.Create());
    const std::vector<SChannel> two = {{4, L"D", L"V"}, {5, L"E", L"V"}};
    other.OnChannelChange(&two);
    other.SetSession(back);
    EXPECT_EQ(other.GetTimeRange(), 0.5);
    const CTracel& applied = other.GetTracel();
    EXPECT_EQ(applied.GetYAutoScale(0), 1) << "a stored auto-scale survives the stored range";
    EXPECT_EQ(applied.GetYLogarthmic(0), 0);
    EXPECT_EQ(applied.GetYAutoScale(1), 0);
    EXPECT_EQ(applied.GetYLogarthmic(1), 1);
    double min = 0.0;
    double max = 0.0;
    applied.GetYRange(1, min, max);
    EXPECT_EQ(min, 1.0);
    EXPECT_EQ(max, 1000.0);
    EXPECT_EQ(applied.GetPaneCount(), 2);
}

TEST_F(OscilloscopeWindow, ARecordWithoutTimeRangeOrWithUnreadableNumbersChangesOnlyWhatItHolds)
{
    CKzoChartWndSession bare;
    Read(L"<Tracel><ChartInfo YMin=\"nan\" YMax=\"4\" YLog=\"TRUE\" YAuto=\"FALSE\"/></Tracel>", bare);
    EXPECT_EQ(bare.m_dTimeRange, 0.0) << "no attribute reads as 0";

    COscilloscopeGraph graph;
    ASSERT_TRUE(graph.Create());
    // Known limits to start from: the record offers nan and 4, and the 4 must not be taken alone
    // either.
    graph.GetTracel().SetYRange(0, -1.0, 1.0);
    graph.SetSession(bare);
    EXPECT_EQ(graph.GetTimeRange(), 0.0);
    double min = 0.0;
    double max = 0.0;
    graph.GetTracel().GetYRange(0, min, max);
    EXPECT_EQ(min, -1.0) << "a range that is not a number is not taken";
    EXPECT_EQ(max, 1.0);
    // The record is not refused as a whole: its logarithmic flag is applied even though its range
    // is not.
    EXPECT_EQ(graph.GetTracel().GetYLogarthmic(0), 1);

    CKzoChartWndSession negative;
    Read(L"<Tracel TimeRange=\"-3\"/>", negative);
    // Set to 2.0 first, so that keeping the old value can be told from a fall back to 0.
    graph.SetTimeRange(2.0);
    graph.SetSession(negative);
    EXPECT_EQ(graph.GetTimeRange(), 2.0) << "a negative time range keeps the old one";
}

}  // namespace
