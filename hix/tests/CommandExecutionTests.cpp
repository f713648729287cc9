#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hix/forth/ParamCommand.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "platform/Text.h"

namespace {

using namespace link_test;
using sim::Behaviour;

using CommandExecution = LinkFixture;

const std::string kStampedReply = "x\n$1A2B hello ok\n";

TEST_F(CommandExecution, BeforeTheClaimNoCommandGivesAValue)
{
    EXPECT_FALSE(m_pFacade->CallForthCommmand(L"x").has_value());
    EXPECT_FALSE(m_pHW->ExecuteCommand(L"x", false, false).has_value());
    m_pHW->PendingCommands() = {L"x"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kNotConnected);
    // The lines wait for a controller that can take them.
    EXPECT_EQ(m_pHW->PendingCommands().size(), 1u);
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kNotConnected);
    Settle();
    EXPECT_TRUE(m_lines.Lines().empty());
}

TEST_F(CommandExecution, ATrimmedReplyLosesItsBlanksAndTimeStampAndIsLoggedUntrimmed)
{
    m_sim.Console().ScriptLine("x", Behaviour::Raw({kStampedReply}));
    Connect();
    EXPECT_EQ(m_pFacade->CallForthCommmand(L"x"), std::optional<std::string>("hello"));
    ASSERT_TRUE(WaitForText(L"Command: x Returns: \n$1A2B hello"));
    EXPECT_NE(RunLog().find(L"Command: x Returns: \n$1A2B hello"), std::wstring::npos);

    int nStamp = -1;
    EXPECT_EQ(m_pHW->ExecuteCommandTimed(L"x", true, &nStamp), std::optional<std::string>("hello"));
    EXPECT_EQ(nStamp, 6699);
    // A reply without a stamp leaves the stamp as it was.
    m_sim.Console().ScriptLine("y", Behaviour::Raw({"y\n plain  ok\n"}));
    EXPECT_EQ(m_pHW->ExecuteCommandTimed(L"y", true, &nStamp), std::optional<std::string>("plain"));
    EXPECT_EQ(nStamp, 6699);

    // Untrimmed: the text after the echo as it came, and nothing logged.
    ASSERT_TRUE(WaitForText(L"Command: y Returns: \n plain "));   // the earlier lines have all arrived
    const size_t nTexts = Texts(kLogCode).size();
    EXPECT_EQ(m_pHW->ExecuteCommand(L"x", false, true), std::optional<std::string>("\n$1A2B hello"));
    // An exchange after it is logged: had the untrimmed one been, it would come first.
    EXPECT_TRUE(m_pFacade->CallForthCommmand(L"y").has_value());
    ASSERT_TRUE(WaitForText(L"Command: y Returns: \n plain ", 2));
    EXPECT_EQ(Texts(kLogCode).size(), nTexts + 1);

    // Only a time stamp came: an empty text, which is still a reply.
    m_sim.Console().ScriptLine("z", Behaviour::Raw({"z\n$10  ok\n"}));
    EXPECT_EQ(m_pFacade->CallForthCommmand(L"z"), std::optional<std::string>(""));
    // No reply at all gives no value.
    m_sim.Console().ScriptLine("mute", Behaviour::Silent());
    EXPECT_FALSE(m_pFacade->CallForthCommmand(L"mute").has_value());
}

// How a reply ends decides whether it is a result: " ok", " compiled" or a caret end a whole
// reply, whose text comes back as before; a reply cut before its end gives nothing, and the run
// log names the command and what arrived.
struct SReplyEndRow {
    const char* pszCommand;
    std::vector<std::string> datagrams;
    std::optional<std::string> result;
};

TEST_F(CommandExecution, OnlyAReplyThatReachesItsEndIsAResult)
{
    const std::vector<SReplyEndRow> rows = {
        {"whole", {"whole\n 12 ok\n"}, "12"},
        {"pieces", {"pieces\n 1", "2 ok\n"}, "12"},
        {"compiled", {"compiled\n compiled\n"}, ""},
        {"refused", {"refused\n refused ?\n^"}, "refused ?"},
        {"cut", {"cut\n 12"}, std::nullopt},
        {"cutpieces", {"cutpieces\n 1", "2"}, std::nullopt},
        {"nolineend", {"nolineend\n 12 ok"}, std::nullopt},
    };
    for (const SReplyEndRow& row : rows)
        m_sim.Console().ScriptLine(row.pszCommand, Behaviour::Raw(row.datagrams));
    Connect();
    for (const SReplyEndRow& row : rows) {
        const std::wstring strCommand = platform::FromUtf8(row.pszCommand);
        EXPECT_EQ(m_pFacade->CallForthCommmand(strCommand), row.result) << row.pszCommand;
        std::string arrived;
        for (const std::string& datagram : row.datagrams)
            arrived += datagram;
        const std::wstring strCut = L"Command: " + strCommand + L" Reply cut before its end: " +
                                    platform::FromUtf8(arrived.substr(arrived.find('\n')));
        if (!row.result) {
            EXPECT_TRUE(WaitForText(strCut)) << row.pszCommand;
        }
        EXPECT_EQ(CountText(strCut), row.result ? 0u : 1u) << row.pszCommand;
    }

    // The simulator's own cut reply, in a list: the line counts as unanswered, "noop" follows,
    // the link stays and the list goes on.
    m_sim.ScriptBadInput(sim::EBadInput::CutReply, "board");
    Mark();
    m_pHW->PendingCommands() = {L"board @ .", L"after"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kLineFailed);
    EXPECT_TRUE(WaitForText(L"Command: board @ . Reply cut before its end: \n12"));
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"board @ .", "noop", "after"}));
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
}

TEST_F(CommandExecution, ACommandAboveNuboLimitIsRefusedWithoutTraffic)
{
    Connect();
    const std::wstring strLongest(254, L'a');
    EXPECT_TRUE(m_pFacade->CallForthCommmand(strLongest).has_value());
    const std::wstring strTooLong(255, L'b');
    EXPECT_FALSE(m_pFacade->CallForthCommmand(strTooLong).has_value());
    // One byte per character in the controller's code page: 128 euro signs are 128 bytes.
    EXPECT_TRUE(m_pFacade->CallForthCommmand(std::wstring(128, L'\u20AC')).has_value());
    ASSERT_TRUE(WaitForText(L"Command too long: " + strTooLong));
    Settle();
    EXPECT_EQ(m_lines.Count(std::string(254, 'a')), 1u);
    for (const std::string& line : m_lines.Lines())
        EXPECT_EQ(line.find("bbbb"), std::string::npos);
    // An empty command is never sent either.
    EXPECT_FALSE(m_pFacade->CallForthCommmand(L"").has_value());
}

TEST_F(CommandExecution, PendingLinesGoOutInOrderAndARefusalDoesNotStopThem)
{
    Connect();
    Settle();
    const size_t nBefore = m_lines.Lines().size();
    EXPECT_EQ(m_pHW->SendPendingCommands(), 0);
    Settle();
    EXPECT_EQ(m_lines.Lines().size(), nBefore);

    m_sim.Console().SetAnswer("refuse", ":1");
    m_pHW->PendingCommands() = {L"one", L"", L"refuse", L"two"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kLineFailed);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    Settle();
    const std::vector<std::string> lines = m_lines.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(nBefore), lines.end()),
              (std::vector<std::string>{"one", "refuse", "two"}));

    m_pHW->PendingCommands() = {L"one", L"two"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), 0);
}

TEST_F(CommandExecution, AnUnansweredLineIsFollowedByANoopAndTheListGoesOn)
{
    m_sim.Console().ScriptLine("bad", Behaviour::Silent());
    Connect();
    Settle();
    const size_t nBefore = m_lines.Lines().size();
    m_pHW->PendingCommands() = {L"bad", L"after"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kLineFailed);
    Settle();
    const std::vector<std::string> lines = m_lines.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(nBefore), lines.end()),
              (std::vector<std::string>{"bad", "", "bad", "noop", "after"}));
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
}

TEST_F(CommandExecution, AMuteControllerLosesTheLinkAndTheRestOfTheListIsDropped)
{
    Connect();
    m_sim.Console().SetSilent(true);
    m_pHW->PendingCommands() = {L"first", L"second"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kLineFailed);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_EQ(m_pHW->GetConnectionState(), 0);
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 0, 2));
    Settle();
    // Nubo's second try needs the recovery line answered first: one "first" only.
    EXPECT_EQ(m_lines.Count("first"), 1u);
    EXPECT_EQ(m_lines.Count("second"), 0u);
}

// A model item named "item" with one parameter "param" in volts.
class PropertyCommands : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        m_info = DescriptorBuilder(kItemLockin8101).Build();
        m_item.emplace(1, m_info.get());
        m_item->Create(-1, nullptr);
        m_item->SetName(L"item");
    }
    void TearDown() override
    {
        LinkFixture::TearDown();
        m_item.reset();
    }
    SParamCommand Command(const wchar_t* pszLine)
    {
        const CKzoParam param(7, L"param", KYVVARIANT(1.5), KYVVARIANT(0.0), KYVVARIANT(10.0), L"V");
        return SParamCommand(pszLine, &*m_item, param, false);
    }

    CClassRefPtr<CKzoItemInfo> m_info;
    std::optional<CKzoItem> m_item;
};

TEST_F(PropertyCommands, AnAnsweredChangeIsRecordedWithTheControllerTime)
{
    m_sim.Console().ScriptLine("1.5 param!", Behaviour::Raw({"1.5 param!\n$1A2B  ok\n"}));
    Connect();
    ParamCommandList commands;
    commands.push_back(Command(L"1.5 param!"));
    ASSERT_TRUE(commands.front().m_bRecordHistory);
    EXPECT_EQ(m_pHW->SendPropertyCommands(commands), 0);
    EXPECT_TRUE(commands.empty());
    const std::vector<SParamData> records = m_history.Records();
    ASSERT_EQ(records.size(), 1u);
    // 6699 ticks of 5000 units of 10 ns at 20000 Hz.
    EXPECT_EQ(records[0].m_ullTimeStamp, 33495000u);
    EXPECT_EQ(records[0].GetString(0), L"item->param");
    EXPECT_EQ(records[0].GetString(1), L"V");
    EXPECT_FALSE(records[0].GetString(2).empty());
    EXPECT_EQ(records[0].m_nItemType, static_cast<DWORD>(kItemLockin8101));
    EXPECT_EQ(records[0].m_nParamId, 7u);
}

TEST_F(PropertyCommands, AControllerControlIsRecordedWithTheValueItRampsTo)
{
    Connect();
    // A composite whose descriptor names a control the controller ramps: its sub-parameter 200
    // holds the value.
    DescriptorBuilder builder(kItemLockin8101);
    builder.Param(12569, L"setpoint", KYV_COMPOSITE, 1);
    CKzoParamInfo& info = builder.LastParam();
    info.m_nDefParamID = 12569;
    const CClassRefPtr<CKzoItemInfo> descriptor = builder.Build();
    KzoParamMap subs;
    subs.emplace(200, CKzoParam(200, L"target", KYVVARIANT(2.5), KYVVARIANT(0.0), KYVVARIANT(10.0), L"nm"));
    CKzoParam control(12569, L"setpoint", KYVVARIANT(subs), KYVVARIANT(), KYVVARIANT(), L"");
    control.m_pParamInfo = &info;
    ASSERT_TRUE(control.IsLmqControl());
    ParamCommandList commands;
    commands.emplace_back(L"2.5 setpoint!", &*m_item, control, false);
    EXPECT_EQ(m_pHW->SendPropertyCommands(commands), 0);
    const std::vector<SParamData> records = m_history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetString(0), L"item->setpoint");
    EXPECT_EQ(records[0].GetString(1), L"nm");
    EXPECT_EQ(records[0].GetString(2), CVtUtil::ParseVariant(KYVVARIANT(2.5), 3));
    EXPECT_EQ(records[0].m_nParamId, 12569u);
}

TEST_F(PropertyCommands, ARefusedOrUnansweredChangeIsNotRecorded)
{
    m_sim.Console().SetAnswer("refused", ":1");
    m_sim.Console().ScriptLine("unanswered", Behaviour::Silent());
    // The start-up dialogue turns the controller's time stamps on; this reply comes without one.
    m_sim.Console().ScriptLine("taken", Behaviour::Raw({"taken\n ok\n"}));
    Connect();
    ParamCommandList commands;
    commands.push_back(Command(L"refused"));
    EXPECT_EQ(m_pHW->SendPropertyCommands(commands), CLumoHWInterface::kLineFailed);
    commands.push_back(Command(L"unanswered"));
    commands.push_back(Command(L"taken"));
    EXPECT_EQ(m_pHW->SendPropertyCommands(commands), CLumoHWInterface::kLineFailed);
    // Only the line the controller took made a record; without a stamp its time is 0.
    const std::vector<SParamData> records = m_history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_ullTimeStamp, 0u);
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
}

// --- procedure scripts

class ProcedureScripts : public LinkFixture {
protected:
    void SetProcedure(const wchar_t* pszName, int nNumber)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_nProcNumber = nNumber;
        m_pFacade->SetProcedure(info);
    }
    std::filesystem::path Scripts() const { return Program() / "Scripts"; }
};

TEST_F(ProcedureScripts, TheScriptIsWrittenWithCrLfLinesAndFetchedByTheController)
{
    Connect();
    // The PC's TFTP server serves the program's folder, and the controller is told where it is,
    // as the start-up dialogue does. The server listens where the PC's lines come from: on
    // loopback that is 127.0.0.1, on the controller's network.
    const std::string root = platform::ToWindows1252(hix::GetProgramFolder());
    const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
    ASSERT_NE(nTftpPort, 0);
    ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
    ASSERT_TRUE(m_pHW->ExecuteCommand(L"s\" KyvTechnology\" fpath only-path", true, true).has_value());
    ASSERT_TRUE(m_pHW->ExecuteCommand(std::to_wstring(nTftpPort) + L" to tftpd-port", true, true).has_value());
    SetProcedure(L"Scan 1+2", 3);
    m_pHW->PendingCommands() = {L": Scan", L"  1 2 + . ;"};

    EXPECT_EQ(m_pHW->WriteProcedureScript(), 0);
    disarm_tftp();
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    const std::string expected = ": Scan\r\n  1 2 + . ;\r\n";
    EXPECT_EQ(hix_test::ReadBytes(Scripts() / "Scan_1_2_3.fs"), expected);
    EXPECT_TRUE(m_lines.WaitForCount("include Scripts\\Scan_1_2_3.fs", 1));
    EXPECT_EQ(m_sim.FetchedFile("Scripts\\Scan_1_2_3.fs"), std::optional<std::string>(expected));
}

TEST_F(ProcedureScripts, ANameThatLeavesTheFolderOrSplitsTheLineIsMadeSafe)
{
    m_sim.Console().ScriptPrefix("include ", Behaviour::Answer(""));
    Connect();
    struct Case {
        const wchar_t* name;
        const char* file;
    };
    const Case cases[] = {
        {L"../x", "___x_1"},
        {L"a\\b:c", "a_b_c_1"},
        {L"two\nlines", "two_lines_1"},
        {L"Plain_Name9", "Plain_Name9_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetProcedure(c.name, 1);
        m_pHW->PendingCommands() = {L"noop"};
        EXPECT_EQ(m_pHW->WriteProcedureScript(), 0);
        EXPECT_TRUE(std::filesystem::exists(Scripts() / (std::string(c.file) + ".fs")));
        Settle();
        EXPECT_EQ(m_lines.Count(std::string("include Scripts\\") + c.file + ".fs"), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(Program() / "x_1.fs"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scripts()), {}), 4);
}

TEST_F(ProcedureScripts, AFetchTimeOutRestartsTheControllerAndBlocksEveryLaterCommand)
{
    m_sim.Console().ScriptPrefix("include ", Behaviour::Answer("tftp-timeout :1"));
    Connect();
    SetProcedure(L"Approach", 2);
    m_pHW->PendingCommands() = {L"1 ."};
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kScriptTimeout);
    EXPECT_TRUE(m_pHW->IsScriptError());
    Settle();
    EXPECT_EQ(m_lines.Count("2000 ms 1 0 out"), 1u);
    ASSERT_TRUE(WaitForNotice([&] { return !m_notify->Texts(HIX_NOTIFY_TFTP_TIMEOUT).empty(); }));
    EXPECT_EQ(m_notify->Texts(HIX_NOTIFY_TFTP_TIMEOUT), std::vector<std::wstring>{L"Approach"});

    EXPECT_FALSE(m_pFacade->CallForthCommmand(L"1 .").has_value());
    m_pHW->PendingCommands() = {L"1 ."};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kNotConnected);
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kNotConnected);
}

TEST_F(ProcedureScripts, ALoadErrorOrNoReplyIsReportedAsAFailure)
{
    struct Case {
        const char* reply;   // nullptr: silence
        int result;
    };
    const Case cases[] = {
        {"tftp error", CLumoHWInterface::kScriptFailed},
        {"word? :1", CLumoHWInterface::kScriptFailed},
        {nullptr, CLumoHWInterface::kLineFailed},
        {"", 0},
    };
    Connect();
    int nNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "(silence)");
        SetProcedure(L"Load", ++nNumber);
        const std::string line = "include Scripts\\Load_" + std::to_string(nNumber) + ".fs";
        m_sim.Console().ScriptLine(line, c.reply ? Behaviour::Answer(c.reply) : Behaviour::Silent());
        m_pHW->PendingCommands() = {L"1 ."};
        EXPECT_EQ(m_pHW->WriteProcedureScript(), c.result);
        EXPECT_FALSE(m_pHW->IsScriptError());
    }
}

// An include whose reply never reaches its " ok" (the load seems to hang, or the link drops the
// end) gives no result: it is no success however its text reads, and the run log names the
// include and what arrived, once. A whole reply after it is a success as before.
TEST_F(ProcedureScripts, AnIncludeWhoseReplyIsCutBeforeItsEndIsNoResult)
{
    Connect();
    SetProcedure(L"Cut", 1);
    m_sim.Console().ScriptLine("include Scripts\\Cut_1.fs", Behaviour::Raw({"include Scripts\\Cut_1.fs\n loaded"}));
    m_pHW->PendingCommands() = {L"1 ."};
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kLineFailed);
    const std::wstring strCut = L"Command: include Scripts\\Cut_1.fs Reply cut before its end: \n loaded";
    EXPECT_TRUE(WaitForText(strCut));
    EXPECT_FALSE(m_pHW->IsScriptError());

    SetProcedure(L"Whole", 2);
    m_sim.Console().ScriptLine("include Scripts\\Whole_2.fs", Behaviour::Answer("loaded"));
    m_pHW->PendingCommands() = {L"1 ."};
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kDone);
    Settle();
    EXPECT_EQ(CountText(strCut), 1u);
}

TEST_F(ProcedureScripts, AScriptThatCannotBeWrittenIsReportedAndNotIncluded)
{
    Connect();
    std::filesystem::create_directories(Scripts());
    if (!MakeReadOnly(Scripts()))
        GTEST_SKIP() << "the folder cannot be protected here";
    SetProcedure(L"Scan", 1);
    m_pHW->PendingCommands() = {L"1 ."};
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kScriptNotWritten);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    const std::wstring path = hix::GetProgramFolder() + L"Scripts/Scan_1.fs";
    ASSERT_TRUE(WaitForText(L"The procedure script " + path + L" could not be written"));
    Settle();
    for (const std::string& line : m_lines.Lines())
        EXPECT_FALSE(line.starts_with("include Scripts"));
}

}  // namespace
