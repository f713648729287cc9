/*
 * Checks a chart frame as a live Qt window and then checks that its state survives a trip through
 * XML. Tests build the frame, run OnCreate before anything else is asked of it, and read the
 * results from the child, the chart window and the status bar. Updates sent from a worker thread
 * take effect only once the main thread's event loop runs, so those tests join the worker first
 * and then wait. The session tests take a record from one frame, turn it into XML and back, and
 * hand it to a second frame whose channels are already set, since a restored axis finds its
 * channel by ID.
 */
#include "orvane/realtime/RealtimeGraphMainFrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/graphframe/CurveAttribPropertySheet.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/realtime/QuonChartParts.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace realtime_graph_frame_test {

// Owns one created and shown frame for the length of a test. References taken from it, such as the
// one from child(), are good only while this object lives.
struct ShownFrame {
    ShownFrame()
    {
        frame = std::make_unique<CRealtimeGraphMainFrm>();
        // A non-fatal check is needed here, because the fatal ASSERT macros of GoogleTest return
        // from the function and cannot be used in a constructor.
        EXPECT_EQ(frame->OnCreate(), 0);
        frame->show();
        // Showing a window leaves events in the queue. Handling them now lets sizes and visibility
        // settle before a test reads them.
        QCoreApplication::processEvents();
    }
    CRealTimeGraphMDIChildFrm& child() const { return *frame->GetChildFrame(); }
    std::unique_ptr<CRealtimeGraphMainFrm> frame;
};

TEST(RealtimeGraphFrame, TheFrameIsAtLeastItsMinimumSizeAndTheChildFillsIt)
{
    ShownFrame shown;
    CRealtimeGraphMainFrm& frame = *shown.frame;
    EXPECT_GE(frame.width(), 600);
    EXPECT_GE(frame.height(), 500);
    EXPECT_EQ(frame.minimumWidth(), 475);
    EXPECT_EQ(frame.minimumHeight(), 315);
    // The extra size is added to the base minimum rather than replacing it: 475 + 20 gives 495 and
    // 315 + 30 gives 345.
    frame.SetExtraMinSize(20, 30);
    EXPECT_EQ(frame.minimumWidth(), 495);
    EXPECT_EQ(frame.minimumHeight(), 345);
    ASSERT_NE(frame.GetChildFrame(), nullptr);
    EXPECT_TRUE(shown.child().isMaximized());
    EXPECT_NE(frame.GetGraphWnd(), nullptr);
    EXPECT_EQ(shown.child().GetFrameMinWidth(), 675);
    EXPECT_TRUE(shown.child().IsRealTimeGraph());
    EXPECT_FALSE(shown.child().IsNeedCloseWindowWarning());
    EXPECT_EQ(shown.child().GetGraphType(), 0);
}

TEST(RealtimeGraphFrame, ClosingHidesAndCtrlF4DoesNothing)
{
    ShownFrame shown;
    CRealTimeGraphMDIChildFrm& child = shown.child();

    // The key goes straight to the child, and the queue is run afterwards so that a close posted
    // by the key would have happened before visibility is checked.
    QTest::keyClick(&child, Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(child.isVisible()) << "Ctrl+F4 is swallowed";

    EXPECT_FALSE(child.close()) << "the system menu's close only hides the child";
    EXPECT_FALSE(child.isVisible());
    // A refused close must leave the child in the MDI area's list, so that it can be shown again
    // instead of being created anew.
    EXPECT_EQ(shown.frame->GetMDIClient()->subWindowList().size(), 1);

    EXPECT_FALSE(shown.frame->close()) << "the close box only hides the frame";
    EXPECT_FALSE(shown.frame->isVisible());
    shown.frame->show();
    // With hiding turned off, the same close() call is accepted. The frame is shown again first so
    // that both attempts start from a visible window.
    shown.frame->SetHideOnClose(FALSE);
    EXPECT_TRUE(shown.frame->close());
}

TEST(RealtimeGraphFrame, NotifiersAreKeptOnlyFromFive)
{
    ShownFrame shown;
    CRealTimeGraphMDIChildFrm& child = shown.child();
    // Each argument is judged on its own. Here 3 is dropped while 7 is kept, and in the next call
    // 5 is kept while 4 leaves the earlier 7 in place.
    child.SetRealTimeNotifier(3, 7);
    EXPECT_EQ(child.GetRealTimeNotifier(), 0);
    EXPECT_EQ(child.GetSecondNotifier(), 7);
    child.SetRealTimeNotifier(5, 4);
    EXPECT_EQ(child.GetRealTimeNotifier(), 5);
    EXPECT_EQ(child.GetSecondNotifier(), 7);

    child.SetTipMoveNotifier(6);
    // Unlike the small values, zero is let through for this notifier, which gives callers a way to
    // clear it.
    child.SetTipMoveNotifier(3);
    EXPECT_EQ(child.GetTipMoveNotifier(), 6) << "3 is ignored";
    child.SetTipMoveNotifier(0);
    EXPECT_EQ(child.GetTipMoveNotifier(), 0) << "0 is taken";
}

TEST(RealtimeGraphFrame, StatusPanesShowNotificationsAndTheNewestLine)
{
    ShownFrame shown;
    CRealTimeGraphMDIChildFrm& child = shown.child();
    EXPECT_EQ(child.GetPaneText(3), L"Line Number");

    // The kinds and panes are crossed: kind 1 writes to pane 2 and kind 2 to pane 1. Kinds 0 and 3
    // must leave both panes blank.
    struct Case {
        int kind;
        int pane;   // -1: none changes
    };
    for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{0, -1}, Case{3, -1}}) {
        SCOPED_TRACE(c.kind);
        // Both panes are blanked for each case, so text left by the case before cannot pass for a
        // new note.
        child.SetPaneText(1, L"");
        child.SetPaneText(2, L"");
        child.SetStatusPaneNotifications(L"note", c.kind);
        for (int pane : {1, 2})
            EXPECT_EQ(child.GetPaneText(pane), pane == c.pane ? L"note" : L"");
    }

    child.SetStatusbarLineNumber(L"Line", 12);
    EXPECT_EQ(child.GetPaneText(3), L"Line 12");
    // A negative number means there is no line to show, so the label stands alone without a number
    // after it.
    child.SetStatusbarLineNumber(L"Idle", -1);
    EXPECT_EQ(child.GetPaneText(3), L"Idle");

    // This sets the label and a base that is added to later line indexes. No line has arrived yet,
    // so the pane shows the bare label.
    child.SetStatusPaneLineNumberParams(L"Row", 100);
    EXPECT_EQ(child.GetPaneText(3), L"Row");
    // The last index sent is 49, and with the base of 100 the pane must end at 149. Intermediate
    // values may be skipped, as only the newest line is checked.
    std::jthread worker([&] {
        for (int line = 0; line < 50; ++line)
            shown.frame->UpdateChannelData(0x33, 1, line, 0, nullptr);
    });
    // The main thread is blocked here, so the worker's calls must return without waiting for it. A
    // call that needed the main thread's event loop would hang the test.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.GetPaneText(3) == L"Row 149"; }, 30000))
        << std::string(child.GetPaneText(3).begin(), child.GetPaneText(3).end());
}

TEST(RealtimeGraphFrame, AChannelSetGivenToTheFrameFromAWorkerShowsAfterTheEventLoopRuns)
{
    ShownFrame shown;
    // The record is owned outside the worker and outlives the wait below, while the pointer array
    // lives on the worker's stack and is gone once the thread ends.
    auto record = std::make_unique<SRealTimeChannelInfo>();
    record->nChannelId = 0x42;
    record->strLabel = L"Phase";
    record->nSignalKind = 488;
    std::jthread worker([&] {
        const SRealTimeChannelInfo* set[] = {record.get()};
        shown.frame->UpdateChannelInfo(set);
    });
    worker.join();
    CRealTimeGraphWnd& window = *shown.frame->GetGraphWnd();
    // The worker has finished but the event loop has not run since, so the table must still be
    // empty. This shows that the update is deferred and does not touch the window from the worker.
    EXPECT_EQ(window.GetChannelTable().GetCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.GetChannelTable().GetCount() == 1; }, 30000));
    EXPECT_EQ(window.GetPhaseChannelIndex(), 0);
    EXPECT_EQ(window.IsPhaseChannel(0), 1);
}

// A derived chart frame: its own title, and a child that records its persistence calls.
struct RecordingChild : CRealTimeGraphMDIChildFrm {
    // The vector is borrowed and must outlive the child, because the child still writes to it
    // while the frame is being torn down.
    explicit RecordingChild(std::vector<int>* calls) : m_calls(calls) {}
    void UpdatePersistanceInfo(int flag) override { m_calls->push_back(flag); }
    std::vector<int>* m_calls;
};

// Both overrides are reached through virtual calls made after construction. A base constructor
// could not reach them, and m_calls would not be set yet, so the child has to be created in
// OnCreate.
struct SweepFrame : CRealtimeGraphMainFrm {
    explicit SweepFrame(std::vector<int>* calls) : m_calls(calls) {}
    std::wstring GetGraphTitleText() const override { return L"Sweep"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new RecordingChild(m_calls); }
    std::vector<int>* m_calls;
};

TEST(RealtimeGraphFrame, TheChildShowsItsPanesTitleAndCountsInItsBars)
{
    ShownFrame shown;
    CRealTimeGraphMDIChildFrm& child = shown.child();
    CCustomStatusBar* bar = child.GetStatusbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPaneCount(), 4);
    EXPECT_EQ(bar->GetPaneText(1), L"Procedure");
    EXPECT_EQ(bar->GetPaneText(2), L"Scan");

    // Kind 2 goes to pane 1 and the line number to pane 3, so pane 2 keeps its initial text
    // through the idle update.
    child.SetStatusPaneNotifications(L"Approaching the surface", 2);
    child.SetStatusbarLineNumber(L"Line", 1024);
    // The frame's idle update must keep what was set, not blank it.
    child.OnIdleUpdate();
    EXPECT_EQ(bar->GetPaneText(1), L"Approaching the surface");
    EXPECT_EQ(bar->GetPaneText(3), L"Line 1024");
    // Each pane is wide enough for what it shows: nothing is cut to "…".
    for (int pane = 1; pane < 4; ++pane) {
        const QString text = QString::fromStdWString(bar->GetPaneText(pane));
        // The width is measured with the bar's own font and rounded up, since a fractional advance
        // cut down to whole pixels could still clip the last character.
        EXPECT_GE(bar->GetPaneSize(pane), std::ceil(QFontMetricsF(bar->font()).horizontalAdvance(text)))
            << text.toStdString();
    }
    SaveTestShot(*shown.frame, "rt-frame-panes");

    EXPECT_EQ(shown.frame->GetGraphWnd()->GetTitleText(), L"XY Graph");
    ASSERT_NE(child.GetCountEdit(), nullptr);
    EXPECT_EQ(child.GetCountEdit()->text(), QStringLiteral("2"));
    ASSERT_NE(child.GetStartEdit(), nullptr);
    EXPECT_FALSE(child.GetStartEdit()->isEnabled());

    // One call has to change both the title inside the chart window and the caption of the frame.
    shown.frame->SetChartName(L"Topography");
    EXPECT_EQ(shown.frame->GetGraphWnd()->GetTitleText(), L"Topography");
    EXPECT_EQ(shown.frame->windowTitle(), QStringLiteral("Topography"));

    // Chart read-outs: a chart that is not there gives nothing.
    std::wstring xUnit;
    std::wstring yUnit;
    float x[2] = {};
    float y[2] = {};
    float atMin = 0.0f;
    float atMax = 0.0f;
    EXPECT_EQ(child.GetChartXYUnits(5, xUnit, yUnit), 0);
    EXPECT_EQ(child.GetChartCursorPoints(5, x, y), 0);
    EXPECT_EQ(child.GetXAtYMinMax(5, atMin, atMax), 0);
}

TEST(RealtimeGraphFrame, ADerivedFrameGivesTheTitleAndThePersistenceIsOpenedAndClosedOnce)
{
    std::vector<int> calls;
    {
        // The inner block destroys the frame before the last check, and the vector sits outside it
        // so that it can still be read afterwards.
        SweepFrame frame(&calls);
        ASSERT_EQ(frame.OnCreate(), 0);
        EXPECT_EQ(frame.GetGraphWnd()->GetTitleText(), L"Sweep");
        // Creation alone must report flag 0 once. Flag 1 may not appear before the frame goes
        // away.
        EXPECT_EQ(calls, std::vector<int>{0});
    }
    // Comparing the whole vector also catches a repeated call: a second open or close would add a
    // third entry.
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
}

TEST(RealtimeGraphFrame, APageChangeHeardAtTheFrameReachesTheChartWindow)
{
    ShownFrame shown;
    CRealTimeGraphWnd& window = *shown.frame->GetGraphWnd();
    ASSERT_FALSE(window.GetPageChanged());
    // The event names the chart window and carries no payload, so the flag must be set from the
    // event kind alone.
    SendDataModifiedEvent(&window, NDataModified::RealTimeGraphPage, nullptr, nullptr, nullptr);
    EXPECT_TRUE(window.GetPageChanged());
    SendDataModifiedEvent(&window, NDataModified::RealTimeGraphLine, nullptr, nullptr, nullptr);
    bool free = false;
    // The lock is tried from another thread because a recursive lock would let its own holder in
    // again and hide a missing release. Joining at once makes the result ready before it is read.
    std::jthread([&] {
        free = window.GetLineChangeLock().TryEnter();
        if (free)
            window.GetLineChangeLock().Leave();
    }).join();
    EXPECT_TRUE(free) << "the line-change path left its lock free";
}

TEST(RealtimeGraphFrame, AChannelSetClosesTheCurveSheetOfItsWindowOnly)
{
    ShownFrame shown;
    CRealTimeGraphWnd& window = *shown.frame->GetGraphWnd();
    // This window does not belong to the frame, so a sheet opened on it must survive a channel
    // update of the frame.
    CRealTimeGraphWnd other;
    struct Case {
        CGraphWnd* sheetGraph;
        bool hidden;
    };
    // Both cases send the same update. Only the graph that the sheet was opened for differs, so
    // that alone decides whether the sheet closes.
    for (const Case& c : {Case{&window, true}, Case{&other, false}}) {
        shown.frame->OpenCurveAttributeDialog(c.sheetGraph, nullptr, 0, 1);
        QDialog* sheet = shown.frame->GetDlgCurveAttribute()->GetWindow();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        SRealTimeChannelInfo record;
        record.nChannelId = 5;
        const SRealTimeChannelInfo* set[] = {&record};
        // The call comes from the main thread here, and its effect on the sheet is checked
        // straight away without running the event loop.
        shown.frame->UpdateChannelInfo(set);
        EXPECT_EQ(sheet->isHidden(), c.hidden);
        // In the second case the sheet is still open. Hiding it ends each case in the same state.
        sheet->hide();
    }
}

TEST(RealtimeGraphFrame, ClosingDuringAPrintPreviewEndsThePreviewAndKeepsTheFrame)
{
    ShownFrame shown;
    int ended = 0;
    // Hiding on close is turned off so that the refused close below can come only from the
    // preview.
    shown.frame->SetHideOnClose(FALSE);
    shown.frame->SetPrintPreviewWnd(1);
    shown.frame->SetPrintPreviewCloseProc([&] { ++ended; });
    EXPECT_FALSE(shown.frame->close());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(shown.frame->isVisible());
    // The callback only counts and does not end the preview state, so the test clears it by hand.
    // The callback stays set, yet the next close must not call it again.
    shown.frame->SetPrintPreviewWnd(0);
    EXPECT_TRUE(shown.frame->close());
    EXPECT_EQ(ended, 1);
}

}  // namespace realtime_graph_frame_test

namespace realtime_graph_frame_session_test {

using realtime_graph_frame_test::ShownFrame;

// Gives the frame a channel set with the IDs in the order passed, which also fixes the channel
// indexes: {0x10, 0x20} puts 0x20 at index 1. The records die on return, so nothing later may rely
// on their addresses.
void Channels(CRealtimeGraphMainFrm& frame, std::initializer_list<int> ids)
{
    // Each record has its own allocation, so the pointers collected beside them stay valid when
    // this vector grows.
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    std::vector<const SRealTimeChannelInfo*> pointers;
    for (int id : ids) {
        records.push_back(std::make_unique<SRealTimeChannelInfo>());
        records.back()->nChannelId = id;
        records.back()->strLabel = L"Channel";
        pointers.push_back(records.back().get());
    }
    frame.UpdateChannelInfo(pointers);
}

// Returns the channel ID of an axis, or -2 when the chart or the axis is missing or the axis is of
// another type. The value -2 is kept apart from -1, which an existing axis gives when it shows no
// channel.
int AxisChannel(const CRealtimeGraphMainFrm& frame, int chart, int type)
{
    const CGraphChart* c = frame.GetGraphWnd()->GetChartAt(chart);
    const auto* axis = c != nullptr ? dynamic_cast<const CQuonChartYAxis*>(c->GetYAxis(type)) : nullptr;
    return axis != nullptr ? axis->GetChannelID() : -2;
}

// Turns a record into XML text. The string is returned by value, so it stays usable after the
// local writer is gone.
std::wstring Written(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 0, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// The record read back from its XML, as a session file gives it.
std::unique_ptr<CQuonTracelWndSession> ReadBack(std::wstring xml)
{
    // The text is taken by value because the reader is opened on a writable buffer. When no first
    // child is found, the record comes back as constructed and not as null.
    auto read = std::make_unique<CQuonTracelWndSession>();
    CTXmlReader reader;
    reader.Open(xml.data());
    if (reader.SetFirstChild() == 1)
        read->ReadXml(reader);
    return read;
}

TEST(RealtimeGraphFrameSession, ARecordWithoutChartsGivesOneChart)
{
    ShownFrame shown;
    Channels(*shown.frame, {1});
    // A second chart is added first, so that the drop from two charts to one can be seen. With a
    // single chart the last check would pass even if SetSession did nothing.
    shown.frame->GetGraphWnd()->CreateChartAt(-1);
    ASSERT_EQ(shown.frame->GetGraphWnd()->GetChartCount(), 2);
    CQuonTracelWndSession empty;
    shown.frame->SetSession(empty);
    EXPECT_EQ(shown.frame->GetGraphWnd()->GetChartCount(), 1);
}

TEST(RealtimeGraphFrameSession, TheChartsAndTheirChannelsComeBackThroughTheRecord)
{
    ShownFrame source;
    Channels(*source.frame, {0x10, 0x20});
    CRealTimeGraphWnd& window = *source.frame->GetGraphWnd();
    // Puts the channel at index 1, which is 0x20, on the right axis of chart 1. The two channels
    // then sit on different charts and different sides.
    ASSERT_EQ(window.ChangeAxis(1, 1, CChartAxis::AXIS_RIGHT_Y), 1);
    source.child().SetXIncr(45.0f);
    std::unique_ptr<CQuonTracelWndSession> written(source.frame->GetSession());
    ASSERT_NE(written, nullptr);
    const std::wstring xml = Written(*written);
    // IDs are written in hexadecimal without a prefix, so 0x10 must appear as 10 and not as 16.
    EXPECT_NE(xml.find(L"ChannelID=\"10\""), std::wstring::npos) << std::string(xml.begin(), xml.end());
    EXPECT_NE(xml.find(L"ChannelID=\"20\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<ChannelInfo ID=\"10\""), std::wstring::npos);

    std::unique_ptr<CQuonTracelWndSession> read = ReadBack(xml);
    read->m_wp.showCmd = 1;
    // The rectangle holds left, top, right and bottom, so the expected width is 740 - 40 = 700.
    read->m_wp.rcNormalPosition = {40, 50, 740, 650};
    ShownFrame target;
    // The channels are given in reverse order on purpose. In this frame 0x10 has index 1, so a
    // restore that went by index instead of ID would swap the two axes.
    Channels(*target.frame, {0x20, 0x10});
    target.frame->SetSession(*read);
    CRealTimeGraphWnd& restored = *target.frame->GetGraphWnd();
    ASSERT_EQ(restored.GetChartCount(), 2);
    EXPECT_EQ(AxisChannel(*target.frame, 0, CChartAxis::AXIS_LEFT_Y), 0x10);
    EXPECT_EQ(AxisChannel(*target.frame, 1, CChartAxis::AXIS_RIGHT_Y), 0x20);
    EXPECT_FLOAT_EQ(target.child().GetXIncr(), 45.0f);
    EXPECT_EQ(target.frame->geometry().width(), 700) << "show command 1 takes the placement";

    read->m_wp.showCmd = 3;
    // If this placement were applied the width would become 900, so a width that stays at 700
    // proves it was ignored.
    read->m_wp.rcNormalPosition = {0, 0, 900, 900};
    target.frame->SetSession(*read);
    EXPECT_EQ(target.frame->geometry().width(), 700) << "other show commands leave the frame where it is";
}

TEST(RealtimeGraphFrameSession, TheSelectedCurveIsWrittenForTheSelectedAxisOnlyAndComesBack)
{
    ShownFrame source;
    Channels(*source.frame, {0x10, 0x20});
    CRealTimeGraphWnd& window = *source.frame->GetGraphWnd();
    ASSERT_EQ(window.ChangeAxis(1, 1, CChartAxis::AXIS_RIGHT_Y), 1);
    // Chart, axis and curve are selected from the outside in, because the axis belongs to the
    // selected chart and the curve to the selected axis.
    window.SelectChart(1);
    window.SetSelectedAxis(CChartAxis::AXIS_RIGHT_Y, FALSE);
    window.SetSelectedCurveIndex(1, FALSE);
    std::unique_ptr<CQuonTracelWndSession> written(source.frame->GetSession());
    ASSERT_NE(written, nullptr);
    const auto& charts = written->GetCharts();
    ASSERT_GE(charts.size(), 2u);
    struct Case {
        size_t chart;
        bool secondary;
        int selIndex;
    };
    // Only the secondary axis of chart 1 may carry the curve index, and the other three must hold
    // -1. The trace number is chart * 2 plus 1 for a secondary axis, so that one is reported as 3.
    for (const Case& c : {Case{0, false, -1}, Case{0, true, -1}, Case{1, false, -1}, Case{1, true, 1}}) {
        SCOPED_TRACE(c.chart * 2 + (c.secondary ? 1 : 0));
        const CQUONTracelAxisSession& axis = c.secondary ? charts[c.chart]->m_secAxis : charts[c.chart]->m_priAxis;
        EXPECT_EQ(axis.m_nSelIndex, c.selIndex);
    }

    std::unique_ptr<CQuonTracelWndSession> read = ReadBack(Written(*written));
    ShownFrame target;
    Channels(*target.frame, {0x10, 0x20});
    target.frame->SetSession(*read);
    CRealTimeGraphWnd& restored = *target.frame->GetGraphWnd();
    EXPECT_EQ(restored.GetSelectedChartIndex(), 1);
    EXPECT_EQ(restored.GetSelectedAxis(), CChartAxis::AXIS_RIGHT_Y);
    EXPECT_EQ(restored.GetSelectedCurveIndex(), 1);
}

TEST(RealtimeGraphFrameSession, FontsColoursModesCurvesAndAveragingComeBackThroughTheRecord)
{
    ShownFrame source;
    Channels(*source.frame, {0x10});
    CRealTimeGraphWnd& window = *source.frame->GetGraphWnd();
    LOGFONTW titleFont = window.GetTitle()->GetTitleFont();
    // The copy below brings no terminator with it. Clearing the whole array supplies one and
    // removes the tail of a longer old name.
    std::fill(std::begin(titleFont.lfFaceName), std::end(titleFont.lfFaceName), WCHAR{0});
    std::u16string_view face = u"Courier New";
    std::copy(face.begin(), face.end(), titleFont.lfFaceName);
    titleFont.lfHeight = -17;
    window.GetTitle()->SetTitleFont(titleFont);
    // The three bytes differ, so a mix-up of red and blue on the way through the record would show
    // as 0x332211.
    window.GetTitle()->SetTitleColor(0x112233);
    window.SetXLabelText(L"Time");
    window.SetXLabelColor(0x0000AA);
    const COLORREF grid = 0x445566;
    window.SetGridColor(&grid);
    auto* axis = dynamic_cast<CKyvPageChartYAxis*>(window.GetChartAt(0)->GetYAxis(CChartAxis::AXIS_LEFT_Y));
    ASSERT_NE(axis, nullptr);
    int mode = 2;
    int points = 5;
    axis->SetDataMode(mode, points);
    int acdc = 1;
    axis->SetACDCMode(acdc);
    CChartCurveGroup* group = axis->GetGroupAt(0);
    // Curve index 1 is used below, so the group must really hold two curves before it is touched.
    ASSERT_EQ(group->GetCurveSize(), 2);
    CChartCurveStyle* style = group->GetAtCurve(1)->GetStyle();
    ASSERT_NE(style, nullptr);
    style->m_crLine = 0x00FF00;
    style->m_nLineStyle = 3;
    style->m_fLineWidth = 2.5f;
    // Curve index 1 is chosen for averaging, and the XML checked below holds it as 2, one higher
    // than the index.
    group->GetAvgerageCurve()->SetAvgCurveSelection({1});
    group->SetAvgerageCurveVisible(TRUE);
    group->SetShowCurveSelection(1);
    group->SetAvgCheck(1);

    std::unique_ptr<CQuonTracelWndSession> written(source.frame->GetSession());
    ASSERT_NE(written, nullptr);
    const std::wstring xml = Written(*written);
    EXPECT_NE(xml.find(L"AvgText=\"2\""), std::wstring::npos) << std::string(xml.begin(), xml.end());
    EXPECT_NE(xml.find(L"TitleFontName=\"Courier New\""), std::wstring::npos);

    ShownFrame target;
    Channels(*target.frame, {0x10});
    // The record is a temporary that is destroyed at the end of this statement, so what is checked
    // afterwards must not depend on it.
    target.frame->SetSession(*ReadBack(xml));
    CRealTimeGraphWnd& restored = *target.frame->GetGraphWnd();
    EXPECT_EQ(std::u16string(restored.GetTitle()->GetTitleFont().lfFaceName), u"Courier New");
    EXPECT_EQ(restored.GetTitle()->GetTitleFont().lfHeight, -17);
    EXPECT_EQ(restored.GetTitle()->GetTitleColor(), 0x112233u);
    EXPECT_EQ(restored.GetXLabelText(), L"Time");
    EXPECT_EQ(restored.GetXLabelColor(), 0x0000AAu);
    // Starting from a value other than the expected colour makes a getter that writes nothing fail
    // the check.
    COLORREF restoredGrid = 0;
    restored.GetGridColor(restoredGrid);
    EXPECT_EQ(restoredGrid, grid);
    auto* restoredAxis = dynamic_cast<CKyvPageChartYAxis*>(restored.GetChartAt(0)->GetYAxis(CChartAxis::AXIS_LEFT_Y));
    ASSERT_NE(restoredAxis, nullptr);
    EXPECT_EQ(restoredAxis->GetDataMode(), 2);
    EXPECT_EQ(restoredAxis->GetDataModePoints(), 5);
    EXPECT_EQ(restoredAxis->GetAcMode(), 1);
    const CChartCurveGroup* restoredGroup = restoredAxis->GetGroupAt(0);
    const CChartCurveStyle* restoredStyle = restoredGroup->GetAtCurve(1)->GetStyle();
    EXPECT_EQ(restoredStyle->m_crLine, 0x00FF00u);
    EXPECT_EQ(restoredStyle->m_nLineStyle, 3);
    EXPECT_FLOAT_EQ(restoredStyle->m_fLineWidth, 2.5f);
    EXPECT_EQ(restoredGroup->GetAvgerageCurve()->GetSelection(), std::vector<UINT>{1});
    EXPECT_TRUE(restoredGroup->GetAvgerageCurveVisible());
    EXPECT_EQ(restoredGroup->GetShowCurveSelection(), 1);
    EXPECT_EQ(restoredGroup->GetAvgCheck(), 1);
}

TEST(RealtimeGraphFrameSession, ChannelIdsOfNoChannelShowNothing)
{
    ShownFrame shown;
    Channels(*shown.frame, {0x10});
    // FFFFFFFF is read as hexadecimal and becomes -1 in a 32-bit integer, meaning no channel. The
    // second ID, 0x77, is a proper number but is not in the frame's set, which holds only 0x10.
    std::unique_ptr<CQuonTracelWndSession> read =
        ReadBack(L"<TracelWindow><ChartInfo Show=\"TRUE\"><PriAxis ChannelID=\"FFFFFFFF\"/><SecAxis ChannelID=\"77\"/>"
                 L"</ChartInfo></TracelWindow>");
    ASSERT_EQ(read->GetCharts().size(), 1u);
    EXPECT_EQ(read->GetCharts()[0]->m_priAxis.m_nChannelID, -1);
    shown.frame->SetSession(*read);
    CRealTimeGraphWnd& window = *shown.frame->GetGraphWnd();
    ASSERT_EQ(window.GetChartCount(), 1);
    EXPECT_EQ(AxisChannel(*shown.frame, 0, CChartAxis::AXIS_LEFT_Y), -1) << "the axis shows no channel";
    // The result -2 means that no right axis was made for the unknown channel, whereas the left
    // axis exists and is empty.
    EXPECT_EQ(AxisChannel(*shown.frame, 0, CChartAxis::AXIS_RIGHT_Y), -2);
    // The channel itself stays in the table, but no axis may be listed as showing it.
    EXPECT_TRUE(window.GetChannelTable().Find(0x10)->axes.empty());
}

}  // namespace realtime_graph_frame_session_test
