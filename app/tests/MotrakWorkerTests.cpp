// The move worker of the piezo-motor controller without widgets: the requests the hold-button
// states make, and moves and stops reaching the controller in the order they were posted, also
// when a move is slow and when the worker goes with requests still queued.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MotrakMoveWorker.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/FakeHix.h"

using namespace App;

namespace {

// Holds every move until the test lets it go, as a slow controller link would.
class CSlowMoveHix : public FakeHix {
public:
    int MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_bMoveWaiting = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return !m_bHold; });
        }
        return FakeHix::MoveKyv_Motrak(pItem, nDirection, nSteps, nMode, bApproach);
    }
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_bHold = true;
    }
    void WaitUntilMoveWaits()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bMoveWaiting; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bHold = false;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bHold = false;
    bool m_bMoveWaiting = false;
};

class MotrakMoveWorkerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ms_pProfile = app_test::ReadPalette(app_test::DeliveredPalettePath()); }
    static void TearDownTestSuite() { ms_pProfile.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(ms_pProfile);
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
        m_pItem = std::make_unique<CKyvMotrakItem>(5, ms_pProfile->GetItemInfoFromType(kItemKyvMotrak));
        tagSKyvMotrakMotor motor;
        m_pItem->GetKyvMotrakPRMSettings(motor, 2);
        motor.m_Params[5].m_nSteps = 7;
        m_pItem->SetKyvMotrakPRMSettings(motor, 2);
        m_hix.Clear();
    }
    void TearDown() override
    {
        m_pItem.reset();
        KzoInterface::Destroy();
    }
    std::vector<std::string> Arrived() const { return app_test::MotrakArrivals(m_hix); }

    static inline std::unique_ptr<CItemProfile> ms_pProfile;
    CSlowMoveHix m_hix;
    std::unique_ptr<CKyvMotrakItem> m_pItem;
};

TEST(MotrakMoveRequestTest, TheHoldStatesOfARowMakeTheirRequests)
{
    struct SCase {
        int nMotor, nRow, nState;
        int nCommand, nDirection;
        bool bContinuous;
    };
    const SCase cases[] = {
        {0, 0, 0, SMotrakMoveRequest::kMove, 0, false},   // motor 0 "+ X", a click
        {2, 5, 0, SMotrakMoveRequest::kMove, 17, false},  // motor 2 "Retract", a click
        {1, 3, 1, SMotrakMoveRequest::kMove, 9, true},    // motor 1 "- Y", held
        {2, 5, 2, SMotrakMoveRequest::kStop, 17, false},  // released after the hold
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMotor << "/" << c.nRow << "/" << c.nState);
        const SMotrakMoveRequest request = MotrakMoveRequestOf(c.nMotor, c.nRow, c.nState);
        EXPECT_EQ(request.nCommand, c.nCommand);
        EXPECT_EQ(request.nDirection, c.nDirection);
        EXPECT_EQ(request.nRow, c.nRow);
        EXPECT_EQ(request.bContinuous, c.bContinuous);
    }
}

TEST_F(MotrakMoveWorkerTest, AClickMovesTheRowsStepsAndAHoldMovesOnUntilItsStop)
{
    CMotrakMoveWorker worker(*m_pItem);
    worker.Post(MotrakMoveRequestOf(2, 5, 0));
    worker.Drain();
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 17 7 1 0"}));
    EXPECT_EQ(m_hix.Last("MoveKyv_Motrak").items, std::vector<CKzoItem*>{m_pItem.get()});

    m_hix.Clear();
    worker.Post(MotrakMoveRequestOf(2, 5, 1));
    worker.Post(MotrakMoveRequestOf(2, 5, 2));
    worker.Drain();
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 17 7 1 1", "Stop 1"}));
}

TEST_F(MotrakMoveWorkerTest, AStopFollowsASlowMoveItWasPostedAfter)
{
    CMotrakMoveWorker worker(*m_pItem);
    m_hix.Hold();
    worker.Post(MotrakMoveRequestOf(0, 0, 1));
    m_hix.WaitUntilMoveWaits();
    // The release comes while the continuous move is still on its way to the controller.
    worker.Post(MotrakMoveRequestOf(0, 0, 2));
    m_hix.Release();
    worker.Drain();
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 0 1 1 1", "Stop 1"}));
}

TEST_F(MotrakMoveWorkerTest, AWorkerThatGoesStillSendsTheStopsQueuedBeforeIt)
{
    auto pWorker = std::make_unique<CMotrakMoveWorker>(*m_pItem);
    m_hix.Hold();
    pWorker->Post(MotrakMoveRequestOf(1, 2, 1));
    m_hix.WaitUntilMoveWaits();
    pWorker->Post(MotrakMoveRequestOf(1, 2, 2));
    std::thread ender([&] { pWorker.reset(); });
    m_hix.Release();
    ender.join();
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 8 1 1 1", "Stop 1"}));
}

}  // namespace
