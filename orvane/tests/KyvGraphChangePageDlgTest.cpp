/*
 * Tests the dialog that edits a page of a graph: its fields, its effect on the graph and how it
 * saves. Saving is tested along one path: pages built in memory are written to a temporary folder,
 * opened through ChangePage::Open, edited in the dialog's fields, saved by OnOK() and read back
 * with a new CFilePages. A recorder answers message boxes and modal dialogs, and a recording main
 * frame keeps the private messages it gets. Answers and callbacks have to be set before the call
 * that opens a dialog, since it returns only when the dialog is done.
 */
#include "orvane/pagegraph/KyvGraphChangePageDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTest>

#include "orvane/controls/FileDialogEx.h"
#include "orvane/controls/NumEditWindow.h"
#include "orvane/foundation/Help.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Wz3Writer.h"
#include "zam/Wnd.h"

namespace change_page_dlg_test {

namespace fs = std::filesystem;
using kyv_page_graph_fixture::MakeLinePage;
using kyv_page_graph_fixture::SPageGraph;
using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::WidePath;
using orvane_test::WriteBytes;
using Dlg = CKyvGraphChangePageDlg;

// A line page of group `group` and id `id` labelled label.
std::unique_ptr<CLineDataPage> FilePage(uint8_t id, int group, const wchar_t* label)
{
    auto page = MakeLinePage({{1, 2, 3, 4}, {5, 6, 7, 8}}, true, 1.0F, 2.0F, 0.0F, id);
    page->SetGroupId(group);
    page->SetLabel(label);
    // The stored unit has U+00FB where the dialog shows the root sign U+221A, so the tests expect
    // one form from the page and the other from the fields.
    page->SetZUnits(L"pA/\u00FBHz");
    page->SetSetpointUnit(L"A");
    return page;
}

void WriteWz4(const fs::path& path, const std::vector<CKyvPage*>& pages)
{
    // The parent folders are made first because one test writes below data/run.2. The list borrows
    // the pages, which stay with the caller. A failed ASSERT leaves this helper only, not the
    // calling test.
    fs::create_directories(path.parent_path());
    std::list<CKyvPage*> list(pages.begin(), pages.end());
    CKyvFileProcessor writer;
    ASSERT_EQ(writer.PutImageFile(WidePath(path).c_str(), &list, 0), 1);
}

// Everything of a page that its file stores: header and values.
std::vector<uint8_t> PageBytes(const CKyvPage& page)
{
    // The header bytes come first and the raw bytes of the values after them, so equal results
    // mean equal pages bit for bit. A page that is not a CLineDataPage gives its header alone.
    tagSPage header;
    page.GetPage(header);
    std::vector<uint8_t> bytes = header.GetData();
    if (const auto* line = dynamic_cast<const CLineDataPage*>(&page)) {
        const auto* floats = reinterpret_cast<const uint8_t*>(line->m_pFloatData.data());
        bytes.insert(bytes.end(), floats, floats + line->m_pFloatData.size() * sizeof(float));
    }
    return bytes;
}

// The pages of a file, read once.
class CFilePages {
public:
    explicit CFilePages(const fs::path& path) : m_reader(WidePath(path).c_str())
    {
        std::list<CKyvPage*> pages;
        m_reader.GetPageList(&pages);
        m_pages.assign(pages.begin(), pages.end());
    }
    int Result() const { return m_reader.GetLastResult(); }
    const std::vector<CKyvPage*>& Pages() const { return m_pages; }
    // Finds a page by its exact label, so a test can pick it out after a rewrite whatever its
    // place in the file. The first match wins, and nullptr means no page has the label.
    CKyvPage* Labelled(const std::wstring& label) const
    {
        for (CKyvPage* page : m_pages) {
            std::wstring text;
            page->GetLabel(text);
            if (text == label)
                return page;
        }
        return nullptr;
    }

private:
    CKyvFileProcessor m_reader;
    std::vector<CKyvPage*> m_pages;
};

// A main frame that keeps the private messages it is sent.
class CRecordingFrame : public CKyvMDIFrameWnd, public IPrivateMessageReceiver {
public:
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam carries a pointer to the path, or 0 for none. The text is copied at once, so the
        // record does not depend on how long the sender keeps its string.
        m_messages.push_back({message, wParam != 0 ? std::wstring(reinterpret_cast<const wchar_t*>(wParam)) : L"", lParam});
        return 1;
    }
    struct SMessage {
        UINT message;
        std::wstring path;
        LPARAM lParam;
    };
    std::vector<SMessage> m_messages;
};

std::wstring Text(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// A page graph under a main frame showing the page labelled `label` of the file, with the
// change-page dialog open on it.
class ChangePage : public ::testing::Test {
protected:
    // The host is put under the frame's MDI client so that the graph sits inside the recording
    // frame, as in the program. The dialog gets its window, chart and axis by hand before
    // OnInitDialog() runs; axis 1 is also what the chart menu gives it. A failed ASSERT leaves
    // Open() alone, and the calling test goes on.
    void Open(const fs::path& file, const std::wstring& label)
    {
        m_file.emplace(file);
        CKyvPage* page = m_file->Labelled(label);
        ASSERT_NE(page, nullptr);
        m_graph.host.setParent(m_frame.GetMDIClient());
        m_graph.Show(*page);
        m_graph.window->SetFileName(WidePath(file));
        m_dialog = std::make_unique<Dlg>(m_graph.window);
        m_dialog->m_pGraphWnd = m_graph.window;
        m_dialog->m_nChartIndex = 0;
        m_dialog->m_nAxis = 1;
        ASSERT_EQ(m_dialog->OnInitDialog(), TRUE);
        ASSERT_NE(m_dialog->GetPage(), nullptr);
    }
    static void LoseFocus(QWidget* widget)
    {
        // sendEvent() delivers at once, so the handler has finished on return and the event may
        // live on the stack. The widget need not really have the focus, which makes the tests
        // independent of the active window.
        QFocusEvent event(QEvent::FocusOut);
        QApplication::sendEvent(widget, &event);
    }
    // Changes the text of the field alone; the page takes it over when the field loses the focus
    // or in OnOK().
    void SetLabel(const wchar_t* label) { m_dialog->GetLabelEdit()->setText(QString::fromWCharArray(label)); }

    // Members are destroyed from the last to the first: the dialog goes before the graph window it
    // points to, and the folder goes last, after the objects that work on its files.
    TestFolder m_folder;
    RecordingDialogs m_dialogs;
    CRecordingFrame m_frame;   // before the graph: the graph leaves it first
    SPageGraph m_graph;
    std::optional<CFilePages> m_file;
    std::unique_ptr<Dlg> m_dialog;
};

TEST_F(ChangePage, OlderFileIsSavedAsWz4BesideItAndTheFrameIsToldOfTheNewFile)
{
    const fs::path wz3 = m_folder / "f.wz3";
    auto page = FilePage(1, 1, L"first");
    ASSERT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(wz3), {page.get()}), 1);
    const std::string before = ReadBytes(wz3);
    Open(wz3, L"first");

    SetLabel(L"renamed");
    // The field has not lost the focus, so OnOK() has to collect the label itself. The new file
    // keeps the name f and gets the extension WZ4.
    m_dialog->OnOK();

    const std::wstring target = WidePath(m_folder / "f.WZ4");
    ASSERT_EQ(m_dialogs.Calls().size(), 1u) << "told, never asked: no file of that name";
    const RecordingDialogs::SCall& told = m_dialogs.Calls()[0];
    EXPECT_EQ(told.text, platform::Format(Text(Dlg::IDS_SAVE_IN_NEW_FORMAT).c_str(), WidePath(wz3).c_str(), target.c_str()));
    EXPECT_EQ(told.caption, Text(Dlg::IDS_SAVE_CAPTION));
    EXPECT_EQ(told.type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(ReadBytes(wz3), before) << "the older file stays";
    CFilePages saved(m_folder / "f.WZ4");
    ASSERT_EQ(saved.Pages().size(), 1u);
    EXPECT_NE(saved.Labelled(L"renamed"), nullptr);

    ASSERT_EQ(m_frame.m_messages.size(), 1u);
    EXPECT_EQ(m_frame.m_messages[0].message, 0x8075u);
    EXPECT_EQ(m_frame.m_messages[0].path, target);
    EXPECT_EQ(m_frame.m_messages[0].lParam, 0);
}

TEST_F(ChangePage, ExistingWz4NameIsAskedForAndCancelWritesNothing)
{
    const fs::path wz3 = m_folder / "f.wz3";
    auto page = FilePage(1, 1, L"first");
    ASSERT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(wz3), {page.get()}), 1);
    // This content is no page file at all, so any write to it would show in the comparison at the
    // end.
    WriteBytes(m_folder / "f.WZ4", "someone else's file");
    Open(wz3, L"first");

    m_dialogs.Answer(IDOK);       // the message
    m_dialogs.Answer(IDCANCEL);   // the save dialog
    std::wstring proposed;
    std::wstring filter;
    // Runs while the save dialog is open inside OnOK(), so the proposed path is copied out for the
    // check afterwards. The ASSERT leaves the lambda only; proposed then stays empty and the later
    // check fails as well.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* save = dynamic_cast<CFileDialogEx*>(&dialog);
        ASSERT_NE(save, nullptr);
        proposed = save->GetPathName();
        EXPECT_EQ(save->GetDefaultExtension(), L"*.wz4");
        EXPECT_TRUE(save->GetOverwritePrompt());
        EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    });
    m_dialog->OnOK();

    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(fs::path(proposed).filename(), "f.WZ4");
    EXPECT_EQ(ReadBytes(m_folder / "f.WZ4"), "someone else's file");
    EXPECT_TRUE(m_frame.m_messages.empty());
}

class ChangePageOfWz4 : public ChangePage {
protected:
    void SetUp() override
    {
        // Ids, groups and labels all run 1, 2, 3, and the dialog opens on the middle page, so
        // there is a neighbour on either side that a rewrite could damage.
        for (uint8_t id : {1, 2, 3})
            m_pages.push_back(FilePage(id, id, platform::Format(L"page %d", static_cast<int>(id)).c_str()));
        WriteWz4(m_path, {m_pages[0].get(), m_pages[1].get(), m_pages[2].get()});
        // The reference bytes come from the file and not from the pages in memory, so both sides
        // of the later comparison have been through the same writing and reading.
        CFilePages file(m_path);
        for (const wchar_t* label : {L"page 1", L"page 3"})
            m_others.push_back(PageBytes(*file.Labelled(label)));
        Open(m_path, L"page 2");
    }
    // The two pages the dialog does not edit are as they were.
    void ExpectOthersKept(const CFilePages& file) const
    {
        // These are ASSERTs because the comparisons below dereference the pages. m_others[0]
        // belongs to page 1 and m_others[1] to page 3.
        ASSERT_EQ(file.Pages().size(), 3u);
        ASSERT_NE(file.Labelled(L"page 1"), nullptr);
        ASSERT_NE(file.Labelled(L"page 3"), nullptr);
        EXPECT_EQ(PageBytes(*file.Labelled(L"page 1")), m_others[0]);
        EXPECT_EQ(PageBytes(*file.Labelled(L"page 3")), m_others[1]);
    }

    // Can use m_folder here because the members of the base class are built before those of the
    // derived class.
    fs::path m_path = m_folder / "g.WZ4";
    std::vector<std::unique_ptr<CLineDataPage>> m_pages;
    std::vector<std::vector<uint8_t>> m_others;
};

TEST_F(ChangePageOfWz4, OkRewritesTheFileInPlaceAndTheDialogStaysOpen)
{
    // Without this the visibility check after OnOK() could not hold. A result of 0 is
    // QDialog::Rejected, also the value of a dialog that has not finished; accept() would have
    // made it 1.
    m_dialog->show();
    SetLabel(L"edited");
    m_dialog->GetEdit(Dlg::IDC_BIAS).SetValue(0.25F);
    m_dialog->GetEdit(Dlg::IDC_PERIOD).SetValue(2e-3F);
    m_dialog->OnOK();

    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), 0);
    EXPECT_TRUE(m_dialogs.Calls().empty()) << "no question about the same file";
    EXPECT_TRUE(m_frame.m_messages.empty());
    CFilePages file(m_path);
    ExpectOthersKept(file);
    const CKyvPage* edited = file.Labelled(L"edited");
    ASSERT_NE(edited, nullptr);
    EXPECT_FLOAT_EQ(edited->GetBias(), 0.25F);
    EXPECT_FLOAT_EQ(edited->GetPeriod(), 2e-3F);
}

TEST_F(ChangePageOfWz4, FailedRewriteLeavesTheFileAndIsReported)
{
    const std::string before = ReadBytes(m_path);
    SetLabel(L"edited");
    // A limit of 0 makes the write fail. It is set through a static function and would reach into
    // later tests, so it is lifted right after OnOK(), before a failing ASSERT could leave the
    // test.
    platform::AtomicFile::SetWriteLimitForTesting(0);
    m_dialog->OnOK();
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);

    EXPECT_EQ(ReadBytes(m_path), before);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, platform::Format(Text(Dlg::IDS_WRITE_FAILED).c_str(), WidePath(m_path).c_str()));
    // The mask keeps the icon bits, so the buttons of the message do not matter here.
    EXPECT_EQ(m_dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// The unit changes form both ways: U+00FB on the page becomes U+221A in the unit field and in the
// units of Z scale and offset, and saving turns it back.
TEST_F(ChangePageOfWz4, RootSignOfTheZUnitIsShownAndStoredAsItsPlaceholder)
{
    EXPECT_EQ(m_dialog->GetZUnitEdit()->text().toStdWString(), L"pA/\u221AHz");
    EXPECT_EQ(m_dialog->GetEdit(Dlg::IDC_ZSCALE).GetUnit(), L"pA/\u221AHz");
    EXPECT_EQ(m_dialog->GetEdit(Dlg::IDC_ZOFFSET).GetUnit(), L"pA/\u221AHz");
    m_dialog->OnOK();
    m_dialog->OnOK();   // a second save must not change the unit again

    CFilePages file(m_path);
    std::wstring unit;
    file.Labelled(L"page 2")->GetZUnits(unit);
    EXPECT_EQ(unit, L"pA/\u00FBHz");
    ExpectOthersKept(file);
}

TEST_F(ChangePage, FileWithoutExtensionInAFolderWithADotIsSavedIntoItself)
{
    // The only dot of these names is in the folder run.2. Searching the whole path for an
    // extension would cut there and give data/run.WZ4, and appending one would give scan.WZ4. Both
    // names are checked to be absent.
    const fs::path path = m_folder / "data" / "run.2" / "scan";
    auto page = FilePage(1, 1, L"first");
    WriteWz4(path, {page.get()});
    Open(path, L"first");

    SetLabel(L"renamed");
    m_dialog->OnOK();

    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_FALSE(fs::exists(m_folder / "data" / "run.WZ4"));
    EXPECT_FALSE(fs::exists(m_folder / "data" / "run.2" / "scan.WZ4"));
    CFilePages file(path);
    EXPECT_NE(file.Labelled(L"renamed"), nullptr);
    EXPECT_TRUE(m_frame.m_messages.empty());
}

TEST_F(ChangePage, LongCommentIsCutToTheLimitsOfTheFile)
{
    const fs::path path = m_folder / "c.WZ4";
    auto page = FilePage(1, 1, L"first");
    WriteWz4(path, {page.get()});
    Open(path, L"first");

    const std::wstring system(60, L's');
    const std::wstring session(60, L'e');
    // 122 is 60 + 1 + 60 + 1, the two other parts with their separators, so the whole comment has
    // 5000 characters. The first two parts fit as they are, and the user part of 4878 characters
    // is cut to 511.
    const std::wstring user(5000 - 122, L'u');
    m_dialog->GetCommentEdit()->setPlainText(QString::fromStdWString(system + L"\u00BB" + session + L"\u00BB" + user));
    m_dialog->OnOK();

    const CKyvPage* shown = m_dialog->GetPage();
    std::wstring text;
    shown->GetSystemText(text);
    EXPECT_EQ(text, system);
    shown->GetSessionText(text);
    EXPECT_EQ(text, session);
    shown->GetUserText(text);
    EXPECT_EQ(text, std::wstring(511, L'u'));

    // The dialog shows the three parts joined again.
    Dlg again(m_graph.window);
    // The second dialog fills its field from the page, so it shows the text as cut and not as
    // typed.
    again.m_pGraphWnd = m_graph.window;
    again.OnInitDialog();
    EXPECT_EQ(again.GetCommentEdit()->toPlainText().toStdWString(),
              system + L"\u00BB" + session + L"\u00BB" + std::wstring(511, L'u'));
}

// Leaving a field changes the page in memory and the axis of the graph, while the file keeps its
// old content until OnOK().
TEST_F(ChangePage, ZUnitAndLabelReachThePageWhenTheirFieldsLoseTheFocus)
{
    const fs::path path = m_folder / "u.WZ4";
    auto page = FilePage(1, 1, L"first");
    WriteWz4(path, {page.get()});
    Open(path, L"first");

    m_dialog->GetZUnitEdit()->setText(QStringLiteral("nA/\u221AHz"));
    LoseFocus(m_dialog->GetZUnitEdit());
    std::wstring unit;
    m_dialog->GetPage()->GetZUnits(unit);
    EXPECT_EQ(unit, L"nA/\u00FBHz");
    EXPECT_EQ(m_dialog->GetEdit(Dlg::IDC_ZSCALE).GetUnit(), L"nA/\u221AHz");
    EXPECT_EQ(m_dialog->GetEdit(Dlg::IDC_ZOFFSET).GetUnit(), L"nA/\u221AHz");
    EXPECT_EQ(m_graph.Count(NDataModified::DataModeUnit), 1);
    std::wstring axisUnit;
    // The qualified name calls the version of CChartAxisLabel itself, past any override in the
    // label's own class.
    m_graph.axis->GetLabel()->CChartAxisLabel::GetUnitText(axisUnit);
    EXPECT_EQ(axisUnit, L"nA/\u221AHz") << "the Y axis shows the new unit at once";

    SetLabel(L"relabelled");
    LoseFocus(m_dialog->GetLabelEdit());
    std::wstring label;
    m_dialog->GetPage()->GetLabel(label);
    EXPECT_EQ(label, L"relabelled");
    std::wstring axisText;
    m_graph.axis->GetLabel()->GetLabelText(&axisText);
    EXPECT_EQ(axisText, L"relabelled");
    EXPECT_EQ(m_graph.Count(NDataModified::DataModeUnit), 1) << "the label announces nothing of its own";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(CFilePages(path).Labelled(L"first"), nullptr) << "nothing is saved before OK";
}

TEST_F(ChangePage, EachSpinStepOfZScaleOrOffsetRebuildsThePageCurves)
{
    // Values of 32 bits, so that the curves follow the page's Z scale and offset.
    auto page = MakeLinePage({{1, 2, 3, 4}, {-5, 6, -7, 8}}, false, 1.0F, 2.0F, 0.0F, 1);
    // No file is involved here: the page is shown straight from memory, and the dialog is set up
    // by hand instead of through Open().
    m_graph.Show(*page);
    m_graph.Layout(400, 300);
    Dlg dialog(m_graph.window);
    dialog.m_pGraphWnd = m_graph.window;
    dialog.OnInitDialog();
    CKyvPage* shown = dialog.GetPage();
    ASSERT_NE(shown, nullptr);

    struct SCase {
        int id;
        int delta;
    };
    // The cases build on each other: each starts from the scale and offset the one before left, so
    // both are read again inside the loop before the step.
    for (const SCase c : {SCase{Dlg::IDC_ZSCALE, -1}, SCase{Dlg::IDC_ZSCALE, 1}, SCase{Dlg::IDC_ZOFFSET, -1}}) {
        SCOPED_TRACE(c.id);
        CKyvEditEx& edit = dialog.GetEdit(c.id);
        const float scale = shown->GetZScale();
        const float offset = shown->GetZOffset();
        const std::vector<float> before = m_graph.Values(1);
        ASSERT_EQ(before.size(), 4u);
        const float previous = edit.GetValue();
        edit.OnSpinDeltaPosChange(c.delta);
        const float now = edit.GetValue();
        // If the value stayed the same, the formula below would hold without any rebuild, so a
        // real change is required first.
        ASSERT_NE(now, previous);
        EXPECT_FLOAT_EQ(c.id == Dlg::IDC_ZSCALE ? shown->GetZScale() : shown->GetZOffset(), now);
        const std::vector<float> after = m_graph.Values(1);
        ASSERT_EQ(after.size(), 4u);
        for (std::size_t i = 0; i < after.size(); ++i) {
            // value = stored x scale + offset, each step taken by the curve
            const float stored = (before[i] - offset) / scale;
            // stored undoes the scale and offset from before the step. For example, a point drawn
            // at 12 with scale 2 and offset 0 is stored as 6, and a scale of 3 would have to draw
            // it at 18.
            EXPECT_FLOAT_EQ(after[i], stored * shown->GetZScale() + shown->GetZOffset()) << i;
        }
        EXPECT_NE(after, before);
    }
}

TEST_F(ChangePage, FieldsShowThePageInTheirUnits)
{
    const fs::path path = m_folder / "v.WZ4";
    auto page = FilePage(1, 1, L"first");
    page->SetBias(0.5F);
    page->SetCurrent(1e-10F);
    page->SetPeriod(1e-3F);
    page->SetZOffset(3e-12F);
    page->SetSystemText(L"sys");
    page->SetUserText(L"user");
    WriteWz4(path, {page.get()});
    Open(path, L"first");

    EXPECT_EQ(m_dialog->GetLabelEdit()->text().toStdWString(), L"first");
    // The session part is empty but its separator stays, so the user text cannot be taken for
    // session text when the comment is split again.
    EXPECT_EQ(m_dialog->GetCommentEdit()->toPlainText().toStdWString(), L"sys\u00BB\u00BBuser");
    struct SCase {
        int id;
        float value;
        const wchar_t* unit;
    };
    // The Z scale of 2 comes from FilePage(), the other four values from the setters above. Scale
    // and offset both carry the page's Z unit in its shown form.
    for (const SCase c : {SCase{Dlg::IDC_ZSCALE, 2.0F, L"pA/\u221AHz"}, SCase{Dlg::IDC_ZOFFSET, 3e-12F, L"pA/\u221AHz"},
                          SCase{Dlg::IDC_BIAS, 0.5F, L"V"}, SCase{Dlg::IDC_CURRENT, 1e-10F, L"A"},
                          SCase{Dlg::IDC_PERIOD, 1e-3F, L"s"}}) {
        SCOPED_TRACE(c.id);
        CKyvEditEx& edit = m_dialog->GetEdit(c.id);
        EXPECT_FLOAT_EQ(edit.GetValue(), c.value);
        EXPECT_EQ(edit.GetUnit(), c.unit);
        float low = 0;
        float high = 0;
        edit.GetMinMaxValue(low, high);
        EXPECT_EQ(low, -1e32F);
        EXPECT_EQ(high, 1e32F);
        ASSERT_NE(edit.GetEditWindow(), nullptr);
        EXPECT_EQ(edit.GetEditWindow()->property("controlId").toInt(), c.id);
    }
    // Guards the optional that the next line dereferences. The label field has to use the font
    // that the number field created.
    ASSERT_TRUE(m_dialog->GetEdit(Dlg::IDC_ZSCALE).GetCreatedFont().has_value());
    EXPECT_EQ(m_dialog->GetLabelEdit()->font(), *m_dialog->GetEdit(Dlg::IDC_ZSCALE).GetCreatedFont());
}

// The graph window exists but was given no page. Leaving a field and pressing OK must then both
// end quietly, with no message and no announcement to the graph.
TEST_F(ChangePage, WithoutAPageNothingHappens)
{
    Dlg dialog(m_graph.window);
    dialog.m_pGraphWnd = m_graph.window;   // the group shows no page
    dialog.OnInitDialog();
    dialog.GetZUnitEdit()->setText(QStringLiteral("V"));
    LoseFocus(dialog.GetZUnitEdit());
    dialog.OnOK();
    EXPECT_EQ(dialog.GetPage(), nullptr);
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(m_graph.Count(NDataModified::DataModeUnit), 0);
}

TEST_F(ChangePage, F1OnTheZScaleOpensItsTopic)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    // The path depends on the program folder, so the scope object above has to exist before it is
    // asked for.
    const fs::path help = GetHelpFilePath(EHelpFile::Analysis);
    WriteBytes(help, "help");
    const fs::path path = m_folder / "h.WZ4";
    auto page = FilePage(1, 1, L"first");
    WriteWz4(path, {page.get()});
    Open(path, L"first");
    RecordingUrlHandler urls;

    // Help is reached in three ways: F1 in the window of a number field, F1 in a plain line edit,
    // and OnHelpInfo() with a control id. Each opens one URL, whose fragment selects the topic.
    QTest::keyClick(m_dialog->GetEdit(Dlg::IDC_ZSCALE).GetEditWindow(), Qt::Key_F1);
    QTest::keyClick(m_dialog->GetLabelEdit(), Qt::Key_F1);
    EXPECT_EQ(m_dialog->OnHelpInfo(HELPINFO_WINDOW, Dlg::IDC_PERIOD), TRUE);

    ASSERT_EQ(urls.Urls().size(), 3u);
    EXPECT_EQ(urls.Urls()[0].fragment(), "4338");
    EXPECT_EQ(urls.Urls()[1].fragment(), "4341");
    EXPECT_EQ(urls.Urls()[2].fragment(), "4348");
}

TEST_F(ChangePage, ChartMenuRunsTheDialogOnTheAxisPage)
{
    const fs::path path = m_folder / "m.WZ4";
    auto page = FilePage(1, 1, L"first");
    WriteWz4(path, {page.get()});
    Open(path, L"first");
    m_graph.Layout(400, 300);

    CMenu menu;
    menu.CreatePopupMenu();
    // (200, 150) is the middle of the 400 by 300 layout set above. The command id is then looked
    // up by the item's text, with 0 standing for not found.
    m_graph.chart->QueryContextMenu(menu, 0, 1000, POINT{200, 150});
    UINT primary = 0;
    for (const auto& item : menu.GetItems())
        if (item.text == L"Change Page")
            primary = item.subItems.at(0).nID;
    ASSERT_NE(primary, 0u);

    std::wstring shownLabel;
    m_dialogs.Answer(IDCANCEL);
    // The chart creates this dialog itself, so its label is copied out here, while the dialog
    // exists.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* change = dynamic_cast<Dlg*>(&dialog);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->m_nAxis, 1);
        shownLabel = change->GetLabelEdit()->text().toStdWString();
    });
    EXPECT_EQ(m_graph.chart->HandleContextCommands(primary), 1);
    EXPECT_EQ(shownLabel, L"first");
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
}

}  // namespace change_page_dlg_test
