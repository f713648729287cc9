/*
 * Tests the background workers that run a peak search or a peak measurement, and the parsing they
 * rely on. Activating an item starts a worker that polls a status line until it reads 100, asks
 * the controller to store its response with swpbuf>file, reads that file and hands records to the
 * control. A done notification ends a successful run. The tests script the simulator's replies,
 * wait for the expected number of deliveries and for the worker to be idle, and then compare the
 * records and the lines sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hix/link/PeakWorkers.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/blocks/PllPeakItems.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "nubo/Nubo.h"
#include "platform/Text.h"

namespace hix_peak_worker_test {
namespace {

using namespace link_test;
using namespace peak_workers;
using sim::Behaviour;
using Lines = std::vector<std::string>;

constexpr int32_t kParamMeasureCount = 100;

// --- the response file

TEST(SweepResponse, NumbersAreSplitAtBlanksAndLineEndsAndReadWhateverTheLocale)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<float> values;
    };
    // An unreadable part still takes a place in the result: "7 abc 8" gives three values with 0 in
    // the middle, so later values keep their positions. Runs of separators add no entries, and an
    // overflowing number gives 0 instead of infinity.
    const Case cases[] = {
        {"two lines", "1.5 2.5\n3.5\n", {1.5f, 2.5f, 3.5f}},
        {"CR LF, tabs and doubled blanks", "  -1e3\t\t+4\r\n\r\n0.25  ", {-1000.0f, 4.0f, 0.25f}},
        {"a part that is no number reads as 0", "7 abc 8", {7.0f, 0.0f, 8.0f}},
        {"a number followed by letters keeps the number", "2.5x", {2.5f}},
        {"out of range", "1e999", {0.0f}},
        {"empty", "", {}},
        {"only separators", " \r\n\t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSweepResponse(c.text), c.values);
    }
}

TEST(SweepResponse, StatusRepliesGiveTheirLeadingInteger)
{
    struct Case {
        const char* reply;
        std::optional<int32_t> value;
    };
    // Leading blanks and a plus sign are accepted and text after the digits is ignored. A reply
    // without a number gives no value, which a caller can tell apart from a real 0.
    const Case cases[] = {
        {"40", 40}, {" 100 done", 100}, {"+7", 7}, {"-3", -3}, {"busy", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(LeadingInteger(c.reply), c.value);
    }
}

class SweepResponseFile : public hix_test::HixTest {};

TEST_F(SweepResponseFile, AMissingFileGivesNothingAndAnEmptyOneNoValues)
{
    const std::filesystem::path file = Program() / "sweepresponse.dat";
    // A missing file must stay distinct from an empty one: the first gives no optional value, the
    // second an optional holding an empty vector.
    EXPECT_FALSE(ReadSweepResponseFile(file).has_value());
    std::ofstream(file, std::ios::binary).close();
    EXPECT_EQ(ReadSweepResponseFile(file), std::optional<std::vector<float>>(std::vector<float>{}));
    EXPECT_EQ(SweepResponsePath(), file);
}

// --- the workers against the controller simulator

// The record's data as little-endian 32-bit words.
std::vector<uint32_t> Words(const tagSLumoAcqDataEx& record)
{
    // A negative size counts as zero, and trailing bytes that do not fill a word are dropped by
    // the division.
    std::vector<uint32_t> words(static_cast<size_t>(std::max(record.m_nDataSize, 0)) / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        // Goes from the highest byte down, so the result does not depend on the host's byte order.
        // The bytes 00 00 C0 3F build up as 3F, 3FC0, 3FC000 and 3FC00000, which is 1.5 as a
        // float.
        for (int nByte = 3; nByte >= 0; --nByte)
            words[i] = (words[i] << 8) | record.m_pData[i * 4 + static_cast<size_t>(nByte)];
    }
    return words;
}

std::vector<float> Floats(const tagSLumoAcqDataEx& record)
{
    // The bits of each word are taken over unchanged; a numeric cast would turn 0x3FC00000 into
    // about a thousand million instead of 1.5.
    std::vector<float> values;
    for (const uint32_t nWord : Words(record))
        values.push_back(std::bit_cast<float>(nWord));
    return values;
}

int32_t Integer(const tagSLumoAcqDataEx& record)
{
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. An empty record therefore goes on to the fallback of 0 below.
    EXPECT_EQ(record.m_nDataSize, 4);
    const std::vector<uint32_t> words = Words(record);
    return words.empty() ? 0 : static_cast<int32_t>(words[0]);
}

std::string Text(const tagSLumoAcqDataEx& record)
{
    // The length comes from the record's size, so the data needs no terminating zero, and one that
    // was counted in the size would show up in the comparison.
    return std::string(reinterpret_cast<const char*>(record.m_pData.get()), static_cast<size_t>(record.m_nDataSize));
}

class PeakWorkers : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        // The facade is given the address of a fixture member, so TearDown has to take it back
        // before the fixture is destroyed.
        m_pFacade->SetILControl(&m_control);
    }
    void TearDown() override
    {
        // The order matters: the workers stop while the controller is still open and the control
        // still attached, since a running worker uses both. The null check covers a test that
        // ended before it had a hardware object.
        if (m_pHW != nullptr) {
            m_pHW->StopPeakWorkers();
            m_pHW->CloseController();
        }
        // Disarmed only if arming succeeded, as ConnectWithTftp can end early and some runs may
        // never reach it.
        if (m_bTftpArmed)
            disarm_tftp();
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }

    // Claims the simulator and lets it store files on the PC's TFTP server, which listens where
    // the PC's lines come from (127.0.0.1 on loopback).
    void ConnectWithTftp()
    {
        Connect();
        const std::string root = platform::ToWindows1252(hix::GetProgramFolder());
        // The port is picked anew for every run, so the controller has to be told about it below,
        // with a line such as "50000 to tftpd-port". A result of 0 means that no port was found.
        const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ASSERT_NE(nTftpPort, 0);
        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
        m_bTftpArmed = true;
        // The name in this path command is the one under which arm_tftp was given the program
        // folder; change both together.
        ASSERT_TRUE(m_pHW->ExecuteCommand(L"s\" KyvTechnology\" fpath only-path", true, true).has_value());
        ASSERT_TRUE(m_pHW->ExecuteCommand(std::to_wstring(nTftpPort) + L" to tftpd-port", true, true).has_value());
    }
    // The controller's status replies, one a poll; the last one stays.
    void ScriptStatus(const std::string& line, std::vector<std::string> replies)
    {
        // The counter is shared because the lambda may be copied and an atomic cannot be; every
        // copy then goes on from the same poll. With the replies 99 and 100, the polls use index
        // 0, 1, 1 and so on, since the index is held at the last entry.
        auto pNext = std::make_shared<std::atomic<size_t>>(0);
        const auto reply = [replies, pNext](std::string_view, const platform::Ipv4Endpoint&) {
            const size_t i = pNext->fetch_add(1);
            return replies[std::min(i, replies.size() - 1)];
        };
        m_sim.Console().ScriptLine(line, Behaviour::Compute(reply));
    }
    // The n lines the simulator received after the first `line` (fewer when fewer came).
    Lines LinesAfter(const std::string& line, size_t n)
    {
        Settle();
        const Lines lines = m_lines.Lines();
        auto it = std::ranges::find(lines, line);
        if (it == lines.end())
            return {};
        ++it;
        return Lines(it, it + static_cast<long>(std::min<size_t>(n, static_cast<size_t>(lines.end() - it))));
    }
    std::vector<uint32_t> AcqKinds() const
    {
        std::vector<uint32_t> kinds;
        for (const tagSLumoAcqDataEx* pRecord : m_control.AcqData())
            kinds.push_back(pRecord->m_sMarker.m_nKind);
        return kinds;
    }
    std::vector<int32_t> Progress() const
    {
        std::vector<int32_t> values;
        for (const tagSLumoAcqDataEx* pRecord : m_control.AcqData()) {
            // Other kinds are skipped before Integer is called, as its size check would fail on a
            // record such as a 12-byte response.
            if (pRecord->m_sMarker.m_nKind == kCtrlPeakSearchProgress || pRecord->m_sMarker.m_nKind == kCtrlPeakMeasureProgress)
                values.push_back(Integer(*pRecord));
        }
        return values;
    }

    CPaletteBlockModel m_model;
    FakeAcqControl m_control;
    bool m_bTftpArmed = false;
};

TEST_F(PeakWorkers, ASearchPollsUntilDoneThenHandsTheResponseAndThePeaks)
{
    ConnectWithTftp();
    ScriptStatus("swp-status .", {"40", "80", "100"});
    m_sim.SetSweepResponse("1.5 2.5\n3.5\n");
    m_sim.SetAnswer("nPeaks @ dec.", "2");
    m_sim.SetAnswer("peaks.", "12.5 13.5");
    // A response left from an earlier run never passes for this one's.
    std::ofstream(SweepResponsePath(), std::ios::binary) << "9 9 9 9";
    auto* pSearch = m_model.Block<CPLLPeakSearch>(kItemPLLPeakSearch);
    ASSERT_NE(pSearch, nullptr);

    EXPECT_EQ(m_pFacade->ActivateItem(pSearch), 0);
    // Seven deliveries: three progress records, the response, the peak count, the peak text and
    // the done notification, which WaitForCount counts as well.
    ASSERT_TRUE(m_control.WaitForCount(7, kGenerous));
    // The last delivery can arrive before the worker has finished, so the test also waits for it
    // to be idle before it reads the records.
    ASSERT_TRUE(m_pHW->GetPeakSearch()->WaitUntilIdle(kGenerous));
    EXPECT_EQ(AcqKinds(), (std::vector<uint32_t>{kCtrlPeakSearchProgress, kCtrlPeakSearchProgress, kCtrlPeakSearchProgress, kCtrlPeakSearchResponse,
                                                 kCtrlPeakSearchPeakCount, kCtrlPeakSearchPeaks}));
    EXPECT_EQ(Progress(), (std::vector<int32_t>{40, 80, 100}));
    const auto records = m_control.AcqData();
    // Three floats of four bytes each. The stale file holds four numbers, so using it by mistake
    // would give 16.
    EXPECT_EQ(records[3]->m_nDataSize, 12);
    EXPECT_EQ(Floats(*records[3]), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(Integer(*records[4]), 2);
    EXPECT_EQ(Text(*records[5]), "12.5 13.5");
    ASSERT_EQ(m_control.Notifications().size(), 1u);
    EXPECT_EQ(m_control.Notifications()[0]->m_sMarker.m_nKind, kCtrlPeakSearchDone);
    EXPECT_EQ(m_control.Notifications()[0]->m_nDataSize, 0);
    // The count and the peaks are asked for only after the request to store the response, and in
    // this order.
    EXPECT_EQ(LinesAfter("swpbuf>file", 2), (Lines{"nPeaks @ dec.", "peaks."}));

    // The item turns the response into its signals: one point of frequency, amplitude and phase.
    pSearch->Execute(nullptr, static_cast<int>(kCtrlPeakSearchResponse), const_cast<tagSLumoAcqDataEx*>(records[3]));
    const auto pFrequency = pSearch->GetOutputPinFromType(kPinPLLPeakSearchFrequencyOut)->GetData();
    ASSERT_TRUE(pFrequency);
    EXPECT_EQ(pFrequency->m_Data.m_nCount, 1u);
}

TEST_F(PeakWorkers, NinetyNineIsNotDoneAndAMissingResponseEndsTheSearchWithoutResults)
{
    // The controller never stores the response: after two tries the search gives up.
    ConnectWithTftp();
    // No sweep response is set on the simulator here, so the request to store one produces no
    // file. The 99 shows that the worker compares with 100 and does not stop just short of it.
    ScriptStatus("swp-status .", {"99", "100"});
    auto* pSearch = m_model.Block<CPLLPeakSearch>(kItemPLLPeakSearch);
    ASSERT_NE(pSearch, nullptr);
    EXPECT_EQ(m_pFacade->ActivateItem(pSearch), 0);
    ASSERT_TRUE(m_control.WaitForCount(2, kGenerous));
    ASSERT_TRUE(m_pHW->GetPeakSearch()->WaitUntilIdle(kGenerous));
    EXPECT_EQ(Progress(), (std::vector<int32_t>{99, 100}));
    EXPECT_EQ(AcqKinds(), (std::vector<uint32_t>{kCtrlPeakSearchProgress, kCtrlPeakSearchProgress}));
    EXPECT_TRUE(m_control.Notifications().empty());
    Settle();
    // Sent once in spite of the two tries: the second try does not repeat the request. Without a
    // response the peak count is not asked for either.
    EXPECT_EQ(m_lines.Count("swpbuf>file"), 1u);
    EXPECT_EQ(m_lines.Count("nPeaks @ dec."), 0u);
}

TEST_F(PeakWorkers, DeactivatingASearchEndsItAfterTheCurrentPollWithOnlyProgress)
{
    ConnectWithTftp();
    // The status stays at 40, so the search cannot finish by itself and only the deactivation can
    // end it.
    ScriptStatus("swp-status .", {"40"});
    m_sim.SetSweepResponse("1 2 3");
    auto* pSearch = m_model.Block<CPLLPeakSearch>(kItemPLLPeakSearch);
    ASSERT_NE(pSearch, nullptr);
    EXPECT_EQ(m_pFacade->ActivateItem(pSearch), 0);
    ASSERT_TRUE(m_control.WaitForCount(1, kGenerous));
    EXPECT_EQ(m_pFacade->DeActivateItem(pSearch), 0);
    ASSERT_TRUE(m_pHW->GetPeakSearch()->WaitUntilIdle(kGenerous));
    // The number of progress records is not fixed, because more polls may be answered before the
    // deactivation takes effect. Only their kind is checked.
    for (const uint32_t nKind : AcqKinds())
        EXPECT_EQ(nKind, kCtrlPeakSearchProgress);
    EXPECT_TRUE(m_control.Notifications().empty());
    Settle();
    // The simulator has a response ready, so the absence of this request shows that the worker
    // left before the result stage.
    EXPECT_EQ(m_lines.Count("swpbuf>file"), 0u);
}

TEST_F(PeakWorkers, ASecondActivationEndsTheRunningPollerBeforeItStartsAnother)
{
    ConnectWithTftp();
    // A status that never reaches 100 keeps the first poller alive until the second activation has
    // to end it.
    ScriptStatus("swp-status .", {"40"});
    auto* pSearch = m_model.Block<CPLLPeakSearch>(kItemPLLPeakSearch);
    ASSERT_NE(pSearch, nullptr);
    EXPECT_EQ(m_pFacade->ActivateItem(pSearch), 0);
    ASSERT_TRUE(m_control.WaitForCount(1, kGenerous));
    CPeakSearch* pWorker = m_pHW->GetPeakSearch();
    ASSERT_NE(pWorker, nullptr);
    EXPECT_EQ(pWorker->RunningThreads(), 1);
    EXPECT_EQ(m_pFacade->ActivateItem(pSearch), 0);
    EXPECT_EQ(m_pHW->GetPeakSearch(), pWorker);   // the worker is reused
    EXPECT_EQ(pWorker->StartCount(), 2);
    // Allows 0 or 1 but not 2: the new poller need not be counted yet, while the old one must be
    // gone.
    EXPECT_LE(pWorker->RunningThreads(), 1);
    // Taken after the second activation, so one further record shows that a poller is still at
    // work and the restart did not leave the worker dead.
    const size_t before = m_control.Count();
    ASSERT_TRUE(m_control.WaitForCount(before + 1, kGenerous));
    EXPECT_EQ(pWorker->RunningThreads(), 1);
    EXPECT_EQ(m_pFacade->DeActivateItem(pSearch), 0);
    ASSERT_TRUE(pWorker->WaitUntilIdle(kGenerous));
    EXPECT_EQ(pWorker->RunningThreads(), 0);
}

TEST_F(PeakWorkers, AMeasurementAsksForItsPeakThenHandsTheResponse)
{
    ConnectWithTftp();
    ScriptStatus("mp-status .", {"50", "100"});
    m_sim.SetSweepResponse("10 0.5 45\n");
    m_sim.SetAnswer("3 showpeak", "f=10 a=0.5");
    auto* pMeasure = m_model.Block<CPLLPeakMeasurement>(kItemPLLPeakMeasurement);
    ASSERT_NE(pMeasure, nullptr);
    CKzoParam count;
    // The parameter is read first and only its value replaced, so its other fields go back as they
    // were.
    ASSERT_TRUE(pMeasure->GetProperty(kParamMeasureCount, count, -1));
    count.m_vtValue = KYVVARIANT(int32_t{3});
    pMeasure->SetProperty(kParamMeasureCount, count, nullptr, false, -1, false);

    EXPECT_EQ(m_pFacade->ActivateItem(pMeasure), 0);
    // Five deliveries: two progress records, the peak text, the response and the done
    // notification.
    ASSERT_TRUE(m_control.WaitForCount(5, kGenerous));
    ASSERT_TRUE(m_pHW->GetPeakMeasure()->WaitUntilIdle(kGenerous));
    EXPECT_EQ(m_pHW->GetPeakMeasure()->GetMeasureCount(), 3);
    // The peak text is handed over before the response, the reverse of a search, although the
    // request to store the response goes out before the showpeak line.
    EXPECT_EQ(AcqKinds(), (std::vector<uint32_t>{kCtrlPeakMeasureProgress, kCtrlPeakMeasureProgress, kCtrlPeakMeasurePeak, kCtrlPeakMeasureResponse}));
    EXPECT_EQ(Progress(), (std::vector<int32_t>{50, 100}));
    const auto records = m_control.AcqData();
    EXPECT_EQ(Text(*records[2]), "f=10 a=0.5");
    EXPECT_EQ(Floats(*records[3]), (std::vector<float>{10.0f, 0.5f, 45.0f}));
    ASSERT_EQ(m_control.Notifications().size(), 1u);
    EXPECT_EQ(m_control.Notifications()[0]->m_sMarker.m_nKind, kCtrlPeakMeasureDone);
    // The measure count of 3 set above becomes the number in front of showpeak.
    EXPECT_EQ(LinesAfter("swpbuf>file", 1), Lines{"3 showpeak"});
}

}  // namespace
}  // namespace hix_peak_worker_test
