#include "orvane/RealtimeGraphMainFrm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMdiArea>
#include <QTest>

#include "orvane/RealTimeGraphMDIChildFrm.h"
#include "orvane/RealTimeGraphWnd.h"

namespace realtime_graph_frame_test {

struct ShownFrame {
    ShownFrame()
    {
        frame = std::make_unique<CRealtimeGraphMainFrm>();
        EXPECT_EQ(frame->OnCreate(), 0);
        frame->show();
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

    QTest::keyClick(&child, Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(child.isVisible()) << "Ctrl+F4 is swallowed";

    EXPECT_FALSE(child.close()) << "the system menu's close only hides the child";
    EXPECT_FALSE(child.isVisible());
    EXPECT_EQ(shown.frame->GetMDIClient()->subWindowList().size(), 1);

    EXPECT_FALSE(shown.frame->close()) << "the close box only hides the frame";
    EXPECT_FALSE(shown.frame->isVisible());
    shown.frame->show();
    shown.frame->SetHideOnClose(FALSE);
    EXPECT_TRUE(shown.frame->close());
}

TEST(RealtimeGraphFrame, NotifiersAreKeptOnlyFromFive)
{
    ShownFrame shown;
    CRealTimeGraphMDIChildFrm& child = shown.child();
    child.SetRealTimeNotifier(3, 7);
    EXPECT_EQ(child.GetRealTimeNotifier(), 0);
    EXPECT_EQ(child.GetSecondNotifier(), 7);
    child.SetRealTimeNotifier(5, 4);
    EXPECT_EQ(child.GetRealTimeNotifier(), 5);
    EXPECT_EQ(child.GetSecondNotifier(), 7);

    child.SetTipMoveNotifier(6);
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

    struct Case {
        int kind;
        int pane;   // -1: none changes
    };
    for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{0, -1}, Case{3, -1}}) {
        SCOPED_TRACE(c.kind);
        child.SetPaneText(1, L"");
        child.SetPaneText(2, L"");
        child.SetStatusPaneNotifications(L"note", c.kind);
        for (int pane : {1, 2})
            EXPECT_EQ(child.GetPaneText(pane), pane == c.pane ? L"note" : L"");
    }

    child.SetStatusbarLineNumber(L"Line", 12);
    EXPECT_EQ(child.GetPaneText(3), L"Line 12");
    child.SetStatusbarLineNumber(L"Idle", -1);
    EXPECT_EQ(child.GetPaneText(3), L"Idle");

    child.SetStatusPaneLineNumberParams(L"Row", 100);
    EXPECT_EQ(child.GetPaneText(3), L"Row");
    std::jthread worker([&] {
        for (int line = 0; line < 50; ++line)
            shown.frame->UpdateChannelData(0x33, 1, line, 0, nullptr);
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.GetPaneText(3) == L"Row 149"; }, 30000))
        << std::string(child.GetPaneText(3).begin(), child.GetPaneText(3).end());
}

TEST(RealtimeGraphFrame, AChannelSetGivenToTheFrameFromAWorkerShowsAfterTheEventLoopRuns)
{
    ShownFrame shown;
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
    EXPECT_EQ(window.GetChannelTable().GetCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.GetChannelTable().GetCount() == 1; }, 30000));
    EXPECT_EQ(window.GetPhaseChannelIndex(), 0);
    EXPECT_EQ(window.IsPhaseChannel(0), 1);
}

}  // namespace realtime_graph_frame_test
