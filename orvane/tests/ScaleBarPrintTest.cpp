// The analysis image window's pictures with their scale bars: the export with the scales on and
// the copy to the clipboard put the API scale on the image's left and the colour scale on its
// right, drawn as the docked bars draw them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include "orvane/analysis/APIScaleBarDlg.h"
#include "orvane/analysis/ColorScaleBarDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "qmvfileformat/DisplayRecords.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/PageInfoRecords.h"

namespace scale_bar_print_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Side of the test page in pixels, and also the height expected of an exported picture.
constexpr int kSide = 64;

// Opens API images and switches the scales in the export through the application's output
// preferences. Those belong to a single shared instance, so the constructor saves them and the
// destructor puts them back, even when an ASSERT leaves a test early.
class ScaleBarPrint : public ImageFrameFixture {
protected:
    ScaleBarPrint() : ImageFrameFixture("scale-print")
    {
        CAppPrefPersistence::GetInstance().GetOutput(m_savedOutput);
    }
    ~ScaleBarPrint() override { CAppPrefPersistence::GetInstance().SetOutput(m_savedOutput); }

    // A 64 x 64 page swept over its lines from 0 to 2 V.
    CImageMDIChildFrm* OpenApiImage()
    {
        // The value rises with both x and y, so the picture is not one flat colour and the image
        // can be told from the grey of the bar beside it.
        SImageSpec spec;
        spec.width = kSide;
        spec.height = kSide;
        spec.zScale = 1e-10f;
        spec.value = [](int x, int y) { return 10 * x + 5 * y; };
        auto page = MakeImagePage(spec);
        // An API page needs both the flag and the sweep record; the crop test checks that both are
        // gone afterwards.
        page->SetAPIImage(1);
        page->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
        page->m_pAPIInfo->fSweepA = 2.0f;
        page->m_pAPIInfo->strUnit = L"V";
        // The page is only lent to the call and is destroyed when this function returns, so tests
        // must reach the page through the window.
        return OpenFromFile({page.get()}, L"api.wz4");
    }
    void SetScalesInExport(bool on)
    {
        // Starts from the saved settings each time, so one case leaves nothing behind for the
        // next.
        SOutput output = m_savedOutput;
        output.SetExportSizeMode(1);
        // The overlay setting decides whether the scales go into the exported picture, whatever
        // bars are open in the window.
        output.SetOverlay(on ? 1 : 0);
        CAppPrefPersistence::GetInstance().SetOutput(output);
    }
    std::wstring Path(const char* name) const { return platform::ToStoredPath(m_data / name); }

    SOutput m_savedOutput;
};

TEST_F(ScaleBarPrint, TheExportWithScalesPutsTheOpenApiBarLeftAndTheColourScaleRight)
{
    // One window serves all the cases, so the state of its API bar carries over from one to the
    // next.
    CImageMDIChildFrm* window = OpenApiImage();
    ASSERT_NE(window, nullptr);
    const int colourWidth = CColorScaleBarDlg::kWidth;
    struct SCase {
        const char* what;
        bool scales;
        bool apiBar;
        const char* file;
    };
    const SCase cases[] = {
        {"no scales", false, true, "plain.bmp"},
        {"scales, API bar closed", true, false, "colour.bmp"},
        {"scales, API bar open", true, true, "both.bmp"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetScalesInExport(c.scales);
        // The command is a toggle, so it is sent only when the bar's state differs from the one
        // wanted. The three cases want it open, closed and open again.
        if ((window->GetAPIScaleBar() != nullptr) != c.apiBar)
            window->OnCommand(CImageMDIChildFrm::ID_API_SCALE);
        // Lets the window finish opening or closing the bar before its width is read.
        Settle();
        // An open bar adds nothing when the scales are off, so the first case expects a picture
        // just 64 wide.
        const int apiWidth = c.apiBar && c.scales ? window->GetAPIScaleBar()->width() : 0;
        ASSERT_TRUE(window->ExportToFile(5, Path(c.file)));
        const QImage picture(QString::fromStdWString(Path(c.file)));
        ASSERT_FALSE(picture.isNull());
        // The colour scale is counted whenever the scales are on, although this test never opens
        // its bar. The API scale also needs its bar to be open.
        EXPECT_EQ(picture.width(), apiWidth + kSide + (c.scales ? colourWidth : 0));
        EXPECT_EQ(picture.height(), kSide);
        if (apiWidth > 0) {
            // The bar's grey, then the image.
            EXPECT_EQ(picture.pixel(1, kSide / 2), CAPIScaleBarDlg::kBackground);
            // The image starts at apiWidth, so this is its second column. Still finding the grey
            // here would mean the bar was drawn too wide or over the image.
            EXPECT_NE(picture.pixel(apiWidth + 1, kSide / 2), CAPIScaleBarDlg::kBackground);
        }
        if (c.scales) {
            // The colour column's middle shows a colour of the table, not the white behind it.
            const QRgb column = picture.pixel(apiWidth + kSide + colourWidth / 4, kSide / 2 + 4);
            EXPECT_NE(column, qRgb(255, 255, 255));
        }
        SaveTestShot(picture, std::string("export-") + c.file);
    }
}

TEST_F(ScaleBarPrint, TheCopyCarriesTheBarsThatAreOpenBesideTheImage)
{
    CImageMDIChildFrm* window = OpenApiImage();
    ASSERT_NE(window, nullptr);
    QClipboard* clipboard = QApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // With no bar open the copy has exactly the view's size.
    const QSize view = window->GetImageView()->size();
    window->GetImageView()->OnCommand(CImageView::ID_EDIT_COPY);
    EXPECT_EQ(clipboard->image().size(), view);

    window->OnCommand(CImageMDIChildFrm::ID_COLOR_SCALE);
    window->OnCommand(CImageMDIChildFrm::ID_API_SCALE);
    Settle();
    ASSERT_NE(window->GetAPIScaleBar(), nullptr);
    // Measured again because docked bars can change the view's size; the copy is compared with the
    // view as it is at that moment.
    const QSize withBars = window->GetImageView()->size();
    window->GetImageView()->OnCommand(CImageView::ID_EDIT_COPY);
    const QImage copied = clipboard->image();
    // Unlike the export, the copy has the view's size on screen between the bars, not the page's
    // 64 pixels.
    EXPECT_EQ(copied.width(), window->GetAPIScaleBar()->width() + withBars.width() + CColorScaleBarDlg::kWidth);
    EXPECT_EQ(copied.pixel(1, withBars.height() / 2), CAPIScaleBarDlg::kBackground);
    SaveTestShot(copied, "copy-with-scale-bars");
}

TEST_F(ScaleBarPrint, TheScaleBarsGiveWayToTheManipulationBarAndComeBackWhenItCloses)
{
    CImageMDIChildFrm* window = OpenApiImage();
    ASSERT_NE(window, nullptr);
    // Only the bars that were open come back.
    window->OnCommand(CImageMDIChildFrm::ID_API_SCALE);
    Settle();
    ASSERT_NE(window->GetAPIScaleBar(), nullptr);
    // The colour bar is closed beforehand, so finding it open later would mean it was opened
    // rather than restored.
    ASSERT_EQ(window->GetColorScaleBar(), nullptr);
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    Settle();
    ASSERT_TRUE(window->IsManipBarOpen());
    // The getter returns null rather than a hidden bar, so a pointer fetched before the toggle
    // must not be used after it.
    EXPECT_EQ(window->GetAPIScaleBar(), nullptr);
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    Settle();
    EXPECT_FALSE(window->IsManipBarOpen());
    EXPECT_NE(window->GetAPIScaleBar(), nullptr);
    EXPECT_EQ(window->GetColorScaleBar(), nullptr);
    // Both open: both come back; closed while the manipulation bar was open: neither.
    window->OnCommand(CImageMDIChildFrm::ID_COLOR_SCALE);
    // Opens and closes the manipulation bar without handling events in between, so the bars to
    // restore must be noted at once.
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    Settle();
    EXPECT_NE(window->GetAPIScaleBar(), nullptr);
    EXPECT_NE(window->GetColorScaleBar(), nullptr);
    EXPECT_TRUE(window->GetColorScaleBar()->isVisible());
}

TEST_F(ScaleBarPrint, ACroppedApiImageIsAnOrdinaryImageWithoutItsVoltages)
{
    CImageMDIChildFrm* window = OpenApiImage();
    ASSERT_NE(window, nullptr);
    // Opened so that the crop has a bar to close.
    window->OnCommand(CImageMDIChildFrm::ID_API_SCALE);
    Settle();
    ASSERT_NE(window->GetAPIScaleBar(), nullptr);
    ASSERT_FALSE(window->GetAPIVoltages().values.empty());
    // The region drawn as a person drags it, then Crop, not resampled.
    CImageView* view = window->GetImageView();
    window->OnCommand(CImageView::ID_DRAW_RECTANGLE);
    // ViewPoint turns page pixels into view coordinates, which is where the mouse events are
    // aimed.
    const QPoint from = ViewPoint(*window, 8, 8);
    const QPoint to = ViewPoint(*window, 40, 30);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // A stop halfway makes this a drag of several steps rather than one jump to the far corner.
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ASSERT_EQ(view->GetRegions().size(), 1u);
    // The answer has to be queued before the command, which asks its question while it runs. IDNO
    // declines the resampling.
    m_dialogs.Answer(IDNO);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CROP));
    Settle();
    // Fetched after the crop, so the checks look at the page the window shows now.
    const auto* page = dynamic_cast<const CImageDataPage*>(window->GetPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAPIImage(), 0);
    EXPECT_EQ(page->m_pAPIInfo, nullptr);
    EXPECT_FALSE(window->IsAPIImage());
    EXPECT_EQ(window->GetAPIScaleBar(), nullptr);
    EXPECT_TRUE(window->GetAPIVoltages().values.empty());
    // The result is dereferenced, so the window has to know the command and report it as disabled.
    EXPECT_FALSE(*window->CommandEnabled(CImageMDIChildFrm::ID_API_SCALE));
}

}  // namespace scale_bar_print_test
