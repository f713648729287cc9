/*
 * Checks the MDI child windows against real files, real widgets and scripted dialogs. The save
 * tests write a data file, read its page back with a changed label, pass both to SaveInNewFormat
 * and then read the labels from disk, so the label tells which file was written. The link tests
 * follow reference counts and window pointers while links move between a source window and a 3-D
 * window. The preview tests share a fixture with a shown main frame, and compare the state during
 * a preview with the state after it. RecordingDialogs has to exist before the call that raises a
 * dialog.
 */
#include "orvane/frames/OrvaneMDIChildWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <string>

#include <QMdiArea>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/frames/KyvPreviewView.h"
#include "orvane/frames/KyvView.h"
#include "orvane/frames/OrvaneImageMDIChildWnd.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/TestShots.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Wz3Writer.h"

namespace mdi_child_test {

namespace fs = std::filesystem;
using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::WidePath;
using orvane_test::WriteBytes;

// A 4 × 3 image page of group 1 labelled label.
std::unique_ptr<CImageDataPage> ImagePage(const wchar_t* label)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetGroupId(1);
    page->SetLabel(label);
    page->SetPageRect({0, 0, 4, 3});
    // The data size counts four for each element, 4 * 3 * 4 = 48, while the allocation below takes
    // the number of elements, 12.
    page->SetPageDataSize(4 * 3 * 4);
    page->AllocPageData(4 * 3);
    // The values rise by 7 from -20 at i = 0 to 57 at i = 11, so the page holds negative and
    // positive data.
    for (int i = 0; i < 12; ++i)
        page->GetPageData()[i] = i * 7 - 20;
    return page;
}

// A data file at path holding one image page, written as WZ3 or WZ4.
void WriteDataFile(const fs::path& path, bool wz3)
{
    // Some cases name folders that do not exist yet, such as data/run.2, so they are made before
    // the writer opens the file.
    fs::create_directories(path.parent_path());
    auto page = ImagePage(L"original");
    if (wz3) {
        // A failed ASSERT returns from this helper and not from the test that called it. The
        // callers therefore check the page they read back before they go on.
        ASSERT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(path), {page.get()}), 1);
        return;
    }
    // The list lends the page to the writer and the unique_ptr keeps owning it. The writer is
    // declared after the page, so it is destroyed first and cannot be left with a dangling
    // pointer.
    std::list<CKyvPage*> pages{page.get()};
    CKyvFileProcessor writer;
    ASSERT_EQ(writer.PutImageFile(WidePath(path).c_str(), &pages, 0), 1);
}

// The labels of the pages of the file.
std::vector<std::wstring> Labels(const fs::path& path)
{
    // A new reader is opened for each call, so the labels come from the file and not from a page a
    // test has changed in memory.
    CKyvFileProcessor reader(WidePath(path).c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (const CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        // The labels are copied out because the pages belong to the reader, which goes when this
        // function returns.
        labels.push_back(label);
    }
    return labels;
}

// The file's page, read, with its label changed: the page the window saves.
class ChangedPage {
public:
    // The reader is a member so that the page stays valid as long as this object does. A file
    // without pages leaves get() at null, which the tests check before they use it.
    explicit ChangedPage(const fs::path& path) : m_reader(WidePath(path).c_str())
    {
        std::list<CKyvPage*> pages;
        m_reader.GetPageList(&pages);
        if (!pages.empty()) {
            m_page = pages.front();
            // This changes the page in memory and not the file, which still says "original" until
            // a save writes the page.
            m_page->SetLabel(L"changed");
        }
    }
    CKyvPage* get() const { return m_page; }

private:
    CKyvFileProcessor m_reader;
    CKyvPage* m_page = nullptr;   // the reader's
};

// A view that counts the pages it drew.
class PrintView : public CKyvView {
public:
    void OnPrint(QPainter&, const QRect& pageRect) override
    {
        ++printed;
        // The rectangle of the latest page replaces the one before. It starts as an empty QRect,
        // so a non-empty one shows that a page was drawn with a real area.
        lastPage = pageRect;
    }
    int printed = 0;
    QRect lastPage;
};

// QMainWindow creates its status bar on the first statusBar() call, so this frame always has one
// to offer. The tests read messages from the same bar.
class StatusFrame : public CKyvMDIFrameWnd {
public:
    QStatusBar* GetStatusbar() override { return statusBar(); }
};

// An image frame that keeps every body of the interface.
class PlainImageFrame : public IImageDisplayFrameWnd {};

}  // namespace mdi_child_test

using namespace mdi_child_test;

// ---- saving in the current format ----

TEST(OrvaneMDIChildWnd, NewFormatPathReplacesTheExtensionOfTheFileName)
{
    struct Case {
        const wchar_t* oldPath;
        const wchar_t* newPath;
    };
    // A path that already ends in WZ4, in upper, lower or mixed case, comes back unchanged, and so
    // does one without an extension. Otherwise the last extension of the file name is replaced:
    // scan.tar.wz3 gives scan.tar.WZ4, and scan.wz4.bak gives scan.wz4.WZ4 because .bak is the
    // last one. The dot in the folder run.2 must not count, with either kind of slash; if it did,
    // data/run.2/scan would become data/run.WZ4.
    const Case cases[] = {
        {L"x.WZ4", L"x.WZ4"},
        {L"x.wz4", L"x.wz4"},
        {L"x.wZ4", L"x.wZ4"},
        {L"scan.wz3", L"scan.WZ4"},
        {L"data/run.2/scan.wz2", L"data/run.2/scan.WZ4"},
        {L"data/run.2/scan", L"data/run.2/scan"},
        {L"C:\\data\\run.2\\scan.wz3", L"C:\\data\\run.2\\scan.WZ4"},
        {L"scan.tar.wz3", L"scan.tar.WZ4"},
        {L"scan.wz4.bak", L"scan.wz4.WZ4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::ToUtf8(c.oldPath));
        EXPECT_EQ(COrvaneMDIChildWnd::NewFormatPath(c.oldPath), c.newPath);
    }
}

TEST(OrvaneMDIChildWnd, SavesThePageInTheCurrentFormatBesideTheOldFile)
{
    TestFolder folder;
    struct Case {
        const char* oldName;
        bool wz3;
        const char* newName;
    };
    // In the first two cases the new name equals the old one, so the save rewrites the file the
    // page came from. In the third a new file appears beside the old one.
    const Case cases[] = {
        {"a/x.WZ4", false, "a/x.WZ4"},
        {"b/x.wz4", false, "b/x.wz4"},
        {"data/run.2/scan.wz3", true, "data/run.2/scan.WZ4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName);
        const fs::path oldPath = folder / c.oldName;
        WriteDataFile(oldPath, c.wz3);
        ChangedPage page(oldPath);
        ASSERT_NE(page.get(), nullptr);
        COrvaneMDIChildWnd child;
        // The starting text shows whether the call set the path: a successful save has to replace
        // it, a failed one leaves it as it was.
        std::wstring newPath = L"untouched";
        EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, FALSE), TRUE);
        EXPECT_EQ(newPath, WidePath(folder / c.newName));
        EXPECT_EQ(Labels(folder / c.newName), std::vector<std::wstring>{L"changed"});
    }
    EXPECT_EQ(Labels(folder / "data/run.2/scan.wz3"), std::vector<std::wstring>{L"original"}) << "the old file stays";
    // This file would appear if the dot in the folder name run.2 were taken for the start of the
    // extension.
    EXPECT_FALSE(fs::exists(folder / "data/run.WZ4"));
}

TEST(OrvaneMDIChildWnd, NeverReplacesAnUnrelatedFileAndFailsWhenNothingWasWritten)
{
    TestFolder folder;
    const fs::path oldPath = folder / "scan.wz3";
    WriteDataFile(oldPath, true);
    ChangedPage page(oldPath);
    ASSERT_NE(page.get(), nullptr);
    COrvaneMDIChildWnd child;

    // The target name is now taken by a file with other contents. With FALSE as the last argument
    // there is no question to the user, so the save has to give up and leave both the file and
    // newPath alone.
    WriteBytes(folder / "scan.WZ4", "someone else's file");
    std::wstring newPath = L"untouched";
    EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, FALSE), FALSE);
    EXPECT_EQ(ReadBytes(folder / "scan.WZ4"), "someone else's file");
    EXPECT_EQ(newPath, L"untouched");

    fs::remove(folder / "scan.WZ4");
    // The limit of 0 makes the write itself fail, now that the name is free. It is a static
    // setting that outlives this test, so it is lifted right after the call; the check between the
    // two is an EXPECT, which does not return early and skip the reset.
    platform::AtomicFile::SetWriteLimitForTesting(0);
    EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, FALSE), FALSE);
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_FALSE(fs::exists(folder / "scan.WZ4"));

    // A page of another file: nothing replaced, nothing written.
    auto stranger = ImagePage(L"stranger");
    EXPECT_EQ(child.SaveInNewFormat(stranger.get(), WidePath(oldPath), newPath, FALSE), FALSE);
    EXPECT_FALSE(fs::exists(folder / "scan.WZ4"));
    // The page was read from scan.wz3, so a path with no file behind it is refused even though the
    // page itself is still in memory.
    EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(folder / "missing.wz3"), newPath, FALSE), FALSE);
}

TEST(OrvaneMDIChildWnd, InteractiveSaveTellsTheUserAndAsksForANameWhenTheFileExists)
{
    TestFolder folder;
    const fs::path oldPath = folder / "scan.wz3";
    WriteDataFile(oldPath, true);
    ChangedPage page(oldPath);
    ASSERT_NE(page.get(), nullptr);
    COrvaneMDIChildWnd child;
    // The expected message is built from the string resource and both paths, then compared with
    // the literal English sentence. That pins the resource text and the order of its two arguments
    // before the dialog is looked at.
    const std::wstring expectedText = platform::Format(CLoadString(30309).GetResourceString(), WidePath(oldPath).c_str(),
                                                       WidePath(folder / "scan.WZ4").c_str());
    EXPECT_EQ(expectedText, L"The file " + WidePath(oldPath) + L" is saved in the current format as " +
                                WidePath(folder / "scan.WZ4") + L".");
    std::wstring newPath;
    {
        // Each block has a recorder of its own, so the call counts start again from zero.
        RecordingDialogs dialogs;
        EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, TRUE), TRUE);
        ASSERT_EQ(dialogs.Calls().size(), 1u) << "no file there: no question";
        EXPECT_EQ(dialogs.Calls()[0].text, expectedText);
        EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(6026).GetResourceString());
        EXPECT_EQ(dialogs.Calls()[0].owner, &child);
        EXPECT_EQ(newPath, WidePath(folder / "scan.WZ4"));
    }
    {
        // The file exists now: cancelling the name leaves everything.
        RecordingDialogs dialogs;
        // The answers are used in the order of the dialogs: OK for the message about the new
        // format, then Cancel for the file dialog that asks for a name.
        dialogs.Answer(IDOK);
        dialogs.Answer(IDCANCEL);
        const std::string before = ReadBytes(folder / "scan.WZ4");
        newPath = L"untouched";
        EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, TRUE), FALSE);
        ASSERT_EQ(dialogs.Calls().size(), 2u);
        EXPECT_EQ(dialogs.Calls()[1].kind, RecordingDialogs::EKind::DoModal);
        EXPECT_EQ(ReadBytes(folder / "scan.WZ4"), before);
        EXPECT_EQ(newPath, L"untouched");
    }
    {
        // A name chosen in the dialog is written.
        RecordingDialogs dialogs;
        const fs::path chosen = folder / "chosen.wz4";
        bool offered = false;
        // The handler plays the user while the file dialog is up. An ASSERT in it leaves just the
        // lambda, so the findings go into offered, which stays false if the dialog is of another
        // type and is checked after the save.
        dialogs.OnDialog([&](QDialog& dialog) {
            auto* save = dynamic_cast<CFileDialogEx*>(&dialog);
            ASSERT_NE(save, nullptr);
            offered = save->GetPathName() == WidePath(folder / "scan.WZ4") && save->GetOverwritePrompt() &&
                      save->acceptMode() == QFileDialog::AcceptSave;
            // Another name is picked in place of the offered one, and the second OK then accepts
            // it. The save must follow the dialog's choice and report it in newPath.
            save->selectFile(QString::fromStdString(chosen.string()));
        });
        dialogs.Answer(IDOK);
        dialogs.Answer(IDOK);
        EXPECT_EQ(child.SaveInNewFormat(page.get(), WidePath(oldPath), newPath, TRUE), TRUE);
        EXPECT_TRUE(offered) << "the new path offered, asking before an overwrite";
        EXPECT_EQ(newPath, WidePath(chosen));
        EXPECT_EQ(Labels(chosen), std::vector<std::wstring>{L"changed"});
    }
}

TEST(OrvaneMDIChildWnd, ChildFramesHaveNoMaximiseButton)
{
    COrvaneMDIChildWnd child;
    EXPECT_FALSE(child.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(child.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(child.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    COrvaneImageMDIChildWnd image;
    EXPECT_FALSE(image.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// ---- 2-D / 3-D links ----

TEST(OrvaneImageMDIChildWnd, NewThreeDLinkReplacesTheOldOneOnBothSides)
{
    COrvaneImageMDIChildWnd source;
    COrvaneImageMDIChildWnd view3D;
    auto* a = new CImage2D3DLink;
    auto* b = new CImage2D3DLink;
    a->AddRef();   // the test's own, to look at a after the window lets go
    source.AddImage2D3DLink(a);
    source.AddImage2D3DLink(b);
    source.AddImage2D3DLink(a);
    EXPECT_EQ(source.GetImage2D3DLinkList().size(), 2u) << "listed once";
    EXPECT_EQ(a->GetSourceWnd(), &source);

    view3D.SetImage2D3DLink(a);
    EXPECT_EQ(view3D.GetImage2D3DLink(), a);
    EXPECT_EQ(a->Get3DWnd(), &view3D);
    // The test, the source's list and the 3-D window hold one reference each, which makes 3.
    // Adding a to the list a second time took no further reference.
    EXPECT_EQ(a->GetRefCount(), 3);

    // Taking b makes the 3-D window drop a, and a also leaves its source. The two references given
    // up bring the count from 3 to 1.
    view3D.SetImage2D3DLink(b);
    EXPECT_EQ(a->GetSourceWnd(), nullptr) << "a was asked to leave its source";
    EXPECT_EQ(a->Get3DWnd(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1) << "only the test's reference is left";
    EXPECT_EQ(source.GetImage2D3DLinkList(), std::vector<CImage2D3DLink*>{b});
    EXPECT_EQ(view3D.GetImage2D3DLink(), b);
    EXPECT_EQ(b->Get3DWnd(), &view3D);
    // This gives up the last reference to a, so the pointer must not be used after it.
    a->Release();

    // Passing null drops the current link without setting another. The test holds no reference to
    // b, so b must not be touched from here on; the windows' own state is checked instead.
    view3D.SetImage2D3DLink(nullptr);
    EXPECT_EQ(view3D.GetImage2D3DLink(), nullptr);
    EXPECT_TRUE(source.GetImage2D3DLinkList().empty()) << "b left its source and went";
}

TEST(OrvaneImageMDIChildWnd, ReleasingLinksEmptiesTheListAndWindowsLetGoWhenTheyGo)
{
    COrvaneImageMDIChildWnd source;
    auto* kept = new CImage2D3DLink;
    kept->AddRef();
    for (int i = 0; i < 3; ++i)
        source.AddImage2D3DLink(new CImage2D3DLink);
    source.AddImage2D3DLink(kept);
    // Neither null nor a link that was never added may change the list, which keeps its 3 + 1 = 4
    // entries.
    source.ReleaseImage2D3DLink(nullptr);
    CImage2D3DLink unlisted;
    source.ReleaseImage2D3DLink(&unlisted);
    EXPECT_EQ(source.GetImage2D3DLinkList().size(), 4u);
    source.ReleaseAllImage2D3DLink();
    EXPECT_TRUE(source.GetImage2D3DLinkList().empty());
    // The test's own reference keeps this link alive after the list is emptied, so its count and
    // its cleared source can still be read.
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(kept->GetSourceWnd(), nullptr);

    // A 3-D window that goes takes its link out of the source's list.
    {
        // The 3-D window is destroyed at the end of this block while the source lives on, so its
        // destructor has to undo the link on both sides.
        COrvaneImageMDIChildWnd view3D;
        source.AddImage2D3DLink(kept);
        view3D.SetImage2D3DLink(kept);
    }
    EXPECT_TRUE(source.GetImage2D3DLinkList().empty());
    EXPECT_EQ(kept->Get3DWnd(), nullptr);
    // A source that goes clears itself from the link the 3-D window holds.
    COrvaneImageMDIChildWnd view3D;
    {
        // Here the order is reversed: the source goes first, and the 3-D window outside the block
        // still holds the link. The link must not keep a pointer to the destroyed source.
        COrvaneImageMDIChildWnd gone;
        gone.AddImage2D3DLink(kept);
        view3D.SetImage2D3DLink(kept);
    }
    EXPECT_EQ(kept->GetSourceWnd(), nullptr);
    // The 3-D window gives up its reference, which leaves the test's own for the Release below.
    view3D.SetImage2D3DLink(nullptr);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();

    // The other operations are the image frames' own.
    EXPECT_EQ(source.GetPixMap(), nullptr);
    EXPECT_EQ(source.CreateImage2D3DLink(), nullptr);
    EXPECT_EQ(source.GetColorMapMode(), 0);
    EXPECT_EQ(source.UpdateImagePage(), 0);
}

// ---- image frames ----

TEST(ImageDisplayFrameWnd, BodiesAnswerNullOrZero)
{
    PlainImageFrame frame;
    tagSContrast contrast;
    const SColorInfo info;
    EXPECT_EQ(frame.GetPage(), nullptr);
    EXPECT_EQ(frame.GetPixMap(), nullptr);
    EXPECT_EQ(frame.GetHWND(), nullptr);
    EXPECT_EQ(frame.SetContrastChanged(TRUE), 0);
    EXPECT_EQ(frame.SetContrast(contrast), 0);
    EXPECT_EQ(frame.GetContrast(contrast, TRUE), 0);
    EXPECT_EQ(frame.SetColorInfo(info), 0);
    EXPECT_EQ(frame.SetColorInfo(info, 1), 0);
    EXPECT_EQ(frame.UpdatePage(), 0);
    EXPECT_EQ(frame.InvalidateImage(), 0);
    EXPECT_EQ(frame.UpdatePlotAngle(30.0f), 0);
    EXPECT_EQ(frame.SetPlotAngle(30.0f), 0);
    EXPECT_EQ(frame.SetModifiedFlag(TRUE), 0);
    EXPECT_EQ(frame.CloseImageManipDlgs(), 0);
    EXPECT_EQ(frame.CreateBitmapInfoColors(), 0);
}

TEST(RTImageDisplayFrameWnd, StartsFromTheDefaultTableAndKeepsWhatWasSet)
{
    CRTImageDisplayFrameWnd frame;
    // The defaults are compared with the static members rather than with literals, so the check
    // holds for whatever table those members contain.
    EXPECT_EQ(frame.GetHSVStartColor(), fotrix::CDisplayParams::m_HSVStart);
    EXPECT_EQ(frame.GetHSVEndColor(), fotrix::CDisplayParams::m_HSVEnd);
    EXPECT_EQ(frame.GetNoOfColors(), fotrix::CDisplayParams::m_nNoOfColors);
    EXPECT_EQ(frame.GetColorDirection(), fotrix::CDisplayParams::m_nColorDirection);
    EXPECT_EQ(frame.GetCLUTSelection(), 0);
    EXPECT_EQ(frame.GetAutoScale(), 0);
    EXPECT_EQ(frame.GetImagePage(), nullptr);

    tagsHSVColor start{10.0f, 0.5f, 0.25f};
    const tagsHSVColor end{200.0f, 1.0f, 0.75f};
    frame.SetHSVStartColor(start);
    start.fHue = 99.0f;   // copied, not referred to
    frame.SetHSVEndColor(end);
    frame.SetNoOfColors(64);
    frame.SetColorDirection(-1);
    frame.SetCLUTSelection(3);
    frame.SetAutoScale(1);
    EXPECT_EQ(frame.GetHSVStartColor(), (tagsHSVColor{10.0f, 0.5f, 0.25f}));
    EXPECT_EQ(frame.GetHSVEndColor(), end);
    EXPECT_EQ(frame.GetNoOfColors(), 64);
    EXPECT_EQ(frame.GetColorDirection(), -1);
    EXPECT_EQ(frame.GetCLUTSelection(), 3);
    EXPECT_EQ(frame.GetAutoScale(), 1);
    // This frame returns itself as its window, where an image frame that overrides nothing returns
    // null.
    EXPECT_EQ(frame.GetHWND(), &frame);
    EXPECT_EQ(frame.GetPixMap(), nullptr);
}

// ---- print preview ----

class PreviewTest : public ::testing::Test {
protected:
    PreviewTest()
    {
        m_frame.resize(800, 600);
        // The child and the view are made with plain new because Qt's parent chain takes them
        // over: the view goes to the child, the child to the MDI area of m_frame. Destroying
        // m_frame with the fixture destroys them too, so they are not deleted here.
        m_child = new COrvaneMDIChildWnd;
        m_view = new PrintView;
        m_child->setWidget(m_view);
        m_frame.GetMDIClient()->addSubWindow(m_child);
        m_frame.show();
        m_child->show();
        // The child is made active explicitly, because ExpectPreviewGone checks that it is the
        // active one again after the preview.
        m_frame.GetMDIClient()->setActiveSubWindow(m_child);
    }

    void ExpectPreviewGone()
    {
        EXPECT_EQ(m_view->GetPreviewView(), nullptr);
        EXPECT_EQ(m_view->GetPreviewToolBar(), nullptr);
        // findChildren searches the whole tree and also finds hidden widgets and those still
        // waiting for deleteLater(). The tests run no event loop between the end of the preview
        // and this check, so the widgets must be destroyed or detached by the time the ending call
        // returns.
        EXPECT_TRUE(m_frame.findChildren<QToolBar*>().isEmpty());
        EXPECT_TRUE(m_frame.findChildren<QPrintPreviewWidget*>().isEmpty());
        EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 0);
        EXPECT_EQ(m_frame.GetMDIClient()->activeSubWindow(), m_child);
        // The message has to be back at "Ready" whatever the preview showed in the status bar.
        EXPECT_EQ(m_frame.statusBar()->currentMessage(), "Ready");
        EXPECT_TRUE(m_frame.isVisible()) << "the frame stays open";
    }

    StatusFrame m_frame;
    COrvaneMDIChildWnd* m_child = nullptr;   // children of the frame
    PrintView* m_view = nullptr;
};

TEST_F(PreviewTest, PreviewCoversTheMdiClientOfTheMainFrame)
{
    EXPECT_EQ(m_view->EnablePreview(), TRUE);
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    CKyvPreviewView* preview = m_view->GetPreviewView();
    ASSERT_NE(preview, nullptr);
    QMdiArea* area = m_frame.GetMDIClient();
    EXPECT_EQ(preview->parentWidget(), area);
    // QMainWindow disposes of a central widget that is replaced. The preview is therefore laid
    // over the area as its child, which keeps the document windows inside it alive.
    EXPECT_EQ(m_frame.centralWidget(), area) << "the area stays the central widget";
    EXPECT_EQ(preview->geometry(), area->rect());
    EXPECT_FALSE(preview->isHidden());
    EXPECT_EQ(m_frame.GetPrintPreviewWnd(), 1);
    EXPECT_GE(m_view->printed, 1) << "the pages come from the view";
    EXPECT_FALSE(m_view->lastPage.isEmpty());
    ASSERT_NE(m_view->GetPreviewToolBar(), nullptr);
    EXPECT_EQ(m_frame.toolBarArea(m_view->GetPreviewToolBar()), Qt::TopToolBarArea);

    // The preview is not the central widget, so the main window's layout does not size it.
    // Resizing the area alone shows that the preview follows its parent.
    area->resize(500, 400);
    EXPECT_EQ(preview->geometry(), area->rect()) << "kept at the client's size";
    // The second request is refused and the first preview stays, so a single OnEndPrintPreview
    // below is enough to end it.
    EXPECT_EQ(m_view->DoPrintPreview(), FALSE) << "one preview at a time";

    m_view->OnEndPrintPreview();
    ExpectPreviewGone();
}

TEST_F(PreviewTest, ThePreviewToolBarShowsThemeIconsWithTheCataloguesTips)
{
    InitOrvane();
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    QToolBar* bar = m_view->GetPreviewToolBar();
    ASSERT_NE(bar, nullptr);
    // Pending layout and paint events are delivered first, so the picture shows the finished bar.
    QCoreApplication::processEvents();
    SaveTestShot(m_frame, "print-preview-tool-bar");
    const struct {
        UINT command;
        const char* tip;
    } tools[] = {
        {CKyvView::ID_PREVIEW_PRINT, "Print"},       {CKyvView::ID_PREVIEW_NEXT, "Next Page"},
        {CKyvView::ID_PREVIEW_PREV, "Previous Page"}, {CKyvView::ID_PREVIEW_ZOOMIN, "Zoom In"},
        {CKyvView::ID_PREVIEW_ZOOMOUT, "Zoom Out"},  {CKyvView::ID_PREVIEW_CLOSE, "Close Preview"},
    };
    // Separators are actions as well, so an equal count, together with finding each command below,
    // leaves no room for separators or extra buttons.
    ASSERT_EQ(bar->actions().size(), static_cast<qsizetype>(std::size(tools)));
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.tip);
        QAction* action = nullptr;
        // The actions are found by the command number stored in their data, so this check does not
        // depend on the order of the buttons.
        for (QAction* a : bar->actions())
            if (a->data().toUInt() == tool.command)
                action = a;
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(tool.tip));
        EXPECT_FALSE(action->statusTip().isEmpty()) << "the catalogue's long text";
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull()) << "the theme's icon";
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly) << "no text beside it";
    }
    m_view->OnEndPrintPreview();
    ExpectPreviewGone();
}

TEST_F(PreviewTest, ClosingTheFrameDuringThePreviewEndsOnlyThePreview)
{
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    // close() returns false because the frame refuses the close event: the request is used up on
    // ending the preview, and the window stays visible.
    EXPECT_FALSE(m_frame.close());
    ExpectPreviewGone();

    // The tool bar's close command ends it as well.
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    // The list is held by value, since the bar it was taken from is gone once the close command
    // has run.
    const QList<QAction*> tools = m_view->GetPreviewToolBar()->actions();
    ASSERT_FALSE(tools.isEmpty());
    tools.back()->trigger();
    ExpectPreviewGone();
}

TEST_F(PreviewTest, PrintFromThePreviewIsTheMainFramesPrint)
{
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    RecordingDialogs dialogs;
    bool printDialog = false;
    // The handler records whether the dialog is Qt's print dialog. The Cancel queued below ends it
    // without printing.
    dialogs.OnDialog([&](QDialog& dialog) { printDialog = dynamic_cast<QPrintDialog*>(&dialog) != nullptr; });
    dialogs.Answer(IDCANCEL);
    // The print command is the first action on the bar, as close is the last.
    m_view->GetPreviewToolBar()->actions().front()->trigger();
    EXPECT_TRUE(printDialog);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
    m_view->OnEndPrintPreview();
}

TEST_F(PreviewTest, PageNumbersShowAsTheFramesMessage)
{
    // The arguments are the first page and the number of pages shown. Two pages from page 3 end at
    // 3 + 2 - 1 = 4, hence "Pages 3-4", while a single page has no range.
    EXPECT_EQ(CKyvPreviewView::PageNumberText(3, 1), L"Page 3");
    EXPECT_EQ(CKyvPreviewView::PageNumberText(3, 2), L"Pages 3-4");
    ASSERT_EQ(m_view->DoPrintPreview(), TRUE);
    // The handler is called directly, so the test does not depend on how many pages the preview
    // really holds.
    m_view->GetPreviewView()->OnDisplayPageNumber(3, 1);
    EXPECT_EQ(m_frame.statusBar()->currentMessage(), "Page 3");
    m_view->GetPreviewView()->OnDisplayPageNumber(3, 2);
    EXPECT_EQ(m_frame.statusBar()->currentMessage(), "Pages 3-4");
    m_view->OnEndPrintPreview();
}

TEST(KyvView, PreviewOutsideAnMdiFrameFailsWithAMessage)
{
    RecordingDialogs dialogs;
    PrintView view;
    // The view stands alone without a frame around it, so there is no MDI area for a preview to
    // cover.
    EXPECT_EQ(view.EnablePreview(), FALSE);
    // The menu command reports the failure itself with one message. The checks that follow show
    // that no preview was left behind and that no page was drawn.
    view.OnFilePrintPreview();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"The command could not be carried out.");
    EXPECT_EQ(view.GetPreviewView(), nullptr);
    EXPECT_EQ(view.printed, 0);
}
