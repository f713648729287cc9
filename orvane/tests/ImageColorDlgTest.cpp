/*
 * Drives the colour dialog and the manipulation dialog that hosts it without showing either, and
 * reads the outcome from recorders in place of the owning window. A test hands over one known
 * colour information, types into a field or picks a table, then applies through UpdateParams or
 * accept. The recorded calls and their order, the recorded colours, or the process-wide display
 * parameters then show what was applied and to whom. Colour information and owner must be set
 * before OnInitDialog. Tests that write the display parameters put the old values back at the end,
 * since those outlive the fixture.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ImageManipRecorders.h"
#include "fotrix/DisplayParams.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ImageColorDlg.h"
#include "orvane/image/ImageManipulationDlg.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/ImageTransformDlg.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "support/RecordingDialogs.h"

namespace {

using imagemaniptest::RecordingImageFrame;

// The starting point of the tests below. The colour values and the 64 entries differ from one
// another, so a mixed-up field shows. The bounds and the transform keep the defaults of
// SColorInfo.
SColorInfo Info()
{
    SColorInfo info;
    info.sHSVStart = {10.0f, 0.5f, 1.0f};
    info.sHSVEnd = {200.0f, 0.25f, 0.75f};
    info.nDirection = 1;
    info.nColors = 64;
    return info;
}

TEST(CompareColorInfo, DifferencesAboveAMillionthOrOfCountOrDirectionDiffer)
{
    // The change is a plain function pointer, which a lambda without captures converts to, so each
    // row can carry the one edit that sets it apart from Info().
    struct Case {
        const char* name;
        void (*change)(SColorInfo&);
        BOOL differs;
    };
    // The two steps lie on either side of the tolerance of 1e-6. Near 0.5 a float moves in steps
    // of about 6e-8, so adding 5e-7 really alters the stored value and the FALSE comes from the
    // tolerance, not from rounding.
    const Case cases[] = {
        {"the same", [](SColorInfo&) {}, FALSE},
        {"saturation 5e-7", [](SColorInfo& i) { i.sHSVStart.fSaturation += 5e-7f; }, FALSE},
        {"saturation 2e-6", [](SColorInfo& i) { i.sHSVStart.fSaturation += 2e-6f; }, TRUE},
        {"end value 2e-6", [](SColorInfo& i) { i.sHSVEnd.fValue -= 2e-6f; }, TRUE},
        {"lower bound 5e-7", [](SColorInfo& i) { i.fLowerBound += 5e-7f; }, FALSE},
        {"upper bound 2e-6", [](SColorInfo& i) { i.fUpperBound -= 2e-6f; }, TRUE},
        {"number of colours", [](SColorInfo& i) { i.nColors = 65; }, TRUE},
        {"direction", [](SColorInfo& i) { i.nDirection = 0; }, TRUE},
        // What no table is made of is no part of the comparison.
        {"transform", [](SColorInfo& i) { i.sTransform.f0 = 3.0f; }, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SColorInfo changed = Info();
        c.change(changed);
        // Compared in both orders, so a difference taken without its sign removed would fail one
        // of the two.
        EXPECT_EQ(CompareColorInfo(Info(), changed), c.differs);
        EXPECT_EQ(CompareColorInfo(changed, Info()), c.differs);
    }
}

// A real-time frame that records the colour table it takes.
class RecordingRTFrame : public CRTImageDisplayFrameWnd {
public:
    // Stores copies and does not call the base class, so the table and the information can be
    // checked after the dialog's own buffers are gone.
    void OnColorTableChanged(const std::vector<RGBQUAD>& table, const SColorInfo& info) override
    {
        tables.push_back(table);
        infos.push_back(info);
    }
    std::vector<std::vector<RGBQUAD>> tables;
    std::vector<SColorInfo> infos;
};

class ImageColorDlgTest : public testing::Test {
protected:
    // The order counts: the information and the owner are in place when OnInitDialog fills the
    // fields and the table list from them.
    void Open(IImageDisplayFrameWnd* owner, int kind)
    {
        dlg.SetColorInfo(Info());
        dlg.SetOwner(owner, kind);
        ASSERT_EQ(dlg.OnInitDialog(), TRUE);
    }
    // Puts text into the edit field only. Nothing is checked or applied until the test calls
    // UpdateParams.
    void Type(int id, const char* text) { dlg.GetField(id)->setText(QString::fromUtf8(text)); }

    // Members are destroyed in reverse order, so the dialog goes first, while the frame it points
    // to and the message recorder still exist.
    RecordingDialogs dialogs;
    RecordingImageFrame frame;
    CImageColorDlg dlg;
};

TEST_F(ImageColorDlgTest, OnlyARealChangeMarksTheImageModified)
{
    Open(&frame, CImageColorDlg::kOwnerImageFrame);
    // The field is 5e-7 away from the opening 0.5, which CompareColorInfo counts as equal. The
    // colours are still handed to the frame and the page redrawn, but without the modified flag
    // and without a new bitmap colour table.
    Type(CImageColorDlg::kStartSatId, "0.5000005");
    EXPECT_EQ(dlg.UpdateParams(1), 1);
    const std::vector<std::wstring> unchanged = {L"SetColorInfo", L"SetContrastChanged(0)", L"UpdatePage",
                                                 L"InvalidateImage"};
    EXPECT_EQ(frame.calls, unchanged);
    frame.calls.clear();

    // Now 2e-6 from the opening value and 1.5e-6 from the one applied before, so either way above
    // the tolerance. The two extra calls must come between SetColorInfo and SetContrastChanged.
    Type(CImageColorDlg::kStartSatId, "0.500002");
    EXPECT_EQ(dlg.UpdateParams(1), 1);
    const std::vector<std::wstring> changed = {L"SetColorInfo", L"SetModifiedFlag(1)", L"CreateBitmapInfoColors",
                                               L"SetContrastChanged(0)", L"UpdatePage", L"InvalidateImage"};
    EXPECT_EQ(frame.calls, changed);
    // Rounding 0.500002 to a float costs at most about 3e-8, so 1e-7 is wide enough for that and
    // still tells it from 0.5000005.
    EXPECT_NEAR(frame.colorInfos.back().sHSVStart.fSaturation, 0.500002, 1e-7);
    EXPECT_EQ(frame.colorInfos.back().nColors, 64);
}

TEST_F(ImageColorDlgTest, AFieldOutOfRangeAppliesNothing)
{
    Open(&frame, CImageColorDlg::kOwnerImageFrame);
    // A saturation above 1 makes UpdateParams return 0. The refusal comes before the first call to
    // the frame, so no half-applied state is left, and the user gets a message.
    Type(CImageColorDlg::kStartSatId, "1.5");
    EXPECT_EQ(dlg.UpdateParams(1), 0);
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_FALSE(dialogs.Calls().empty());
}

TEST_F(ImageColorDlgTest, ARealTimeFrameTakesTheColoursAndTheTable)
{
    RecordingRTFrame rt;
    Open(&rt, CImageColorDlg::kOwnerRealTimeFrame);
    // Just the end hue is edited. The other expectations are values of Info(), which shows that
    // untouched fields are passed on as they were handed in.
    Type(CImageColorDlg::kEndHueId, "300");
    ASSERT_EQ(dlg.UpdateParams(1), 1);
    EXPECT_FLOAT_EQ(rt.GetHSVEndColor().fHue, 300.0f);
    EXPECT_FLOAT_EQ(rt.GetHSVStartColor().fSaturation, 0.5f);
    EXPECT_EQ(rt.GetNoOfColors(), 64);
    EXPECT_EQ(rt.GetColorDirection(), 1);
    // The real-time frame is told once, with a table as long as the number of colours, 64.
    ASSERT_EQ(rt.tables.size(), 1u);
    EXPECT_EQ(rt.tables[0].size(), 64u);
    EXPECT_FLOAT_EQ(rt.infos[0].sHSVEnd.fHue, 300.0f);
}

TEST_F(ImageColorDlgTest, ApplyToAllMakesTheDisplayDefaultsAndUndoRestoresBoth)
{
    // These are static members shared by the whole test program, so they are kept here and written
    // back as the last step.
    const tagsHSVColor savedStart = fotrix::CDisplayParams::m_HSVStart;
    const int savedColours = fotrix::CDisplayParams::m_nNoOfColors;
    Open(&frame, CImageColorDlg::kOwnerImageFrame);
    Type(CImageColorDlg::kStartHueId, "120");
    // Mode 2 writes the display defaults and leaves the owner alone, as the empty call list below
    // shows. Mode 1 in the other tests goes to the owner.
    ASSERT_EQ(dlg.UpdateParams(2), 1);
    EXPECT_FLOAT_EQ(fotrix::CDisplayParams::m_HSVStart.fHue, 120.0f);
    EXPECT_EQ(fotrix::CDisplayParams::m_nNoOfColors, 64);
    int count = 0;
    RGBQUAD* table = nullptr;
    ASSERT_EQ(fotrix::CDisplayParams::GetGlobalColorTable(count, table), 1);
    EXPECT_EQ(count, 64);
    EXPECT_TRUE(frame.calls.empty());

    // Undo returns to what the dialog opened with, hue 10 from Info(), and not to the defaults as
    // they were before the test. It also sends these colours to the frame, which the apply had not
    // touched.
    dlg.UndoChanges();
    EXPECT_FLOAT_EQ(fotrix::CDisplayParams::m_HSVStart.fHue, 10.0f);
    ASSERT_FALSE(frame.colorInfos.empty());
    EXPECT_FLOAT_EQ(frame.colorInfos.back().sHSVStart.fHue, 10.0f);
    fotrix::CDisplayParams::m_HSVStart = savedStart;
    fotrix::CDisplayParams::m_nNoOfColors = savedColours;
}

TEST_F(ImageColorDlgTest, PickingTheDefaultTableLoadsAndAppliesIt)
{
    Open(&frame, CImageColorDlg::kOwnerImageFrame);
    CKyvCombo* combo = dlg.GetClutCombo();
    ASSERT_GE(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
    const tagsCLUTInfo& defaults = CAppPrefPersistence::GetInstance().GetDefaultCLUT();
    // The last entry stands for the default table of the preferences, so the result is compared
    // with those values and not with literals.
    dlg.OnSelchangeClutCombo(combo->count() - 1);
    ASSERT_FALSE(frame.colorInfos.empty());
    EXPECT_FLOAT_EQ(frame.colorInfos.back().sHSVEnd.fHue, defaults.sHSVEnd.fHue);
    // The applied number of colours is held between 8 and 256, whatever the preferences contain.
    EXPECT_EQ(frame.colorInfos.back().nColors, std::clamp(defaults.nColors, 8, 256));
    // Entry 0 is what the dialog opened with.
    dlg.OnSelchangeClutCombo(0);
    EXPECT_FLOAT_EQ(frame.colorInfos.back().sHSVEnd.fHue, 200.0f);
    dlg.OnSelchangeClutCombo(combo->count() + 3);   // no such entry: nothing
    EXPECT_FLOAT_EQ(frame.colorInfos.back().sHSVEnd.fHue, 200.0f);
}

class ImageManipulationDlgTest : public testing::Test {
protected:
    // Sets a complete contrast as well as the colours, because both child dialogs start from what
    // is handed in before OnInitDialog. Fatal assertions cannot be used in a constructor, so its
    // result is not asserted here.
    ImageManipulationDlgTest()
    {
        tagSContrast c;
        c.TransForm = 1;
        c.Gamma = 1.0f;
        c.XStop = 1.0f;
        c.YStop = 1.0f;
        c.Wrap = 1;
        dlg.SetContrast(c);
        dlg.SetColorInfo(Info());
        dlg.SetOwner(&frame, CImageColorDlg::kOwnerImageFrame);
        dlg.OnInitDialog();
    }

    RecordingDialogs dialogs;
    RecordingImageFrame frame;
    CImageManipulationDlg dlg;
};

TEST_F(ImageManipulationDlgTest, ColorRangeComesFirstAndUndoGoesWithTransformation)
{
    QTreeWidget* tree = dlg.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Color Range"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Transformation"));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(dlg.GetSelectedPage(), CImageManipulationDlg::kColorRange);
    EXPECT_TRUE(dlg.GetButton(CImageManipulationDlg::kUndoId)->isEnabled());
    EXPECT_FALSE(dlg.GetColorDlg()->isHidden());
    EXPECT_TRUE(dlg.GetTransformDlg()->isHidden());

    // Changing the current tree item is what switches the page, as a click of the user would.
    // Exactly one of the two child dialogs is left visible, and Undo is enabled for the colour
    // page alone.
    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_EQ(dlg.GetSelectedPage(), CImageManipulationDlg::kTransformation);
    EXPECT_FALSE(dlg.GetButton(CImageManipulationDlg::kUndoId)->isEnabled());
    EXPECT_TRUE(dlg.GetColorDlg()->isHidden());
    EXPECT_FALSE(dlg.GetTransformDlg()->isHidden());
    // Both dialogs sit in the placeholder's rectangle.
    EXPECT_EQ(dlg.GetTransformDlg()->geometry(), dlg.GetColorDlg()->geometry());

    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(dlg.GetButton(CImageManipulationDlg::kUndoId)->isEnabled());
}

TEST_F(ImageManipulationDlgTest, TheColourDialogStartsFromTheHandedInInformation)
{
    EXPECT_FLOAT_EQ(dlg.GetColorDlg()->GetStartHSV().fHue, 10.0f);
    EXPECT_EQ(dlg.GetColorDlg()->GetNumOfColors(), 64);
    EXPECT_EQ(dlg.GetColorDlg()->GetColorInfoHandedIn(), Info());
}

TEST_F(ImageManipulationDlgTest, OkOnTransformationAppliesItsContrast)
{
    dlg.SelectPage(CImageManipulationDlg::kTransformation);
    // Drops what selecting the page may have recorded, so that the first call seen below belongs
    // to accept.
    frame.calls.clear();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_FALSE(frame.contrasts.empty());
    EXPECT_EQ(frame.calls.front(), L"SetContrastChanged(1)");
}

TEST_F(ImageManipulationDlgTest, OkOnColorRangeRefusesAFieldOutOfRange)
{
    // The refusal of the child dialog has to stop accept of the outer one: the result does not
    // become Accepted and the reason is shown.
    dlg.GetColorDlg()->GetField(CImageColorDlg::kStartHueId)->setText(QStringLiteral("500"));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dialogs.Calls().empty());
}

TEST_F(ImageManipulationDlgTest, ApplyToAllGoesToTheSelectedDialog)
{
    const tagSContrast saved = fotrix::CDisplayParams::m_sDefaultContrast;
    dlg.SelectPage(CImageManipulationDlg::kTransformation);
    // After the reset the transformation page holds known values, so the defaults written by the
    // button can be compared with 1 and 1.0.
    dlg.GetTransformDlg()->OnReset();
    dlg.GetButton(CImageManipulationDlg::kApplyToAllId)->click();
    EXPECT_EQ(fotrix::CDisplayParams::m_sDefaultContrast.TransForm, 1);
    EXPECT_FLOAT_EQ(fotrix::CDisplayParams::m_sDefaultContrast.XStop, 1.0f);
    fotrix::CDisplayParams::m_sDefaultContrast = saved;
}

}  // namespace
