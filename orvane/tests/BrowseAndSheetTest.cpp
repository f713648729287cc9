/*
 * Runs the folder chooser and the child property sheet and checks what a person would get from
 * them. ShowDialog() blocks, and the chooser's browser and path edit exist only while it runs, so
 * the tests look at them from a RecordingDialogs hook. The hook stores what it sees in local
 * variables, which are checked after ShowDialog() returns. The last test needs an active window
 * instead, because it follows the keyboard focus.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "orvane/controls/BrowseForFolder.h"
#include "orvane/controls/ChildPropertySheet.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace browse_sheet_test {

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace browse_sheet_test

using namespace browse_sheet_test;

// Two runs of one object: the first accepts a folder below the start folder, the second is
// cancelled.
TEST(BrowseForFolder, StartsInTheSelectedFolderAndTakesTheChosenOne)
{
    lumo_test::TestFolder tree("lumo-browse");
    const fs::path a = tree / "A";
    fs::create_directories(a / "B");
    RecordingDialogs dialogs;
    CBrowseForFolder browse;
    browse.SetSelectedFolderPath(a.wstring());

    QString start;
    QString title;
    QString status;
    QString accept;
    QString reject;
    // Runs inside ShowDialog(). It reads the start folder before it selects another, and the
    // status text after that, so each shows its own moment.
    dialogs.OnDialog([&](QDialog& d) {
        auto& browser = static_cast<QFileDialog&>(d);
        start = browser.directory().absolutePath();
        title = browser.windowTitle();
        accept = browser.labelText(QFileDialog::Accept);
        reject = browser.labelText(QFileDialog::Reject);
        browser.selectFile(Q(a / "B"));
        status = browse.GetStatus()->text();
    });
    // 1 means a folder was accepted, 0 that the dialog was cancelled.
    EXPECT_EQ(browse.ShowDialog(), 1);
    std::wstring chosen;
    EXPECT_EQ(browse.GetSelectedFolderPath(chosen), 1);
    EXPECT_EQ(fs::path(chosen), a / "B");
    EXPECT_EQ(start, Q(a));
    EXPECT_EQ(title, "Select Folder");
    EXPECT_EQ(accept, "&Select");
    EXPECT_EQ(reject, "&Close");
    EXPECT_EQ(status, "Selected Folder is: \n" + Q(a / "B"));
    // Both pointers are null again after the run, so a caller may not keep them.
    EXPECT_EQ(browse.GetBrowser(), nullptr);
    EXPECT_EQ(browse.GetPathEdit(), nullptr);

    // Replaces the first hook, which would select A/B again.
    dialogs.OnDialog([](QDialog&) {});
    dialogs.Answer(IDCANCEL);
    EXPECT_EQ(browse.ShowDialog(), 0);
    browse.GetSelectedFolderPath(chosen);
    // A cancelled run empties the path; the folder chosen in the first run is not kept.
    EXPECT_TRUE(chosen.empty());
}

// The browser alone owns the path edit, as its Qt parent: an edit the widget tree destroyed is
// not destroyed again when the browser goes (AddressSanitizer watches).
TEST(BrowseForFolder, APathEditTheWidgetTreeDestroyedIsDestroyedOnce)
{
    RecordingDialogs dialogs;
    CBrowseForFolder browse;
    bool gone = false;
    dialogs.OnDialog([&](QDialog& browser) {
        // A failing ASSERT leaves just the hook. The variable gone then stays false and the check
        // after ShowDialog() fails as well.
        ASSERT_TRUE(browse.CreateFolderPathEdit());
        EXPECT_EQ(browse.GetPathEdit()->parent(), &browser);
        delete browse.GetPathEdit();   // as the widget tree destroys its children
        gone = browse.GetPathEdit() == nullptr;
    });
    browse.ShowDialog();
    EXPECT_TRUE(gone);
    EXPECT_EQ(browse.GetPathEdit(), nullptr);
}

// The edit needs a shown browser, so the calls before and after ShowDialog() are refused, and so
// is a second call during it.
TEST(BrowseForFolder, PathEditOnlyOnceWhileShownAndNoNewFolderWithoutTheButton)
{
    RecordingDialogs dialogs;
    CBrowseForFolder browse;
    EXPECT_FALSE(browse.CreateFolderPathEdit());
    bool first = false;
    // Starts as true, the opposite of what is expected, so a hook that did not run is noticed.
    bool second = true;
    int editId = 0;
    bool readOnly = false;
    dialogs.OnDialog([&](QDialog&) {
        first = browse.CreateFolderPathEdit();
        second = browse.CreateFolderPathEdit();
        editId = browse.GetPathEdit()->property("controlId").toInt();
        readOnly = browse.GetPathEdit()->isReadOnly();
    });
    browse.ShowDialog();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(editId, CBrowseForFolder::kPathEditId);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(browse.CreateFolderPathEdit());

    for (const BOOL flag : {TRUE, FALSE}) {
        SCOPED_TRACE(flag);
        browse.ShowNewFolderButton(flag);
        // Set to the wrong answer for the same reason, in both rounds of the loop.
        bool canMake = !flag;
        dialogs.OnDialog([&](QDialog& d) {
            auto& browser = static_cast<QFileDialog&>(d);
            auto* button = browser.findChild<QToolButton*>(QStringLiteral("newFolderButton"));
            // isHidden() tells whether the button itself was hidden, so the answer does not depend
            // on its parents being on screen.
            canMake = !browser.testOption(QFileDialog::ReadOnly) && button != nullptr && !button->isHidden();
        });
        browse.ShowDialog();
        EXPECT_EQ(canMake, flag == TRUE);
    }
}

// The copy and the assignment are made while the original has its browser and edit open. They take
// over the folder path but neither of the two widgets.
TEST(BrowseForFolder, CopyOfABrowserThatRanOwnsNoEditOfTheOriginal)
{
    RecordingDialogs dialogs;
    lumo_test::TestFolder tree("lumo-browse");
    auto original = std::make_unique<CBrowseForFolder>();
    original->SetSelectedFolderPath(tree.Path().wstring());
    original->ShowNewFolderButton(FALSE);
    std::unique_ptr<CBrowseForFolder> copy;
    CBrowseForFolder assigned;
    dialogs.OnDialog([&](QDialog&) {
        original->CreateFolderPathEdit();
        copy = std::make_unique<CBrowseForFolder>(*original);
        assigned = *original;
    });
    original->ShowDialog();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBrowser(), nullptr);
    EXPECT_EQ(copy->GetPathEdit(), nullptr);
    EXPECT_EQ(assigned.GetPathEdit(), nullptr);
    std::wstring path;
    copy->GetSelectedFolderPath(path);
    EXPECT_EQ(fs::path(path), tree.Path());
    // The original goes first, then the copy. An edit owned by both would be destroyed twice here.
    original.reset();
    copy.reset();
}

// The sheet stands between two widgets of the dialog, and its page is made last. Tab must follow
// the layout and not the order of creation.
TEST(ChildPropertySheet, TabPassesThroughThePageAndOnToTheDialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* before = new QLineEdit(&dialog);
    layout->addWidget(before);
    CChildPropertySheet sheet;
    // Without a parent the sheet is refused with -1; 0 is success.
    EXPECT_EQ(sheet.Create(nullptr), -1);
    ASSERT_EQ(sheet.Create(&dialog), 0);
    layout->addWidget(&sheet);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(ok);
    auto* page = new QWidget;   // made after OK: the plain creation order would put it last
    auto* pageLayout = new QVBoxLayout(page);
    auto* first = new QLineEdit(page);
    auto* second = new QLineEdit(page);
    pageLayout->addWidget(first);
    pageLayout->addWidget(second);
    sheet.AddPage(page, QStringLiteral("Page"));

    dialog.show();
    dialog.activateWindow();
    // Focus is given in an active window. Without one, focusWidget() could be null when the key is
    // sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    before->setFocus();
    std::vector<QWidget*> visited;
    // Three steps from the field before the sheet: both fields of the page, then the OK button
    // behind it.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{first, second, ok}));
    sheet.setParent(nullptr);   // the test owns the sheet
}
