/*
 * Checks how an exception that escapes ends up in a modal message form, and how the message form
 * and the splash form behave by themselves. Exceptions start in a Qt timer slot or in a function
 * run by RunGuarded on a worker thread; the test then pumps the event loop until the report
 * appears. RecordingDialogs takes the modal calls, so no test waits for a person, and a hook on it
 * reads the form while it is up. The dispatcher, the main form callbacks and the caught flag are
 * shared by the whole process, which is why the fixture puts them back after each test.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/LumoQApplication.h"
#include "app/MessageBoxForm.h"
#include "app/SplashForm.h"
#include "app/ThreadExceptionHandlr.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace {

using namespace App;

// What the message form showed, read as a person reads it.
struct SShown {
    std::wstring caption;
    std::wstring text;
};

// Copies caption and text while the dialog is up, so the tests need not touch the form afterwards.
// The hook keeps shown by reference, so the vector has to live as long as a dialog can still run.
void CaptureMessageForm(RecordingDialogs& dialogs, std::vector<SShown>& shown)
{
    dialogs.OnDialog([&shown](QDialog& dialog) {
        auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("MessageText"));
        // The assertion leaves just this lambda: a form without the text box adds nothing to
        // shown, and the test waiting for an entry fails in its turn.
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        shown.push_back({dialog.windowTitle().toStdWString(), text->toPlainText().toStdWString()});
    });
}

// QPlainTextEdit gives its line breaks back as a bare \n, so expected text with \r\n has to be
// brought to the same form. In "a\r\nb" the pair is found at 1, one character goes, and the next
// search from 1 finds no further pair. A \r without \n stays.
std::wstring Plain(std::wstring text)
{
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at))
        text.erase(at, 1);
    return text;
}

class ExceptionHandlerTest : public ::testing::Test {
protected:
    // The dispatcher and the recording form are locals of the test bodies, so their addresses must
    // not stay registered for the next test.
    void TearDown() override
    {
        CLumoQApplication::Arm(false);
        CLumoQApplication::ResetExceptionCaughtForTesting();
        ThreadExceptionHandlr::SetDispatcher(nullptr);
        SetMainFormCallbacks(nullptr);
    }
};

TEST_F(ExceptionHandlerTest, AnExceptionEscapingASlotIsShownWithItsTypeAndEndsTheLoop)
{
    // Qt does not support exceptions thrown out of event handlers, so the test stops here unless
    // the running application is the class that deals with them.
    ASSERT_NE(dynamic_cast<CLumoQApplication*>(QCoreApplication::instance()), nullptr);
    RecordingDialogs dialogs;
    std::vector<SShown> shown;
    CaptureMessageForm(dialogs, shown);
    ThreadExceptionHandlr::InitExceptionHandler();

    // Nothing is thrown yet: the slot runs from the event loop, inside RunEventsUntil below.
    QTimer::singleShot(0, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(app_test::RunEventsUntil([&] { return !shown.empty(); }));
    EXPECT_TRUE(CLumoQApplication::ExceptionCaught());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(shown[0].caption, L"LumoS encountered an Exception Error");
    const std::wstring head = L"Application Thread UnhandledException:\r\n\r\nboom\r\n\r\nstd::runtime_error\r\n\r\nStack Trace:\r\n";
    // Just the head is compared, since the stack trace after it depends on the build and the run.
    EXPECT_EQ(shown[0].text.substr(0, Plain(head).size()), Plain(head));
}

TEST_F(ExceptionHandlerTest, TheTextNamesTheDynamicTypeAndAnythingThrownThatIsNoException)
{
    struct Case {
        const char* name;
        std::exception_ptr pException;
        std::wstring head;
    };
    // The prefix is joined directly to "Exception:". An int has no what(), so its message is empty
    // and the two blank-line breaks around it follow each other.
    const Case cases[] = {
        {"a derived type", std::make_exception_ptr(std::out_of_range("index 12")),
         L"PfxException:\r\n\r\nindex 12\r\n\r\nstd::out_of_range\r\n\r\nStack Trace:\r\n"},
        {"an int", std::make_exception_ptr(42), L"PfxException:\r\n\r\n\r\n\r\nint\r\n\r\nStack Trace:\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring text = ThreadExceptionHandlr::GetExceptionErrorMessage(L"Pfx", c.pException);
        EXPECT_EQ(text.substr(0, c.head.size()), c.head);
    }
}

TEST_F(ExceptionHandlerTest, AnExceptionOnAGuardedWorkerIsReportedAndTheProcessGoesOn)
{
    CUiDispatcher dispatcher;
    ThreadExceptionHandlr::SetDispatcher(&dispatcher);
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    RecordingDialogs dialogs;
    std::vector<SShown> shown;
    CaptureMessageForm(dialogs, shown);

    bool bAfter = false;
    std::jthread worker([&] {
        RunGuarded("guarded worker", [] { throw std::runtime_error("boom"); });
        bAfter = true;
    });
    // This thread handles no events during the join, so a report that waited for the UI thread
    // would hang here. The join also makes the plain bool readable without a race.
    worker.join();
    EXPECT_TRUE(bAfter);
    ASSERT_TRUE(app_test::RunEventsUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].caption, L"LumoS encountered an Exception Error");
    // 31 is the length of the expected literal, which ends before the first line break.
    EXPECT_EQ(shown[0].text.substr(0, 31), L"Application UnhandledException:");
    const auto calls = form.Calls();
    // The stack lines that follow vary in number, so four is a lower bound. The blank lines of the
    // message do not become calls: the heading and "boom" are neighbours here.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], RecordingMainForm::SCall("AddOutputLines", L"Application UnhandledException:"));
    EXPECT_EQ(calls[1], RecordingMainForm::SCall("AddOutputLines", L"boom"));
    EXPECT_EQ(calls[2], RecordingMainForm::SCall("AddOutputLines", L"std::runtime_error"));
    EXPECT_EQ(calls[3], RecordingMainForm::SCall("AddOutputLines", L"Stack Trace:"));
    EXPECT_TRUE(form.AllOnUiThread());
}

TEST_F(ExceptionHandlerTest, AGuardedFunctionThatReturnsReportsNothing)
{
    CUiDispatcher dispatcher;
    ThreadExceptionHandlr::SetDispatcher(&dispatcher);
    RecordingDialogs dialogs;
    int nRuns = 0;
    std::jthread([&] { RunGuarded("plain", [&] { ++nRuns; }); }).join();
    // Gives a report posted by mistake the chance to show up before the empty list is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(nRuns, 1);
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(ExceptionHandlerTest, WhenTheMessageFormFailsThePlainErrorBoxIsShown)
{
    RecordingDialogs dialogs;
    // The hook plays a form that fails to open. The failed attempt is still recorded, so call 0 is
    // the form and call 1 the plain box.
    dialogs.OnDialog([](QDialog&) { throw std::runtime_error("no form"); });
    ThreadExceptionHandlr::ShowThreadExceptionDialog(L"the text");
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_EQ(dialogs.Calls()[1].text,
              L"An Error has occurred in Lumo Software.\n If the error persists, please restart the software.");
    EXPECT_EQ(dialogs.Calls()[1].caption, L"LumoS:An Error has Occurred");
    // The type can carry button bits as well; the mask leaves the icon.
    EXPECT_EQ(dialogs.Calls()[1].type & MB_ICONMASK, MB_ICONERROR);
}

TEST(MessageBoxForm, ShowsTheWholeTextReadOnlyWithItsCaption)
{
    MessageBoxForm form;
    form.setWindowTitle(QStringLiteral("LumoS encountered an Exception Error"));
    std::wstring text = L"Application UnhandledException:\r\n\r\nboom\r\n\r\nstd::runtime_error\r\n\r\nStack Trace:\r\n";
    for (int i = 0; i < 30; ++i)
        text += L"#" + std::to_wstring(i) + L" libapp.so(_ZN3App10RunGuardedESt17basic_string_view+0x4c) [0x7f00]\r\n";
    form.SetText(text);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.TextBox()->toPlainText().toStdWString(), Plain(text));
    EXPECT_TRUE(form.TextBox()->isReadOnly());
    const QImage shot = form.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    SaveTestShot(shot, "message-box-form");
}

class SplashFormTest : public kzo_test::ModuleFolderTest {
protected:
    // A picture of the splash's size: a band of colour on the left, white elsewhere.
    void WritePicture()
    {
        std::filesystem::create_directories(Module() / "Images");
        QImage picture(SplashForm::kPictureWidth, SplashForm::kPictureHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.fillRect(0, 0, 100, SplashForm::kPictureHeight, QColor(20, 60, 160));
        painter.end();
        // A failed save leaves just this helper; the calling test goes on without a picture.
        ASSERT_TRUE(picture.save(QString::fromStdString((Module() / "Images" / "Splash.bmp").string()), "BMP"));
    }
};

TEST_F(SplashFormTest, ShowsThePictureInItsAreaAndRunsThroughTheDialogs)
{
    WritePicture();
    SplashForm splash(SplashForm::DefaultPicture());
    ASSERT_TRUE(splash.HasPicture());
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Lumo"));
    splash.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(splash.size(), QSize(SplashForm::kClientWidth, SplashForm::kClientHeight));
    const QImage shot = splash.grab().toImage();
    SaveTestShot(shot, "splash-form");
    // With the band 100 wide, x 50 falls inside it and x 400 in the white, so a missing or
    // mirrored picture fails one of the two checks.
    EXPECT_EQ(QColor(shot.pixel(50, 170)), QColor(20, 60, 160));
    EXPECT_EQ(QColor(shot.pixel(400, 170)), QColor(Qt::white));
    splash.hide();

    RecordingDialogs dialogs;
    EXPECT_EQ(splash.DoModal(), IDOK);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Lumo");
}

TEST_F(SplashFormTest, ClosesAtOnceWithoutItsPictureAndNeverShowsOffscreen)
{
    RecordingDialogs dialogs;
    SplashForm missing(SplashForm::DefaultPicture());
    EXPECT_FALSE(missing.HasPicture());
    // Without a picture the form cancels before it gets to the dialogs: the list checked at the
    // end is still empty.
    EXPECT_EQ(missing.DoModal(), IDCANCEL);

    WritePicture();
    // The picture exists by now, so it is the platform alone that keeps ShowAtStart from opening
    // the form.
    EXPECT_FALSE(SplashForm::IsShownOnThisPlatform());
    SplashForm::ShowAtStart();
    EXPECT_TRUE(dialogs.Calls().empty());
}

}  // namespace
