// The scan page hosting the image-settings panel and the Z bar, over a scan-area window item of
// the delivered palette that also carries the bar's four settings: the bar's range from the Z
// range, "Set Z Min Max" writing the settings with the page as sender, the panel's edits reaching
// the window's image, and the layout.

#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/ImageSettings.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/UIIHLFile.h"
#include "app/Zbar.h"
#include "app/tests/support/ItemPageEnvironment.h"
#include "app/tests/support/ScanPageEnvironment.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/RecordingItemPage.h"
#include "fotrix/tests/support/TestPages.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace scan_page_image_settings_test {

using namespace App;
using Range = std::pair<double, double>;

// The bar's settings as an item parameter of the scan-area window kind.
void AddParameter(CKzoItemInfo& info, int32_t nID, uint16_t nType, KYVVARIANT vtDefault)
{
    // An id the item info already describes is left alone: its own type and default stay in force
    // and the value passed here is not used.
    if (info.GetParamInfo(nID) != nullptr)
        return;
    auto* pParam = new CKzoItemParamInfo;
    pParam->m_nID = nID;
    pParam->m_strName = L"Z Bar " + std::to_wstring(nID);
    pParam->m_nDataType = nType;
    pParam->m_nParameterType = 1;
    pParam->m_vtDefaultValue = std::move(vtDefault);
    info.SetParamInfo(nID, pParam);
}

// Each test starts from a window item that carries the four bar settings. PrepareWindowInfo adds
// them to the kind's description, Value() then reads what is stored in the item, and Other() is a
// second page that records which changes arrive and from which sender.
class ScanPageImageSettingsTest : public app_test::ScanPageEnvironmentTest {
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so that whatever it builds can already use this size.
        m_pageSize = QSize(1200, 720);
        ScanPageEnvironmentTest::SetUp();
    }
    // The Z bar's settings, which the delivered palette does not give the window item.
    void PrepareWindowInfo(CKzoItemInfo& info) override
    {
        // The stored range is lopsided and both flags are off, so a bar that fell back to a
        // symmetric range or to full scale would not match -1.0 to 1.5.
        AddParameter(info, KzoScanAreaPage::kZBarMinimum, KYV_R8, KYVVARIANT(-1.0));
        AddParameter(info, KzoScanAreaPage::kZBarMaximum, KYV_R8, KYVVARIANT(1.5));
        AddParameter(info, KzoScanAreaPage::kZBarAutoScale, KYV_I4, KYVVARIANT(int32_t{0}));
        AddParameter(info, KzoScanAreaPage::kZBarFullScale, KYV_I4, KYVVARIANT(int32_t{0}));
    }
};

// The Z range r feeds two bars differently: the full bar spans -r to r, while the zoom bar's full
// scale value is half of r. A Z range of 20, say, gives -20 to 20 and 10.
TEST_F(ScanPageImageSettingsTest, TheBarTakesTheZRangeAndItsSettingsFromTheItemOnLoad)
{
    using namespace KzoParams::ScanAreaWindow;
    const double r = Value(kZRange);
    // With r at 0 the range checks below could hold for a bar that was never fed, so the test
    // stops here.
    ASSERT_GT(r, 0.0);
    ZbarControl& bar = *Page().GetZbar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.FullRangeBar().GetZRange(), Range(-r, r));
    EXPECT_DOUBLE_EQ(bar.ZoomBar().GetZFullScaleValue(), r / 2.0);
    EXPECT_EQ(bar.ZoomBar().GetZRange(), Range(-1.0, 1.5)) << "the stored zoom range";
    EXPECT_FALSE(bar.ZoomBar().GetAutoScale());
    EXPECT_FALSE(bar.ZoomBar().IsZBarFullScaleSelected());
    // The timers run with the page's procedures.
    Page().OnInitialize();
    EXPECT_TRUE(bar.ZoomBar().IsTimerActive());
    // The value has to pass through the page to the zoom bar within the call, as it is read back
    // without a Drain in between.
    Page().SetZValue(0.5);
    EXPECT_DOUBLE_EQ(bar.ZoomBar().GetZVal(), 0.5);
    Page().OnFinalize();
    EXPECT_FALSE(bar.ZoomBar().IsTimerActive());
    SaveTestShot(Page(), "ScanPage_zbar");
}

// The handler is registered before the command that opens the dialog and plays the user's part in
// it. The item is read straight after the command, so the settings must be written by the time it
// returns.
TEST_F(ScanPageImageSettingsTest, AfterTheZRangeDialogClosesThePageWritesTheBarsSettingsAsSender)
{
    // Both pages are asked for up front, so that the second one is already there to count the
    // changes the first one causes.
    Page();
    Other();
    m_dialogs.OnDialog([](QDialog& dialog) {
        // The cast to a reference throws std::bad_cast if the command opens some other dialog,
        // instead of going on with a wrong type.
        auto& dlg = dynamic_cast<ZbarZoomRangeDlg&>(dialog);
        dlg.show();
        // A failed ASSERT leaves just this lambda, not the test, so the checks after the command
        // still run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        app_test::TypeInto(*dlg.GetMinimumEdit(), QStringLiteral("-0.75"));
        app_test::TypeInto(*dlg.GetMaximumEdit(), QStringLiteral("0.25"));
        // The click is aimed near the left edge, at the box itself, because the middle of a wide
        // check box can lie outside the part that reacts.
        QTest::mouseClick(dlg.GetFullScaleCheck(), Qt::LeftButton, {}, QPoint(8, 8));
        EXPECT_DOUBLE_EQ(dlg.GetMaximumEdit()->GetValue(), 10.0);
        QTest::mouseClick(dlg.GetFullScaleCheck(), Qt::LeftButton, {}, QPoint(8, 8));
        EXPECT_DOUBLE_EQ(dlg.GetMaximumEdit()->GetValue(), 0.25) << "the zoom range again";
        // 0.25 shows in the milli prefix: what is typed is read in it.
        app_test::TypeInto(*dlg.GetMaximumEdit(), QStringLiteral("500"));
        QTest::mouseClick(dlg.GetCloseButton(), Qt::LeftButton);
    });
    Page().OnMenuCommand(KzoScanAreaPage::kCmdZBarRange);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    // The minimum is stored as typed; the maximum is the last entry, 500 milli, hence 0.5 and not
    // the earlier 0.25.
    EXPECT_DOUBLE_EQ(Value(KzoScanAreaPage::kZBarMinimum), -0.75);
    EXPECT_DOUBLE_EQ(Value(KzoScanAreaPage::kZBarMaximum), 0.5);
    EXPECT_EQ(Value(KzoScanAreaPage::kZBarFullScale), 0.0);
    EXPECT_EQ(Value(KzoScanAreaPage::kZBarAutoScale), 0.0);
    const intptr_t page = Page().GetSender().nSender;
    // Exactly one change per limit carries the page's id, so the page neither writes a limit twice
    // nor leaves its sender out.
    EXPECT_EQ(Other().Count(KzoScanAreaPage::kZBarMinimum, page), 1);
    EXPECT_EQ(Other().Count(KzoScanAreaPage::kZBarMaximum, page), 1);

    // Full scale chosen: written as such, and another page's change comes back into the bar.
    m_dialogs.OnDialog([](QDialog& dialog) {
        auto& dlg = dynamic_cast<ZbarZoomRangeDlg&>(dialog);
        QTest::mouseClick(dlg.GetFullScaleCheck(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(dlg.GetCloseButton(), Qt::LeftButton);
    });
    Page().OnMenuCommand(KzoScanAreaPage::kCmdZBarRange);
    EXPECT_EQ(Value(KzoScanAreaPage::kZBarFullScale), 1.0);
    EXPECT_EQ(Other().Count(KzoScanAreaPage::kZBarFullScale, page), 1);
    // Sender 0 instead of the page's own id: the page must not take these two changes for its own
    // and skip them.
    SSenderInfo elsewhere{0, -1};
    Item().SetIntPropertyValue(KzoScanAreaPage::kZBarFullScale, 0, &elsewhere);
    Item().SetIntPropertyValue(KzoScanAreaPage::kZBarAutoScale, 1, &elsewhere);
    Drain();
    EXPECT_FALSE(Page().GetZbar()->ZoomBar().IsZBarFullScaleSelected());
    EXPECT_TRUE(Page().GetZbar()->ZoomBar().GetAutoScale());
}

// Follows one image through the page: the window takes it and makes it current, the panel receives
// it and draws its histogram, and edits in the panel land in the contrast of that same image.
TEST_F(ScanPageImageSettingsTest, ThePanelEditsTheWindowsImageAndIsFedItsPage)
{
    QTabWidget& tabs = *Page().GetTabs();
    // "Show Histogram" of the context menu opens the panel's tab.
    Page().OnMenuCommand(KzoScanAreaPage::kCmdShowHistogram);
    EXPECT_EQ(tabs.tabText(tabs.currentIndex()), QStringLiteral("Image Settings"));
    Drain();
    ImageSettings& panel = *Page().GetImageSettings();
    EXPECT_TRUE(panel.isVisible());

    // The slope gives values from 0 to 31 * 13 + 31 * 7 = 620, so the histogram has a spread of
    // values to draw instead of a single spike.
    auto data = fotrix::test::MakeImage(32, 32, [](int c, int r) { return c * 13 + r * 7; });
    CKzoScanAreaWindow& window = *Page().GetScanAreaWindow();
    // release() ends the smart pointer's hold, so the test must not use or free the data after
    // this call.
    ASSERT_EQ(window.AddImage(data.release(), true), 1);
    Drain();
    CKyvRtPageImage* pImage = window.GetCurrentPageImage();
    ASSERT_NE(pImage, nullptr);
    // The addresses are compared, not the contents: window and panel must share one list for an
    // edited division to show in the image.
    EXPECT_EQ(Page().GetColorList(), &panel.GetColorList()) << "the image draws the panel's divisions";
    // The window handed the panel its page: the histogram's curve (blue) is drawn over the grey.
    int drawn = 0;
    // Four pixels are taken off each side to keep the frame out of the count.
    const QRect histogram = panel.Geometry().rcHistogram.adjusted(4, 4, -4, -4);
    for (int y = histogram.top(); y < histogram.bottom(); ++y) {
        for (int x = histogram.left(); x < histogram.right(); ++x) {
            const QColor c(panel.GetComposite().pixel(x, y));
            // Grey has equal channels and can't count. A pixel of (90, 90, 200) does, since 200 is
            // above 90 + 60 for both other channels.
            drawn += c.blue() > c.red() + 60 && c.blue() > c.green() + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 50);

    // The combo's index is the map mode itself. Ticking the shaded box afterwards replaces mode 4
    // with 3, so the two controls write the same field.
    panel.GetMapModeCombo()->setCurrentIndex(4);
    EXPECT_EQ(pImage->GetContrast().MapMode, 4);
    QCheckBox& shaded = *panel.GetLightShadedCheck();
    QTest::mouseClick(&shaded, Qt::LeftButton, {}, QPoint(8, shaded.height() / 2));
    EXPECT_EQ(pImage->GetContrast().MapMode, 3);
    Drain();
    SaveTestShot(Page(), "ScanPage_imagesettings");
}

// A round trip: one page writes its layout to XML, and a second page, built afresh, must show the
// same divisions and map mode after reading it.
TEST_F(ScanPageImageSettingsTest, TheLayoutCarriesTheImageSettings)
{
    ImageSettings& panel = *Page().GetImageSettings();
    SColorInfo first;
    first.fUpperBound = 0.4f;
    SColorInfo second;
    second.fLowerBound = 0.6f;
    // The hue marks the second division; found again at index 1, it shows that both the values and
    // the order survive.
    second.sHSVStart.fHue = 250.0f;
    panel.SetClutParams({first, second});
    panel.GetMapModeCombo()->setCurrentIndex(6);
    CTXmlWriter writer;
    writer.Open();
    writer.StartTag(L"Layout");
    writer.CloseStartTag(0);
    Page().WriteLayout(writer);
    writer.EndTag();
    std::wstring text = writer.GetXml();
    EXPECT_NE(text.find(L"<ImageSettings"), std::wstring::npos);

    KzoScanAreaPage other(KzoItemPropertyPageBase::kDashboardLocation);
    // The page is created before ReadLayout, so that its settings panel exists to receive what is
    // read.
    other.CreatePropetyPage(m_pObject.Get());
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Steps over nodes that are not elements until the reader stands on the outer tag. The ASSERT
    // on Next() ends the test when the nodes run out, where a plain loop would spin.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    EXPECT_TRUE(other.ReadLayout(reader));
    EXPECT_EQ(other.GetImageSettings()->GetContrast().MapMode, 6);
    ASSERT_EQ(other.GetImageSettings()->GetColorList().size(), 2u);
    EXPECT_FLOAT_EQ(other.GetImageSettings()->GetColorList()[1].sHSVStart.fHue, 250.0f);
}

}  // namespace scan_page_image_settings_test
