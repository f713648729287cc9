/*
 * Runs the application object from start to close against a fake communication layer, with message
 * boxes recorded instead of shown. The persistence tests put a recording form in the main form's
 * place and compare the calls it receives with the file in the user's folder. The window tests go
 * through OnInitialUpdate, CreateMainWnd and OnAppClose in that order and look at what reached the
 * layer, the notification objects and the disk. The application is a single shared instance, so
 * cases that need a fresh start call TearDown and SetUp themselves.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QTimer>

#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/LumoQApplication.h"
#include "app/MainForm.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/ApplicationFixture.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/KzoInterface.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace {

using namespace App;
namespace fs = std::filesystem;
using Calls = std::vector<RecordingMainForm::SCall>;

class ApplicationTest : public app_test::ApplicationFolderTest {
protected:
    void TearDown() override
    {
        // Most recording forms are locals of the test bodies and are gone by now. The pointer is
        // cleared before the base class closes the application, so that nothing during the close
        // can call a destroyed form.
        SetMainFormCallbacks(nullptr);
        ApplicationFolderTest::TearDown();
    }
    std::wstring UserPersistence() const { return (UserData() / CLApplication::kPersistenceFile).wstring(); }
};

// The main form with the three start-up operations recorded in their order.
class StartRecordingForm : public MainForm {
public:
    StartRecordingForm(int nProbeID, std::vector<std::string>& calls) : MainForm(nProbeID), m_calls(calls) {}
    void InitialUpdate() override
    {
        // The real update still runs, because the window needs it. The two operations below are
        // replaced entirely and only leave their names.
        MainForm::InitialUpdate();
        m_calls.push_back("InitialUpdate");
    }
    void LoadRecentFileList() override { m_calls.push_back("LoadRecentFileList"); }
    void ResetIHL() override { m_calls.push_back("ResetIHL"); }

private:
    std::vector<std::string>& m_calls;
};

TEST_F(ApplicationTest, TheRecommendedSystemCheckWarnsOnceBelowA64BitSystemWith4GiB)
{
    struct Case {
        const char* name;
        bool b64Bit;
        uint64_t nKiB;
        size_t nWarnings;
    };
    // The limit is 4 × 1024 × 1024 = 4194304 KiB. Exactly that much passes and one KiB less warns,
    // while a 32-bit process is warned even with 16 GiB.
    const Case cases[] = {
        {"64-bit with exactly 4 GiB", true, 4194304, 0},
        {"64-bit with a KiB less", true, 4194303, 1},
        {"a 32-bit process", false, 16777216, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // SetUp installs probes that pass, so the case's own must be set after it and before the
        // start-up that asks them.
        CLApplication::SetSystemProbesForTesting([b = c.b64Bit] { return b; }, [n = c.nKiB] { return n; });
        RecordingDialogs dialogs;
        EXPECT_TRUE(CLApplication::Instance()->OnInitialUpdate());
        ASSERT_EQ(dialogs.Calls().size(), c.nWarnings);
        if (c.nWarnings > 0) {
            EXPECT_EQ(dialogs.Calls()[0].text, L"Lumo recommends a 64-bit system \nand at least 4GB of memory");
            EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
            EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        }
    }
}

TEST_F(ApplicationTest, TheRealProbesReadThisMachine)
{
    // Empty functions bring back the real probes in place of those from SetUp.
    CLApplication::SetSystemProbesForTesting({}, {});
    EXPECT_TRUE(CLApplication::IsWin7OrLater());
    EXPECT_EQ(CLApplication::Is64BitWindows(), sizeof(void*) == 8);
    EXPECT_GT(CLApplication::GetTotalPhysicalMemory(), 0u);
    EXPECT_EQ(CLApplication::Instance()->GetPathName() + L"/", CILUtility::GetModuleFolder());
}

TEST_F(ApplicationTest, LoadingWithoutAPersistenceDocumentReturnsFalseAndCallsNothing)
{
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    EXPECT_FALSE(CLApplication::Instance()->LoadPersistence());
    EXPECT_EQ(form.Calls(), Calls{});
}

// The document is opened with both flags. After success the file name is cleared and the modified
// mark set, so the user is not working in the persistence file by its name.
TEST_F(ApplicationTest, LoadingOpensTheDocumentAsPersistenceAndLeavesAnUnnamedModifiedWorkbench)
{
    Write(UserPersistence(), "<persistence/>");
    struct Case {
        BOOL bOpens;
        Calls expected;
    };
    const std::wstring path = UserPersistence();
    const Case cases[] = {
        {TRUE, {{"OpenIhlFile", path, 1 | 2}, {"SetIHLFileName", L""}, {"SetModified", L"", 1}}},
        {FALSE, {{"OpenIhlFile", path, 1 | 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bOpens);
        RecordingMainForm form;
        form.openResult = c.bOpens;
        SetMainFormCallbacks(&form);
        EXPECT_TRUE(CLApplication::Instance()->LoadPersistence());
        EXPECT_EQ(form.Calls(), c.expected);
        SetMainFormCallbacks(nullptr);
    }
}

// Without an experiment file the persistence document is the only place for the whole model, so
// flag 1 joins flag 2. With one open, only flag 2 is passed.
TEST_F(ApplicationTest, SavingWritesTheWholeModelOnlyWithoutAnExperimentFile)
{
    const std::wstring path = UserPersistence();
    struct Case {
        const wchar_t* current;
        intptr_t nFlags;
    };
    const Case cases[] = {
        {L"", 1 | 2},
        {L"/data/run.ihl", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        RecordingMainForm form;
        form.SetIHLFileName(c.current);
        SetMainFormCallbacks(&form);
        EXPECT_TRUE(CLApplication::Instance()->SavePersistence());
        // Only the last call is compared, since setting the file name above is recorded as well.
        EXPECT_EQ(form.Calls().back(), RecordingMainForm::SCall("SaveAllItems", path, c.nFlags));
        SetMainFormCallbacks(nullptr);
    }
}

TEST_F(ApplicationTest, AFailingWriterKeepsTheOldDocumentAndSaysSo)
{
    const std::string old = "<the only copy of the model/>";
    Write(UserPersistence(), old);
    RecordingMainForm form;
    form.saveResult = FALSE;
    SetMainFormCallbacks(&form);
    EXPECT_FALSE(CLApplication::Instance()->SavePersistence());
    // The old document must survive byte for byte, and the failure is reported as an output line,
    // not a message box.
    EXPECT_EQ(Bytes(UserPersistence()), old);
    const Calls expected = {
        {"SaveAllItems", UserPersistence(), 1 | 2},
        {"AddOutputLines", L"The persistence document " + UserPersistence() + L" could not be written."},
    };
    EXPECT_EQ(form.Calls(), expected);
}

TEST_F(ApplicationTest, TheMainWindowComesUpWithTheExecutionManagerAndTheProbeInItsCaption)
{
    struct Case {
        int nProbeID;
        const char* caption;
    };
    // Only the probe 3 appears in the caption; 0 and -1 both leave the plain name.
    const Case cases[] = {{0, "Lumo"}, {-1, "Lumo"}, {3, "Lumo Tandemo[3]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nProbeID);
        TearDown();
        SetUp();
        // The configuration has to be on disk before the instance starts up, as the probe and the
        // address checked below come from it.
        Write(Module() / "conf.xml", "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"" +
                                         std::to_string(c.nProbeID) + "\">127.0.0.9</IP></Settings></Lumo>");
        std::vector<std::string> calls;
        CLApplication::SetMainFormFactoryForTesting(
            [&calls](int nProbeID) { return std::make_unique<StartRecordingForm>(nProbeID, calls); });
        RecordingDialogs dialogs;
        CLApplication* pApp = CLApplication::Instance();
        ASSERT_TRUE(pApp->OnInitialUpdate());
        EXPECT_EQ(pApp->GetProbeID(), c.nProbeID);
        CTWin* pWnd = pApp->CreateMainWnd();
        ASSERT_NE(pWnd, nullptr);
        EXPECT_EQ(pWnd, pApp->GetMainWnd());
        EXPECT_EQ(pApp->GetMainForm()->windowTitle().toStdString(), c.caption);
        EXPECT_TRUE(pApp->GetMainForm()->isVisible());
        EXPECT_EQ(calls, (std::vector<std::string>{"InitialUpdate", "LoadRecentFileList", "ResetIHL"}));
        EXPECT_TRUE(dialogs.Calls().empty());   // no splash, no box
        const auto names = m_comm.Names();
        for (const char* name : {"SetILControl", "RegisterNotify", "SetHWPortSettings", "SetSharcIP"})
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
        EXPECT_EQ(m_comm.Last("SetSharcIP").bytes, "127.0.0.9");
        auto* pArea = pApp->GetMainForm()->DocumentArea();
        ASSERT_NE(pArea, nullptr);
        EXPECT_EQ(pApp->GetMainForm()->centralWidget(), pArea);
        EXPECT_EQ(pArea->viewMode(), QMdiArea::TabbedView);
        if (c.nProbeID == 3)
            SaveTestShot(*pApp->GetMainForm(), "main-form");
    }
}

TEST_F(ApplicationTest, ClosingStopsEverythingThatCanCallBackBeforeTheLowerLayersGo)
{
    RecordingDialogs dialogs;
    CLApplication* pApp = CLApplication::Instance();
    ASSERT_TRUE(pApp->OnInitialUpdate());
    ASSERT_NE(pApp->CreateMainWnd(), nullptr);
    EXPECT_EQ(CUINotify::GetInstance(), pApp->GetUINotify());
    EXPECT_NE(KzoInterface::GetNotify(), nullptr);
    // The modified mark gives the close a reason to write the palette, which is checked at the
    // end.
    CLWorkspaces::Instance()->GetItemProfile()->SetModified(1);

    // A lower thread waiting for the user-interface thread, which does not run its events now.
    CUiDispatcher* pDispatcher = pApp->GetDispatcher();
    int nAnswer = 0;
    // Send blocks the worker. An answer of 1 would mean that the function ran, while 7 is the
    // fallback given when the dispatcher ends the wait.
    std::jthread worker([&] { nAnswer = pDispatcher->Send([] { return 1; }, 7); });
    // The wait must not process events, or the pending function would run and answer 1 before the
    // close is tested.
    ASSERT_TRUE(app_test::SpinUntil([&] { return pDispatcher->WaitingSends() == 1; }));
    m_comm.Clear();

    EXPECT_TRUE(pApp->OnAppClose());
    // Joining comes before reading the answer, which the worker writes. It also proves the
    // release: a close that left the worker waiting would hang here.
    worker.join();
    EXPECT_EQ(nAnswer, 7);
    const auto names = m_comm.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "CloseController"), names.end());
    ASSERT_GT(m_comm.Count("SetILControl"), 0u);
    // The last control registered must be null, so the layer has nothing left to call back.
    EXPECT_EQ(m_comm.Last("SetILControl").records.at(0), nullptr);
    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    EXPECT_EQ(CUINotify::GetInstance(), nullptr);
    EXPECT_EQ(pApp->GetUINotify(), nullptr);
    EXPECT_TRUE(fs::exists(UserData() / "defaultpalette.xml"));
    EXPECT_TRUE(pApp->OnAppClose());   // a second close does nothing
}

// The same modified palette as in the previous test must not be written this time, because the
// model may have been left half changed. Detaching the notification still happens.
TEST_F(ApplicationTest, AfterAnExceptionEndedTheLoopTheCloseSavesNothing)
{
    RecordingDialogs dialogs;
    CLApplication* pApp = CLApplication::Instance();
    ASSERT_TRUE(pApp->OnInitialUpdate());
    ASSERT_NE(pApp->CreateMainWnd(), nullptr);
    CLWorkspaces::Instance()->GetItemProfile()->SetModified(1);
    // The throw has to come from inside the event loop, since the application object's handler
    // sits around event delivery.
    QTimer::singleShot(0, [] { throw std::logic_error("half-done edit"); });
    ASSERT_TRUE(app_test::RunEventsUntil([] { return CLumoQApplication::ExceptionCaught(); }));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"LumoS encountered an Exception Error");

    EXPECT_TRUE(pApp->OnAppClose());
    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    EXPECT_FALSE(fs::exists(UserData() / "defaultpalette.xml"));
}

}  // namespace
