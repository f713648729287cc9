/*
 * Runs the motor controller's connection, parameter writes, moves and shutdown against two
 * simulated peers on the loopback network. The tests act on palette items or call the facade, and
 * the command lines that result are collected at the motor console and compared with the expected
 * ones. Messages in the log show progress, so waiting for a text is the usual way to follow work
 * done on other threads. The order matters: the peers start first, then the main controller link
 * comes up, and the motor connection follows it. The last tests need no connection and check the
 * record limits and text helpers directly.
 */
#include "hix/motrak/MotrakController.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HWConnectionStatus.h"
#include "hix/link/HixNotify.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeSwitchBoardDriver.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "simulator/ControllerSim.h"
#include "simulator/ForthConsole.h"

namespace hix_motrak_test {
namespace {

using link_test::LineLog;
using socket_test::kGenerous;
using Lines = std::vector<std::string>;

// Has to name the same address as Loopback(2), where StartPeers binds the motor console and which
// MotorSlotOpen looks for.
constexpr const wchar_t* kMotorAddress = L"127.0.0.2";

// The controller simulator at 127.0.0.1 and the motor controller's console at 127.0.0.2 on one
// port free on both, given as the console-port setting; the facade registered in the model hub,
// so that motor-controller items from the delivered palette reach it.
class Motrak : public socket_test::SocketFixture {
protected:
    // The order counts: timing is set before an item can get a controller, the line log is
    // attached before the console starts, and the ports are known to the facade before the
    // interface is used.
    void SetUp() override
    {
        SocketFixture::SetUp();
        CMotrakController::STiming timing;
        timing.retryInterval = std::chrono::milliseconds(60'000);   // one attempt per test unless stopped
        // A console line scripted as silent costs this long before the command counts as failed,
        // so it keeps the failure tests short.
        timing.readTimeout = std::chrono::milliseconds(300);
        CMotrakController::SetTimingForTesting(timing);
        ASSERT_TRUE(m_model.Loaded());
        m_lines.Attach(m_motor);
        m_sim.Console().ScriptLine("include init_lmqf.fs", sim::Behaviour::Answer(""));
        ASSERT_TRUE(StartPeers());
        m_ports.nConsolePort = m_motor.GetPort();
        m_ports.nBootpPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nDataPort = 5000;
        m_ports.nNotificationPort = 5001;
        m_pFacade->SetHWPortSettings(m_ports);
        m_pHW = m_pFacade->GetLumoHWInterface();
        m_pHW->SetTimingForTesting(link_test::FastTiming());
        // Items reach the facade through this hub. One made before the registration gets no
        // controller, as the initialisation test shows.
        KzoInterface::GetInstance()->RegisterHixInterface(m_pFacade);
    }
    void TearDown() override
    {
        // The items release their controllers while the facade still stands.
        m_items.clear();
        // Null when SetUp stopped early or when a test has already let the facade go.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        SetSwitchBoardDriverForTesting(nullptr);
        SocketFixture::TearDown();
        // The consoles stop after the facade has gone, so closing connections still find their
        // peers. They also stop before the line log they report to is destroyed.
        m_sim.Stop();
        m_motor.Stop();
        CMotrakController::SetTimingForTesting(std::nullopt);
    }

    // The motor console binds port 0, which lets the system choose a free port, and the simulator
    // then tries the same number on its own address. If that number is taken there, the motor
    // console is stopped and a new one is drawn, up to twenty times.
    bool StartPeers()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (m_motor.Start({socket_test::Loopback(2), 0}) != 0)
                continue;
            if (m_sim.Start({socket_test::Loopback(1), m_motor.GetPort()}) == 0)
                return true;
            m_motor.Stop();
        }
        return false;
    }

    // Returning from InitializeController does not mean that the link is up, so the connection
    // status is awaited as well. An ASSERT in here leaves just this helper; the calling test goes
    // on, marked as failed.
    void ConnectController()
    {
        m_pFacade->SetSharcIP("127.0.0.1", 0);
        ASSERT_EQ(m_pFacade->InitializeController(), 0);
        ASSERT_TRUE(WaitForNotice([&] { return m_pFacade->GetControllerConnectionStatus(); }));
    }

    // A motor-controller item of the palette, owned by the test, towards the motor console.
    CKyvMotrakItem* MakeMotrak(bool bInstalled = true)
    {
        std::unique_ptr<CKzoItem> pItem = m_model.NewBlock(kItemKyvMotrak);
        auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(pItem.get());
        EXPECT_NE(pMotrak, nullptr);
        if (pMotrak == nullptr)
            return nullptr;
        m_items.push_back(std::move(pItem));
        // The record is read, changed in two fields and written back, so the remaining settings
        // keep their palette values.
        SKyvMotrak settings;
        pMotrak->GetKyvMotrak(settings);
        settings.m_strAddress = kMotorAddress;
        settings.m_bInstalled = bInstalled ? 1 : 0;
        pMotrak->SetKyvMotrak(settings);
        return pMotrak;
    }
    // Erasing the owning pointer destroys the item, so the caller's raw pointer is dangling
    // afterwards.
    void Destroy(CKzoItem* pItem)
    {
        std::erase_if(m_items, [&](const std::unique_ptr<CKzoItem>& p) { return p.get() == pItem; });
    }

    // Starts the motor controller's connection and waits until it reports itself connected.
    void ConnectMotrak(CKyvMotrakItem* pItem)
    {
        ASSERT_EQ(m_pFacade->InitializeMotrak(pItem), 0);
        ASSERT_TRUE(WaitForText(L"Motrak Connected"));
    }

    // Waits on the arrival of notices instead of polling: after each new notice the condition is
    // tried again, until kGenerous has passed in total.
    bool WaitForNotice(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            // Read before the condition is tried. A notice that arrives between the two steps then
            // already satisfies the wait for seen + 1 and cannot be missed.
            const size_t seen = m_notify->Count();
            if (done())
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The last try covers a condition that became true without a further notice.
            if (left.count() <= 0 || !m_notify->WaitForCount(seen + 1, left))
                return done();
        }
    }
    size_t CountText(const std::wstring& text) const
    {
        return static_cast<size_t>(std::ranges::count(Texts(kLogCode), text));
    }
    // Counts over the whole log, not from the mark. To wait for a repeated text, pass the earlier
    // count plus one.
    bool WaitForText(const std::wstring& text, size_t n = 1)
    {
        return WaitForNotice([&] { return CountText(text) >= n; });
    }

    // What the motor console received from the mark on.
    void Mark()
    {
        // Lines still on their way are taken in first, or they would be counted as sent after the
        // mark.
        Settle();
        m_nMark = Commands().size();
    }
    Lines SentSinceMark()
    {
        const Lines lines = Commands();
        // The min keeps the start iterator inside the list even if fewer lines than the mark are
        // there.
        return {lines.begin() + static_cast<long>(std::min(m_nMark, lines.size())), lines.end()};
    }
    // Every command line the motor console received, without the bare line that follows a claim.
    Lines Commands()
    {
        Settle();
        Lines lines = m_lines.Lines();
        std::erase_if(lines, [](const std::string& line) { return line.find_first_not_of(" \r\n") == std::string::npos; });
        return lines;
    }
    // ASSERT_TRUE needs a function returning void, so the flush has its own helper. After a failed
    // flush the caller goes on with the lines received so far.
    void Settle() { ASSERT_TRUE(m_motor.Flush(kGenerous)); }

    // A Nubo slot is open towards the motor console.
    static bool MotorSlotOpen()
    {
        int nError = 0;
        int nCount = 0;
        // Room for 32 pairs. The second number of a pair is the peer's address in network byte
        // order, hence the htonl in the comparison.
        int pairs[64] = {};
        get_nubo_status(&nError, &nCount, pairs);
        for (int i = 0; i < nCount; ++i) {
            if (static_cast<uint32_t>(pairs[2 * i + 1]) == htonl(socket_test::Loopback(2)))
                return true;
        }
        return false;
    }

    CPaletteBlockModel m_model;   // read from the program's folder, before the fixture moves it
    LineLog m_lines;              // before the consoles: they report here until they stop
    sim::ForthConsole m_motor;
    sim::ControllerSim m_sim;
    SLumoHardwarePortSettings m_ports;
    CLumoHWInterface* m_pHW = nullptr;
    std::vector<std::unique_ptr<CKzoItem>> m_items;
    // Index into Commands() of the first line after the mark, not a count of raw console lines.
    size_t m_nMark = 0;
};

// Known values in every entry: amplitude 10 x group + entry + 0.9, sweep time 1.5 ms, wait
// 0.25 ms, inverted on odd entries; group 0's first entry 42.9.
void SetKnownValues(CKyvMotrakItem& item)
{
    // Each group is read, changed and written back, so fields not set here keep their values. The
    // fraction 0.9 tells truncation from rounding: group 1, entry 2 holds 12.9 and must be sent as
    // 12.
    for (int g = 0; g < CKyvMotrakItem::MOTOR_COUNT; ++g) {
        tagSKyvMotrakMotor motor;
        item.GetKyvMotrakPRMSettings(motor, g);
        for (int e = 0; e < tagSKyvMotrakMotor::DIRECTION_COUNT; ++e) {
            tagSMotorParams& entry = motor.m_Params[e];
            entry.m_fAmplitude = static_cast<float>(10 * g + e) + 0.9f;
            entry.m_fSweepTime = 0.0015f;
            entry.m_fTimeBetweenSweeps = 0.00025f;
            entry.m_bInverted = e % 2;
        }
        if (g == 0)
            motor.m_Params[0].m_fAmplitude = 42.9f;
        item.SetKyvMotrakPRMSettings(motor, g);
    }
}

TEST_F(Motrak, TheFirstConnectionWritesEveryEntryThenStoresThemAndRunsTheStartupLines)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    SetKnownValues(*pItem);   // not connected yet: nothing is sent
    SKyvMotrak settings;
    pItem->GetKyvMotrak(settings);
    // Mixes outer blanks, an empty line, a line of spaces and a leading tab. Just the two commands
    // may remain, in their order and with inner spaces kept.
    settings.m_strStartupCommands = L"  40 to relais-off-time  \n\n   \n\tgo-home\n";
    pItem->SetKyvMotrak(settings);

    ConnectMotrak(pItem);
    EXPECT_GE(m_motor.ClaimCount(), 1);
    // Indexed by entry, with the group number counted from one: group 1, entry 3 becomes -g2y.
    const char* kWords[] = {"+g%dx", "-g%dx", "+g%dy", "-g%dy", "+g%dz", "-g%dz"};
    Lines expected;
    for (int g = 0; g < 3; ++g) {
        for (int e = 0; e < 6; ++e) {
            expected.push_back(platform::Format(kWords[e], g + 1));
            // The amplitude loses its fraction, 42.9 giving 42, and the times go out in
            // microseconds: 0.0015 s as 1500 and 0.00025 s as 250.
            expected.push_back(platform::Format("%d motor-amplitude !", g == 0 && e == 0 ? 42 : 10 * g + e));
            expected.push_back("1500 motor-sweep-time !");
            expected.push_back("250 motor-inter-pulse-wait !");
            expected.push_back(platform::Format("%d motor-inverted !", e % 2));
        }
    }
    // One store follows all eighteen entries, and the startup lines come after it.
    expected.push_back("motor-params>eeprom");
    expected.push_back("40 to relais-off-time");
    expected.push_back("go-home");
    EXPECT_EQ(Commands(), expected);
    EXPECT_NE(RunLog().find(L"Motrak Connected"), std::wstring::npos);
    EXPECT_NE(RunLog().find(L" make_me_boss 1"), std::wstring::npos);
    const std::vector<std::wstring> texts = Texts(kLogCode);
    // The console's reply up to its " ok" marker.
    EXPECT_EQ(std::ranges::count(texts, std::wstring(L"Command: motor-params>eeprom Returns: \n")), 1);
}

TEST_F(Motrak, AnUpdateSendsOnlyWhatDiffersAndNothingWhenNothingDoes)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);

    Mark();
    // Connecting has already written the item's values, so the copy of what the device holds
    // equals them and the update finds no difference.
    EXPECT_EQ(m_pFacade->UpdatePRMValuesToMotrak(pItem, 1), 1);
    EXPECT_TRUE(SentSinceMark().empty());

    tagSKyvMotrakMotor motor;
    pItem->GetKyvMotrakPRMSettings(motor, 1);
    // Group 1, entry 2 is +g2y, and 0.0025 s becomes 2500. The direction word goes first to select
    // the entry, then the one changed value, then the store.
    motor.m_Params[2].m_fSweepTime = 0.0025f;
    Mark();
    pItem->SetKyvMotrakPRMSettings(motor, 1);   // the item has the layer write it
    EXPECT_EQ(SentSinceMark(), (Lines{"+g2y", "2500 motor-sweep-time !", "motor-params>eeprom"}));
    Mark();
    // The write above also brought the device copy up to date; otherwise the same difference would
    // be sent again.
    EXPECT_EQ(m_pFacade->UpdatePRMValuesToMotrak(pItem, 1), 1);
    EXPECT_TRUE(SentSinceMark().empty());

    // Without write only the entry's command goes, and the difference stays.
    pItem->GetKyvMotrakPRMSettings(motor, 2);
    motor.m_Params[0].m_fAmplitude = 7.0f;
    pItem->UpdateMotorSettings(motor, 2);
    // The second round gives the same lines as the first, which shows that an update without write
    // does not mark the difference as settled.
    for (int i = 0; i < 2; ++i) {
        Mark();
        EXPECT_EQ(m_pFacade->UpdatePRMValuesToMotrak(pItem, 0), 1);
        EXPECT_EQ(SentSinceMark(), (Lines{"+g3x", "motor-params>eeprom"}));
    }
}

TEST_F(Motrak, AFailingWriteGivesTheRequestedRecordsTheCurrentValuesBack)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    SKyvMotrak settings;
    pItem->GetKyvMotrak(settings);
    // Set by hand so that the 0 read at the end must come from the failed write.
    settings.m_nConnected = 1;
    pItem->SetKyvMotrak(settings);
    ConnectMotrak(pItem);

    tagSKyvMotrakMotor before;
    pItem->GetKyvMotrakPRMSettings(before, 2);
    // 77.5 is sent as 77, so this is the exact line that gets no answer and runs into the read
    // timeout.
    m_motor.ScriptLine("77 motor-amplitude !", sim::Behaviour::Silent());
    tagSKyvMotrakMotor motor = before;
    motor.m_Params[4].m_fSweepTime = 0.003f;   // written before the failure
    motor.m_Params[5].m_fAmplitude = 77.5f;    // its write gets no reply
    motor.m_Params[5].m_bInverted = 1 - before.m_Params[5].m_bInverted;
    Mark();
    pItem->SetKyvMotrakPRMSettings(motor, 2);
    // The sequence ends at the unanswered line: the changed inversion of entry 5 is not sent, and
    // neither is the store.
    EXPECT_EQ(SentSinceMark(), (Lines{"+g3z", "3000 motor-sweep-time !", "-g3z", "77 motor-amplitude !"}));
    EXPECT_TRUE(WaitForText(L"Sending Motrak Command Failed"));
    EXPECT_TRUE(WaitForText(L"Sending Motrak Initialization Command Failed"));

    tagSKyvMotrakMotor after;
    pItem->GetKyvMotrakPRMSettings(after, 2);
    // Entry 4 was accepted by the device before the failure and keeps its new sweep time. Entry 5
    // falls back as a whole, including the inversion that was never tried.
    EXPECT_EQ(after.m_Params[4].m_fSweepTime, 0.003f);
    EXPECT_EQ(after.m_Params[5].m_fAmplitude, before.m_Params[5].m_fAmplitude);
    EXPECT_EQ(after.m_Params[5].m_bInverted, before.m_Params[5].m_bInverted);
    pItem->GetKyvMotrak(settings);
    EXPECT_EQ(settings.m_nConnected, 0);
}

TEST_F(Motrak, MovesAndStepsSendTheirDirectionWords)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);
    // Makes the case named unanswered return kNoReply. Its direction 12 is 2 x 6 + 0, the first
    // word of the third group.
    m_motor.ScriptLine("+g3x 5 steps", sim::Behaviour::Silent());

    struct Case {
        const char* name;
        // Stored as a function so that the loop can set the mark before the move is made.
        std::function<int()> call;
        int result;
        Lines sent;
    };
    const auto move = [&](int nDirection, int nSteps, int nMode) {
        // The inner lambda copies its arguments, because it runs after the outer one has returned
        // and its parameters are gone.
        return [=, this] { return m_pFacade->MoveKyv_Motrak(pItem, nDirection, nSteps, nMode, 0); };
    };
    const auto step = [&](int nGroup, int nDirection, int nSteps) {
        return [=, this] {
            m_pFacade->StepMotrakMotor(pItem, nGroup, nDirection, nSteps);
            return 0;
        };
    };
    // A direction is 6 x group + entry, so group 1 with direction 3 is word 9, -g2y. Group 5 is
    // taken as the last group: 2 x 6 + 1 = 13, -g3x. Direction 7 of group 2 would be 19, past the
    // eighteen words, and gives the first word. In modes 3 and 4 the mode picks the plus or minus
    // word of the approach pair. Step counts go out without their sign, and INT32_MIN, whose
    // magnitude does not fit an int, becomes 2147483647.
    const Case cases[] = {
        {"step group 1 direction 3", step(1, 3, 200), 0, {"-g2y 200 steps"}},
        {"step direction 7 of group 2", step(2, 7, 200), 0, {"+g1x 200 steps"}},
        {"step group 5", step(5, 1, 3), 0, {"-g3x 3 steps"}},
        {"step negative direction", step(1, -1, 3), 0, {}},
        {"negative steps", move(0, -50, 1), 0, {"+g1x 50 steps"}},
        {"no steps", move(0, 0, 1), 0, {}},
        {"direction past the table", move(18, 5, 1), 0, {}},
        {"negative direction", move(-1, 5, 1), 0, {}},
        {"run", move(6, 0, 2), 0, {"+g2x run"}},
        {"run past the table", move(18, 0, 2), 0, {}},
        {"stop", move(99, 0, 0), 0, {"stop"}},
        {"approach pair forward", move(0, 10, 3), 0, {"+g1z 10 steps"}},
        {"approach pair back", move(0, -10, 4), 0, {"-g1z 10 steps"}},
        {"unknown mode", move(0, 10, 5), 0, {}},
        {"unanswered", move(12, 5, 1), CMotrakController::kNoReply, {"+g3x 5 steps"}},
        {"most negative steps", move(1, INT32_MIN, 1), 0, {"-g1x 2147483647 steps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(SentSinceMark(), c.sent);
    }

    // Axis pairs outside the table send nothing.
    for (const int32_t nPair : {8, 9, -1}) {
        SCOPED_TRACE(nPair);
        SKyvMotrak settings;
        pItem->GetKyvMotrak(settings);
        settings.m_nApproachChannel = nPair;
        pItem->SetKyvMotrak(settings);
        Mark();
        EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pItem, 0, 1, 4, 0), 0);
        EXPECT_EQ(SentSinceMark(), nPair == 8 ? Lines{"-g3z 1 steps"} : Lines{});
    }
}

TEST_F(Motrak, AnApproachRunsUntilAStopRequestOrTheClose)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);

    for (const bool bByClose : {false, true}) {
        SCOPED_TRACE(bByClose ? "close" : "stop request");
        // The log runs on through both rounds, so the waits below are for one more than the counts
        // taken here.
        const size_t nRuns = m_lines.Count("+g1z run");
        const size_t nStops = m_lines.Count("stop");
        // An approach blocks its caller until it is stopped, so it runs on a thread of its own and
        // the future hands its result back.
        std::packaged_task<int()> approach([&] { return m_pFacade->MoveKyv_Motrak(pItem, 4, 1, 1, 1); });
        std::future<int> result = approach.get_future();
        std::jthread mover(std::move(approach));
        // The stop must not come before the motor runs, or the test would not show that it ends a
        // running approach.
        ASSERT_TRUE(m_lines.WaitForCount("+g1z run", nRuns + 1));
        EXPECT_EQ(m_pFacade->StopMotrakMove(pItem, 0), 0);   // not a stop
        if (bByClose)
            EXPECT_EQ(m_pFacade->CloseKyvMotrak(pItem), 0);
        else
            EXPECT_EQ(m_pFacade->StopMotrakMove(pItem, 1), 0);
        ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
        EXPECT_EQ(result.get(), 0);
        EXPECT_TRUE(m_lines.WaitForCount("stop", nStops + 1));
    }
    EXPECT_TRUE(WaitForText(L"StopApproach"));
    EXPECT_TRUE(WaitForText(L"StartApproach", 4));
    EXPECT_TRUE(WaitForText(L"Closing Motrak Connection"));
    EXPECT_FALSE(MotorSlotOpen());

    // Closed: nothing is sent and an approach returns at once.
    Mark();
    EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pItem, 4, 1, 1, 1), 0);
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(Motrak, DestroyingTheItemEndsItsApproachThreadAndSlot)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);
    // This shared pointer keeps the controller alive after the item is gone, so that its thread
    // and connection state can still be read.
    const std::shared_ptr<CMotrakController> pController = GetMotrakControllerForTesting(pItem);
    ASSERT_NE(pController, nullptr);
    EXPECT_TRUE(pController->HasConnectionThread());
    EXPECT_TRUE(MotorSlotOpen());
    EXPECT_EQ(MotrakControllerCountForTesting(), 1u);

    std::packaged_task<int()> approach([&] { return m_pFacade->MoveKyv_Motrak(pItem, 5, 1, 1, 1); });
    std::future<int> result = approach.get_future();
    std::jthread mover(std::move(approach));
    ASSERT_TRUE(m_lines.WaitForCount("-g1z run", 1));
    // Destroyed while another thread is still inside the approach. That call has to come back with
    // 0 and the motor has to get its stop.
    Destroy(pItem);
    ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(m_lines.WaitForCount("stop", 1));
    EXPECT_EQ(MotrakControllerCountForTesting(), 0u);
    EXPECT_FALSE(pController->HasConnectionThread());
    EXPECT_FALSE(pController->IsConnected());
    EXPECT_FALSE(MotorSlotOpen());
    // Released: it answers as a controller without settings.
    EXPECT_EQ(pController->SendAndCheck("noop"), 0);
}

TEST_F(Motrak, TheFacadeGoingEndsEveryControllerAndClosesItsSlot)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);
    const std::shared_ptr<CMotrakController> pController = GetMotrakControllerForTesting(pItem);
    ASSERT_NE(pController, nullptr);
    ASSERT_TRUE(MotorSlotOpen());
    // TearDown would otherwise call CloseController through a pointer whose object no longer
    // exists.
    m_pHW = nullptr;   // goes with the facade
    ResetFacade();
    EXPECT_FALSE(MotorSlotOpen());
    EXPECT_FALSE(pController->HasConnectionThread());
    // The item itself still stands here; what has gone is its entry among the facade's
    // controllers.
    EXPECT_EQ(GetMotrakControllerForTesting(pItem), nullptr);
}

TEST_F(Motrak, InitialisationNeedsTheControllerLinkAControllerAndTheConnectFlag)
{
    // An item made while no layer was registered has no controller.
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    CKyvMotrakItem* pEarly = MakeMotrak();
    KzoInterface::GetInstance()->RegisterHixInterface(m_pFacade);
    ASSERT_NE(pEarly, nullptr);
    // Not installed, so its controller takes settings but must not open a connection.
    CKyvMotrakItem* pIdle = MakeMotrak(false);
    ASSERT_NE(pIdle, nullptr);

    // The missing link is reported first. With the link up, the same call returns 0 and still
    // starts no thread, because the item is not installed.
    EXPECT_EQ(m_pFacade->InitializeMotrak(pIdle), ICommunicationLayer::kNotConnected);
    ConnectController();
    EXPECT_EQ(m_pFacade->InitializeMotrak(pEarly), ICommunicationLayer::kNoMotrakController);
    EXPECT_EQ(m_pFacade->CloseKyvMotrak(pEarly), ICommunicationLayer::kNoMotrakController);
    EXPECT_EQ(m_pFacade->StopMotrakMove(pEarly, 1), 0);
    EXPECT_EQ(GetMotrakControllerForTesting(pEarly), nullptr);

    EXPECT_EQ(m_pFacade->InitializeMotrak(pIdle), 0);
    const std::shared_ptr<CMotrakController> pController = GetMotrakControllerForTesting(pIdle);
    ASSERT_NE(pController, nullptr);
    EXPECT_FALSE(pController->HasConnectionThread());
    EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pIdle, 0, 5, 1, 0), 0);   // not connected: nothing goes
    EXPECT_EQ(m_pFacade->UpdatePRMValuesToMotrak(pIdle, 1), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_motor.ClaimCount(), 0);

    // Any other item gets no controller.
    std::unique_ptr<CKzoItem> pOther = m_model.NewBlock(kItemKyvPulvor);
    ASSERT_NE(pOther, nullptr);
    // Taken before the calls, since the items made above already have controllers. The calls with
    // an item of another kind must not add one.
    const size_t nControllers = MotrakControllerCountForTesting();
    SKyvMotrak settings;
    tagSKyvMotrakMotor motor;
    EXPECT_EQ(m_pFacade->SetKyvMotrak(pOther.get(), &settings), 0);
    EXPECT_EQ(m_pFacade->SetKyvMotrakPRMSettings(pOther.get(), &motor, 0), 0);
    EXPECT_EQ(m_pFacade->UpdatePRMValuesToMotrak(pOther.get(), 1), ICommunicationLayer::kNoMotrakController);
    EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pOther.get(), 0, 1, 1, 0), ICommunicationLayer::kNoMotrakController);
    m_pFacade->StepMotrakMotor(pOther.get(), 0, 0, 1);
    m_pFacade->SendCommandToMotrak(pOther.get(), "go");
    EXPECT_EQ(MotrakControllerCountForTesting(), nControllers);
}

// A move asked for while the motor controller is not connected goes nowhere and says so in the
// run log; a call that asks for no move says nothing.
TEST_F(Motrak, MovesAskedForWithoutAConnectionAreToldInTheRunLog)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak(false);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(m_pFacade->InitializeMotrak(pItem), 0);
    // The name labels a failing case, and the four numbers are passed to MoveKyv_Motrak in this
    // order.
    struct Case {
        const char* name;
        int nDirection;
        int nSteps;
        int nMode;
        int bApproach;
        const wchar_t* pszLogged;   // null: no move was asked for
    };
    // The text has to hold the line that would have been sent, so the direction word is worked out
    // even without a connection: direction 1 is -g1x and 6 is +g2x.
    const Case cases[] = {
        {"steps", 1, 5, 1, 0, L"Motrak Not Connected, Move Not Sent: -g1x 5 steps"},
        {"run", 6, 0, 2, 0, L"Motrak Not Connected, Move Not Sent: +g2x run"},
        {"stop", 0, 0, 0, 0, L"Motrak Not Connected, Move Not Sent: stop"},
        {"approach", 4, 1, 1, 1, L"Motrak Not Connected, Move Not Sent: +g1z run"},
        {"approach pair", 0, 3, 3, 0, L"Motrak Not Connected, Move Not Sent: +g1z 3 steps"},
        {"no steps", 1, 0, 1, 0, nullptr},
        {"direction past the table", 18, 5, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pItem, c.nDirection, c.nSteps, c.nMode, c.bApproach), 0);
        if (c.pszLogged != nullptr) {
            EXPECT_TRUE(WaitForText(c.pszLogged));
            EXPECT_NE(RunLog().find(c.pszLogged), std::wstring::npos);
        }
    }
    m_pFacade->StepMotrakMotor(pItem, 1, 3, 200);
    EXPECT_TRUE(WaitForText(L"Motrak Not Connected, Move Not Sent: -g2y 200 steps"));
    const auto notSent = [](const std::wstring& text) { return text.find(L"Move Not Sent") != std::wstring::npos; };
    // Five cases of the table carry a text and the step adds the sixth. A message from one of the
    // two silent cases would raise the count.
    EXPECT_EQ(std::ranges::count_if(Texts(kLogCode), notSent), 6);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_motor.ClaimCount(), 0);
}

// The hardware's start may come before the watchdog reports the link up: the motor controller
// then connects once it is, unless it was closed meanwhile.
TEST_F(Motrak, AStartBeforeTheLinkIsUpConnectsOnceItIs)
{
    CKyvMotrakItem* pClosed = MakeMotrak();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_TRUE(pClosed && pItem);
    EXPECT_EQ(m_pFacade->InitializeMotrak(pClosed), ICommunicationLayer::kNotConnected);
    // Closing withdraws the start that was waiting for the link. The other item, asked for in the
    // same way, keeps its request.
    EXPECT_EQ(m_pFacade->CloseKyvMotrak(pClosed), 0);
    EXPECT_EQ(m_pFacade->InitializeMotrak(pItem), ICommunicationLayer::kNotConnected);
    const std::shared_ptr<CMotrakController> pController = GetMotrakControllerForTesting(pItem);
    ASSERT_NE(pController, nullptr);
    // The request is remembered without a thread, and a move made meanwhile is logged and dropped,
    // not kept for later.
    EXPECT_FALSE(pController->HasConnectionThread());
    EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pItem, 1, 5, 1, 0), 0);
    EXPECT_TRUE(WaitForText(L"Motrak Not Connected, Move Not Sent: -g1x 5 steps"));
    EXPECT_EQ(m_motor.ClaimCount(), 0);

    ConnectController();
    ASSERT_TRUE(WaitForText(L"Motrak Connected"));
    // The pass that reported the link up has started what waited for it, and only that.
    ASSERT_TRUE(m_pHW->ConnectionStatus().WaitForPasses(1, kGenerous));
    EXPECT_TRUE(pController->IsConnected());
    const std::shared_ptr<CMotrakController> pNotStarted = GetMotrakControllerForTesting(pClosed);
    ASSERT_NE(pNotStarted, nullptr);
    EXPECT_FALSE(pNotStarted->HasConnectionThread());
    // Two items asked for a start, and one message shows that a single connection was made.
    EXPECT_EQ(CountText(L"Motrak Connected"), 1u);
    Mark();
    EXPECT_EQ(m_pFacade->MoveKyv_Motrak(pItem, 1, 5, 1, 0), 0);
    EXPECT_EQ(SentSinceMark(), Lines{"-g1x 5 steps"});
}

// A group index outside the three is refused, not stored past the table.
TEST(MotrakControllerRecords, RefuseNullRecordsAndGroupsOutsideTheThree)
{
    // A mutex cannot be copied, so the controller works with this very object. Declared first, it
    // is destroyed after the controller.
    std::mutex lock;
    CMotrakController controller(lock);
    SKyvMotrak settings;
    tagSKyvMotrakMotor motor;
    EXPECT_EQ(controller.SetKyvMotrak(nullptr), 0);
    EXPECT_EQ(controller.SetKyvMotrak(&settings), 1);
    // Covers the value just below the range, the first one past it and one far away. Group 2, the
    // last valid one, is accepted further down.
    for (const int nGroup : {-1, 3, 1000}) {
        EXPECT_EQ(controller.SetPRMSettings(&motor, nGroup), 0);
        EXPECT_EQ(controller.SetHWSettings(&motor, nGroup), 0);
    }
    EXPECT_EQ(controller.SetPRMSettings(nullptr, 0), 0);
    EXPECT_EQ(controller.SetPRMSettings(&motor, 2), 1);
    EXPECT_EQ(controller.SetHWSettings(&motor, 0), 1);
    EXPECT_EQ(controller.UpdateParameters(true, true), 0);   // not connected
}

TEST_F(Motrak, LinesTooLongForTheLinkFailTheirCheckAndAreNeverCut)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);
    // 255 characters is the shortest length refused, as the 254 sent at the end still go through.
    // 3000 also makes the log message too long.
    for (const size_t nLength : {size_t{255}, size_t{3000}}) {
        SCOPED_TRACE(nLength);
        // The same text is logged for both lengths, so the second round has to wait for a count
        // one higher.
        const size_t nFailed = CountText(L"Sending Motrak Command Failed");
        Mark();
        m_pFacade->SendCommandToMotrak(pItem, std::string(nLength, 'x').c_str());
        EXPECT_TRUE(WaitForText(L"Sending Motrak Command Failed", nFailed + 1));
        EXPECT_TRUE(SentSinceMark().empty());
    }
    // The long exchange's message is cut and says so.
    const std::vector<std::wstring> texts = Texts(kLogCode);
    const auto cut = std::ranges::find_if(texts, [](const std::wstring& text) { return text.ends_with(L" [cut]"); });
    ASSERT_NE(cut, texts.end());
    // The mark is part of the limit and does not lengthen the message beyond it.
    EXPECT_EQ(cut->size(), CMotrakController::kMaxMessageCharacters);
    Mark();
    m_pFacade->SendCommandToMotrak(pItem, std::string(254, 'y').c_str());
    EXPECT_EQ(SentSinceMark(), Lines{std::string(254, 'y')});
}

TEST_F(Motrak, SettingsChangedOnAnotherThreadReachTheDeviceWhole)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);

    std::atomic<bool> bDone{false};
    // Keeps rewriting settings and entries while the connection sends them. Texts of different
    // lengths alternate, so a record read halfway through a change would give a line that belongs
    // to neither version.
    std::jthread changer([&] {
        for (int i = 0; !bDone; ++i) {
            SKyvMotrak settings;
            pItem->GetKyvMotrak(settings);
            settings.m_strStartupCommands = i % 2 != 0 ? L"say one\nsay one more" : L"say two\nsay two more";
            pItem->SetKyvMotrak(settings);
            tagSKyvMotrakMotor motor;
            // The round number picks group i % 3 and entry i % 6: round 4 changes entry 4 of group
            // 1, with amplitude 104.
            pItem->GetKyvMotrakPRMSettings(motor, i % 3);
            motor.m_Params[i % 6].m_strCommand = i % 2 != 0 ? L"pick-first" : L"pick-second-direction";
            motor.m_Params[i % 6].m_fAmplitude = static_cast<float>(100 + i % 7);
            pItem->SetKyvMotrakPRMSettings(motor, i % 3);
        }
    });
    ConnectMotrak(pItem);
    for (int i = 0; i < 10; ++i)
        m_pFacade->UpdatePRMValuesToMotrak(pItem, 1);
    // The loop has no other end, so the flag must be set before the join.
    bDone = true;
    changer.join();

    // Lists the lines allowed whole: the startup lines, the entry commands, the store and, added
    // below, the direction words. Lines that carry a value are matched by the pattern instead.
    // Their order is left open because it depends on how the threads meet.
    std::set<std::string> whole = {"say one", "say one more", "say two", "say two more", "pick-first",
                                   "pick-second-direction", "motor-params>eeprom"};
    for (int i = 0; i < CMotrakController::kDirectionWordCount; ++i)
        whole.insert(MotrakDirectionWord(i));
    const std::regex value("-?[0-9]+ motor-(amplitude|sweep-time|inter-pulse-wait|inverted) !");
    const Lines lines = Commands();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_TRUE(whole.contains(line) || std::regex_match(line, value)) << line;
}

TEST_F(Motrak, ActivatingTheItemsSendsTheirChangedSettings)
{
    ConnectController();
    CKyvMotrakItem* pItem = MakeMotrak();
    ASSERT_NE(pItem, nullptr);
    ConnectMotrak(pItem);
    CKzoParam* pParam = pItem->GetPropertyReference(225);
    ASSERT_NE(pParam, nullptr);
    pParam->m_vtValue = KYVVARIANT(int32_t{40});
    // The parameter is written directly, past the item's setters, so the flag has to be set by
    // hand for the activation to see a change.
    pParam->m_bModified = 1;
    m_pFacade->ActivateItem(pItem);
    EXPECT_TRUE(m_lines.WaitForCount("40 to relais-off-time", 1));

    const auto pDriver = std::make_shared<FakeSwitchBoardDriver>(
        std::vector<FakeSwitchBoardDriver::SDevice>{{0x1D871001, "Pulvor switch"}});
    // In place before InitializePulvor, so that the fake is the driver whose devices are found
    // there. TearDown takes it out again.
    SetSwitchBoardDriverForTesting(pDriver);
    ASSERT_EQ(m_pFacade->InitializePulvor(), 1);
    std::unique_ptr<CKzoItem> pBoard = m_model.NewBlock(kItemKyvPulvor9337);
    ASSERT_NE(pBoard, nullptr);
    pParam = pBoard->GetPropertyReference(100);
    ASSERT_NE(pParam, nullptr);
    pParam->m_vtValue = KYVVARIANT(int32_t{5});
    m_pFacade->ActivateItem(pBoard.get());
    // The value 5 must reach the driver as the single byte 0x06, and a second write would make the
    // vector longer.
    EXPECT_EQ(pDriver->Written(), std::vector<uint8_t>{0x06});
}

TEST(MotrakTexts, ExchangeMessagesAreCutToTheirLimitAndMarked)
{
    struct Case {
        size_t nCommand;
        size_t nReply;
        bool bCut;
    };
    // The fixed part of a message is 19 characters long; the command and the reply share what is
    // left of the limit.
    constexpr size_t kFrame = std::wstring_view(L"Command:  Returns: ").size();
    // The second case fills the limit exactly and stays whole, while the third is one character
    // longer and is cut. Commands have at least four characters because the start of the text is
    // compared with four of them.
    const Case cases[] = {
        {4, 4, false},
        {CMotrakController::kMaxMessageCharacters - kFrame - 10, 10, false},
        {CMotrakController::kMaxMessageCharacters - kFrame - 10, 11, true},
        {3000, 1023, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCommand + c.nReply);
        const std::wstring text = MotrakExchangeMessage(std::string(c.nCommand, 'c'), std::string(c.nReply, 'r'));
        EXPECT_EQ(text.ends_with(L" [cut]"), c.bCut);
        EXPECT_EQ(text.size(), c.bCut ? CMotrakController::kMaxMessageCharacters : kFrame + c.nCommand + c.nReply);
        EXPECT_TRUE(text.starts_with(L"Command: cccc"));
    }
    // Each byte becomes one wide character of the same value, so 0xB5 turns into U+00B5 and must
    // not be widened as a negative char. The reply's line end is kept.
    EXPECT_EQ(MotrakExchangeMessage("\xB5m", " ok\n"), L"Command: \u00B5m Returns:  ok\n");
}

TEST(MotrakTexts, StartupLinesAreTrimmedAndEmptyOnesLeftOut)
{
    struct Case {
        const char* text;
        Lines lines;
    };
    // Lines end at the line feed, and a carriage return before it is trimmed like a blank. So the
    // fifth text gives "a b" and "c", with the inner space kept and no empty line after the last
    // feed.
    const Case cases[] = {
        {"", {}},
        {"\n\n \t\r\n", {}},
        {"a", {"a"}},
        {"  a b  \r\nc\n", {"a b", "c"}},
        {"\n\nlast", {"last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MotrakStartupLines(c.text), c.lines);
    }
}

TEST(MotrakTexts, TruncationKeepsNaNAndTheEndsOfInt)
{
    // The fraction is dropped towards zero on both sides, so -42.9 gives -42 and not -43. A plain
    // cast of NaN or 1e300 to int is undefined in C++, which is why these inputs have fixed
    // results: zero, and the nearest end of the range.
    EXPECT_EQ(MotrakTruncate(42.9), 42);
    EXPECT_EQ(MotrakTruncate(-42.9), -42);
    EXPECT_EQ(MotrakTruncate(std::nan("")), 0);
    EXPECT_EQ(MotrakTruncate(1e300), INT32_MAX);
    EXPECT_EQ(MotrakTruncate(-1e300), INT32_MIN);
}

}  // namespace
}  // namespace hix_motrak_test
