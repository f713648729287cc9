// Validating model diagrams: the lines, captions and progress the main form gets, in order, from
// the background validation of a workbench with its procedure spaces and from the synchronous
// one, and the diagrams kept still while the validation thread reads them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoModelDiagram.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMModelCanvas.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace App {
namespace {

using Call = RecordingMainForm::SCall;

// Sets up a workbench on a canvas with a fake window, a recording main form and the dispatcher
// that carries calls from the validation thread to this one. Procedure spaces are added by the
// tests through Space, items through Add; the form's list of spaces is what the workbench's
// validation goes through.
class ModelValidationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The validation is a single shared instance, so one left by an earlier test is dropped
        // before this one starts, and again at the end.
        CKzoValidation::Destroy();
        // The dispatcher and the form have to be in place before a validation starts, as its
        // thread reports through them.
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        m_pCanvas = new CTMModelCanvas;
        // This reference keeps the canvas alive for the fixture; m_pCanvas is only a shorter way
        // to reach it.
        m_canvasRef = CTRefPtr<CTMModelCanvas>(m_pCanvas);
        m_pWorkbench = new CKzoModelDiagram;
        m_pCanvas->SetDiagram(m_pWorkbench);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
        m_pWorkbench->SetOwnerCanvas(m_pCanvas);
    }
    // The order matters: the thread is joined before the diagrams it reads are emptied, and the
    // form and dispatcher it reports through go only after that.
    void TearDown() override
    {
        // The hooks set by the tests capture locals of the test body, which are gone by now, so no
        // later run may call them.
        CKzoModelDiagram::SetValidationThreadHookForTesting({});
        m_pWorkbench->JoinValidation();
        for (const CTRefPtr<CKzoModelDiagram>& pSpace : m_spaces)
            pSpace->ResetContent();
        m_spaces.clear();
        m_pWorkbench->ResetContent();
        // The workbench is held by the canvas, so m_pWorkbench must not be used after this.
        m_canvasRef = CTRefPtr<CTMModelCanvas>();
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
        CKzoValidation::Destroy();
    }

    // Registers the space twice: m_spaces holds the reference, while the form's list takes a bare
    // pointer. Spaces are validated in the order they were added here.
    CKzoModelDiagram& Space(const std::wstring& strName)
    {
        CTRefPtr<CKzoModelDiagram> pSpace(new CKzoModelDiagram(L"ActionSpace"));
        pSpace->OnInitialUpdate();
        pSpace->SetTitle(strName);
        m_spaces.push_back(pSpace);
        m_form.procedureSpaces.push_back(pSpace.Get());
        return *pSpace;
    }

    // Goes through the whole way an item enters a diagram: creation with a fresh UID, insertion
    // into the block layer, pin update, then the add notification. The returned reference stays
    // usable after the local pointer ends because the layer holds the item.
    CKzoItemObject& Add(CKzoModelDiagram& diagram, CClassRefPtr<CKzoItemInfo> info)
    {
        // CreateItem is given a bare pointer, so the descriptor is kept here until the fixture
        // ends.
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(diagram.GetNextUID(), info.get()));
        diagram.GetBlockLayer().AppendChild(*object);
        object->UpdatePinInfo();
        STMConnectNotify record;
        // The notification carries the diagram and the block in a record, and its answer 0 is what
        // the tests count as accepted.
        record.pOwner = &diagram;
        record.pSourceBlock = object.Get();
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, object.Get(), &record), 0u);
        return *object;
    }

    // A palette tool placing the descriptor on the workbench's canvas, as a drop does.
    void Place(CKzoItemInfo* info)
    {
        CTRefPtr<CKzoItemObjectTool> tool(new CKzoItemObjectTool);
        tool->SetItemInfo(info);
        tool->SetCanvas(m_pCanvas);
        // The tool is put straight into the placing state, as if an entry had already been picked
        // from the palette.
        tool->SetState(CTMBlockTool::kStatePlacing);
        m_pCanvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        CTDObject* hit = nullptr;
        tool->HitTest(Gdiplus::Matrix(), CTPointF(1, 1), &hit);
        // Sets the hit explicitly after HitTest, so the button press that follows does not depend
        // on what lies under the point.
        tool->SetHitTest(CTDObject::kHitToolPoint);
        tool->OnLButtonDown(MK_LBUTTON, CTPointF(200, 150));
    }

    size_t BlockCount(CKzoModelDiagram& diagram)
    {
        // Counts only the direct children of the block layer.
        size_t n = 0;
        for (CTTreeNode* node = diagram.GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling())
            ++n;
        return n;
    }

    // Everything a procedure space with one delay and nothing else is told (no start, no stop).
    static std::vector<Call> DelayOnlyFindings()
    {
        // Works out the expected findings by running the procedure check directly on one delay
        // item, so the tests hold no copy of the rule texts and stay right when a rule's wording
        // changes.
        std::vector<Call> findings;
        CKzoItem* pItem = nullptr;
        auto info = DelayInfo();
        // The item is owned here; the check below only gets its pointer.
        std::unique_ptr<CKzoItem> item = CKzoItemManager::Instance()->CreateItem(info.get());
        pItem = item.get();
        // The kind of finding is ignored: each text is expected at the form as one output line.
        CKzoValidation::Instance()->ValidateProcedure({pItem}, [&](EValidationMessage, const wchar_t* psz) {
            findings.emplace_back("AddOutputLines", psz);
        });
        // The item is told of its removal before the unique pointer destroys it.
        item->OnRemove();
        return findings;
    }
    static CClassRefPtr<CKzoItemInfo> DelayInfo()
    {
        return DescriptorBuilder(kItemDelay, L"Delay").InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
    }
    // An item with an output and no input, left unconnected; the tests count on a workbench
    // holding just this one being valid.
    static CClassRefPtr<CKzoItemInfo> HardwareInfo()
    {
        return DescriptorBuilder(kTestKindJ, L"Source").OutPin(kTestPinOut2, L"Out").Build();
    }

    CUiDispatcher m_dispatcher;
    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    RecordingMainForm m_form;
    CTMModelCanvas* m_pCanvas = nullptr;
    CTRefPtr<CTMModelCanvas> m_canvasRef;
    CKzoModelDiagram* m_pWorkbench = nullptr;   // held by the canvas
    std::vector<CTRefPtr<CKzoModelDiagram>> m_spaces;
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
};

TEST_F(ModelValidationTest, AWorkbenchWithTwoProcedureSpacesIsToldLineByLineAndStepByStep)
{
    Add(*m_pWorkbench, HardwareInfo());
    CKzoModelDiagram& scan = Space(L"Scan");
    Add(scan, DelayInfo());
    // Left empty on purpose: the expected lines below show a space without items as valid, beside
    // the invalid Scan.
    Space(L"Approach");
    // Taken before the thread starts, because this also uses the shared validation instance.
    const std::vector<Call> findings = DelayOnlyFindings();
    ASSERT_FALSE(findings.empty());

    m_pWorkbench->ValidateModelThreadFn();
    // The run counts as ended only once its last step has been carried out on this thread, so
    // events must be run here; a plain wait would not get there.
    ASSERT_TRUE(app_test::RunEventsUntil([&] { return !m_pWorkbench->IsValidating(); }));

    // The workbench was given no title, which is why its validity is reported under Untitled.
    std::vector<Call> expected{
        {"ShowProgress", L""},
        {"AddOutputLines", L""},
        {"SetProgressBarCaption", L"Validating hardware space..."},
        {"AddOutputLines", L"Validating hardware space "},
        {"SetSpaceValidity", L"Untitled", 1},
        {"AddOutputLines", L"Hardware space is valid."},
        {"AddOutputLines", L""},
        {"SetProgressBarCaption", L"Validating procedure: Scan"},
        {"AddOutputLines", L"Validating procedure: Scan"},
    };
    expected.insert(expected.end(), findings.begin(), findings.end());
    // Two procedure spaces share the progress, 100 / 2 = 50 each, and the invalid one moves the
    // bar as far as the valid one. The hardware space adds no step.
    const std::vector<Call> rest{
        {"SetSpaceValidity", L"Scan", 0},
        {"AddOutputLines", L"Procedure: Scan is invalid."},
        {"AdvanceProgress", {}, 50},
        {"AddOutputLines", L""},
        {"SetProgressBarCaption", L"Validating procedure: Approach"},
        {"AddOutputLines", L"Validating procedure: Approach"},
        {"SetSpaceValidity", L"Approach", 1},
        {"AddOutputLines", L"Procedure: Approach is valid."},
        {"AdvanceProgress", {}, 50},
        {"SetProgressBarCaption", L"Validation complete."},
        {"HideProgress"},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Comparing the full list checks the order and also that nothing else was reported.
    EXPECT_EQ(m_form.Calls(), expected);
    EXPECT_TRUE(m_form.AllOnUiThread());
}

TEST_F(ModelValidationTest, WhileTheThreadReadsTheModelPaletteToolsAndDeletesAreRefused)
{
    CKzoItemObject& source = Add(*m_pWorkbench, HardwareInfo());
    CKzoItemObject& delay = Add(Space(L"Scan"), DelayInfo());
    // Both flags cross between the validation thread and this one, hence atomic.
    std::atomic<bool> bRelease{false};
    std::atomic<bool> bHeld{false};
    // Runs on the validation thread and parks it there until bRelease is set, so the checks below
    // meet a validation that is certainly still going on.
    CKzoModelDiagram::SetValidationThreadHookForTesting([&] {
        bHeld = true;
        while (!bRelease.load())
            std::this_thread::yield();
    });
    m_pWorkbench->ValidateModelThreadFn();
    // Without this wait the checks could run before the thread has reached the hook.
    ASSERT_TRUE(app_test::SpinUntil([&] { return bHeld.load(); }));

    EXPECT_TRUE(m_pWorkbench->IsValidating());
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 1);
    auto info = HardwareInfo();
    Place(info.get());
    // The press placed nothing: the count is still the one item added at the start.
    EXPECT_EQ(BlockCount(*m_pWorkbench), 1u);
    EXPECT_EQ(m_pWorkbench->RemoveObject(&source, 1), 0);
    // The lock covers the procedure spaces too, not only the diagram on which the validation was
    // started.
    EXPECT_EQ(m_spaces[0]->RemoveObject(&delay, 1), 0);
    EXPECT_EQ(BlockCount(*m_spaces[0]), 1u);
    // A download ending meanwhile leaves the validation's lock on.
    m_pWorkbench->OnDownloadBegin();
    m_pWorkbench->OnDownloadComplete();
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 1);

    bRelease = true;
    ASSERT_TRUE(app_test::RunEventsUntil([&] { return !m_pWorkbench->IsValidating(); }));
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 0);
    EXPECT_FALSE(m_spaces[0]->IsReadByValidation());
    // The same placing and the same delete that were refused now go through, which shows that the
    // lock was the reason and not the way they were called.
    Place(info.get());
    EXPECT_EQ(BlockCount(*m_pWorkbench), 2u);
    EXPECT_NE(m_spaces[0]->RemoveObject(&delay, 1), 0);
}

TEST_F(ModelValidationTest, AnotherValidationOrTheDiagramsEndJoinsTheRunningThread)
{
    Add(*m_pWorkbench, HardwareInfo());
    std::atomic<int> nRuns{0};
    // The counter is raised on the validation threads and read here, so it is atomic.
    CKzoModelDiagram::SetValidationThreadHookForTesting([&] { ++nRuns; });
    m_pWorkbench->ValidateModelThreadFn();
    // Starting again waits for the thread of the first run, so the two never read the model
    // together.
    m_pWorkbench->ValidateModelThreadFn();
    // The first thread has ended before the second started.
    EXPECT_GE(nRuns.load(), 1);
    // Still true even if the second thread has already finished its work, as no events have been
    // run to carry out its end.
    EXPECT_TRUE(m_pWorkbench->IsValidating());
    // Joining also completes the end of the run without an event loop: both runs are counted and
    // the edit lock is off.
    m_pWorkbench->JoinValidation();
    EXPECT_EQ(nRuns.load(), 2);
    EXPECT_FALSE(m_pWorkbench->IsValidating());
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 0);

    // A procedure space validated on its own and let go while its thread may still run: the
    // validation holds it until its end has run on this thread.
    {
        // Not entered in m_spaces, so the local pointer is this test's only reference and goes at
        // the end of the block.
        CTRefPtr<CKzoModelDiagram> pSpace(new CKzoModelDiagram(L"ActionSpace"));
        pSpace->SetTitle(L"Alone");
        pSpace->ValidateModelThreadFn();
    }
    // Two runs on the workbench and one on the lone space make three HideProgress calls, and the
    // last must also be the latest call of all.
    ASSERT_TRUE(app_test::RunEventsUntil([&] {
        const std::vector<Call> calls = m_form.Calls();
        return !calls.empty() && calls.back() == Call("HideProgress") &&
               std::count(calls.begin(), calls.end(), Call("HideProgress")) == 3;
    }));
    // The condition is never met, so this runs events for the full 50 ms and lets anything still
    // queued finish before the fixture is taken down.
    app_test::RunEventsUntil([] { return false; }, std::chrono::milliseconds(50));
}

TEST_F(ModelValidationTest, TheSynchronousValidationChecksOnlyItsOwnDiagram)
{
    Add(*m_pWorkbench, HardwareInfo());
    CKzoModelDiagram& scan = Space(L"Scan");
    Add(scan, DelayInfo());
    // Runs on this thread and returns the verdict, so the form's calls can be read at once without
    // running events.
    EXPECT_TRUE(m_pWorkbench->ValidateCurrentModel());
    // Scan is invalid and listed with the form, yet appears nowhere here, and no progress step is
    // reported either.
    const std::vector<Call> hardware{
        {"ShowProgress", L""},
        {"AddOutputLines", L""},
        {"SetProgressBarCaption", L"Validating hardware space..."},
        {"AddOutputLines", L"Validating hardware space "},
        {"SetSpaceValidity", L"Untitled", 1},
        {"AddOutputLines", L"Hardware space is valid."},
        {"SetProgressBarCaption", L"Validation complete."},
        {"HideProgress"},
    };
    EXPECT_EQ(m_form.Calls(), hardware);
    EXPECT_FALSE(scan.ValidateCurrentModel());
    // The list goes on growing: 8 calls from the first validation, then 8 that frame the second
    // one (four before the findings, four after) plus the findings themselves.
    EXPECT_EQ(m_form.Calls().size(), hardware.size() + 8 + DelayOnlyFindings().size());
}

TEST(ModelValidationCallBack, ProgressCaptionFindingsAndHidingReachTheMainForm)
{
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    struct SCase {
        int nMessage;
        const wchar_t* pszPayload;
        std::vector<Call> expected;
    };
    // Message 0 carries a number as text: 40 sets the position, while a word or a null payload
    // reports nothing. A number that stands for no message, such as 7, is ignored.
    const SCase cases[] = {
        {0, L"40", {{"SetProgressPosition", {}, 40}}},
        {0, L"forty", {}},
        {0, nullptr, {}},
        {1, L"Checking pins", {{"SetProgressBarCaption", L"Checking pins"}}},
        {KZO_VALN_MESSAGE_FINDING, L"Procedure should contain a stop item",
         {{"AddOutputLines", L"Procedure should contain a stop item"}}},
        {3, L"", {{"HideProgress"}}},
        {7, L"ignored", {}},
    };
    // The form keeps every call, so each case compares only those added since the one before it.
    size_t nSeen = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nMessage);
        CKzoModelDiagram::ValidateCallBack(static_cast<EValidationMessage>(c.nMessage), c.pszPayload);
        const std::vector<Call> calls = form.Calls();
        EXPECT_EQ(std::vector<Call>(calls.begin() + static_cast<std::ptrdiff_t>(nSeen), calls.end()), c.expected);
        nSeen = calls.size();
    }
    // The form is a local of this test and must not stay registered after it.
    SetMainFormCallbacks(nullptr);
}

}  // namespace
}  // namespace App
