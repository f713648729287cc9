// The analysis frame's commands as a person gives them: print preview, the preference dialogs,
// the colour-scale pane, the modeless dialogs' toggles, the forwarded commands, Escape and the
// 2-D histogram of two selected images.

#include <gtest/gtest.h>

#include <bit>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "fotrix/Analyze.h"
#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqPrintPreview.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/analysis/UserPreferenceScopePage.h"
#include "orvane/analysis/UserPreferencesDlg.h"
#include "orvane/controls/ChildPropertySheet.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/KyvPreviewView.h"
#include "orvane/frames/KyvView.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/image/RangeBarWnd.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace orq_frame_commands_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;
using Op = COrqMDIFrameWnd::EOperation;

// Loads the text behind a resource id, so the tests compare a dialog or prompt with the program's
// own string and hold no second copy of its wording.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Stands for an analysis window: keeps its page, prints a red square with its title and, clicked
// during an operation, names itself to the frame.
class CPrintChild : public COrvaneMDIChildWnd, public IOrqChildWindow {
public:
    // Takes over the pages handed to it, so they live as long as the window. Bare page pointers
    // noted elsewhere, such as CPrintCreators::windowPages, are good only while this window
    // exists.
    CPrintChild(EOrqChildKind kind, std::vector<std::unique_ptr<CKyvPage>> pages) : m_kind(kind), m_pages(std::move(pages))
    {
        setWidget(new QWidget);
    }

    EOrqChildKind GetOrqChildKind() const override { return m_kind; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    // A window built without pages answers null; with several, the first one stands for the
    // window.
    CKyvPage* GetPage() override { return m_pages.empty() ? nullptr : m_pages.front().get(); }
    void SetPrintPageInfo(BOOL print) override { printPageInfo = print; }
    BOOL IsPageModified() const override { return modified ? TRUE : FALSE; }
    // Reports success and counts the call, but leaves modified as it was. A second request would
    // therefore count again, and a test can tell one save from two.
    BOOL SaveModifiedPage() override
    {
        ++saves;
        return TRUE;
    }
    // Works in the pixels of whatever device the painter draws on, so the page scales with a
    // printer or a preview picture. The title starts 20 pixels below the middle, clear of the red
    // half, and so takes no pure red pixels from what RedShare counts.
    int PrintPage(QPainter& painter) override
    {
        ++printed;
        // The upper half of the page red, the title below it.
        const QSize page(painter.device()->width(), painter.device()->height());
        painter.fillRect(QRect(QPoint(0, 0), QSize(page.width(), page.height() / 2)), Qt::red);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, page.height() / 2 + 20), QSize(page.width(), 200)), Qt::AlignLeft, windowTitle());
        return 1;
    }

    int printed = 0;
    // Holds -1 until the frame calls SetPrintPageInfo, which keeps "never told" apart from FALSE
    // (0) and TRUE (1).
    int printPageInfo = -1;
    bool modified = false;
    int saves = 0;

private:
    EOrqChildKind m_kind;
    std::vector<std::unique_ptr<CKyvPage>> m_pages;
    int m_nPosition = -1;
};

// Creators for the kinds given while alive, recording the windows and their pages.
class CPrintCreators {
public:
    // The registered creators hold this object's address, so it has to stay where it is until its
    // destructor has taken them back.
    explicit CPrintCreators(std::vector<EOrqChildKind> kinds) : m_kinds(std::move(kinds))
    {
        for (const EOrqChildKind kind : m_kinds)
            RegisterOrqChildCreator(kind, [this](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
                // The two modeless dialogs need no page and are not recorded, so indexes into
                // windows count print children only.
                if (request.kind == EOrqChildKind::FourierParamsDlg || request.kind == EOrqChildKind::AutoCorrelateDlg)
                    return std::make_unique<QDialog>();
                // The page addresses are noted before the move below, because request.pages no
                // longer holds the pages once the window owns them.
                std::vector<CKyvPage*> pages;
                for (const auto& page : request.pages)
                    pages.push_back(page.get());
                auto window = std::make_unique<CPrintChild>(request.kind, std::move(request.pages));
                // The three lists grow together: entry i of windows, windowPages and windowColors
                // belongs to the same request, in the order the frame asked.
                windows.emplace_back(window.get());
                windowPages.push_back(pages);
                windowColors.push_back(request.colors);
                return window;
            });
    }
    // An empty creator replaces each one registered, so no later request can run a lambda that
    // points to this destroyed object.
    ~CPrintCreators()
    {
        for (const EOrqChildKind kind : m_kinds)
            RegisterOrqChildCreator(kind, {});
    }
    // A copy would share the kinds but not the registration: its destructor would withdraw
    // creators that still serve the first object.
    CPrintCreators(const CPrintCreators&) = delete;
    CPrintCreators& operator=(const CPrintCreators&) = delete;

    // A QPointer turns null when its window is deleted, so a test may close windows without
    // leaving a dangling entry here.
    std::vector<QPointer<CPrintChild>> windows;
    std::vector<std::vector<CKyvPage*>> windowPages;
    std::vector<SOrqDisplayColors> windowColors;

private:
    std::vector<EOrqChildKind> m_kinds;
};

// Stands for the data-file browser: notes what the frame asks of it.
class CTestBrowser : public COrvaneMDIChildWnd, public IOrqChildWindow, public IOrqBrowserWindow {
public:
    CTestBrowser() { setWidget(new QWidget); }

    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::Browser; }
    int GetListPosition() const override { return 0; }
    void SetListPosition(int) override {}
    CKyvPage* GetPage() override { return nullptr; }

    // The flag becomes part of the text, so one comparison of heard checks the call, its argument
    // and its place in the sequence.
    void UpdateBrowserSettings(BOOL reloadThumbnails) override { heard.push_back(reloadThumbnails ? L"settings reload" : L"settings"); }
    void BrowserFileAdded(const std::wstring& path) override { heard.push_back(L"added " + path); }
    void UpdateBrowserThumbNail(CKyvPage* page) override
    {
        std::wstring label;
        page->GetLabel(label);
        heard.push_back(L"thumbnail " + label);
    }
    void UpdateBrowserDefaultSavePath() override { heard.push_back(L"save path"); }
    void UpdateBrowserTempPath() override { heard.push_back(L"temp path"); }
    // Writes both flags as numbers before the folder: a new folder with unchanged settings reads
    // "path 0 1 " followed by the folder, and new settings with the old folder read "path 1 0 "
    // and the folder.
    void UpdateBrowserPath(BOOL settingsChanged, BOOL pathChanged, const std::wstring& folder) override
    {
        heard.push_back(platform::Format(L"path %d %d ", settingsChanged, pathChanged) + folder);
    }

    std::vector<std::wstring> heard;
};

class AnalysisFrameCommands : public ::testing::Test {
protected:
    AnalysisFrameCommands()
    {
        InitOrvane();
        // From here on, user-scope INI settings are read and written below the fixture's temporary
        // folder, not in the account of whoever runs the tests. QSettings objects that already
        // exist keep their path.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The selection is a singleton that outlives each test, so it is emptied here and again in
        // the destructor; otherwise an image picked in one test would still be selected in the
        // next.
        COrqTwoWindowSelection::GetInstance().Clear();
        m_frame.resize(1000, 700);
        m_frame.show();
    }
    ~AnalysisFrameCommands() override { COrqTwoWindowSelection::GetInstance().Clear(); }

    void SendPage(std::unique_ptr<CKyvPage> page)
    {
        // The message can carry only a bare pointer, so ownership is released here and passes on
        // with the message. Callers must not touch the page afterwards; they look for the new
        // window as soon as this returns.
        SendPrivateMessage(&m_frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), 0);
    }
    // The button of the frame's tool bar that gives the command, with the commands' rules run.
    QToolButton* ToolButton(UINT barId, UINT command)
    {
        // The rules run first because the enabled state is only as fresh as the last update. Null
        // comes back if the bar is missing, the command is not on it, or its widget is no tool
        // button, so callers check before clicking.
        m_frame.UpdateFrameCommands();
        CHiColorToolBar* bar = m_frame.GetToolBar(barId);
        QAction* action = bar != nullptr ? bar->CommandAction(command) : nullptr;
        return action != nullptr ? qobject_cast<QToolButton*>(bar->widgetForAction(action)) : nullptr;
    }
    // The frame's menu entry of the command, with the commands' rules run.
    QAction* MenuAction(UINT command)
    {
        // Callers fetch the action again after each change of state, since this update is what
        // refreshes its enabled and checked marks.
        m_frame.UpdateFrameCommands();
        return m_frame.GetFrameAction(command);
    }
    // Finds a button by the command number stored in its action's data, across all tool bars below
    // the frame, and takes the first match. An action without data reads as 0, so 0 is no usable
    // command here. Unlike ToolButton, it runs no command rules.
    QToolButton* PreviewTool(UINT command)
    {
        for (QToolBar* bar : m_frame.findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->data().toUInt() == command)
                    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
        return nullptr;
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"orq-commands-settings"};
    lumo_test::TestFolder m_data{"orq-commands-data"};
    // Declared last, so it is destroyed first: the frame can still reach the recorded dialogs, the
    // program folder and the temporary folders while it shuts down.
    COrqMDIFrameWnd m_frame{nullptr, nullptr, 1};
};

// The share of pure red pixels in a picture.
double RedShare(const QImage& picture)
{
    // In RGB32 each pixel reads as opaque, which makes the exact comparison with qRgb work
    // whatever format the grab had. Blended edge pixels do not count. The result runs from 0 to 1,
    // and the picture must not be empty, since its area is the divisor.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    return static_cast<double>(red) / static_cast<double>(image.width() * image.height());
}

// ---- print preview ----

TEST_F(AnalysisFrameCommands, PrintPreviewShowsTheActiveWindowsPageAndAsksImageWindowsAboutPageInformation)
{
    CPrintCreators creators({EOrqChildKind::ImageWindow, EOrqChildKind::StaticGraph});
    // Nothing to preview without a window.
    QToolButton* button = ToolButton(COrqMDIFrameWnd::ID_MAIN_TOOLBAR, COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());

    SImageSpec spec;
    spec.label = L"Height";
    SendPage(MakeImagePage(spec));
    ASSERT_EQ(creators.windows.size(), 1u);
    CPrintChild* image = creators.windows[0];
    m_frame.GetMDIClient()->setActiveSubWindow(image);
    // The temporary page lives only to the end of this statement, so the graph window cannot be
    // showing this very object later on.
    ASSERT_TRUE(m_frame.CreateGraphWindow(*MakeImagePage(spec)));
    ASSERT_EQ(creators.windows.size(), 2u);
    CPrintChild* graph = creators.windows[1];

    struct Case {
        CPrintChild* child;
        int answer;
        int printPageInfo;   // what the window was told, -1 not asked
    };
    // The image window is previewed twice, once for each answer, and has to be told TRUE and then
    // FALSE. The graph window must not be asked, so its IDYES is never queued and its -1 has to
    // survive.
    for (const Case& c : {Case{image, IDYES, TRUE}, Case{image, IDNO, FALSE}, Case{graph, IDYES, -1}}) {
        SCOPED_TRACE(c.child->windowTitle().toStdString());
        m_frame.GetMDIClient()->setActiveSubWindow(c.child);
        // Both records are reset each round; otherwise the second image round could pass on what
        // the first one left behind.
        c.child->printPageInfo = -1;
        c.child->printed = 0;
        // Calls accumulate over the whole test, so each round measures its own questions against
        // this count.
        const size_t asked = m_dialogs.Calls().size();
        if (c.printPageInfo >= 0)
            m_dialogs.Answer(c.answer);
        button = ToolButton(COrqMDIFrameWnd::ID_MAIN_TOOLBAR, COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);

        EXPECT_EQ(c.child->printPageInfo, c.printPageInfo);
        if (c.printPageInfo >= 0) {
            ASSERT_EQ(m_dialogs.Calls().size(), asked + 1);
            EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(COrqMDIFrameWnd::IDS_PRINT_PAGE_INFO));
            EXPECT_EQ(m_dialogs.Calls().back().caption, Catalogue(COrqMDIFrameWnd::IDS_PRINT_PAGE_INFO_CAPTION));
        } else {
            EXPECT_EQ(m_dialogs.Calls().size(), asked);
        }
        // The preview covers the client and shows the window's page; the view is the child's
        // hidden pane.
        EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 1);
        EXPECT_EQ(m_frame.GetPreviewedChild(), c.child);
        auto* preview = m_frame.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        // A lower bound, because the preview may render the page more than once while it is being
        // shown and laid out.
        EXPECT_GE(c.child->printed, 1);
        COrqPrintPreview* view = nullptr;
        // The search goes by C++ type through dynamic_cast, so it does not depend on what the
        // view's Qt meta-object says.
        for (QWidget* pane : c.child->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<COrqPrintPreview*>(pane))
                view = found;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(ControlId(view), COrqPrintPreview::AFX_IDW_PANE_FIRST);
        EXPECT_TRUE(view->isHidden());
        // Gives the preview's pending layout and paint events time to run before the frame is
        // grabbed.
        QTest::qWait(50);
        const QImage shot = m_frame.grab().toImage();
        // The share is taken of the whole frame, bars and margins included, so the limit is low:
        // at 1000 x 700 pixels, 0.02 means 14000 red pixels, about a square of 118 by 118.
        EXPECT_GT(RedShare(shot), 0.02) << "the red square of the page shows";
        SaveTestShot(m_frame, "orq-print-preview");
        EXPECT_FALSE(ToolButton(COrqMDIFrameWnd::ID_MAIN_TOOLBAR, COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW)->isEnabled())
            << "one preview at a time";
        // The preview's Print prints without asking again.
        const size_t beforePrint = m_dialogs.Calls().size();
        // Cancelling the print dialog lets the test see that Print opens it while nothing goes to
        // a printer.
        m_dialogs.Answer(IDCANCEL);
        QToolButton* print = PreviewTool(CKyvView::ID_PREVIEW_PRINT);
        ASSERT_NE(print, nullptr);
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_EQ(m_dialogs.Calls().size(), beforePrint + 1);
        EXPECT_EQ(m_dialogs.Calls().back().kind, RecordingDialogs::EKind::DoModal) << "the print dialog";

        // The preview's Close puts everything back and the view goes.
        QPointer<COrqPrintPreview> gone = view;
        QToolButton* close = PreviewTool(CKyvView::ID_PREVIEW_CLOSE);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        // Objects released with deleteLater go only when their DeferredDelete event is delivered.
        // This delivers those events at once, without an event loop, so the next check sees the
        // real outcome.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 0);
        EXPECT_EQ(m_frame.findChild<QPrintPreviewWidget*>(), nullptr);
        EXPECT_EQ(m_frame.GetMDIClient()->activeSubWindow(), c.child);
        // Exactly zero is a fair demand, because the child paints red only in PrintPage: any red
        // left over would be a remnant of the preview.
        EXPECT_EQ(RedShare(m_frame.grab().toImage()), 0.0);
    }
}

TEST_F(AnalysisFrameCommands, ClosingTheFrameDuringAPreviewEndsOnlyThePreview)
{
    CPrintCreators creators({EOrqChildKind::StaticGraph});
    SImageSpec spec;
    ASSERT_TRUE(m_frame.CreateGraphWindow(*MakeImagePage(spec)));
    m_frame.GetMDIClient()->setActiveSubWindow(creators.windows[0]);
    // A graph window is used because it brings no question about page information, so the empty
    // call list below speaks for the close alone.
    m_frame.OnCommand(COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW, 0, nullptr);
    ASSERT_EQ(m_frame.GetPrintPreviewWnd(), 1);
    // close() returns false when the window refuses the close event. The first attempt is used up
    // by ending the preview, and the frame stays open.
    EXPECT_FALSE(m_frame.close());
    EXPECT_TRUE(m_dialogs.Calls().empty()) << "no close question";
    EXPECT_TRUE(m_frame.isVisible());
    EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 0);
    EXPECT_EQ(m_frame.findChild<QPrintPreviewWidget*>(), nullptr);

    // A window closed during its preview takes the preview with it.
    m_frame.OnCommand(COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW, 0, nullptr);
    ASSERT_EQ(m_frame.GetPrintPreviewWnd(), 1);
    // Deletes the window outright, with no close event and no event loop in between, so the frame
    // has to have dropped the preview by the time the destructor returns.
    delete creators.windows[0].data();
    EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 0);
    EXPECT_EQ(m_frame.findChild<QPrintPreviewWidget*>(), nullptr);
    EXPECT_EQ(m_frame.GetPreviewedChild(), nullptr);
}

TEST_F(AnalysisFrameCommands, SaveSessionFromTheToolBarOffersTheProcessedImagesFirst)
{
    CPrintCreators creators({EOrqChildKind::ImageWindow});
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CFixtureFile file(m_data, L"processed.wz4", {page.get()});
    SendPage(file.Page(0));
    ASSERT_EQ(creators.windows.size(), 1u);
    // The flag is what IsPageModified reports to the frame; without it there would be no unsaved
    // page to ask about.
    creators.windows[0]->modified = true;
    m_dialogs.Answer(IDYES);      // save the processed image
    m_dialogs.Answer(IDCANCEL);   // the session's file dialog
    QToolButton* save = ToolButton(COrqMDIFrameWnd::ID_MAIN_TOOLBAR, COrqMDIFrameWnd::ID_FILE_SAVE_SESSION);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_GE(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"There are unsaved pages existing. Do you want to save?");
    EXPECT_EQ(creators.windows[0]->saves, 1);
    EXPECT_EQ(m_dialogs.Calls()[1].kind, RecordingDialogs::EKind::DoModal) << "then the session is saved";
}

// ---- the preference dialogs ----

TEST_F(AnalysisFrameCommands, TheUserPreferencesKeepTheScopeRangeWithinItsLimitsAndStoreItOnOk)
{
    // The stored range outlives the test, so it starts from a known 15 and is put back to 15 at
    // the end.
    CUserPreferenceScopePage::StoreScopeRange(15.0);
    bool shown = false;
    // The handler plays the user while the command has its dialog open. A failed ASSERT inside it
    // leaves only the lambda, not the test, so shown records that the handler got past the type
    // check and is asserted after the command returns.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* sheet = dynamic_cast<CUserPreferencesDlg*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        shown = true;
        sheet->show();
        sheet->activateWindow();
        // Keyboard focus moves only within an active window, and the limits below are applied when
        // the edit loses focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("User Preference"));
        // One page; OK and Cancel at the right edge, no Apply or Help.
        ASSERT_EQ(sheet->GetSheet()->count(), 1);
        QStringList texts;
        // Hidden buttons are left out, since only what the user can see is compared.
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->isVisible())
                texts << button->text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("&OK"), QStringLiteral("&Cancel")}));
        const QRect cancel = sheet->GetCancelButton()->geometry();
        // The right edge is x plus width because QRect::right() gives the last pixel inside, one
        // less than that.
        EXPECT_EQ(cancel.x() + cancel.width(), sheet->width() - CUserPreferencesDlg::kButtonMargin);
        EXPECT_LT(sheet->GetOkButton()->geometry().right(), cancel.left());
        SaveTestShot(*sheet, "orq-user-preferences");

        CUserPreferenceScopePage* page = sheet->GetScopePage();
        QLineEdit* edit = page->GetEdit();
        EXPECT_EQ(edit->text(), QStringLiteral("15"));
        struct Case {
            const char* typed;
            const char* shown;
        };
        // The order matters. 250 is cut to 200 and 0 is raised to 0.1, the two limits; 12.5 is
        // taken as it is; an empty text and a lone point are no numbers, so the edit goes back to
        // the 12.5 of the case before them.
        for (const Case& c : {Case{"250", "200"}, Case{"0", "0.1"}, Case{"12.5", "12.5"}, Case{"", "12.5"}, Case{".", "12.5"}}) {
            SCOPED_TRACE(c.typed);
            edit->setFocus();
            edit->selectAll();
            // The selected text is deleted by a key of its own, because for the empty case
            // keyClicks types nothing and the old number would stay.
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            // Leaving the edit.
            sheet->GetOkButton()->setFocus();
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        }
        // The spin buttons step by 1 within the limits.
        struct Step {
            const char* from;
            bool up;
            const char* to;
        };
        // 199.5 + 1 would be 200.5 and stops at 200, and 0.6 - 1 would be -0.4 and stops at 0.1.
        // The 42 to 43 step comes last on purpose: 43 stays in the edit and is what OK stores, as
        // the checks after the command expect.
        for (const Step& s : {Step{"199.5", true, "200"}, Step{"200", true, "200"}, Step{"0.6", false, "0.1"},
                              Step{"7", false, "6"}, Step{"42", true, "43"}}) {
            SCOPED_TRACE(s.from);
            edit->setText(QString::fromLatin1(s.from));
            QTest::mouseClick(page->GetSpinButton(s.up), Qt::LeftButton);
            EXPECT_EQ(edit->text(), QString::fromLatin1(s.to));
        }
        QTest::mouseClick(sheet->GetOkButton(), Qt::LeftButton);
    });
    QAction* command = MenuAction(COrqMDIFrameWnd::ID_PREF_USER_PREFERENCES);
    ASSERT_NE(command, nullptr);
    command->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(static_cast<float>(CUserPreferenceScopePage::GetStoredScopeRange()), 43.0f);
    // The plot set keeps the range as the bit pattern of a float in a DWORD field: 43.0f is
    // 0x422C0000 there, not the integer 43. Code that reads the field as a number would get
    // nonsense.
    EXPECT_EQ(CAppPrefPersistence::GetInstance().GetPlotSet()->dwFields[22], std::bit_cast<DWORD>(43.0f));

    // Cancel keeps what was stored.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* sheet = dynamic_cast<CUserPreferencesDlg*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetScopePage()->GetEdit()->text(), QStringLiteral("43"));
        // A valid number is left in the edit, so only the Cancel button can be the reason why 43
        // remains stored.
        sheet->GetScopePage()->GetEdit()->setText(QStringLiteral("7"));
        QTest::mouseClick(sheet->GetCancelButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    command->trigger();
    EXPECT_FLOAT_EQ(static_cast<float>(CUserPreferenceScopePage::GetStoredScopeRange()), 43.0f);
    CUserPreferenceScopePage::StoreScopeRange(15.0);
}

TEST_F(AnalysisFrameCommands, TheBrowserPreferencesShowTheStoredThumbnailSettingsAndKeepTheChosenOnes)
{
    // Kept to restore the settings at the end. The three values are colour mode, map mode and
    // thumbnail size: {1, 1, 2} appears in the dialog as checked, "Limited" and "64 x 64", and the
    // choices made below come back as {0, 2, 4}.
    const SBrowserListSettings stored = CBrowserPrefDlg::GetBrowserListSettings();
    EXPECT_EQ(stored, (SBrowserListSettings{1, 1, 2}));
    bool changed = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* prefs = dynamic_cast<CBrowserPrefDlg*>(&dialog);
        ASSERT_NE(prefs, nullptr);
        prefs->show();
        EXPECT_TRUE(prefs->GetColorMode()->isChecked());
        EXPECT_EQ(prefs->GetMapMode()->currentText(), QStringLiteral("Limited"));
        EXPECT_EQ(prefs->GetThumbnailSize()->currentText(), QStringLiteral("64 x 64"));
        // The controls must also be found by their ids, and the same widgets must come back as
        // from the getters.
        EXPECT_EQ(FindControl(*prefs, CBrowserPrefDlg::IDC_COLOR_MODE, true), prefs->GetColorMode());
        EXPECT_EQ(FindControl(*prefs, CBrowserPrefDlg::IDC_MAP_MODE, true), prefs->GetMapMode());
        EXPECT_EQ(FindControl(*prefs, CBrowserPrefDlg::IDC_THUMBNAIL_SIZE, true), prefs->GetThumbnailSize());
        SaveTestShot(*prefs, "orq-browser-preferences");
        QTest::mouseClick(prefs->GetColorMode(), Qt::LeftButton);
        prefs->GetMapMode()->setCurrentIndex(prefs->GetMapMode()->findText(QStringLiteral("Equalized")));
        prefs->GetThumbnailSize()->setCurrentIndex(prefs->GetThumbnailSize()->findText(QStringLiteral("128 x 128")));
        QTest::mouseClick(prefs->GetOkButton(), Qt::LeftButton);
        changed = prefs->IsChanged();
    });
    std::vector<QPointer<CTestBrowser>> browsers;
    // The creator writes to the local list by reference, so it is withdrawn further down, before
    // that list goes out of scope.
    RegisterOrqChildCreator(EOrqChildKind::Browser, [&](SOrqChildRequest&) -> std::unique_ptr<QWidget> {
        auto browser = std::make_unique<CTestBrowser>();
        browsers.emplace_back(browser.get());
        return browser;
    });
    m_frame.OpenBrowser(L"");
    ASSERT_EQ(browsers.size(), 1u);
    MenuAction(COrqMDIFrameWnd::ID_PREF_BROWSER_PREFERENCES)->trigger();
    EXPECT_TRUE(changed);
    // The browsers draw their thumbnails the new way.
    EXPECT_EQ(browsers[0]->heard, std::vector<std::wstring>{L"settings reload"});
    RegisterOrqChildCreator(EOrqChildKind::Browser, {});
    EXPECT_EQ(CBrowserPrefDlg::GetBrowserListSettings(), (SBrowserListSettings{0, 2, 4}));

    // Cancel, and OK without a change, store nothing.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        m_dialogs.OnDialog([&](QDialog& dialog) {
            auto* prefs = dynamic_cast<CBrowserPrefDlg*>(&dialog);
            ASSERT_NE(prefs, nullptr);
            EXPECT_FALSE(prefs->GetColorMode()->isChecked());
            if (!ok)
                QTest::mouseClick(prefs->GetColorMode(), Qt::LeftButton);
            QTest::mouseClick(ok ? prefs->GetOkButton() : prefs->GetCancelButton(), Qt::LeftButton);
            changed = prefs->IsChanged();
        });
        MenuAction(COrqMDIFrameWnd::ID_PREF_BROWSER_PREFERENCES)->trigger();
        EXPECT_FALSE(changed);
        EXPECT_EQ(browsers[0]->heard.size(), 1u);
        EXPECT_EQ(CBrowserPrefDlg::GetBrowserListSettings(), (SBrowserListSettings{0, 2, 4}));
    }
    CBrowserPrefDlg::SetBrowserListSettings(stored);
}

TEST_F(AnalysisFrameCommands, TheBrowserSettingsStoreWhatChangedAndTellTheBrowserWhich)
{
    const SBrowserListSettings storedSettings = CBrowserPrefDlg::GetBrowserListSettings();
    const std::wstring storedFolder = CBrowserSettingsDlg::GetBrowseFolder();
    EXPECT_EQ(storedFolder, L"C:\\spmdata");
    const std::wstring picked = m_data.Path().wstring();
    CTestBrowser browser;
    std::function<void(CBrowserSettingsDlg&)> user;
    // One handler serves two dialogs, told apart by type. The folder browser opens from within the
    // settings dialog, so the handler is entered a second time while user is still running for the
    // first.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* folders = dynamic_cast<QFileDialog*>(&dialog))
            folders->selectFile(QString::fromStdWString(picked));
        else if (auto* settings = dynamic_cast<CBrowserSettingsDlg*>(&dialog))
            user(*settings);
    });
    // Sets what the user will do before the dialog opens, then runs a fresh dialog each time, so
    // each step starts from the stored values and not from controls left over from the last one.
    const auto run = [&](std::function<void(CBrowserSettingsDlg&)> what) {
        user = std::move(what);
        CBrowserSettingsDlg dialog(&browser);
        dialog.DoModal();
    };

    // Only the folder, through the folder browser.
    run([&](CBrowserSettingsDlg& dialog) {
        dialog.show();
        EXPECT_EQ(dialog.GetFolder()->text().toStdWString(), storedFolder);
        EXPECT_TRUE(dialog.GetListControls().pColorMode->isChecked());
        EXPECT_EQ(dialog.GetListControls().pThumbnailSize->currentText(), QStringLiteral("64 x 64"));
        SaveTestShot(dialog, "orq-browser-settings");
        QTest::mouseClick(dialog.GetBrowseButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.GetFolder()->text().toStdWString(), picked);
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    });
    // Settings unchanged, folder changed: the two flags are separate, so the browser can tell
    // which of the two it has to renew.
    EXPECT_EQ(browser.heard, std::vector<std::wstring>{L"path 0 1 " + picked});
    EXPECT_EQ(CBrowserSettingsDlg::GetBrowseFolder(), picked);
    EXPECT_EQ(CBrowserPrefDlg::GetBrowserListSettings(), storedSettings);

    // The same folder written otherwise is no new folder; the size is a new setting.
    std::wstring otherCase = picked;
    // Changes only the letter case. The later checks show that the comparison ignores case: the
    // folder flag stays 0 and the stored folder keeps its first spelling, although the message
    // carries the text as typed.
    for (wchar_t& c : otherCase)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    run([&](CBrowserSettingsDlg& dialog) {
        dialog.GetFolder()->setText(QString::fromStdWString(otherCase));
        dialog.GetListControls().pThumbnailSize->setCurrentIndex(0);
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(browser.heard.back(), L"path 1 0 " + otherCase);
    EXPECT_EQ(CBrowserSettingsDlg::GetBrowseFolder(), picked);
    EXPECT_EQ(CBrowserPrefDlg::GetBrowserListSettings().nThumbnailSize, 0);

    // Cancel tells nobody.
    run([&](CBrowserSettingsDlg& dialog) {
        dialog.GetFolder()->setText(QStringLiteral("/elsewhere"));
        QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    });
    // Still the two messages of the earlier steps, so the cancelled edit sent none.
    EXPECT_EQ(browser.heard.size(), 2u);
    EXPECT_EQ(CBrowserSettingsDlg::GetBrowseFolder(), picked);
    CBrowserSettingsDlg::SetBrowseFolder(storedFolder);
    CBrowserPrefDlg::SetBrowserListSettings(storedSettings);
}

TEST_F(AnalysisFrameCommands, TheWrappersBrowserUpdatesReachTheBrowserOfEveryFrameThatHasOne)
{
    std::vector<QPointer<CTestBrowser>> browsers;
    RegisterOrqChildCreator(EOrqChildKind::Browser, [&](SOrqChildRequest&) -> std::unique_ptr<QWidget> {
        auto browser = std::make_unique<CTestBrowser>();
        browsers.emplace_back(browser.get());
        return browser;
    });
    COrqWrapper* wrapper = COrqWrapper::GetInstance();
    const std::wstring folder = m_data.Path().wstring();
    std::vector<IOrqAnalysisFrame*> frames;
    // The last argument decides whether the frame opens with a browser, so three frames give two
    // browsers. The third frame is needed below as one that has none.
    for (const int browse : {1, 1, 0}) {
        frames.push_back(wrapper->OpenPanel(&folder, 1, browse));
        ASSERT_NE(frames.back(), nullptr);
    }
    ASSERT_EQ(browsers.size(), 2u);

    SImageSpec spec;
    spec.label = L"Phase";
    auto page = MakeImagePage(spec);
    wrapper->UpdateBrowserSettings(TRUE);
    wrapper->UpdateBrowserSettings(FALSE);
    wrapper->UpdateBrowserFileAdded(L"/data/new.wz4", 0);
    wrapper->UpdateBrowserThumbNail(page.get());
    wrapper->UpdateBrowserDefaultSavePath();
    wrapper->UpdateBrowserTempPath();
    // The list follows the order of the calls above, so it also fails if an update is lost,
    // doubled or swapped. TRUE and FALSE of the first two calls show as the two different settings
    // entries.
    const std::vector<std::wstring> expected{L"settings reload", L"settings", L"added /data/new.wz4", L"thumbnail Phase",
                                             L"save path", L"temp path"};
    for (const QPointer<CTestBrowser>& browser : browsers) {
        ASSERT_FALSE(browser.isNull());
        EXPECT_EQ(browser->heard, expected);
    }
    // An image window's save tells the browsers through the wrapper.
    dynamic_cast<COrqMDIFrameWnd*>(frames[2])->UpdateBrowser(L"/data/saved.wz4");
    EXPECT_EQ(browsers[0]->heard.back(), L"added /data/saved.wz4");

    for (IOrqAnalysisFrame* frame : frames)
        wrapper->RemoveOrqFromList(frame);
    // Deletions queued by the removal are carried out here, while the browser list and the creator
    // that refers to it still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RegisterOrqChildCreator(EOrqChildKind::Browser, {});
}

TEST_F(AnalysisFrameCommands, AFourierPageInTheDefaultColoursScalesInItsOwnZUnit)
{
    CPrintCreators creators({EOrqChildKind::ImageWindow});
    // Read from the preferences and not written out, so the test holds for whatever unit the
    // default contrast has.
    const std::wstring defaultUnit = CAppPrefPersistence::GetInstance().GetDefaultContrast().strSpare;
    struct Case {
        int source;
        const wchar_t* expected;   // null: the default contrast's
    };
    // Both pages carry the unit 1/m, so only the data source can make the difference: source 6
    // puts the page's unit into the contrast, source 0 leaves the default one.
    for (const Case& c : {Case{6, L"1/m"}, Case{0, nullptr}}) {
        SCOPED_TRACE(c.source);
        SImageSpec spec;
        spec.zUnits = L"1/m";
        auto page = MakeImagePage(spec);
        page->SetSource(static_cast<tagDataSource>(c.source));
        SendPage(std::move(page));
        ASSERT_FALSE(creators.windowColors.empty());
        EXPECT_EQ(creators.windowColors.back().contrast.strSpare, c.expected != nullptr ? c.expected : defaultUnit);
    }
}

// ---- the colour-scale pane ----

TEST_F(AnalysisFrameCommands, TheColourScalePaneShowsTheImageWindowsColoursAndIsEmptyWithoutOne)
{
    CPrintCreators creators({EOrqChildKind::ImageWindow, EOrqChildKind::StaticGraph});
    SImageSpec spec;
    SendPage(MakeImagePage(spec));
    ASSERT_TRUE(m_frame.CreateGraphWindow(*MakeImagePage(spec)));
    CPrintChild* image = creators.windows[0];
    CPrintChild* graph = creators.windows[1];
    QApplication::processEvents();

    // Red to blue, linear over the whole range.
    std::vector<RGBQUAD> table(64);
    // RGBQUAD lists blue first, then green, red and the reserved byte. Entry 0 is therefore pure
    // red (red 255, blue 0) and entry 63 nearly pure blue (red 3, blue 252); i * 4 stays within a
    // byte up to 63.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i * 4), 0, static_cast<BYTE>(255 - i * 4), 0};
    tagSContrast contrast = CAppPrefPersistence::GetInstance().GetDefaultContrast();
    CColorScaleBarWnd* scale = m_frame.GetColorScaleWnd();
    ASSERT_NE(scale, nullptr);
    // In the colour-scale pane, as the bar was laid out at the first showing.
    RECT pane{};
    ASSERT_TRUE(m_frame.GetCustomStatusBar()->GetItemRect(1, pane));
    // A RECT excludes its right and bottom edge, while a QRect made from two points includes both.
    // For a pane from 100 to 200 the scale covers pixels 101 to 198, one free pixel on each side.
    EXPECT_EQ(scale->geometry(), QRect(QPoint(pane.left + 1, pane.top + 1), QPoint(pane.right - 2, pane.bottom - 2)));
    // Leaves out the outermost pixel on each side, so a border cannot spoil the exact 1.0 expected
    // of an empty pane. The divisor is reduced by the same two rows and columns.
    auto whiteShare = [&] {
        const QImage picture = scale->GetPicture().convertToFormat(QImage::Format_RGB32);
        qint64 white = 0;
        for (int y = 1; y < picture.height() - 1; ++y)
            for (int x = 1; x < picture.width() - 1; ++x)
                white += picture.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
        return static_cast<double>(white) / static_cast<double>((picture.width() - 2) * (picture.height() - 2));
    };
    EXPECT_EQ(whiteShare(), 1.0);

    m_frame.GetMDIClient()->setActiveSubWindow(image);
    m_frame.SetColorScaleValues(table.data(), static_cast<int>(table.size()), &contrast, L"nm");
    // The pane keeps its own copies: what the window gave may go with it.
    std::fill(table.begin(), table.end(), RGBQUAD{255, 255, 255, 0});
    contrast = tagSContrast{};
    m_frame.UpdateFrameCommands();
    m_frame.GetColorScaleWnd()->UpdateDisplay();
    EXPECT_LT(whiteShare(), 0.1);
    EXPECT_EQ(scale->GetToolTipText(), L"nm");
    const QImage picture = scale->GetPicture();
    // Compares the red part near both ends, two pixels in from the edges, and not exact colours,
    // so rounding while the table is stretched does no harm.
    EXPECT_GT(qRed(picture.pixel(2, picture.height() / 2)), qRed(picture.pixel(picture.width() - 3, picture.height() / 2)))
        << "red at the low end, blue at the high end";
    SaveTestShot(m_frame, "orq-colour-scale-pane");

    // A graph window has no colour scale: the pane empties.
    m_frame.GetMDIClient()->setActiveSubWindow(graph);
    m_frame.UpdateFrameCommands();
    // Back to fully white after having shown colours, so the pane was really cleared and is not
    // merely in its first state.
    EXPECT_EQ(whiteShare(), 1.0);
    EXPECT_TRUE(scale->GetToolTipText().empty());
}

// Feeds the memory monitor a constant figure, so the pane's colour depends on the test's number
// and not on the memory the test process happens to use.
class CFixedMemory : public IProcessMemorySource {
public:
    explicit CFixedMemory(uint64_t inUse) : m_inUse(inUse) {}
    std::optional<SProcessMemoryFigures> Read() override { return SProcessMemoryFigures{m_inUse, 0}; }

private:
    uint64_t m_inUse;
};

TEST_F(AnalysisFrameCommands, TheMemoryPaneTurnsRedAboveTheSafeLevel)
{
    CCustomStatusBar* bar = m_frame.GetCustomStatusBar();
    const int pane = bar->CommandToIndex(COrqMDIFrameWnd::ID_INDICATOR_MEMORY);
    RECT rect{};
    ASSERT_TRUE(bar->GetItemRect(pane, rect));
    // A point of the pane's background, right of its text.
    const QPoint probe(rect.right - 4, (rect.top + rect.bottom) / 2);
    // 3 << 30 is 3221225472 bytes, above the limit of 1 << 31 (2147483648); 300 << 20 is
    // 314572800, below it. The high figure comes first, so the second round also shows that the
    // red goes away. The 64-bit type is needed, as 3 << 30 does not fit an int.
    for (const uint64_t inUse : {uint64_t{3} << 30, uint64_t{300} << 20}) {
        SCOPED_TRACE(inUse);
        m_frame.GetMemoryMonitor().SetSource(std::make_unique<CFixedMemory>(inUse));
        // The monitor reads the new source only when refreshed, and the return value confirms that
        // before the pane is grabbed.
        ASSERT_TRUE(m_frame.GetMemoryMonitor().Refresh());
        const QImage shot = bar->grab().toImage();
        const bool red = shot.pixel(probe) == qRgb(255, 0, 0);
        EXPECT_EQ(red, inUse > (uint64_t{1} << 31));
        if (red)
            SaveTestShot(*bar, "orq-memory-pane-critical");
    }
}

// ---- the modeless dialogs, forwarded and empty commands ----

TEST_F(AnalysisFrameCommands, TheModelessDialogCommandsShowAndHideTheDialogsThatExist)
{
    CPrintCreators creators({EOrqChildKind::FourierParamsDlg, EOrqChildKind::AutoCorrelateDlg});
    // The dialogs do not exist yet when the table is built, so each case holds functions that
    // create and look up its dialog at the moment they are called.
    struct Case {
        UINT command;
        std::function<BOOL()> create;
        std::function<QWidget*()> dialog;
    };
    // Serves as the owner of the autocorrelation dialog and is named again when that is destroyed,
    // so it is declared outside the loop and stays alive past both calls.
    QWidget owner;
    const Case cases[] = {
        {COrqMDIFrameWnd::ID_VIEW_FOURIER_PARAM_DLG, [&] { return m_frame.CreateCursorModeFourierModelessDlg(); },
         [&] { return m_frame.GetFourierParamsDlg(); }},
        {COrqMDIFrameWnd::ID_VIEW_AUTOCORRELATION_DLG, [&] { return m_frame.CreateAutoCorrelateModelessDlg(&owner); },
         [&] { return m_frame.GetAutoCorrelateDlg(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QAction* action = MenuAction(c.command);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled());
        ASSERT_TRUE(c.create());
        QWidget* dialog = c.dialog();
        ASSERT_NE(dialog, nullptr);
        action = MenuAction(c.command);
        EXPECT_TRUE(action->isEnabled());
        // A new dialog starts hidden: the command becomes available, but its check mark follows
        // visibility, not existence.
        EXPECT_FALSE(action->isChecked());
        action->trigger();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(MenuAction(c.command)->isChecked());
        // The action is fetched through MenuAction again, so the rules have seen the visible
        // dialog before the second trigger, which has to hide it.
        MenuAction(c.command)->trigger();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(MenuAction(c.command)->isChecked());
    }
    m_frame.DestroyAutoCorrelateModelessDlg(&owner);
    m_frame.DestroyCursorModeFourierDlgModeless();
    EXPECT_FALSE(MenuAction(COrqMDIFrameWnd::ID_VIEW_FOURIER_PARAM_DLG)->isEnabled());
}

TEST_F(AnalysisFrameCommands, ForwardedCommandsReachTheMainProgramWindowAndDoNothingWithoutIt)
{
    struct Case {
        UINT command;
        UINT atMainWindow;
    };
    // Each pair gives the number the frame receives and the different number the main window must
    // be sent.
    const Case cases[] = {{0xAD1C, 0xE141}, {0xAD6D, 0x1896}, {0xAD6C, 0x1895}, {0xAD4E, 0xAD89}, {0xAD54, 0xE77B}};
    // No sink is set yet, so these calls go the way of a frame running without the main window:
    // nothing may open, close or ask.
    for (const Case& c : cases)
        m_frame.OnCommand(c.command, 0, nullptr);
    // The commands that do nothing at all.
    for (const UINT command : {0xE146u, 0xE100u, 0xACFDu})
        m_frame.OnCommand(command, 0, nullptr);
    EXPECT_TRUE(m_frame.isVisible());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(m_frame.GetChildList().empty());

    std::vector<UINT> received;
    // The sink is static and holds a reference to the local list, so it is emptied at the end; a
    // later test would otherwise write to a list that is gone.
    COrqMDIFrameWnd::SetMainWindowCommandSink([&](UINT command) { received.push_back(command); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        received.clear();
        QAction* action = MenuAction(c.command);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // Equality with a one-element list also rules out a command forwarded twice.
        EXPECT_EQ(received, std::vector<UINT>{c.atMainWindow});
    }
    received.clear();
    // Repeated with the sink in place: the silence of this command above could have been due to
    // the missing main window.
    m_frame.OnCommand(0xE146, 0, nullptr);
    EXPECT_TRUE(received.empty());
    COrqMDIFrameWnd::SetMainWindowCommandSink({});
}

// ---- Escape and the 2-D histogram ----

TEST_F(AnalysisFrameCommands, EscapeEndsAPendingPickAndIsOtherwiseLeftToOthers)
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    for (const BOOL picking : {TRUE, FALSE}) {
        SCOPED_TRACE(picking);
        global->m_bSelectParameter = picking;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // A new event counts as accepted. Ignoring it first means that an accepted state
        // afterwards can only come from the frame having consumed the key.
        press.ignore();
        QCoreApplication::sendEvent(&m_frame, &press);
        EXPECT_EQ(press.isAccepted(), picking == TRUE) << "consumed only while picking";
        // Checked in both rounds: the flag is cleared by the first Escape and stays clear when
        // there was nothing to end.
        EXPECT_EQ(global->m_bSelectParameter, FALSE);
        EXPECT_TRUE(m_frame.isVisible());
    }
    // The window under the mouse chooses its cursor anew (here: by its pick state), and a
    // cursor of its own stays.
    class CPickView : public QWidget {
    public:
        using QWidget::QWidget;
        int moves = 0;

    protected:
        void mouseMoveEvent(QMouseEvent*) override
        {
            ++moves;
            // The cursor follows the flag at the time of the move. A cross after Escape therefore
            // also proves the order: the frame must clear the flag before it has the view choose
            // again.
            setCursor(COrvaneGlobal::GetInstance()->m_bSelectParameter ? Qt::PointingHandCursor : Qt::CrossCursor);
        }
    };
    auto* view = new CPickView(&m_frame);
    view->setGeometry(300, 200, 200, 150);
    // Starts with the hand of the picking state, so finding a cross later means that the view
    // really chose anew.
    view->setCursor(Qt::PointingHandCursor);
    view->setMouseTracking(true);
    view->show();
    // The point (400, 275) is the middle of the view, which starts at (300, 200) and measures 200
    // by 150.
    QCursor::setPos(m_frame.mapToGlobal(QPoint(400, 275)));
    // Some platforms refuse to move the mouse. The position is verified first, so that case is
    // reported as what it is and not as a wrong cursor.
    if (QApplication::widgetAt(QCursor::pos()) == view) {
        global->m_bSelectParameter = TRUE;
        QTest::keyClick(&m_frame, Qt::Key_Escape);
        EXPECT_EQ(global->m_bSelectParameter, FALSE);
        EXPECT_EQ(view->moves, 1);
        EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    } else {
        ADD_FAILURE() << "the mouse cannot be put over the view on this platform";
    }

    // Other keys leave the pick alone.
    global->m_bSelectParameter = TRUE;
    QTest::keyClick(&m_frame, Qt::Key_A);
    EXPECT_EQ(global->m_bSelectParameter, TRUE);
    // The flag belongs to a singleton, so it is cleared before the next test can find a pick
    // pending.
    global->m_bSelectParameter = FALSE;
}

TEST_F(AnalysisFrameCommands, TheTwoDimensionalHistogramOfTwoSelectedImagesOpensAsANewImage)
{
    CPrintCreators creators({EOrqChildKind::ImageWindow});
    SImageSpec a;
    a.id = 1;
    a.width = 8;
    a.height = 8;
    // A rises steadily from 0 to 371 over the 8 x 8 pixels, while B below only takes remainders
    // from 0 to 6. Two such different images make a histogram in which swapping the axes shows.
    a.value = [](int x, int y) { return 50 * x + 3 * y; };
    SImageSpec b = a;
    b.id = 2;
    b.value = [](int x, int y) { return (x * y) % 7; };
    auto pageA = MakeImagePage(a);
    auto pageB = MakeImagePage(b);
    CFixtureFile file(m_data, L"pair.wz4", {pageA.get(), pageB.get()});
    SendPage(file.Page(0));
    SendPage(file.Page(1));
    ASSERT_EQ(creators.windows.size(), 2u);

    m_frame.OnCommand(COrqMDIFrameWnd::ID_2D_HISTOGRAM, 0, nullptr);
    EXPECT_EQ(m_frame.GetOperation(), Op::Histogram2D);
    EXPECT_EQ(m_frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_FIRST));
    // Picks go by list position, as a click in the window list would give it. The first pick only
    // stores its image and changes the prompt; the second one computes and ends the operation.
    m_frame.Histogram2D(creators.windows[0]->GetListPosition());
    EXPECT_EQ(m_frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_SECOND));
    m_frame.Histogram2D(creators.windows[1]->GetListPosition());

    ASSERT_EQ(creators.windows.size(), 3u);
    EXPECT_EQ(m_frame.GetOperation(), Op::None);
    EXPECT_TRUE(m_frame.GetOperationMessage().empty());
    ASSERT_EQ(creators.windowPages[2].size(), 1u);
    // The page belongs to the third window, so the reference holds as long as that window stays
    // open, which it does to the end of the test.
    const CKyvPage& opened = *creators.windowPages[2][0];
    // The histogram of A against B, in that order.
    const std::unique_ptr<CKyvPage> expected = fotrix::CAnalyze::Histogram2D(file.Read(0), file.Read(1), nullptr);
    ASSERT_NE(expected, nullptr);
    tagRECT_SIZE size;
    tagRECT_SIZE expectedSize;
    opened.GetPageRect(size);
    expected->GetPageRect(expectedSize);
    // The sizes must agree before the data are compared, because one count, taken from the opened
    // page, is used to read both buffers.
    ASSERT_EQ(size.width, expectedSize.width);
    ASSERT_EQ(size.height, expectedSize.height);
    // Both factors are widened before they are multiplied, so the product is not formed in a
    // narrower type.
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    const std::vector<int32_t> got(opened.GetPageData(), opened.GetPageData() + count);
    const std::vector<int32_t> want(expected->GetPageData(), expected->GetPageData() + count);
    EXPECT_EQ(got, want);
    // A check on the test itself: if both orders gave the same data, the comparison above could
    // not tell A against B from B against A.
    const std::unique_ptr<CKyvPage> swapped = fotrix::CAnalyze::Histogram2D(file.Read(1), file.Read(0), nullptr);
    ASSERT_NE(swapped, nullptr);
    EXPECT_NE(want, std::vector<int32_t>(swapped->GetPageData(), swapped->GetPageData() + count)) << "the order tells";
}

}  // namespace orq_frame_commands_test
