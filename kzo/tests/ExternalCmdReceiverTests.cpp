/*
 * Feeds command lines to CExternalCmdReceiverItem and checks the reply, the change made to the
 * addressed item and the notices sent back. SCmdBench sets the scene: a receiver, scripted items
 * in a configuration that the fake yod interface answers with, and a fake communication layer that
 * records calls. Run passes one line to ParseExternalCmdString, which ends in a parameter change,
 * a controller call, a call of the application's procedure handler or an error text. The receiver
 * counts the procedures and sweeps it started, and these counts decide whether a later
 * SendStatusNotification sends anything.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

// An item that, once built, refuses every change of its parameter 102.
class CCmdRefusingItem : public CScriptedTestItem {
public:
    using CScriptedTestItem::CScriptedTestItem;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override
    {
        // Composite ID -1 stands for a top-level parameter, so a sub-parameter numbered 102 would
        // pass. The refusal makes the otherwise valid "Locked,5" fail at the last step, with "Set
        // property failed".
        if (m_bRefuse && nID == 102 && nCompositeID == -1)
            return false;
        return CScriptedTestItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    }
    // Stays false while the item is built, so its parameters can be set up; SCmdBench turns it on
    // for pDet alone.
    bool m_bRefuse = false;
};

// A hardware item: found by its kind's name.
class CCmdHWItem : public CScriptedTestItem {
public:
    using CScriptedTestItem::CScriptedTestItem;
    bool IsRealHWItem() override { return true; }
};

// The builder gives sub-parameters no limits of their own.
void CmdSubRange(DescriptorBuilder& builder, int32_t nSubID, double dMin, double dMax)
{
    // Works on the parameter added last, so it must be called before another Param follows, and
    // the sub-parameter must already be there under its ID.
    CKzoParamInfo& sub = *builder.LastParam().m_pSubParamInfos->at(nSubID);
    sub.m_vtMinValue = KYVVARIANT(dMin);
    sub.m_vtMaxValue = KYVVARIANT(dMax);
}

CClassRefPtr<CKzoItemInfo> CmdDetectorInfo()
{
    // The parameters cover the different replies: Mode has options, with B as index 1, Gain has a
    // range of 0 to 10, Locked is the one CCmdRefusingItem refuses, Fixed is read only and Sweep
    // has sub-parameters.
    DescriptorBuilder builder(kItemLockin8101, L"Detector");
    builder
        .Param(100, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"A", L"B"})
        .Param(101, L"Gain", KYV_R8, 1, 1.0).Range(0.0, 10.0)
        .Param(102, L"Locked", KYV_R8, 1, 0.0).Range(0.0, 10.0)
        .Param(103, L"\u03a6 Offset", KYV_R8, 1, 0.0).Range(-180.0, 180.0)
        .Param(104, L"Fixed", KYV_I4, 1, int32_t{3}).Range(int32_t{0}, int32_t{10}).ReadOnly()
        .Param(105, L"Enabled", KYV_BOOL, 2, false)
        .Param(106, L"Comment", KYV_BSTR, 1, std::wstring())
        .Param(110, L"Sweep", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    CmdSubRange(builder, 200, -10.0, 10.0);
    CmdSubRange(builder, 201, 0.0, 10.0);
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> CmdSaverInfo(EKzoItemType eType)
{
    return DescriptorBuilder(eType)
        .Param(100, L"Base Name", KYV_BSTR, 1, std::wstring(L"image"))
        .Param(101, L"Folder", KYV_BSTR, 1, std::wstring())
        .Build();
}

struct SCmdBench {
    FakeHix hix;
    FakeYod yod;
    CConfigVector kzo;
    CTestModel model;
    CExternalCmdReceiverItem* pReceiver =
        model.Make<CExternalCmdReceiverItem>(DescriptorBuilder(kItemExternalCmdReceiver).Build());
    CCmdRefusingItem* pDet = model.Make<CCmdRefusingItem>(CmdDetectorInfo());
    CCmdRefusingItem* pHolder = model.Make<CCmdRefusingItem>(CmdDetectorInfo());
    CCmdRefusingItem* pInner = static_cast<CCmdRefusingItem*>(
        pHolder->AddEmbeddedItem(model.New<CCmdRefusingItem>(CmdDetectorInfo())));
    // The kind's name is Lockin, while the item itself is later named Lockin 1. This tells the two
    // lookups apart: SetHWParameter goes by the first, SetExtHWParameter by the second.
    CCmdHWItem* pHW = model.Make<CCmdHWItem>(DescriptorBuilder(kItemMeasureOscScope, L"Lockin")
                                                 .Param(100, L"Gain", KYV_R8, 1, 0.0)
                                                 .Range(0.0, 100.0)
                                                 .Build());

    SCmdBench()
    {
        // Dropping the old hub also drops what was set on it, so a test must build the bench
        // before SCmdFolders, which stores its paths in the hub.
        KzoInterface::Destroy();
        KzoInterface* pHub = KzoInterface::GetInstance();
        pHub->RegisterHixInterface(&hix);
        pHub->RegisterYodInterface(&yod);
        pDet->SetName(L"Det");
        pDet->m_bRefuse = true;
        pHolder->SetName(L"Holder");
        pInner->SetName(L"Inner");
        pHW->SetName(L"Lockin 1");
        // pInner is not listed, as commands reach it through its holder. The receiver gets this
        // list by way of the answer set on yod below.
        kzo.SetHWItemList({pDet, pHolder, pHW}, false);
        yod.SetKzoAnswer(&kzo);
    }
    ~SCmdBench() { KzoInterface::Destroy(); }

    std::wstring Run(const std::wstring& strCommand)
    {
        // The start text shows when the receiver left the reply alone, which an empty string could
        // not, since some commands reply with one.
        std::wstring strReply = L"<untouched>";
        pReceiver->ParseExternalCmdString(strCommand, strReply);
        return strReply;
    }
    static double Double(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID)) << nID;
        return param.m_vtValue.GetValue<double>();
    }
    static std::wstring Text(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetString();
    }
};

}  // namespace

TEST(ExternalCmdReceiver, AnswersEachCommandFormAsTheOutsideProgramExpects)
{
    struct Case {
        const wchar_t* command;
        const wchar_t* reply;
    };
    // The first line shows the parsing: case and outer blanks are ignored, and the empty field
    // between two commas is dropped. A line of empty fields leaves no command name and so is
    // invalid. The name is checked before the number of fields, so Foo alone gets "Invalid
    // command" and not "few parameters". Spelling and trailing blanks of the replies are compared
    // exactly.
    const Case cases[] = {
        {L" setswparameter , det ,, mode , B ", L"Done"},
        {L"SetSWParameter,Det,Mode", L"Error: few parameters"},
        {L"Foo", L"Error: Invalid command"},
        {L" , , ", L"Error: Invalid command"},
        {L"SetSWParameter,Det,Mode,C", L"Error: Item Param Option Not Found  "},
        {L"SetSWParameter,Det,Gain,11", L"Error: Value out of range  "},
        {L"SetSWParameter,Det,Nope,1", L"Error: Item Param Not Found "},
        {L"SetSWParameter,Nobody,Mode,1", L"Error: Item not found"},
        {L"SetSWParameter,Det,Gain,abc", L"Error: Invalid value"},
        {L"SetSWParameter,Det,Enabled,x", L"Error: Invalid value"},
        {L"SetSWParameter,Det,Locked,5", L"Error: Set property failed"},
        {L"SetSWParameter,Det,Fixed,4", L"Error: Read only prameter"},
        {L"SetSWParameter,Lockin 1,Gain,1", L"Error: Item not found"},   // hardware is not software
        {L"SetHWParameter,lockin,Gain,5", L"Done"},                      // by the kind's name
        {L"SetHWParameter,Lockin 1,Gain,5", L"Error: Item not found"},
        {L"SetExtHWParameter,LOCKIN 1,Gain,6", L"Done"},                 // by the item's own name
        {L"SetSWSubItemParameter,Holder,Nobody,Gain,2", L"Error: SubItem not found"},
        {L"SetSWSubParameter,Det,Sweep,Value,1", L"Error: Invalid command"},
        {L"SetHWSubParameter,Det,Sweep,Value", L"Error: few parameters"},
        {L"SetSWSubItemSubParameter,Holder,Inner,Sweep,Nope,1", L"Error: Item Sub Param Not Found "},
        {L"SetSWSubItemSubParameter,Holder,Inner,Gain,Value,1", L"Error: Item Param Not Found "},
        {L"StopProcedure", L"Error: few parameters"},
        {L"PauseProcedure,x", L"Error: few parameters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        SCmdBench bench;
        EXPECT_EQ(bench.Run(c.command), c.reply);
    }
}

TEST(ExternalCmdReceiver, SetsOnlyWhatASuccessfulCommandNames)
{
    SCmdBench bench;
    EXPECT_EQ(bench.Run(L" setswparameter , det ,, mode , B "), L"Done");
    CKzoParam mode;
    ASSERT_TRUE(bench.pDet->GetProperty(100, mode));
    EXPECT_EQ(mode.m_vtValue.GetValue<int32_t>(), 1);

    // A failed command must leave the old value: abc is no number and 11 lies above the limit of
    // 10, so Gain keeps its default of 1.0 until 2.5 is accepted.
    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Gain,abc"), L"Error: Invalid value");
    EXPECT_EQ(SCmdBench::Double(*bench.pDet, 101), 1.0);
    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Gain,11"), L"Error: Value out of range  ");
    EXPECT_EQ(SCmdBench::Double(*bench.pDet, 101), 1.0);
    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Gain,2.5"), L"Done");
    EXPECT_EQ(SCmdBench::Double(*bench.pDet, 101), 2.5);

    // The parameter's name begins with the Greek capital phi, which a command may spell out as
    // Phase.
    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Phase Offset,45"), L"Done");
    EXPECT_EQ(SCmdBench::Double(*bench.pDet, 103), 45.0);

    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Comment,a b"), L"Done");
    EXPECT_EQ(SCmdBench::Text(*bench.pDet, 106), L"a b");

    // An empty line leaves the reply untouched, unlike a line of blanks and commas, which is
    // answered with an error.
    EXPECT_EQ(bench.Run(L""), L"<untouched>");
}

TEST(ExternalCmdReceiver, SubItemSubParameterChangesTheSubItemNotItsHolder)
{
    // Holder and inner item share the same descriptor layout, so a command applied to the wrong
    // one would still reply Done. That is why the values of both are read back.
    SCmdBench bench;
    EXPECT_EQ(bench.Run(L"SetSWSubItemSubParameter,Holder,inner,Sweep,value,7"), L"Done");
    EXPECT_EQ(SCmdBench::Double(*bench.pInner, 200, 110), 7.0);
    EXPECT_EQ(SCmdBench::Double(*bench.pHolder, 200, 110), 0.0);
    EXPECT_EQ(bench.Run(L"SetSWSubItemParameter,Holder,Inner,Gain,3"), L"Done");
    EXPECT_EQ(SCmdBench::Double(*bench.pInner, 101), 3.0);
    EXPECT_EQ(SCmdBench::Double(*bench.pHolder, 101), 1.0);
}

TEST(ExternalCmdReceiver, ControllerCommandsReplyTheControllersAnswer)
{
    SCmdBench bench;
    // ReadChannelValue builds this controller text around the channel name. The answer comes as
    // single bytes, and 0xB5 must turn into the character U+00B5; the escape ends before V because
    // V is no hex digit.
    bench.hix.SetForthReply(L"adc1 monitor fe.", std::string("0.25 \xb5V"));
    bench.hix.SetForthReply(L"1 2 + .", std::string("3 "));
    EXPECT_EQ(bench.Run(L"ReadChannelValue,adc1"), L"0.25 \u00b5V");
    EXPECT_EQ(bench.hix.Last("CallForthCommmand").strText, L"adc1 monitor fe.");
    // Fields are split at commas and not at blanks, so "1 2 + ." goes out as one text, and the
    // blank at the end of the answer is kept.
    EXPECT_EQ(bench.Run(L"CallForthCommand,1 2 + ."), L"3 ");
    EXPECT_EQ(bench.hix.Last("CallForthCommmand").strText, L"1 2 + .");
    EXPECT_EQ(bench.Run(L"CallForthCommand,unknown"), L"");
}

namespace {

struct SProcedureHandler {
    bool bSucceed = true;
    std::vector<int> subCodes;
    std::vector<CExtCmdTokens> tokens;

    // Being static, the function gets its object back through pContext. It copies the tokens
    // because pData points at a list owned by the caller. A result of 0 tells the receiver that
    // the command worked, -1 that it failed.
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
    {
        auto* pSelf = static_cast<SProcedureHandler*>(pContext);
        EXPECT_EQ(nCode, CExternalCmdReceiverItem::kProcedureNotify);
        EXPECT_EQ(pSender->nSender, -7);
        pSelf->subCodes.push_back(nValue);
        pSelf->tokens.push_back(*static_cast<CExtCmdTokens*>(pData));
        return pSelf->bSucceed ? 0 : -1;
    }
};

}  // namespace

TEST(ExternalCmdReceiver, ProcedureCommandsGoToTheApplicationsHandler)
{
    SCmdBench bench;
    EXPECT_EQ(bench.Run(L"StartProcedure,Scan"), L"");   // no handler: the (empty) error text
    EXPECT_EQ(bench.Run(L"StopProcedure,x"), L"Error: STOP_PROCEDURE Failed");

    SProcedureHandler handler;
    bench.pReceiver->SetDisplayNotifyCallback(&SProcedureHandler::Callback, &handler);
    EXPECT_EQ(bench.Run(L"startprocedure , Scan"), L"Done");
    EXPECT_EQ(bench.Run(L"PauseProcedure,x,TRUE"), L"Done");
    // A start arrives as 0 and a pause as 2. The tokens are trimmed but keep the case they were
    // typed in, as TRUE shows.
    EXPECT_EQ(handler.subCodes, (std::vector<int>{0, 2}));
    EXPECT_EQ(handler.tokens.back(), (CExtCmdTokens{L"PauseProcedure", L"x", L"TRUE"}));

    handler.bSucceed = false;
    // A failed StartProcedure replies with the text set here, while pause and stop have fixed
    // error texts of their own.
    bench.pReceiver->SetErrorString(L"Error: Procedure not found");
    EXPECT_EQ(bench.Run(L"StartProcedure,Nope"), L"Error: Procedure not found");
    EXPECT_EQ(bench.Run(L"PauseProcedure,x,false"), L"Error: PAUSE_PROCEDURE Failed");
    // One start was accepted. The start without a handler, the refused one and the pauses do not
    // count.
    EXPECT_EQ(bench.pReceiver->GetStartedProcedureCount(), 1);
    // The handler is declared after the bench and so destroyed before it; the receiver must let go
    // of its address first.
    bench.pReceiver->SetDisplayNotifyCallback(nullptr, nullptr);
}

TEST(ExternalCmdReceiver, ReportsOnlyTheProcedureStopsItCaused)
{
    SCmdBench bench;
    SProcedureHandler handler;
    bench.pReceiver->SetDisplayNotifyCallback(&SProcedureHandler::Callback, &handler);
    ASSERT_EQ(bench.Run(L"StartProcedure,A"), L"Done");
    ASSERT_EQ(bench.Run(L"StartProcedure,B"), L"Done");
    bench.pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_PROCEDURE, 1);   // not a stop
    // The two starts allow two notices. The first two stops use them up, and the third, which this
    // receiver did not cause, sends nothing.
    for (int i = 0; i < 3; ++i)
        bench.pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_PROCEDURE, 0);
    ASSERT_EQ(bench.hix.Count("SendDataToExtCmdReceiver"), 2u);
    const SFakeCall call = bench.hix.Last("SendDataToExtCmdReceiver");
    EXPECT_EQ(call.bytes, "Procedure Stopped");
    EXPECT_EQ(call.ints, (std::vector<int64_t>{17}));
    EXPECT_EQ(call.items, (std::vector<CKzoItem*>{bench.pReceiver}));
    bench.pReceiver->SetDisplayNotifyCallback(nullptr, nullptr);
}

TEST(ExternalCmdReceiver, BackgroundSweepTextsFollowTheSweepsItStarted)
{
    SCmdBench bench;
    auto* pBias = bench.model.Make<CCmdRefusingItem>(
        DescriptorBuilder(kItemBias, L"Bias").Param(104, L"Bias", KYV_R8, 1, 0.0).Range(-10.0, 10.0).Build());
    bench.kzo.SetHWItemList({bench.pDet, pBias}, false);
    // No sweep has been counted yet, so a started sweep must belong to someone else and is not
    // reported.
    bench.pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_BACKGROUND_SWEEP, 0);
    EXPECT_EQ(bench.hix.Count("SendDataToExtCmdReceiver"), 0u);

    bench.yod.SetActionsRunning(true);
    ASSERT_EQ(bench.Run(L"SetHWParameter,Bias,Bias,1"), L"Done");
    EXPECT_EQ(bench.pReceiver->GetBackgroundSweepCount(), 0);   // a procedure runs: no sweep
    bench.yod.SetActionsRunning(false);
    ASSERT_EQ(bench.Run(L"SetHWParameter,Bias,Bias,2"), L"Done");
    ASSERT_EQ(bench.Run(L"SetHWParameter,Bias,Bias,3"), L"Done");
    EXPECT_EQ(bench.pReceiver->GetBackgroundSweepCount(), 2);

    struct Step {
        int nState;
        const char* text;   // null: nothing sent
        int32_t nCount;
    };
    // From a count of 2, state 0 announces the start and leaves the count alone, while 1 and 2
    // each take one off. State 3 changes nothing. Once the count is 0, even a completed sweep goes
    // unreported.
    const Step steps[] = {
        {0, "Background Sweep Started", 2}, {1, "Background Sweep Completed", 1}, {3, nullptr, 1},
        {2, "Background Sweep Aborted", 0}, {1, nullptr, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.nState);
        const size_t nBefore = bench.hix.Count("SendDataToExtCmdReceiver");
        bench.pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_BACKGROUND_SWEEP, s.nState);
        if (s.text == nullptr) {
            EXPECT_EQ(bench.hix.Count("SendDataToExtCmdReceiver"), nBefore);
        } else {
            EXPECT_EQ(bench.hix.Count("SendDataToExtCmdReceiver"), nBefore + 1);
            EXPECT_EQ(bench.hix.Last("SendDataToExtCmdReceiver").bytes, s.text);
        }
        EXPECT_EQ(bench.pReceiver->GetBackgroundSweepCount(), s.nCount);
    }
}

TEST(ExternalCmdReceiver, AControllerRampWithItsSweepOnCountsAsABackgroundSweep)
{
    SCmdBench bench;
    DescriptorBuilder builder(kItemLmqOutput, L"Output");
    builder.Param(110, L"Output", KYV_COMPOSITE, 0)
        .SubParam(101, L"Sweep On", KYV_I4, 1, int32_t{1})
        .SubParam(200, L"Value", KYV_R8, 1, 0.0);
    CmdSubRange(builder, 200, -10.0, 10.0);
    // Adding sub-parameters leaves the composite as the last parameter, so both CmdSubRange and
    // this line act on Output (110) and not on Value.
    builder.LastParam().m_nDefParamID = 12569;
    auto* pOut = bench.model.Make<CCmdHWItem>(builder.Build());
    bench.kzo.SetHWItemList({pOut}, false);
    ASSERT_EQ(bench.Run(L"SetHWSubParameter,Output,Output,Value,1.5"), L"Done");
    EXPECT_EQ(SCmdBench::Double(*pOut, 200, 110), 1.5);
    EXPECT_EQ(bench.pReceiver->GetBackgroundSweepCount(), 1);
}

namespace {

// A data folder and a working folder of their own, with a link inside the data folder that
// points outside both.
struct SCmdFolders {
    // The process ID keeps test programs that run at the same time apart. Within one program the
    // name repeats, so the destructor has to clear the tree before the next use, or creating the
    // link would fail.
    fs::path base = fs::temp_directory_path() / ("cmd-receiver-" + std::to_string(::getpid()));
    fs::path data = base / "data";
    fs::path work = base / "work";
    fs::path outside = base / "outside";

    SCmdFolders()
    {
        fs::create_directories(data);
        fs::create_directories(work);
        fs::create_directories(outside);
        fs::create_directory_symlink(outside, data / "link");
        KzoInterface::GetInstance()->SetDefaultSpmFolderPath(data.wstring());
        KzoInterface::GetInstance()->SetWorkingFolderPath(work.wstring());
    }
    ~SCmdFolders()
    {
        // This form of remove_all reports errors instead of throwing, as an exception leaving a
        // destructor would end the program. It deletes the link itself without following it.
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

}  // namespace

TEST(ExternalCmdReceiver, PathValuesStayInsideTheDataOrWorkingFolder)
{
    for (EKzoItemType eType : {kItemSaveWZ4, kItemMeasureSaveWZ4}) {
        SCOPED_TRACE(eType);
        SCmdBench bench;
        SCmdFolders folders;
        auto* pSaver = static_cast<CCmdRefusingItem*>(
            bench.pHolder->AddEmbeddedItem(bench.model.New<CCmdRefusingItem>(CmdSaverInfo(eType))));
        pSaver->SetName(L"Saver");
        // The saver is listed at the top level and also embedded in the holder, so SetSWParameter
        // and SetSWSubItemParameter both reach it and must apply the same check.
        bench.kzo.SetHWItemList({pSaver, bench.pHolder}, false);

        // A relative value is taken from the data folder and stored as a full path, and the folder
        // need not exist. An absolute value is accepted below when it lies in the working folder.
        EXPECT_EQ(bench.Run(L"SetSWParameter,Saver,Folder,scans"), L"Done");
        EXPECT_EQ(SCmdBench::Text(*pSaver, 101), platform::ToStoredPath(folders.data / "scans"));
        const std::wstring strInWork = (folders.work / "sub").wstring();
        EXPECT_EQ(bench.Run(L"SetSWParameter,Saver,Folder," + strInWork), L"Done");
        EXPECT_EQ(SCmdBench::Text(*pSaver, 101), platform::ToStoredPath(folders.work / "sub"));

        // Comparing the path texts alone would miss two of these: link/x lies in the data folder
        // by name but leads to outside, and data/../outside begins with the data path yet climbs
        // out of it. A Base Name is a single file name, so a separator or a bare .. is refused.
        const std::wstring refused[] = {
            L"SetSWParameter,Saver,Folder,/etc",
            L"SetSWParameter,Saver,Folder,../x",
            L"SetSWParameter,Saver,Folder,link/x",
            L"SetSWParameter,Saver,Folder," + (folders.data / ".." / "outside").wstring(),
            L"SetSWSubItemParameter,Holder,Saver,Folder,/etc",
            L"SetSWParameter,Saver,Base Name,a/b",
            L"SetSWParameter,Saver,Base Name,..",
        };
        for (const auto& command : refused) {
            SCOPED_TRACE(command);
            EXPECT_EQ(bench.Run(command), L"Error: Value out of range  ");
        }
        // After all the refusals, the last accepted folder and the default name must still be in
        // place.
        EXPECT_EQ(SCmdBench::Text(*pSaver, 101), platform::ToStoredPath(folders.work / "sub"));
        EXPECT_EQ(SCmdBench::Text(*pSaver, 100), L"image");
        EXPECT_EQ(bench.Run(L"SetSWParameter,Saver,Base Name,scan1"), L"Done");
        EXPECT_EQ(SCmdBench::Text(*pSaver, 100), L"scan1");
    }
}

TEST(ExternalCmdReceiver, OtherTextsAreNotTreatedAsPaths)
{
    // Comment is not a file parameter, so text that looks like a path is stored as it stands,
    // neither resolved nor refused.
    SCmdBench bench;
    EXPECT_EQ(bench.Run(L"SetSWParameter,Det,Comment,/etc/passwd"), L"Done");
    EXPECT_EQ(SCmdBench::Text(*bench.pDet, 106), L"/etc/passwd");
}

TEST(ExternalCmdReceiver, HistoryAndVIPathsAreKeptInsideToo)
{
    SCmdBench bench;
    SCmdFolders folders;
    auto* pHistory = bench.model.Make<CCmdRefusingItem>(
        DescriptorBuilder(kItemHistory)
            .Param(100, L"History Folder", KYV_BSTR, 1, std::wstring())
            .Param(101, L"History File", KYV_BSTR, 1, std::wstring(L"History"))
            .Build());
    pHistory->SetName(L"History");
    auto* pLabVIEW = bench.model.Make<CCmdRefusingItem>(
        DescriptorBuilder(kItemExternalLabVIEW).Param(100, L"VI File Name", KYV_BSTR, 1, std::wstring()).Build());
    pLabVIEW->SetName(L"LabVIEW");
    bench.kzo.SetHWItemList({pHistory, pLabVIEW}, false);
    struct Case {
        const wchar_t* command;
        const wchar_t* reply;
    };
    // The history folder and the VI file are resolved against the data folder, so hist and
    // vis/a.vi are stored as full paths. History File is a plain name: run is stored unchanged and
    // ../up is refused.
    const Case cases[] = {
        {L"SetSWParameter,History,History Folder,/tmp", L"Error: Value out of range  "},
        {L"SetSWParameter,History,History File,../up", L"Error: Value out of range  "},
        {L"SetSWParameter,History,History File,run", L"Done"},
        {L"SetSWParameter,History,History Folder,hist", L"Done"},
        {L"SetSWParameter,LabVIEW,VI File Name,/opt/other.vi", L"Error: Value out of range  "},
        {L"SetSWParameter,LabVIEW,VI File Name,vis/a.vi", L"Done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(bench.Run(c.command), c.reply);
    }
    EXPECT_EQ(SCmdBench::Text(*pHistory, 100), platform::ToStoredPath(folders.data / "hist"));
    EXPECT_EQ(SCmdBench::Text(*pHistory, 101), L"run");
    EXPECT_EQ(SCmdBench::Text(*pLabVIEW, 100), platform::ToStoredPath(folders.data / "vis" / "a.vi"));
}
