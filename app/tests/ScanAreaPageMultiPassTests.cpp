// The scan page's mini scan, multi-pass imaging and drift images over a delivered scan-area item
// with its settings items, the real workspaces and the execution manager over the fake layer: the
// mini-scan edits and procedure by GUID, its start and stop also from the tip-drag thread, the lock
// of its controls while it runs, the multi-pass panels and their embedded pages, the channel
// displays' multi-pass mode, the layout, and the drift reports with their images.

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include <QComboBox>
#include <QGroupBox>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/CompositeEditControl.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/PropertyHolder.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/ScanPageModel.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/DeliveredPalette.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/ScanPageEnvironment.h"
#include "app/tests/support/TestDiagrams.h"
#include "fotrix/tests/support/TestPages.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"

namespace scan_page_multipass_test {

using namespace App;
using namespace KzoParams::ScanAreaWindow;
using app_test::RunEventsUntil;
using app_test::SpinUntil;

// Drives the real scan page through its controls and checks what reaches the item, the workspaces,
// the channel displays and the fake layer, and the reverse path for writes made elsewhere. The
// fixture adds to the base environment diagrams that a test builds itself, a foreign sender, and
// helpers that change a control or wait. Work crosses threads in many tests: a call made on a
// second thread is joined first, and only then are events run until its effect shows on the page.
// Channel displays are shared by the whole process, so their multi-pass mode is put back after
// each test.
class ScanPageExtrasTest : public app_test::ScanPageEnvironmentTest {
protected:
    void SetUp() override
    {
        // The layer's answers and the page size are set before the base's SetUp, so that
        // everything it does already runs with them.
        m_comm.SetHWFrequency(1e6f);
        m_comm.SetResult("IsGlobalStateRunning", 1);
        m_pageSize = QSize(1100, 720);
        ScanPageEnvironmentTest::SetUp();
    }
    void ReleaseModel() override
    {
        // The test's own diagrams go first, while the model that the base releases next still
        // exists.
        m_built.Clear();
        ScanPageEnvironmentTest::ReleaseModel();
    }
    void TearDown() override
    {
        // The display manager outlives the test. A mode of 1 left behind would break a later test
        // that expects 0 at its start. Peek may give null, in which case there is nothing to put
        // back.
        if (CChannelDisplay* pDisplays = CChannelDisplay::Peek())
            pDisplays->SetMultiPass(0);
        ScanPageEnvironmentTest::TearDown();
    }

    // RunsWith compares bare addresses. The cast to QWidget* before the conversion to void* fixes
    // which base's address is meant, since under multiple inheritance the window's own address may
    // differ from it.
    void* WindowSender() { return static_cast<QWidget*>(Page().GetScanAreaWindow()); }
    intptr_t PageSender() { return Page().GetSender().nSender; }
    // Gives an empty string when the item lacks the parameter, so a comparison with an expected
    // GUID fails instead of reading an unset value.
    static std::wstring Text(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        if (!item.GetProperty(nID, param))
            return {};
        return param.GetStringValue();
    }
    // A missing parameter is recorded as a failure with its ID, but the test goes on and reads the
    // default-constructed value.
    static int Int(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<int32_t>();
    }
    // Sets the index from code, so the combo emits its change signal only when the index really
    // differs. Events are run afterwards, so that whatever the change posted is done before the
    // caller checks.
    static void Choose(QComboBox& combo, int nIndex)
    {
        combo.setCurrentIndex(nIndex);
        Drain();
    }
    // Finds the tab by its title, not its position. A title that no tab bears changes nothing and
    // reports nothing; the checks that follow have to notice it.
    void ShowTab(const QString& strTitle)
    {
        QTabWidget& tabs = *Page().GetTabs();
        for (int i = 0; i < tabs.count(); ++i) {
            if (tabs.tabText(i) == strTitle)
                tabs.setCurrentIndex(i);
        }
        Drain();
    }
    // Starts a hardware diagram of one block and waits until the execution manager reports it
    // running; only then is the form given its running state. An ASSERT that fails in here leaves
    // just this helper, not the calling test.
    void ConnectHardware()
    {
        CKzoModelDiagram& hardware = m_built.Diagram(L"HardwareSpace", L"Workbench");
        m_built.Add(hardware, DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
        ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
        ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
        m_form.nHWRunningState = 2;
    }
    // Waits until kind and object match and the execute thread has ended, all at the same moment.
    // Events have to run meanwhile, because a start asked for on another thread is carried out on
    // this one.
    bool RunsWith(int nKind, void* pObject)
    {
        return RunEventsUntil([&] {
            return m_pWorkspaces->GetExecutionKind() == nKind && m_pWorkspaces->GetExecutionObject() == pObject &&
                   !m_pWorkspaces->IsExecuteThreadRunning();
        });
    }

    app_test::CTestDiagrams m_built;
    CConfigVector m_kzo;
    // Only the address of this counts, as the identity of a sender that is neither the page nor
    // its window; the number is not read.
    int m_nElsewhere = 0;
    // Writes made with this sender look like another writer's, so the page has to bring them into
    // its controls instead of taking them for its own.
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

// --- mini scan ---

TEST_F(ScanPageExtrasTest, MiniScanEditsWriteTheirParametersAndFollowTheModel)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Mini Scan Settings"));
    // The size keeps within the limits its parameter has.
    ASSERT_TRUE(Item().SetMinMaxValue(kMiniScanSize, KYVVARIANT(1e-8f), KYVVARIANT(1e-5f), &m_elsewhere));
    Drain();
    // The limit was given as a float. Near 1e-5 floats lie about 9e-13 apart, so the edit can't
    // hold exactly 1e-5, and the tolerance of 1e-11 covers the rounding.
    EXPECT_NEAR(page.GetMiniScanEdit(0)->GetMaximum(), 1e-5, 1e-11);
    app_test::TypeInto(*page.GetMiniScanEdit(0), QStringLiteral("250 nm"));
    Drain();
    // 250 nm is 2.5e-7 and lies within the limits of 1e-8 to 1e-5 set above. Near that value
    // floats are about 2.8e-14 apart, so 1e-13 allows a few steps of rounding.
    EXPECT_NEAR(Value(kMiniScanSize), 2.5e-7, 1e-13);
    app_test::TypeInto(*page.GetMiniScanEdit(2), QStringLiteral("0.5"));
    Drain();
    EXPECT_DOUBLE_EQ(Value(kMiniScanBias), 0.5) << "the page keeps the bias the palette has no parameter for";
    Choose(*page.GetMiniScanResolutionCombo(), 4);
    // The parameter holds the index in the list, not the number of pixels: 4 stands for 128x128,
    // and three entries further on 7 stands for 1024x1024.
    EXPECT_EQ(Int(Item(), kMiniScanResolution), 4);
    EXPECT_EQ(page.GetMiniScanResolutionCombo()->currentText(), QStringLiteral("128x128"));
    EXPECT_EQ(page.GetMiniScanResolutionCombo()->itemText(7), QStringLiteral("1024x1024"));

    // Changes elsewhere come back into the controls; the set point takes unit and limits from 204.
    ASSERT_TRUE(Item().SetFloatPropertyValue(kMiniScanSize, 4e-7f, &m_elsewhere));
    ASSERT_TRUE(Item().SetIntPropertyValue(kMiniScanResolution, 1, &m_elsewhere));
    CKzoParam setpoint;
    // The whole parameter is read first and written back with four fields changed, so that unit,
    // limits and value arrive in one write and the other fields stay as they were.
    ASSERT_TRUE(Item().GetProperty(kMiniScanSetpoint, setpoint));
    setpoint.m_strUnit = L"A";
    setpoint.m_vtMin = KYVVARIANT(-2e-9);
    setpoint.m_vtMax = KYVVARIANT(3e-9);
    setpoint.m_vtValue = KYVVARIANT(1e-9);
    ASSERT_TRUE(Item().SetProperty(kMiniScanSetpoint, setpoint, &m_elsewhere));
    Drain();
    EXPECT_NEAR(page.GetMiniScanEdit(0)->GetValue(), 4e-7, 1e-13);
    EXPECT_EQ(page.GetMiniScanResolutionCombo()->currentIndex(), 1);
    CompositeEditControl& edit = *page.GetMiniScanEdit(3);
    EXPECT_EQ(edit.GetUnit(), L"A");
    EXPECT_DOUBLE_EQ(edit.GetMaximum(), 3e-9);
    EXPECT_DOUBLE_EQ(edit.GetMinimum(), -2e-9);
    EXPECT_DOUBLE_EQ(edit.GetValue(), 1e-9);
    // The current value of 1e-9 lies inside the narrower range of -1e-9 to 1.5e-9 too, so only the
    // limits have reason to change here.
    ASSERT_TRUE(Item().SetMinMaxValue(kMiniScanSetpoint, KYVVARIANT(-1e-9), KYVVARIANT(1.5e-9), &m_elsewhere));
    Drain();
    EXPECT_DOUBLE_EQ(edit.GetMaximum(), 1.5e-9) << "the limits follow";
    SaveTestShot(*page.GetTabs(), "scan-page-mini-scan");
}

TEST_F(ScanPageExtrasTest, TheMiniScanProcedureIsKeptByGuidAndARemovedOneWritesTheNullGuid)
{
    CKzoModelDiagram& first = m_built.Procedure(L"Mini A", true, L"Mini Scan");
    CKzoModelDiagram& second = m_built.Procedure(L"Mini B", true, L"Mini Scan");
    CKzoModelDiagram& other = m_built.Procedure(L"Scan A", true, L"Scan");
    // The scan space stands first on purpose: the combo leaves it out, so a position in the combo
    // is not a position in this list. Combo index 0 is "Mini A", which is index 1 here.
    m_form.procedureSpaces = {&other, &first, &second};
    // A stored GUID selects its procedure when the page opens.
    CKzoParam made;
    made.m_nID = KzoScanAreaPage::kMiniScanProcedureParam;
    made.m_vtValue = KYVVARIANT(platform::GuidToString(second.GetGUID()));
    // Written before the page is first asked for, because the stored GUID has to be there when the
    // page makes its choice.
    ASSERT_TRUE(Item().SetProperty(KzoScanAreaPage::kMiniScanProcedureParam, made, &m_elsewhere));
    KzoScanAreaPage& page = Page();
    QComboBox& combo = *page.GetMiniScanProcedureCombo();
    ASSERT_EQ(combo.count(), 2) << "only the mini-scan spaces";
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mini B"));

    Choose(combo, 0);
    EXPECT_EQ(Text(Item(), KzoScanAreaPage::kMiniScanProcedureParam), platform::GuidToString(first.GetGUID()));

    // The chosen one goes: the first left is chosen; the last goes: the null GUID.
    m_form.procedureSpaces = {&other, &second};
    // The form's list must already lack the procedure when the page is told, since the page fills
    // its combo from that list. The diagram itself still exists, held by the fixture, so the
    // pointer passed is valid.
    page.UpdateMiniScanProcedure(&first, SAWItemProcGroupForm::kProcedureRemoved);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mini B"));
    EXPECT_EQ(Text(Item(), KzoScanAreaPage::kMiniScanProcedureParam), platform::GuidToString(second.GetGUID()));
    m_form.procedureSpaces = {&other};
    page.UpdateMiniScanProcedure(&second, SAWItemProcGroupForm::kProcedureRemoved);
    EXPECT_EQ(combo.count(), 0);
    // With no procedure left the parameter is neither removed nor emptied: it holds the
    // written-out null GUID, so an earlier choice can't linger in the item.
    EXPECT_EQ(Text(Item(), KzoScanAreaPage::kMiniScanProcedureParam), L"{00000000-0000-0000-0000-000000000000}");

    // A space that becomes a mini scan joins the list.
    other.SetProcedureType(L"Mini Scan");
    page.UpdateMiniScanProcedure(&other, 3);
    ASSERT_EQ(combo.count(), 1);
    // The type decides whether a space is listed, not its name: it is still called "Scan A".
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Scan A"));
}

TEST_F(ScanPageExtrasTest, AMiniScanStartsAtTheWindowsTipStopsWhenItRunsAndLocksItsControls)
{
    ConnectHardware();
    CKzoModelDiagram& mini = m_built.Procedure(L"Mini A", true, L"Mini Scan");
    m_form.procedureSpaces = {&mini};
    KzoScanAreaPage& page = Page();
    // The only mini scan is chosen without the user's doing. An index of -1 would mean that there
    // is no procedure, and then the start below would do nothing.
    ASSERT_EQ(page.GetMiniScanProcedureCombo()->currentIndex(), 0);
    CKzoScanAreaWindow& window = *page.GetScanAreaWindow();
    window.SetTipPosition(2e-7f, -3e-7f);
    SSenderInfo sender = window.Sender();
    page.StartMiniScanProcedure(CTPointF(2e-7f, -3e-7f), &sender);
    // The execution belongs to the scan window, whose sender was passed, and not to the page.
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindMiniScan, WindowSender()));
    // The start also writes the given position into the item's tip parameters; the position has
    // gone through floats, hence the tolerance.
    EXPECT_NEAR(Value(kTipX), 2e-7, 1e-12);
    EXPECT_NEAR(Value(kTipY), -3e-7, 1e-12);
    // The lock arrives through events, so the first control is waited for. The other two are
    // checked straight after it, which means they have to be locked in the same step.
    ASSERT_TRUE(RunEventsUntil([&] { return !page.GetMiniScanEdit(0)->isEnabled(); }));
    EXPECT_FALSE(page.GetMiniScanResolutionCombo()->isEnabled());
    EXPECT_FALSE(page.GetMiniScanProcedureCombo()->isEnabled());
    EXPECT_TRUE(page.GetMiniScanEdit(1)->isEnabled()) << "the speed stays editable";

    // The next click while it runs, from the tip-drag thread, stops it.
    std::thread drag([&] { page.StartMiniScanProcedure(CTPointF(0.0f, 0.0f), &sender); });
    // This thread is blocked in the join and runs no events. The call must therefore return
    // without waiting for the user-interface thread, or both would wait for ever. What it asked
    // for happens in the event loop below.
    drag.join();
    ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == 0; }));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetMiniScanEdit(0)->isEnabled(); }));
    EXPECT_TRUE(page.GetMiniScanProcedureCombo()->isEnabled());

    // From the tip-drag thread a start goes to the user-interface thread.
    window.SetTipPosition(-1e-7f, 1e-7f);
    std::thread again([&] { page.StartMiniScanProcedure(CTPointF(-1e-7f, 1e-7f), &sender); });
    again.join();
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindMiniScan, WindowSender()));
    EXPECT_NEAR(Value(kTipX), -1e-7, 1e-12);
    m_pWorkspaces->StopProcedureExecution(TRUE);
    // The execution has to be over before the last part, where a kind of 0 is the proof that
    // nothing was started.
    ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == 0; }));

    // Without a procedure nothing starts.
    m_form.procedureSpaces = {};
    page.UpdateMiniScanProcedure(&mini, SAWItemProcGroupForm::kProcedureRemoved);
    page.StartMiniScanProcedure(CTPointF(0.0f, 0.0f), &sender);
    // Gives a start that was posted by mistake the chance to run, so that the two checks below
    // would see it.
    Drain();
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
}

// --- multi-pass imaging ---

TEST_F(ScanPageExtrasTest, MultiPassPanelsHoldTheItemPagesAndFollowTheMultiPassKind)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Multipass Imaging"));
    QWidget& zPanel = *page.GetMultiPassPanel(0);
    QWidget& biasPanel = *page.GetMultiPassPanel(1);
    // At least 188 wide: a panel widens to show its whole page.
    EXPECT_GE(zPanel.width(), 188);
    EXPECT_GE(biasPanel.width(), 188);
    EXPECT_EQ(zPanel.height(), 300);
    EXPECT_EQ(biasPanel.height(), 300);
    // QRect::right() is the last pixel inside, so one more is taken off to count the free pixels
    // between the panels. A panel from 0 that is 188 wide has its right at 187; the next one at
    // 198 gives 198 - 187 - 1 = 10.
    EXPECT_EQ(biasPanel.x() - zPanel.geometry().right() - 1, 10);
    EXPECT_EQ(biasPanel.y(), zPanel.y());
    // The titles come from the items' names and not from fixed texts, so a renamed item has to
    // show here too.
    EXPECT_EQ(static_cast<QGroupBox&>(zPanel).title().toStdWString(), Item().GetMPIZItem()->GetName());
    EXPECT_EQ(static_cast<QGroupBox&>(biasPanel).title().toStdWString(), Item().GetMPIBiasItem()->GetName());
    auto* pZPage = dynamic_cast<KzoLayoutPropertyPage*>(page.GetMultiPassPage(0));
    ASSERT_NE(pZPage, nullptr);
    EXPECT_NE(pZPage->GetControls().ControlFromParamId(101), nullptr) << "the passes";
    EXPECT_NE(pZPage->GetControls().ControlFromParamId(400), nullptr) << "the first pass";

    // Each row starts from the state the row before left. Going from 1 to 2 thus also shows that
    // the Z panel is switched off again, and 7 stands for a kind that belongs to neither panel.
    const struct {
        int nKind;
        bool bZ;
        bool bBias;
    } kinds[] = {{1, true, false}, {2, false, true}, {0, false, false}, {7, false, false}};
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.nKind);
        ASSERT_TRUE(Item().SetIntPropertyValue(kMultiPassMode, c.nKind, &m_elsewhere));
        Drain();
        EXPECT_EQ(zPanel.isEnabled(), c.bZ);
        EXPECT_EQ(biasPanel.isEnabled(), c.bBias);
    }

    // The item's changes reach its embedded page: a value and a control's state.
    CMPIItemBase& z = *Item().GetMPIZItem();
    ASSERT_TRUE(z.SetIntPropertyValue(101, 3, &m_elsewhere));
    Drain();
    // This pointer is used again after the state change below, so the page has to keep its
    // controls through such a change and not build them anew.
    KzoParamControls::SControl* pPasses = pZPage->GetControls().ControlFromParamId(101);
    ASSERT_NE(pPasses, nullptr);
    auto* pPassesEdit = dynamic_cast<CompositeEditControl*>(pPasses->pValue);
    ASSERT_NE(pPassesEdit, nullptr);
    EXPECT_EQ(pPassesEdit->GetValue(), 3.0);
    z.UpdateParamControlState(101, false, &m_elsewhere);
    Drain();
    // The state acts on the holder around the value control, and Qt disables a widget's children
    // along with it.
    EXPECT_FALSE(pPasses->pHolder->isEnabled());
    ASSERT_TRUE(Item().SetIntPropertyValue(kMultiPassMode, 1, &m_elsewhere));
    Drain();
    SaveTestShot(*page.GetTabs(), "scan-page-multi-pass");
}

TEST_F(ScanPageExtrasTest, EveryControlOfTheEmbeddedPagesShowsWhollyInsideItsPanel)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Multipass Imaging"));
    ASSERT_TRUE(Item().SetIntPropertyValue(kMultiPassMode, 1, &m_elsewhere));
    Drain();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QWidget& panel = *page.GetMultiPassPanel(i);
        auto* pPage = dynamic_cast<KzoLayoutPropertyPage*>(page.GetMultiPassPage(i));
        ASSERT_NE(pPage, nullptr);
        // Two scroll areas are nested here: the panel's own, looked up from the panel, and the
        // page's, looked up from the page below. Both rectangles are mapped to the panel's
        // coordinates so that they can be compared.
        auto* pScroll = panel.findChild<QScrollArea*>();
        ASSERT_NE(pScroll, nullptr);
        // What a person sees of the page: the scroll area's viewport, itself inside the panel.
        const QRect visible(pScroll->viewport()->mapTo(&panel, QPoint(0, 0)), pScroll->viewport()->size());
        EXPECT_LE(visible.right(), panel.contentsRect().right());
        // The page has a scroll area of its own, whose viewport clips its holders too.
        auto* pInner = pPage->findChild<QScrollArea*>();
        ASSERT_NE(pInner, nullptr);
        const QRect inner(pInner->viewport()->mapTo(&panel, QPoint(0, 0)), pInner->viewport()->size());
        int nChecked = 0;
        for (const KzoParamControls::SControl& control : pPage->GetControls().GetControls()) {
            // Holders hidden by the arrangement have no place to check. The counter makes sure
            // that the loop can't pass merely because all of them were hidden.
            if (control.pHolder->isHidden())
                continue;
            const QRect holder(control.pHolder->mapTo(&panel, QPoint(0, 0)), control.pHolder->size());
            // A holder must lie inside both viewports, so the tighter edge counts: the smaller of
            // the two right edges and the larger of the two left ones.
            EXPECT_LE(holder.right(), std::min(visible.right(), inner.right())) << control.pHolder->objectName().toStdString();
            EXPECT_GE(holder.left(), std::max(visible.left(), inner.left()));
            ++nChecked;
        }
        EXPECT_GT(nChecked, 0);
        // Nothing to scroll across, in the panel or in the page.
        EXPECT_LE(pPage->width(), pScroll->viewport()->width());
        // A maximum of 0 means that the bar has no way to go. The width check before it covers the
        // panel's scroll area, this one the page's.
        EXPECT_EQ(pInner->horizontalScrollBar()->maximum(), 0);
    }
    // The right edge plus 1 is the first free pixel, and 10 more is the gap. More is allowed here,
    // while the exact gap is checked in the test of the panels.
    EXPECT_GE(page.GetMultiPassPanel(1)->x(), page.GetMultiPassPanel(0)->geometry().right() + 1 + 10);
    SaveTestShot(*page.GetTabs(), "scan-page-multi-pass-whole");
}

TEST_F(ScanPageExtrasTest, TheMultiPassProcedureSetsTheKindOnceAndTheTypeSwitchesTheChannelDisplays)
{
    CKzoModelDiagram& mpiZ = m_built.Procedure(L"mpi z", true, L"MPI Z");
    CKzoModelDiagram& scan = m_built.Procedure(L"Scan A", true, L"Scan");
    m_form.procedureSpaces = {&scan, &mpiZ};
    KzoScanAreaPage& page = Page();
    Other();   // hears the page's writes from now on
    QComboBox& type = *page.GetProcedureTypeCombo();
    ASSERT_EQ(CChannelDisplay::Instance()->GetMultiPass(), 0);
    Choose(type, 3);   // "Multi-Pass Imaging"
    // The stored type is not the combo's index: entry 3 writes 4, and entry 0 further down writes
    // 1.
    EXPECT_EQ(Int(Item(), kProcedureType), 4);
    EXPECT_EQ(CChannelDisplay::Instance()->GetMultiPass(), 1);
    EXPECT_EQ(page.GetProcedureCombo()->currentText(), QStringLiteral("mpi z"));
    // The mode follows from the type of the chosen procedure, "MPI Z", without the user setting
    // it; that is why only the Z panel is enabled below.
    EXPECT_EQ(Int(Item(), kMultiPassMode), 1);
    // Counts the writes of the mode that carry the page's sender. The count adds up from the first
    // call of Other(), so a 1 after the next choice means that no second write was made.
    EXPECT_EQ(Other().Count(kMultiPassMode, PageSender()), 1);
    EXPECT_TRUE(page.GetMultiPassPanel(0)->isEnabled());
    EXPECT_FALSE(page.GetMultiPassPanel(1)->isEnabled());
    Choose(*page.GetProcedureCombo(), 0);
    EXPECT_EQ(Other().Count(kMultiPassMode, PageSender()), 1) << "the same kind is not written again";

    Choose(type, 0);   // "Image"
    EXPECT_EQ(Int(Item(), kProcedureType), 1);
    EXPECT_EQ(CChannelDisplay::Instance()->GetMultiPass(), 0);
}

// A measure item of images in the channel-display manager: the multi-pass type makes its image data
// items again with four passes each, the Z item's passes (1057 from a model thread) activate as
// many, and the image type makes them again without.
TEST_F(ScanPageExtrasTest, TheMultiPassTypeMakesTheImageDataItemsAgainAndThePassesActivateThem)
{
    CLItemProfile palette;   // the data items' receivers are made from it
    ASSERT_EQ(palette.LoadPalette((platform::ProgramFolder() / "defaultpalette.xml").wstring().c_str()), 1);
    // The interface gets the address of a local palette, which has to stay alive as long as data
    // items may be made from it.
    KzoInterface::GetInstance()->SetDefItemProfile(&palette);
    CTestModel model;
    CKzoItem* pSource =
        model.Make(DescriptorBuilder(kItemADC1).OutPin(kPinLmqPLLSignalVoltageOutput, L"Topography").Build());
    // The item begins with type 0, "None". It is switched to images before it goes to the display
    // manager, because the image data items are expected right after it is added.
    auto* pMeasure = model.Make<CMeasureItem>(DescriptorBuilder(kItemMeasure)
                                                  .GeneralProperties()
                                                  .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
                                                  .Options({L"None", L"Image", L"Spectroscopy"})
                                                  .InPin(kPinMeasureChannelIn, L"Channel")
                                                  .Build());
    pMeasure->SetName(L"Topo");
    // ConnectItem returns 0 when the connection is made.
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput), pMeasure,
                                    pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
              0);
    ASSERT_TRUE(pMeasure->SetIntPropertyValue(100, MEASURE_TYPE_IMAGE, &m_elsewhere));
    CChannelDisplay& displays = *CChannelDisplay::Instance();
    CChDispItem* pDisp = displays.OnMeasureItemAdded(pMeasure);
    ASSERT_NE(pDisp, nullptr);
    // Without multi-pass there is one image data item for each direction, so two. With four passes
    // each it becomes 2 x 4 = 8 below.
    ASSERT_EQ(pDisp->GetImageDataItems().size(), 2u);

    CKzoModelDiagram& mpiZ = m_built.Procedure(L"mpi z", true, L"MPI Z");
    m_form.procedureSpaces = {&mpiZ};
    KzoScanAreaPage& page = Page();
    Choose(*page.GetProcedureTypeCombo(), 3);
    ASSERT_EQ(pDisp->GetImageDataItems().size(), 8u) << "two directions of four passes";
    CMPIItemBase& z = *Item().GetMPIZItem();
    ASSERT_TRUE(z.SetIntPropertyValue(101, 2, &m_elsewhere));
    // The notice is sent by hand from a second thread, as the model would send it; the displays
    // act on it once events run in the Drain after the join.
    std::thread notifier([&z] {
        SSenderInfo self{KZO_SENDER_SELF, -1};
        z.SendDisplayNotify(KZO_NOTIFY_MPI_MENU, 101, nullptr, &self);
    });
    notifier.join();
    Drain();
    int nActive = 0;
    for (const auto& pData : pDisp->GetImageDataItems())
        nActive += pData->IsActive() != 0 ? 1 : 0;
    // All eight data items are looked at, whatever their pass: 2 passes in 2 directions make 4
    // active ones.
    EXPECT_EQ(nActive, 4) << "two passes in each direction";

    Choose(*page.GetProcedureTypeCombo(), 0);
    EXPECT_EQ(pDisp->GetImageDataItems().size(), 2u);
    // The display manager outlives this test but the model is a local, so the measure item is
    // taken out before the model goes.
    displays.OnMeasureItemRemoved(pMeasure);
    // Takes the palette's address back before the local palette is destroyed.
    KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
}

TEST_F(ScanPageExtrasTest, TheEmbeddedPagesArrangementsRoundTripInThePageLayout)
{
    KzoScanAreaPage& page = Page();
    auto* pZPage = dynamic_cast<KzoLayoutPropertyPage*>(page.GetMultiPassPage(0));
    auto* pBiasPage = dynamic_cast<KzoLayoutPropertyPage*>(page.GetMultiPassPage(1));
    ASSERT_NE(pZPage, nullptr);
    ASSERT_NE(pBiasPage, nullptr);
    // The user hides the passes on the Z page through its menu.
    const auto& controls = pZPage->GetControls().GetControls();
    // The menu's actions carry the control's position in this list, not its parameter ID, so the
    // position of 101 has to be found first.
    int nPasses = -1;
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].nID == 101)
            nPasses = static_cast<int>(i);
    }
    ASSERT_GE(nPasses, 0);
    ASSERT_NE(pZPage->GetPopupMenu(), nullptr);
    for (QAction* pAction : pZPage->GetPopupMenu()->actions()) {
        // The check for checkable matters: an action without data reads as 0 and would otherwise
        // be taken for the control at position 0.
        if (pAction->isCheckable() && pAction->data().toInt() == nPasses)
            pAction->trigger();
    }
    ASSERT_TRUE(pZPage->GetControls().ControlFromParamId(101)->pHolder->isHidden());
    CTXmlWriter writer;
    writer.Open();
    writer.StartTag(L"Layout");
    // Ends the start tag, so that what WriteLayout adds becomes the content of the Layout element.
    writer.CloseStartTag(0);
    page.WriteLayout(writer);
    writer.EndTag();
    std::wstring text = writer.GetXml();
    // Searched without a closing bracket, because attributes may follow the name.
    EXPECT_NE(text.find(L"<MPI-Z"), std::wstring::npos);
    EXPECT_NE(text.find(L"<MPI-Bias"), std::wstring::npos);

    // A second page on the same object. It still shows the passes before reading the layout, so
    // hiding them is an arrangement of one page and not something the item stores.
    KzoScanAreaPage other(KzoItemPropertyPageBase::kDashboardLocation);
    other.CreatePropetyPage(m_pObject.Get());
    auto* pOtherZ = dynamic_cast<KzoLayoutPropertyPage*>(other.GetMultiPassPage(0));
    ASSERT_NE(pOtherZ, nullptr);
    ASSERT_FALSE(pOtherZ->GetControls().ControlFromParamId(101)->pHolder->isHidden());
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Steps over nodes that are not elements, so that ReadLayout is called with the reader on an
    // element. When there is no further node, the failed Next ends the test instead of looping for
    // ever.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    EXPECT_TRUE(other.ReadLayout(reader));
    EXPECT_TRUE(pOtherZ->GetControls().ControlFromParamId(101)->pHolder->isHidden());
    // Both embedded pages have a parameter 101, so this shows that the arrangement of one is not
    // applied to the other.
    EXPECT_FALSE(dynamic_cast<KzoLayoutPropertyPage*>(other.GetMultiPassPage(1))
                     ->GetControls()
                     .ControlFromParamId(101)
                     ->pHolder->isHidden());
}

// --- drift reports and images ---

TEST_F(ScanPageExtrasTest, DriftReportsFromAModelThreadFillTheEditsTheImagesAndEndAreaSelection)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Drift Settings"));
    // The action in force before area selection begins, and the one expected again once a
    // reference image has ended it.
    page.SetMouseAction(CKzoScanAreaWindow::kMoveTip);
    // A real key press goes the way of a user's choice; setting the index from code would not emit
    // the combo's activated signal.
    QTest::keyClick(page.GetDriftModeCombo(), Qt::Key_Down);   // "Auto Set": drift area selection
    Drain();
    ASSERT_EQ(page.GetMouseAction(), CKzoScanAreaWindow::kModifyDriftRegion);
    const auto modifyDriftEntry = [&] {
        // The entry can be chosen when the grey bit is clear. The flags are read anew on each
        // call, because the same entry is asked for before and after the change.
        return (page.GetContextMenu().GetItem(CKzoScanAreaWindow::kModifyDriftRegion)->nFlags & MF_GRAYED) == 0;
    };
    EXPECT_TRUE(modifyDriftEntry());

    // A measured drift: dx and dy into their edits, the layer told.
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    // OnDriftUpdate takes no arguments, so the measured values must already stand in the drift
    // item when the report comes.
    ASSERT_TRUE(drift.SetDoublePropertyValue(KzoParams::DriftSettings::kDisplacementX, 4e-9, nullptr));
    ASSERT_TRUE(drift.SetDoublePropertyValue(KzoParams::DriftSettings::kDisplacementY, -6e-9, nullptr));
    // Taken after both property writes, so that the one extra call found below is due to the
    // report alone.
    const size_t nUpdates = m_comm.Count("DriftUpdate");
    std::thread model([this] { Item().OnDriftUpdate(); });
    // As the join runs no events, the report must not wait for this thread; the edits are filled
    // in the Drain that follows.
    model.join();
    Drain();
    EXPECT_DOUBLE_EQ(page.GetDriftEdit(0)->GetValue(), 4e-9);
    EXPECT_DOUBLE_EQ(page.GetDriftEdit(1)->GetValue(), -6e-9);
    EXPECT_EQ(m_comm.Count("DriftUpdate"), nUpdates + 1);

    // A new reference image ends drift area selection.
    std::thread reference([this] { Item().OnDriftRefImageUpdate(); });
    reference.join();
    Drain();
    EXPECT_EQ(page.GetMouseAction(), CKzoScanAreaWindow::kMoveTip);
    EXPECT_FALSE(page.GetDriftAreaEdit(0)->isEnabled());
    EXPECT_FALSE(modifyDriftEntry()) << "the context menu no longer offers it";

    // Another writer's drift values reach their edits.
    ASSERT_TRUE(drift.SetDoublePropertyValue(KzoParams::DriftSettings::kDriftSpeed, 7e-10, &m_elsewhere));
    ASSERT_TRUE(drift.SetIntPropertyValue(KzoParams::DriftSettings::kOffsetMode, 1, &m_elsewhere));
    Drain();
    EXPECT_DOUBLE_EQ(page.GetDriftEdit(4)->GetValue(), 7e-10);
    EXPECT_TRUE(page.GetDriftOffsetRadio(1)->isChecked());
}

TEST_F(ScanPageExtrasTest, ADriftImageShowsItsPageStretchedOverItsWindow)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Drift Settings"));
    QWidget& wnd = *page.GetDriftImageWindow(0);
    ASSERT_TRUE(wnd.isVisible());
    // Grabbed before there is a page, to show later that the picture itself changed the window.
    const QImage empty = wnd.grab().toImage();
    // Left half low, right half high: the window shows two colours side by side.
    std::unique_ptr<CImageDataPage> pPage =
        fotrix::test::MakeImage(16, 16, [](int c, int) { return c < 8 ? -1000 : 1000; });
    CKyvWndPageImage& image = *page.GetDriftImage(0);
    image.SetPage(pPage.get(), true, true);
    wnd.update();
    Drain();
    const QImage shown = wnd.grab().toImage();
    // Stretched over the window, a quarter of the width falls on column 4 of 16 (-1000) and three
    // quarters on column 12 (1000). Drawn at its own 16 pixels in a corner, the image would reach
    // neither point of a window wider than 64.
    const QPoint left(wnd.width() / 4, wnd.height() / 2);
    const QPoint right(3 * wnd.width() / 4, wnd.height() / 2);
    EXPECT_NE(shown.pixel(left), shown.pixel(right));
    EXPECT_NE(shown.pixel(left), empty.pixel(left));
    SaveTestShot(*page.GetTabs(), "scan-page-drift-images");
}

// The window's fit check on a cumulative drift: a range rectangle that would leave the scan outside
// stops the correction with the window's notice and shows nothing; without the check it is taken.
TEST_F(ScanPageExtrasTest, ACumulativeDriftThatNoLongerFitsStopsTheCorrectionWithTheWindowsNotice)
{
    KzoScanAreaPage& page = Page();
    // A range of 20 um around a scan of 10 um leaves 10 um of play in all. A drift of 2 um still
    // fits, while one of 15 um is more than the whole play and can't fit wherever the scan lies.
    ASSERT_TRUE(Item().SetDoublePropertyValue(kRangeWidth, 2e-5, &m_elsewhere));
    ASSERT_TRUE(Item().SetDoublePropertyValue(kRangeHeight, 2e-5, &m_elsewhere));
    Drain();
    app_test::TypeInto(*page.GetSizeEdit(), QStringLiteral("10 um"));
    Drain();
    QTest::keyClick(page.GetDriftModeCombo(), Qt::Key_Down);   // "Auto Set"
    Drain();
    ASSERT_EQ(page.GetDriftModeCombo()->currentIndex(), ScanPageModel::kDriftAuto);
    // Marks both values as given; the flag that leaves out the fit check is added only for the
    // last call.
    const int both = ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid;

    page.UpdateCumulativeDrift(both, 2e-6, 0.0);
    EXPECT_DOUBLE_EQ(page.GetCumulativeEdit(0)->GetValue(), 2e-6) << "a drift that fits";
    EXPECT_EQ(page.GetDriftModeCombo()->currentIndex(), ScanPageModel::kDriftAuto);

    // The number of dialogs so far, so that exactly one new notice can be shown for the refused
    // drift and none for the unchecked one.
    const size_t nCalls = m_dialogs.Calls().size();
    page.UpdateCumulativeDrift(both, 1.5e-5, 0.0);
    Drain();
    EXPECT_EQ(page.GetDriftModeCombo()->currentIndex(), ScanPageModel::kDriftOff);
    CKzoParam mode;
    // The correction must be off in the drift item as well as in the combo, since the item is what
    // the model reads.
    ASSERT_TRUE(Item().GetDriftSettingsItem()->GetProperty(KzoParams::DriftSettings::kDriftMode, mode));
    EXPECT_EQ(mode.m_vtValue.GetValue<int32_t>(), 0);
    ASSERT_EQ(m_dialogs.Calls().size(), nCalls + 1);
    EXPECT_EQ(m_dialogs.Calls().back().text, L"Red Box is too close to Yellow Box, Drift Correction stopped");
    EXPECT_EQ(m_dialogs.Calls().back().caption, L"Lumo");
    EXPECT_DOUBLE_EQ(page.GetCumulativeEdit(0)->GetValue(), 2e-6) << "the refused drift is not shown";

    // The correction is already off at this point, so the cumulative value is shown whatever the
    // mode.
    page.UpdateCumulativeDrift(both | ScanPageModel::kDriftNoFitCheck, 1.5e-5, 0.0);
    EXPECT_DOUBLE_EQ(page.GetCumulativeEdit(0)->GetValue(), 1.5e-5) << "unchecked, it is taken";
    EXPECT_EQ(m_dialogs.Calls().size(), nCalls + 1);
}

// With a scan processor in the running hardware, a forwarded cumulative drift becomes its drift
// offset: the values (200) of its "X Drift" (107) and "Y Drift" (108).
TEST_F(ScanPageExtrasTest, AForwardedCumulativeDriftBecomesTheScanProcessorsDriftOffset)
{
    CKzoModelDiagram& hardware = m_built.Diagram(L"HardwareSpace", L"Workbench");
    // The processor is made from the delivered palette's description, so that it has the drift
    // controls 107 and 108 with their values.
    CKzoItemInfo* pInfo = app_test::CDeliveredPalette::InfoOf(kItemScanProcessor);
    ASSERT_NE(pInfo, nullptr);
    CKzoItem* pProcessor = m_built.Add(hardware, CClassRefPtr<CKzoItemInfo>(pInfo), L"Scanner");
    ASSERT_NE(pProcessor, nullptr);
    ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
    ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
    // The scan-area item finds the processor by itself in the running hardware, which is why the
    // hardware is connected before this.
    ASSERT_EQ(static_cast<CKzoItem*>(Item().GetScanProcessorItem()), pProcessor);
    KzoScanAreaPage& page = Page();
    const auto offset = [&](int32_t nID) {
        CKzoParam param;
        // The third argument picks the control, and the value parameter is then read from inside
        // it.
        EXPECT_TRUE(pProcessor->GetProperty(KzoParams::Control::kValue, param, nID)) << nID;
        return param.m_vtValue.GetValue<double>();
    };
    // The fit check is left out, so the test needs no range or scan size that would suit the
    // drift.
    const int both = ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid | ScanPageModel::kDriftNoFitCheck;
    page.UpdateCumulativeDrift(both, 3e-9, -2e-9);
    // Without the forward flag the drift stays with the page. The next call has the flag and comes
    // through the item on a model thread.
    EXPECT_EQ(offset(107), 0.0) << "not forwarded";
    std::thread model([this, both] { Item().OnTotalDriftUpdate(both | ScanPageModel::kDriftForward, 4e-9, -5e-9); });
    model.join();
    Drain();
    EXPECT_DOUBLE_EQ(offset(107), 4e-9);
    EXPECT_DOUBLE_EQ(offset(108), -5e-9);
}

// The drift item takes a reference from a finished image on the model thread; the page shows it in
// the reference window with the default contrast and ends drift area selection.
TEST_F(ScanPageExtrasTest, AReferenceTakenOnTheModelThreadShowsInTheReferenceWindow)
{
    KzoScanAreaPage& page = Page();
    ShowTab(QStringLiteral("Drift Settings"));
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    // 16 by 16 is the middle of the 32 x 32 image made below.
    ASSERT_TRUE(drift.SetIntPropertyValue(KzoParams::DriftSettings::kReferenceCentreX, 16, &m_elsewhere));
    ASSERT_TRUE(drift.SetIntPropertyValue(KzoParams::DriftSettings::kReferenceCentreY, 16, &m_elsewhere));
    // Pages are shared by reference: the drift item keeps its own on this one, the last one frees it.
    struct SRelease {
        void operator()(CKyvPage* p) const { p->Release(); }
    };
    // MakeImage's owner would delete the page outright. The page is moved to an owner that calls
    // Release instead, because the drift item may still hold a reference when the test lets go.
    std::unique_ptr<CImageDataPage, SRelease> pImage(
        fotrix::test::MakeImage(32, 32, [](int c, int r) { return (c - 16) * 100 + r; }).release());
    pImage->AddRef();   // ours, let go by the deleter
    pImage->SetCompletedLineCount(L"32");
    // The count goes in as text and comes back as a number; 32 means that all of the image's lines
    // are finished.
    ASSERT_EQ(pImage->GetCompletedLineCount(), 32);
    // Off, a finished image is kept; the correction then switched on takes its reference from it.
    std::thread finished([&] { drift.OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pImage.get(), nullptr); });
    finished.join();
    ASSERT_TRUE(drift.SetIntPropertyValue(KzoParams::DriftSettings::kDriftMode, 1, &m_elsewhere));
    Drain();
    EXPECT_EQ(page.GetDriftModeCombo()->currentIndex(), ScanPageModel::kDriftAuto) << "another writer's mode";
    EXPECT_EQ(page.GetMouseAction(), CKzoScanAreaWindow::kModifyDriftRegion);
    std::thread created([&] { drift.OnRefImagePageNotify(KZO_DRIFT_PAGE_CREATED, pImage.get(), nullptr); });
    created.join();
    // The item takes its reference on the calling thread, so it is there right after the join. The
    // page shows it only once events have run, hence the wait below.
    ASSERT_NE(drift.GetRefImage(), nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetDriftImage(0)->GetPage() != nullptr; }));
    EXPECT_NE(page.GetDriftImage(0)->GetPage(), drift.GetRefImage()) << "a copy of its own";
    EXPECT_NE(page.GetMouseAction(), CKzoScanAreaWindow::kModifyDriftRegion) << "area selection ended";
    EXPECT_FALSE(page.GetDriftAreaEdit(1)->isEnabled());
    Drain();
    const QImage shown = page.GetDriftImageWindow(0)->grab().toImage();
    const QWidget& wnd = *page.GetDriftImageWindow(0);
    // At a fifth and four fifths of the width lie columns 6 and 25 of 32. In row 16 they hold (6 -
    // 16) * 100 + 16 = -984 and (25 - 16) * 100 + 16 = 916, far enough apart for two colours.
    EXPECT_NE(shown.pixel(wnd.width() / 5, wnd.height() / 2), shown.pixel(4 * wnd.width() / 5, wnd.height() / 2));

    // The next finished image is tracked: the current window shows it and the layer hears of it.
    const size_t nUpdates = m_comm.Count("DriftUpdate");
    // The same notice as the first one, but now correction is on and a reference exists, so the
    // image becomes the current one instead of being kept for later.
    std::thread tracked([&] { drift.OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pImage.get(), nullptr); });
    tracked.join();
    ASSERT_NE(drift.GetCurImage(), nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetDriftImage(1)->GetPage() != nullptr; }));
    EXPECT_EQ(m_comm.Count("DriftUpdate"), nUpdates + 1);
    SaveTestShot(*page.GetTabs(), "scan-page-drift-reference");
}

}  // namespace scan_page_multipass_test
