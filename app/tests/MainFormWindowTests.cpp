// The main form as a person sees it: its ribbon, panels and status bar, the log and output lists
// fed from the lower layers and from worker threads, the progress bar, the memory figures and the
// decimal-symbol check.

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QContextMenuEvent>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <list>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/LumoRootNode.h"
#include "app/MainForm.h"
#include "app/MainRibbon.h"
#include "app/ProcSpaceForm.h"
#include "app/UiDispatcher.h"
#include "kzo/model/HWConfigurationFile.h"
#include "app/tests/support/CapturedStandardError.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using App::MainForm;

// Figures the test sets, one reading a tick.
class FakeMemory : public IProcessMemorySource {
public:
    // Holds a reference rather than a copy, so each reading is taken out of the test's own deque.
    // The deque has to exist for as long as Read can be called.
    explicit FakeMemory(std::deque<SProcessMemoryFigures>& figures) : m_figures(figures) {}
    // Hands out the front reading and removes it, so successive ticks see the figures in the order
    // the test listed them. An empty deque gives nullopt, which stands for a tick with nothing
    // readable.
    std::optional<SProcessMemoryFigures> Read() override
    {
        if (m_figures.empty())
            return std::nullopt;
        // Copied before the pop, because pop_front destroys the element that front refers to.
        const SProcessMemoryFigures figures = m_figures.front();
        m_figures.pop_front();
        return figures;
    }

private:
    std::deque<SProcessMemoryFigures>& m_figures;
};

// Until the condition holds or five seconds pass, the user-interface thread's events run.
template <class Condition>
bool RunEventsUntil(Condition condition)
{
    // The steady clock keeps the deadline independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is asked first, so one that already holds returns without running any event.
    // Each pass is limited to about 10 ms of events, which has the condition looked at again
    // often.
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition fulfilled by the last batch of events still
    // counts even if the deadline passed during that batch.
    return condition();
}

// Turns the rows into UTF-8 strings in display order, so a whole list can be compared in one
// expectation and is printed readably when it differs.
std::vector<std::string> Lines(const QListWidget* pList)
{
    std::vector<std::string> lines;
    for (int i = 0; i < pList->count(); ++i)
        lines.push_back(pList->item(i)->text().toStdString());
    return lines;
}

// Each test gets a folder and a dialog recorder of its own. Tests that need compiled scripts on
// disk put them under this folder, and message boxes are checked through the recorder instead of
// waiting for a person.
class MainFormWindow : public testing::Test {
protected:
    // Runs before the test body, so the variable already points at this test's folder when a
    // MainForm is constructed. The last argument, 1, replaces the value a previous test left
    // behind.
    void SetUp() override { ::setenv("XDG_DATA_HOME", m_folder.Path().c_str(), 1); }

    lumo_test::TestFolder m_folder{"mainform-window"};
    RecordingDialogs m_dialogs;
};

// Checks the state right after InitialUpdate, before any procedure space is made. The captions are
// compared as ordered lists, so a moved or added group fails as well as a missing one.
TEST_F(MainFormWindow, TheRibbonPagesAndGroupsCarryTheirCaptionsAndTheParametersPanelIsHiddenAfterLoad)
{
    MainForm form;
    // A point keeps InitialUpdate from raising the decimal-symbol box, which a comma would bring
    // up.
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    QCoreApplication::processEvents();

    const QTabWidget* const pPages = form.Ribbon().Pages();
    ASSERT_EQ(pPages->count(), 4);
    const char* const pages[] = {"Home", "Edit", "View", "Window"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pPages->tabText(i).toStdString(), pages[i]);
    // Converts one page's group captions to standard strings, keeping their order from left to
    // right, so that they compare with the literal lists below.
    const auto captions = [&](const char* page) {
        std::vector<std::string> out;
        for (const QString& caption : form.Ribbon().GroupCaptions(QString::fromLatin1(page)))
            out.push_back(caption.toStdString());
        return out;
    };
    EXPECT_EQ(captions("Home"), (std::vector<std::string>{"File", "Execute", "Views", "Mode", "Panels", "Find", "Help"}));
    EXPECT_EQ(captions("Edit"), (std::vector<std::string>{"Undo", "Edit", "Alignment", "Make Same", "Move", "Spacing"}));
    EXPECT_EQ(captions("View"), (std::vector<std::string>{"View", "Zoom", "Show/Hide", "Forth"}));
    EXPECT_EQ(captions("Window"), (std::vector<std::string>{"Channel Display", "Window"}));
    // Each button of the pages shows an icon and tells what it does.
    struct SButton {
        const char* page;
        const char* caption;
    };
    for (const SButton& button : {SButton{"Home", "Initialize"}, SButton{"Home", "Start"}, SButton{"Home", "Stop"},
                                  SButton{"Home", "Shutdown"}, SButton{"Home", "Procedure"}, SButton{"Edit", "Paste"},
                                  SButton{"View", "Command Console"}, SButton{"Window", "Transient Recorder FFT"}}) {
        const QToolButton* const pButton = form.Ribbon().Button(QString::fromLatin1(button.page), QString::fromLatin1(button.caption));
        // An assertion rather than an expectation, since the next lines dereference the button.
        // The caption is added because the loop would otherwise not tell which button failed.
        ASSERT_NE(pButton, nullptr) << button.caption;
        EXPECT_FALSE(pButton->icon().isNull()) << button.caption;
        EXPECT_FALSE(pButton->toolTip().isEmpty()) << button.caption;
    }
    for (const char* item : {"New IHDL Project", "New Procedure Space", "Open IHDL...", "Open Procedure Space...",
                             "Open Session...", "Save", "Save IHDL Project", "Save IHDL Project As...",
                             "Save Procedure As...", "Save Session...", "Print", "Close", "Exit"})
        EXPECT_NE(form.Ribbon().FileItem(QString::fromLatin1(item)), nullptr) << item;

    for (const char* dock : {"Explorer", "Log", "Output", "Recent Files"}) {
        ASSERT_NE(form.Dock(QString::fromLatin1(dock)), nullptr) << dock;
        // isVisibleTo asks whether the dock would show together with the form, so the answer does
        // not depend on the form itself being on the screen.
        EXPECT_TRUE(form.Dock(QString::fromLatin1(dock))->isVisibleTo(&form)) << dock;
    }
    ASSERT_NE(form.Dock(QStringLiteral("Kzo Parameters")), nullptr);
    EXPECT_FALSE(form.Dock(QStringLiteral("Kzo Parameters"))->isVisibleTo(&form));
    const QWidget* const pHolder = form.findChild<QWidget*>(QStringLiteral("ChildFormHolderPanel"));
    ASSERT_NE(pHolder, nullptr);
    // One pixel at (-1, -1) lies just outside the parent's top left corner, so the holder takes
    // part in the widget tree without covering anything of the window.
    EXPECT_EQ(pHolder->geometry(), QRect(-1, -1, 1, 1));

    // The status bar: the link's lamp (offline here), the memory figures; no progress yet.
    EXPECT_FALSE(form.HardwareStatusField()->pixmap().isNull());
    // Only the label in front is compared, because the figure after it depends on the running
    // process. The exact format is checked with a fake source in the memory test.
    EXPECT_TRUE(form.PhysicalMemoryField()->text().startsWith(QStringLiteral("Physical Memory: ")));
    EXPECT_TRUE(form.VirtualMemoryField()->text().startsWith(QStringLiteral("Virtual Memory: ")));
    EXPECT_FALSE(form.ProgressBar()->isVisible());
    EXPECT_TRUE(form.MemoryTimer().isActive());
    // Intervals are in milliseconds: the memory figures are due every 5 seconds, while the 20 ms
    // timer is set up but stays stopped after loading.
    EXPECT_EQ(form.MemoryTimer().interval(), 5000);
    EXPECT_FALSE(form.UiTimer().isActive());
    EXPECT_EQ(form.UiTimer().interval(), 20);
    // Before any procedure space exists, the area already holds two windows, the workbench and the
    // dashboard, which the two views show by turns.
    EXPECT_EQ(form.DocumentArea()->subWindowList().size(), 2);
    // The File button stands beside the first page's tab, not over it.
    const QWidget* const pFile = form.findChild<QWidget*>(QStringLiteral("FileMenuButton"));
    ASSERT_NE(pFile, nullptr);
    const QTabBar* const pBar = pPages->tabBar();
    // The two widgets have different parents, so both points are mapped into the form's
    // coordinates before comparing the button's right edge with the first tab's left edge.
    EXPECT_LE(pFile->mapTo(&form, QPoint(pFile->width(), 0)).x(), pBar->mapTo(&form, pBar->tabRect(0).topLeft()).x());
    SaveTestShot(form, "mainform");
}

// Hands the form a posted-style message directly, without a dispatcher, and checks both places the
// text ends up: one row per line in the log list and one prefixed line per row on standard error.
TEST_F(MainFormWindow, ATwoLineLogTextGivesTwoLogLinesAlsoOnStandardError)
{
    MainForm form;
    form.show();
    App::SAppMessage message;
    message.nMessage = App::WM_APP_LOG_TEXT;
    const wchar_t text[] = L"first line\nsecond line";
    // The size of the array counts the terminating null: 10 + 1 + 11 characters plus the null make
    // 23, so the copy below carries the terminator and the receiver can read the text as a C
    // string.
    message.pText = std::make_unique<wchar_t[]>(std::size(text));
    std::wmemcpy(message.pText.get(), text, std::size(text));
    std::string told;
    {
        // The text is read while the capture still exists, and the block ends it before the
        // expectations run. That is why the string is declared outside.
        CapturedStandardError captured(m_folder.Path() / "stderr");
        // The message is moved because it owns its text through a unique_ptr and cannot be copied.
        // It must not be read here afterwards.
        form.MainFormMessages().OnMessage(std::move(message));
        told = captured.Text();
    }
    EXPECT_EQ(Lines(form.LogList()), (std::vector<std::string>{"first line", "second line"}));
    EXPECT_EQ(told, "Lumo: first line\nLumo: second line\n");
    form.ClearLog();
    EXPECT_EQ(form.LogList()->count(), 0);
    // The changes list is separate from the log: it is filled and cleared through its own pair of
    // methods.
    form.AddToKzoChanges(L"Gain: 2");
    EXPECT_EQ(Lines(form.KzoChangesList()), (std::vector<std::string>{"Gain: 2"}));
    form.ClearKzoChanges();
    EXPECT_EQ(form.KzoChangesList()->count(), 0);
}

// Two errors are added from another thread and must appear in the order they were added. The form
// passes them to the user-interface thread through the dispatcher, so the list fills only when
// events run.
TEST_F(MainFormWindow, ErrorsOfAWorkerThreadReachTheOutputListInTheirOrder)
{
    App::CUiDispatcher dispatcher;
    MainForm form;
    form.SetDispatcher(&dispatcher);
    form.show();
    std::thread worker([&form] {
        form.AddErrorToOutputLog(L"download failed");
        form.AddErrorToOutputLog(L"retrying");
    });
    // Joining here, before any event runs, works only because adding an error does not wait for
    // the user-interface thread. If it did, this join and the worker would wait for each other.
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return form.OutputList()->count() == 2; }));
    // Two hundred more rows overflow the visible part of the list, so the check on the last row
    // below says something about scrolling.
    EXPECT_EQ(Lines(form.OutputList()), (std::vector<std::string>{"download failed", "retrying"}));
    // The list follows its newest line.
    for (int i = 0; i < 200; ++i)
        form.AddToOutputLog(L"line");
    QCoreApplication::processEvents();
    // visualItemRect is in viewport coordinates. A list still standing at the top would place the
    // last row far below the viewport's height, so a bottom edge within that height shows that the
    // list has scrolled.
    EXPECT_TRUE(form.OutputList()->visualItemRect(form.OutputList()->item(form.OutputList()->count() - 1)).bottom() <=
                form.OutputList()->viewport()->height());
}

// Drives the bar from worker threads while this thread runs the events. Showing the bar waits
// until it is up, whereas setting and stepping the position return without events having run, and
// the test relies on both.
TEST_F(MainFormWindow, TheProgressBarShownFromAWorkerHasTheWidthOfItsStyle)
{
    App::CUiDispatcher dispatcher;
    MainForm form;
    form.SetDispatcher(&dispatcher);
    form.show();
    // Starts with the status bar hidden, so that showing the progress bar has to bring it up and
    // hiding the progress bar has to restore the hidden state.
    form.statusBar()->hide();
    struct SCase {
        int nStyle;
        int nWidth;
    };
    for (const SCase& test : {SCase{MainForm::kProgressNormal, 400}, SCase{MainForm::kProgressMarquee, 100},
                              SCase{MainForm::kProgressNone, 0}}) {
        SCOPED_TRACE(test.nStyle);
        // Atomic because the worker writes it while this thread reads it in the wait below.
        std::atomic<bool> bShown{false};
        std::thread worker([&] {
            form.ShowProgressBar(true, test.nStyle);
            bShown = true;   // the show waited until the bar was up
            form.SetProgressBarCaption(L"Compiling");
        });
        // Events must run before the join: the show waits for this thread, so joining first would
        // deadlock. The caption is waited for too, because it is set after the flag and may arrive
        // later.
        ASSERT_TRUE(RunEventsUntil([&] { return bShown && form.ProgressBar()->format() == QStringLiteral("Compiling"); }));
        worker.join();
        EXPECT_TRUE(form.statusBar()->isVisible());
        EXPECT_TRUE(form.ProgressBar()->isVisible());
        EXPECT_EQ(form.ProgressBar()->width(), test.nWidth);
        if (test.nStyle == MainForm::kProgressNormal) {
            SaveTestShot(form, "mainform-progress");
            // Position 40 followed by a step of 5 gives 45, a value reached only if both calls
            // arrive, and in this order. The thread is joined before events run, so neither call
            // may wait for them.
            std::thread stepper([&form] {
                form.SetProgressBarPos(40);
                form.StepProgressBar(5);
            });
            stepper.join();
            ASSERT_TRUE(RunEventsUntil([&] { return form.ProgressBar()->value() == 45; }));
        }
        std::thread hider([&form] { form.ShowProgressBar(false); });
        // The events run before the join here too, so the hider can finish even if hiding waits
        // for this thread.
        ASSERT_TRUE(RunEventsUntil([&] { return !form.ProgressBar()->isVisible(); }));
        hider.join();
        // Hidden again as it was before the bar showed.
        EXPECT_FALSE(form.statusBar()->isVisible());
    }
    // The workspace's threads report their progress through the form's face.
    form.ShowProgress(L"Compiling procedures");
    // ShowProgress gives the 400 pixels of the normal style. These calls come from the
    // user-interface thread itself, so their effect is checked without running events in between.
    EXPECT_EQ(form.ProgressBar()->width(), 400);
    form.AdvanceProgress(10);
    // The 45 reached earlier under the normal style is not carried over: the value is 10 after
    // this advance, not 55.
    EXPECT_EQ(form.ProgressBar()->value(), 10);
    form.HideProgress();
    EXPECT_FALSE(form.ProgressBar()->isVisible());
}

// Each direct call of OnMemoryTimer stands for one tick and uses up one reading, so the test walks
// through the figures without waiting for the timer's five seconds.
TEST_F(MainFormWindow, TheMemoryFiguresShowInMebibytesAndTheWarningOnlyWhileAboveTheSafeLevel)
{
    MainForm form;
    form.show();
    // Physical bytes first, then virtual. 13107200 / 1048576 is 12.50. The second virtual figure
    // is one byte above 2048 MB and the third exactly 2048 MB, which brackets the limit. In the
    // last pair the extra 5242 bytes are just under 0.005 MB, so the text still rounds to 5.00.
    std::deque<SProcessMemoryFigures> figures{
        {13107200, 1048576}, {13107200, 2147483649ULL}, {13107200, 2147483648ULL}, {5 * 1048576 + 5242, 0}};
    // The form owns the source from here on, but the readings stay in the local deque that the
    // source refers to.
    form.SetMemorySource(std::make_unique<FakeMemory>(figures));

    form.OnMemoryTimer();
    EXPECT_EQ(form.PhysicalMemoryField()->text().toStdString(), "Physical Memory: 12.50 MB");
    EXPECT_EQ(form.VirtualMemoryField()->text().toStdString(), "Virtual Memory: 1.00 MB");
    EXPECT_FALSE(form.MemoryWarningField()->isVisible());

    form.OnMemoryTimer();
    EXPECT_TRUE(form.MemoryWarningField()->isVisible());
    EXPECT_EQ(form.MemoryWarningField()->text().toStdWString(), MainForm::kMemoryWarning);
    EXPECT_EQ(form.MemoryWarningField()->palette().color(QPalette::Window), QColor(Qt::red));
    QCoreApplication::processEvents();
    SaveTestShot(form, "mainform-memory");

    form.OnMemoryTimer();   // at the limit, not above it
    EXPECT_FALSE(form.MemoryWarningField()->isVisible());
    // Takes the fourth and last reading, so the deque is empty and the next tick gets nullopt.
    form.OnMemoryTimer();
    EXPECT_EQ(form.PhysicalMemoryField()->text().toStdString(), "Physical Memory: 5.00 MB");
    // Nothing readable: the last figures stay.
    form.OnMemoryTimer();
    EXPECT_EQ(form.PhysicalMemoryField()->text().toStdString(), "Physical Memory: 5.00 MB");
}

// The probe stands in for the system's setting, so both outcomes can be tested on any machine. A
// comma brings one box during InitialUpdate, a point none.
TEST_F(MainFormWindow, ADecimalCommaIsToldOnceAtStartAndAPointNot)
{
    struct SCase {
        QChar symbol;
        size_t nBoxes;
    };
    for (const SCase& test : {SCase{QLatin1Char(','), 1}, SCase{QLatin1Char('.'), 0}}) {
        // Made anew for each case, so the count starts at zero. It is created after the fixture's
        // recorder, and the boxes are expected on this one.
        RecordingDialogs dialogs;
        MainForm form;
        // The lambda keeps its own copy of the symbol, so the probe does not depend on the loop
        // variable.
        form.SetDecimalSymbolProbe([symbol = test.symbol] { return symbol; });
        form.InitialUpdate();
        ASSERT_EQ(dialogs.Calls().size(), test.nBoxes);
        if (test.nBoxes == 1) {
            EXPECT_EQ(dialogs.Calls()[0].text,
                      L"Lumo requires decimal symbol as '.' to work properly.\nGo to Control panel->Region and "
                      L"Language->Formats->Numbers to set the decimal symbol and restart the software.");
            EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
            EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONEXCLAMATION);
        }
    }
}

}  // namespace

namespace {

// The script names are built from each form's title and number, and only files belonging to an
// open form are candidates. The three files cover a script to delete, one without a form, and one
// whose name leads out of the folder.
TEST_F(MainFormWindow, ClosingAllFormsDeletesTheirScriptsInsideScriptsOnlyAndSaysWhyNotOtherwise)
{
    MainForm form;
    form.show();
    const std::filesystem::path scripts = m_folder.Path() / "lumo" / "Scripts";
    std::filesystem::create_directories(scripts);
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the form looks for it.
    const auto touch = [](const std::filesystem::path& file) { std::ofstream(file) << ": x ;\n"; };
    touch(scripts / "P_3.fs");
    touch(scripts / "Q_4.fs");
    touch(m_folder.Path() / "x_5.fs");   // what "../../x" would reach
    // The title's trailing space does not reach the file name: "P " with number 3 belongs to
    // P_3.fs.
    form.CreateProcSpaceForm(L"P ", 3);
    // From lumo/Scripts the first ".." leads to lumo and the second to the test folder, so the
    // name built from this title and 5 points at the x_5.fs made above.
    form.CreateProcSpaceForm(L"../../x", 5);
    ASSERT_EQ(form.ProcedureSpaces().size(), 2u);
    // InitialUpdate was not called, so there is no workbench or dashboard here and both windows
    // are procedure spaces.
    EXPECT_EQ(form.DocumentArea()->subWindowList().size(), 2);

    form.ClearExistingForms();
    EXPECT_FALSE(std::filesystem::exists(scripts / "P_3.fs"));
    // No form carries this name and number, so the script stays: the folder is not swept as a
    // whole.
    EXPECT_TRUE(std::filesystem::exists(scripts / "Q_4.fs"));
    EXPECT_TRUE(std::filesystem::exists(m_folder.Path() / "x_5.fs"));
    EXPECT_TRUE(form.ProcedureSpaces().empty());
    // Only the refusal is logged. The deleted script leaves no line.
    ASSERT_EQ(form.LogList()->count(), 1);
    EXPECT_EQ(form.LogList()->item(0)->text().toStdString(),
              "The compiled script \"../../x_5.fs\" is not deleted: its name leads outside the Scripts folder");
    // deleteLater only posts an event, and processEvents called outside an event loop does not
    // deliver that kind. Sending it explicitly lets the windows really go before they are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.DocumentArea()->subWindowList().isEmpty());
}

// Opens the tab's menu as a right click would and clicks Delete with the mouse. The workbench's
// tab offers the entry disabled, answering No keeps the procedure, and answering Yes removes it.
TEST_F(MainFormWindow, TheTabsDeleteAsksAndRemovesTheProcedureOnlyOnYes)
{
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    form.SetIHDLView(MainForm::kTabbedView);   // the workbench's tab shows
    App::RibbonTabbedChildForm* const pSpace = form.CreateProcSpaceForm(L"P", 1);
    QCoreApplication::processEvents();
    QTabBar* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    ASSERT_NE(pTabs, nullptr);
    // Hidden tabs count too: the workbench, the dashboard hidden by this view, and the new space,
    // which is therefore tab 2.
    ASSERT_EQ(pTabs->count(), 3);

    const auto deleteThroughTheMenu = [&](int nTab) {
        // Without this the earlier menu could still be a child of the form, and findChild below
        // might return that one instead of the menu just opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the menu closed before
        const QPoint pos = pTabs->tabRect(nTab).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, pTabs->mapToGlobal(pos));
        // sendEvent delivers at once, so the menu already exists when the call returns.
        QCoreApplication::sendEvent(pTabs, &event);
        QMenu* const pMenu = form.findChild<QMenu*>(QStringLiteral("TabContextMenu"));
        EXPECT_NE(pMenu, nullptr);
        if (pMenu == nullptr)
            return;
        // The menu has to be on the screen before the click, since the click is aimed at the place
        // where the action is laid out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pMenu));
        std::vector<std::string> items;
        for (QAction* pAction : pMenu->actions())
            items.push_back(pAction->isSeparator() ? "-" : pAction->text().toStdString());
        EXPECT_EQ(items, (std::vector<std::string>{"Detach", "-", "Delete"}));
        // The separator takes index 1, so Delete is the third action.
        QAction* const pDelete = pMenu->actions().at(2);
        if (nTab == 0) {
            EXPECT_FALSE(pDelete->isEnabled());   // the workbench stays
            pMenu->close();
            return;
        }
        SaveTestShot(*pMenu, "tab-menu");
        QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pDelete).center());
        QCoreApplication::processEvents();
    };
    deleteThroughTheMenu(0);
    EXPECT_TRUE(m_dialogs.Calls().empty());

    // The answer is set before the click because the question is asked, and answered by the
    // recorder, while the click is being handled.
    m_dialogs.Answer(IDNO);
    deleteThroughTheMenu(2);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Do you want to remove P?");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    // With MB_DEFBUTTON2 the second button, No, is the default, so pressing Enter keeps the
    // procedure.
    EXPECT_EQ(m_dialogs.Calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(form.ProcedureSpaces().size(), 1u);

    m_dialogs.Answer(IDYES);
    deleteThroughTheMenu(2);
    // The recorder keeps the earlier question, so the total after the second round is two.
    EXPECT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_TRUE(form.ProcedureSpaces().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pTabs->count(), 2);
    (void)pSpace;
}

// Detaching takes the form out of the document area and makes it a top-level window, and the
// menu's first entry then reverses that. The same form object is used throughout.
TEST_F(MainFormWindow, ADetachedFormLeavesTheTabsAsItsOwnWindowAndAttachesAgain)
{
    MainForm form;
    form.show();
    App::RibbonTabbedChildForm* const pSpace = form.CreateProcSpaceForm(L"Scan", 2);
    form.DetachForm(pSpace);
    // Carries out the pending deletions before the checks. The form has to survive them, since
    // pSpace is read right afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pSpace->IsAttached());
    EXPECT_TRUE(pSpace->isWindow());
    EXPECT_TRUE(pSpace->isVisible());
    EXPECT_TRUE(form.DocumentArea()->subWindowList().isEmpty());
    QMenu* const pMenu = form.ShowTabContextMenu(pSpace, QPoint(20, 20));
    EXPECT_EQ(pMenu->actions().at(0)->text().toStdString(), "Attach to Main window");
    // Triggering the action runs what is connected to it without a mouse click, so the menu stays
    // open and is closed by hand.
    pMenu->actions().at(0)->trigger();
    pMenu->close();
    EXPECT_TRUE(pSpace->IsAttached());
    EXPECT_EQ(form.DocumentArea()->subWindowList().size(), 1);
    // Attaching also selects the form again, not just adds its window.
    EXPECT_EQ(form.SelectedForm(), pSpace);
}

}  // namespace

namespace {

// What reaches the root node: each data-modified event's identifier with what it carried.
class RootListener : public CEventListener {
public:
    // One heard event. Only the identifier is set for every entry. The value and the change keep
    // their defaults unless the identifier says that the event carried them.
    struct SHeard {
        UINT nId = 0;
        BOOL bValue = FALSE;
        App::SProcedureSpaceChange change;
    };
    // Registers with the shared root node, and the destructor removes with the same arguments.
    // Without that removal the node would keep a pointer to a listener that no longer exists.
    RootListener() { App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE); }
    ~RootListener() override
    {
        App::CLumoRootNode::Instance()->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    }
    // A copy would not be registered, yet its destructor would remove a listener, so copying is
    // ruled out.
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    // Records the event while it is being delivered, copying what it points at, so the tests can
    // compare it after the sender's data is gone.
    int HandleEvent(CEvent& event) override
    {
        auto* const pMutation = dynamic_cast<CMutationEvent*>(&event);
        if (pMutation == nullptr)
            return 0;
        SHeard heard;
        // The related node does not hold a node here: the event's number is stored in the pointer
        // itself. It is converted back to an integer and must not be dereferenced.
        heard.nId = static_cast<UINT>(reinterpret_cast<uintptr_t>(pMutation->GetRelatedNode()));
        // The new value is an untyped pointer whose type depends on the identifier, so it is read
        // only for the two identifiers whose type is known here.
        if (heard.nId == App::NLumoRootEvent::HardwareConnection)
            heard.bValue = *static_cast<BOOL*>(pMutation->GetNewValue());
        if (heard.nId == App::NLumoRootEvent::ProcedureSpaceChanged)
            heard.change = *static_cast<App::SProcedureSpaceChange*>(pMutation->GetNewValue());
        m_heard.push_back(heard);
        return 0;
    }
    std::vector<SHeard> m_heard;
};

// Walks one form through a row of changes. The cases build on each other: each starts with the
// mode procedure and the button caption that the one before it left.
TEST_F(MainFormWindow, TheModeButtonFollowsItsProcedureAndTheRootNodeHearsEachChange)
{
    MainForm form;
    form.show();
    // Created after the form, so it hears only what follows, and it is removed from the root node
    // before the form is destroyed.
    RootListener listener;
    App::CKzoModelDiagram mode(L"ActionSpace");
    App::CKzoModelDiagram other(L"ActionSpace");
    QToolButton* const pButton = form.Ribbon().Button(QStringLiteral("Home"), QStringLiteral("Mode"));
    form.SetModeProcedure(&mode, L"Contact");
    // A name longer than four characters is cut to its first four and three dots: "Contact"
    // becomes "Cont...", while "Scan" fits whole.
    EXPECT_EQ(pButton->text().toStdString(), "Cont...");
    EXPECT_EQ(form.WorkbenchModeProcedure(), &mode);

    using Change = App::SProcedureSpaceChange;
    struct SCase {
        App::CKzoModelDiagram* pModel;
        int nIndex;
        int nChange;
        const wchar_t* name;
        const char* caption;       // the button afterwards
        bool bWorkbenchKeeps;      // the workbench's reference afterwards
        bool bHeard;
    };
    // The third and fourth rows concern another model, so the caption stays "Scan" from the second
    // row. The last row closes the mode procedure itself, which brings back the plain "Mode" and
    // drops the workbench's reference.
    const SCase cases[] = {
        {&mode, 0, Change::kRenamed, L"Approach", "Appr...", true, true},
        {&mode, 0, Change::kRenamed, L"Scan", "Scan", true, true},
        {&other, 1, Change::kRenamed, L"Tapping", "Scan", true, true},    // another procedure
        {&other, -1, Change::kClosedOrRemoved, L"Tapping", "Scan", true, false},   // nothing sent for -1
        {&mode, 0, Change::kClosedOrRemoved, L"Scan", "Mode", false, true},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.caption);
        listener.m_heard.clear();
        form.OnProcedureSpaceChanged(test.pModel, test.nIndex, test.nChange, test.name);
        EXPECT_EQ(pButton->text().toStdString(), test.caption);
        EXPECT_EQ(form.WorkbenchModeProcedure() == &mode, test.bWorkbenchKeeps);
        // Index -1 stands out: the form is told of the change, but the root node sends nothing on.
        // This is asserted because the first entry is read below.
        ASSERT_EQ(listener.m_heard.size(), test.bHeard ? 1u : 0u);
        if (test.bHeard) {
            // Written as a plain number rather than the named constant, so renumbering the event
            // fails here. The 41 and 52 below are checked the same way.
            EXPECT_EQ(listener.m_heard[0].nId, 45u);
            EXPECT_EQ(listener.m_heard[0].change.pModel, test.pModel);
            EXPECT_EQ(listener.m_heard[0].change.nIndex, test.nIndex);
            EXPECT_EQ(listener.m_heard[0].change.nChange, test.nChange);
        }
    }
    // A type change lets go of the procedure as well.
    form.SetModeProcedure(&mode, L"Scan");
    form.OnProcedureSpaceChanged(&mode, 0, Change::kTypeChanged, L"Scan");
    EXPECT_EQ(pButton->text().toStdString(), "Mode");
    EXPECT_EQ(form.ModeProcedure(), nullptr);
    EXPECT_EQ(form.WorkbenchModeProcedure(), nullptr);

    // The controller link: 1 when connected, else 0; the colour tables reloaded: 52.
    listener.m_heard.clear();
    form.SetHwConnectionStatus(true);
    form.SetHwConnectionStatus(false);
    form.ReLoadCLUTConfFile();
    // Each call sends an event of its own, in call order, so the connected and the disconnected
    // state arrive separately before the reload.
    ASSERT_EQ(listener.m_heard.size(), 3u);
    EXPECT_EQ(listener.m_heard[0].nId, 41u);
    EXPECT_EQ(listener.m_heard[0].bValue, TRUE);
    EXPECT_EQ(listener.m_heard[1].nId, 41u);
    EXPECT_EQ(listener.m_heard[1].bValue, FALSE);
    EXPECT_EQ(listener.m_heard[2].nId, 52u);
}

// Pages made before a procedure space (the dashboard's, when an experiment is opened) hear of it
// with the model it ends up with: a space read from a file, and a new one.
TEST_F(MainFormWindow, EveryProcedureSpaceMadeIsAnnouncedWithItsFinalModel)
{
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    // Set up after InitialUpdate, so whatever loading sends is not recorded.
    RootListener listener;
    CTRefPtr<App::CKzoModelDiagram> pRead(new App::CKzoModelDiagram(L"ActionSpace"));
    pRead->OnInitialUpdate();
    pRead->SetTitle(L"Scan");
    pRead->SetProcedureType(L"Scan");
    // Counts the announcements that name this very model as added at the last position of the
    // list. The size is converted to int before 1 is subtracted, so an empty list gives -1 instead
    // of wrapping around. The tests ask for exactly 1, so a doubled announcement fails too.
    const auto added = [&](App::CKzoModelDiagram* pModel) {
        return std::ranges::count_if(listener.m_heard, [&](const auto& heard) {
            return heard.nId == App::NLumoRootEvent::ProcedureSpaceChanged && heard.change.pModel == pModel &&
                   heard.change.nChange == App::SProcedureSpaceChange::kAdded &&
                   heard.change.nIndex == static_cast<int>(form.GetProcedureSpaceDiagrams().size()) - 1;
        });
    };
    ASSERT_NE(form.CreateProcSpaceForm(pRead), nullptr);
    EXPECT_EQ(added(pRead.Get()), 1) << "the space read from a file was not announced with its model";
    // Only events from the second creation are wanted. With one space already there, the new one
    // has to be announced at index 1.
    listener.m_heard.clear();
    App::ProcSpaceForm* pNew = form.NewProcedureSpace();
    ASSERT_TRUE(pNew != nullptr && pNew->GetModelDiagram() != nullptr);
    EXPECT_EQ(added(pNew->GetModelDiagram()), 1) << "the new space was not announced";
}

}  // namespace

namespace {

// Uses one attached and one detached space, since the view switch treats them differently: the
// attached one is hidden with its tab, while the detached window stays on the screen in both
// views.
TEST_F(MainFormWindow, TheDashboardViewHidesTheSpacesAndTheirCommandsAndTheTabbedViewBringsThemBack)
{
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    App::RibbonTabbedChildForm* const pAttached = form.CreateProcSpaceForm(L"Scan", 1);
    App::RibbonTabbedChildForm* const pDetached = form.CreateProcSpaceForm(L"Approach", 2);
    form.DetachForm(pDetached);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto button = [&form](const char* page, const char* caption) {
        return form.Ribbon().Button(QString::fromLatin1(page), QString::fromLatin1(caption));
    };
    // An attached form sits inside a window of the document area, which is its parent. The view
    // switch is judged by that window, not by the form.
    const auto windowShown = [](App::RibbonTabbedChildForm* pForm) { return pForm->parentWidget()->isVisible(); };

    form.SetIHDLView(MainForm::kDashboardView);
    EXPECT_EQ(form.ExperimentView(), MainForm::kDashboardView);
    EXPECT_TRUE(button("Home", "Dashboard")->isChecked());
    EXPECT_FALSE(button("Home", "IHDL")->isChecked());
    for (const char* command : {"Cut", "Copy", "Paste", "Select All", "Delete"})
        EXPECT_FALSE(button("Edit", command)->isEnabled()) << command;
    EXPECT_FALSE(form.Ribbon().FileItem(QStringLiteral("Save Procedure As..."))->isVisible());
    EXPECT_FALSE(form.Ribbon().FileItem(QStringLiteral("Open Procedure Space..."))->isVisible());
    EXPECT_FALSE(windowShown(form.Workbench()));
    EXPECT_FALSE(windowShown(pAttached));
    EXPECT_TRUE(windowShown(form.Dashboard()));
    EXPECT_TRUE(pDetached->isVisible());   // a window of its own stays

    // Filling the clipboard does not enable Paste while the dashboard shows, but the state is
    // remembered: once the tabbed view is back, Paste is enabled with no further call.
    form.SetClipboardData(true);
    EXPECT_FALSE(button("Edit", "Paste")->isEnabled());
    QTest::mouseClick(button("Home", "IHDL"), Qt::LeftButton);
    EXPECT_EQ(form.ExperimentView(), MainForm::kTabbedView);
    EXPECT_TRUE(button("Home", "IHDL")->isChecked());
    EXPECT_FALSE(button("Home", "Dashboard")->isChecked());
    for (const char* command : {"Cut", "Copy", "Paste", "Select All", "Delete"})
        EXPECT_TRUE(button("Edit", command)->isEnabled()) << command;
    EXPECT_TRUE(form.Ribbon().FileItem(QStringLiteral("Save Procedure As..."))->isVisible());
    EXPECT_TRUE(windowShown(form.Workbench()));
    EXPECT_TRUE(windowShown(pAttached));
    EXPECT_FALSE(windowShown(form.Dashboard()));
    EXPECT_TRUE(pDetached->isVisible());
    // In the tabbed view Paste follows the clipboard directly, so emptying it disables the button
    // at once.
    form.SetClipboardData(false);
    EXPECT_FALSE(button("Edit", "Paste")->isEnabled());
    QCoreApplication::processEvents();
    // Only the tabs of the forms shown are left.
    QTabBar* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    ASSERT_NE(pTabs, nullptr);
    std::vector<std::string> tabs;
    for (int i = 0; i < pTabs->count(); ++i)
        if (pTabs->isTabVisible(i))
            tabs.push_back(pTabs->tabText(i).toStdString());
    // The dashboard's tab is hidden and "Approach" is detached, which leaves the workbench's tab,
    // titled "Hardware Space", and the attached space.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Hardware Space", "Scan"}));
    SaveTestShot(form, "mainform-tabbed");
}

}  // namespace

namespace {

// The form is held by pointer so that it can be closed, used once more and then destroyed at a
// chosen point, while the test's folder and recorder still exist.
TEST_F(MainFormWindow, ClosingTheWindowStopsTheMemoryTimerAndClosesTheSpacesWithTheirScripts)
{
    auto form = std::make_unique<MainForm>();
    form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form->InitialUpdate();
    const std::filesystem::path scripts = m_folder.Path() / "lumo" / "Scripts";
    std::filesystem::create_directories(scripts);
    std::ofstream(scripts / "Scan_7.fs") << ": x ;\n";
    form->CreateProcSpaceForm(L"Scan", 7);
    form->SetIHDLView(MainForm::kTabbedView);
    EXPECT_TRUE(form->MemoryTimer().isActive());
    // close() runs the whole shutdown of the form before it returns, so the timer, the script and
    // the spaces are checked without running events. The object itself stays valid.
    form->close();
    EXPECT_FALSE(form->MemoryTimer().isActive());
    EXPECT_FALSE(std::filesystem::exists(scripts / "Scan_7.fs"));
    EXPECT_TRUE(form->ProcedureSpaces().empty());
    EXPECT_EQ(form->Workbench(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back to the dashboard view after its spaces went: nothing left to reselect.
    form->SetIHDLView(MainForm::kDashboardView);
    form->SetIHDLView(MainForm::kTabbedView);
    form.reset();
}

}  // namespace

namespace {

TEST_F(MainFormWindow, ChoosingAProcedureInTheGalleryLeavesTheDashboardAndBringsItsFormForward)
{
    // The type is written into this test's own per-user folder; the next test reads its own.
    platform::SetProgramFolderReadOnly(true);
    // The destructor also runs when an assertion leaves the test early. Being declared before the
    // form, it runs after the form is destroyed, so the configuration is not taken away while the
    // form may still use it.
    struct SRestore {
        ~SRestore()
        {
            platform::SetProgramFolderReadOnly(false);
            // Drops the shared configuration, so the next user of it loads its own instead of
            // inheriting the type added here.
            CHWConfigurationFile::Destroy();
        }
    } restore;
    std::list<std::wstring> types;
    CHWConfigurationFile::GetInstance()->GetProcedureTypeList(types);
    // A type is added only when the configuration offers none. The list is then fetched again,
    // because adding changes the configuration and not this local copy.
    if (types.empty()) {
        CHWConfigurationFile::GetInstance()->AddNewProcedureType(L"Scan");
        CHWConfigurationFile::GetInstance()->GetProcedureTypeList(types);
    }
    ASSERT_FALSE(types.empty());
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    form.CreateProcSpaceForm(L"Area", 1, types.front());
    App::RibbonTabbedChildForm* const pLine = form.CreateProcSpaceForm(L"Line", 2, types.front());
    form.CreateProcSpaceForm(L"Stray", 3, L"no such type");
    form.SetIHDLView(MainForm::kDashboardView);

    QMenu* const pMenu = form.ProcedureGalleryMenu();
    // popup returns at once, where exec would block until the menu closes and leave no chance to
    // click.
    pMenu->popup(form.mapToGlobal(QPoint(400, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMenu));
    auto* const pList = pMenu->findChild<QListWidget*>(QStringLiteral("Gallery"));
    ASSERT_NE(pList, nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < pList->count(); ++i)
        rows.push_back(pList->item(i)->text().toStdString());
    // A procedure space's own page registers the type of its procedure when it loads, so the stray
    // type is listed too, after the known ones.
    EXPECT_EQ(rows, (std::vector<std::string>{QString::fromStdWString(types.front()).toStdString(), "Area", "Line",
                                              "no such type", "Stray"}));
    SaveTestShot(*pMenu, "procedure-menu");
    // An item view receives its mouse events on the viewport, and visualItemRect is given in the
    // same coordinates.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pList->item(2)).center());
    EXPECT_FALSE(pMenu->isVisible());
    EXPECT_EQ(form.ExperimentView(), MainForm::kTabbedView);
    // One click has to do three things: close the menu, leave the dashboard and select the chosen
    // procedure's form, not merely the first of its type.
    EXPECT_EQ(form.SelectedForm(), pLine);
}

TEST_F(MainFormWindow, TheShowPanelEntriesBringClosedPanelsBackAndATabFollowsItsProceduresName)
{
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    form.SetIHDLView(MainForm::kTabbedView);
    // A new experiment's GUID until one is read.
    EXPECT_FALSE(CLWorkspaces::Instance()->GetExperimentGUID() == GUID{});
    auto* const pSpace = dynamic_cast<App::ProcSpaceForm*>(form.CreateProcSpaceForm(L"Area", 1, L"Scan"));
    ASSERT_NE(pSpace, nullptr);
    // The list is in creation order by default, so the last window is the one just made. It has to
    // be active, because the property bar and the palette tried below belong to this space.
    form.DocumentArea()->setActiveSubWindow(form.DocumentArea()->subWindowList().back());
    ASSERT_EQ(form.SelectedEditor(), pSpace);

    QToolButton* const pShow = form.Ribbon().Button(QStringLiteral("View"), QStringLiteral("Show Panel"));
    ASSERT_NE(pShow, nullptr);
    // The page is looked up by its caption, so the picture does not depend on the order of the
    // pages.
    for (int i = 0; i < form.Ribbon().Pages()->count(); ++i)
        if (form.Ribbon().Pages()->tabText(i) == QStringLiteral("View"))
            form.Ribbon().Pages()->setCurrentIndex(i);
    SaveTestShot(*form.Ribbon().Pages(), "ribbon-view-page");
    QStringList entries;
    for (QAction* pAction : pShow->menu()->actions())
        entries << pAction->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Property Bar"), QStringLiteral("Palette"), QStringLiteral("Output"),
                                    QStringLiteral("Log"), QStringLiteral("Recent Files"), QStringLiteral("Status Bar")}));
    // Pairs each entry with the widget it must bring back. The first two belong to the selected
    // space, the other four to the main window.
    const std::vector<std::pair<QString, QWidget*>> panels = {
        {QStringLiteral("Property Bar"), pSpace->GetPropertyControl()},
        {QStringLiteral("Palette"), pSpace->GetPaletteControl()},
        {QStringLiteral("Output"), form.Dock(QStringLiteral("Output"))},
        {QStringLiteral("Log"), form.Dock(QStringLiteral("Log"))},
        {QStringLiteral("Recent Files"), form.Dock(QStringLiteral("Recent Files"))},
        {QStringLiteral("Status Bar"), form.statusBar()},
    };
    for (const auto& [entry, pPanel] : panels) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_NE(pPanel, nullptr);
        // Hidden first, so that the visibility checked after the trigger can only come from the
        // entry.
        pPanel->hide();
        for (QAction* pAction : pShow->menu()->actions())
            if (pAction->text() == entry)
                pAction->trigger();
        EXPECT_TRUE(pPanel->isVisible());
    }

    // Renamed on its page, the procedure's tab shows the new name.
    pSpace->GetModelDiagram()->SetTitle(L"Line");
    // The tab is expected to change through this notification, which follows the new title, so the
    // title has to be set first.
    pSpace->NotifyProcedureChanged(2);
    auto* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    ASSERT_NE(pTabs, nullptr);
    QStringList tabs;
    for (int i = 0; i < pTabs->count(); ++i)
        tabs << pTabs->tabText(i);
    // Both directions are checked: the new name must be there and the old one gone, so the tab is
    // renamed and not duplicated.
    EXPECT_TRUE(tabs.contains(QStringLiteral("Line"))) << tabs.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(tabs.contains(QStringLiteral("Area")));
}


// However wide the window, the ribbon's buttons show their whole captions and the groups' names
// stand whole at their foot: a narrow window scrolls the page sideways instead of squeezing it.
TEST_F(MainFormWindow, TheRibbonCutsNoCaptionAtAnyWindowWidth)
{
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    form.show();
    QTabWidget* const pPages = form.Ribbon().Pages();
    // Runs from a wide window to a narrow one on the same form, so every size is reached by
    // shrinking.
    for (const int nWidth : {1600, 1280, 1024, 800, 600}) {
        form.resize(nWidth, 800);
        for (int nPage = 0; nPage < pPages->count(); ++nPage) {
            pPages->setCurrentIndex(nPage);
            // Lets the resize and the page change settle, since the sizes measured below come from
            // the finished layout.
            QCoreApplication::processEvents();
            const QString page = pPages->tabText(nPage);
            SCOPED_TRACE(page.toStdString() + " at " + std::to_string(nWidth));
            // Each page must be a scroll area: that is what lets a narrow window move the page
            // sideways while the buttons keep their sizes.
            auto* const pScroll = qobject_cast<QScrollArea*>(pPages->currentWidget());
            ASSERT_NE(pScroll, nullptr);
            const QWidget* const pViewport = pScroll->viewport();
            for (QToolButton* pButton : pScroll->widget()->findChildren<QToolButton*>()) {
                if (!pButton->isVisibleTo(&form))
                    continue;
                // The size hint is what the button needs to show its caption whole, so anything
                // smaller would cut or squeeze it.
                EXPECT_GE(pButton->width(), pButton->sizeHint().width()) << pButton->text().toStdString();
                EXPECT_GE(pButton->height(), pButton->sizeHint().height()) << pButton->text().toStdString();
            }
            for (const QString& caption : form.Ribbon().GroupCaptions(page)) {
                // A group's frame is found by its object name, which is the same as its caption.
                const QFrame* const pGroup = pScroll->widget()->findChild<QFrame*>(caption);
                ASSERT_NE(pGroup, nullptr) << caption.toStdString();
                const QLabel* const pLabel = pGroup->findChild<QLabel*>();
                ASSERT_NE(pLabel, nullptr) << caption.toStdString();
                EXPECT_GE(pLabel->width(), pLabel->sizeHint().width()) << caption.toStdString();
                EXPECT_GE(pLabel->height(), pLabel->sizeHint().height()) << caption.toStdString();
                // The name's foot lies inside the part of the page the scroll area shows.
                const QPoint foot = pLabel->mapTo(pViewport, QPoint(0, pLabel->height()));
                // Only the height is checked, since scrolling sideways is allowed. A horizontal
                // scroll bar takes its height from the viewport, so this fails if it pushes the
                // names out of sight.
                EXPECT_LE(foot.y(), pViewport->height()) << caption.toStdString();
            }
            if (nWidth == 800)
                SaveTestShot(*pPages, "ribbon-" + page.toStdString() + "-800");
        }
    }
}

// The tabs a view shows stand side by side from the left at their own widths: the hidden tabs of
// the other view leave no gap, and no tab spreads over the width of those hidden.
TEST_F(MainFormWindow, TheTabsOfTheViewShownStartAtTheLeftWithoutGaps)
{
    // Two spaces besides the workbench and the dashboard give each view both shown and hidden
    // tabs.
    MainForm form;
    form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    form.InitialUpdate();
    form.resize(1280, 800);
    form.show();
    form.CreateProcSpaceForm(L"Scan", 1);
    form.CreateProcSpaceForm(L"Approach", 2);
    QTabBar* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    ASSERT_NE(pTabs, nullptr);
    for (const int nView : {MainForm::kDashboardView, MainForm::kTabbedView}) {
        form.SetIHDLView(nView);
        QCoreApplication::processEvents();
        SCOPED_TRACE(nView);
        // The right end of the tabs seen so far. It starts at 0, so the first shown tab has to
        // begin at the left edge, give or take 2 pixels.
        int nRight = 0;
        int nShown = 0;
        for (int i = 0; i < pTabs->count(); ++i) {
            if (!pTabs->isTabVisible(i))
                continue;
            const QRect tab = pTabs->tabRect(i);
            EXPECT_LE(tab.left(), nRight + 2) << pTabs->tabText(i).toStdString();
            // The allowance of 120 pixels covers what a tab has around its text. A tab stretched
            // over the room of hidden ones would be much wider than that.
            EXPECT_LE(tab.width(), pTabs->fontMetrics().horizontalAdvance(pTabs->tabText(i)) + 120)
                << pTabs->tabText(i).toStdString();
            // QRect::right is left + width - 1, so 1 is added: a tab from 0 with width 100 has
            // right 99, and the next shown tab may start at 102 at the latest.
            nRight = tab.right() + 1;
            ++nShown;
        }
        // Without this the test would pass with every tab hidden, as the loop would then check
        // nothing.
        EXPECT_GT(nShown, 0);
        // The view's number in the name keeps the second picture from replacing the first.
        SaveTestShot(form, "mainform-tabs-" + std::to_string(nView));
    }
}

}  // namespace
