// A new user's first scan, in one process as a person does it: Lumo's own application object
// started with per-user folders of its own against lumo-controller-sim on free ports, the
// delivered default experiment, the hardware initialised from the ribbon, a 64 x 64 scan set up
// and started on the scan page, the image watched as it builds up, and the WZ4 file read back.
// Every step says which it is when it fails.

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChDispDataItemKinds.h"
#include "app/KzoModelDiagram.h"
#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/MainForm.h"
#include "app/MainRibbon.h"
#include "app/ChannelDisplay.h"
#include "app/OscChDispUI.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/PageInput.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/KzoParam.h"
#include "lumo/LumoAppEx.h"
#include "lumoorq/LumoOrqApp.h"
#include "chronel/ChronelControl.h"
#include "chronel/HistoryBrowser.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/HistoryView.h"
#include "chronel/KzoHistoryPtr.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "kzohistory/HistoryManager.h"
#include "kurvix/engine/ChartCurve.h"
#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "simulator/testing/SimulatorChild.h"

namespace first_scan_scenario_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app_test::RunEventsUntil;

// The frame the simulator streams: 64 x 64 pixels of 16 rows at 50 kHz, turns of 2 rows, the
// scan area's rows marked with bit 24.
constexpr int kPoints = 64;
constexpr int kLines = 64;
// The simulator is started with this value and the line time typed in step 2 is worked out from
// it, so the frame Lumo expects and the frame that is streamed stay the same length only as long
// as both take it from here.
constexpr int kPixelRows = 16;
constexpr double kSampleRate = 50000.0;
// The points and lines combos are set by position, not by text: 8 doubled three times is 64. Step
// 2 reads the text back, so a list with other entries fails there and not later as a frame of the
// wrong size.
constexpr int kResolutionIndex64 = 3;   // 8, 16, 32, 64, ...
// The ceiling for waits on the controller, the scan, its files and closing windows. A wait ends as
// soon as its condition holds, so a large value costs time only when a step fails; plain reactions
// of the window get 5 or 10 s instead.
constexpr auto kGenerous = 60s;

// Holds one long scenario cut into step methods that share the running programs, the dialogs
// recorder and the test folder. A step relies on what the earlier ones left: the analysis step
// reads m_savedFile set by CheckTheFile, and the restart opens the experiment saved by
// SaveAndReopenTheExperiment. The steps can't be reordered or run alone. SetUp prepares the
// folders and the simulator, the steps create and close the applications, and TearDown closes
// whatever a failed step left open.
class FirstScanScenario : public testing::Test {
protected:
    // The environment is set before the user data folder is asked for and before an application
    // object exists, so that nothing of the real user's settings is picked up. A failed ASSERT
    // leaves SetUp early; gtest then skips the test body but still runs TearDown, which is why
    // TearDown checks its pointers for null.
    void SetUp() override
    {
        m_root = platform::MakeTempFolder("first-scan-");
        for (const char* name : {"data", "config", "home", "runtime"})
            fs::create_directories(m_root / name);
        // The XDG rules want the runtime folder to be accessible to its owner alone, and Qt
        // complains about looser rights. The replace option drops whatever the umask had left for
        // group and others.
        fs::permissions(m_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        // As the program's own start: everything it writes goes to the user's folders.
        platform::SetProgramFolderReadOnly(true);
        // Taken before the simulator and the programs start. The test's end lists the folder again
        // and compares paths and write times, so anything that writes there in between shows up.
        m_programFiles = ProgramFolderListing();

        // The user's configuration points Lumo at the simulator, as scripts/run writes it.
        const fs::path userData = platform::UserDataFolder();
        // Free ports are picked for each run, so that a simulator already running elsewhere does
        // not get in the way. The same m_ports goes into the configuration Lumo reads and into the
        // simulator's arguments; that is how the two find each other.
        m_ports = sim_test::PickSimulatorPorts();
        ASSERT_TRUE(m_ports.AllPicked());
        sim_test::WriteSimulatorConfiguration(userData / "conf.xml", m_ports);
        fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "simulator" / "data" / "init_lmqf.fs", userData / "init_lmqf.fs");
        // With the constants above the frame argument reads "64,64,16,2,24": points, lines, rows a
        // pixel, rows a turn and the marker bit. The later checks of the line time, the page size
        // and the pixel values rest on these numbers.
        m_pSimulator = std::make_unique<sim_test::CSimulatorChild>(
            LUMO_SIMULATOR,
            sim_test::SimulatorArguments(m_ports, {"--events", "--scan-frame",
                                                   std::to_string(kPoints) + "," + std::to_string(kLines) + "," +
                                                       std::to_string(kPixelRows) + ",2,24"}));
        ASSERT_TRUE(m_pSimulator->Started());
        // A started process need not be listening yet. Waiting for its own announcement keeps Lumo
        // from trying to connect before the ports are open.
        ASSERT_TRUE(m_pSimulator->WaitForLine("controller simulator listening on "));
    }
    // The order matters. The messages are printed first, while the windows and the simulator they
    // come from still exist. Then the analysis program and Lumo are closed, then the simulator, so
    // the programs still have their controller while they shut down. The process-wide read-only
    // setting is put back, and the folder is removed last, when its users are gone.
    void TearDown() override
    {
        if (HasFailure()) {
            for (const auto& call : m_dialogs.Calls())
                std::printf("box: %s\n", platform::ToUtf8(call.text).c_str());
            if (App::MainForm* pForm = Form())
                for (int i = 0; i < pForm->OutputList()->count(); ++i)
                    std::printf("output: %s\n", pForm->OutputList()->item(i)->text().toUtf8().constData());
            if (m_pSimulator) {
                const std::vector<std::string> lines = m_pSimulator->Lines();
                // Prints at most the last 300 lines: with 450 lines it begins at index 150, with
                // 120 at index 0. The comparison comes before the subtraction because size_t would
                // wrap around below zero.
                for (size_t i = lines.size() > 300 ? lines.size() - 300 : 0; i < lines.size(); ++i)
                    std::printf("sim: %s\n", lines[i].c_str());
            }
        }
        // Null when the analysis step was never reached or has already closed the program itself.
        // ExitInstance runs while the object is still whole; only then is it destroyed.
        if (m_pOrq)
            m_pOrq->ExitInstance();
        m_pOrq.reset();
        if (m_pApp)
            m_pApp->ExitInstance();
        m_pApp.reset();
        // Widgets closed with deleteLater are freed only when an event loop gets to them, and none
        // runs any more at this point. Sending the deferred deletions by hand frees them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_pSimulator.reset();
        platform::SetProgramFolderReadOnly(false);
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not turn a finished test into a failure.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // What lies beside the program, with the time each was last written.
    static std::map<fs::path, fs::file_time_type> ProgramFolderListing()
    {
        std::map<fs::path, fs::file_time_type> files;
        // Walks into subfolders and records folders as well as files. A new file in a subfolder
        // therefore shows up twice later: as an unknown path and as a changed write time of its
        // folder.
        for (const auto& entry : fs::recursive_directory_iterator(platform::ProgramFolder()))
            files.emplace(entry.path(), entry.last_write_time());
        return files;
    }

    // Null before Lumo is created, after it is destroyed, or when its main widget is of another
    // type. StartLumo and the restart assert that it is not null; the helpers below use the result
    // without a check, so they may be called only after that.
    App::MainForm* Form() const
    {
        return m_pApp ? dynamic_cast<App::MainForm*>(m_pApp->MainWidget()) : nullptr;
    }
    QToolButton* RibbonButton(const char* caption) const
    {
        return Form()->Ribbon().Button(QStringLiteral("Home"), QString::fromLatin1(caption));
    }
    // A tab, window title or label of the main window that holds the text.
    bool Shows(const QString& text) const
    {
        // Searches the whole widget tree but skips what is hidden, so a text on a page that is not
        // in front does not count. The match is on part of the text and minds the case: "Scan" is
        // also found in a longer title that contains it.
        for (QWidget* pWidget : Form()->findChildren<QWidget*>()) {
            if (!pWidget->isVisible())
                continue;
            if (pWidget->windowTitle().contains(text))
                return true;
            if (auto* pTabs = qobject_cast<QTabBar*>(pWidget))
                for (int i = 0; i < pTabs->count(); ++i)
                    if (pTabs->tabText(i).contains(text))
                        return true;
            if (auto* pLabel = qobject_cast<QLabel*>(pWidget); pLabel != nullptr && pLabel->text().contains(text))
                return true;
        }
        return false;
    }
    // The status bar's field that tells of the controller, by what its tip says.
    bool StatusSays(const QString& tip) const
    {
        // Compares the whole tip, unlike Shows, which is content with a part. With a partial match
        // a tip that merely contains the expected words would pass too.
        for (QLabel* pLabel : Form()->statusBar()->findChildren<QLabel*>())
            if (pLabel->toolTip() == tip)
                return true;
        return false;
    }
    App::KzoScanAreaPage* ScanPage() const
    {
        // The one shown, else any: the dashboard makes its pages anew when it shows. (The page
        // class has no meta-object of its own, so it is told apart by its C++ type.)
        App::KzoScanAreaPage* pAny = nullptr;
        for (QWidget* pWidget : Form()->findChildren<QWidget*>()) {
            auto* pPage = dynamic_cast<App::KzoScanAreaPage*>(pWidget);
            if (pPage == nullptr)
                continue;
            if (pPage->isVisible())
                return pPage;
            // Remembers a hidden page in case no visible one turns up. Step 1 needs this, because
            // it only asks whether the dashboard holds a scan page before the dashboard has been
            // brought to the front.
            pAny = pPage;
        }
        return pAny;
    }
    // Opens the scan page's settings menu with a click and picks the first entry of "Channel
    // Image" after "None" with the keys; the entry's text, empty when there was none.
    std::string ChooseChannelImage(App::KzoScanAreaPage& page)
    {
        // The menu may run its own event loop inside the click, so nothing after the click could
        // be relied on to operate it. The picking is therefore done by a timer started beforehand:
        // its ticks arrive inside the menu's loop, look for the active popup and send it keys. If
        // a button with the tip "Settings" appears more than once, the last one found is used.
        QToolButton* pSettings = nullptr;
        for (QToolButton* pButton : page.findChildren<QToolButton*>())
            if (pButton->toolTip() == QStringLiteral("Settings"))
                pSettings = pButton;
        if (pSettings == nullptr)
            return {};
        std::string strChosen;
        bool bInSubmenu = false;
        QTimer picker;
        picker.setInterval(20);
        // The lambda holds references to strChosen, bInSubmenu and the timer's other surroundings.
        // The timer is declared after those two variables and so destroyed before them, which
        // rules out a late tick on dead locals.
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (pMenu == nullptr)
                return;
            // The first tick that finds a popup sees the settings menu, highlights "Channel Image"
            // and opens its submenu with the right arrow key. From then on the submenu is the
            // active popup, and the flag sends the following tick to the second half, which looks
            // for an image and not for "Channel Image".
            if (!bInSubmenu) {
                for (QAction* pAction : pMenu->actions())
                    if (pAction->text() == QStringLiteral("Channel Image") && pAction->menu() != nullptr) {
                        pMenu->setActiveAction(pAction);
                        QTest::keyClick(pMenu, Qt::Key_Right);
                        bInSubmenu = true;
                        return;
                    }
                // Closing the menu ends the wait below at once. strChosen stays empty, and the
                // caller's assertion reports that no channel image was offered.
                pMenu->close();   // no channel images
                return;
            }
            for (QAction* pAction : pMenu->actions())
                if (pAction->text() != QStringLiteral("None") && !pAction->isSeparator()) {
                    // The text is copied before Return is sent, because that key triggers the
                    // entry and closes the menu the action belongs to.
                    strChosen = pAction->text().toStdString();
                    pMenu->setActiveAction(pAction);
                    QTest::keyClick(pMenu, Qt::Key_Return);
                    return;
                }
        });
        picker.start();
        QTest::mouseClick(pSettings, Qt::LeftButton);
        // Covers the case in which the click returns while the menu is still open: events keep
        // running, and with them the timer, until no popup is left.
        RunEventsUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 10s);
        picker.stop();
        return strChosen;
    }
    // The lines of the page the window's channel image holds (-1 without a page).
    static int SelectedPageLines(App::KzoScanAreaPage& page)
    {
        auto* pItem = dynamic_cast<CImageChDispDataItem*>(page.GetScanAreaWindow()->GetSelectedImageChannelDisplay());
        // The call hands over a counted reference, which has to be given back with Release once
        // the line count has been read; otherwise the page would stay alive after the scan. A
        // result of 0 means a page without finished lines, -1 means no page.
        CKyvPage* pImage = pItem != nullptr ? pItem->AddRefCurrentPage() : nullptr;
        const int nLines = pImage != nullptr ? pImage->GetCompletedLineCount() : -1;
        if (pImage != nullptr)
            pImage->Release();
        return nLines;
    }
    // The scan settings the run used, for a failure's message.
    static std::string ScanSettingsText(App::KzoScanAreaPage& page)
    {
        auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(page.GetKzoItem());
        if (pWindow == nullptr || pWindow->GetScanSettingsItem() == nullptr)
            return "no scan settings";
        // Settings that GetProperty does not deliver are left out of the text, and a line time
        // that can't be read appears as -1. The message thus shows which values the run had and
        // which were missing.
        std::string text = "marker " + std::to_string(pWindow->GetMarker()) + ", line time " +
                           std::to_string(pWindow->GetPropertyValue<double>(126).value_or(-1.0));
        for (int32_t nID = 100; nID <= 106; ++nID) {
            CKzoParam param;
            if (pWindow->GetScanSettingsItem()->GetProperty(nID, param))
                text += ", " + std::to_string(nID) + "=" + platform::ToUtf8(param.GetStringValue());
        }
        return text;
    }
    int LinesShown() const
    {
        // The -1 for a missing image satisfies neither "more than 0" nor "equal to 64", so the
        // waits built on this simply go on until an image exists. The scan page itself is not
        // checked for null and has to be there.
        CKyvRtPageImage* pImage = ScanPage()->GetScanAreaWindow()->GetCurrentPageImage();
        return pImage != nullptr ? pImage->GetGeneratedLineCount() : -1;
    }
    bool Idle() const
    {
        CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
        // Both conditions are needed: nothing is marked as executing, and the thread that executes
        // has ended. Without workspaces the answer is false, so a state that can't be read is not
        // taken for a finished scan.
        return pWorkspaces != nullptr && pWorkspaces->GetExecutionKind() == 0 && !pWorkspaces->IsExecuteThreadRunning();
    }
    static std::vector<fs::path> DataFiles(const fs::path& folder)
    {
        std::vector<fs::path> files;
        std::error_code ec;
        // The error code overloads make a missing folder an empty list instead of an exception, so
        // the function can be polled before the first file is written. If a step of the walk
        // fails, the files found up to then are returned. The extension is compared with its case,
        // so ".WZ4" would not count.
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".wz4")
                files.push_back(it->path());
        return files;
    }

    // Step 1: Lumo starts as a new user: the default experiment, the controller connected, the
    // scan page on the dashboard.
    void StartLumo()
    {
        SCOPED_TRACE("step 1: Lumo starts as a new user");
        m_pApp = std::make_unique<CLumoAppEx>();
        // The main form is asked for only after InitInstance has succeeded. The checks that later
        // steps can't do without are ASSERTs and end the step; the texts on screen are EXPECTs, so
        // one wrong label does not hide the findings that follow.
        ASSERT_TRUE(m_pApp->InitInstance()) << "step 1: Lumo did not start";
        ASSERT_NE(Form(), nullptr) << "step 1: no main window";
        Form()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form()));
        // The default experiment's procedure space is what the window opens on.
        EXPECT_TRUE(Shows(QStringLiteral("Scan"))) << "step 1: the main window shows no \"Scan\" procedure space";
        ASSERT_NE(Form()->GetWorkbenchModel(), nullptr);
        EXPECT_EQ(Form()->GetWorkbenchModel()->GetTitle(), L"Default Experiment")
            << "step 1: the workbench is not the default experiment's";
        // The connection comes up while events are processed, not within InitInstance's return, so
        // the status field is polled and not read once.
        EXPECT_TRUE(RunEventsUntil([&] { return StatusSays(QStringLiteral("Controller connected")); }, kGenerous))
            << "step 1: the status bar never said the controller is connected";
        EXPECT_NE(ScanPage(), nullptr) << "step 1: the dashboard holds no scan page";
        SaveTestShot(*Form(), "first-scan-1-started");
    }

    // Step 2: the hardware initialised from the ribbon, the dashboard shown, 64 points and 64
    // lines at the line time of the simulator's frame, Start; the lines come in while the window
    // answers a zoom click.
    void ScanFromTheScanPage()
    {
        SCOPED_TRACE("step 2: the scan on the scan page");
        // The ribbon enables Initialize only when the controller is there, and a click on a
        // disabled button would be ignored silently. Waiting for the button first makes the
        // failure say which of the two steps got stuck.
        ASSERT_TRUE(RunEventsUntil([&] { return RibbonButton("Initialize")->isEnabled(); }, kGenerous))
            << "step 2: Initialize never came up with the controller";
        QTest::mouseClick(RibbonButton("Initialize"), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return Form()->GetHWRunningState() == App::MainForm::kHWConnected; }, kGenerous))
            << "step 2: the hardware never ran; state " << Form()->GetHWRunningState();
        QTest::mouseClick(RibbonButton("Dashboard"), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return ScanPage() != nullptr && ScanPage()->isVisible(); }, 10s))
            << "step 2: the dashboard does not show the scan page";
        // Fetched only now, because showing the dashboard may replace its pages; a pointer taken
        // before the click could belong to a page that no longer exists. The rest of this step
        // works with this one page.
        App::KzoScanAreaPage* pPage = ScanPage();

        pPage->GetPointsCombo()->setCurrentIndex(kResolutionIndex64);
        QCoreApplication::processEvents();
        // The lines field may be locked, in which case it can't be set by the person either. The
        // check of its text below applies in both cases, so a locked field has to have reached 64
        // by itself after the points were changed.
        if (pPage->GetLinesCombo()->isEnabled())
            pPage->GetLinesCombo()->setCurrentIndex(kResolutionIndex64);
        QCoreApplication::processEvents();
        EXPECT_EQ(pPage->GetPointsCombo()->currentText(), QStringLiteral("64")) << "step 2";
        EXPECT_EQ(pPage->GetLinesCombo()->currentText(), QStringLiteral("64")) << "step 2";
        QTest::mouseClick(pPage->GetSpeedModeRadio(1), Qt::LeftButton);
        // Types 0.02048, the time of 1024 rows at 50 kHz. The speed mode is chosen first and the
        // field is read back afterwards, so a mode that refuses or recalculates the entry is
        // noticed before the scan runs at another speed than the simulator's frame.
        app_test::TypeInto(*pPage->GetLineTimeEdit(), QString::number(kPoints * kPixelRows / kSampleRate, 'g', 10));
        QCoreApplication::processEvents();
        EXPECT_NEAR(pPage->GetLineTimeEdit()->GetValue(), kPoints * kPixelRows / kSampleRate, 1e-9) << "step 2: the line time";

        // Where the frame is saved: the person names the file and picks a folder on the "Save" tab.
        const fs::path images = m_root / "images";
        fs::create_directories(images);
        // The handler has to be in place before the button is clicked, since the folder dialog is
        // dealt with inside that click. Dialogs that are not file dialogs pass through it
        // untouched.
        m_dialogs.OnDialog([&](QDialog& dialog) {
            if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
                pFiles->selectFile(QString::fromStdString(images.string()));
        });
        QTest::mouseClick(pPage->GetSaveFolderButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(pPage->GetSaveFolderEdit()->text().toStdString(), images.string()) << "step 2: the chosen save folder";
        pPage->GetFileNameEdit()->clear();
        pPage->GetFileNameEdit()->setFocus();
        QTest::keyClicks(pPage->GetFileNameEdit(), QStringLiteral("first"));
        // The click toggles the box, so it is sent only when the box is off; a click on a box
        // already checked would switch saving off and leave step 3 without a file.
        if (!pPage->GetAutoSaveCheck()->isChecked())
            QTest::mouseClick(pPage->GetAutoSaveCheck(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(pPage->GetAutoSaveCheck()->isChecked()) << "step 2: saving the frame";

        // The window shows the channel the person picks from the settings menu: the first image.
        const std::string strChosen = ChooseChannelImage(*pPage);
        ASSERT_FALSE(strChosen.empty()) << "step 2: the settings menu offers no channel image";
        ASSERT_NE(pPage->GetScanAreaWindow()->GetSelectedImageChannelDisplay(), nullptr)
            << "step 2: choosing " << strChosen << " selected no channel image";

        ASSERT_GT(pPage->GetProcedureCombo()->count(), 0)
            << "step 2: the scan page offers no procedure for the type " << pPage->GetProcedureTypeCombo()->currentText().toStdString()
            << "; the experiment has " << Form()->GetProcedureSpaceDiagrams().size() << " procedure spaces, the first of type "
            << (Form()->GetProcedureSpaceDiagrams().empty() ? std::string("-") : platform::ToUtf8(Form()->GetProcedureSpaceDiagrams().front()->GetProcedureType()));
        ASSERT_TRUE(pPage->GetStartButton()->isVisible() && pPage->GetStartButton()->isEnabled()) << "step 2: no Start";
        QTest::mouseClick(pPage->GetStartButton(), Qt::LeftButton);
        // First waits until the scan is under way. Without this, step 3's wait for the idle state
        // could be met before the scan had begun, and the checks would look at an empty image.
        ASSERT_TRUE(RunEventsUntil([&] { return !Idle(); }, kGenerous)) << "step 2: the scan never started";

        // The image builds up line by line, and the window answers meanwhile.
        ASSERT_TRUE(RunEventsUntil([&] { return LinesShown() > 0; }, kGenerous))
            << "step 2: no line arrived in " << strChosen << "; idle " << Idle() << ", its page's lines "
            << SelectedPageLines(*pPage) << "; " << ScanSettingsText(*pPage);
        // The wait above ends with the first lines, say 2 of 64. If the image came only as one
        // piece at the end, the first count seen would be 64 and this would fail.
        EXPECT_LT(LinesShown(), kLines) << "step 2: the image did not build up line by line";
        // The label's text is kept before the zoom click so that any change of it proves the click
        // was handled. The check that the scan is still running belongs to it: an answer after the
        // scan's end would say nothing about the window during the scan.
        const QString range = pPage->GetRangeLabel()->text();
        QTest::mouseClick(pPage->GetZoomSetButton(), Qt::LeftButton);
        EXPECT_TRUE(RunEventsUntil([&] { return pPage->GetRangeLabel()->text() != range; }, 5s))
            << "step 2: the zoom was not answered while the scan ran";
        EXPECT_FALSE(Idle()) << "step 2: the scan ended before the zoom";
        SaveTestShot(*Form(), "first-scan-2-running");
        // A failed ASSERT returns only from the method it stands in. The wrapper makes this step
        // stop as well, so that it does not carry on after a failed helper.
        ASSERT_NO_FATAL_FAILURE(WatchTheOscilloscope());
    }

    // Clicks the ribbon's page of that caption; false when there is none.
    bool ClickRibbonPage(const QString& caption) const
    {
        QTabWidget* const pPages = Form()->Ribbon().Pages();
        for (int i = 0; i < pPages->count(); ++i)
            if (pPages->tabText(i) == caption) {
                QTest::mouseClick(pPages->tabBar(), Qt::LeftButton, {}, pPages->tabBar()->tabRect(i).center());
                QCoreApplication::processEvents();
                // The click goes to the middle of the tab, and the answer is whether that page
                // really came to the front. A tab that exists but did not react therefore also
                // gives false.
                return pPages->currentIndex() == i;
            }
        return false;
    }
    // Opens the drop-down of the Window page's "Oscilloscope" button with a click on its arrow
    // and picks "New" with the keys; the entries the drop-down offered.
    QStringList ChooseNewOscilloscope()
    {
        QToolButton* const pButton = Form()->Ribbon().Button(QStringLiteral("Window"), QStringLiteral("Oscilloscope"));
        if (pButton == nullptr)
            return {};
        QStringList offered;
        QTimer picker;
        picker.setInterval(20);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (pMenu == nullptr)
                return;
            for (QAction* pAction : pMenu->actions())
                offered << pAction->text();
            // "New" is taken only when it is enabled. Otherwise the menu is closed so the wait can
            // end, and the collected entries tell the caller's message what was offered instead.
            // As with the settings menu, a timer does this because the menu may hold up the click.
            for (QAction* pAction : pMenu->actions())
                if (pAction->text() == QStringLiteral("New") && pAction->isEnabled()) {
                    pMenu->setActiveAction(pAction);
                    QTest::keyClick(pMenu, Qt::Key_Return);
                    return;
                }
            pMenu->close();
        });
        picker.start();
        // The arrow is the button's right edge.
        QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(pButton->width() - 4, pButton->height() / 2));
        RunEventsUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 10s);
        picker.stop();
        QCoreApplication::processEvents();
        return offered;
    }
    static COscChDispUI* OpenOscilloscope()
    {
        // The counted pointers keep the displays alive while they are looked through. The function
        // returns a plain pointer without a reference of its own, so the caller depends on the
        // open scope staying open. A scope that exists but is not shown is passed over.
        std::vector<CTRefPtr<CChDispUI>> displays;
        if (CChannelDisplay* pDisplays = CChannelDisplay::Peek())
            pDisplays->GetDisplayArray(displays, CHANNEL_TYPE_OSCILLOSCOPE);
        for (const CTRefPtr<CChDispUI>& pDisplay : displays)
            if (auto* pScope = dynamic_cast<COscChDispUI*>(pDisplay.Get()); pScope != nullptr && pScope->IsShown() != 0)
                return pScope;
        return nullptr;
    }
    // The values of the scope's channel fed by the signal of that label, as its chart holds them.
    static std::vector<float> ScopeValues(COscChDispUI& scope, const std::wstring& signal)
    {
        CQuonChannelTable& table = scope.GetFrame()->GetGraphWnd()->GetChannelTable();
        // Two lookups have to meet: the label of the signal connected to the measure item says
        // whether it is the wanted one, and the item's id finds its channel in the chart's table.
        // Items without a signal, channel or data yet are skipped, so an empty result can also
        // mean that the trace has not arrived.
        for (CChDispDataItem* pItem : scope.GetDataItems()) {
            CMeasureItem* pMeasure = pItem->GetMeasureItem();
            CKzoPin* pSignal = pMeasure != nullptr ? pMeasure->GetConnectedChannel() : nullptr;
            const SRealTimeChannelInfo* pChannel = table.Find(static_cast<int>(pItem->GetId()));
            if (pSignal == nullptr || pSignal->GetLabel() != signal || pChannel == nullptr || pChannel->yData.empty() ||
                !pChannel->yData[0])
                continue;
            const auto& data = *pChannel->yData[0];
            // The buffer can be longer than what has been filled. With 1000 values and a valid
            // count of 200, the first 200 are returned; a negative count gives none, and a count
            // beyond the buffer is cut to its size.
            const size_t nValid = std::min(data.values.size(), static_cast<size_t>(std::max(0, data.nValidCount)));
            return {data.values.begin(), data.values.begin() + static_cast<std::ptrdiff_t>(nValid)};
        }
        return {};
    }
    static std::string ScopeLabels(COscChDispUI& scope)
    {
        std::string labels;
        for (const std::wstring& label : scope.GetFrame()->GetGraphWnd()->GetChannelTable().GetLabels())
            labels += "\"" + platform::ToUtf8(label) + "\" ";
        return labels;
    }

    // Step 2: the oscilloscope opened from its drop-down on the Window page while the scan runs
    // and started from its own tool bar shows the Z signal moving.
    void WatchTheOscilloscope()
    {
        SCOPED_TRACE("step 2: the oscilloscope during the scan");
        ASSERT_TRUE(ClickRibbonPage(QStringLiteral("Window"))) << "step 2: the ribbon has no \"Window\" page";
        const QStringList offered = ChooseNewOscilloscope();
        COscChDispUI* const pScope = OpenOscilloscope();
        ASSERT_NE(pScope, nullptr) << "step 2: \"New\" of the oscilloscope's drop-down opened no scope; it offered \""
                                   << offered.join(QStringLiteral("\", \"")).toStdString() << "\"";
        // Goes back to the Home page because later steps click its buttons with the mouse, and
        // because CloseAndRestartLumo requires that the Window page is not in front when it
        // starts.
        ASSERT_TRUE(ClickRibbonPage(QStringLiteral("Home"))) << "step 2";
        auto* const pChild = dynamic_cast<COscChDispChildFrm*>(pScope->GetChildFrame());
        ASSERT_NE(pChild, nullptr) << "step 2: the scope has no child window";
        pScope->GetFrame()->resize(900, 640);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame())) << "step 2: the scope is not on screen";
        QAction* const pStart = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_START);
        ASSERT_NE(pStart, nullptr) << "step 2: the scope's tool bar has no Start";
        // The Start action's state is brought up to date by UpdateControls, so each poll calls it
        // before looking. The click afterwards goes to the widget the tool bar made for the
        // action, as a person's click would, and does not trigger the action directly.
        ASSERT_TRUE(RunEventsUntil([&] {
            pChild->UpdateControls();
            return pStart->isEnabled();
        }, 10s)) << "step 2: the scope's Start is not offered while the scan runs";
        QTest::mouseClick(pChild->GetControlBar()->widgetForAction(pStart), Qt::LeftButton);
        EXPECT_TRUE(pScope->IsRunning()) << "step 2: the scope did not start";

        // The Z signal's trace arrives, and a later trace is not the same as the first.
        const std::wstring z = L"Z";
        std::vector<float> first;
        // Two values at least are required before the trace counts as the first one. The vector is
        // kept outside the lambda because the next wait compares later traces with it.
        EXPECT_TRUE(RunEventsUntil([&] {
            first = ScopeValues(*pScope, z);
            return first.size() > 1;
        }, kGenerous)) << "step 2: the scope shows no trace of \"Z\"; its channels: " << ScopeLabels(*pScope);
        // Differing from the first trace is not enough. A trace that went from 3 throughout to 5
        // throughout has changed but is flat, so its lowest and highest value must differ as well.
        // The test for an empty trace comes first because minmax_element gives no readable element
        // for an empty range.
        EXPECT_TRUE(RunEventsUntil([&] {
            const std::vector<float> now = ScopeValues(*pScope, z);
            if (now.empty() || now == first)
                return false;
            const auto [pLow, pHigh] = std::minmax_element(now.begin(), now.end());
            return *pLow != *pHigh;
        }, kGenerous)) << "step 2: the Z signal does not move in the scope";
        SaveTestShot(*pScope->GetFrame(), "first-scan-2-oscilloscope");
    }

    // Step 3: at the frame's end the start button is back and the window shows the whole frame.
    void CheckTheFrame()
    {
        SCOPED_TRACE("step 3: the frame's end");
        App::KzoScanAreaPage* pPage = ScanPage();
        // The end of execution, the return of the start button and the last lines in the image are
        // waited for one after the other, since they need not happen at the same moment. Only the
        // first is fatal; the other two are reported side by side.
        ASSERT_TRUE(RunEventsUntil([&] { return Idle(); }, kGenerous)) << "step 3: the scan never ended";
        EXPECT_TRUE(RunEventsUntil([&] { return pPage->GetStartButton()->isVisible(); }, kGenerous))
            << "step 3: the start button did not come back";
        EXPECT_TRUE(RunEventsUntil([&] { return LinesShown() == kLines; }, kGenerous)) << "step 3: lines shown " << LinesShown();
        SaveTestShot(*Form(), "first-scan-3-ended");
    }

    // Step 3: the scan save folder holds one WZ4 file whose pages are what the simulator streamed.
    void CheckTheFile()
    {
        SCOPED_TRACE("step 3: the frame's file");
        App::KzoScanAreaPage* pPage = ScanPage();
        const fs::path folder = fs::path(pPage->GetSaveFolderEdit()->text().toStdString());
        // The file may appear after the scan has ended, hence the wait. The number must be exactly
        // one: a second file fails as well as none, and the message then names the files in the
        // chosen folder's surroundings too.
        ASSERT_TRUE(RunEventsUntil([&] { return DataFiles(folder).size() == 1; }, kGenerous))
            << "step 3: " << DataFiles(folder).size() << " WZ4 files in " << folder << "; in the test's folders "
            << [&] {
                   // gtest evaluates what is streamed after the assertion only when it fails, so
                   // this walk through the whole test folder costs nothing in a good run.
                   std::string names;
                   for (const fs::path& found : DataFiles(m_root))
                       names += found.string() + " ";
                   return names;
               }();
        const fs::path file = DataFiles(folder).front();
        m_savedFile = file;
        // The constructor does the reading, and GetLastResult tells how it went. The pages are
        // used only while this object is alive and are not released here.
        CKyvFileProcessor processor(platform::FromUtf8(file.string()).c_str(), false, true, false);
        ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead) << "step 3: " << file;
        std::list<CKyvPage*> pages;
        processor.GetPageList(&pages);
        ASSERT_EQ(pages.size(), 2u) << "step 3: the file's image pages";
        int nDirection = 0;
        for (const CKyvPage* pImage : pages) {
            // The first page in the file is the forward image and the second the reverse one. The
            // counter is raised after the comparison, so only the first pass yields true.
            const bool bForward = nDirection++ == 0;
            tagRECT_SIZE rc;
            pImage->GetPageRect(rc);
            // The size is asserted before the pixels are read, because the index below assumes
            // rows of 64 values and 64 of them; a smaller page would be read past its end.
            ASSERT_EQ(rc.width, kPoints) << "step 3";
            ASSERT_EQ(rc.height, kLines) << "step 3";
            // Pixel c of line l: 1000 l + c forward; the reverse line is stored mirrored.
            int nWrong = 0;
            const int32_t* pData = pImage->GetPageData();
            for (int l = 0; l < kLines; ++l)
                for (int c = 0; c < kPoints; ++c) {
                    const int32_t nExpected = bForward ? 1000 * l + c : 1000 * l + 500 + (kPoints - 1 - c);
                    // The counter is raised for each wrong pixel, but only the first five are
                    // written out. A page shifted by one pixel thus gives five lines and a total,
                    // not 4096 messages.
                    if (pData[static_cast<size_t>(l) * kPoints + static_cast<size_t>(c)] != nExpected && nWrong++ < 5)
                        ADD_FAILURE() << "step 3: " << (bForward ? "forward" : "reverse") << " line " << l << " pixel " << c
                                      << " is " << pData[static_cast<size_t>(l) * kPoints + static_cast<size_t>(c)]
                                      << ", streamed " << nExpected;
                }
            EXPECT_EQ(nWrong, 0) << "step 3: pixels unlike the simulator's";
        }
    }

    // Step 4: the experiment saved under a new name, reopened and saved again gives the same model.
    void SaveAndReopenTheExperiment()
    {
        SCOPED_TRACE("step 4: the experiment saved and reopened");
        const auto saveAs = [&](const fs::path& file) {
            // The path is copied into the handler, since the handler stays installed after this
            // lambda has returned. It is set before the menu entry is triggered because the dialog
            // is answered within that call.
            m_dialogs.OnDialog([file](QDialog& dialog) {
                if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
                    pFiles->selectFile(QString::fromStdString(file.string()));
            });
            Form()->Ribbon().FileItem(QStringLiteral("Save IHDL Project As..."))->trigger();
            QCoreApplication::processEvents();
            return fs::exists(file);
        };
        const fs::path experiments = m_root / "experiments";
        fs::create_directories(experiments);
        ASSERT_TRUE(saveAs(experiments / "First.ihl")) << "step 4: Save As wrote no file";
        // Open is refused while the controller is connected: the person shuts it down first.
        QTest::mouseClick(RibbonButton("Shutdown"), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return Form()->GetHWRunningState() == App::MainForm::kHWNotConnected; }, kGenerous))
            << "step 4: the controller was not shut down; state " << Form()->GetHWRunningState();
        m_dialogs.OnDialog([file = experiments / "First.ihl"](QDialog& dialog) {
            if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
                pFiles->selectFile(QString::fromStdString(file.string()));
        });
        const auto* const pBefore = Form()->GetWorkbenchModel();
        // Counting the boxes before and after shows that opening asked for the file and nothing
        // else. A question about unsaved changes would raise the count by two, although the
        // experiment has just been saved.
        const size_t nBoxes = m_dialogs.Calls().size();
        Form()->Ribbon().FileItem(QStringLiteral("Open IHDL..."))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(fs::path(platform::ToUtf8(Form()->GetIHLFileName())), experiments / "First.ihl")
            << "step 4: the saved experiment was not opened";
        EXPECT_NE(Form()->GetWorkbenchModel(), pBefore) << "step 4: the workbench is not the one read from the file";
        EXPECT_EQ(m_dialogs.Calls().size(), nBoxes + 1) << "step 4: opening asked more than for the file";
        ASSERT_TRUE(saveAs(experiments / "Second.ihl")) << "step 4: Save As after reopening wrote no file";
        // Each save gives the experiment a new identity; the model itself is what must match.
        const auto model = [](const fs::path& file) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            static const std::regex guid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
            // Identities become the same word in both texts, and so does the experiment's name:
            // "First.ihl" and "Second.ihl" both turn into "NAME.ihl". What still differs after
            // that is a difference in the model.
            std::string strModel = std::regex_replace(text.str(), guid, "GUID");
            return std::regex_replace(strModel, std::regex("First|Second"), "NAME");
        };
        const std::string first = model(experiments / "First.ihl");
        const std::string second = model(experiments / "Second.ihl");
        // Keeps the comparison from passing on two files that are equal because both are empty or
        // lack the procedure.
        EXPECT_NE(first.find("\"Scan\""), std::string::npos) << "step 4: the saved experiment holds no procedure \"Scan\"";
        if (first != second) {
            // Finds the first differing byte and shows 200 bytes from 80 before it: a difference
            // at byte 500 prints from 420. The start never lies past the end of either text, even
            // when one is merely the beginning of the other, so substr does not throw.
            size_t n = 0;
            while (n < first.size() && n < second.size() && first[n] == second[n])
                ++n;
            const size_t from = n > 80 ? n - 80 : 0;
            ADD_FAILURE() << "step 4: the reopened experiment differs at byte " << n << ":\nfirst:  "
                          << first.substr(from, 200) << "\nsecond: " << second.substr(from, 200);
        }
    }

    // Step 6: Lumo closed from its menu asks only whether to exit, writes its persistence, and
    // a restart opens the same experiment.
    void CloseAndRestartLumo()
    {
        SCOPED_TRACE("step 6: Lumo closed and started again");
        const std::wstring strExperiment = Form()->GetIHLFileName();
        // The person leaves the window elsewhere than where it opened, on another ribbon page.
        Form()->setGeometry(Form()->geometry().adjusted(20, 10, -60, -40));
        QTabWidget* const pPages = Form()->Ribbon().Pages();
        const int nWindowPage = [pPages] {
            for (int i = 0; i < pPages->count(); ++i)
                if (pPages->tabText(i) == QStringLiteral("Window"))
                    return i;
            return -1;
        }();
        ASSERT_GE(nWindowPage, 0) << "step 6: the ribbon has no \"Window\" page";
        // If the Window page were in front already, finding it there after the restart would not
        // show that the choice was remembered.
        ASSERT_NE(pPages->currentIndex(), nWindowPage) << "step 6";
        QTest::mouseClick(pPages->tabBar(), Qt::LeftButton, {}, pPages->tabBar()->tabRect(nWindowPage).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(pPages->currentIndex(), nWindowPage) << "step 6: the \"Window\" page did not open";
        // The geometry and the dock state are taken after the last change to the window and before
        // Exit, so they are what the program should find when it saves its layout.
        const QRect placement = Form()->geometry();
        const QByteArray docks = Form()->saveState();
        const size_t nBoxes = m_dialogs.Calls().size();
        // The answer is laid ready before Exit is triggered, because the question is asked inside
        // that call.
        m_dialogs.Answer(IDYES);
        Form()->Ribbon().FileItem(QStringLiteral("Exit"))->trigger();
        ASSERT_TRUE(RunEventsUntil([&] { return !Form()->isVisible(); }, kGenerous)) << "step 6: the main window did not close";
        ASSERT_EQ(m_dialogs.Calls().size(), nBoxes + 1) << "step 6: closing a saved experiment asked more than whether to exit";
        // In a Win32 message box type the low four bits name the buttons, and the higher ones the
        // icon and the default button. A yes/no box with a question icon is 0x24, and 0x24 & 0xF
        // leaves 4, MB_YESNO.
        EXPECT_EQ(m_dialogs.Calls().back().type & 0xF, static_cast<UINT>(MB_YESNO)) << "step 6";
        // Exits and destroys the first application, its deferred deletions included, before the
        // second one is made. The persistence file is looked for only after that, when the program
        // has had its whole shutdown to write it.
        m_pApp->ExitInstance();
        m_pApp.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(fs::exists(platform::UserDataFolder() / CLApplication::kPersistenceFile))
            << "step 6: no persistence was written in the user's data folder";

        m_pApp = std::make_unique<CLumoAppEx>();
        ASSERT_TRUE(m_pApp->InitInstance()) << "step 6: Lumo did not start again";
        ASSERT_NE(Form(), nullptr) << "step 6: no main window after the restart";
        EXPECT_EQ(Form()->GetIHLFileName(), strExperiment) << "step 6: the restart did not open the saved experiment";
        EXPECT_TRUE(Shows(QStringLiteral("Scan"))) << "step 6: the restart shows no \"Scan\" procedure space";
        // And the layout the person left.
        QCoreApplication::processEvents();
        EXPECT_EQ(Form()->geometry(), placement) << "step 6: the restart did not restore the window's placement";
        EXPECT_EQ(Form()->Ribbon().Pages()->currentIndex(), nWindowPage) << "step 6: the restart did not open the ribbon page left open";
        EXPECT_EQ(Form()->saveState(), docks) << "step 6: the restart did not restore the docks";
    }

    // The viewer's windows that are open.
    static std::vector<Chronel::HistoryForm*> HistoryWindows()
    {
        std::vector<Chronel::HistoryForm*> forms;
        // The viewers are windows of their own and not children of the main frame, so they are
        // looked for among the application's top-level widgets. Closed ones that still await
        // deletion are left out by the test for visibility.
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (auto* pForm = dynamic_cast<Chronel::HistoryForm*>(pWidget); pForm != nullptr && pForm->isVisible())
                forms.push_back(pForm);
        return forms;
    }
    // "Channel: signal, signal; ..." of the viewer's tree, for a failure's message.
    static std::string HistoryTree(QTreeWidget& tree)
    {
        std::string text;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* pNode = tree.topLevelItem(i);
            text += pNode->text(0).toStdString();
            for (int j = 0; j < pNode->childCount(); ++j)
                text += (j == 0 ? ": " : ", ") + pNode->child(j)->text(0).toStdString();
            text += "; ";
        }
        return text;
    }
    static void TypeIntoField(QWidget& field, const QString& text)
    {
        field.setFocus();
        // Selects the old content so that the typed text replaces it, and Return at the end makes
        // the field take the entry over.
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }

    // Where the page says its history is, and what lies there, for a failure's message.
    static std::string HistoryOf(CKyvPage& page)
    {
        std::wstring folder;
        std::wstring index;
        page.GetHistoryPath(folder);
        page.GetPixel2TimeFile(index);
        std::string text = "history \"" + platform::ToUtf8(folder) + "\", pixel times \"" + platform::ToUtf8(index) + "\":";
        std::error_code ec;
        // The message tells apart a page that names no folder, a folder without files and files
        // the history manager can't open. The walk uses an error code, so a missing folder just
        // adds no names.
        for (auto it = fs::recursive_directory_iterator(platform::ToUtf8(folder), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            text += " " + it->path().filename().string();
        KzoHistoryPtr pHistory(CHistoryManager::GetInstance()->GetHistory(folder));
        std::wstring ihl;
        text += pHistory ? (pHistory->GetIHLFileName(ihl) ? "; experiment \"" + platform::ToUtf8(ihl) + "\"" : "; no experiment named")
                         : "; the history manager opens none";
        return text;
    }

    // Step 3, the history: the section panel of the analysis window draws a line across the
    // image and shows its history; the viewer's Z curve follows the line's values, and its zoom
    // set to the line hands back a page of the line's samples.
    void CheckTheHistory(COrqMDIFrameWnd& frame, CImageMDIChildFrm& window)
    {
        // The line chosen in the section panel is followed through three places: the page's stored
        // values, the viewer's Z curve and the page the viewer hands back must agree on it. It
        // therefore needs the forward page with the values as read from the file, before anything
        // has changed them.
        SCOPED_TRACE("step 3: the frame's history");
        CKyvPage* const pPage = window.GetPage();
        ASSERT_TRUE(pPage != nullptr && pPage->HasHistory()) << "step 3: the saved page names no history";
        ASSERT_NE(window.GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_SECTION), nullptr) << "step 3: no Section cursor mode";
        window.GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_SECTION)->trigger();
        QCoreApplication::processEvents();
        CCursorModeSectionViewNewDlg* const pSection = window.GetCursorModeFormView()->GetSectionViewNewDlgPtr();
        ASSERT_TRUE(pSection != nullptr && pSection->isVisible()) << "step 3: the Section mode shows no section panel";
        QTest::mouseClick(pSection->GetRadio(1), Qt::LeftButton);
        // A horizontal line through the click on the window's middle.
        QWidget* const pView = window.GetImageView();
        QTest::mouseClick(pView, Qt::LeftButton, {}, pView->rect().center());
        QCoreApplication::processEvents();
        QPushButton* const pShow = pSection->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY);
        ASSERT_TRUE(pShow != nullptr && pShow->isEnabled()) << "step 3: \"Show History\" is not offered for the line";
        const int nRow = pSection->GetLine().nStartY;
        // Filled by HistoryPixels with positions in the page's data, counted through the rows. For
        // a line on row 32 of this 64 pixel wide page, the first would be 32 * 64 = 2048. nFirst
        // is used further down to find the line's values.
        int nFirst = -1;
        int nLast = -1;
        ASSERT_TRUE(pSection->HistoryPixels(nFirst, nLast)) << "step 3";
        const size_t nForms = HistoryWindows().size();
        QTest::mouseClick(pShow, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(HistoryWindows().size(), nForms + 1) << "step 3: \"Show History\" opened no history viewer on "
                                                       << HistoryOf(*pPage);
        Chronel::HistoryForm& viewer = *HistoryWindows().back();
        viewer.resize(1230, 773);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer)) << "step 3";

        // The Z signal, checked in the viewer's tree as a person checks it.
        auto* const pTree = viewer.findChild<QTreeWidget*>(QStringLiteral("BrowserTree"));
        ASSERT_NE(pTree, nullptr) << "step 3: the viewer has no channel tree";
        QTreeWidgetItem* pZ = nullptr;
        for (int i = 0; i < pTree->topLevelItemCount() && pZ == nullptr; ++i)
            for (int j = 0; j < pTree->topLevelItem(i)->childCount(); ++j)
                if (pTree->topLevelItem(i)->child(j)->text(0) == QStringLiteral("Z"))
                    pZ = pTree->topLevelItem(i)->child(j);
        ASSERT_NE(pZ, nullptr) << "step 3: the viewer offers no Z signal; its tree: " << HistoryTree(*pTree);
        // An item under a closed branch or outside the scrolled area has no usable rectangle in
        // the viewport, so the tree is opened and scrolled before the click. The click makes Z the
        // current item, and the space key then toggles its check box.
        pTree->expandAll();
        pTree->scrollToItem(pZ);
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, pTree->visualItemRect(pZ).center());
        QTest::keyClick(pTree->viewport(), Qt::Key_Space);
        ASSERT_EQ(pZ->checkState(0), Qt::Checked) << "step 3: the Z signal could not be checked";
        CHistoryGraphInterface& chart = viewer.GetControl()->GetView()->GetGraphControl()->GetChart();
        // The tags stored in the tree items, the parent's for the channel and the child's for the
        // signal, are the numbers the chart knows them by. A negative result means that checking
        // the box created no pane.
        const int nPane = chart.GetChannelPane(pZ->parent()->data(0, Chronel::HistoryBrowser::kTagRole).toInt(),
                                               pZ->data(0, Chronel::HistoryBrowser::kTagRole).toInt());
        ASSERT_GE(nPane, 0) << "step 3: checking Z gave it no pane";
        SaveTestShot(viewer, "first-scan-3-history");
        // The curve over the line's time: the line's values from its first to its last pixel.
        const NChart::CChartCurve* pCurve = chart.FindCurve(nPane, 0, 1, 1);
        ASSERT_TRUE(pCurve != nullptr && !pCurve->GetData().empty()) << "step 3: the Z pane draws no curve";
        const tagRECT_SIZE size = [&] {
            tagRECT_SIZE rc;
            pPage->GetPageRect(rc);
            return rc;
        }();
        // Points at the line's first value, and the following size.width values are read as the
        // line, which holds because the horizontal line covers a whole row. On row 32 of the
        // forward page these would be 32000 to 32063.
        const int32_t* const pLine = pPage->GetPageData() + static_cast<size_t>(nFirst);
        const auto [pLow, pHigh] = std::minmax_element(pLine, pLine + size.width);
        double dLow = 1e300;
        double dHigh = -1e300;
        // The line's time runs up to the start of the pixel after its last; the sample there is
        // the next pixel's.
        const double dLineEnd = pCurve->GetDataEnd();
        for (const NChart::PointF& point : pCurve->GetData()) {
            if (point.x >= dLineEnd)
                continue;
            dLow = std::min(dLow, point.y);
            dHigh = std::max(dHigh, point.y);
        }
        const double dScale = pPage->GetZScale();
        // The page holds whole steps and the curve physical values, so the stored extremes are
        // multiplied by the Z scale. Half a step of tolerance allows for rounding but not for a
        // neighbouring pixel, whose value is a full step away.
        EXPECT_NEAR(dLow, *pLow * dScale, std::fabs(dScale) * 0.5) << "step 3: the Z curve over the line of row " << nRow;
        EXPECT_NEAR(dHigh, *pHigh * dScale, std::fabs(dScale) * 0.5) << "step 3: the Z curve over the line of row " << nRow;
        // The pane scales to the line: its curve neither squashed to an edge nor off the scale.
        const NChart::CChartPane* pZPane = chart.GetGraph() != nullptr ? chart.GetGraph()->GetPane(nPane) : nullptr;
        ASSERT_NE(pZPane, nullptr) << "step 3";
        const NChart::SRange yRange = pZPane->GetYRange();
        // The span is taken as at least one step, so a flat line does not make the limit zero. For
        // a line from 32000 to 32063 the span is 63 steps: the pane has to contain them and may
        // show up to 630.
        const double dSpan = std::max(dHigh - dLow, std::fabs(dScale));
        EXPECT_TRUE(yRange.min <= dLow && yRange.max >= dHigh && yRange.max - yRange.min <= 10 * dSpan)
            << "step 3: the Z pane shows " << yRange.min << " to " << yRange.max << " for a line from " << dLow
            << " to " << dHigh;

        // Zoomed to the line: the zoom fields take the shown stretch, and "Show Page" hands it back.
        auto* const pStart = viewer.findChild<QAbstractSpinBox*>(QStringLiteral("Start Time"));
        auto* const pEnd = viewer.findChild<QAbstractSpinBox*>(QStringLiteral("End Time"));
        auto* const pZoomStart = viewer.findChild<QAbstractSpinBox*>(QStringLiteral("Zoom Start"));
        auto* const pZoomEnd = viewer.findChild<QAbstractSpinBox*>(QStringLiteral("Zoom End"));
        ASSERT_TRUE(pStart && pEnd && pZoomStart && pZoomEnd) << "step 3: the viewer lacks its time fields";
        const QString start = pStart->text();
        const QString end = pEnd->text();
        TypeIntoField(*pZoomEnd, end);
        TypeIntoField(*pZoomStart, start);
        QCoreApplication::processEvents();
        EXPECT_EQ(pZoomStart->text(), start) << "step 3: the zoom did not take the line's start";
        EXPECT_EQ(pZoomEnd->text(), end) << "step 3: the zoom did not take the line's end";
        // Noted so that the window found after the click can be told from one opened earlier. The
        // test of widgetForAction below matters too: it is null for an action that is not on the
        // tool bar, and there would be nothing to click.
        IOrqChildWindow* const pBefore = dynamic_cast<IOrqChildWindow*>(frame.GetLastNewWindow());
        QAction* pShowPage = viewer.findChild<QAction*>(QStringLiteral("Show Page"));
        auto* const pTools = viewer.findChild<QToolBar*>(QStringLiteral("Tools"));
        ASSERT_TRUE(pShowPage != nullptr && pTools != nullptr && pTools->widgetForAction(pShowPage) != nullptr)
            << "step 3: the viewer has no \"Show Page\"";
        QTest::mouseClick(pTools->widgetForAction(pShowPage), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* const pHanded = dynamic_cast<IOrqChildWindow*>(frame.GetLastNewWindow());
        ASSERT_TRUE(pHanded != nullptr && pHanded != pBefore) << "step 3: \"Show Page\" opened no window";
        const std::vector<CKyvPage*> handed = pHanded->GetPages();
        ASSERT_EQ(handed.size(), 1u) << "step 3: the pages handed back";
        const CKyvPage& stretch = *handed.front();
        // Every pixel's samples in turn: the runs of equal samples are the line's pixels.
        std::vector<int32_t> runs;
        const size_t nSamples = stretch.GetPageDataHeld();
        ASSERT_GT(nSamples, 0u) << "step 3: the handed back page is empty";
        // Collapses equal neighbours into one value. With 16 samples a pixel, the 1024 samples of
        // a line become 64 values. This works because neighbouring pixels of the forward line
        // differ by one; two equal pixels side by side would merge into one.
        for (size_t i = 0; i < nSamples; ++i)
            if (runs.empty() || runs.back() != stretch.GetPageData()[i])
                runs.push_back(stretch.GetPageData()[i]);
        const std::vector<int32_t> line(pLine, pLine + size.width);
        std::string text;
        for (int32_t value : runs)
            text += std::to_string(value) + " ";
        EXPECT_EQ(runs, line) << "step 3: the handed back samples of row " << nRow << " (" << nSamples << " samples): " << text;
        viewer.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Step 5: the analysis program opened on the saved file shows its forward page; the plane
    // levelling of its menu leaves no slope, the 3-D view draws a surface, and the PNG and the
    // listing exported carry the page's colours and scales.
    void AnalyseInLumoOrq()
    {
        SCOPED_TRACE("step 5: the file in the analysis program");
        ASSERT_FALSE(m_savedFile.empty()) << "step 5: step 3 left no file";
        // QSettings uses a changed path only for objects created afterwards, so this comes before
        // the analysis program is made. Its settings then go to the test's folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((m_root / "config").string()));
        // The file is passed like a command line argument. It is opened only by
        // OpenCommandLineFiles, after the frame has been sized and shown.
        m_pOrq = std::make_unique<CLumoOrqApp>(std::vector<std::wstring>{platform::FromUtf8(m_savedFile.string())});
        ASSERT_TRUE(m_pOrq->InitInstance()) << "step 5: LumoOrq did not start";
        COrqMDIFrameWnd* const pFrame = m_pOrq->GetMainFrame();
        ASSERT_NE(pFrame, nullptr) << "step 5: LumoOrq shows no main window";
        pFrame->resize(1200, 900);
        pFrame->show();
        m_pOrq->OpenCommandLineFiles();
        QCoreApplication::processEvents();
        // The forward page: its values rise by one a pixel along a line.
        CImageMDIChildFrm* pWindow = nullptr;
        for (QMdiSubWindow* pSub : pFrame->GetMDIClient()->subWindowList())
            if (auto* pImage = dynamic_cast<CImageMDIChildFrm*>(pSub); pImage != nullptr && pImage->GetPage() != nullptr &&
                                                                         pImage->GetPage()->GetPageData()[1] - pImage->GetPage()->GetPageData()[0] == 1)
                pWindow = pImage;
        ASSERT_NE(pWindow, nullptr) << "step 5: no image window shows the file's forward page";
        pFrame->GetMDIClient()->setActiveSubWindow(pWindow);
        pWindow->resize(600, 600);
        QCoreApplication::processEvents();
        tagRECT_SIZE rc;
        pWindow->GetPage()->GetPageRect(rc);
        ASSERT_EQ(rc.width, kPoints) << "step 5";
        ASSERT_EQ(rc.height, kLines) << "step 5";
        SaveTestShot(*pFrame, "first-scan-5-opened");
        // Comes before the plane levelling, because it compares the history with the page's values
        // as they were scanned. It leaves the section mode on and another window in front, which
        // the lines after it undo for the exports.
        ASSERT_NO_FATAL_FAILURE(CheckTheHistory(*pFrame, *pWindow));
        pFrame->GetMDIClient()->setActiveSubWindow(pWindow);
        pWindow->GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_NONE)->trigger();
        QCoreApplication::processEvents();

        // The PNG of the page's pixel size, as the window shows each pixel.
        SOutput output;
        // Reads the stored output settings, changes two of them and writes the whole set back, so
        // the others keep their values.
        CAppPrefPersistence::GetInstance().GetOutput(output);
        output.SetExportSizeMode(1);
        output.SetOverlay(0);
        CAppPrefPersistence::GetInstance().SetOutput(output);
        const fs::path exports = m_root / "exports";
        fs::create_directories(exports);
        const auto exportTo = [&](UINT command, const fs::path& path) {
            // The handler enters the file name, and the answer laid ready below closes the dialog
            // with OK. Both are set before the command runs, and the handler is removed afterwards
            // so that it can't put this path into a later dialog.
            m_dialogs.OnDialog([path](QDialog& dialog) {
                if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
                    pFiles->selectFile(QString::fromStdString(path.string()));
            });
            m_dialogs.Answer(IDOK);
            const size_t nAsked = m_dialogs.Calls().size();
            pWindow->GetAction(command)->trigger();
            QCoreApplication::processEvents();
            m_dialogs.OnDialog({});
            EXPECT_EQ(m_dialogs.Calls().size(), nAsked + 1) << "step 5: exporting " << path << " asked more than for the file";
            return fs::exists(path);
        };
        ASSERT_TRUE(exportTo(CImageMDIChildFrm::ID_EXPORT_FIRST + 6, exports / "first.png")) << "step 5: Export PNG wrote no file";
        const QImage png(QString::fromStdString((exports / "first.png").string()));
        ASSERT_EQ(png.size(), QSize(kPoints, kLines)) << "step 5: the PNG's size";
        // Each pixel's colour is the window's colour table at the value's place between the
        // page's least and greatest value (a linear map onto the picture's 254 colours: of its
        // 255, one is kept for the background), to the table's rounding.
        const std::array<RGBQUAD, 256>& table = pWindow->GetBitmapColors();
        const int32_t* pValues = pWindow->GetPage()->GetPageData();
        const auto [pMin, pMax] = std::minmax_element(pValues, pValues + static_cast<size_t>(kPoints) * kLines);
        int nWrong = 0;
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kPoints; ++x) {
                const int32_t value = pValues[static_cast<size_t>(y) * kPoints + static_cast<size_t>(x)];
                // For the forward page the values run from 0 to 63063. A value of 31031 gives 253
                // * 31031 / 63063 = 124.49, so the colours 123 to 125 are accepted. The division
                // needs a page that is not flat, which step 3 has made certain for this file.
                const double place = 253.0 * (value - *pMin) / static_cast<double>(*pMax - *pMin);
                // qRgb makes opaque colours, so the PNG's pixel gets a full alpha as well; without
                // it equal colours could compare as different.
                const QRgb inPng = png.pixel(x, y) | 0xFF000000u;
                bool bFound = false;
                for (int i = std::max(0, static_cast<int>(place) - 1); i <= std::min(253, static_cast<int>(place) + 1); ++i) {
                    const RGBQUAD& colour = table[static_cast<size_t>(i)];
                    bFound = bFound || qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue) == inPng;
                }
                if (!bFound && nWrong++ < 5)
                    ADD_FAILURE() << "step 5: page pixel " << x << "," << y << " of value " << value << " is " << std::hex
                                  << inPng << std::dec << " in the PNG, not the table's colour near " << place;
            }
        EXPECT_EQ(nWrong, 0) << "step 5: the PNG's colours are not the page's through its colour table";
        // The first and the last line are 63000 steps apart and so lie near opposite ends of the
        // colour table. This catches a table whose colours are all alike, which the comparison
        // above would accept.
        EXPECT_NE(png.pixel(0, 0), png.pixel(0, kLines - 1)) << "step 5: the PNG is flat";

        // The listing: the page's size and both scales with their units, then its values.
        ASSERT_TRUE(exportTo(CImageMDIChildFrm::ID_EXPORT_FIRST + 9, exports / "first.txt"))
            << "step 5: Export Listing wrote no file";
        std::ifstream listingFile(exports / "first.txt", std::ios::binary);
        std::stringstream listing;
        listing << listingFile.rdbuf();
        std::wstring xUnits, yUnits;
        pWindow->GetPage()->GetXUnits(xUnits);
        pWindow->GetPage()->GetYUnits(yUnits);
        const std::string text = listing.str();
        const size_t dimensions = text.find("page dimensions ");
        ASSERT_NE(dimensions, std::string::npos) << "step 5: the listing names no dimensions:\n" << text.substr(0, 400);
        // Cuts the line out at its carriage return, so that the units are looked for in this line
        // and not somewhere in the values below it.
        const std::string dimensionLine = text.substr(dimensions, text.find('\r', dimensions) - dimensions);
        EXPECT_NE(text.find("page size 64 by 64 pixels"), std::string::npos) << "step 5: the listing's page size";
        EXPECT_LT(dimensions, 600u) << "step 5: the dimensions are not among the first lines";
        EXPECT_NE(dimensionLine.find(platform::ToUtf8(xUnits)), std::string::npos) << "step 5: no X units in " << dimensionLine;
        EXPECT_NE(dimensionLine.rfind(platform::ToUtf8(yUnits)), dimensionLine.find(platform::ToUtf8(xUnits)))
            << "step 5: no Y units in " << dimensionLine;

        // Plane levelling from the menu: the plane dialog's best fit, taken with OK.
        const size_t nBoxes = m_dialogs.Calls().size();
        // The plane dialog does not hold up the call: trigger returns with the dialog open, and
        // the window hands it out. It is therefore operated with direct clicks, and the count of
        // recorded boxes must stay as it was.
        pWindow->GetAction(CImageMDIChildFrm::ID_PLANE_SUBTRACT)->trigger();
        QCoreApplication::processEvents();
        QDialog* pPlane = pWindow->GetPlaneSubtractDlg();
        ASSERT_NE(pPlane, nullptr) << "step 5: Plane Subtract opened no dialog";
        // The captions are compared with their mnemonic sign, since QPushButton::text returns
        // "&Best Fit" and not "Best Fit". The null at the end is cast so that both returns give
        // the lambda the same type.
        const auto button = [pPlane](const QString& text) {
            for (QPushButton* pButton : pPlane->findChildren<QPushButton*>())
                if (pButton->text() == text)
                    return pButton;
            return static_cast<QPushButton*>(nullptr);
        };
        ASSERT_NE(button(QStringLiteral("&Best Fit")), nullptr) << "step 5: the plane dialog has no Best Fit";
        ASSERT_NE(button(QStringLiteral("OK")), nullptr) << "step 5: the plane dialog has no OK";
        SaveTestShot(*pPlane, "first-scan-5-plane");
        QTest::mouseClick(button(QStringLiteral("&Best Fit")), Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("OK")), Qt::LeftButton);
        // Handles what closing the dialog has left pending before the page is read. The dialog may
        // be gone after this, so pPlane is not used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_dialogs.Calls().size(), nBoxes) << "step 5: plane levelling asked something";
        // The least-squares plane z = a + b x + c y of the levelled page, in physical units.
        const CKyvPage& levelled = *pWindow->GetPage();
        const int32_t* pData = levelled.GetPageData();
        double sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, sxz = 0, syz = 0;
        const double n = static_cast<double>(kPoints) * kLines;
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kPoints; ++x) {
                // The stored value is turned into physical units first, because levelling may
                // change the page's offset and scale along with its data; the raw numbers alone
                // would not show the slope.
                const double z = levelled.GetZOffset() + levelled.GetZScale() * pData[static_cast<size_t>(y) * kPoints + static_cast<size_t>(x)];
                sx += x, sy += y, sz += z, sxx += x * x, syy += y * y, sxz += x * z, syz += y * z;
            }
        // On a full grid x and y are uncorrelated, so each slope is its own regression.
        const double slopeX = (sxz - sx * sz / n) / (sxx - sx * sx / n);
        const double slopeY = (syz - sy * sz / n) / (syy - sy * sy / n);
        // Before: one stored step a pixel along a line and a thousand a line; the rounding to
        // stored steps leaves far less than one step over the page.
        const double step = std::fabs(levelled.GetZScale());
        // A slope of one step divided by 64 rises by one stored step across the page. Before
        // levelling the slope along X was a whole step a pixel, 64 times this limit, and along Y a
        // thousand steps a line.
        EXPECT_LT(std::fabs(slopeX), step / kPoints) << "step 5: the levelled page still slopes along X";
        EXPECT_LT(std::fabs(slopeY), step / kLines) << "step 5: the levelled page still slopes along Y";
        EXPECT_TRUE(pWindow->IsModified()) << "step 5: the levelled window is not marked changed";

        // The 3-D view of the page draws a surface.
        ASSERT_TRUE(pWindow->OnCommand(CImageMDIChildFrm::ID_PLOT_3D_VIEW)) << "step 5: no 3-D View command";
        auto* pView = dynamic_cast<C3DViewMDIChildWnd*>(pFrame->GetLastNewWindow());
        ASSERT_NE(pView, nullptr) << "step 5: the 3-D view did not open";
        pView->resize(520, 560);
        QCoreApplication::processEvents();
        const QImage& picture = pView->GetPicture();
        ASSERT_FALSE(picture.isNull()) << "step 5: the 3-D view drew nothing";
        int nSurface = 0;
        // The corner pixel stands for the background, which assumes that the surface does not
        // reach into the corner.
        const QRgb background = picture.pixel(0, 0);
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                nSurface += picture.pixel(x, y) != background ? 1 : 0;
        // Only every second pixel in each direction is looked at, a quarter of the picture, so a
        // limit of one fortieth of its area means a tenth of the samples. A 500 by 500 picture has
        // 62500 samples, of which more than 6250 must differ from the background.
        EXPECT_GT(nSurface, picture.width() * picture.height() / 40) << "step 5: the 3-D view's surface is empty";
        SaveTestShot(*pFrame, "first-scan-5-analysed");

        // The analysis program closed from its menu asks only whether to close: the levelling
        // was only looked at here, and the file itself is saved.
        for (QMdiSubWindow* pSub : pFrame->GetMDIClient()->subWindowList())
            if (auto* pImage = dynamic_cast<CImageMDIChildFrm*>(pSub))
                pImage->SetModifiedFlag(FALSE);
        QAction* pExit = nullptr;
        // The menu texts carry mnemonic signs at places that don't matter here, so they are
        // removed before comparing. text() returns a copy; the menu itself keeps its signs.
        for (QAction* pMenu : pFrame->menuBar()->actions())
            if (pMenu->text().remove(QLatin1Char('&')) == QStringLiteral("File") && pMenu->menu() != nullptr)
                for (QAction* pAction : pMenu->menu()->actions())
                    if (pAction->text().remove(QLatin1Char('&')) == QStringLiteral("Exit"))
                        pExit = pAction;
        ASSERT_NE(pExit, nullptr) << "step 6: LumoOrq's File menu has no Exit";
        // Closing may delete the frame, and QPointer then turns null by itself. The wait asks for
        // that before it asks whether the frame is visible, and delivers the deferred deletions on
        // each poll so that the deletion can happen.
        QPointer<COrqMDIFrameWnd> frame(pFrame);
        const size_t nAsked = m_dialogs.Calls().size();
        m_dialogs.Answer(IDYES);
        pExit->trigger();
        ASSERT_TRUE(RunEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame.isNull() || !frame->isVisible();
        }, kGenerous)) << "step 6: File -> Exit did not close LumoOrq";
        EXPECT_EQ(m_dialogs.Calls().size(), nAsked + 1) << "step 6: closing LumoOrq asked more than whether to close";
        m_pOrq->ExitInstance();
        // Leaves the pointer null, so TearDown does not exit the program a second time.
        m_pOrq.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    fs::path m_root;
    // Written by CheckTheFile and read by AnalyseInLumoOrq, which refuses to run while it is
    // empty.
    fs::path m_savedFile;
    std::unique_ptr<CLumoOrqApp> m_pOrq;
    std::map<fs::path, fs::file_time_type> m_programFiles;
    sim_test::SSimulatorPorts m_ports;
    std::unique_ptr<sim_test::CSimulatorChild> m_pSimulator;
    // Records and answers the dialogs of both programs throughout the scenario. The count of its
    // calls only means something as a difference, so the steps note it before an action and
    // compare it afterwards.
    RecordingDialogs m_dialogs;
    std::unique_ptr<CLumoAppEx> m_pApp;
};

TEST_F(FirstScanScenario, ANewUsersFirstScanRunsEndToEnd)
{
    // Each step is wrapped so that a fatal failure ends the test there; the following ones would
    // only report consequences. The analysis step comes after the restart, so it runs while the
    // second Lumo is still open in the same process.
    ASSERT_NO_FATAL_FAILURE(StartLumo());
    ASSERT_NO_FATAL_FAILURE(ScanFromTheScanPage());
    ASSERT_NO_FATAL_FAILURE(CheckTheFrame());
    ASSERT_NO_FATAL_FAILURE(CheckTheFile());
    ASSERT_NO_FATAL_FAILURE(SaveAndReopenTheExperiment());
    ASSERT_NO_FATAL_FAILURE(CloseAndRestartLumo());
    ASSERT_NO_FATAL_FAILURE(AnalyseInLumoOrq());
    for (const auto& [path, written] : ProgramFolderListing()) {
        // A path that was not there before the start fails, and so does a known one with a new
        // write time. The comparison covers Lumo's two runs and the analysis program.
        const auto before = m_programFiles.find(path);
        EXPECT_TRUE(before != m_programFiles.end() && before->second == written)
            << "step 6: Lumo wrote " << path << " beside the program";
    }
}

}  // namespace first_scan_scenario_test
