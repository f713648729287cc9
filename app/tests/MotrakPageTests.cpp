// The piezo-motor controller's pages as a user works them with the real item of the delivered
// palette over the fake layer: the tile's check and forms, the motor pages writing whole records
// and the move pages' clicks and holds reaching the controller in order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/CompositeEditControl.h"
#include "app/ItemPageKinds.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoPageForm.h"
#include "app/MotrakMoveWorker.h"
#include "app/MotrakPages.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/FakeHix.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace motrak_page_test {

using namespace App;
using app_test::RunEventsUntil;

// The hold timer the test fires itself: a hold is a press, the timer's end, then the release.
class CManualHoldTimer final : public IHoldTimer {
public:
    // Each timer lists itself as it is constructed, so the vector keeps the timers in order of
    // creation, which TimerOf relies on to find the one behind a button.
    explicit CManualHoldTimer(std::vector<CManualHoldTimer*>& timers) : m_timers(timers) { m_timers.push_back(this); }
    // Taking the pointer out again means the vector never holds a destroyed timer. It is held by
    // reference, so it has to outlive every timer.
    ~CManualHoldTimer() override { std::erase(m_timers, this); }
    // The duration is ignored, so no hold starts by itself however slowly a test runs. A second
    // Start replaces the callback of the first.
    void Start(std::chrono::milliseconds, std::function<void()> onTimeout) override { m_onTimeout = std::move(onTimeout); }
    // After this a Fire does nothing, just as a stopped timer would not run out.
    void Stop() override { m_onTimeout = nullptr; }
    void Fire()
    {
        // The member is emptied before the callback runs: the timer fires once per Start, and a
        // callback that starts the timer again keeps its new callback.
        if (auto onTimeout = std::exchange(m_onTimeout, nullptr))
            onTimeout();
    }

private:
    std::vector<CManualHoldTimer*>& m_timers;
    std::function<void()> m_onTimeout;
};

class MotrakPage : public testing::Test {
protected:
    // The palette is read once and shared by the suite's tests; SetUp checks in each test that the
    // read gave a profile.
    static void SetUpTestSuite() { ms_pProfile = app_test::ReadPalette(app_test::DeliveredPalettePath()); }
    static void TearDownTestSuite() { ms_pProfile.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(ms_pProfile);
        // The interface is a process-wide singleton, so whatever an earlier test left is dropped
        // before this test's fake layer is registered and the item is created.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
        // The factory is static and has to be in place before a page creates its hold buttons. The
        // lambda captures this fixture, which is why TearDown replaces it with an empty one.
        KzoMotrakMovePage::SetHoldTimerFactoryForTesting(
            [this] { return std::make_unique<CManualHoldTimer>(m_timers); });
        m_pObject = CTRefPtr<CKzoMotrakItemObject>(new CKzoMotrakItemObject);
        ASSERT_TRUE(m_pObject->CreateItem(7, ms_pProfile->GetItemInfoFromType(kItemKyvMotrak)));
        // Item() casts dynamically, so this also fails when the palette's entry produces an item
        // of another class.
        ASSERT_NE(Item(), nullptr);
    }
    void TearDown() override
    {
        // The page goes first, while the object it shows, the timer list and the fake layer still
        // exist.
        m_pPage.reset();
        KzoMotrakMovePage::SetHoldTimerFactoryForTesting({});
        // TearDown also runs when an assertion in SetUp failed, and then there may be no object
        // yet.
        if (m_pObject)
            m_pObject->SetItem(nullptr);
        KzoInterface::Destroy();
    }

    CKyvMotrakItem* Item() { return dynamic_cast<CKyvMotrakItem*>(m_pObject->GetItem()); }
    KzoMotrakPropertyPage& Page()
    {
        // The page is made on first use, so a test can change the item's records beforehand or,
        // like the page choice test, do without this page. It is shown and exposed because the
        // tests send it real mouse events.
        if (!m_pPage) {
            m_pPage = std::make_unique<KzoMotrakSettingsPage>(KzoItemPropertyPageBase::kDashboardLocation);
            m_pPage->CreatePropetyPage(m_pObject.Get());
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
        }
        return *m_pPage->GetPropertyPage();
    }
    // Returns a copy read afresh from the item. Changing it has no effect until it is written back
    // with SetKyvMotrakPRMSettings, so a copy taken earlier can serve as the "before" state.
    tagSKyvMotrakMotor Record(int nMotor)
    {
        tagSKyvMotrakMotor motor;
        Item()->GetKyvMotrakPRMSettings(motor, nMotor);
        return motor;
    }
    KzoMotrakControlPage& ControlPage()
    {
        // The form is opened through its button as a user would; the control page is fetched only
        // after the click.
        QTest::mouseClick(Page().GetOpenButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Page().GetControlForm()));
        return *Page().GetControlPage();
    }
    KzoMotrakConfigurePage& ConfigurePage()
    {
        QTest::mouseClick(Page().GetConfigButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Page().GetConfigureForm()));
        return *Page().GetConfigurePage();
    }
    static void Type(CompositeEditControl& edit, const QString& text)
    {
        QLineEdit* pWindow = edit.GetEditWindow();
        pWindow->setFocus();
        // Selecting everything makes the typed text replace the formatted value instead of being
        // inserted into it. Return then commits the edit.
        pWindow->selectAll();
        QTest::keyClicks(pWindow, text);
        QTest::keyClick(pWindow, Qt::Key_Return);
    }
    // The moves and stops the controller got, once the worker has run what it was given.
    std::vector<std::string> Arrived()
    {
        // The moves run on the worker, so reading the fake's calls before the drain would race
        // with it. Reading does not empty the record; tests call m_hix.Clear() to start a new
        // count.
        Page().GetWorker()->Drain();
        return app_test::MotrakArrivals(m_hix);
    }
    // Turns a button into its index in m_timers, motor times rows per motor plus row: with six
    // rows, Retract of motor 2 is 2 * 6 + 5 = 17. The control form must have been opened first,
    // since the buttons and their timers come with it.
    CManualHoldTimer& TimerOf(HoldButton& button)
    {
        // The timers are made in the buttons' order: motor by motor, row by row.
        KzoMotrakControlPage& control = *Page().GetControlPage();
        size_t n = 0;
        for (int nMotor = 0; nMotor < kMotrakMotorCount; ++nMotor)
            for (int nRow = 0; nRow < KzoMotrakMotorPage::kRowCount; ++nRow, ++n)
                if (control.GetMovePage(nMotor)->GetButton(nRow) == &button)
                    return *m_timers.at(n);
        ADD_FAILURE() << "no timer";
        return *m_timers.front();
    }

    static inline std::unique_ptr<CItemProfile> ms_pProfile;
    FakeHix m_hix;
    RecordingDialogs m_dialogs;
    // Declared before m_pPage, so it is destroyed after the page, whose timers still remove
    // themselves from it.
    std::vector<CManualHoldTimer*> m_timers;
    CTRefPtr<CKzoMotrakItemObject> m_pObject;
    std::unique_ptr<KzoMotrakSettingsPage> m_pPage;
};

TEST_F(MotrakPage, ThePageChoiceGivesTheSettingsPageAsTheObjectsPage)
{
    // The page kinds are registered before the lookup by item kind that follows.
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pPage = KzoItemPropertyPage::GetDashBoardPage(
        m_pObject.Get(), kItemKyvMotrak, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pSettings = dynamic_cast<KzoMotrakSettingsPage*>(pPage.get());
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(m_pObject->GetMotrakPage(), static_cast<IKzoMotrakPage*>(pSettings));
    EXPECT_EQ(pSettings->GetPropertyPage()->size(), KzoMotrakPropertyPage::kSize);
    // The object outlives its page, so destroying the page has to clear the object's pointer to
    // it.
    pPage.reset();
    EXPECT_EQ(m_pObject->GetMotrakPage(), nullptr);
}

TEST_F(MotrakPage, ClicksAndHoldsOfMotor2sRetractSendDirection17AndTheStopAfterTheMove)
{
    tagSKyvMotrakMotor motor = Record(2);
    // Twelve steps differ from the single step of the untouched record seen at the end of this
    // test, so the move shows that the record's own value is sent.
    motor.m_Params[5].m_nSteps = 12;
    Item()->SetKyvMotrakPRMSettings(motor, 2);
    KzoMotrakControlPage& control = ControlPage();
    HoldButton& retract = *control.GetMovePage(2)->GetButton(5);
    EXPECT_EQ(retract.text(), QStringLiteral("Retract"));
    m_hix.Clear();

    // A click: released before the hold time.
    QTest::mousePress(&retract, Qt::LeftButton);
    QTest::mouseRelease(&retract, Qt::LeftButton);
    // The first number is the direction, 2 * 6 + 5 = 17, and the second the record's steps. The
    // last is 0 for a click and 1 for a hold.
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 17 12 1 0"}));

    // A hold: the hold time passes, then the release.
    m_hix.Clear();
    QTest::mousePress(&retract, Qt::LeftButton);
    TimerOf(retract).Fire();
    // Checked while the button is still down: the run starts when the hold time ends, not at the
    // release.
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 17 12 1 1"}));
    QTest::mouseRelease(&retract, Qt::LeftButton);
    EXPECT_TRUE(app_test::EndedByStop(Arrived(), "Move 17 12 1 1")) << testing::PrintToString(Arrived());

    // Motor 0's "+ X" is direction 0.
    m_hix.Clear();
    QTest::mouseClick(control.GetMovePage(0)->GetButton(0), Qt::LeftButton);
    EXPECT_EQ(Arrived(), (std::vector<std::string>{"Move 0 1 1 0"}));
}

TEST_F(MotrakPage, AMotorPageEditWritesTheWholeRecordWithOnlyThatFieldChanged)
{
    KzoMotrakConfigurePage& configure = ConfigurePage();
    KzoMotrakMotorPage& motor1 = *configure.GetMotorPage(1);
    EXPECT_EQ(motor1.GetNameBox()->text(), QStringLiteral("Motor2"));
    // The snapshot is taken before the edit and serves as the expected value of every field but
    // the edited one.
    const tagSKyvMotrakMotor before = Record(1);
    m_hix.Clear();

    // The field shows milliseconds ("1.000 ms"): what is typed is in them.
    Type(*motor1.GetEdit(3, KzoMotrakMotorPage::kSweepTime), QStringLiteral("2.5"));
    tagSKyvMotrakMotor after = Record(1);
    // The record holds seconds: 2.5 ms typed becomes 0.0025.
    EXPECT_FLOAT_EQ(after.m_Params[3].m_fSweepTime, 0.0025f);
    // The one expected change is put back, so the loop can compare all rows alike, row 3 included.
    after.m_Params[3].m_fSweepTime = before.m_Params[3].m_fSweepTime;
    for (int nRow = 0; nRow < KzoMotrakMotorPage::kRowCount; ++nRow) {
        SCOPED_TRACE(nRow);
        EXPECT_EQ(after.m_Params[nRow].m_strLabel, before.m_Params[nRow].m_strLabel);
        EXPECT_EQ(after.m_Params[nRow].m_strCommand, before.m_Params[nRow].m_strCommand);
        EXPECT_EQ(after.m_Params[nRow].m_fAmplitude, before.m_Params[nRow].m_fAmplitude);
        EXPECT_EQ(after.m_Params[nRow].m_fSweepTime, before.m_Params[nRow].m_fSweepTime);
        EXPECT_EQ(after.m_Params[nRow].m_fTimeBetweenSweeps, before.m_Params[nRow].m_fTimeBetweenSweeps);
        EXPECT_EQ(after.m_Params[nRow].m_nSteps, before.m_Params[nRow].m_nSteps);
        EXPECT_EQ(after.m_Params[nRow].m_bInverted, before.m_Params[nRow].m_bInverted);
    }
    EXPECT_EQ(after.m_strName, before.m_strName);
    // Motor 0 is compared with motor 1's old value, which works because both start with the same
    // sweep time. It would catch a write to the wrong motor.
    EXPECT_EQ(Record(0).m_Params[3].m_fSweepTime, before.m_Params[3].m_fSweepTime);

    // Steps per click keep the integer part; values outside the range are kept inside.
    Type(*motor1.GetEdit(0, KzoMotrakMotorPage::kStepsPerClick), QStringLiteral("25"));
    EXPECT_EQ(Record(1).m_Params[0].m_nSteps, 25);
    Type(*motor1.GetEdit(0, KzoMotrakMotorPage::kAmplitude), QStringLiteral("900"));
    // 900 is above the range and is stored as its upper limit, 400.
    EXPECT_FLOAT_EQ(Record(1).m_Params[0].m_fAmplitude, 400.0f);
}

TEST_F(MotrakPage, TheInvertCheckOfAPairSetsBothRecordsOfThePair)
{
    KzoMotrakMotorPage& motor0 = *ConfigurePage().GetMotorPage(0);
    QTest::mouseClick(motor0.GetInvertCheck(0), Qt::LeftButton);
    const tagSKyvMotrakMotor motor = Record(0);
    // Check 0 covers rows 0 and 1; the other pairs must stay untouched.
    const int32_t expected[KzoMotrakMotorPage::kRowCount] = {1, 1, 0, 0, 0, 0};
    for (int nRow = 0; nRow < KzoMotrakMotorPage::kRowCount; ++nRow)
        EXPECT_EQ(motor.m_Params[nRow].m_bInverted, expected[nRow]) << nRow;
    // Pair n covers rows 2n and 2n + 1, so check 2 sets rows 4 and 5.
    QTest::mouseClick(motor0.GetInvertCheck(2), Qt::LeftButton);
    EXPECT_EQ(Record(0).m_Params[4].m_bInverted, 1);
    EXPECT_EQ(Record(0).m_Params[5].m_bInverted, 1);
}

TEST_F(MotrakPage, DisplayFlagNameAndLabelsShowOnTheControlFormAtOnce)
{
    // The control form is opened before any edit, so the later checks see a live update and not
    // values read on opening.
    KzoMotrakControlPage& control = ControlPage();
    KzoMotrakConfigurePage& configure = ConfigurePage();
    ASSERT_TRUE(control.GetMovePage(1)->isVisible());

    QTest::mouseClick(configure.GetMotorPage(1)->GetDisplayCheck(), Qt::LeftButton);
    EXPECT_EQ(Record(1).m_bEnabled, 0);
    EXPECT_FALSE(control.GetMovePage(1)->isVisible());
    EXPECT_TRUE(control.GetMovePage(0)->isVisible());
    // The next page moves up into the place.
    EXPECT_LT(control.GetMovePage(2)->y(), control.GetMovePage(0)->geometry().bottom() + KzoMotrakMovePage::kSize.height() / 2);

    QLineEdit* pRetract = configure.GetMotorPage(0)->GetLabelBox(5);
    EXPECT_EQ(pRetract->objectName(), QStringLiteral("textBoxRetract"));
    pRetract->setFocus();
    pRetract->selectAll();
    QTest::keyClicks(pRetract, QStringLiteral("Down"));
    QTest::keyClick(pRetract, Qt::Key_Return);
    EXPECT_EQ(Record(0).m_Params[5].m_strLabel, L"Down");
    EXPECT_EQ(control.GetMovePage(0)->GetButton(5)->text(), QStringLiteral("Down"));

    QLineEdit* pName = configure.GetMotorPage(2)->GetNameBox();
    pName->setFocus();
    pName->selectAll();
    QTest::keyClicks(pName, QStringLiteral("Coarse Z"));
    QTest::keyClick(pName, Qt::Key_Return);
    EXPECT_EQ(control.GetMovePage(2)->GetGroup()->title(), QStringLiteral("Coarse Z"));
    SaveTestShot(*Page().GetControlForm(), "motrak_control");
    SaveTestShot(*Page().GetConfigureForm(), "motrak_configure");
}

TEST_F(MotrakPage, TheFormsOpenOnceAtTheirPlaceAndClosingOnlyHidesThem)
{
    struct SForm {
        // Getters are stored instead of pointers because a form is fetched only after its button
        // has been clicked.
        std::function<QPushButton*()> button;
        std::function<CKzoPageForm*()> form;
        QString title;
        QSize size;
    };
    KzoMotrakPropertyPage& page = Page();
    const SForm forms[] = {
        {[&] { return page.GetConfigButton(); }, [&] { return page.GetConfigureForm(); },
         QStringLiteral("Motrak Configuration Settings"), KzoMotrakPropertyPage::kConfigureFormSize},
        {[&] { return page.GetOpenButton(); }, [&] { return page.GetControlForm(); }, QStringLiteral("Kyv Motrak Control"),
         KzoMotrakPropertyPage::kControlFormSize},
    };
    for (const SForm& f : forms) {
        SCOPED_TRACE(f.title.toStdString());
        QTest::mouseClick(f.button(), Qt::LeftButton);
        CKzoPageForm* pForm = f.form();
        ASSERT_NE(pForm, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pForm));
        EXPECT_EQ(pForm->windowTitle(), f.title);
        EXPECT_EQ(pForm->size(), f.size);
        EXPECT_EQ(pForm->pos(), KzoMotrakPropertyPage::kFormPosition);
        EXPECT_FALSE(pForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        pForm->close();
        EXPECT_FALSE(pForm->isVisible());
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // The same pointer shows that the second click brought back the hidden form and made no
        // new one.
        EXPECT_EQ(f.form(), pForm);
        EXPECT_TRUE(pForm->isVisible());
    }
    // The object's removal closes them.
    m_pPage->CloseChildForms();
    EXPECT_EQ(page.GetConfigureForm(), nullptr);
    EXPECT_EQ(page.GetControlForm(), nullptr);
}

TEST_F(MotrakPage, TheInstalledCheckWritesTheRecordThenTheParameterAndFollowsOtherSenders)
{
    KzoMotrakPropertyPage& page = Page();
    EXPECT_FALSE(page.GetInstalledCheck()->isChecked());
    EXPECT_LE(page.GetInstalledCheck()->sizeHint().width(), page.GetInstalledCheck()->width());
    // Calls made while the page was opening are dropped, so the SetKyvMotrak counted below comes
    // from the click.
    m_hix.Clear();
    QTest::mouseClick(page.GetInstalledCheck(), Qt::LeftButton);
    SKyvMotrak settings;
    Item()->GetKyvMotrak(settings);
    EXPECT_EQ(settings.m_bInstalled, 1);
    EXPECT_EQ(Item()->GetPropertyValue<bool>(KzoParams::KyvMotrak::kInstalled), true);
    EXPECT_GE(m_hix.Count("SetKyvMotrak"), 1u);

    int nElsewhere = 0;
    // The address of a local variable gives a sender identity that is not the page's own, so the
    // change counts as coming from elsewhere.
    SSenderInfo elsewhere = SSenderInfo::FromPointer(&nElsewhere);
    ASSERT_TRUE(Item()->SetBoolPropertyValue(KzoParams::KyvMotrak::kInstalled, false, &elsewhere, true));
    // The check box follows through the event loop, so the test runs events until it has changed.
    ASSERT_TRUE(RunEventsUntil([&] { return !page.GetInstalledCheck()->isChecked(); }));
    SaveTestShot(*m_pPage, "motrak_tile");
}

}  // namespace motrak_page_test
