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

// A continuous move as the layer runs it: it starts, forgets any stop told before, and returns
// only once a stop comes after its start.
class CApproachHix : public FakeHix {
public:
    int MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach) override
    {
        FakeHix::MoveKyv_Motrak(pItem, nDirection, nSteps, nMode, bApproach);
        if (bApproach == 0)
            return 0;
        std::unique_lock lock(m_mutex);
        m_bStopped = false;
        m_cv.wait(lock, [this] { return m_bStopped; });
        return 0;
    }
    int StopMotrakMove(CKzoItem* pItem, int bStop) override
    {
        FakeHix::StopMotrakMove(pItem, bStop);
        std::lock_guard lock(m_mutex);
        m_bStopped = true;
        m_cv.notify_all();
        return 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStopped = false;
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
    CApproachHix m_hix;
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

    // The hold's move runs in the layer until the release's stop reaches it after its start,
    // however soon the release comes.
    for (int nRepeat = 0; nRepeat < 20; ++nRepeat) {
        m_hix.Clear();
        worker.Post(MotrakMoveRequestOf(2, 5, 1));
        worker.Post(MotrakMoveRequestOf(2, 5, 2));
        worker.Drain();
        EXPECT_TRUE(app_test::EndedByStop(Arrived(), "Move 17 7 1 1")) << testing::PrintToString(Arrived());
    }
}

TEST_F(MotrakMoveWorkerTest, AMoveAfterAHoldWaitsForTheHoldsStop)
{
    CMotrakMoveWorker worker(*m_pItem);
    worker.Post(MotrakMoveRequestOf(0, 0, 1));
    worker.Post(MotrakMoveRequestOf(0, 0, 2));
    worker.Post(MotrakMoveRequestOf(0, 1, 0));
    worker.Drain();
    std::vector<std::string> arrived = Arrived();
    ASSERT_FALSE(arrived.empty());
    EXPECT_EQ(arrived.back(), "Move 1 1 1 0");
    arrived.pop_back();
    EXPECT_TRUE(app_test::EndedByStop(arrived, "Move 0 1 1 1")) << testing::PrintToString(Arrived());
}

TEST_F(MotrakMoveWorkerTest, AWorkerThatGoesEndsAHoldWhoseReleaseNeverCame)
{
    auto pWorker = std::make_unique<CMotrakMoveWorker>(*m_pItem);
    pWorker->Post(MotrakMoveRequestOf(1, 2, 1));
    pWorker.reset();
    EXPECT_TRUE(app_test::EndedByStop(Arrived(), "Move 8 1 1 1")) << testing::PrintToString(Arrived());
}

}  // namespace
