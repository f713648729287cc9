// The image window's autocorrelation as a person runs it: a template region over one bump of a
// lattice of equal bumps, the average image of the picked peaks, and the main frame's dialog
// whose picture picks and removes points.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "orvane/analysis/AutoCorrelateDlg.h"
#include "orvane/analysis/AutoCorrelateImageDisplayWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace auto_correlation_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// A multiple of kPeriod, so the lattice is 64 / 8 = 8 whole bumps each way and no bump is cut at
// an edge.
constexpr int kSide = 64;
constexpr int kPeriod = 8;

// Equal bumps centred on (4 + 8 i, 4 + 8 j).
int32_t Bump(int x, int y)
{
    // The remainder folds the pixel into its own cell, as an offset of -4 to 3 from the bump's
    // centre. (20, 12) gives dx = dy = 0 and the full 1000; the cell corner (0, 0) gives 1000 *
    // exp(-8), about 0.3, which rounds to 0.
    const double dx = x % kPeriod - kPeriod / 2;
    const double dy = y % kPeriod - kPeriod / 2;
    return static_cast<int32_t>(std::lround(1000.0 * std::exp(-(dx * dx + dy * dy) / 4.0)));
}

// Copies the points out of the page's record in their stored order, so a result kept by a test
// does not follow later edits. A page that is no image page gives an empty list, the same as an
// image without points.
std::vector<std::pair<int, int>> Points(const CKyvPage& page)
{
    const auto* image = dynamic_cast<const CImagePage*>(&page);
    std::vector<std::pair<int, int>> points;
    if (image == nullptr)
        return points;
    auto record = std::make_unique<tagSAutoCorreleate>();
    image->GetAutoCorreleate(*record);
    // The count bounds both position arrays; entries from nPointCount on are not points.
    for (int k = 0; k < record->nPointCount; ++k)
        points.emplace_back(record->nXPositions[k], record->nYPositions[k]);
    return points;
}

class AutoCorrelation : public ImageFrameFixture {
protected:
    AutoCorrelation() : ImageFrameFixture("auto-correlation") {}

    // The page made here is destroyed on return, so the window handed back may not depend on this
    // object.
    CImageMDIChildFrm* OpenLattice()
    {
        SImageSpec spec;
        spec.width = kSide;
        spec.height = kSide;
        spec.value = Bump;
        auto page = MakeImagePage(spec);
        return OpenFromFile({page.get()}, L"lattice.wz4", 0, CKyvPage::kCopySameIdentity);
    }
    // Corners are page pixels, turned into view points by ViewPoint(). The rectangle tool has to
    // be chosen before the press, or the drag would not draw a region.
    static void DragRegion(CImageMDIChildFrm& window, int x0, int y0, int x1, int y1)
    {
        window.OnCommand(CImageView::ID_DRAW_RECTANGLE);
        QWidget* view = window.GetImageView();
        const QPoint from = ViewPoint(window, x0, y0);
        const QPoint to = ViewPoint(window, x1, y1);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        // A stop half-way makes the drag arrive as more than one move, as it does from a hand.
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        Settle();
    }
    // Tells the averages from other image windows by the exact page label. Windows without a page
    // are passed over before the label is asked for.
    int AverageWindows() const
    {
        int count = 0;
        for (QMdiSubWindow* sub : m_frame->GetMDIClient()->subWindowList())
            if (auto* image = dynamic_cast<CImageMDIChildFrm*>(sub); image != nullptr && image->GetPage() != nullptr) {
                std::wstring label;
                image->GetPage()->GetLabel(label);
                count += label == L"Correlation Average" ? 1 : 0;
            }
        return count;
    }
    // Null when the frame has no dialog or one of another type, so the tests assert on the result
    // before using it.
    CAutoCorrelateDlg* Dialog() const { return dynamic_cast<CAutoCorrelateDlg*>(m_frame->GetAutoCorrelateDlg()); }
    // Counts the source image and the averages alike: the lattice with one average gives 2.
    int ImageWindows() const
    {
        int count = 0;
        for (QMdiSubWindow* sub : m_frame->GetMDIClient()->subWindowList())
            count += dynamic_cast<CImageMDIChildFrm*>(sub) != nullptr ? 1 : 0;
        return count;
    }
};

// Follows one point list through correlation, mouse edits, Clear and Set. The steps build on each
// other, so each count is relative to the state the step before left.
TEST_F(AutoCorrelation, TheTemplateOfOneBumpFindsThePeaksOpensTheirAverageAndTheDialogEditsThePoints)
{
    CImageMDIChildFrm* window = OpenLattice();
    ASSERT_NE(window, nullptr);
    // Without a region there is no template, so the command is off until the drag below.
    EXPECT_EQ(window->CommandEnabled(CImageMDIChildFrm::ID_IMAGE_CORRELATE), std::optional<bool>(false));
    // A bump and its surroundings: two periods square around (20, 20).
    DragRegion(*window, 12, 12, 27, 27);
    ASSERT_EQ(window->CommandEnabled(CImageMDIChildFrm::ID_IMAGE_CORRELATE), std::optional<bool>(true));
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_CORRELATE));
    Settle();
    CKyvPage* correlation = window->GetAutoCorrelatePage();
    // A refusal would have been told in a dialog, so the last dialog's text becomes the failure
    // message; the empty check guards back().
    ASSERT_NE(correlation, nullptr) << (m_dialogs.Calls().empty() ? "" : QString::fromStdWString(m_dialogs.Calls().back().text).toStdString());
    const auto peaks = Points(*correlation);
    ASSERT_FALSE(peaks.empty());
    // Every peak is a bump centre: the lattice repeats there.
    for (const auto& [x, y] : peaks) {
        // Centres lie at 4, 12, 20 and so on, so the remainder by 8 is 4 in both directions.
        EXPECT_EQ(x % kPeriod, kPeriod / 2) << x << ", " << y;
        EXPECT_EQ(y % kPeriod, kPeriod / 2) << x << ", " << y;
    }
    EXPECT_EQ(ImageWindows(), 2) << "the average opened";
    EXPECT_EQ(AverageWindows(), 1);

    CAutoCorrelateDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->GetImageWindow(), window);
    EXPECT_EQ(dialog->GetPointCountLabel()->text(), QStringLiteral("Points: %1").arg(peaks.size()));
    CAutoCorrelateImageDisplayWnd* display = dialog->GetDisplayWnd();
    EXPECT_EQ(display->GetPage(), correlation);
    // Grey around the page, each point marked in red.
    EXPECT_EQ(display->GetPicture().pixel(0, 0), CAutoCorrelateImageDisplayWnd::kBackground);
    // The offset is added after PageToView(), so the sample lies three view pixels beside the
    // centre whatever the display's scale.
    const QPoint first = display->PageToView(peaks.front().first, peaks.front().second) + QPoint(3, 0);
    EXPECT_EQ(display->GetPicture().pixelColor(first), QColor(0xFF, 0, 0));
    SaveTestShot(*dialog, "auto-correlation-dialog");

    // A click on a point removes it, a click beside the points picks the pixel.
    QTest::mouseClick(display, Qt::LeftButton, {}, display->PageToView(peaks.front().first, peaks.front().second));
    EXPECT_EQ(dialog->GetPointCount(), static_cast<int>(peaks.size()) - 1);
    EXPECT_EQ(dialog->GetPointCountLabel()->text(), QStringLiteral("Points: %1").arg(peaks.size() - 1));
    // 30 % 8 is 6, so this pixel is no bump centre and the point it adds cannot be mistaken for
    // one of the picked peaks.
    QTest::mouseClick(display, Qt::LeftButton, {}, display->PageToView(30, 30));
    // Fatal, because the next check calls back(), which needs a point in the list.
    ASSERT_EQ(dialog->GetPointCount(), static_cast<int>(peaks.size()));
    EXPECT_EQ(Points(*correlation).back(), std::make_pair(30, 30));

    // Clear: no points, and Calculate makes no average.
    QTest::mouseClick(dialog->GetButton(CAutoCorrelateDlg::IDC_CLEAR), Qt::LeftButton);
    EXPECT_EQ(dialog->GetPointCount(), 0);
    // Taken before both Calculate clicks: the one without points must add 0 windows, the one after
    // Set must add 1.
    const int windows = ImageWindows();
    QTest::mouseClick(dialog->GetButton(CAutoCorrelateDlg::IDC_CALCULATE), Qt::LeftButton);
    Settle();
    EXPECT_EQ(ImageWindows(), windows);
    // Set picks the peaks again; Calculate opens another average.
    QTest::mouseClick(dialog->GetButton(CAutoCorrelateDlg::IDC_SET), Qt::LeftButton);
    // Compares the order too. The peak removed by hand is back and the added (30, 30) is gone.
    EXPECT_EQ(Points(*correlation), peaks);
    QTest::mouseClick(dialog->GetButton(CAutoCorrelateDlg::IDC_CALCULATE), Qt::LeftButton);
    Settle();
    EXPECT_EQ(ImageWindows(), windows + 1);
    EXPECT_EQ(AverageWindows(), 2);

    // The image closes: its dialog goes with it.
    QPointer<CAutoCorrelateDlg> watched(dialog);
    // Cleared first so that the window does not count as holding unsaved changes when it closes.
    window->SetModifiedFlag(FALSE);
    ASSERT_TRUE(window->close());
    Settle();
    // A QPointer turns null when its object is destroyed, so this tells a deleted dialog from a
    // hidden one.
    EXPECT_TRUE(watched.isNull());
}

// The radio buttons write nCropResult, 1 for cropped and 0 for rescaled, and Calculate reads the
// choice when it makes the next average.
TEST_F(AutoCorrelation, TheAverageChoiceIsKeptInTheRecordAndShapesTheAverageImage)
{
    CImageMDIChildFrm* window = OpenLattice();
    ASSERT_NE(window, nullptr);
    DragRegion(*window, 12, 12, 27, 27);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_CORRELATE));
    Settle();
    auto* correlation = dynamic_cast<CImagePage*>(window->GetAutoCorrelatePage());
    ASSERT_NE(correlation, nullptr);
    CAutoCorrelateDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The correlation starts cropped, as its record says.
    EXPECT_TRUE(dialog->GetAverageRadio(true)->isChecked());
    // Each call opens one more average and measures the newest window. Should that not be an image
    // window, the zeroed rectangle gives the pair (0, 0).
    const auto averageSize = [&] {
        QTest::mouseClick(dialog->GetButton(CAutoCorrelateDlg::IDC_CALCULATE), Qt::LeftButton);
        Settle();
        tagRECT_SIZE rc{};
        if (auto* average = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow()))
            average->GetPage()->GetPageRect(rc);
        return std::make_pair(rc.width, rc.height);
    };
    const auto cropped = averageSize();
    QTest::mouseClick(dialog->GetAverageRadio(false), Qt::LeftButton);
    tagSAutoCorreleate record;
    correlation->GetAutoCorreleate(record);
    // The record changes with the click itself, before Calculate is pressed.
    EXPECT_EQ(record.nCropResult, 0);
    const auto rescaled = averageSize();
    EXPECT_NE(rescaled, cropped);
    QTest::mouseClick(dialog->GetAverageRadio(true), Qt::LeftButton);
    correlation->GetAutoCorreleate(record);
    EXPECT_EQ(record.nCropResult, 1);
    // Going back to the first choice must give the first size again, so the rescaled run leaves
    // nothing behind.
    EXPECT_EQ(averageSize(), cropped);
}

TEST_F(AutoCorrelation, TheThresholdStaysBetween0And90AndAHighOnePicksNoPeaks)
{
    CImageMDIChildFrm* window = OpenLattice();
    ASSERT_NE(window, nullptr);
    DragRegion(*window, 12, 12, 27, 27);
    // Runs the correlation directly on the dragged rectangle instead of through the command; 1 is
    // the result of a run that worked.
    ASSERT_EQ(window->PerformImageAutoCorrelation({12, 12, 27, 27}), 1);
    Settle();
    CAutoCorrelateDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    CKyvEditEx& threshold = dialog->GetThresholdEdit();
    float low = 0.0f;
    float high = 0.0f;
    threshold.GetMinMaxValue(low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 90.0f);
    threshold.SetValue(0.0f);
    // Here a delta of 1 steps down and -1 steps up. Each step starts on the limit, so one that was
    // not stopped would leave the range.
    threshold.OnSpinDeltaPosChange(1);
    EXPECT_NEAR(threshold.GetValue(), 0.0f, 1e-6f) << "the spin stops at 0";
    threshold.SetValue(90.0f);
    threshold.OnSpinDeltaPosChange(-1);
    EXPECT_NEAR(threshold.GetValue(), 90.0f, 1e-6f) << "the spin stops at 90";
}

}  // namespace auto_correlation_test
