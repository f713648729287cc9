/*
 * Drives the MDI frame through its events, session files, printing, picture stretching, commands
 * and curve sheet, and checks what each leaves behind. TestFrame overrides the frame's hooks so
 * that a test sets its answers beforehand, calls the frame's own function, and then reads the
 * arguments that the frame passed on. Dialogs are handled the same way: a test registers a handler
 * and an answer with RecordingDialogs before it triggers the command, and the handler looks at the
 * state that exists only while the dialog runs. Session and print output goes to paths under a
 * TestFolder, while stretching is watched tile by tile through a hook shared by the whole frame
 * class.
 */
#include "orvane/frames/KyvMDIFrameWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

#include "orvane/chart/GraphWnd.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/OpenSessionDialog.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/graphframe/CurveAttribPropertySheet.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "ovik/Base64Coder.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "qmvfileformat/LoadString.h"

namespace mdi_frame_test {

namespace fs = std::filesystem;
using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::WidePath;
using orvane_test::WriteBytes;

// One delivery of an event. The phases follow the DOM: 1 capturing on the way down, 2 at the
// target itself, 3 bubbling back up. The defaulted comparison compares the type as a pointer, not
// as text, so expectations must use the same constants that the events were raised with.
struct SHeard {
    const wchar_t* type = nullptr;
    int phase = -1;
    bool operator==(const SHeard&) const = default;
};

// A frame that records what reaches it and writes sessions as a test asks.
class TestFrame : public CKyvMDIFrameWnd {
public:
    int HandleEvent(CEvent& event) override
    {
        heard.push_back({event.GetEventType(), event.GetEventPhase()});
        return 0;
    }

    intptr_t OnNotify(const NMHDR& header, void*) override
    {
        notified.push_back(header.code);
        // Differs from the 2 of AnsweringChild and the 0 of the base frame, so the result of
        // SendNotify tells which window answered.
        return 1;
    }

    BOOL GetSessionSaveFileName(std::wstring& path, int& folderFlag) override
    {
        // Kept before the answer overwrites it, so a test can check the value the frame starts
        // with.
        offeredFolderFlag = folderFlag;
        // An empty name plays the user who cancels; path and flag are then left as they came.
        if (chosen.empty())
            return FALSE;
        path = chosen;
        folderFlag = folderFlagAnswer;
        return TRUE;
    }

    // Creates the folder and a partial file as a real writer would; fails when asked to, leaving
    // a file that was there before untouched.
    int WriteSessionFile(const std::wstring& path, int, int folderFlag, int argument) override
    {
        written.push_back(path);
        writtenFolderFlags.push_back(folderFlag);
        writtenArguments.push_back(argument);
        const fs::path file = platform::FromStoredPath(path);
        // Done before the failure branch on purpose: a failing write then leaves a new folder
        // behind, which the save has to clear away.
        fs::create_directories(file.parent_path());
        if (failWrite) {
            // The stub never alters a file that was already there, so if such a file is gone or
            // changed afterwards, the cleanup in the save did it.
            if (!fs::exists(file))
                WriteBytes(file, "<SESSION");
            // 0 reports the failure that makes the save clean up.
            return 0;
        }
        CTXmlWriter writer(path.c_str(), 63, false);
        writer.WriteXMLStartTag(L"1.0", 1);
        writer.StartTag(L"SESSION");
        writer.CloseStartTag(0);
        // Must stand between CloseStartTag and EndTag so that the preview becomes a child element
        // of SESSION.
        WritePreviewImageData(writer);
        writer.EndTag();
        return writer.Close();
    }

    int ReadSessionFile(const std::wstring& path) override
    {
        read.push_back(path);
        return 1;
    }

    // QMainWindow::statusBar() creates a bar when there is none, so it is called only when the
    // test wants one; otherwise the frame would never be seen without a bar.
    QStatusBar* GetStatusbar() override { return withStatusBar ? statusBar() : nullptr; }

    int PrintPage(QPainter& painter) override
    {
        ++printed;
        // The progress window is closed again once the page is done, so its state has to be copied
        // here, while the page is being printed.
        QWidget* window = GetProgressWnd().GetWindow();
        progressShown = window != nullptr && window->isVisible();
        if (window != nullptr) {
            progressText = GetProgressWnd().GetTextCtrl()->text().toStdWString();
            progressCaption = window->windowTitle().toStdWString();
        }
        painter.fillRect(QRect(10, 10, 200, 100), Qt::darkGreen);
        return 1;
    }

    std::vector<SHeard> heard;
    std::vector<UINT> notified;
    std::wstring chosen;
    // Handed back through GetSessionSaveFileName: 1 gives the session a folder of its own, 0 makes
    // it a single file.
    int folderFlagAnswer = 1;
    // Stays -1 until the frame asks for a name.
    int offeredFolderFlag = -1;
    bool failWrite = false;
    std::vector<std::wstring> written;
    // Filled in step with written and writtenArguments: the same index in all three describes one
    // call.
    std::vector<int> writtenFolderFlags;
    std::vector<int> writtenArguments;
    std::vector<std::wstring> read;
    bool withStatusBar = false;
    int printed = 0;
    bool progressShown = false;
    std::wstring progressText;
    std::wstring progressCaption;
};

// A child frame that answers the notifications of the bars inside it.
class AnsweringChild : public COrvaneMDIChildWnd, public IChildNotify {
public:
    intptr_t OnNotify(const NMHDR& header, void*) override
    {
        notified.push_back(header.code);
        // Not 1, so that this answer cannot be mistaken for the one from TestFrame.
        return 2;
    }
    void OnCommand(UINT, UINT, CWnd*) override {}

    std::vector<UINT> notified;
};

// The preview element's bytes, decoded; empty when the text has none.
std::vector<unsigned char> PreviewBytes(const std::string& text)
{
    const std::string open = "<SESSIONPREVIEWIMAGE>";
    const size_t start = text.find(open);
    const size_t end = text.find("</SESSIONPREVIEWIMAGE>");
    // Without the order check, a closing tag ahead of the opening one would make the unsigned
    // length below wrap around to a huge value.
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return Base64Coder::Decode(text.substr(start + open.size(), end - start - open.size()));
}

// Needs four bytes from the offset on, which the caller has to check first. Copying instead of
// casting allows offsets such as 2 or 14, which are not aligned for a 32-bit read.
uint32_t Le32(const std::vector<unsigned char>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A client of that size painted left half red, right half blue.
void PaintClient(TestFrame& frame, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the picture is turned into a brush.
    QPainter(&picture).fillRect(0, 0, width / 2, height, Qt::red);
    QMdiArea* area = frame.GetMDIClient();
    // A frame around the area would take pixels away from the client picture.
    area->setFrameShape(QFrame::NoFrame);
    area->setBackground(QBrush(picture));
    // A fixed size keeps the frame's layout from stretching the area, and the expected preview
    // sizes depend on it.
    area->setFixedSize(width, height);
    frame.show();
}

bool IsRed(QRgb pixel)
{
    // The limits leave room for small colour shifts from scaling, yet a blend of red and blue in
    // equal parts, about 127 each, passes neither this test nor IsBlue.
    return qRed(pixel) > 200 && qBlue(pixel) < 60 && qGreen(pixel) < 60;
}

bool IsBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    // Continues behind each match, so overlapping matches count once. The searched text must not
    // be empty, as the position would then never advance.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

}  // namespace mdi_frame_test

using namespace mdi_frame_test;

// ---- events and notifications ----

TEST(KyvMDIFrameWnd, HearsCommandsFromBelowAndDataChangesFromBelowAndAtItself)
{
    TestFrame frame;
    CEventNode child;
    ASSERT_NE(frame.AppendChild(&child), nullptr);
    frame.heard.clear();   // the insertion event

    CWindowEvent command;
    command.InitEvent(CWindowEvent::COMMAND, TRUE, FALSE, nullptr, 0, 7, 0, 0);
    child.DispatchEvent(command);
    // Exactly one entry: the command is heard on its way down to the child and not a second time
    // on the way back.
    EXPECT_EQ(frame.heard, (std::vector<SHeard>{{CWindowEvent::COMMAND, 1}})) << "in the capturing phase";

    frame.heard.clear();
    SendDataModifiedEvent(&child, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(frame.heard, (std::vector<SHeard>{{CMutationEvent::DOMDataModified, 1}, {CMutationEvent::DOMDataModified, 3}}))
        << "captured on the way down and heard again as it bubbles";

    frame.heard.clear();
    SendDataModifiedEvent(&frame, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    ASSERT_FALSE(frame.heard.empty()) << "raised at the frame itself";
    // The number of deliveries at the target is left open; what matters is that each one carries
    // phase 2.
    for (const SHeard& heard : frame.heard)
        EXPECT_EQ(heard, (SHeard{CMutationEvent::DOMDataModified, 2}));

    // One call has to end the listening for both commands and data changes, so all three ways of
    // raising an event are repeated below.
    frame.RemoveListner();
    frame.heard.clear();
    child.DispatchEvent(command);
    SendDataModifiedEvent(&child, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    SendDataModifiedEvent(&frame, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_TRUE(frame.heard.empty());
    EXPECT_EQ(frame.GetListenerCount(), 0);
    // The child is destroyed before the frame, being declared later, so it is taken out of the
    // tree while both still exist.
    frame.RemoveChild(&child);
}

TEST(KyvMDIFrameWnd, StatusBarNotificationsGoToTheNearestAnsweringWindow)
{
    TestFrame frame;
    auto* child = new AnsweringChild;
    auto* inner = new QMainWindow;
    // The bar sits two levels below the frame: in a plain main window, which answers nothing,
    // inside the child. The notification has to climb past the first to reach the second.
    child->setWidget(inner);
    auto* childBar = new CCustomStatusBar(inner);
    inner->setStatusBar(childBar);
    // The area takes over the child, and each inner widget has a parent, so nothing made with new
    // here is deleted by hand.
    frame.GetMDIClient()->addSubWindow(child);
    auto* frameBar = new CCustomStatusBar(&frame);
    frame.setStatusBar(frameBar);

    CCustomStatusBar::CSB_NMHDR record;
    EXPECT_EQ(SendNotify(childBar, 0, CCustomStatusBar::kPaneStructChanged, &record), 2);
    EXPECT_EQ(child->notified, std::vector<UINT>{CCustomStatusBar::kPaneStructChanged});
    EXPECT_TRUE(frame.notified.empty()) << "the child answers its own bar";

    EXPECT_EQ(SendNotify(frameBar, 0, CCustomStatusBar::kIndicatorsSet, &record), 1);
    EXPECT_EQ(frame.notified, std::vector<UINT>{CCustomStatusBar::kIndicatorsSet});

    // A frame without the test's override, to show the result when nobody handles the
    // notification.
    CKyvMDIFrameWnd plain;
    auto* plainBar = new CCustomStatusBar(&plain);
    plain.setStatusBar(plainBar);
    EXPECT_EQ(SendNotify(plainBar, 0, CCustomStatusBar::kPaneStructChanged, &record), 0) << "the base answers 0";
}

// ---- sessions ----

TEST(KyvMDIFrameWnd, SessionNamesWithoutExtensionGetXms)
{
    TestFolder folder;
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Any extension counts, so sess.v2 keeps its name, but a dot in the folder part does not:
    // a.d/sess still gets .xms.
    const Case cases[] = {
        {"a/sess", "a/sess.xms"},
        {"a/sess.v2", "a/sess.v2"},
        {"a.d/sess", "a.d/sess.xms"},
        {"a/sess.xms", "a/sess.xms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // A new frame for each case, so index 0 of the recorded calls belongs to this case.
        TestFrame frame;
        frame.chosen = WidePath(folder / c.chosen);
        frame.SaveSessionFile(5);
        ASSERT_EQ(frame.written.size(), 1u);
        EXPECT_EQ(frame.written[0], WidePath(folder / c.written));
        EXPECT_EQ(frame.writtenFolderFlags[0], 1);
        // The argument of SaveSessionFile arrives unchanged as the last argument of the write.
        EXPECT_EQ(frame.writtenArguments[0], 5);
        EXPECT_EQ(frame.offeredFolderFlag, 1) << "the folder flag starts at 1";
        EXPECT_TRUE(fs::exists(folder / c.written));
    }

    // With no chosen name the overridden file question answers FALSE, as a cancelled dialog would.
    TestFrame declined;
    declined.SaveSessionFile(0);
    EXPECT_TRUE(declined.written.empty()) << "no name, no write";
}

TEST(KyvMDIFrameWnd, SessionPreviewIsABmpFileImageOfThePreviewSize)
{
    TestFolder folder;
    TestFrame frame;
    // 400 by 300 shrinks by 90 / 300 = 0.3, which gives the 120 by 90 checked below.
    PaintClient(frame, 400, 300);
    frame.chosen = WidePath(folder / "s" / "view");
    frame.SaveSessionFile(0);

    const std::vector<unsigned char> bmp = PreviewBytes(ReadBytes(folder / "s" / "view.xms"));
    // 54 is the 14-byte file header plus the 40-byte information header. The check must come
    // first, because the reads below go up to byte 25 without looking at the size.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size()) << "the file size";
    EXPECT_EQ(Le32(bmp, 14), 40u) << "the information header";
    EXPECT_EQ(static_cast<int32_t>(Le32(bmp, 18)), 120);
    // A BMP height may be negative, which means the rows run from top to bottom; both orders are
    // accepted.
    EXPECT_EQ(std::abs(static_cast<int32_t>(Le32(bmp, 22))), 90);

    // Without a preview nothing is written.
    TestFrame fresh;
    // Made without a path, so the result can be read back with GetXml instead of from a file.
    CTXmlWriter writer(1, 63, false);
    writer.StartTag(L"SESSION");
    writer.CloseStartTag(0);
    fresh.WritePreviewImageData(writer);
    writer.EndTag();
    EXPECT_EQ(writer.GetXml().find(L"SESSIONPREVIEWIMAGE"), std::wstring::npos);
}

TEST(KyvMDIFrameWnd, OpenSessionDialogShowsTheSavedPreviewAndTheChosenFileIsRead)
{
    TestFolder folder;
    TestFrame frame;
    PaintClient(frame, 400, 300);
    frame.chosen = WidePath(folder / "s" / "view");
    frame.SaveSessionFile(0);
    const fs::path file = folder / "s" / "view.xms";

    RecordingDialogs dialogs;
    bool shown = false;
    dialogs.OnDialog([&](QDialog& dialog) {
        auto* open = dynamic_cast<COpenSessionDialog*>(&dialog);
        // Inside the lambda this returns only from the lambda, so a wrong dialog also leaves shown
        // false and fails the check after the call.
        ASSERT_NE(open, nullptr);
        open->OnFileNameChange(WidePath(file));
        shown = open->HasPreview();
        // The change call above only brings up the preview; the selection is what the dialog hands
        // back once it is accepted.
        open->selectFile(QString::fromStdString(file.string()));
    });
    // The answers are used in order: OK for the first OpenSessionFile, cancel for the second.
    dialogs.Answer(IDOK);
    dialogs.Answer(IDCANCEL);
    frame.OpenSessionFile();
    EXPECT_TRUE(shown) << "the dialog shows the picture the save wrote";
    EXPECT_EQ(frame.read, std::vector<std::wstring>{WidePath(file)});

    frame.OpenSessionFile();
    EXPECT_EQ(frame.read.size(), 1u) << "cancel reads nothing";
}

TEST(KyvMDIFrameWnd, FailedSessionWriteRemovesOnlyWhatTheSaveCreated)
{
    TestFolder folder;
    const fs::path existing = folder / "existing";
    fs::create_directories(existing);
    WriteBytes(existing / "other.txt", "keep me");
    WriteBytes(existing / "old.xms", "old session");

    {
        SCOPED_TRACE("a new folder");
        TestFrame frame;
        frame.failWrite = true;
        // Neither the folder nor the file exists yet, so the failed save has to remove both.
        frame.chosen = WidePath(folder / "new" / "sess");
        frame.SaveSessionFile(0);
        ASSERT_EQ(frame.written.size(), 1u);
        EXPECT_FALSE(fs::exists(folder / "new"));
    }
    {
        SCOPED_TRACE("an existing folder with other files");
        TestFrame frame;
        frame.failWrite = true;
        // The folder was there before, so only sess.xms may go although the folder flag is 1.
        frame.chosen = WidePath(existing / "sess");
        frame.SaveSessionFile(0);
        EXPECT_FALSE(fs::exists(existing / "sess.xms")) << "the new, partial file goes";
        EXPECT_EQ(ReadBytes(existing / "other.txt"), "keep me");
        EXPECT_EQ(ReadBytes(existing / "old.xms"), "old session");
    }
    {
        SCOPED_TRACE("an existing session file");
        TestFrame frame;
        frame.failWrite = true;
        // The name already has its extension, so the save targets the existing file itself, and a
        // failure must not delete it.
        frame.chosen = WidePath(existing / "old.xms");
        frame.SaveSessionFile(0);
        EXPECT_EQ(ReadBytes(existing / "old.xms"), "old session");
        EXPECT_EQ(ReadBytes(existing / "other.txt"), "keep me");
    }
    {
        SCOPED_TRACE("a file of its own, no folder");
        TestFrame frame;
        frame.failWrite = true;
        // With flag 0 the partial file is still removed, but the folder around it is not part of
        // the session.
        frame.folderFlagAnswer = 0;
        frame.chosen = WidePath(existing / "single");
        frame.SaveSessionFile(0);
        EXPECT_FALSE(fs::exists(existing / "single.xms"));
        EXPECT_TRUE(fs::exists(existing / "other.txt"));
    }

    // DeleteSession itself: the file alone, or the whole session folder.
    TestFrame frame;
    WriteBytes(existing / "a.xms", "a");
    // Flag 0 deletes just the named file and leaves its neighbours.
    frame.DeleteSession(WidePath(existing / "a.xms"), 0);
    EXPECT_FALSE(fs::exists(existing / "a.xms"));
    EXPECT_TRUE(fs::exists(existing / "other.txt"));
    fs::create_directories(folder / "session");
    WriteBytes(folder / "session" / "s.xms", "s");
    WriteBytes(folder / "session" / "image.wz4", "i");
    // Flag 1 deletes the folder that holds the named file, with everything in it, here image.wz4
    // too. The path given is still that of the session file, not of the folder.
    frame.DeleteSession(WidePath(folder / "session" / "s.xms"), 1);
    EXPECT_FALSE(fs::exists(folder / "session"));
}

TEST(KyvMDIFrameWnd, PreviewBitmapFitsTwoHundredByNinety)
{
    struct Case {
        int width, height;
        int previewWidth, previewHeight;
    };
    // The factor is the smaller of 200 / width and 90 / height. For 800 by 90 that is min(0.25, 1)
    // = 0.25, which gives 200 by 22.5, and the half pixel is dropped.
    const Case cases[] = {
        {400, 300, 120, 90},
        {100, 45, 200, 90},   // a small client is enlarged
        {800, 90, 200, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TestFrame frame;
        PaintClient(frame, c.width, c.height);
        // Makes sure the layout left the client at the painted size; otherwise a wrong preview
        // size would say nothing about the scaling.
        ASSERT_EQ(frame.GetMDIClient()->size(), QSize(c.width, c.height));
        const QImage preview = frame.CreatePreviewBitmap();
        ASSERT_EQ(preview.size(), QSize(c.previewWidth, c.previewHeight));
        EXPECT_FALSE(preview.hasAlphaChannel());
        // Samples the middle row near both edges and three pixels to each side of the centre, at
        // 57 and 63 for a width of 120. This shows that the whole client was taken and keeps clear
        // of the seam, where scaling may mix the colours.
        const int y = preview.height() / 2;
        EXPECT_TRUE(IsRed(preview.pixel(2, y)));
        EXPECT_TRUE(IsRed(preview.pixel(preview.width() / 2 - 3, y)));
        EXPECT_TRUE(IsBlue(preview.pixel(preview.width() / 2 + 3, y)));
        EXPECT_TRUE(IsBlue(preview.pixel(preview.width() - 2, y)));
    }
}

// ---- printing ----

class PrintTest : public ::testing::Test {
protected:
    // The next print dialog prints to output.
    void PrintTo(const fs::path& output)
    {
        // The path is captured by value because the dialog runs only after PrintTo has returned.
        m_dialogs.OnDialog([this, output](QDialog& dialog) {
            auto* print = dynamic_cast<QPrintDialog*>(&dialog);
            ASSERT_NE(print, nullptr);
            m_inProgress = m_frame.GetDlgModalInProgress() == &dialog;
            // Copied while the dialog runs, as the tests look at the options after it is gone.
            m_options = print->options();
            // Sends the job to a PDF file, so the tests need no real printer and can read the page
            // back.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(QString::fromStdString(output.string()));
        });
    }

    // Declared ahead of the frame, so it is set up before the frame and outlives it.
    RecordingDialogs m_dialogs;
    TestFolder m_folder;
    TestFrame m_frame;
    bool m_inProgress = false;
    QAbstractPrintDialog::PrintDialogOptions m_options;
};

TEST_F(PrintTest, PrintsOnePageUnderTheApplicationTitleWithTheProgressWindowShown)
{
    const fs::path output = m_folder / "page.pdf";
    PrintTo(output);
    m_dialogs.Answer(IDOK);
    // Goes through the menu action rather than OnFilePrint, so the wiring of the command is tested
    // as well.
    m_frame.GetCommandAction(CKyvMDIFrameWnd::ID_FILE_PRINT)->trigger();

    EXPECT_TRUE(m_inProgress) << "the dialog is the dialog in progress while it runs";
    EXPECT_EQ(m_frame.GetDlgModalInProgress(), nullptr);
    EXPECT_FALSE(m_options.testFlag(QAbstractPrintDialog::PrintToFile));
    EXPECT_FALSE(m_options.testFlag(QAbstractPrintDialog::PrintSelection));
    EXPECT_FALSE(m_options.testFlag(QAbstractPrintDialog::PrintPageRange));

    EXPECT_EQ(m_frame.printed, 1);
    EXPECT_TRUE(m_frame.progressShown);
    EXPECT_NE(m_frame.progressText.find(L"Please wait while the page is printed..."), std::wstring::npos);
    EXPECT_EQ(m_frame.progressCaption, L"Lumo");
    EXPECT_EQ(m_frame.GetProgressWnd().GetWindow(), nullptr) << "closed after the page";
    EXPECT_TRUE(m_frame.isEnabled());

    const std::string pdf = ReadBytes(output);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    // The character after Page is part of the search so that the page tree node, /Type /Pages, is
    // not counted as a page.
    EXPECT_EQ(Count(pdf, "/Type /Page\n") + Count(pdf, "/Type /Page\r") + Count(pdf, "/Type /Page "), 1) << "one page";
    const std::string title = "/Title (\xFE\xFF";
    // The length is given because the text contains zero bytes, at which the plain constructor
    // would stop. PDF allows a title as plain text or as big-endian UTF-16 behind the mark FE FF,
    // and either form is accepted.
    const std::string utf16Lumo = std::string("\0L\0u\0m\0o", 8);
    EXPECT_TRUE(pdf.find("/Title (Lumo)") != std::string::npos || pdf.find(title + utf16Lumo) != std::string::npos)
        << "titled with the application's name";
    EXPECT_EQ(m_dialogs.Calls().size(), 1u) << "no message";
}

TEST_F(PrintTest, CancelledDialogOrUnwritableOutputPrintsNothing)
{
    m_dialogs.Answer(IDCANCEL);
    PrintTo(m_folder / "cancelled.pdf");
    m_frame.OnFilePrint();
    EXPECT_EQ(m_frame.printed, 0);
    EXPECT_FALSE(fs::exists(m_folder / "cancelled.pdf"));

    // The folder does not exist, so the PDF cannot be opened and printing has to stop before
    // PrintPage is reached.
    PrintTo(m_folder / "missing" / "page.pdf");
    m_dialogs.Answer(IDOK);
    m_frame.OnFilePrint();
    EXPECT_EQ(m_frame.printed, 0);
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_EQ(m_dialogs.Calls().size(), 2u) << "the two dialogs, no message";
    EXPECT_EQ(m_frame.GetProgressWnd().GetWindow(), nullptr);
}

// ---- banded stretching ----

class StretchTest : public ::testing::Test {
protected:
    StretchTest()
    {
        // One solid colour, so each tile looks the same whichever part of the source it came from,
        // and Filled can compare with a single pixel.
        m_source.fill(QColor(200, 30, 40));
        // The tile is recorded before the result is decided, so failed and cancelled tiles count
        // in m_tiles too. Returning false makes the frame treat the tile as failed.
        CKyvMDIFrameWnd::SetStretchTileHookForTesting([this](const CKyvMDIFrameWnd::SStretchTile& tile) {
            m_tiles.push_back(tile);
            if (tile.nIndex == m_cancelAfter)
                m_frame.GetProgressWnd().OnCancel();
            return tile.nIndex != m_failing;
        });
    }
    // The hook belongs to the class, not to one frame, and holds a pointer to this fixture, so it
    // must be cleared before the fixture goes.
    ~StretchTest() override { CKyvMDIFrameWnd::SetStretchTileHookForTesting(nullptr); }

    // Stretches the source into a white picture of that size.
    BOOL Stretch(QImage& target, BOOL useMemory, BOOL progress = FALSE)
    {
        // White differs from the source colour, so any tile that was not drawn can be seen.
        target.fill(Qt::white);
        QPainter painter(&target);
        return m_frame.PartialStretchBlt(&painter, target.rect(), m_source, m_source.rect(), CKyvMDIFrameWnd::SRCCOPY,
                                         useMemory, progress);
    }

    // Whether every pixel of the rectangle has the source's colour.
    bool Filled(const QImage& target, const QRect& rect) const
    {
        // QRect's right() and bottom() are the last pixels inside the rectangle, hence the
        // inclusive comparisons.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (target.pixel(x, y) != m_source.pixel(0, 0))
                    return false;
        return true;
    }

    CKyvMDIFrameWnd m_frame;
    QImage m_source{100, 100, QImage::Format_ARGB32};
    std::vector<CKyvMDIFrameWnd::SStretchTile> m_tiles;
    // Index of the tile that is made to fail, or -1 for none; m_cancelAfter uses the same
    // convention for the tile during which Cancel is pressed.
    int m_failing = -1;
    int m_cancelAfter = -1;
};

TEST_F(StretchTest, LargeEnlargementOfASmallDestinationGoesInOnePiece)
{
    QImage target(500, 500, QImage::Format_ARGB32);
    EXPECT_EQ(Stretch(target, TRUE), TRUE);
    ASSERT_EQ(m_tiles.size(), 1u);
    EXPECT_EQ(m_tiles[0].rcDest, QRect(0, 0, 500, 500));
    EXPECT_EQ(m_tiles[0].rcSource, QRect(0, 0, 100, 100));
    EXPECT_TRUE(Filled(target, target.rect()));
}

TEST_F(StretchTest, WideDestinationGoesInColumnsOfSquareTiles)
{
    // Both ways of drawing must cut the same four tiles and fill the same pixels.
    for (const BOOL useMemory : {TRUE, FALSE}) {
        SCOPED_TRACE(useMemory);
        m_tiles.clear();
        QImage target(2000, 500, QImage::Format_ARGB32);
        EXPECT_EQ(Stretch(target, useMemory), TRUE);
        ASSERT_EQ(m_tiles.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m_tiles[static_cast<size_t>(i)].rcDest, QRect(500 * i, 0, 500, 500));
            // 500 / (2000 / 100) by 500 / (500 / 100)
            EXPECT_EQ(m_tiles[static_cast<size_t>(i)].rcSource, QRect(25 * i, 0, 25, 100));
        }
        EXPECT_TRUE(Filled(target, target.rect()));
    }
}

TEST_F(StretchTest, FailedTileEndsItsColumnAndTheNextColumnIsStillDrawn)
{
    // Tile 1 covers x from 500 to 999, and the pixel checked at 750, 250 is its centre. Each
    // column here is one tile high, so tiles 2 and 3 still follow, yet the overall result is
    // FALSE.
    m_failing = 1;
    QImage target(2000, 500, QImage::Format_ARGB32);
    EXPECT_EQ(Stretch(target, TRUE), FALSE);
    EXPECT_EQ(m_tiles.size(), 4u);
    EXPECT_TRUE(Filled(target, QRect(0, 0, 500, 500)));
    EXPECT_EQ(target.pixel(750, 250), qRgb(255, 255, 255)) << "the failed tile is not drawn";
    EXPECT_TRUE(Filled(target, QRect(1000, 0, 1000, 500)));

    // Tall: a failure ends the rest of its column.
    m_tiles.clear();
    m_failing = 0;
    // With tiles 500 high this is a single column of three, so the failure of the first leaves
    // nothing more to try and only one tile is recorded.
    QImage tall(500, 1500, QImage::Format_ARGB32);
    EXPECT_EQ(Stretch(tall, FALSE), FALSE);
    EXPECT_EQ(m_tiles.size(), 1u);
}

TEST_F(StretchTest, CancelStopsBeforeTheNextTile)
{
    m_cancelAfter = 0;
    QImage target(2000, 500, QImage::Format_ARGB32);
    // Progress is switched on here, since cancelling goes through the progress window. Cancel
    // comes while tile 0 is being handled: that tile is still completed, and the stop takes effect
    // before tile 1.
    EXPECT_EQ(Stretch(target, TRUE, TRUE), FALSE);
    EXPECT_EQ(m_tiles.size(), 1u);
    EXPECT_TRUE(Filled(target, QRect(0, 0, 500, 500)));
    EXPECT_EQ(target.pixel(750, 250), qRgb(255, 255, 255));
}

TEST_F(StretchTest, InactivePainterOrEmptyRectanglesFail)
{
    QImage target(2000, 500, QImage::Format_ARGB32);
    // A painter that was never begun on a device is inactive.
    QPainter inactive;
    EXPECT_EQ(m_frame.PartialStretchBlt(&inactive, target.rect(), m_source, m_source.rect(), CKyvMDIFrameWnd::SRCCOPY, TRUE,
                                        FALSE),
              FALSE);
    EXPECT_EQ(m_frame.PartialStretchBlt(nullptr, target.rect(), m_source, m_source.rect(), CKyvMDIFrameWnd::SRCCOPY, TRUE,
                                        FALSE),
              FALSE);
    QPainter painter(&target);
    EXPECT_EQ(m_frame.PartialStretchBlt(&painter, QRect(), m_source, m_source.rect(), CKyvMDIFrameWnd::SRCCOPY, TRUE, FALSE),
              FALSE);
    EXPECT_EQ(m_frame.PartialStretchBlt(&painter, target.rect(), QImage(), QRect(0, 0, 1, 1), CKyvMDIFrameWnd::SRCCOPY, TRUE,
                                        FALSE),
              FALSE);
    // Bad input is turned down before the first tile, so the hook is not called at all.
    EXPECT_TRUE(m_tiles.empty());
}

// ---- commands and dialogs ----

TEST(KyvMDIFrameWnd, StatusBarCommandTogglesTheBarAndTheChildBarCommandIsOff)
{
    TestFrame frame;
    frame.withStatusBar = true;
    QStatusBar* bar = frame.GetStatusbar();
    QAction* main = frame.GetCommandAction(CKyvMDIFrameWnd::ID_VIEW_MAIN_STATUS_BAR);
    QAction* child = frame.GetCommandAction(CKyvMDIFrameWnd::ID_VIEW_CHILD_STATUS_BAR);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(frame.GetCommandAction(1234), nullptr);
    // Set to the opposite of what is expected, so that the update has to switch the command off
    // and uncheck it itself.
    child->setEnabled(true);
    child->setChecked(true);

    QMenu menu;
    menu.addAction(main);
    menu.addAction(child);
    frame.ConnectCommandUpdates(&menu);
    // The menu is never opened, so its signal is raised by hand to run the updates.
    emit menu.aboutToShow();
    EXPECT_TRUE(main->isChecked()) << "checked while the bar shows";
    EXPECT_FALSE(child->isEnabled());
    EXPECT_FALSE(child->isChecked());

    main->trigger();
    // The frame itself is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the bar was hidden explicitly.
    EXPECT_TRUE(bar->isHidden());
    emit menu.aboutToShow();
    EXPECT_FALSE(main->isChecked());
    // The command number sent directly must toggle the bar just as the action does.
    frame.OnCommand(CKyvMDIFrameWnd::ID_VIEW_MAIN_STATUS_BAR, 0, nullptr);
    EXPECT_FALSE(bar->isHidden());
    emit menu.aboutToShow();
    EXPECT_TRUE(main->isChecked());

    // Without a bar the command is unchecked and does nothing.
    TestFrame bare;
    QAction* bareMain = bare.GetCommandAction(CKyvMDIFrameWnd::ID_VIEW_MAIN_STATUS_BAR);
    bareMain->trigger();
    // Called directly, because no menu is connected here to ask for the update.
    bare.UpdateCommandUI(*bareMain);
    EXPECT_FALSE(bareMain->isChecked());
}

TEST(KyvMDIFrameWnd, ModalDialogIsTheDialogInProgressWhileItRuns)
{
    TestFrame frame;
    // No dialog means nothing is run, and -1 is returned, which differs from the answer of a
    // dialog.
    EXPECT_EQ(frame.DoDlgModal(nullptr), -1);
    RecordingDialogs dialogs;
    QDialog dialog;
    QDialog* seen = nullptr;
    // The frame forgets the dialog when it ends, so it has to be asked from within the running
    // dialog.
    dialogs.OnDialog([&](QDialog&) { seen = frame.GetDlgModalInProgress(); });
    dialogs.Answer(IDCANCEL);
    EXPECT_EQ(frame.DoDlgModal(&dialog), IDCANCEL);
    EXPECT_EQ(seen, &dialog);
    EXPECT_EQ(frame.GetDlgModalInProgress(), nullptr);
}

// ---- the curve-attribute sheet ----

TEST(KyvMDIFrameWnd, CurveAttributeSheetIsAModelessWindowHiddenForTheCurveItShows)
{
    TestFrame frame;
    CGraphWnd graph;
    CGraphWnd other;
    // The curve dialog is only compared by its address.
    int curveDialogStandIn = 0;
    auto* curveDlg = reinterpret_cast<CGraphCurveChildDlg*>(&curveDialogStandIn);

    frame.OpenCurveAttributeDialog(&graph, curveDlg, 2, 1);
    // The sheet is looked up once and used throughout, as later calls must reuse it and its
    // window.
    CCurveAttribPropertySheet* sheet = CCurveAttribPropertySheet::Of(frame);
    ASSERT_NE(sheet, nullptr);
    QDialog* window = sheet->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Curve Attributes");
    EXPECT_EQ(window->parentWidget(), &frame);
    EXPECT_FALSE(window->isModal());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(sheet->GetGraphWnd(), &graph);
    EXPECT_EQ(sheet->GetCurveDlg(), curveDlg);
    EXPECT_EQ(sheet->GetCurveIndex(), 2);
    EXPECT_EQ(sheet->GetAxis(), 1);

    struct Case {
        const char* what;
        CGraphWnd* graph;
        CGraphCurveChildDlg* curveDlg;
        int curveIndex, axis;
        bool hides;
    };
    // An index or axis of -1 matches any. The curve dialog alone is enough for a match, even with
    // the numbers 0, 0 against the shown 2, 1. Otherwise the graph must be the same, and so must
    // each number that is given.
    const Case cases[] = {
        {"the whole graph", &graph, nullptr, -1, -1, true},
        {"its curve on any axis", &graph, nullptr, 2, -1, true},
        {"its curve on its axis", &graph, nullptr, 2, 1, true},
        {"its curve dialog", nullptr, curveDlg, 0, 0, true},
        {"another graph", &other, nullptr, 2, 1, false},
        {"another curve", &graph, nullptr, 3, 1, false},
        {"another axis", &graph, nullptr, 2, 2, false},
        {"another graph, whole", &other, nullptr, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened again for each case, because the case before may have hidden the window.
        frame.OpenCurveAttributeDialog(&graph, curveDlg, 2, 1);
        EXPECT_EQ(sheet->GetWindow(), window) << "one window, made once";
        EXPECT_FALSE(window->isHidden());
        frame.ResetCurveAttributeDialog(c.graph, c.curveDlg, c.curveIndex, c.axis);
        EXPECT_EQ(window->isHidden(), c.hides);
    }
    frame.UpdateDisplayedCurveStartIndex();

    // The stored graph window is guarded.
    {
        // Ends with this block while the sheet still refers to it. The sheet must then report null
        // instead of an address that is no longer valid.
        CGraphWnd gone;
        frame.OpenCurveAttributeDialog(&gone, nullptr, 0, 0);
        EXPECT_EQ(sheet->GetGraphWnd(), &gone);
    }
    EXPECT_EQ(sheet->GetGraphWnd(), nullptr);

    // Resetting before the window exists does nothing.
    TestFrame fresh;
    fresh.ResetCurveAttributeDialog(&graph, nullptr, -1, -1);
    // The reset must not create the sheet merely to find that there is nothing to hide.
    EXPECT_EQ(fresh.GetDlgCurveAttribute(), nullptr);
}
