/*
 * Posts notification codes from worker threads through the real notifier and checks what comes
 * out: calls on a recording main form, listener messages, message boxes or a changed conf.xml. A
 * post goes to CUINotify on the notifier's delivery thread, which passes the form's calls through
 * the dispatcher to the test's own thread, standing for the user-interface thread. That thread has
 * to run its events before such a call is made, so a test posts first, then waits, then compares
 * the recorded calls. Questions block their sender until answered and are therefore asked from a
 * separate thread while the test runs events.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/Notify.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace {

using namespace App;
using app_test::RunEventsUntil;
using app_test::SpinUntil;
using Calls = std::vector<RecordingMainForm::SCall>;

const wchar_t* const kResumeQuestion = L"The Controller was not safely shutdown, Do you want to resume?";

// The communication layer as the execution manager sees it, answering the controller's address.
class CAddressCommLayer : public FakeYodCommLayer {
public:
    // Read while a controller-ready code is handled, so a test sets m_strAddress before it starts
    // the worker that posts.
    std::wstring GetSharcIP() override { return m_strAddress; }
    std::wstring m_strAddress;
};

// The hub's real notifier with the receiver under test registered from the user-interface thread
// (the test's), the execution manager over a fake layer, and the configuration in a test folder.
class UINotifyTest : public kzo_test::ModuleFolderTest {
protected:
    // The file is written before the singletons are renewed, so no test works on settings or a hub
    // left by the one before. The receiver gets its form before it is registered, so the first
    // notification already finds a target.
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        kzo_test::WriteBytes(Module() / "conf.xml",
                             "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"0\">127.0.0.9</IP>"
                             "</Settings></Lumo>");
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        KzoInterface::GetInstance();
        SetYodServicesForTesting(&m_comm, &m_history);
        // Its run-log lines for the user travel through the same notifier.
        ICommunicationLayer::GetInstancePtr()->RegisterNotify(KzoInterface::GetNotify());
        m_pUI = std::make_unique<CUINotify>(m_dispatcher, KzoInterface::GetNotify());
        m_pUI->SetTarget(&m_form);
        KzoInterface::GetInstance()->RegisterUINotifier(m_pUI.get());
    }
    // Undone from the receiver inwards: the hub lets go of m_pUI first, then the execution manager
    // ends while the fake layer and history it uses still exist. The members themselves are
    // destroyed only after this returns.
    void TearDown() override
    {
        KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        // The fakes are members of this fixture, so the pointers to them must be gone before the
        // fixture is.
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        ModuleFolderTest::TearDown();
    }

    static INotify* Notify() { return KzoInterface::GetNotify(); }

    // Runs the posts on a worker thread, as the lower layers post, and waits for it.
    template <class F>
    static void FromWorker(F posts)
    {
        // The jthread joins in its destructor at the closing brace. On return everything has been
        // posted, but not necessarily delivered.
        std::jthread worker(posts);
    }

    std::string ConfBytes() const { return kzo_test::ReadBytes(Module() / "conf.xml"); }

    // Members are destroyed in reverse order: the receiver first, then the dispatcher, then the
    // form, and the fake layer last.
    CAddressCommLayer m_comm;
    FakeYodHistory m_history;
    RecordingMainForm m_form;
    CUiDispatcher m_dispatcher;
    std::unique_ptr<CUINotify> m_pUI;   // after the dispatcher it posts through
};

// A text made as the senders make it, for a raw post.
uintptr_t NewText(const wchar_t* pszText)
{
    const std::wstring text(pszText);
    // make_unique fills the array with zeros and the copy below writes no terminator, so the extra
    // element ends the text. For "a" two elements are made, one is copied and the second stays 0.
    auto pText = std::make_unique<wchar_t[]>(text.size() + 1);
    text.copy(pText.get(), text.size());
    return reinterpret_cast<uintptr_t>(pText.release());   // the notifier's from here on
}

// One table row per code. The form's log is not cleared between rows, so each row is checked
// against everything recorded so far plus its own calls.
TEST_F(UINotifyTest, EachCodeFromAWorkerBecomesItsMainFormCallOnTheUiThread)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each
        // takes the notifier as its argument.
        void (*post)(INotify*);
        // Only the calls this row adds; an empty list means that the code must not reach the form.
        Calls expected;
    };
    const Case cases[] = {
        {"log text split at line feeds",
         [](INotify* p) { kzo_notify::PostText(p, KZO_NOTIFY_LOG_TEXT, L"a\nb"); },
         {{"AddLogLines", L"a"}, {"AddLogLines", L"b"}}},
        {"log text with the wait bit: nothing, the text freed",
         [](INotify* p) { p->PostNotification(KZO_NOTIFY_LOG_TEXT | KZO_NOTIFY_WAIT, NewText(L"a"), nullptr); },
         {}},
        {"unknown model code", [](INotify* p) { p->PostNotification(KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, 0x500), 0, nullptr); },
         {}},
        {"unused model code", [](INotify* p) { p->PostNotification(KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, 1000), 0, nullptr); },
         {}},
        {"save property id", [](INotify* p) { kzo_notify::PostValue(p, KZO_NOTIFY_SAVE_PROPERTY_ID, 7); },
         {{"SavePathChanged", L"", 7}}},
        {"output log", [](INotify* p) { kzo_notify::PostText(p, KZO_NOTIFY_SHOWLOG, L"o1\no2", 1024); },
         {{"AddOutputLines", L"o1"}, {"AddOutputLines", L"o2"}}},
        {"save failed", [](INotify* p) { kzo_notify::PostText(p, KZO_NOTIFY_SAVE_FAILED, L"s"); },
         {{"ShowPlainMessage", L"s"}}},
        {"folder replaced", [](INotify* p) { kzo_notify::PostText(p, KZO_NOTIFY_FOLDER_REPLACED, L"f"); },
         {{"ShowNotificationMessage", L"f"}}},
        {"file name failed", [](INotify* p) { kzo_notify::PostText(p, KZO_NOTIFY_FILE_NAME_FAILED, L"n"); },
         {{"ShowNotificationMessage", L"n"}}},
        {"instance limit", [](INotify* p) { kzo_notify::PostDescriptor(p, KZO_NOTIFY_INSTANCE_LIMIT, nullptr); },
         {{"RefreshPaletteEntry", L"", 0}}},
        {"hardware started", [](INotify* p) { kzo_notify::Post(p, KZO_NOTIFY_HW_STARTED); },
         {{"OnHardwareItemsStarted"}}},
        {"link log", [](INotify* p) { kzo_notify::PostText(p, HIX_NOTIFY_SHOWLOG, L"h"); }, {{"AddLogLines", L"h"}}},
        {"forth reply", [](INotify* p) { kzo_notify::PostText(p, HIX_NOTIFY_FORTH_REPLY, L"3 ok"); },
         {{"ForthReply", L"3 ok"}}},
        {"recompile all", [](INotify* p) { kzo_notify::PostValue(p, HIX_NOTIFY_RECOMPILE_ALL, 1); },
         {{"OnRecompileAll"}}},
        {"connection state", [](INotify* p) { kzo_notify::PostValue(p, HIX_NOTIFY_CONNECTION_STATE, 1); },
         {{"OnConnectionState", L"", 1}}},
        {"resumed", [](INotify* p) { kzo_notify::Post(p, HIX_NOTIFY_RESUMED); }, {{"OnReconnect"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t nBefore = m_form.Calls().size();
        FromWorker([&] {
            c.post(Notify());
            // Posts arrive in order, so once OnHardwareStopped is recorded the row's own calls
            // have been made. Without this marker a row that expects nothing would have no event
            // to wait for.
            kzo_notify::Post(Notify(), KZO_NOTIFY_HW_STOPPED);   // the end of the case
        });
        // Still the log from before this row, although the worker has already posted: form calls
        // need this thread, which has run no events since. The first row waits for 0 + 2 + 1 = 3
        // calls, the second for 3 + 0 + 1 = 4.
        Calls expected = m_form.Calls();
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back({"OnHardwareStopped"});
        // Ends the whole test on failure, as the later rows build on a complete log.
        ASSERT_TRUE(m_form.WaitForCalls(expected.size()));
        EXPECT_EQ(m_form.Calls(), expected) << "from call " << nBefore;
    }
    EXPECT_TRUE(m_form.AllOnUiThread());
}

// Listener message 1 is told on the delivery thread, before the main form hears of the end.
struct SProcedureStoppedProbe {
    std::thread::id ui;
    RecordingMainForm* pForm = nullptr;
    // Atomic, as are the two flags below, because the delivery thread writes them and the test's
    // thread reads them.
    std::atomic<int> nCalls{0};
    std::atomic<bool> bOnUiThread{false};
    std::atomic<bool> bFormToldFirst{false};

    static void OnMessage(void* pUser, int nMessage, va_list)
    {
        auto& probe = *static_cast<SProcedureStoppedProbe*>(pUser);
        if (nMessage != CUINotify::kProcedureStopped)
            return;
        ++probe.nCalls;
        probe.bOnUiThread = std::this_thread::get_id() == probe.ui;
        // The form's log starts empty in this test, so any entry at this moment means that the
        // form was told before the listeners.
        probe.bFormToldFirst = !probe.pForm->Calls().empty();
    }
};

TEST_F(UINotifyTest, SequenceCompleteTellsTheListenersBeforeTheMainForm)
{
    SProcedureStoppedProbe probe;
    probe.ui = std::this_thread::get_id();
    probe.pForm = &m_form;
    ASSERT_EQ(m_pUI->AddListener(&SProcedureStoppedProbe::OnMessage, &probe, CUINotify::kProcedureStopped, false), 1);
    FromWorker([] { kzo_notify::Post(Notify(), KZO_NOTIFY_SEQUENCE_COMPLETE); });
    // The form is told last, so its first call also shows that the listener has already run and
    // the probe can be read.
    ASSERT_TRUE(m_form.WaitForCalls(1));
    EXPECT_EQ(m_form.Calls(), (Calls{{"OnProcedureEnded"}}));
    EXPECT_EQ(probe.nCalls.load(), 1);
    EXPECT_FALSE(probe.bOnUiThread);
    EXPECT_FALSE(probe.bFormToldFirst);
    // The probe lives on this test's stack while m_pUI lives on in the fixture, so the listener
    // has to go before the probe does.
    m_pUI->RemoveAllListeners();
}

// With the value 0 the form is still told, but the address is not stored, even though the layer
// offers one that differs from the file's.
TEST_F(UINotifyTest, ControllerNotReadyLeavesTheConfigurationAlone)
{
    const std::string before = ConfBytes();
    m_comm.m_strAddress = L"10.0.0.5";
    FromWorker([] { kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONTROLLER_READY, 0); });
    ASSERT_TRUE(m_form.WaitForCalls(1));
    EXPECT_EQ(m_form.Calls(), (Calls{{"OnControllerAddressSet", L"", 0}}));
    EXPECT_EQ(ConfBytes(), before);
}

TEST_F(UINotifyTest, ControllerReadyStoresItsAddressBeforeTheMainFormHearsOfIt)
{
    m_comm.m_strAddress = L"10.0.0.5";
    std::wstring storedWhenTold;
    // Runs inside the form's call and reads the file afresh from disk, so it captures what was
    // stored at that very moment. If the file cannot be read, the string stays empty and the
    // comparison below fails.
    m_form.onControllerAddressSet = [&] {
        CHWConfigurationFile written;
        if (written.ReadFile(L"conf.xml"))
            storedWhenTold = written.GetSharcIP();
    };
    FromWorker([] { kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONTROLLER_READY, 1); });
    // Two calls: the address notice, then the log line about the change.
    ASSERT_TRUE(m_form.WaitForCalls(2));
    EXPECT_EQ(storedWhenTold, L"10.0.0.5");
    EXPECT_EQ(m_form.Calls(), (Calls{{"OnControllerAddressSet", L"", 1},
                                     {"AddLogLines", L"Controller address changed from 127.0.0.9 to 10.0.0.5"}}));
    EXPECT_TRUE(m_form.AllOnUiThread());
}

TEST_F(UINotifyTest, ControllerReadyStoresItsAddressAlsoBeforeTheMainWindowExists)
{
    m_pUI->SetTarget(nullptr);
    m_comm.m_strAddress = L"10.0.0.6";
    FromWorker([] { kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONTROLLER_READY, 1); });
    // Without a target there is no form call to wait for, so the file itself is polled until it
    // holds the new address. A read that fails just counts as not yet.
    ASSERT_TRUE(RunEventsUntil([] {
        CHWConfigurationFile written;
        return written.ReadFile(L"conf.xml") && written.GetSharcIP() == L"10.0.0.6";
    }));
    EXPECT_TRUE(m_form.Calls().empty());
}

TEST_F(UINotifyTest, ControllerAddressThatIsNotDottedIpv4IsRefusedAndLogged)
{
    // Respectively a part above 255, no text, no numbers, three parts instead of four, and a valid
    // address with something after it.
    const char* const addresses[] = {"10.0.0.500", "", "controller", "10.0.0", "10.0.0.5 ; rm"};
    for (const char* pszAddress : addresses) {
        SCOPED_TRACE(pszAddress);
        const std::string before = ConfBytes();
        const std::string narrow(pszAddress);
        // Widens character by character, which is enough because the addresses are plain ASCII.
        m_comm.m_strAddress = std::wstring(narrow.begin(), narrow.end());
        const size_t n = m_form.Calls().size();
        FromWorker([] { kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONTROLLER_READY, 1); });
        // A refusal still gives two calls, the notice and the log line. The second address starts
        // at n = 2 and waits for 4.
        ASSERT_TRUE(m_form.WaitForCalls(n + 2));
        const Calls calls = m_form.Calls();
        EXPECT_EQ(calls[n], (RecordingMainForm::SCall{"OnControllerAddressSet", L"", 1}));
        EXPECT_EQ(calls[n + 1], (RecordingMainForm::SCall{"AddLogLines", L"Controller address \"" +
                                                                             m_comm.m_strAddress +
                                                                             L"\" refused: not a dotted IPv4 address"}));
        EXPECT_EQ(ConfBytes(), before);
    }
}

TEST_F(UINotifyTest, TheResumeQuestionIsAskedOnTheUiThreadAndAnswered)
{
    struct Case {
        int nButton;
        int nExpected;
    };
    const Case cases[] = {{IDYES, 1}, {IDNO, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nButton);
        // A new recorder for each button, so exactly one box is expected each time.
        RecordingDialogs dialogs;
        dialogs.Answer(c.nButton);
        // Neither answer is -1, so it marks a question that is still open.
        std::atomic<int> nAnswer{-1};
        // FromWorker would not do here: it joins the thread, which waits for an answer that only
        // this thread can give by running its events.
        std::jthread link([&] { nAnswer = kzo_notify::Ask(Notify(), HIX_NOTIFY_ASK_RESUME); });
        ASSERT_TRUE(RunEventsUntil([&] { return nAnswer.load() != -1; }));
        EXPECT_EQ(nAnswer.load(), c.nExpected);
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, kResumeQuestion);
        EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
        // MB_DEFBUTTON2 makes No the preselected button.
        EXPECT_EQ(dialogs.Calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
}

TEST_F(UINotifyTest, AfterBeginShutdownAWaitingQuestionIsAnsweredNoAndNeverShown)
{
    RecordingDialogs dialogs;
    // A box, if shown, would answer yes, so a 0 can only come from the shut-down.
    dialogs.Answer(IDYES);
    std::atomic<int> nAnswer{-1};
    std::jthread link([&] { nAnswer = kzo_notify::Ask(Notify(), HIX_NOTIFY_ASK_RESUME); });
    // The user-interface thread does not run its events until the shut-down.
    ASSERT_TRUE(SpinUntil([&] { return m_dispatcher.WaitingSends() == 1; }));
    m_dispatcher.BeginShutdown();
    // Joined without running any events: BeginShutdown alone has to release the sender.
    link.join();
    EXPECT_EQ(nAnswer.load(), 0);
    // A later question is answered at once too.
    std::jthread later([&] { nAnswer = kzo_notify::Ask(Notify(), HIX_NOTIFY_ASK_RESUME) + 10; });
    later.join();
    // The added 10 tells this answer from the earlier 0: no gives 10, yes would give 11, and an
    // answer never stored would leave 0.
    EXPECT_EQ(nAnswer.load(), 10);
    // Gives a question still left in the queue its chance to appear before the check that no box
    // was shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(UINotifyTest, OtherQuestionsReachTheMainFormWhileTheSenderWaits)
{
    RecordingDialogs dialogs;
    std::atomic<bool> bAnswered{false};
    // Three questions in a row, each returning before the next is asked. The first and last end in
    // message boxes, the version conflict in a form call, hence two boxes and one call below.
    std::jthread link([&] {
        kzo_notify::AskText(Notify(), HIX_NOTIFY_TFTP_TIMEOUT, L"init_lmqf.fs");
        auto pConflict = std::make_unique<SLumoVersionConflictInfo>();
        pConflict->m_strMessage = L"versions differ";
        kzo_notify::AskVersionConflict(Notify(), HIX_NOTIFY_VERSION_CONFLICT, std::move(pConflict));
        kzo_notify::Ask(Notify(), HIX_NOTIFY_INIT_SCRIPT_FAULTY);
        bAnswered = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return bAnswered.load(); }));
    // Sent, not posted: everything was shown by the time the sender went on.
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    // Only this part of the text is fixed here, while the next box is compared whole.
    EXPECT_NE(dialogs.Calls()[0].text.find(L"TFTP Error: init_lmqf.fs file downloading failed"), std::wstring::npos);
    EXPECT_EQ(dialogs.Calls()[1].text, L"Initialization file missing or have errors\nPlease reinstall the application");
    EXPECT_EQ(m_form.Calls(), (Calls{{"ShowVersionConflict", L"versions differ"}}));
}

// Posts 4 x 25 = 100 texts twice, alternating between two codes, so that both ways of dropping a
// text are taken from several threads at once.
TEST_F(UINotifyTest, UndeliveredTextsAreFreedWithoutATargetAndAfterShutdown)
{
    const auto postTexts = [] {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 25; ++i)
                    kzo_notify::PostText(Notify(), i % 2 == 0 ? KZO_NOTIFY_LOG_TEXT : HIX_NOTIFY_SHOWLOG, L"line");
            });
    };
    // Delivered in order: a waiting post returns once everything before it was delivered.
    const auto flush = [] {
        // Passes 0 where a text pointer would go, so the flush itself brings no text to free.
        FromWorker([] { Notify()->PostNotification(KZO_NOTIFY_LOG_TEXT | KZO_NOTIFY_WAIT, 0, nullptr); });
    };
    // Before the main window: dropped on the delivery thread.
    m_pUI->SetTarget(nullptr);
    postTexts();
    // Needed before the target is set again, otherwise texts of the first batch still on their way
    // could reach the form.
    flush();
    // With the window but shut down: dropped by the dispatcher.
    m_pUI->SetTarget(&m_form);
    m_dispatcher.BeginShutdown();
    postTexts();
    flush();
    // Nothing is delivered; ASan reports any text left unfreed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_form.Calls().empty());
}

}  // namespace
