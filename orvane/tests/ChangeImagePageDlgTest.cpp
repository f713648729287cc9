/*
 * Drives the dialog that changes a page's sizes, skew, comment and label, from the image window's
 * own command through to the page, the window title and the pixels on screen. A test opens a
 * window through the fixture, hands m_dialogs a callback, then sends ID_CHANGE_PAGE; the callback
 * receives the dialog, edits it and closes it. The callback has to be registered before the
 * command is sent. What the callback saw and what remains on the window afterwards are checked
 * separately, because edits go into the live page while the dialog is still open.
 */
#include "orvane/analysis/ChangeImagePageDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace change_image_page_test {

using Dlg = CChangeImagePageDlg;

// Holds a frame, a temporary settings folder and a file folder for each test. Member order
// matters: m_file is declared after m_folder and is therefore destroyed first, while its folder
// still exists.
class ChangeImagePage : public ::testing::Test {
protected:
    ChangeImagePage()
    {
        InitOrvane();
        // QSettings::setPath has no effect on QSettings objects that already exist, so the
        // redirection comes before the frame is opened.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        COrqTwoWindowSelection::GetInstance().Clear();
        // The cast gives null if the panel is of another type. A constructor cannot use ASSERT
        // macros, so the null is kept and OpenImage turns it into a null window that the tests
        // assert on.
        m_frame = dynamic_cast<COrqMDIFrameWnd*>(COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0));
        if (m_frame != nullptr) {
            m_frame->showNormal();
            m_frame->resize(1200, 800);
        }
        QApplication::processEvents();
    }
    ~ChangeImagePage() override
    {
        if (m_frame != nullptr)
            COrqWrapper::GetInstance()->RemoveOrqFromList(m_frame);
        // Runs deletions queued with deleteLater now. Members are destroyed only after this body,
        // so those objects can still reach m_file and the folders while they go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // An image window of a horizontally scanned 4 x 3 page read from its file.
    CImageMDIChildFrm* OpenImage()
    {
        analysis_pages::SImageSpec spec;
        auto page = analysis_pages::MakeImagePage(spec);
        // The file is kept in a member because the window shows a page obtained from it, whereas
        // the page built here is freed when this method returns.
        m_file = std::make_unique<analysis_pages::CFixtureFile>(m_folder, L"image.wz4", std::vector<CKyvPage*>{page.get()});
        if (m_frame == nullptr || !m_frame->OnOpenWindow(m_file->Page(0), 0))
            return nullptr;
        QApplication::processEvents();
        return dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    }

    // Replaces the whole content of an edit as a user would and ends with Return. The tests read
    // the page straight after this call, so the value must have been applied by the time it
    // returns.
    static void Type(CKyvEditEx& edit, const QString& text)
    {
        edit.GetEditWindow()->setFocus();
        edit.GetEditWindow()->selectAll();
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Backspace);
        QTest::keyClicks(edit.GetEditWindow(), text);
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Return);
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"change-page-settings"};
    lumo_test::TestFolder m_folder{"change-page-files"};
    std::unique_ptr<analysis_pages::CFixtureFile> m_file;
    COrqMDIFrameWnd* m_frame = nullptr;
};

TEST_F(ChangeImagePage, EditsReachThePageAtOnceAndCancelMarksTheWindowModified)
{
    CImageMDIChildFrm* window = OpenImage();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->IsModified());
    // An ASSERT inside the callback leaves only the callback, and a dialog that never opened would
    // fail nothing there. This flag, checked after the command, shows that the body was entered.
    bool ran = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* dlg = dynamic_cast<Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ran = true;
        dlg->show();
        QApplication::processEvents();
        SaveTestShot(*dlg, "change-image-page");
        CKyvPage& page = *window->GetPage();
        // The sizes shown are scale × pixels.
        EXPECT_NEAR(dlg->GetEdit(Dlg::IDC_XSIZE).GetValue(), 4e-9, 1e-12);
        EXPECT_NEAR(dlg->GetEdit(Dlg::IDC_YSIZE).GetValue(), 3e-9, 1e-12);

        // A negative X size mirrors the horizontal scan.
        ASSERT_EQ(page.GetScan(), 0);
        // Minus 8 nm over 4 pixels gives a scale of -2 nm per pixel, and the scan value changes
        // from 0 to 1 with the sign.
        Type(dlg->GetEdit(Dlg::IDC_XSIZE), QStringLiteral("-8n"));
        EXPECT_EQ(page.GetScan(), 1);
        EXPECT_NEAR(page.GetXScale(), -2e-9, 1e-13);

        // Skew 89 is taken, 90 refused (the range holds it at 89).
        Type(dlg->GetEdit(Dlg::IDC_SKEW), QStringLiteral("89"));
        // The shear is the Y scale times the tangent of the skew. The tangent of 89 degrees is
        // about 57.3, so the tolerance is relative to the result rather than a fixed length.
        const double at89 = page.GetYScale() * std::tan(89.0 * std::numbers::pi / 180.0);
        EXPECT_NEAR(page.GetXYscale(), at89, std::fabs(at89) * 1e-4);
        Type(dlg->GetEdit(Dlg::IDC_SKEW), QStringLiteral("90"));
        EXPECT_FLOAT_EQ(dlg->GetEdit(Dlg::IDC_SKEW).GetValue(), 89.0f);
        EXPECT_NEAR(page.GetXYscale(), at89, std::fabs(at89) * 1e-4);

        // The comment splits into its three parts when it loses the focus.
        dlg->GetCommentEdit()->setFocus();
        dlg->GetCommentEdit()->selectAll();
        QTest::keyClicks(dlg->GetCommentEdit(), QStringLiteral("a»b»c"));
        dlg->GetLabelEdit()->setFocus();
        QApplication::processEvents();
        std::wstring part;
        page.GetSystemText(part);
        EXPECT_EQ(part, L"a");
        page.GetSessionText(part);
        EXPECT_EQ(part, L"b");
        page.GetUserText(part);
        EXPECT_EQ(part, L"c");

        // The label renames the window: file name, page number, label.
        dlg->GetLabelEdit()->selectAll();
        // The blanks around the word are typed on purpose: the page must store the label trimmed,
        // and the title must carry the trimmed form too.
        QTest::keyClicks(dlg->GetLabelEdit(), QStringLiteral(" Height "));
        dlg->GetCommentEdit()->setFocus();
        QApplication::processEvents();
        std::wstring label;
        page.GetLabel(label);
        EXPECT_EQ(label, L"Height");
        EXPECT_EQ(window->windowTitle(), QStringLiteral("image/%1 Height").arg(page.GetPageNum()));

        auto* cancel = qobject_cast<QPushButton*>(FindControl(*dlg, IDCANCEL, true));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    // The command returns only after the dialog has been dealt with, so the checks below see the
    // final state. Cancel does not roll back: the page keeps its new scan value and the window
    // counts as modified.
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CHANGE_PAGE));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(window->GetPage()->GetScan(), 1);   // the changes stay
}

// What a person sees: after a negative X size each column of the image shows what the
// mirrored column showed before, and the rows stay where they were.
TEST_F(ChangeImagePage, ANegativeXSizeRedrawsTheImageMirrored)
{
    CImageMDIChildFrm* window = OpenImage();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    tagRECT_SIZE rect{};
    window->GetPage()->GetPageRect(rect);
    const int W = rect.width;
    const int H = rect.height;
    // The colour shown at the middle of pixel (x, y) of the page.
    const auto colours = [&]() {
        // Grabs the view and reads the image rectangle again on each call, so a picture that moved
        // between two calls is still sampled in the right place.
        const QImage shot = window->GetImageView()->grab().toImage();
        const fotrix::SPixMap& map = *window->GetPixMap();
        std::vector<std::vector<QRgb>> seen(static_cast<std::size_t>(H), std::vector<QRgb>(static_cast<std::size_t>(W)));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The half steps to the middle of a page pixel, away from borders where scaling
                // could mix colours. With an image 400 wide and W = 4, x = 1 samples at offset
                // 150.
                const int px = map.rcImage.x + static_cast<int>((x + 0.5) * map.rcImage.width / W);
                const int py = map.rcImage.y + static_cast<int>((y + 0.5) * map.rcImage.height / H);
                // Forces the alpha bits on, so that comparing two samples compares colour alone.
                seen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = shot.pixel(px, py) | 0xFF000000u;
            }
        return seen;
    };
    const auto before = colours();
    std::set<QRgb> distinct;
    for (const auto& row : before)
        distinct.insert(row.begin(), row.end());
    ASSERT_GT(distinct.size(), 2u);   // the picture is not symmetric, so a mirror shows
    bool ran = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* dlg = dynamic_cast<Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ran = true;
        dlg->show();
        QApplication::processEvents();
        // The page is 4 pixels wide at 1 nm each, so -4n keeps the size and changes the sign
        // alone. Another magnitude could alter the proportions of the picture as well.
        Type(dlg->GetEdit(Dlg::IDC_XSIZE), QStringLiteral("-4n"));
        QApplication::processEvents();
        ASSERT_LT(window->GetPage()->GetXScale(), 0.0f);
        const auto after = colours();
        SaveTestShot(*window, "change-page-mirrored");
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(after[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                          before[static_cast<std::size_t>(y)][static_cast<std::size_t>(W - 1 - x)])
                    << "pixel " << x << ", " << y;
        dlg->OnOK();
    });
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CHANGE_PAGE));
    EXPECT_TRUE(ran);
}

// The counterpart of the first test: closing with Cancel must not mark the window by itself.
// CompareParams returning false means that the dialog's values still equal the page's.
TEST_F(ChangeImagePage, CancelWithoutAChangeLeavesTheWindowUnmodified)
{
    CImageMDIChildFrm* window = OpenImage();
    ASSERT_NE(window, nullptr);
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* dlg = dynamic_cast<Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(dlg->CompareParams());
        dlg->OnCancel();
    });
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CHANGE_PAGE));
    EXPECT_FALSE(window->IsModified());
}

// Here the page comes straight from memory and not from a file. The command still reports itself
// handled, but the single recorded call is a message box. The count is asserted first because the
// checks after it index element 0.
TEST_F(ChangeImagePage, APageNeverSavedIsToldInsteadOfChanged)
{
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(m_frame->OnOpenWindow(analysis_pages::MakeImagePage({}), 0));
    auto* window = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CHANGE_PAGE));
    ASSERT_EQ(m_dialogs.Calls().size(), 1U);
    EXPECT_EQ(m_dialogs.Calls()[0].kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Change Page");
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"The page is new: save it before changing it.");
}

}  // namespace change_image_page_test
