// The PLL item's page as a user works it: its edits and their writes, the lock label, the size
// switch and its layout, the procedure configuration form, and the procedure buttons running their
// procedures through the real workspace and execution manager over the fake layer.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/ItemPageKinds.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/PLLItemPropertyPage.h"
#include "app/ProcedureButtons.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/ItemPageEnvironment.h"
#include "app/tests/support/RecordingItemPage.h"
#include "app/tests/support/RecordingMainForm.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/TestDiagrams.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace pll_page_test {

using namespace App;
using namespace KzoParams::LmqPLL;
using app_test::RunEventsUntil;
using app_test::SpinUntil;

using app_test::CRecordingPage;

// Each test gets one PLL item object with ID 7 and two procedures, works the page with real Qt
// input and reads the results back from the item, so a test fails when a value reaches the screen
// but not the model. The page is not made in SetUp: a test may first attach a second listener, or
// make a page of its own as the first test does.
class PLLItemPage : public app_test::ItemPageEnvironmentTest {
protected:
    void SetUp() override
    {
        ItemPageEnvironmentTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this check the
        // lines below would run on a half-built environment.
        if (HasFatalFailure())
            return;
        m_comm.SetResult("IsGlobalStateRunning", 1);
        // The counter is atomic, so the hook may be called from another thread while the test
        // reads it.
        m_comm.SetCompileHook([this] { ++m_nCompiles; });
        m_pObject = CTRefPtr<CKzoPLLItemObject>(new CKzoPLLItemObject);
        ASSERT_TRUE(m_pObject->CreateItem(7, app_test::CDeliveredPalette::InfoOf(kItemLmqPLL)));
        m_pOn = &Procedure(L"Switch On");
        m_pTune = &Procedure(L"Tune");
        // The configuration form lists the spaces in this order after its "None" entry, which the
        // form's test relies on: index 0 is "None", 1 is "Switch On", 2 is "Tune".
        m_form.procedureSpaces = {m_pOn, m_pTune};
    }
    void ReleasePages() override
    {
        m_pPage.reset();
        m_pOther.reset();
    }
    // Clears the built diagrams and then takes the item out of its object. The object is null when
    // SetUp stopped before making it, hence the test before SetItem.
    void ReleaseModel() override
    {
        m_built.Clear();
        if (m_pObject)
            m_pObject->SetItem(nullptr);
    }

    CKzoItem& Item() { return *m_pObject->GetItem(); }

    // Makes the page on the first call and returns the same one afterwards. It must be bound to
    // the object before it is shown. The wait uses EXPECT because a function that returns a
    // reference cannot hold a gtest ASSERT, which returns nothing.
    KzoPLLItemPropertyPage& Page()
    {
        if (!m_pPage) {
            m_pPage = std::make_unique<KzoPLLItemPropertyPage>(1);
            m_pPage->CreatePropetyPage(m_pObject.Get());
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
        }
        return *m_pPage;
    }

    double Value(int32_t nID) { return app_test::ParamNumber(Item(), nID); }
    std::wstring Text(int32_t nID) { return app_test::ParamText(Item(), nID); }

    static void Type(CompositeEditControl& edit, const QString& text) { app_test::TypeInto(edit, text); }

    CKzoModelDiagram& Procedure(const std::wstring& strTitle) { return m_built.Procedure(strTitle, false); }
    // Connects a hardware space holding one block and waits until the execution manager reports
    // the hardware as running; a successful connect call alone does not prove that yet. A failed
    // ASSERT here ends this helper, not the calling test.
    void ConnectHardware()
    {
        CKzoModelDiagram& hardware = m_built.Diagram(L"HardwareSpace", L"Workbench");
        m_built.Add(hardware, DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
        ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
        ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
    }
    // Every role without a procedure but those given.
    void Assign(CKzoModelDiagram* pPLLOn, CKzoModelDiagram* pTuneFrequency, CKzoModelDiagram* pTuneAmplitude)
    {
        // The braces set every role to null, so a role the caller does not name is written as
        // having no procedure.
        std::array<CKzoModelDiagram*, CPLLProcedureConfigForm::kRoleCount> procedures{};
        procedures[CPLLProcedureConfigForm::kPLLOn] = pPLLOn;
        procedures[CPLLProcedureConfigForm::kFrequencyFeedback] = pTuneFrequency;
        procedures[CPLLProcedureConfigForm::kAmplitudeFeedback] = pTuneAmplitude;
        Page().ApplyProcedures(procedures);
    }

    RecordingDialogs m_dialogs;
    CConfigVector m_kzo;
    std::atomic<int> m_nCompiles{0};
    app_test::CTestDiagrams m_built;
    CTRefPtr<CKzoPLLItemObject> m_pObject;
    // Plain pointers to diagrams made through m_built; they must not be used once ReleaseModel has
    // cleared it.
    CKzoModelDiagram* m_pOn = nullptr;
    CKzoModelDiagram* m_pTune = nullptr;
    std::unique_ptr<KzoPLLItemPropertyPage> m_pPage;
    std::unique_ptr<CRecordingPage> m_pOther;
    // Its address alone serves as the sender's identity; the number itself is never read.
    int m_nElsewhere = 0;
    // A sender that is not the page.
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

TEST_F(PLLItemPage, ThePageChoiceGivesThePLLPage)
{
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pPage =
        KzoItemPropertyPage::GetDashBoardPage(m_pObject.Get(), kItemLmqPLL, KzoItemPropertyPageBase::kDashboardLocation);
    EXPECT_NE(dynamic_cast<KzoPLLItemPropertyPage*>(pPage.get()), nullptr);
    // The object holds its page by interface, so the expected pointer is also cast to that
    // interface: with several bases its address can differ from that of the page.
    EXPECT_EQ(m_pObject->GetPLLPage(), dynamic_cast<IKzoPLLItemPage*>(pPage.get()));
    // Destroying the page has to clear the pointer in the object, or later reports to the object
    // would reach a dead page.
    pPage.reset();
    EXPECT_EQ(m_pObject->GetPLLPage(), nullptr);
}

TEST_F(PLLItemPage, ARangeWritesItsFourBoundsAsThePageAndAChangeFromElsewhereShowsWithoutEcho)
{
    // The second page is attached before anything is typed, so that it hears all the writes that
    // follow.
    m_pOther = std::make_unique<CRecordingPage>();
    m_pOther->SetPagePtr(m_pObject.Get());
    KzoPLLItemPropertyPage& page = Page();

    // One typed number sets four parameters. Here 0.5 stays as the threshold, the lower alarm
    // becomes its negative, -0.5, the upper alarm its double, 1.0, and the hysteresis the negative
    // double, -1.0.
    Type(*page.GetEdit(kFrequencyLockThreshold), QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(Value(kFrequencyLockThreshold), 0.5);
    EXPECT_DOUBLE_EQ(Value(kFrequencyLowerAlarm), -0.5);
    EXPECT_DOUBLE_EQ(Value(kFrequencyUpperAlarm), 1.0);
    EXPECT_DOUBLE_EQ(Value(kFrequencyHysteresis), -1.0);
    // The notices arrive through the event loop, so the test runs it until the four have come and
    // then checks that each names the page as sender.
    ASSERT_TRUE(RunEventsUntil([&] { return m_pOther->heard.size() >= 4; }));
    for (const auto& heard : m_pOther->heard)
        EXPECT_EQ(heard.nSender, page.GetSender().nSender) << heard.nID;

    // The other page changes the threshold: the edit shows it and writes nothing back.
    m_pOther->heard.clear();
    SSenderInfo other = m_pOther->GetSender();
    ASSERT_TRUE(Item().SetDoublePropertyValue(kFrequencyLockThreshold, 0.25, &other, true));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetEdit(kFrequencyLockThreshold)->GetValue() == 0.25; }));
    // The edit already shows the new value; the extra 20 ms give a wrong echo time to arrive
    // before the list is checked for being empty.
    QTest::qWait(20);
    // The bounds are derived from typing, not from a change heard: with the threshold now 0.25 the
    // lower alarm is still -0.5 and not -0.25.
    EXPECT_DOUBLE_EQ(Value(kFrequencyLowerAlarm), -0.5);
    EXPECT_TRUE(m_pOther->heard.empty());

    // A composite's value goes into its value sub-parameter.
    Type(*page.GetEdit(kReferenceFrequency), QStringLiteral("1000"));
    CKzoParam param;
    // The sub-parameter's ID comes first and the ID of the composite that holds it last.
    ASSERT_TRUE(Item().GetProperty(KzoParams::Control::kValue, param, kReferenceFrequency));
    EXPECT_DOUBLE_EQ(param.m_vtValue.GetValue<double>(), 1000.0);
}

TEST_F(PLLItemPage, TheLockLabelShowsTheLockStateInItsColourAndTheModeSwitchesTheAmplitudeEdits)
{
    struct SCase {
        int32_t nState;
        const char* pszText;
        QColor colour;
    };
    const SCase cases[] = {
        {2, "PLL Locked", QColor(0, 255, 0)},
        {1, "PLL Unlocked", QColor(255, 0, 0)},
        {0, "Lockguard Off", QColor(192, 192, 192)},
    };
    KzoPLLItemPropertyPage& page = Page();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        ASSERT_TRUE(Item().SetIntPropertyValue(kLockState, c.nState, &m_elsewhere, true));
        ASSERT_TRUE(RunEventsUntil([&] { return page.GetLockLabel()->text() == QString::fromLatin1(c.pszText); }));
        // The colour is read from the painted label. The point (2, 2) lies near the corner, where
        // the background shows and not the text.
        const QImage image = page.GetLockLabel()->grab().toImage();
        EXPECT_EQ(image.pixelColor(2, 2), c.colour);
    }

    // Mode 2 shows the setpoint edit and presses the left half; mode 1 shows the oscillation
    // amplitude and presses the right. Only the edit that appears is waited for, so the page must
    // switch both edits and the button pair in one step.
    ASSERT_TRUE(Item().SetIntPropertyValue(kAmplitudeMode, 2, &m_elsewhere, true));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetEdit(kAmplitudeSetpoint)->isVisible(); }));
    EXPECT_FALSE(page.GetEdit(kOscillationAmplitude)->isVisible());
    EXPECT_EQ(page.GetAmplitudePair()->GetPressedHalf(), CProcedureButtonPair::kLeft);
    ASSERT_TRUE(Item().SetIntPropertyValue(kAmplitudeMode, 1, &m_elsewhere, true));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetEdit(kOscillationAmplitude)->isVisible(); }));
    EXPECT_FALSE(page.GetEdit(kAmplitudeSetpoint)->isVisible());
    EXPECT_EQ(page.GetAmplitudePair()->GetPressedHalf(), CProcedureButtonPair::kRight);

    // The clipping report.
    m_pObject->OnItemCallback(1053, 0, nullptr, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetClippingLabel()->isVisible(); }));
    // The value works in reverse: 0 brought the label up, 1 takes it away.
    m_pObject->OnItemCallback(1053, 1, nullptr, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return !page.GetClippingLabel()->isVisible(); }));
}

TEST_F(PLLItemPage, MoreResizesThePageAndItsStateRoundTripsInTheLayout)
{
    KzoPLLItemPropertyPage& page = Page();
    EXPECT_EQ(page.size(), KzoPLLItemPropertyPage::kCollapsedSize);
    QTest::mouseClick(page.GetMoreButton(), Qt::LeftButton);
    EXPECT_EQ(page.size(), KzoPLLItemPropertyPage::kExpandedSize);
    EXPECT_TRUE(page.GetEdit(kFrequencyGain)->isVisible());

    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    std::wstring strXml = writer.GetXml();
    EXPECT_NE(strXml.find(L"PllmoreButton=\"TRUE\""), std::wstring::npos) << strXml;

    // The page is collapsed again before the layout is read, so the expanded state found at the
    // end can have come from the XML alone.
    QTest::mouseClick(page.GetMoreButton(), Qt::LeftButton);
    EXPECT_EQ(page.size(), KzoPLLItemPropertyPage::kCollapsedSize);
    EXPECT_FALSE(page.GetEdit(kFrequencyGain)->isVisible());

    CTXmlReader reader;
    ASSERT_EQ(reader.Open(strXml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // The reader may stand on a node before the root element, such as the XML declaration. The
    // loop moves on to the element that ReadLayout expects, and the assertion ends it if the nodes
    // run out.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    ASSERT_TRUE(page.ReadLayout(reader));
    EXPECT_TRUE(page.IsExpanded());
    EXPECT_EQ(page.size(), KzoPLLItemPropertyPage::kExpandedSize);
}

TEST_F(PLLItemPage, TheConfigurationFormOffersTheSpacesAndOkAppliesWhatCancelLeaves)
{
    KzoPLLItemPropertyPage& page = Page();
    Assign(m_pOn, nullptr, m_pTune);
    ASSERT_TRUE(Item().SetIntPropertyValue(kAmplitudeMode, 2, &m_elsewhere, true));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetTuneAmplitudeButton()->isEnabled(); }));
    EXPECT_EQ(Text(kTuneAmplitudeFeedbackProcedure), platform::GuidToString(m_pTune->GetGUID()));
    // A role is stored as the GUID text of its procedure, and a role without one as the text of
    // the null GUID, not as an empty string.
    EXPECT_EQ(Text(kPLLOffProcedure), platform::GuidToString(GUID{}));
    EXPECT_TRUE(page.GetPLLPair()->GetLeft()->isEnabled());
    EXPECT_FALSE(page.GetPLLPair()->GetRight()->isEnabled());

    // Cancel, after choosing "None": nothing changes.
    std::vector<QString> shown;
    // The handler runs while the dialog is up and stays installed for the second click below,
    // where it picks "None" again before OK is answered.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& form = dynamic_cast<CPLLProcedureConfigForm&>(dialog);
        QComboBox* pCombo = form.GetCombo(CPLLProcedureConfigForm::kAmplitudeFeedback);
        for (int i = 0; i < pCombo->count(); ++i)
            shown.push_back(pCombo->itemText(i));
        // The current choice is added after the list, which is why "Tune" ends the expected
        // entries twice: once as an item and once as the selection.
        shown.push_back(pCombo->currentText());
        pCombo->setCurrentIndex(0);
    });
    m_dialogs.Answer(IDCANCEL);
    QTest::mouseClick(page.GetProceduresButton(), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"PLL Procedure Configuration");
    EXPECT_EQ(shown, (std::vector<QString>{"None", "Switch On", "Tune", "Tune"}));
    EXPECT_TRUE(page.GetTuneAmplitudeButton()->isEnabled());
    EXPECT_EQ(Text(kTuneAmplitudeFeedbackProcedure), platform::GuidToString(m_pTune->GetGUID()));

    // OK: the amplitude tune has no procedure any more.
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(page.GetProceduresButton(), Qt::LeftButton);
    EXPECT_FALSE(page.GetTuneAmplitudeButton()->isEnabled());
    EXPECT_EQ(Text(kTuneAmplitudeFeedbackProcedure), platform::GuidToString(GUID{}));
    // OK writes the chosen roles but leaves those the user did not touch: PLL On still has its
    // procedure.
    EXPECT_EQ(Text(kPLLOnProcedure), platform::GuidToString(m_pOn->GetGUID()));
}

TEST_F(PLLItemPage, PLLOnRunsItsProcedureOnlyWithTheHardwareRunningAndTheRunsEndFreesTheRecord)
{
    KzoPLLItemPropertyPage& page = Page();
    Assign(m_pOn, m_pTune, nullptr);
    // The state is compared with what it was before the click, so the check does not depend on the
    // item's initial value.
    const double dBefore = Value(kPLLState);
    CProcedureButton* pOn = page.GetPLLPair()->GetLeft();

    // Without the hardware: nothing runs and nothing is said.
    QTest::mouseClick(pOn, Qt::LeftButton);
    EXPECT_FALSE(pOn->isChecked());
    EXPECT_DOUBLE_EQ(Value(kPLLState), dBefore);
    EXPECT_EQ(page.GetInitiatorRecord(), nullptr);
    EXPECT_TRUE(m_dialogs.Calls().empty());

    ConnectHardware();
    QTest::mouseClick(pOn, Qt::LeftButton);
    // The record exists as soon as the click returns, before the run itself has started, and ties
    // the run to its button and its page.
    ASSERT_NE(page.GetInitiatorRecord(), nullptr);
    EXPECT_EQ(page.GetInitiatorRecord()->pButton, pOn);
    EXPECT_EQ(page.GetInitiatorRecord()->pWindow, &page);
    EXPECT_DOUBLE_EQ(Value(kPLLState), 2.0);
    EXPECT_EQ(page.GetPLLPair()->GetPressedHalf(), CProcedureButtonPair::kLeft);
    // The run starts later than the click. The workspaces identify it by the address of the page's
    // record, so the record has to outlive the run.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindPllPage &&
               m_pWorkspaces->GetExecutionObject() == page.GetInitiatorRecord();
    }));
    EXPECT_GE(m_nCompiles.load(), 1);
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);
    EXPECT_TRUE(page.GetTuneFrequencyButton()->isEnabled());

    // The run ends: the record goes.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_pWorkspaces->IsExecuteThreadRunning(); }));
    // The execute thread has ended by now; stopping the execution then lets the record go, which
    // again arrives through the event loop.
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetInitiatorRecord() == nullptr; }));
    EXPECT_EQ(page.GetRunningButton(), nullptr);

    // A tune runs until its end releases it.
    CProcedureButton* pTune = page.GetTuneFrequencyButton();
    QTest::mouseClick(pTune, Qt::LeftButton);
    EXPECT_TRUE(pTune->isChecked());
    EXPECT_EQ(page.GetRunningButton(), pTune);
    // Both conditions are needed: the thread also counts as not running before the new run has
    // begun, and only the matching record shows that this run was taken up.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionObject() == page.GetInitiatorRecord() &&
               !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetInitiatorRecord() == nullptr; }));
    EXPECT_FALSE(pTune->isChecked());
    EXPECT_EQ(page.GetRunningButton(), nullptr);
}

}  // namespace pll_page_test
