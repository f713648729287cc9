// The press-and-hold button driven with the mouse, the keyboard and the focus, its timer put in
// by the test so that "held" comes exactly when the test says.
#include <functional>
#include <memory>
#include <vector>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/HoldButton.h"

namespace App {
namespace {

// Drives a real HoldButton in a shown, active window while a fake timer stands in for the clock.
// The button owns the fake, but the fake's state sits in a struct the fixture shares, so a test
// can see whether the timer runs and fire it by hand. The button's events are collected in
// m_events, and the tests compare that list with the expected states.
class FakeHoldTimer final : public IHoldTimer {
public:
    struct SState {
        std::function<void()> onTimeout;
        std::chrono::milliseconds interval{0};
        bool bRunning = false;
    };
    explicit FakeHoldTimer(std::shared_ptr<SState> pState) : m_pState(std::move(pState)) {}
    void Start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override
    {
        // Nothing is scheduled: the callback waits here until FireTimer runs it.
        m_pState->interval = interval;
        m_pState->onTimeout = std::move(onTimeout);
        m_pState->bRunning = true;
    }
    // The interval and callback stay behind; the flag alone tells whether the timer counts as
    // running.
    void Stop() override { m_pState->bRunning = false; }

private:
    std::shared_ptr<SState> m_pState;
};

class HoldButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_host.resize(200, 80);
        // m_pTimer is copied, so the fake and the fixture share one state; the host is the
        // button's parent and deletes it.
        m_pButton = new HoldButton(&m_host, std::make_unique<FakeHoldTimer>(m_pTimer));
        m_pButton->setText("Hold");
        m_pButton->setGeometry(10, 10, 80, 28);
        m_pOther = new QWidget(&m_host);
        m_pOther->setFocusPolicy(Qt::StrongFocus);
        m_pOther->setGeometry(100, 10, 80, 28);
        m_pButton->AddHoldHandler([this](HoldButton&, const HoldButtonEventArgs& args) { m_events.push_back(args); });
        m_host.show();
        m_host.activateWindow();
        // Keyboard focus needs an active window, and a fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
        m_pButton->setFocus();
    }

    void FireTimer()
    {
        ASSERT_TRUE(m_pTimer->bRunning);
        // Cleared before the callback, so a Start made inside it would still show as running.
        m_pTimer->bRunning = false;
        m_pTimer->onTimeout();
    }

    // Before the host: the button tells of its focus loss while the host goes.
    std::vector<HoldButtonEventArgs> m_events;
    QWidget m_host;
    // Released before m_host, as members go in reverse order; the fake's own pointer keeps the
    // state alive for the button's last Stop.
    std::shared_ptr<FakeHoldTimer::SState> m_pTimer = std::make_shared<FakeHoldTimer::SState>();
    HoldButton* m_pButton = nullptr;
    QWidget* m_pOther = nullptr;
};

TEST_F(HoldButtonTest, QuickPressIsAClickThenIdle)
{
    QTest::mousePress(m_pButton, Qt::LeftButton);
    EXPECT_TRUE(m_pTimer->bRunning);
    EXPECT_EQ(m_pTimer->interval, HoldButton::kHoldTime);
    EXPECT_TRUE(m_events.empty());
    QTest::mouseRelease(m_pButton, Qt::LeftButton);
    EXPECT_FALSE(m_pTimer->bRunning);
    // Both events come from the release: the click, then the return to idle that names the click
    // as what ended.
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].nState, HoldButton::kClick);
    EXPECT_EQ(m_events[1], (HoldButtonEventArgs{HoldButton::kIdle, HoldButton::kClick}));
    EXPECT_EQ(m_pButton->GetState(), HoldButton::kIdle);
}

TEST_F(HoldButtonTest, PressKeptPastTheTimerIsHeldUntilRelease)
{
    QTest::mousePress(m_pButton, Qt::LeftButton);
    FireTimer();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0], (HoldButtonEventArgs{HoldButton::kHeld, -1}));
    EXPECT_EQ(m_pButton->GetState(), HoldButton::kHeld);
    QTest::mouseRelease(m_pButton, Qt::LeftButton);
    ASSERT_EQ(m_events.size(), 2u);
    // No click follows a hold; the idle event carries kHeld instead.
    EXPECT_EQ(m_events[1], (HoldButtonEventArgs{HoldButton::kIdle, HoldButton::kHeld}));
}

TEST_F(HoldButtonTest, SpaceKeyPressesLikeTheMouse)
{
    QTest::keyPress(m_pButton, Qt::Key_Space);
    EXPECT_TRUE(m_pTimer->bRunning);
    FireTimer();
    QTest::keyRelease(m_pButton, Qt::Key_Space);
    const std::vector<HoldButtonEventArgs> expected = {{HoldButton::kHeld, -1}, {HoldButton::kIdle, HoldButton::kHeld}};
    EXPECT_EQ(m_events, expected);
}

TEST_F(HoldButtonTest, FocusLossWhileHeldStopsEverything)
{
    QTest::mousePress(m_pButton, Qt::LeftButton);
    FireTimer();
    m_pOther->setFocus();
    ASSERT_TRUE(m_pOther->hasFocus());
    // FireTimer had already cleared the flag, so this shows that the focus loss started nothing
    // anew.
    EXPECT_FALSE(m_pTimer->bRunning);
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1], (HoldButtonEventArgs{HoldButton::kIdle, -1}));
    // The release that follows belongs to no press any more.
    QTest::mouseRelease(m_pButton, Qt::LeftButton);
    EXPECT_EQ(m_events.size(), 2u);
}

TEST_F(HoldButtonTest, FocusLossBeforeTheTimerGivesNoClick)
{
    QTest::mousePress(m_pButton, Qt::LeftButton);
    m_pOther->setFocus();
    ASSERT_EQ(m_events.size(), 1u);
    // The -1 marks a press that was broken off, unlike a release, which names kClick or kHeld.
    EXPECT_EQ(m_events[0], (HoldButtonEventArgs{HoldButton::kIdle, -1}));
    EXPECT_FALSE(m_pTimer->bRunning);
}

}  // namespace
}  // namespace App
