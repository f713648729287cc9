/*
 * Drives two Qt settings pages through their own controls and checks where each change ends up.
 * The plot orientation page works on a sheet's contrast and on 3D plot settings, so recorders take
 * the place of the image frame and the 3D window and keep what they are sent. The default page
 * writes user settings and view sizes, and two paint counting widgets show that open image windows
 * redraw. Both pages reach process-wide singletons, so each fixture takes a snapshot of the
 * settings before a test and puts it back afterwards. A fixture has to finish its setup and clear
 * its records before a test acts, or the setup's own calls would be counted.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "ImageManipRecorders.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ColorPopup.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ImageManipulationDefaultPage.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/PlotOrientationPage.h"
#include "qmvfileformat/KyvConf.h"

namespace {

using imagemaniptest::PaintCounter;
using imagemaniptest::RecordingImageFrame;

class Recording3DWindow : public I3DPlotReceiver {
public:
    // Both vectors grow together, so the same index in each belongs to one call. The settings are
    // copied, which keeps earlier entries as they were sent.
    void On3DPlotSettings(const tagSPlotSet& settings, CWnd* imageWindow) override
    {
        received.push_back(settings);
        windows.push_back(imageWindow);
    }
    std::vector<tagSPlotSet> received;
    std::vector<CWnd*> windows;
};

// The preferences' plot settings and the user settings as they were, back after each test.
class SavedSettings {
public:
    SavedSettings() : m_plotSet(*CAppPrefPersistence::GetInstance().GetPlotSet()), m_user(CKyvConf::UserIntSnapshot()) {}
    ~SavedSettings()
    {
        CAppPrefPersistence::GetInstance().SetPlotSet(m_plotSet);
        CKyvConf::SetUserInt(m_user);
    }

private:
    tagSPlotSet m_plotSet;
    tagSUserInt m_user;
};

class PlotOrientationPageTest : public testing::Test {
protected:
    // The contrast goes into the sheet before the page is built and initialised, because the page
    // takes its first control values from it. MapMode 2 differs from the light shading mode 3, so
    // that check box starts clear. Calls recorded during setup are dropped at the end. A test can
    // call this again to get a page for another sheet kind.
    void Make(int kind)
    {
        sheet = std::make_unique<CImageManipulationSheet>(kind);
        tagSContrast c;
        c.MapMode = 2;
        c.Theta = 30.0f;
        c.PI = 15.0f;
        sheet->SetContrast(c);
        sheet->SetImageWnd(&frame);
        page = std::make_unique<CPlotOrientationPage>(sheet.get());
        page->Set3DWindow(&window);
        page->OnInitDialog();
        frame.calls.clear();
    }

    // Declared first, so it is destroyed last and restores the settings once the page and sheet
    // are gone. The page comes after the sheet for the same reason: it holds a pointer to the
    // sheet and must go first.
    SavedSettings saved;
    RecordingImageFrame frame;
    Recording3DWindow window;
    std::unique_ptr<CImageManipulationSheet> sheet;
    std::unique_ptr<CPlotOrientationPage> page;
};

TEST_F(PlotOrientationPageTest, SpinsStopAtTheirLimits)
{
    Make(CImageManipulationSheet::k3DPlot);
    struct Case {
        const char* name;
        QAbstractSpinBox* spin;
        double start;
        int steps;
        double expected;
    };
    const Case cases[] = {
        {"tilt up", page->GetTiltSpin(), 85.0, 1, 88.9},
        {"tilt down", page->GetTiltSpin(), 3.0, -1, 1.0},
        {"rotation", page->GetRotationSpin(), 358.0, 1, 360.0},
        {"Z scale", page->GetZScaleSpin(), -19.5, -1, -20.0},
        {"elevation", page->GetElevationSpin(), 0.5, -1, 0.0},
        {"user angle", page->GetUserAngleSpin(), -357.0, -1, -360.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast is unchecked, so the table may only hold double spin boxes. Line skip counts in
        // whole numbers and is tested apart from it.
        auto* spin = static_cast<QDoubleSpinBox*>(c.spin);
        spin->setValue(c.start);
        spin->stepBy(c.steps);
        EXPECT_DOUBLE_EQ(spin->value(), c.expected);
        // A second step from the limit must change nothing. Tilt goes from 85 to 88.9 and then
        // stays at 88.9.
        spin->stepBy(c.steps);
        EXPECT_DOUBLE_EQ(spin->value(), c.expected);
    }
    page->GetLineSkipSpin()->setValue(15);
    page->GetLineSkipSpin()->stepBy(3);
    EXPECT_EQ(page->GetLineSkipSpin()->value(), 16);
    // And the shared rule behind them.
    EXPECT_DOUBLE_EQ(imagemanip::Spin(imagemanip::kTiltRange, 85.0, 1), 88.9);
    EXPECT_DOUBLE_EQ(imagemanip::Spin(imagemanip::kTiltRange, 3.0, -1), 1.0);
}

TEST_F(PlotOrientationPageTest, ATypedTiltOutsideTheRangeGivesThePreviousValueBack)
{
    Make(CImageManipulationSheet::k3DPlot);
    page->GetTiltSpin()->setValue(40.0);
    page->show();
    page->GetTiltSpin()->setFocus();
    // With the old text selected, the typed digits replace 40 instead of being added to it.
    page->GetTiltSpin()->selectAll();
    // The first digit alone gives 9, which is a valid tilt. The test therefore also fails if only
    // the second digit is refused and 9 is kept.
    QTest::keyClicks(page->GetTiltSpin(), "95");
    page->GetTiltSpin()->clearFocus();
    EXPECT_DOUBLE_EQ(page->GetTiltSpin()->value(), 40.0);
}

TEST_F(PlotOrientationPageTest, LightShadingOnAndOffBringsThePreviousMapModeBack)
{
    Make(CImageManipulationSheet::kAnalysisImage);
    EXPECT_FALSE(page->GetLightShadedCheck()->isChecked());
    page->GetLightShadedCheck()->setChecked(true);
    EXPECT_EQ(sheet->GetContrast().MapMode, CPlotOrientationPage::kLightShadeMapMode);
    EXPECT_EQ(page->GetSavedMapMode(), 2);
    page->GetLightShadedCheck()->setChecked(false);
    EXPECT_EQ(sheet->GetContrast().MapMode, 2);
    // Make() does not clear this list, so a size of 2 also shows that the setup sent no contrast
    // to the frame.
    ASSERT_EQ(frame.contrasts.size(), 2u);
    EXPECT_EQ(frame.contrasts[0].MapMode, 3);
    EXPECT_EQ(frame.contrasts[1].MapMode, 2);
}

TEST_F(PlotOrientationPageTest, LightValuesGoIntoTheContrastAndTheSliders)
{
    Make(CImageManipulationSheet::kAnalysisImage);
    EXPECT_EQ(page->GetElevationSlider()->value(), 30);
    EXPECT_EQ(page->GetAzimuthSlider()->value(), 15);
    page->GetElevationSpin()->setValue(60.0);
    EXPECT_FLOAT_EQ(sheet->GetContrast().Theta, 60.0f);
    EXPECT_EQ(page->GetElevationSlider()->value(), 60);
    // Make() emptied the list, so the front entry is the first call caused by the new elevation.
    EXPECT_EQ(frame.calls.front(), L"SetContrastChanged(0)");
    page->GetAzimuthSlider()->setValue(-90);
    EXPECT_FLOAT_EQ(sheet->GetContrast().PI, -90.0f);
    EXPECT_DOUBLE_EQ(page->GetAzimuthSpin()->value(), -90.0);
}

TEST_F(PlotOrientationPageTest, PlotAngleModesSetTheResultingAngle)
{
    Make(CImageManipulationSheet::kAnalysisImage);
    EXPECT_TRUE(page->GetAngleRadio(0)->isChecked());
    EXPECT_FALSE(page->GetUserAngleSpin()->isEnabled());
    // A click on a disabled button does nothing in Qt, so this also relies on the angle radios
    // being enabled for an analysis image.
    page->GetAngleRadio(2)->click();
    EXPECT_TRUE(page->GetUserAngleSpin()->isEnabled());
    page->GetUserAngleSpin()->setValue(35.0);
    EXPECT_EQ(sheet->GetContrast().AngleType, 2);
    EXPECT_FLOAT_EQ(sheet->GetContrast().PlotAngle, 35.0f);
    ASSERT_FALSE(frame.angles.empty());
    EXPECT_FLOAT_EQ(frame.angles.back(), 35.0f);
    EXPECT_FLOAT_EQ(frame.contrasts.back().PlotAngle, 35.0f);
    // Without an image page the page's own angle is 0.
    page->GetAngleRadio(1)->click();
    // The 35 degrees typed for the user angle must not linger once another mode is chosen.
    EXPECT_FLOAT_EQ(sheet->GetContrast().PlotAngle, 0.0f);
    EXPECT_EQ(sheet->GetContrast().AngleType, 1);
}

TEST_F(PlotOrientationPageTest, ControlsFollowTheSheetKind)
{
    Make(CImageManipulationSheet::k3DPlot);
    EXPECT_TRUE(page->GetTiltSpin()->isEnabled());
    EXPECT_FALSE(page->GetLightShadedCheck()->isEnabled());
    EXPECT_FALSE(page->GetAngleRadio(0)->isEnabled());
    Make(CImageManipulationSheet::kRealTimeImage);
    EXPECT_FALSE(page->GetTiltSpin()->isEnabled());
    EXPECT_TRUE(page->GetLightShadedCheck()->isEnabled());
    EXPECT_FALSE(page->GetAngleRadio(0)->isEnabled());
}

TEST_F(PlotOrientationPageTest, ThreeDChangesReachTheWindowOnlyWithApplyToCurrent)
{
    Make(CImageManipulationSheet::k3DPlot);
    page->GetTiltSpin()->setValue(20.0);
    ASSERT_EQ(window.received.size(), 1u);
    // The DWORD field holds the bits of a float, not its number. 20.0f is stored as 0x41A00000, so
    // a plain numeric cast would give 1101004800.
    const float tilt = std::bit_cast<float>(window.received[0].dwFields[CPlotOrientationPage::kTiltField]);
    EXPECT_FLOAT_EQ(tilt, 20.0f);
    // Without a record of the window the preferences' record takes the settings.
    EXPECT_EQ(std::bit_cast<float>(CAppPrefPersistence::GetInstance().GetPlotSet()->dwFields[CPlotOrientationPage::kTiltField]),
              20.0f);

    page->GetApplyToAll()->setChecked(true);
    page->GetTiltSpin()->setValue(30.0);
    EXPECT_EQ(window.received.size(), 1u);

    // With no window set, even the apply to current choice must send nothing, so the count stays
    // at 1.
    page->Set3DWindow(nullptr);
    page->GetApplyToCurrent()->setChecked(true);
    page->GetTiltSpin()->setValue(40.0);
    EXPECT_EQ(window.received.size(), 1u);
}

TEST_F(PlotOrientationPageTest, ARecordOfThe3DWindowIsShownAndKeptApartFromThePreferences)
{
    Make(CImageManipulationSheet::k3DPlot);
    // A copy is needed, since a pointer to the live record would later be compared with itself.
    const tagSPlotSet before = *CAppPrefPersistence::GetInstance().GetPlotSet();
    tagSPlotSet record;
    record.dwFields[CPlotOrientationPage::kTiltField] = std::bit_cast<DWORD>(12.5f);
    // Line skip is stored as a plain integer, unlike the tilt.
    record.dwFields[CPlotOrientationPage::kLineSkipField] = 4;
    page->Update3DPlotControls(record);
    EXPECT_DOUBLE_EQ(page->GetTiltSpin()->value(), 12.5);
    EXPECT_EQ(page->GetLineSkipSpin()->value(), 4);
    page->GetLineSkipSpin()->setValue(6);
    // One entry means that showing the record sent nothing back; only the change from 4 to 6 did.
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].dwFields[CPlotOrientationPage::kLineSkipField], 6u);
    EXPECT_EQ(CAppPrefPersistence::GetInstance().GetPlotSet()->dwFields[CPlotOrientationPage::kLineSkipField],
              before.dwFields[CPlotOrientationPage::kLineSkipField]);
}

class DefaultPageTest : public testing::Test {
protected:
    DefaultPageTest()
    {
        // The user settings are set before the page is built, because the page reads them on
        // construction. The colours differ from each other, so a mix-up between fields would show.
        tagSUserInt user = CKyvConf::UserIntSnapshot();
        user.nAngstrom = 0;
        user.clrAPIScale = 0x123456;
        user.clrScaleBar = 0x0000FF;
        CKyvConf::SetUserInt(user);
        page = std::make_unique<CImageManipulationDefaultPage>(nullptr);
        for (PaintCounter* w : {&first, &second}) {
            w->resize(40, 40);
            // Qt does not paint hidden widgets, so both must be shown for their counters to move.
            w->show();
            COrvaneDlg::GetInstance()->RegisterOrq2DImageWindowHandle(w);
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&second));
        // Lets the first paints happen before the counters are zeroed. A late one would otherwise
        // pass for a repaint caused by the test.
        QCoreApplication::processEvents();
        first.paints = second.paints = 0;
    }
    ~DefaultPageTest() override
    {
        // The destructor body runs before the members are destroyed, so the dialog drops both
        // pointers while the widgets still exist.
        COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(&first);
        COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(&second);
    }

    bool BothRepainted()
    {
        // Runs the event loop until both counters have moved or 5 seconds pass. Qt may merge
        // several updates into one paint, so the test asks for more than zero and not for an exact
        // count.
        return QTest::qWaitFor([&] { return first.paints > 0 && second.paints > 0; }, 5000);
    }

    SavedSettings saved;
    PaintCounter first;
    PaintCounter second;
    std::unique_ptr<CImageManipulationDefaultPage> page;
};

TEST_F(DefaultPageTest, ACheckChangeIsStoredAndTheImageWindowsRepaint)
{
    // The setting was 0, so the box really changes state; Qt sends no toggle signal when the state
    // stays the same.
    page->GetCheck(CImageManipulationDefaultPage::kAngstromId)->setChecked(true);
    const tagSUserInt user = CKyvConf::UserIntSnapshot();
    EXPECT_EQ(user.nAngstrom, 1);
    EXPECT_EQ(user.clrAPIScale, 0x123456u);   // the third colour carried through
    EXPECT_TRUE(BothRepainted());
}

TEST_F(DefaultPageTest, AColourChoiceOfAButtonIsStored)
{
    EXPECT_EQ(page->GetColorButton(CImageManipulationDefaultPage::kScaleBarColorId)->GetColor(), 0x0000FFu);
    // Sends the page the message for a colour choice directly, with the colour and the button's
    // id, so no popup has to be opened.
    SendPrivateMessage(page.get(), CPN_SELENDOK, 0x00FF00, CImageManipulationDefaultPage::kColorScaleColorId);
    const tagSUserInt user = CKyvConf::UserIntSnapshot();
    EXPECT_EQ(user.clrColorScale, 0x00FF00u);
    EXPECT_EQ(user.clrScaleBar, 0x0000FFu);
    EXPECT_EQ(user.clrAPIScale, 0x123456u);
    EXPECT_TRUE(BothRepainted());
}

TEST_F(DefaultPageTest, ViewSizesKeepTheirRangeAndGoToThePreferences)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // SavedSettings does not cover the view sizes, so this test keeps them itself and puts them
    // back at its end. Use EXPECT in between, since a failing ASSERT would return before that.
    const int orq = prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ);
    const int quon = prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON);
    QSpinBox* size = page->GetViewSize(CImageManipulationDefaultPage::kOrqViewSizeId);
    size->setValue(640);
    EXPECT_EQ(prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ), 640);
    size->setValue(5000);
    EXPECT_EQ(prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ), 2000);
    page->GetViewSize(CImageManipulationDefaultPage::kQuonViewSizeId)->setValue(10);
    EXPECT_EQ(prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON), 150);
    EXPECT_TRUE(BothRepainted());

    // Sizes the preferences hold outside the range show the default.
    prefs.SetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ, 100000);
    page->UpdateControls();
    // A stored size that is out of range is not pulled to the nearest limit: 100000 shows 150,
    // whereas 5000 entered in the control became 2000.
    EXPECT_EQ(size->value(), 150);
    prefs.SetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ, orq);
    prefs.SetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON, quon);
}

}  // namespace
