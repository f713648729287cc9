// The scan page over a scan-area window item of the delivered palette with its six settings items,
// the real execution manager over the fake layer and the real workspaces: the range and its
// limits, speed and line time against the pixel clock, the binding without echo, the geometry
// buttons, the spectroscopy locations, the export menu, the update-tip rule, the page choice, the
// holder and the layout.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/ItemPageKinds.h"
#include "app/KzoCommentForm.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/LWorkspaces.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/ScanPageModel.h"
#include "app/UIIHLFile.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/ItemPageEnvironment.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/RecordingItemPage.h"
#include "app/tests/support/ScanPageEnvironment.h"
#include "fotrix/tests/support/TestPages.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemManager.h"
#include "orvane/image/Export.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"

namespace scan_page_test {

using namespace App;
using namespace KzoParams::ScanAreaWindow;
using app_test::RunEventsUntil;

using app_test::CRecordingPage;

// Fixture for the page tests. It builds on the base environment's page and item, and adds a third
// sender, neither the page nor the window, so a test can change the item from outside and watch
// both follow. The helpers drain the event queue after a change, so the checks that follow see its
// effects.
class ScanAreaPageTest : public app_test::ScanPageEnvironmentTest {
protected:
    void SetUp() override
    {
        // The 1 MHz clock is set before the base SetUp runs, so whatever that builds already finds
        // it. The expected line times rest on it: 256 points at 1 MHz take 2.56e-4 s.
        m_comm.SetHWFrequency(1e6f);
        ScanPageEnvironmentTest::SetUp();
    }

    CKzoScanAreaWindow& Window() { return *Page().GetScanAreaWindow(); }

    // Writes a property in the name of m_elsewhere. The property is read first because its stored
    // type decides which setter is used: a KYV_R4 value is narrowed to float, anything else goes
    // out as double. A failed ASSERT here leaves this helper but not the calling test, which runs
    // on with the old value.
    void SetElsewhere(int32_t nID, double dValue)
    {
        CKzoParam param;
        ASSERT_TRUE(Item().GetProperty(nID, param)) << nID;
        if (param.m_vtValue.vt == KYV_R4)
            Item().SetFloatPropertyValue(nID, static_cast<float>(dValue), &m_elsewhere);
        else
            Item().SetDoublePropertyValue(nID, dValue, &m_elsewhere);
        // Handles the events the write has queued, so a check right after the call sees the page
        // and window already updated.
        Drain();
    }
    static void Type(CompositeEditControl& edit, const QString& text)
    {
        app_test::TypeInto(edit, text);
        Drain();
    }
    // The identity under which the page writes to the item. Tests compare it with what the other
    // listener heard, to tell the page's writes from those of the window or of m_elsewhere.
    intptr_t PageSender() { return Page().GetSender().nSender; }
    SSenderInfo WindowSender() { return Window().Sender(); }
    // Width and height go out as two separate writes, each drained, so the page passes through a
    // state with the new width and the old height before it reaches the final range.
    void SetRange(double dWidth, double dHeight)
    {
        SetElsewhere(kRangeWidth, dWidth);
        SetElsewhere(kRangeHeight, dHeight);
    }

    // Only the address of this integer matters: it gives m_elsewhere an identity of its own. Its
    // value is never read.
    int m_nElsewhere = 0;
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

// Goes through the registered page choice instead of the fixture's Page(), then follows the
// scan-area window through detaching, reattaching and the destruction of the page.
TEST_F(ScanAreaPageTest, ThePageChoiceGivesTheScanPageWithItsWindowInItsHolder)
{
    // The page kinds are registered before GetDashBoardPage is asked to choose one for the item
    // kind.
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pChosen = KzoItemPropertyPage::GetDashBoardPage(
        m_pObject.Get(), kItemScanAreaWindow, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pPage = dynamic_cast<KzoScanAreaPage*>(pChosen.get());
    ASSERT_NE(pPage, nullptr);
    ASSERT_NE(pPage->GetScanAreaWindow(), nullptr);
    EXPECT_EQ(m_pObject->GetScanAreaPage(), pPage);
    pPage->resize(1000, 700);
    pPage->show();
    // The sizes are compared only once the page is exposed, when its layout has given the holder
    // panel its real size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pPage));
    CKzoScanAreaWindow& window = *pPage->GetScanAreaWindow();
    EXPECT_EQ(window.parentWidget(), pPage->GetHolderPanel());
    EXPECT_EQ(window.size(), pPage->GetHolderPanel()->size());

    // Hiding takes the window out of the holder: it loses its parent and is no longer visible. The
    // page is then resized while the window is detached, so OnAfterShow has to fit the window to a
    // size it has not seen, not just put it back.
    pPage->OnBeforeHide();
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_FALSE(window.isVisible());
    pPage->resize(1100, 760);
    pPage->OnAfterShow();
    EXPECT_EQ(window.parentWidget(), pPage->GetHolderPanel());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), pPage->GetHolderPanel()->size()) << "at the holder's new size";
    // The page goes while the object lives on, so the null pointer checked next shows that the
    // object is not left pointing at a destroyed page.
    pChosen.reset();
    EXPECT_EQ(m_pObject->GetScanAreaPage(), nullptr) << "the page unset itself";
}

TEST_F(ScanAreaPageTest, TheRangeSetsTheLimitsAndTheLabelAndATypedSizeStaysInside)
{
    Page();
    SetRange(6e-6, 6e-6);
    CompositeEditControl& size = *Page().GetSizeEdit();
    // The limits follow from the 6 um range: the smallest size is a ten-thousandth of it (6e-6 /
    // 10000 = 6e-10), the largest is the range itself, and the offsets run to half of it on either
    // side, from -3e-6 to 3e-6.
    EXPECT_DOUBLE_EQ(size.GetMinimum(), 6e-10);
    EXPECT_DOUBLE_EQ(size.GetMaximum(), 6e-6);
    EXPECT_DOUBLE_EQ(Page().GetXOffsetEdit()->GetMaximum(), 3e-6);
    EXPECT_DOUBLE_EQ(Page().GetYOffsetEdit()->GetMinimum(), -3e-6);
    CKzoParam param;
    ASSERT_TRUE(Item().GetProperty(kScanSize, param));
    // The same limits have to stand in the item's own parameters, not just in the edits. They are
    // compared as floats, which leaves room for single-precision rounding.
    EXPECT_FLOAT_EQ(static_cast<float>(param.m_vtMin.GetValue<double>()), 6e-10f);
    EXPECT_FLOAT_EQ(static_cast<float>(param.m_vtMax.GetValue<double>()), 6e-6f);
    ASSERT_TRUE(Item().GetProperty(kXOffset, param));
    EXPECT_FLOAT_EQ(static_cast<float>(param.m_vtMin.GetValue<double>()), -3e-6f);
    ASSERT_TRUE(Item().GetProperty(kMiniScanSize, param));
    EXPECT_FLOAT_EQ(static_cast<float>(param.m_vtMax.GetValue<double>()), 6e-6f);
    EXPECT_EQ(Page().GetRangeLabel()->text(), QStringLiteral("  x 1.00 (Max Area: 6.00 um X 6.00 um)"));
    EXPECT_FLOAT_EQ(Window().GetRangeWidth(), 6e-6f);
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kScanSize)), 6e-6f) << "the size of the larger range, at its edge";
    EXPECT_FLOAT_EQ(Window().GetSize(), 6e-6f);
    // Moves the size away from the range's edge first. It already stood at 6e-6, so without this
    // step the check after typing 9 um would pass even if nothing had been written.
    SetElsewhere(kScanSize, 1e-6);

    Type(size, QStringLiteral("9 um"));
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kScanSize)), 6e-6f) << "beyond the range: the range";
    Type(size, QStringLiteral("abc"));
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kScanSize)), 6e-6f) << "no number: as it was";
}

// Covers both ends of the line time in speed mode. Speed and line time are tied by speed = size /
// line time, and when the line time meets a limit, the speed is worked out again from the limited
// time.
TEST_F(ScanAreaPageTest, ATypedSpeedGivesTheLineTimeOfThePixelClock)
{
    Page();
    SetRange(1e-5, 1e-5);
    SetElsewhere(kScanSize, 1e-6);
    Drain();
    // The numbers below are derived from these values, so the test stops here if the setup
    // differs.
    ASSERT_EQ(Page().Model().GetPointsPerLine(), 256);
    ASSERT_DOUBLE_EQ(Page().Model().GetFrequency(), 1e6);
    ASSERT_TRUE(Page().GetScanSpeedEdit()->isEnabled()) << "speed mode 0";
    // At 1 m/s a 1 um line would take 1e-6 s, far less than the 256 points need at 1 MHz. The line
    // time therefore stays at 256 / 1e6 = 2.56e-4 s, and the speed comes back as 1e-6 / 2.56e-4 =
    // 3.90625e-3 m/s.
    Type(*Page().GetScanSpeedEdit(), QStringLiteral("1 m/s"));
    EXPECT_NEAR(Value(kTimePerLine), 2.56e-4, 1e-12);
    EXPECT_NEAR(Value(kNavigationSpeed0), 3.90625e-3, 1e-9);
    EXPECT_NEAR(Page().GetLineTimeEdit()->GetValue(), 2.56e-4, 1e-12) << "the line time written, not 0";
    // A speed of zero has no finite line time. The line time ends at its upper limit of 100 s,
    // which gives a speed of 1e-6 / 100 = 1e-8 m/s.
    Type(*Page().GetScanSpeedEdit(), QStringLiteral("0 m/s"));
    EXPECT_DOUBLE_EQ(Value(kTimePerLine), 100.0);
    EXPECT_NEAR(Value(kNavigationSpeed0), 1e-8, 1e-15);

    // A size change in speed mode keeps the speed and moves the line time; the window has it.
    SetElsewhere(kNavigationSpeed0, 1e-6);
    // With the speed held at 1e-6 m/s, a 2e-6 m line takes 2e-6 / 1e-6 = 2 s.
    SetElsewhere(kScanSize, 2e-6);
    EXPECT_NEAR(Value(kTimePerLine), 2.0, 1e-6);
    EXPECT_FLOAT_EQ(Window().GetSize(), 2e-6f);
}

// Follows the scan size along each route, from the page, from the window and from outside, and
// checks who takes over the new value. The sender carried with a write is what keeps a change from
// returning to the place it came from.
TEST_F(ScanAreaPageTest, EveryEditGoesOutOnceAndComesBackIntoAllButItsSender)
{
    Page();
    SetRange(1e-5, 1e-5);
    SetElsewhere(kScanSize, 1e-6);
    // Forgets the writes made by the setup above, so the counts below cover only the typed edit.
    Other().heard.clear();

    // Typed: written once, as the page; the window follows, the edit keeps what was typed.
    Type(*Page().GetSizeEdit(), QStringLiteral("500 nm"));
    Drain();
    EXPECT_EQ(Other().Count(kScanSize, PageSender()), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kScanSize)), 5e-7f);
    EXPECT_FLOAT_EQ(Window().GetSize(), 5e-7f);
    EXPECT_FLOAT_EQ(static_cast<float>(Page().GetSizeEdit()->GetValue()), 5e-7f);

    // Pushed from the window: the edit follows, the window is not written back.
    Window().SetSize(8e-7f);
    // The window was just given 8e-7 directly, while the item now gets 3e-7 in the window's name.
    // The two values differ on purpose: had the page passed the item's value on to its sender, the
    // window would show 3e-7.
    SSenderInfo window = WindowSender();
    Item().SetFloatPropertyValue(kScanSize, 3e-7f, &window);
    Drain();
    EXPECT_FLOAT_EQ(static_cast<float>(Page().GetSizeEdit()->GetValue()), 3e-7f);
    EXPECT_FLOAT_EQ(Window().GetSize(), 8e-7f) << "no echo into the window";

    // From elsewhere: both.
    SetElsewhere(kScanSize, 4e-7);
    EXPECT_FLOAT_EQ(Window().GetSize(), 4e-7f);
    EXPECT_FLOAT_EQ(static_cast<float>(Page().GetSizeEdit()->GetValue()), 4e-7f);

    // A window edit reaches the item once, with the window as sender, and the edits.
    Other().heard.clear();
    // Changes the window first and then has the page collect the window's values, as after an edit
    // made there. The window and the item still agree on the size of 4e-7, so of the size and X
    // offset only the offset goes out.
    Window().SetXYOffset(1e-6f, -1e-6f);
    Page().UpdateScanRegionData(1, &window);
    Drain();
    EXPECT_EQ(Other().Count(kXOffset, window.nSender), 1);
    EXPECT_EQ(Other().Count(kScanSize, window.nSender), 0) << "unchanged values are not written";
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kXOffset)), 1e-6f);
    EXPECT_FLOAT_EQ(static_cast<float>(Page().GetYOffsetEdit()->GetValue()), -1e-6f);
}

// The rotate buttons work with the increment from their edit. The fine offset buttons move
// whichever object the mouse action and the spectroscopy combo select, so the same centre button
// writes different properties in the two halves of this test.
TEST_F(ScanAreaPageTest, RotateAndFineOffsetButtonsMoveTheEditedObject)
{
    Page();
    SetRange(1e-5, 1e-5);
    SetElsewhere(kScanSize, 2e-6);
    Page().GetRotationIncrementEdit()->SetValue(15.0);
    SetElsewhere(kRotation, 170.0);
    // 170 + 15 would be 185, so the step is cut at 180 and does not wrap round to a negative
    // angle.
    QTest::mouseClick(Page().GetRotateButton(1), Qt::LeftButton);
    Drain();
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kRotation)), 180.0f) << "stops at 180";
    QTest::mouseClick(Page().GetRotateButton(2), Qt::LeftButton);
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kRotation)), 0.0f);

    // Up at 90 degrees: the scan rectangle's up is the range's left.
    SetElsewhere(kRotation, 90.0);
    // The offset increment is a percentage of the scan rectangle's size: 10 moves the area by a
    // tenth of its width. With the rectangle turned by 90 degrees, its up direction lies along
    // negative X, so X changes and Y stays at 0.
    Page().GetOffsetIncrementEdit()->SetValue(10.0);
    const double width = std::fabs(Window().ScanRect().GetSize().Width);
    QTest::mouseClick(Page().GetFineOffsetButton(0), Qt::LeftButton);
    Drain();
    EXPECT_NEAR(Value(kXOffset), -0.1 * width, 1e-12);
    EXPECT_NEAR(Value(kYOffset), 0.0, 1e-12);
    // Button 4 centres the object. For the scan area that means the middle of the range, hence an
    // offset of exactly 0.
    QTest::mouseClick(Page().GetFineOffsetButton(4), Qt::LeftButton);
    EXPECT_EQ(Value(kXOffset), 0.0);

    // While the line is edited the centre is the scan rectangle's.
    SetElsewhere(kXOffset, 1e-6);
    // Mouse action 1 with combo entry 1 makes the spectroscopy line the edited object. The scan
    // area was moved to 1e-6 beforehand, so centring on the scan rectangle (1e-6) can be told from
    // centring on the range (0).
    QTest::mouseClick(Page().GetMouseActionRadio(1), Qt::LeftButton);
    Page().GetSpecCombo()->setCurrentIndex(1);
    Drain();
    QTest::mouseClick(Page().GetFineOffsetButton(4), Qt::LeftButton);
    Drain();
    EXPECT_NEAR(Value(kLineXOffset), Window().ScanRect().GetCenter().X, 1e-9);
    EXPECT_NEAR(Value(kLineXOffset), 1e-6, 1e-9);
}

// Takes two points through save, clear and open. The location buttons work in mouse action 1, and
// the test checks that they are disabled again once another action is chosen.
TEST_F(ScanAreaPageTest, SpectroscopyLocationsAreSavedWithTheCommentOpenedAndClearedInTheirMouseAction)
{
    Page();
    EXPECT_FALSE(Page().GetSpecSaveButton()->isEnabled()) << "mouse action 0";
    QTest::mouseClick(Page().GetMouseActionRadio(1), Qt::LeftButton);
    EXPECT_EQ(Page().GetMouseAction(), 1);
    EXPECT_EQ(Window().GetMouseAction(), 1);
    for (QPushButton* pButton : {Page().GetSpecOpenButton(), Page().GetSpecSaveButton(), Page().GetSpecClearButton()})
        EXPECT_TRUE(pButton->isEnabled());
    EXPECT_FALSE(Page().GetSpecLocationCombo()->isEnabled()) << "points: no count";

    CTRectF frame;
    // The points are placed at fractions of the transformer's rectangle, so they lie inside it
    // whatever its size and position are.
    Window().CoordTransformer().GetRect(frame);
    Window().SpecPointGroup(0).AddSpecPoint(CTPointF(frame.X + frame.Width / 4, frame.Y + frame.Height / 2));
    Window().SpecPointGroup(0).AddSpecPoint(CTPointF(frame.X + frame.Width / 2, frame.Y + frame.Height / 4));
    const std::filesystem::path file = Module() / "points.lst";
    // One handler answers both kinds of dialog: it fills in the comment form and selects the file
    // in a file dialog. It stays in place for the later open, which therefore picks the same
    // points.lst that the save wrote.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* pComment = dynamic_cast<CKzoCommentForm*>(&dialog))
            pComment->GetCommentBox()->setPlainText(QStringLiteral("two points"));
        else if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
            pFiles->selectFile(QString::fromStdString(file.string()));
    });
    QTest::mouseClick(Page().GetSpecSaveButton(), Qt::LeftButton);
    // The file is read as raw bytes so that the CR LF after the comment can be checked exactly.
    // The comment is stored as a line that begins with "##".
    const std::optional<std::string> bytes = platform::ReadFileBytes(file);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("##two points\r\n"), std::string::npos);

    QTest::mouseClick(Page().GetSpecClearButton(), Qt::LeftButton);
    EXPECT_TRUE(Window().SpecPointGroup(0).GetPoints().empty());
    // The count before opening proves that the message checked below came from the load and not
    // from the earlier save. The ASSERT_GT also makes sure that the list is not empty when back()
    // is called.
    const size_t calls = m_dialogs.Calls().size();
    QTest::mouseClick(Page().GetSpecOpenButton(), Qt::LeftButton);
    EXPECT_EQ(Window().SpecPointGroup(0).GetPoints().size(), 2u);
    ASSERT_GT(m_dialogs.Calls().size(), calls);
    EXPECT_EQ(m_dialogs.Calls().back().caption, L"Lumo") << "the load message";

    Page().GetSpecCombo()->setCurrentIndex(1);
    Page().GetConfigButton()->setChecked(true);
    Drain();
    SaveTestShot(Page(), "scan-area-page-spectroscopy");
    QTest::mouseClick(Page().GetMouseActionRadio(2), Qt::LeftButton);
    EXPECT_FALSE(Page().GetSpecOpenButton()->isEnabled());
}

TEST_F(ScanAreaPageTest, TheSpacingComboOffersOnlyARegionOfAtMost128Points)
{
    Page();
    QTest::mouseClick(Page().GetMouseActionRadio(1), Qt::LeftButton);
    Page().GetSpecCombo()->setCurrentIndex(2);
    Drain();
    EXPECT_EQ(Page().GetSpecLocationLabel()->text(), QStringLiteral("Spacing"));
    // The spacings double from 1:1 to 1:8192, which is 2^0 to 2^13 and so 14 entries. The same
    // combo is refilled with counts, and its label renamed, when the line is selected.
    ASSERT_EQ(Page().GetSpecLocationCombo()->count(), 14);
    EXPECT_EQ(Page().GetSpecLocationCombo()->itemText(13), QStringLiteral("1:8192"));
    Page().GetSpecCombo()->setCurrentIndex(1);
    EXPECT_EQ(Page().GetSpecLocationLabel()->text(), QStringLiteral("Location"));
    ASSERT_EQ(Page().GetSpecLocationCombo()->count(), 7);
    EXPECT_EQ(Page().GetSpecLocationCombo()->itemText(6), QStringLiteral("128"));

    // The whole scan rectangle at 256 x 256 pixels: 1:1 gives 65536 points, 1:32 gives 64.
    Page().GetSpecCombo()->setCurrentIndex(2);
    // The region covers the whole scan and starts at spacing 1, the densest choice. Validation
    // then coarsens it until at most 128 points are left: 1:16 would still give 16 x 16 = 256,
    // while 1:32 gives 8 x 8 = 64.
    Window().RegionSpec().SetSize(Window().ScanRect().GetSize());
    Page().SetSpecLocationSpacing(2, 1);
    Page().ValidateSpecRectSpaceSelection();
    EXPECT_EQ(Page().GetSpecLocationCombo()->currentText(), QStringLiteral("1:32"));
    EXPECT_EQ(Window().RegionSpec().m_nSpacing, 32);
}

// Runs the export commands on a small image and recognises each format by the first bytes of its
// file. It also pins the order and texts of the context menu and the size of the settings pop-up.
TEST_F(ScanAreaPageTest, TheExportMenuWritesEachFormatAndGifNothing)
{
    Page();
    CImageDataPage* pImage = fotrix::test::MakeImage(8, 6, [](int c, int r) { return c * 9 + r * 30; }).release();
    // This reference keeps the page alive for the test, whatever the window does with its own. It
    // is given back by the Release at the end, after the window has dropped its images.
    pImage->AddRef();   // the acquisition's own
    Window().SetImagePage(pImage);
    // The window takes up the image through the event loop, not at once. Exporting before the
    // current image belongs to this page would find nothing to write.
    ASSERT_TRUE(RunEventsUntil([&] {
        return Window().GetCurrentPageImage() != nullptr && Window().GetCurrentPageImage()->GetPage() == pImage;
    }));

    const CMenu& menu = Page().GetContextMenu();
    std::vector<std::wstring> texts;
    for (const CMenu::SItem& item : menu.GetItems())
        texts.push_back(item.text);
    // The empty texts are the separators. They count as items, so they shift the index of whatever
    // follows them.
    const std::vector<std::wstring> expected{L"Modify Scan Area", L"Add Spec Location", L"Move Tip",
                                             L"Modify Drift Region", L"Atomic Manipulation", L"", L"Move to Center",
                                             L"Export", L"Show Histogram", L"", L"Ref Image: Clear All",
                                             L"Ref Image: Clear", L"", L"Clear Spec locations"};
    EXPECT_EQ(texts, expected);
    // Without image channels the settings pop-up offers no channel image.
    const CMenu settings = Page().BuildSettingsMenu();
    ASSERT_EQ(settings.GetMenuItemCount(), 3);
    EXPECT_EQ(settings.GetItem(0)->text, L"Ref Image: Clear All");
    EXPECT_EQ(settings.GetItem(2)->text, L"Z Bar Zoom Range: Set Z Range...");

    struct Case {
        const char* name;
        std::string start;
    };
    // The leading bytes identify the format: "BM" for a bitmap, "II*" for little-endian TIFF, and
    // FF D8 for the start marker of a JPEG. The text listing is recognised by its heading.
    const Case cases[] = {{"BMP", "BM"}, {"TIFF", "II*"}, {"JPEG", "\xFF\xD8"}, {"ASCII", "Ascii Data Listing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t nIndex = 0;
        // Looks up the format by its text, because the command id is kCmdExportFirst plus the
        // position in kExportEntries. The bound is tested before the entry is read, and the ASSERT
        // after the loop catches a name that is not in the table.
        while (nIndex < KzoScanAreaPage::kExportEntries.size() &&
               KzoScanAreaPage::kExportEntries[nIndex].text != QString::fromLatin1(c.name).toStdWString())
            ++nIndex;
        ASSERT_LT(nIndex, KzoScanAreaPage::kExportEntries.size());
        // A folder for each format lets the test find the result without knowing its extension:
        // the chosen name is plain "image", and the one file in the folder must be the export.
        const std::filesystem::path folder = Module() / c.name;
        std::filesystem::create_directories(folder);
        // The handler refers to this pass's folder, so it is installed anew for each format.
        m_dialogs.OnDialog([&](QDialog& dialog) {
            if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
                pFiles->selectFile(QString::fromStdString((folder / "image").string()));
        });
        m_dialogs.Answer(IDOK);
        Page().OnMenuCommand(KzoScanAreaPage::kCmdExportFirst + static_cast<UINT>(nIndex));
        std::vector<std::filesystem::path> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            written.push_back(entry.path());
        ASSERT_EQ(written.size(), 1u);
        const std::optional<std::string> bytes = platform::ReadFileBytes(written[0]);
        ASSERT_TRUE(bytes);
        // rfind with start position 0 can match only at the beginning, which makes this a "starts
        // with" test.
        EXPECT_EQ(bytes->rfind(c.start, 0), 0u) << written[0];
    }

    const size_t calls = m_dialogs.Calls().size();
    Page().OnMenuCommand(KzoScanAreaPage::kCmdExportFirst + 7);
    EXPECT_EQ(KzoScanAreaPage::kExportEntries[7].text, std::wstring(L"GIF"));
    EXPECT_EQ(m_dialogs.Calls().size(), calls) << "GIF opens no dialog";
    // The window lets go of its images first, then the test gives back its own reference, so the
    // image page outlives its use by the window.
    Window().DeletePageImages();
    pImage->Release();
}

TEST_F(ScanAreaPageTest, TheUpdateTipBoxIsClearedForFastLinesWhileAnImageScanRuns)
{
    Page();
    int nOwner = 0;
    // Puts the workspaces into a running image scan. The address of the local integer stands for
    // the owner of that scan.
    m_pWorkspaces->SetExecutionState(CLWorkspaces::kKindImageScan, 0, &nOwner);
    SetElsewhere(kTimePerLine, 0.5);
    EXPECT_FALSE(Page().GetUpdateTipBox()->isChecked());
    // At 0.5 s a line the box was cleared; this value, a hair under one second, sets it again. The
    // comparison thus allows for rounding, and a line time meant as 1 s is not treated as fast
    // because it arrives slightly low.
    SetElsewhere(kTimePerLine, 1.0 - 1e-7);
    EXPECT_TRUE(Page().GetUpdateTipBox()->isChecked());
    // With no scan running, the same 0.5 s that cleared the box before must leave it checked.
    m_pWorkspaces->SetExecutionState(0, 1, nullptr);
    SetElsewhere(kTimePerLine, 0.5);
    EXPECT_TRUE(Page().GetUpdateTipBox()->isChecked()) << "nothing scans";
}

TEST_F(ScanAreaPageTest, MouseActionsFromTheMenuAndTheZoomButtonsShowOnThePage)
{
    Page();
    // The mouse action commands follow one another, so an offset of 2 from the first selects
    // action 2. The radio, the window and the menu's check mark must then agree, and the previous
    // entry must lose its mark.
    Page().OnMenuCommand(KzoScanAreaPage::kCmdModifyScanArea + 2);
    EXPECT_TRUE(Page().GetMouseActionRadio(2)->isChecked());
    EXPECT_EQ(Window().GetMouseAction(), 2);
    EXPECT_NE(Page().GetContextMenu().GetItem(2)->nFlags & MF_CHECKED, 0u);
    EXPECT_EQ(Page().GetContextMenu().GetItem(0)->nFlags & MF_CHECKED, 0u);

    EXPECT_EQ(Page().GetZoomSetButton()->toolTip(), QStringLiteral("Zoom To Scan Area"));
    SetElsewhere(kScanSize, 5.0);
    // One button serves both directions: the first click zooms to the scan area and turns the
    // tooltip into "Reset Zoom", the second returns to level 0. The track bar must show the
    // window's level after both clicks.
    QTest::mouseClick(Page().GetZoomSetButton(), Qt::LeftButton);
    EXPECT_EQ(Page().GetZoomSetButton()->toolTip(), QStringLiteral("Reset Zoom"));
    EXPECT_GT(Window().GetZoomLevel(), 0);
    EXPECT_EQ(Page().GetZoomTrackBarValue(), Window().GetZoomLevel());
    // The expected factor is taken from the window and formatted in the same way. Only the start
    // of the label is compared, as the area text follows it.
    EXPECT_TRUE(Page().GetRangeLabel()->text().startsWith(
        QString::fromStdWString(platform::Format(L"  x %.2f", Window().GetZoomFactor()))));
    QTest::mouseClick(Page().GetZoomSetButton(), Qt::LeftButton);
    EXPECT_EQ(Window().GetZoomLevel(), 0);
    EXPECT_EQ(Page().GetZoomTrackBarValue(), 0);
    SaveTestShot(Page(), "scan-area-page");
}

// Writes the layout of one page, adds an element that no reader knows, and loads the result into a
// second page on the same object. This shows that an unknown element ahead of the known ones does
// not stop the reading.
TEST_F(ScanAreaPageTest, TheLayoutRoundTripsAndPassesOverWhatItDoesNotKnow)
{
    Page();
    Page().GetConfigButton()->setChecked(true);
    CTXmlWriter writer;
    writer.Open();
    writer.StartTag(L"Layout");
    writer.CloseStartTag(0);
    Page().WriteLayout(writer);
    writer.EndTag();
    std::wstring text = writer.GetXml();
    EXPECT_NE(text.find(L"ConfigButton=\"TRUE\""), std::wstring::npos);
    EXPECT_NE(text.find(L"<ScanAreaWindow"), std::wstring::npos);
    // Something unknown ahead of what is known.
    text.replace(text.find(L"<Persistence"), 0, L"<Unknown A=\"1\"><Deeper/></Unknown>");

    // The inserted element has an attribute and a child of its own, so the reader must pass over a
    // whole subtree and not just one tag. The second page starts without the checked config
    // button, so that state has to come from the text.
    KzoScanAreaPage other(KzoItemPropertyPageBase::kDashboardLocation);
    other.CreatePropetyPage(m_pObject.Get());
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Moves on to the first element, since ReadLayout is called with the reader standing on one.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    EXPECT_TRUE(other.ReadLayout(reader));
    EXPECT_TRUE(other.GetConfigButton()->isChecked());
    // This page is never shown, and Qt reports a child of an unshown parent as not visible.
    // isHidden tells whether the panel itself was explicitly hidden, which is what the layout
    // controls.
    EXPECT_FALSE(other.GetConfigPanel()->isHidden());
}

}  // namespace scan_page_test

namespace scan_page_test {

TEST_F(ScanAreaPageTest, ATipMoveFromAnotherThreadReachesTheItemAndTheTimerShowsTheReportedTip)
{
    Page();
    const CTPointF point(1e-7f, -2e-7f);
    // The test thread sits in join while the other thread writes, and runs no events. A tip move
    // that waited for the page's thread would hang here.
    std::thread drag([&] { Page().UpdateTipPosition(point, nullptr); });
    drag.join();
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kTipX)), 1e-7f);
    EXPECT_FLOAT_EQ(static_cast<float>(Value(kTipY)), -2e-7f);

    // The item's report reaches the page through its object's queue; the tick shows it.
    Page().OnInitialize();
    EXPECT_TRUE(Page().IsTimerActive());
    // Setting the reported values does not move the tip by itself; the timer tick carries them to
    // the window. OnTimer is called directly, so the test need not wait for a real tick.
    Page().SetXValue(3e-7);
    Page().SetYValue(4e-7);
    Page().GetUpdateTipBox()->setChecked(true);
    Page().OnTimer();
    EXPECT_FLOAT_EQ(Window().GetTipPosition().X, 3e-7f);
    EXPECT_FLOAT_EQ(Window().GetTipPosition().Y, 4e-7f);
    EXPECT_NE(Window().ScanTip().GetVisible(), 0);
    // With the box cleared, the next tick hides the tip marker even though the reported position
    // has not changed.
    Page().GetUpdateTipBox()->setChecked(false);
    Page().OnTimer();
    EXPECT_EQ(Window().ScanTip().GetVisible(), 0);
    Page().OnFinalize();
    EXPECT_FALSE(Page().IsTimerActive());
}

}  // namespace scan_page_test

namespace scan_page_test {

// Opens the real pop-up with the right mouse button and chooses an entry by clicking on it, so the
// route from the window to the page's command handling is covered, not just the handler.
TEST_F(ScanAreaPageTest, ARightClickOnTheWindowOpensTheContextMenuWhoseChoiceSetsTheMouseAction)
{
    Page();
    QStringList texts;
    bool bOpened = false;
    QTimer poll;
    // An open menu can keep control inside its own event loop, so a timer does the choosing from
    // within. The flag makes it act once, although the timer fires every 5 ms and the menu may
    // still be up at the next tick.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (pMenu == nullptr || bOpened)
            return;
        bOpened = true;
        for (QAction* pAction : pMenu->actions())
            texts.push_back(pAction->text());
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->text() == QStringLiteral("Move Tip")) {
                QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
                return;
            }
        }
        // Reached when the entry is not found. Closing the menu ends the wait below, so a renamed
        // entry shows up as a failed check instead of a menu left open.
        pMenu->close();
    });
    poll.start(5);
    const QPoint centre = Window().rect().center();
    QTest::mouseClick(&Window(), Qt::RightButton, {}, centre);
    // Waits until the menu has been both seen and closed. Testing for closed alone would already
    // hold before it opens.
    EXPECT_TRUE(RunEventsUntil([&] { return bOpened && QApplication::activePopupWidget() == nullptr; }));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), QStringLiteral("Modify Scan Area"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Export")));
    EXPECT_EQ(Page().GetMouseAction(), 2);
    EXPECT_EQ(Window().GetMouseAction(), 2);
    EXPECT_TRUE(Page().GetMouseActionRadio(2)->isChecked());
}

// Radio 1 hands control to the line time and radio 0 gives it back to the speed. The quantity that
// is not being edited is derived from the other, and its edit is disabled.
TEST_F(ScanAreaPageTest, TheSpeedModeRadioSwitchesWhichOfSpeedAndLineTimeIsEdited)
{
    Page();
    QTest::mouseClick(Page().GetSpeedModeRadio(1), Qt::LeftButton);
    EXPECT_FALSE(Page().GetScanSpeedEdit()->isEnabled());
    EXPECT_TRUE(Page().GetLineTimeEdit()->isEnabled());
    // Line-time mode: a size change keeps the line time.
    SetRange(1e-5, 1e-5);
    SetElsewhere(kTimePerLine, 0.5);
    // The line time stays at 0.5 s, so the speed has to follow the new size: 2e-6 / 0.5 = 4e-6
    // m/s.
    SetElsewhere(kScanSize, 2e-6);
    EXPECT_NEAR(Value(kTimePerLine), 0.5, 1e-12);
    EXPECT_NEAR(Value(kNavigationSpeed0), 4e-6, 1e-12);
    QTest::mouseClick(Page().GetSpeedModeRadio(0), Qt::LeftButton);
    EXPECT_TRUE(Page().GetScanSpeedEdit()->isEnabled());
    EXPECT_FALSE(Page().GetLineTimeEdit()->isEnabled());
}

}  // namespace scan_page_test

namespace scan_page_test {

TEST_F(ScanAreaPageTest, APageThatOutlivesItsItemLetsGoWithoutTouchingTheSettingsItems)
{
    Page();
    // The window item and its settings items go first, as when the item is taken out of the model.
    m_pObject->SetItem(nullptr);
    // The page is destroyed after its object has already lost the item, so its clean-up must not
    // go through the item or the settings items. There is nothing to compare afterwards: reaching
    // the next line is the result.
    m_pPage.reset();
    SUCCEED();
}

}  // namespace scan_page_test

namespace scan_page_test {

// Failed drift selections reported from a model thread: a burst gives one warning, a later one
// its own; the page's thread never waits on the reporting thread.
TEST_F(ScanAreaPageTest, FailedDriftSelectionsInABurstShowOneWarning)
{
    Page();
    // Counts the warnings recorded so far by kind, caption and the start of the text, so other
    // dialogs do not disturb the number. Each comparison adds 0 or 1.
    const auto warnings = [this] {
        int n = 0;
        for (const RecordingDialogs::SCall& call : m_dialogs.Calls())
            n += call.kind == RecordingDialogs::EKind::MessageBox && call.caption == L"Lumo" &&
                 call.text.starts_with(L"The Tracking Region is too close to the image border.\nRe-select");
        return n;
    };
    // Both reports are made and the thread has ended before the page's thread handles events, so
    // they are pending together and are merged into one warning. Draining between them would make
    // them two separate reports.
    std::thread model([this] {
        Item().NotifyDriftSelectionFailed();
        Item().NotifyDriftSelectionFailed();
    });
    model.join();
    Drain();
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(m_dialogs.Calls().back().text,
              L"The Tracking Region is too close to the image border.\nRe-select the region, or reduce the search "
              L"range or reference raduis");

    // The first warning has been dealt with by now, so this report must bring a new one. It shows
    // that the merging ends with the burst and does not silence later failures.
    std::thread later([this] { Item().NotifyDriftSelectionFailed(); });
    later.join();
    Drain();
    EXPECT_EQ(warnings(), 2);
}

// The five values are first set to something other than 0, so that finding 0 afterwards proves the
// reset. The reset is called on another thread, and the values are read after the page's thread
// has drained its queue.
TEST_F(ScanAreaPageTest, SwitchingDriftOffFromTheModelClearsTheDriftValues)
{
    Page();
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    using namespace KzoParams::DriftSettings;
    const int32_t ids[] = {kDisplacementX, kDisplacementY, kVelocityX, kVelocityY, kDriftSpeed};
    for (int32_t nID : ids)
        ASSERT_TRUE(drift.SetDoublePropertyValue(nID, 1.5e-9, &m_elsewhere)) << nID;
    std::thread model([this] { Item().ResetDriftValues(); });
    model.join();
    Drain();
    for (int32_t nID : ids) {
        CKzoParam param;
        ASSERT_TRUE(drift.GetProperty(nID, param)) << nID;
        EXPECT_EQ(param.m_vtValue.GetValue<double>(), 0.0) << nID;
    }
}

}  // namespace scan_page_test

namespace scan_page_test {

// The drift combo's three modes as a person chooses them with the keyboard.
TEST_F(ScanAreaPageTest, DriftModesSetWhatCanBeEditedTheMouseActionAndTheDriftValues)
{
    Page();
    QComboBox& combo = *Page().GetDriftModeCombo();
    // Goes to the first entry with Home and then steps down, so the result does not depend on
    // where the combo stood. Entries before the wanted one are passed on the way.
    const auto choose = [&](int nIndex) {
        QTest::keyClick(&combo, Qt::Key_Home);
        for (int i = 0; i < nIndex; ++i)
            QTest::keyClick(&combo, Qt::Key_Down);
        Drain();
    };
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    using namespace KzoParams::DriftSettings;
    const int32_t ids[] = {kDisplacementX, kDisplacementY, kVelocityX, kVelocityY, kDriftSpeed};
    // EXPECT is used here because an ASSERT returns without a value and so cannot stand in a
    // lambda that returns a double.
    const auto driftValue = [&](int32_t nID) {
        CKzoParam param;
        EXPECT_TRUE(drift.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<double>();
    };
    // Gives the page a known mouse action before automatic drift correction takes it over, so the
    // test can see whether that action comes back.
    Page().SetMouseAction(CKzoScanAreaWindow::kMoveTip);

    choose(ScanPageModel::kDriftAuto);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Auto Set"));
    EXPECT_EQ(driftValue(kDriftMode), 1.0);
    // Automatic mode switches to drawing the drift region. The five drift edits and the X offset
    // edit are locked, while the offset radios and the "previous" box become available.
    EXPECT_EQ(Page().GetMouseAction(), CKzoScanAreaWindow::kModifyDriftRegion);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Page().GetDriftEdit(i)->isEnabled()) << i;
    EXPECT_TRUE(Page().GetDriftOffsetRadio(0)->isEnabled());
    EXPECT_TRUE(Page().GetDriftPreviousBox()->isEnabled());
    EXPECT_FALSE(Page().GetXOffsetEdit()->isEnabled());

    choose(ScanPageModel::kDriftManual);
    // Leaving automatic mode brings back the mouse action that was in force before it. Edits 2 and
    // 3 stay locked in manual mode until the second offset radio is chosen.
    EXPECT_EQ(Page().GetMouseAction(), CKzoScanAreaWindow::kMoveTip);
    EXPECT_TRUE(Page().GetDriftEdit(0)->isEnabled());
    EXPECT_TRUE(Page().GetDriftEdit(4)->isEnabled());
    EXPECT_FALSE(Page().GetDriftEdit(2)->isEnabled());
    EXPECT_FALSE(Page().GetDriftEdit(3)->isEnabled());
    QTest::mouseClick(Page().GetDriftOffsetRadio(1), Qt::LeftButton);
    EXPECT_TRUE(Page().GetDriftEdit(2)->isEnabled());
    EXPECT_TRUE(Page().GetDriftEdit(3)->isEnabled());
    EXPECT_EQ(driftValue(kOffsetMode), 1.0);
    EXPECT_TRUE(Page().GetXOffsetEdit()->isEnabled());

    // Fills the drift values again so that switching off has something to clear.
    for (int32_t nID : ids)
        ASSERT_TRUE(drift.SetDoublePropertyValue(nID, 2.5e-9, &m_elsewhere)) << nID;
    choose(ScanPageModel::kDriftOff);
    EXPECT_EQ(driftValue(kDriftMode), 0.0);
    for (int32_t nID : ids)
        EXPECT_EQ(driftValue(nID), 0.0) << nID;
    EXPECT_FALSE(Page().GetDriftOffsetRadio(1)->isEnabled());
    EXPECT_FALSE(Page().GetDriftPreviousBox()->isEnabled());
    EXPECT_EQ(Page().GetMouseAction(), CKzoScanAreaWindow::kMoveTip);

    // The window stopping the correction goes through the same rules.
    choose(ScanPageModel::kDriftAuto);
    // Calls the page's mode change directly, without the combo. The combo must follow to entry 0,
    // and the earlier mouse action must return just as it does after a choice by hand.
    Page().ChangeDriftMode(0);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(Page().GetMouseAction(), CKzoScanAreaWindow::kMoveTip);
    // The tab is found by its title, so the picture does not depend on the order of the tabs.
    for (int i = 0; i < Page().GetTabs()->count(); ++i) {
        if (Page().GetTabs()->tabText(i) == QStringLiteral("Drift Settings"))
            Page().GetTabs()->setCurrentIndex(i);
    }
    Drain();
    SaveTestShot(*Page().GetTabs(), "scan-page-drift");
}

TEST_F(ScanAreaPageTest, CumulativeDriftFromAModelThreadShowsItsValidValues)
{
    Page();
    // The flags say which of the two numbers count. Both are valid here, so both edits take their
    // values.
    std::thread model([this] { Item().OnTotalDriftUpdate(ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid,
                                                         3e-9, -4e-9); });
    model.join();
    Drain();
    EXPECT_DOUBLE_EQ(Page().GetCumulativeEdit(0)->GetValue(), 3e-9);
    EXPECT_DOUBLE_EQ(Page().GetCumulativeEdit(1)->GetValue(), -4e-9);
    // Only dy valid: dx keeps what the edit shows.
    std::thread second([this] { Item().OnTotalDriftUpdate(ScanPageModel::kDriftYValid, 9e-9, 1e-9); });
    second.join();
    Drain();
    EXPECT_DOUBLE_EQ(Page().GetCumulativeEdit(0)->GetValue(), 3e-9);
    EXPECT_DOUBLE_EQ(Page().GetCumulativeEdit(1)->GetValue(), 1e-9);
    EXPECT_NE(Window().DriftRangeRect().GetVisible(), 0);

    // No drift at all hides the range rectangle.
    Page().UpdateCumulativeDrift(ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid, 0.0, 0.0);
    EXPECT_EQ(Window().DriftRangeRect().GetVisible(), 0);
}

// The button has to clear two separate things: the cumulative drift shown on the page, and the
// displacement stored in the drift settings item. Both are therefore set to non-zero values first.
TEST_F(ScanAreaPageTest, TheDriftResetButtonClearsTheValuesAndHidesTheRangeRectangle)
{
    Page();
    Page().UpdateCumulativeDrift(ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid, 2e-9, 5e-9);
    ASSERT_NE(Window().DriftRangeRect().GetVisible(), 0);
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    ASSERT_TRUE(drift.SetDoublePropertyValue(KzoParams::DriftSettings::kDisplacementX, 1e-9, &m_elsewhere));
    // The button is looked up by its object name, so "DriftReset" has to stay as it is even if the
    // visible text changes.
    auto* pReset = Page().findChild<QPushButton*>(QStringLiteral("DriftReset"));
    ASSERT_NE(pReset, nullptr);
    EXPECT_EQ(pReset->text(), QStringLiteral("Reset"));
    QTest::mouseClick(pReset, Qt::LeftButton);
    Drain();
    EXPECT_EQ(Window().DriftRangeRect().GetVisible(), 0);
    EXPECT_EQ(Page().GetCumulativeEdit(0)->GetValue(), 0.0);
    EXPECT_EQ(Page().GetCumulativeEdit(1)->GetValue(), 0.0);
    CKzoParam param;
    ASSERT_TRUE(drift.GetProperty(KzoParams::DriftSettings::kDisplacementX, param));
    EXPECT_EQ(param.m_vtValue.GetValue<double>(), 0.0);
}

}  // namespace scan_page_test

namespace scan_page_test {

// Typed drift areas against a 10 um scan of 100 points per line (one pixel is 100 nm).
TEST_F(ScanAreaPageTest, TypedDriftAreasKeepWithinOnePixelAndTheScan)
{
    Page();
    // The range is set to 20 um first, so that the 10 um typed next fits and is not cut down.
    SetRange(2e-5, 2e-5);
    Type(*Page().GetSizeEdit(), QStringLiteral("10 um"));
    ASSERT_NEAR(Value(KzoParams::ScanAreaWindow::kScanSize), 1e-5, 1e-12);
    // 100 points over 10 um make one pixel 1e-7 m, the unit behind the expected sizes below.
    ASSERT_TRUE(Item().SetIntPropertyValue(KzoParams::ScanAreaWindow::kXResolution, 100, &m_elsewhere));
    Drain();
    QTest::keyClick(Page().GetDriftModeCombo(), Qt::Key_Down);   // "Auto Set" opens the area edits
    Drain();
    ASSERT_TRUE(Page().GetDriftAreaEdit(1)->isEnabled());
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    const auto driftValue = [&](int32_t nID) {
        CKzoParam param;
        EXPECT_TRUE(drift.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<double>();
    };

    // Opened, the edits show the item's diameters.
    EXPECT_NEAR(Page().GetDriftAreaEdit(0)->GetValue(), 2.0 * driftValue(101), driftValue(101) * 1e-6);
    EXPECT_NEAR(Page().GetDriftAreaEdit(1)->GetValue(), 2.0 * driftValue(102), driftValue(102) * 1e-6);
    // A reference below one pixel becomes two pixels wide; the search area follows at three times.
    Type(*Page().GetDriftAreaEdit(1), QStringLiteral("20 nm"));
    EXPECT_NEAR(Page().GetDriftAreaEdit(1)->GetValue(), 2e-7, 2e-7 * 1e-6);
    EXPECT_EQ(Page().GetDriftPixelEdit(1)->GetValue(), 2.0);
    EXPECT_NEAR(driftValue(102), 1e-7, 1e-7 * 1e-6);
    EXPECT_EQ(driftValue(113), 1.0);
    EXPECT_NEAR(Page().GetDriftAreaEdit(0)->GetValue(), 6e-7, 6e-7 * 1e-6);
    EXPECT_NEAR(driftValue(101), 3e-7, 3e-7 * 1e-6);
    EXPECT_EQ(driftValue(112), 3.0);
    EXPECT_EQ(Page().GetDriftPixelEdit(0)->GetValue(), 6.0);

    // A search area larger than the scan becomes the scan.
    Type(*Page().GetDriftAreaEdit(0), QStringLiteral("30 um"));
    // The 30 um typed is cut to the 10 um scan, so the stored radius is 5 um, and the window's
    // search region follows.
    EXPECT_NEAR(Page().GetDriftAreaEdit(0)->GetValue(), 1e-5, 1e-5 * 1e-6);
    EXPECT_NEAR(driftValue(101), 5e-6, 5e-6 * 1e-6);
    EXPECT_EQ(driftValue(112), 100.0);
    EXPECT_EQ(Page().GetDriftPixelEdit(0)->GetValue(), 200.0);
    EXPECT_NEAR(Window().GetSearchRgnSize(), 1e-5, 1e-5 * 1e-6);
}

}  // namespace scan_page_test

namespace scan_page_test {

// A reference region drawn on the window below one pixel: the page widens it, makes the search
// area three times as large, and sets the reference centre in pixels inside the resolution.
TEST_F(ScanAreaPageTest, ARegionDrawnOnTheWindowFollowsThePixelRuleAndSetsTheCentre)
{
    Page();
    SetRange(2e-5, 2e-5);
    Type(*Page().GetSizeEdit(), QStringLiteral("20 um"));
    // One pixel is 1.25 um, more than the smallest region the window draws.
    ASSERT_TRUE(Item().SetIntPropertyValue(KzoParams::ScanAreaWindow::kXResolution, 16, &m_elsewhere));
    Drain();
    QTest::keyClick(Page().GetDriftModeCombo(), Qt::Key_Down);
    Drain();
    // Asks for a region far below one pixel, then reports it to the page as the window's own edit.
    Window().SetRefRgnSize(1e-9f);
    SSenderInfo window = WindowSender();
    Page().UpdateRefRegionData(1, &window);
    Drain();
    // The window is the sender, yet it must receive the corrected size, because the page has
    // changed what was drawn. Two pixels of 1.25 um make 2.5 um, and the search area is three
    // times that, 7.5 um or 6 pixels.
    EXPECT_NEAR(Window().GetRefRgnSize(), 2.5e-6, 2.5e-6 * 1e-4);
    EXPECT_NEAR(Page().GetDriftAreaEdit(1)->GetValue(), 2.5e-6, 2.5e-6 * 1e-4);
    EXPECT_NEAR(Window().GetSearchRgnSize(), 7.5e-6, 7.5e-6 * 1e-4);
    EXPECT_EQ(Page().GetDriftPixelEdit(0)->GetValue(), 6.0);
    CDriftSettingsItem& drift = *Item().GetDriftSettingsItem();
    int32_t nX = 0;
    int32_t nY = 0;
    Item().GetScanResolution(nX, nY);
    // The reference centre is kept in whole pixels. X is checked against the points per line and Y
    // against the number of lines, and a valid index runs from 0 to one less than the resolution.
    for (int32_t nID : {KzoParams::DriftSettings::kReferenceCentreX, KzoParams::DriftSettings::kReferenceCentreY}) {
        CKzoParam param;
        ASSERT_TRUE(drift.GetProperty(nID, param)) << nID;
        const int nPixel = param.m_vtValue.GetValue<int32_t>();
        EXPECT_GE(nPixel, 0) << nID;
        EXPECT_LT(nPixel, nID == KzoParams::DriftSettings::kReferenceCentreX ? nX : nY) << nID;
    }
}

}  // namespace scan_page_test
