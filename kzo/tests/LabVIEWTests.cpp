/*
 * Checks a wrapper that opens, runs and closes VIs through automation, and an item that has helper
 * VIs turn a VI into a model file. A recording server answers the calls, so the tests compare
 * objects, call numbers and arguments with a fixed order. Without a server the calls report
 * failure and no reference is held. The item runs an export and then a converter, and keeps the
 * resulting path until its VI file changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzo/items/ActItemLabVIEW.h"
#include "kzo/items/LVInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/RecordingAutomationServer.h"

namespace {

std::wstring LVText(const CAutomationValue& value)
{
    // A value of another type gives a marker text instead of the exception std::get would throw,
    // so the comparison fails with something readable.
    const auto* pText = std::get_if<std::wstring>(&value);
    return pText != nullptr ? *pText : L"<not a text>";
}

}  // namespace

TEST(LVInterface, WithoutAServerEveryCallFailsAndHoldsNoReference)
{
    // The registration is static and outlasts a single test, so it is cleared here and not taken
    // as unset.
    CAutomation::RegisterServer(nullptr);
    CLVInterface lv;
    lv.SetVIPath(L"/data/a.vi");
    EXPECT_EQ(lv.GetVIPath(), L"/data/a.vi");
    EXPECT_FALSE(lv.OpenVI());
    EXPECT_FALSE(lv.HasApplication());
    EXPECT_FALSE(lv.HasVI());
    CAutomationValue value;
    EXPECT_FALSE(lv.RunVI(0));
    EXPECT_FALSE(lv.SetControlValue(L"Gain", 1.0f));
    EXPECT_FALSE(lv.GetControlValue(L"Gain", value));
    EXPECT_FALSE(lv.CloseVI());
    EXPECT_FALSE(lv.CloseLV());
}

TEST(LVInterface, OpensTheVIWithTheCallsLabVIEWExpects)
{
    SAutomationServerScope scope;
    CLVInterface lv;
    lv.SetVIPath(L"/data/a.vi");
    ASSERT_TRUE(lv.OpenVI());
    EXPECT_TRUE(lv.HasApplication());
    EXPECT_TRUE(lv.HasVI());
    const auto calls = scope.pServer->Calls();
    // Two entries stand for the objects obtained. Then 2004 asks the application for the VI by its
    // path, and 1080 goes to the VI that came back, so it cannot come earlier.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].strObject, L"LabVIEW.Application");
    EXPECT_EQ(calls[1].strObject, L"LabVIEW.VirtualInstrument");
    EXPECT_EQ(calls[2].nDispID, 2004);
    ASSERT_EQ(calls[2].args.size(), 4u);
    EXPECT_EQ(LVText(calls[2].args[0]), L"/data/a.vi");
    EXPECT_EQ(LVText(calls[2].args[1]), L"");
    EXPECT_EQ(std::get<bool>(calls[2].args[2]), false);
    EXPECT_EQ(std::get<int32_t>(calls[2].args[3]), 0);
    EXPECT_EQ(calls[3].strObject, L"VI");
    EXPECT_EQ(calls[3].nDispID, 1080);
    EXPECT_EQ(std::get<bool>(calls[3].args[0]), true);
    EXPECT_EQ(std::get<int32_t>(calls[3].args[1]), 1);

    EXPECT_TRUE(lv.RunVI(1));
    // The argument 1 arrives as true, which lets the VI run without waiting; the model file runs
    // further down pass false and wait.
    EXPECT_EQ(std::get<bool>(scope.pServer->Calls().back().args[0]), true);
    EXPECT_TRUE(lv.SetControlValue(L"Gain", 2.0f));
    const auto write = scope.pServer->ControlWrites().back();
    EXPECT_EQ(LVText(write[0]), L"Gain");
    EXPECT_EQ(std::get<float>(write[1]), 2.0f);

    EXPECT_TRUE(lv.CloseVI());
    EXPECT_FALSE(lv.HasVI());
    // The first close dropped the VI reference, so a second one has nothing to close and fails.
    // The application reference is separate and lasts until CloseLV.
    EXPECT_FALSE(lv.CloseVI());
    EXPECT_TRUE(lv.CloseLV());
    EXPECT_FALSE(lv.HasApplication());
}

TEST(LVInterface, AVILabVIEWCannotOpenLeavesNoVIReference)
{
    SAutomationServerScope scope;
    scope.pServer->FailMethod(2004);
    CLVInterface lv;
    EXPECT_FALSE(lv.OpenVI());
    EXPECT_FALSE(lv.HasVI());
    // The application was obtained before 2004 failed, so it stays held and still has to be
    // closed.
    EXPECT_TRUE(lv.HasApplication());
}

TEST(LVInterface, AFailedCloseKeepsTheReferences)
{
    SAutomationServerScope scope;
    CLVInterface lv;
    ASSERT_TRUE(lv.OpenVI());
    // 1061 closes the VI and 2013 closes LabVIEW. If the call fails, the matching reference is
    // kept, so HasVI and HasApplication go on telling the truth.
    scope.pServer->FailMethod(1061);
    scope.pServer->FailMethod(2013);
    EXPECT_FALSE(lv.CloseVI());
    EXPECT_TRUE(lv.HasVI());
    EXPECT_FALSE(lv.CloseLV());
    EXPECT_TRUE(lv.HasApplication());
}

// The fixture supplies the module folder, under which the item looks for its VI Files folder.
class ActItemLabVIEWTest : public kzo_test::ModuleFolderTest {};

TEST_F(ActItemLabVIEWTest, GeneratesTheModelFileThroughTheHelperVIsInOrder)
{
    SAutomationServerScope scope;
    CActItemLabVIEW item;
    item.SetVIFile(L"/data/measure.vi");
    const std::filesystem::path folder = CActItemLabVIEW::GetVIFilesFolder();
    EXPECT_EQ(folder, Module() / "VI Files");
    EXPECT_EQ(item.GetKzoXMLFile(), (folder / "ExportVI2KzoXML.ihl").wstring());

    const std::vector<std::wstring> expected = {
        L"LabVIEW.Application:2004", L"VI:1080", L"VI:1014", L"VI:1017", L"VI:1061",   // export
        L"LabVIEW.Application:2004", L"VI:1080", L"VI:1014", L"VI:1014", L"VI:1017", L"VI:1061",   // convert
        L"LabVIEW.Application:2013",
    };
    EXPECT_EQ(scope.pServer->Methods(), expected);
    const auto calls = scope.pServer->Calls();
    std::vector<std::wstring> opened;
    for (const auto& call : calls)
        if (call.nDispID == 2004)
            opened.push_back(LVText(call.args[0]));
    EXPECT_EQ(opened, (std::vector<std::wstring>{(folder / "ExportVI2KzoXML.vi").wstring(),
                                                 (folder / "Run Executable.vi").wstring()}));
    const auto writes = scope.pServer->ControlWrites();
    // The export gets one value, the user's VI. The converter gets two, the folder to work in and
    // the command to run there, whose file names carry no path and so depend on that folder.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(LVText(writes[0][0]), L"VI Path");
    EXPECT_EQ(LVText(writes[0][1]), L"/data/measure.vi");
    EXPECT_EQ(LVText(writes[1][0]), L"Working Directory");
    EXPECT_EQ(LVText(writes[1][1]), folder.wstring());
    EXPECT_EQ(LVText(writes[2][0]), L"Command Line");
    EXPECT_EQ(LVText(writes[2][1]), L"cmd.exe /c \"lumoXMLBuilder.exe LVXML2TXT.txt ExportVI2KzoXML.ihl\"");
    for (const auto& call : calls) {
        if (call.nDispID == 1017) {
            EXPECT_EQ(std::get<bool>(call.args[0]), false);   // both runs wait for the VI
        }
    }

    // Once made, the file is returned without LabVIEW.
    const size_t nCalls = scope.pServer->Calls().size();
    EXPECT_EQ(item.GetKzoXMLFile(), (folder / "ExportVI2KzoXML.ihl").wstring());
    EXPECT_EQ(scope.pServer->Calls().size(), nCalls);
}

TEST_F(ActItemLabVIEWTest, StopsAtTheFirstFailedStepAndLeavesNoModelFile)
{
    for (int32_t nFailing : {1014, 1017}) {
        SCOPED_TRACE(nFailing);
        // A new server in each round starts with no recorded calls and no failures from the round
        // before.
        SAutomationServerScope scope;
        // 1014 fails the export's control write and 1017 its run. Both come before the converter
        // is opened, so 2004 is counted once either way.
        scope.pServer->FailMethod(nFailing);
        CActItemLabVIEW item;
        item.SetVIFile(L"/data/measure.vi");
        EXPECT_EQ(item.GetKzoXMLFile(), L"");
        EXPECT_EQ(scope.pServer->Count(2004), 1u);    // the converter never started
        EXPECT_EQ(scope.pServer->Count(2013), 1u);    // LabVIEW is always let go
    }
}

TEST_F(ActItemLabVIEWTest, WithoutLabVIEWOrAVIFileTheModelFileStaysEmpty)
{
    CAutomation::RegisterServer(nullptr);
    CActItemLabVIEW item;
    EXPECT_EQ(item.GetKzoXMLFile(), L"");
    item.SetVIFile(L"/data/measure.vi");
    EXPECT_EQ(item.GetKzoXMLFile(), L"");

    SAutomationServerScope scope;
    // Now LabVIEW is available and the VI file is what is lacking. The item then returns empty
    // before it makes a single call.
    CActItemLabVIEW none;
    EXPECT_EQ(none.GetKzoXMLFile(), L"");
    EXPECT_TRUE(scope.pServer->Calls().empty());
}

TEST(ActItemLabVIEW, NamesItsPinsInputAndOutput)
{
    CTestModel model;
    auto* pItem = model.Make<CActItemLabVIEW>(
        DescriptorBuilder(kItemLabVIEWAction).InPin(kTestPinIn643).OutPin(kTestPinOut644).Build());
    CKzoPin* pIn = pItem->GetInputPinFromType(kTestPinIn643);
    CKzoPin* pOut = pItem->GetOutputPinFromType(kTestPinOut644);
    ASSERT_NE(pIn, nullptr);
    ASSERT_NE(pOut, nullptr);
    // The descriptor passes no names for these pins; UpdatePin sets them from the pin it is given.
    pItem->UpdatePin(pIn);
    pItem->UpdatePin(pOut);
    EXPECT_EQ(pIn->GetPinInfo()->m_strName, L"Input");
    EXPECT_EQ(pOut->GetPinInfo()->m_strName, L"Output");
}

TEST_F(ActItemLabVIEWTest, ANewVIFileMakesTheModelFileStale)
{
    SAutomationServerScope scope;
    CTestModel model;
    auto* pItem = model.Make<CActItemLabVIEW>(
        DescriptorBuilder(kItemLabVIEWAction).Param(100, L"VI File Name", KYV_BSTR, 1, std::wstring()).Build());
    // The path comes in as text property 100 here and not through SetVIFile, and it has to reach
    // the same setting.
    ASSERT_TRUE(pItem->SetTextPropertyValue(100, L"/data/a.vi", nullptr));
    ASSERT_FALSE(pItem->GetKzoXMLFile().empty());
    const size_t nOpened = scope.pServer->Count(2004);
    EXPECT_FALSE(pItem->GetKzoXMLFile().empty());
    EXPECT_EQ(scope.pServer->Count(2004), nOpened);   // kept
    ASSERT_TRUE(pItem->SetTextPropertyValue(100, L"/data/b.vi", nullptr));
    EXPECT_FALSE(pItem->GetKzoXMLFile().empty());
    // One generation opens two helper VIs, the export and the converter, so the count goes from 2
    // to 4 when the changed path makes the kept file stale.
    EXPECT_EQ(scope.pServer->Count(2004), 2 * nOpened);   // made again for the new VI
}
