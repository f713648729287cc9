// The real-time image frame's session: what one frame keeps, another takes back, and the
// placement applied only once the posted placement message is handled.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDir>

#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "orvane/tests/support/TestShots.h"

namespace rt_image_session {

// Handles the events already waiting and returns, so a test decides when a placement message
// posted by SetSession takes effect.
void Deliver()
{
    QCoreApplication::processEvents();
}

void ShowFrame(CRTImageDisplayFrameWnd& frame)
{
    frame.GetView()->setFixedSize(QSize(200, 200));
    frame.show();
    Deliver();
}

TEST(RTImageSession, ASessionOfOneFrameGivesAnotherItsModesAndBars)
{
    CRTImageDisplayFrameWnd first;
    ShowFrame(first);
    // The offset from the first id is the mode itself: + 2 here is read back from the session as
    // 2, and + 7 on the smooth ids as 7.
    first.OnCommand(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 2);
    first.OnCommand(CRTImageDisplayFrameWnd::ID_SMOOTH_FIRST + 7);
    // This command switches the bar off here, so the session carries one bar at 0 beside two at 1
    // and a mix-up between the three would show.
    first.OnCommand(CRTImageDisplayFrameWnd::ID_VIEW_TOOLBAR);
    first.SetAutoContrastMode(1);
    first.SetCLUTSelection(3);
    ASSERT_FALSE(first.IsToolBarShown());
    const std::unique_ptr<CQuonImageWndSession> session = first.GetSession();
    EXPECT_EQ(session->m_nDCMode, 2);
    EXPECT_EQ(session->m_nSmoothMode, 7);
    EXPECT_EQ(session->m_nToolBar, 0);
    EXPECT_EQ(session->m_nStatusBar, 1);
    EXPECT_EQ(session->m_nScaleBar, 1);
    EXPECT_EQ(session->m_nAutoScale, 1);
    EXPECT_EQ(session->m_nClutSelection, 3);
    EXPECT_EQ(session->m_bImageManipVisible, FALSE);
    EXPECT_EQ(session->GetChildren().size(), 1u);   // the frame's colour information

    CRTImageDisplayFrameWnd second;
    ShowFrame(second);
    second.SetSession(*session);
    EXPECT_EQ(second.GetDataMode(), 2);
    EXPECT_EQ(second.GetSmoothMode(), 7);
    EXPECT_FALSE(second.IsToolBarShown());
    EXPECT_TRUE(second.IsStatusBarShown());
    EXPECT_TRUE(second.IsScaleBarShown());
    EXPECT_EQ(second.GetAutoContrastMode(), 1);
    EXPECT_EQ(second.GetCLUTSelection(), 3);
    EXPECT_TRUE(second.IsCommandChecked(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 2));
    SaveTestShot(second, "rt-image-session");
}

TEST(RTImageSession, ThePlacementIsAppliedOnlyWhenThePostedMessageIsHandled)
{
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame);
    const QRect before = frame.geometry();
    CQuonImageWndSession session;
    session.m_nToolBar = 1;
    session.m_nStatusBar = 1;
    session.m_nScaleBar = 1;
    session.m_nSmoothMode = 4;
    // The members run left, top, right, bottom, so the sums describe a window 420 wide and 380
    // high at (40, 50).
    session.m_wp.rcNormalPosition = {40, 50, 40 + 420, 50 + 380};
    frame.SetSession(session);
    EXPECT_TRUE(frame.HasPendingPlacement());
    // SetSession has only noted the placement so far; the position is compared again once the
    // event loop has run.
    EXPECT_EQ(frame.geometry(), before);
    Deliver();
    EXPECT_FALSE(frame.HasPendingPlacement());
    EXPECT_EQ(frame.geometry().topLeft(), QPoint(40, 50));
}

TEST(RTImageSession, UnknownModesAndPlacementsNoScreenShowsArePassedOver)
{
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame);
    // Mode 1 is chosen first, so that turning down the session's 9 shows as the 1 staying in force
    // and not as a fall back to 0.
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 1);
    CQuonImageWndSession session;
    session.m_nToolBar = 1;
    session.m_nStatusBar = 1;
    session.m_nScaleBar = 1;
    session.m_nDCMode = 9;
    session.m_nSmoothMode = -3;
    session.m_nAutoScale = 7;
    session.m_wp.rcNormalPosition = {0, 0, 2000000, 100};
    // A usable child beside the rejected fields: its 64 colours must still reach the frame, so one
    // bad value does not discard the rest of the session.
    auto* pColour = new CImageColorInfoSession();
    pColour->m_sColorInfo.nColors = 64;
    session.AddNode(pColour);
    frame.SetSession(session);
    EXPECT_EQ(frame.GetDataMode(), 1);
    // No smooth command was sent in this test, so 4 is the frame's own mode, which the -3 has not
    // replaced.
    EXPECT_EQ(frame.GetSmoothMode(), 4);
    EXPECT_EQ(frame.GetAutoContrastMode(), 0);
    EXPECT_FALSE(frame.HasPendingPlacement());
    EXPECT_EQ(frame.GetNoOfColors(), 64);
}

}  // namespace rt_image_session
