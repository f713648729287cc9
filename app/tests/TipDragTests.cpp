// The tip's drag thread over the real workspaces and notifier to the user interface: the window is
// shown offscreen and dragged with QTest; each tip move's end comes as "procedure stopped" from a
// test thread while the workspaces run a tip move.

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "app/LWorkspaces.h"
#include "app/ScanAreaWindow.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "platform/Sync.h"
#include "zam/tests/support/FakeInputState.h"

namespace App {
namespace {

using app_test::SpinUntil;

class TipDragTest : public testing::Test {
protected:
    TipDragTest()
    {
        CUINotify::SetInstance(&notify);
        CLWorkspaces::Instance()->SetExecutionState(CLWorkspaces::kKindTipMove, 0, nullptr);
        pWindow->SetScanPage(&page);
        pWindow->resize(410, 410);
        pWindow->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
        const float rect[4] = {-8.0f, -8.0f, 8.0f, 8.0f};
        pWindow->SetScanRgnMaxRect(rect);
        pWindow->MouseActionChanged(CKzoScanAreaWindow::kMoveTip);
    }
    ~TipDragTest() override
    {
        pWindow.reset();
        CUINotify::SetInstance(nullptr);
        CLWorkspaces::Destroy();
    }

    QPoint Pixel(float x, float y)
    {
        Gdiplus::Matrix m;
        pWindow->RangeRect().GetMatrixToRoot(m);
        const CTPointF p = NKyvMatrix::Map(m, CTPointF(x, y));
        return QPoint(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
    }
    // Presses on the tip symbol (it stands at the origin) and drags it by dx units.
    void PressOnTip()
    {
        m_press = Pixel(0.0f, 0.0f) + QPoint(3, -3);
        QTest::mouseMove(pWindow.get(), m_press);
        QTest::mousePress(pWindow.get(), Qt::LeftButton, Qt::NoModifier, m_press);
    }
    void DragBy(float dx) { QTest::mouseMove(pWindow.get(), m_press + QPoint(static_cast<int>(std::lround(dx * 20.0f)), 0)); }
    void Release() { QTest::mouseRelease(pWindow.get(), Qt::LeftButton, Qt::NoModifier, m_press); }
    // A tip move ends, as the notifier's delivery thread tells it.
    void Complete()
    {
        std::thread([this] { notify.NotifyListeners(CUINotify::kProcedureStopped); }).join();
    }
    std::vector<test::FakeScanAreaPage::SCall> Moves() const { return page.CallsOf("UpdateTipPosition"); }
    bool ThreadEnded()
    {
        return !pWindow->ScanTip().IsTipDragThreadActive() &&
               pWindow->ScanTip().GetTipDragRunState() == CScanTipObject::kRunStopped;
    }

    CScopedFakeInputState input;
    CUiDispatcher dispatcher;
    CUINotify notify{dispatcher, nullptr};
    test::FakeScanAreaPage page;
    std::unique_ptr<CKzoScanAreaWindow> pWindow = std::make_unique<CKzoScanAreaWindow>();
    QPoint m_press;
};

TEST_F(TipDragTest, FiftyDragStepsWhileAMoveRunsGiveOneMoreMoveToTheLastPosition)
{
    PressOnTip();
    DragBy(0.15f);
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 1; }));
    for (int i = 2; i <= 50; ++i)
        DragBy(0.15f * static_cast<float>(i));
    EXPECT_EQ(Moves().size(), 1u) << "the first move has not ended";
    Complete();
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 2; }));
    Complete();
    ASSERT_TRUE(SpinUntil([&] { return ThreadEnded(); }));
    Release();

    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].point.X, 0.15f, 0.06f);
    EXPECT_NEAR(moves[1].point.X, 7.5f, 0.06f);
    EXPECT_NEAR(moves[1].point.Y, 0.0f, 0.06f);
    EXPECT_EQ(pWindow->ScanTip().GetPosition().X, 0.0f) << "the symbol waits for the model";
    pWindow->SetTipPosition(7.5f, 0.0f);
    EXPECT_EQ(pWindow->ScanTip().GetPosition().X, 7.5f);
}

TEST_F(TipDragTest, AnEndOfAnotherKindDoesNotReleaseTheThread)
{
    PressOnTip();
    DragBy(1.0f);
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 1; }));
    DragBy(2.0f);
    CLWorkspaces::Instance()->SetExecutionState(CLWorkspaces::kKindProcedureGroup, 0, nullptr);
    Complete();
    CLWorkspaces::Instance()->SetExecutionState(CLWorkspaces::kKindTipMove, 0, nullptr);
    // Nothing waits for a second move: after the tip move's own end it comes at once.
    EXPECT_EQ(Moves().size(), 1u);
    Complete();
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 2; }));
    Complete();
    ASSERT_TRUE(SpinUntil([&] { return ThreadEnded(); }));
    Release();
}

TEST_F(TipDragTest, APointThatArrivesAsTheThreadFindsNoFurtherPointIsStillMovedTo)
{
    platform::Event atDecision(platform::Event::ResetMode::Manual, false);
    platform::Event release(platform::Event::ResetMode::Manual, false);
    auto nCalls = std::make_shared<std::atomic<int>>(0);
    pWindow->ScanTip().SetNoFurtherPointHook([&, nCalls] {
        if ((*nCalls)++ == 0) {
            atDecision.Set();
            release.Wait();
        }
    });
    PressOnTip();
    DragBy(1.0f);
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 1; }));
    Complete();
    ASSERT_TRUE(atDecision.Wait(30000));
    EXPECT_EQ(pWindow->ScanTip().GetTipDragRunState(), CScanTipObject::kRunNoFurtherPoint);

    // The late point, while the thread is held right after its decision.
    DragBy(3.0f);
    release.Set();
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 2; }));
    EXPECT_NEAR(Moves()[1].point.X, 3.0f, 0.06f);
    Complete();
    ASSERT_TRUE(SpinUntil([&] { return ThreadEnded(); }));
    Release();
}

TEST_F(TipDragTest, DestroyingTheWindowEndsAThreadThatWaitsForItsMove)
{
    PressOnTip();
    DragBy(1.0f);
    ASSERT_TRUE(SpinUntil([&] { return Moves().size() == 1; }));
    ASSERT_TRUE(pWindow->ScanTip().IsTipDragThreadActive());
    // No end ever comes: the window's destruction stops and joins the thread.
    pWindow.reset();
    EXPECT_EQ(Moves().size(), 1u);
}

TEST_F(TipDragTest, AClickOutsideTheSymbolMovesTheTipWithoutAThread)
{
    const QPoint at = Pixel(2.0f, 3.0f);
    QTest::mouseMove(pWindow.get(), at);
    QTest::mouseClick(pWindow.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_FALSE(pWindow->ScanTip().IsTipDragThreadActive());
}

}  // namespace
}  // namespace App
