// The analysis image window's multi-colour-scale dialog: scales dragged, added, removed and
// replaced with the mouse, the limits of the list, new named tables, and what OK and Cancel leave
// in the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "fotrix/DisplayParams.h"
#include "orvane/analysis/HistoGraphWnd.h"
#include "orvane/analysis/HistoImageWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/MultiColorScaleDlg.h"
#include "orvane/image/ColorTableNameDlg.h"
#include "orvane/image/HSVDialog.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"

namespace multi_color_scale_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Bounds run from 0 to 1 along the strip. Saturation and value are fixed, so the start hue alone
// tells the tests where a scale came from: 1 for the default reds, 200 for the blue table.
SColorInfo Scale(float low, float high, float hue0 = 1.0f, float hue1 = 90.0f)
{
    SColorInfo s;
    s.sHSVStart = {hue0, 0.8f, 1.0f};
    s.sHSVEnd = {hue1, 0.8f, 1.0f};
    s.fLowerBound = low;
    s.fUpperBound = high;
    return s;
}

tagsCLUTInfo Table(const std::wstring& name, float hue0, float hue1)
{
    tagsCLUTInfo t;
    // The cast assigns the colour part that a table inherits from SColorInfo; the name belongs to
    // the derived type and is set separately.
    static_cast<SColorInfo&>(t) = Scale(0.0f, 1.0f, hue0, hue1);
    t.strName = name;
    return t;
}

class MultiColorScale : public ImageFrameFixture {
protected:
    // The table library is static and shared by the process. m_savedTables has its initialiser at
    // its declaration, so it copies the library before this constructor body replaces it; saving
    // inside the body after the assignment would keep the wrong list.
    MultiColorScale() : ImageFrameFixture("multicolour")
    {
        // A blue table beside the reds of the default.
        fotrix::CDisplayParams::m_lstCLUTInfo = {Table(L"Ocean", 200.0f, 240.0f)};
    }
    // Puts the library back, so that a table added by a test, such as "Meadow", does not reach the
    // tests that run later.
    ~MultiColorScale() override { fotrix::CDisplayParams::m_lstCLUTInfo = m_savedTables; }

    // A 64 x 64 ramp along X, its colours one scale over the range.
    CImageMDIChildFrm* OpenRamp(std::vector<SColorInfo> colours = {Scale(0.0f, 1.0f)})
    {
        SImageSpec spec;
        spec.width = 64;
        spec.height = 64;
        // The value depends on x alone: column 0 holds 0 and column 63 holds 6300, and all rows
        // are alike, so a test can sample any row.
        spec.value = [](int x, int) { return 100 * x; };
        auto page = MakeImagePage(spec);
        page->SetClrInfoList(&colours);
        return OpenFromFile({page.get()}, L"ramp.wz4");
    }
    static int OceanEntry(const CMultiColorScaleDlg& dialog)
    {
        // The position in the combo depends on how the dialog fills it, so the entry is looked up
        // by its text. findText gives -1 when there is no such entry, and selecting -1 would leave
        // the combo with no choice.
        return dialog.GetCombo()->findText(QStringLiteral("Ocean"));
    }
    bool Told(const std::wstring& text) const
    {
        // Compares the whole text with each call recorded so far, not just the last one.
        return std::any_of(m_dialogs.Calls().begin(), m_dialogs.Calls().end(), [&](const auto& call) { return call.text == text; });
    }

    std::vector<tagsCLUTInfo> m_savedTables = fotrix::CDisplayParams::m_lstCLUTInfo;
};

TEST_F(MultiColorScale, TwoScalesOverTheHalvesColourTheImagesLowAndHighValuesFromTheirOwnTables)
{
    CImageMDIChildFrm* window = OpenRamp();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->IsPageModified());
    // The handler has to be in place before the command below, which opens the dialog. An ASSERT
    // that fails in here leaves the lambda only, so the checks after the command still run.
    m_dialogs.OnDialog([&](QDialog& shown) {
        auto* dialog = dynamic_cast<CMultiColorScaleDlg*>(&shown);
        ASSERT_NE(dialog, nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_NE(dialog->GetHistogramWnd()->GetPage(), nullptr);
        ASSERT_EQ(dialog->GetClutParams().size(), 1u);
        // The end marker dragged from the right end to the middle.
        QTest::mousePress(dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::MarkerPoint(1.0f, false));
        // The drag passes 0.75 before it reaches the middle, so the boundary moves more than once
        // and must end at the last point.
        QTest::mouseMove(dialog, CMultiColorScaleDlg::MarkerPoint(0.75f, false));
        QTest::mouseMove(dialog, CMultiColorScaleDlg::StripPoint(0.5f));
        QTest::mouseRelease(dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.5f));
        ASSERT_EQ(dialog->GetClutParams().size(), 1u);
        // Mouse points are whole pixels, so a dragged bound can only be near the fraction asked
        // for; hence the tolerance of 0.01.
        EXPECT_NEAR(dialog->GetClutParams()[0].fUpperBound, 0.5f, 0.01f);
        // The blue table added into the free half.
        dialog->GetCombo()->setCurrentIndex(OceanEntry(*dialog));
        // The button adds nothing by itself. It puts the dialog into Add mode, and the next click
        // on the strip picks the gap to fill.
        QTest::mouseClick(dialog->GetButton(CMultiColorScaleDlg::kAddId), Qt::LeftButton);
        EXPECT_EQ(dialog->GetMode(), CMultiColorScaleDlg::EMode::Add);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.75f));
        EXPECT_EQ(dialog->GetMode(), CMultiColorScaleDlg::EMode::Idle);
        ASSERT_EQ(dialog->GetClutParams().size(), 2u);
        // The new scale takes the whole gap around the click at 0.75, from the end of the first
        // scale near 0.5 up to 1, and not a piece centred on the click.
        EXPECT_NEAR(dialog->GetClutParams()[1].fLowerBound, dialog->GetClutParams()[0].fUpperBound, 0.01f);
        EXPECT_FLOAT_EQ(dialog->GetClutParams()[1].fUpperBound, 1.0f);
        EXPECT_FLOAT_EQ(dialog->GetClutParams()[1].sHSVStart.fHue, 200.0f);
        // The dialog's own picture already shows both.
        const QImage preview = dialog->GetImageWnd()->GetBitmap();
        ASSERT_FALSE(preview.isNull());
        SaveTestShot(*dialog, "multi-colour-scale");
    });
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_MULTI_COLOR_SCALE));
    Settle();
    ASSERT_EQ(window->GetPage()->GetClrInfoList()->size(), 2u);
    EXPECT_TRUE(window->IsPageModified());
    // What a person sees: the low end of the ramp red-yellow, the high end blue.
    const QImage shown = window->GetImageView()->grab().toImage();
    // Columns 2 and 61 hold 200 and 6100 of at most 6300, about 0.03 and 0.97 of the ramp. They
    // lie well inside the first and the second scale, a little away from the image edges.
    const QPoint low = ViewPoint(*window, 2, 32);
    const QPoint high = ViewPoint(*window, 61, 32);
    const QColor lowColour = shown.pixelColor(low);
    const QColor highColour = shown.pixelColor(high);
    // Channels are compared instead of exact colours. Hues from 1 to 90 have more red than blue,
    // and hues from 200 to 240 have more blue than red, so the check holds wherever in its scale a
    // pixel falls.
    EXPECT_GT(lowColour.red(), lowColour.blue()) << lowColour.name().toStdString();
    EXPECT_GT(highColour.blue(), highColour.red()) << highColour.name().toStdString();
    SaveTestShot(*window, "multi-colour-scale-image");
}

// One dialog goes through all the steps, and each step starts from the list the one before left,
// so their order matters.
TEST_F(MultiColorScale, AddNeedsAGapWiderThanTheLeastScaleAndTheButtonsFollowTheCount)
{
    CMultiColorScaleDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* add = dialog.GetButton(CMultiColorScaleDlg::kAddId);
    QPushButton* remove = dialog.GetButton(CMultiColorScaleDlg::kRemoveId);
    // One scale: nothing to remove.
    EXPECT_EQ(dialog.GetClutParams().size(), 1u);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(add->isEnabled());

    // A gap of 0.05 takes nothing; Escape gives the wait up.
    dialog.SetClutParams(std::vector<SColorInfo>{Scale(0.0f, 0.45f), Scale(0.5f, 1.0f)});
    QTest::mouseClick(add, Qt::LeftButton);
    // The click lands in the middle of the gap from 0.45 to 0.5. The gap is narrower than the
    // least width of 0.061 that the boundary test below checks, so the click is refused and the
    // dialog goes on waiting in Add mode.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.475f));
    EXPECT_EQ(dialog.GetClutParams().size(), 2u);
    EXPECT_EQ(dialog.GetMode(), CMultiColorScaleDlg::EMode::Add);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.GetMode(), CMultiColorScaleDlg::EMode::Idle);
    // A plain QDialog closes on Escape. Here the key must end the mode and leave the dialog open.
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.475f));
    EXPECT_EQ(dialog.GetClutParams().size(), 2u);

    // Replace takes the combo's table into the clicked scale, its range kept.
    dialog.GetCombo()->setCurrentIndex(OceanEntry(dialog));
    QTest::mouseClick(dialog.GetButton(CMultiColorScaleDlg::kReplaceId), Qt::LeftButton);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.2f));
    EXPECT_FLOAT_EQ(dialog.GetClutParams()[0].sHSVStart.fHue, 200.0f);
    // The table itself spans 0 to 1, so an end still at 0.45 shows that its hues were taken
    // without its bounds.
    EXPECT_FLOAT_EQ(dialog.GetClutParams()[0].fUpperBound, 0.45f);
    EXPECT_FLOAT_EQ(dialog.GetClutParams()[1].sHSVStart.fHue, 1.0f);

    // Remove takes the clicked scale; the last one stays.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.2f));
    ASSERT_EQ(dialog.GetClutParams().size(), 1u);
    // The scale that is left keeps its start at 0.5; it does not grow into the space of the
    // removed one.
    EXPECT_FLOAT_EQ(dialog.GetClutParams()[0].fLowerBound, 0.5f);
    EXPECT_FALSE(remove->isEnabled());

    // Fifteen scales: nothing more to add.
    std::vector<SColorInfo> fifteen;
    // Each scale is 1/15 - 0.0001, about 0.0666 wide, which is above the least width. The 0.0001
    // keeps neighbours apart: the first ends near 0.06657 and the second starts near 0.06667.
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(Scale(static_cast<float>(i) / 15.0f, static_cast<float>(i + 1) / 15.0f - 0.0001f));
    dialog.SetClutParams(fifteen);
    EXPECT_EQ(dialog.GetClutParams().size(), 15u);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(dialog.GetMode(), CMultiColorScaleDlg::EMode::Idle);
}

TEST_F(MultiColorScale, BoundariesKeepTheLeastWidthAndPushTheirNeighboursOnlyWithControl)
{
    CMultiColorScaleDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetClutParams(std::vector<SColorInfo>{Scale(0.0f, 0.4f), Scale(0.6f, 1.0f)});
    // Without Control the end of the first scale stops at the second's start.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::MarkerPoint(0.4f, false));
    QTest::mouseMove(&dialog, CMultiColorScaleDlg::StripPoint(0.8f));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::StripPoint(0.8f));
    // The tolerance can be tight here because the bound is stopped at the neighbour's start and
    // does not come from a pixel position.
    EXPECT_NEAR(dialog.GetClutParams()[0].fUpperBound, 0.6f, 1e-6f);
    EXPECT_NEAR(dialog.GetClutParams()[1].fLowerBound, 0.6f, 1e-6f);
    // With Control it pushes the second along, which keeps its least width.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, CMultiColorScaleDlg::MarkerPoint(0.6f, false));
    QTest::mouseMove(&dialog, CMultiColorScaleDlg::StripPoint(0.8f));
    // QTest::mouseMove takes no modifier keys, so the move with Control held is built and sent by
    // hand, with the left button still down.
    QMouseEvent move(QEvent::MouseMove, CMultiColorScaleDlg::StripPoint(0.8f), dialog.mapToGlobal(CMultiColorScaleDlg::StripPoint(0.8f)),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&dialog, &move);
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::ControlModifier, CMultiColorScaleDlg::StripPoint(0.8f));
    const std::vector<SColorInfo>& scales = dialog.GetClutParams();
    EXPECT_NEAR(scales[0].fUpperBound, 0.8f, 0.01f);
    EXPECT_GE(scales[1].fLowerBound, scales[0].fUpperBound);
    // The 1e-6 allows for float rounding in the difference of the two bounds.
    EXPECT_GE(scales[1].fUpperBound - scales[1].fLowerBound, 0.061f - 1e-6f);
    EXPECT_LE(scales[1].fUpperBound, 1.0f);
    // The right button pans a scale as a whole, up to its neighbour.
    dialog.SetClutParams(std::vector<SColorInfo>{Scale(0.2f, 0.4f), Scale(0.6f, 1.0f)});
    // Drags with the right button from one strip position to another. The move is built by hand so
    // that it reports the right button as held.
    const auto pan = [&](float from, float to) {
        QTest::mousePress(&dialog, Qt::RightButton, {}, CMultiColorScaleDlg::StripPoint(from));
        const QPoint point = CMultiColorScaleDlg::StripPoint(to);
        QMouseEvent move(QEvent::MouseMove, point, dialog.mapToGlobal(point), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QTest::mouseRelease(&dialog, Qt::RightButton, {}, point);
    };
    pan(0.3f, 0.35f);
    EXPECT_NEAR(dialog.GetClutParams()[0].fLowerBound, 0.25f, 0.01f);
    // Both bounds shift by the same amount, 0.2 to about 0.25 and 0.4 to about 0.45, so the width
    // is exact up to rounding although the position is only as good as a pixel.
    EXPECT_NEAR(dialog.GetClutParams()[0].fUpperBound - dialog.GetClutParams()[0].fLowerBound, 0.2f, 1e-5f);
    // A shift of 0.35 would carry the end far past 0.6, where the second scale starts. The pan
    // stops there, and the start follows at 0.6 - 0.2 = 0.4.
    pan(0.35f, 0.7f);
    EXPECT_NEAR(dialog.GetClutParams()[0].fUpperBound, 0.6f, 1e-5f);
    EXPECT_NEAR(dialog.GetClutParams()[0].fLowerBound, 0.4f, 1e-5f);
}

TEST_F(MultiColorScale, CancelKeepsTheListAndOkWithoutAChangeLeavesTheWindowUnmodified)
{
    const std::vector<SColorInfo> colours = {Scale(0.0f, 0.5f), Scale(0.5001f, 1.0f, 200.0f, 240.0f)};
    CImageMDIChildFrm* window = OpenRamp(colours);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->IsPageModified());
    // A copy, since the pointer leads to the page's own list, which the command could change.
    const std::vector<SColorInfo> before = *window->GetPage()->GetClrInfoList();
    // Changed in the dialog, then cancelled.
    m_dialogs.OnDialog([&](QDialog& shown) {
        // The cast to a reference throws if another kind of dialog turns up, so no null check is
        // needed.
        auto& dialog = dynamic_cast<CMultiColorScaleDlg&>(shown);
        EXPECT_EQ(dialog.GetClutParams().size(), 2u);
        // Removing takes two steps, as with the mouse: the mode first, then the scale that is hit.
        dialog.OnRemove();
        dialog.ClickScaleAt(10);
        EXPECT_EQ(dialog.GetClutParams().size(), 1u);
    });
    m_dialogs.Answer(IDCANCEL);
    window->OnCommand(CImageMDIChildFrm::ID_MULTI_COLOR_SCALE);
    EXPECT_EQ(*window->GetPage()->GetClrInfoList(), before);
    EXPECT_FALSE(window->IsPageModified());
    // OK with the list as it came.
    m_dialogs.OnDialog([](QDialog&) {});
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_MULTI_COLOR_SCALE);
    EXPECT_EQ(window->GetPage()->GetClrInfoList()->size(), 2u);
    EXPECT_FALSE(window->IsPageModified());
}

TEST_F(MultiColorScale, NewNamesATableThatNoOtherHasInAnyCase)
{
    CMultiColorScaleDlg dialog;
    const int tables = static_cast<int>(fotrix::CDisplayParams::m_lstCLUTInfo.size());
    // The handler below captures this string by reference, so assigning a new name later changes
    // what it types without registering it again.
    std::wstring name = L"OCEAN";
    m_dialogs.OnDialog([&](QDialog& shown) {
        // OnNew brings up more than one dialog, and the handler tells them apart by type: colours
        // go into one, the name into the other.
        if (auto* colours = dynamic_cast<CHSVDialog*>(&shown)) {
            colours->SetStartHSV({120.0f, 0.9f, 1.0f});
            colours->SetEndHSV({160.0f, 0.9f, 1.0f});
        } else if (auto* naming = dynamic_cast<CColorTableNameDlg*>(&shown)) {
            naming->NameEdit()->setText(QString::fromStdWString(name));
            naming->accept();
        }
    });
    // "OCEAN" is "Ocean" in other case: refused, nothing added.
    dialog.OnNew();
    // The expected text is loaded by its resource id, so the test does not depend on the wording.
    EXPECT_TRUE(Told(CLoadString(CColorTableNameDlg::kNameInUseStringId).GetResourceString()));
    EXPECT_EQ(static_cast<int>(fotrix::CDisplayParams::m_lstCLUTInfo.size()), tables);
    // A new name is added to the library and chosen in the combo.
    name = L"Meadow";
    dialog.OnNew();
    ASSERT_EQ(static_cast<int>(fotrix::CDisplayParams::m_lstCLUTInfo.size()), tables + 1);
    EXPECT_EQ(fotrix::CDisplayParams::m_lstCLUTInfo.back().strName, L"Meadow");
    EXPECT_FLOAT_EQ(fotrix::CDisplayParams::m_lstCLUTInfo.back().sHSVStart.fHue, 120.0f);
    EXPECT_EQ(dialog.GetCombo()->currentText(), QStringLiteral("Meadow"));
    EXPECT_FLOAT_EQ(dialog.ComboColorInfo().sHSVEnd.fHue, 160.0f);
}

}  // namespace multi_color_scale_test
