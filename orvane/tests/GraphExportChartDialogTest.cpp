/*
 * Tests the chart export dialog at three levels. The static functions are checked against tables
 * of formats, filters and proposed names. Next the dialog is built on a graph window without being
 * run, and its controls are read or clicked by id. The last test goes the whole way: the window's
 * one-argument ExportImageToFormat opens the dialog, a callback fills it in, a queued answer
 * closes it, and the choice comes back to the window as a virtual call that is noted. That route
 * also writes the output preferences, which all tests in the process share, so they are saved and
 * put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>

#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/pagegraph/GraphExportChartDialog.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace {

using kyv_page_graph_fixture::SPageGraph;

// A graph window that notes the exports asked of it instead of writing them.
class CRecordingGraphWnd : public CKyvGraphWnd {
public:
    using CKyvGraphWnd::ExportImageToFormat;

    // Holds the arguments of one listing export just as they arrived, so they can be checked after
    // the dialog is gone.
    struct SAscii {
        std::wstring path;
        BOOL allPanes;
        BOOL primary;
        BOOL secondary;
        int raw;
    };
    struct SImage {
        std::wstring path;
        int format;
        // The chart's index, 0 for the first, or -1 when the picture takes in all panes.
        int chart;
    };

    // Returns TRUE so that the caller goes on as after a written listing, though no file is made.
    BOOL ExportToAscii(const std::wstring& path, BOOL allPanes, BOOL primary, BOOL secondary, int raw) override
    {
        m_ascii.push_back({path, allPanes, primary, secondary, raw});
        return TRUE;
    }
    // Declaring this overload hides the base's one-argument ExportImageToFormat, which the tests
    // call to open the dialog; the using declaration above brings it back into view.
    int ExportImageToFormat(const std::wstring& path, int format, int chart) override
    {
        m_images.push_back({path, format, chart});
        return 1;
    }

    // Entries add up in call order and are not cleared between steps, so the sizes checked later
    // count every export of the test so far.
    std::vector<SAscii> m_ascii;
    std::vector<SImage> m_images;
};

// A missing control counts as disabled, so a true result also proves that the control exists.
bool Enabled(const CGraphExportChartDialog& dialog, int id)
{
    const QWidget* control = dialog.GetDlgItem(id);
    return control != nullptr && control->isEnabled();
}

bool Checked(const CGraphExportChartDialog& dialog, int id)
{
    // The cast to QAbstractButton serves check boxes and radio buttons alike, and gives null for a
    // null or differently typed control.
    const auto* button = qobject_cast<const QAbstractButton*>(dialog.GetDlgItem(id));
    return button != nullptr && button->isChecked();
}

// Keeps the output preferences of the other tests as they were.
class COutputGuard {
public:
    // The record is copied here and written back in the destructor, which also runs when a failed
    // ASSERT leaves the test early. Create the guard before the first change to the preferences.
    COutputGuard() { CAppPrefPersistence::GetInstance().GetOutput(m_saved); }
    ~COutputGuard() { CAppPrefPersistence::GetInstance().SetOutput(m_saved); }
    // A copy would write the saved record back a second time, at the end of its own life.
    COutputGuard(const COutputGuard&) = delete;
    COutputGuard& operator=(const COutputGuard&) = delete;

private:
    SOutput m_saved;
};

}  // namespace

TEST(GraphExportChartDialog, MapsFormatsAndFilters)
{
    struct Case {
        int format;
        const wchar_t* extension;
        int filter;
    };
    // Formats 3 and 4 share the EPS filter, so from there on the filter number trails the format
    // by one: format 5 has filter 4. Format 9 is a gap, which makes format 10 trail by two with
    // filter 8. Filter 11 stands for a format without an entry.
    const Case cases[] = {
        {1, L".raw", 1}, {2, L".pcx", 2}, {3, L".eps", 3}, {4, L".eps", 3}, {5, L".bmp", 4},
        {6, L".tif", 5}, {7, L".png", 6}, {8, L".jpg", 7}, {10, L".txt", 8},
        {0, L"", 11},    {9, L"", 11},    {11, L"", 11},   {-1, L"", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(CGraphExportChartDialog::GetFormatExtension(c.format), c.extension);
        EXPECT_EQ(CGraphExportChartDialog::GetFilterIndex(c.format), c.filter);
        // ValidFormat hands a known format back unchanged and turns the rest into 0, so the
        // expected value follows from the filter column: 10 stays 10, while 9 and -1 become 0.
        EXPECT_EQ(CGraphExportChartDialog::ValidFormat(c.format), c.filter == 11 ? 0 : c.format);
    }
    // The EPS filter chooses colour EPS; a filter outside the table keeps the format.
    const int chosen[][3] = {{1, 7, 1}, {3, 7, 4}, {4, 7, 5}, {8, 7, 10}, {9, 7, 7}, {11, 6, 6}, {0, 3, 3}};
    // A row holds the filter, the format before the choice and the format after it: {4, 7, 5}
    // turns 7 into 5, while {9, 7, 7} finds no entry and stays at 7.
    for (const auto& c : chosen)
        EXPECT_EQ(CGraphExportChartDialog::GetFormatFromFilter(c[0], c[1]), c[2]) << "filter " << c[0];
}

TEST(GraphExportChartDialog, ProposesASafeNameFromTheFileOrTheCaption)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* caption;
        int format;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"", 7, L"Generated Graph.png"},
        {L"/data/scans/scan01.wz4", L"ignored", 7, L"scan01.png"},
        {L"C:\\data\\scan01.wz4", L"", 10, L"scan01.txt"},
        {L"", L"scan:1*", 7, L"scan1.png"},
        {L"", L"..\\..\\etc/passwd", 6, L"passwd.tif"},
        {L"", L"a<b>c|d?\"e", 5, L"abcde.bmp"},
        {L"", L"???", 7, L"Image.png"},
        {L"", L"page.", 7, L"page.png"},
        {L"", L".", 7, L"Image.png"},
        {L"", L"", 0, L"Generated Graph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format);
        EXPECT_EQ(CGraphExportChartDialog::DefaultFileName(c.file, c.caption, c.format), c.expected);
    }
}

TEST(GraphExportChartDialog, TakesTheFramesCaptionAndAFormatOnlyFromTheTable)
{
    QMdiArea area;
    auto* graph = new CKyvGraphWnd;
    // addSubWindow puts the graph under the area, which deletes it in the end. The dialogs are
    // declared later, so they are gone before the graph they point to.
    QMdiSubWindow* frame = area.addSubWindow(graph);
    frame->setWindowTitle("scan:1*");

    // The constructor alone fills in the name and the format; OnInitDialog is not needed for these
    // checks.
    CGraphExportChartDialog png(graph, 7);
    EXPECT_EQ(png.GetFileNameEdit()->text(), QString("scan1.png"));
    EXPECT_EQ(png.GetFormat(), 7);

    // Format 9 has no place in the table: nothing is proposed as a type, and OK refuses it.
    RecordingDialogs dialogs;
    CGraphExportChartDialog none(graph, 9);
    EXPECT_EQ(none.GetFormat(), 0);
    EXPECT_EQ(none.GetFilterIndex(), CGraphExportChartDialog::kNoFilter);
    EXPECT_TRUE(none.selectedNameFilter().startsWith("All Files"));
    EXPECT_FALSE(none.OnFileNameOK());
    // Has to be an ASSERT, since the next lines read element 0.
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_FALSE(dialogs.Calls()[0].text.empty());
}

TEST(GraphExportChartDialog, WithoutASelectedChartExportsAllPanes)
{
    SPageGraph graph;
    graph.Layout(400, 300);
    CGraphExportChartDialog dialog(graph.window, 10);
    // Called by hand because the dialog is not run here; the control states below are read after
    // it.
    dialog.OnInitDialog();
    EXPECT_FALSE(Enabled(dialog, CGraphExportChartDialog::kSelectedPaneRadio));
    EXPECT_TRUE(Checked(dialog, CGraphExportChartDialog::kAllPanesRadio));
    EXPECT_EQ(dialog.GetPaneChoice(), 0);
    // The axis checks belong to a single pane, so they are greyed while all panes are chosen, even
    // though format 10 is the listing and its other options are open.
    EXPECT_FALSE(Enabled(dialog, CGraphExportChartDialog::kPrimaryAxisCheck));
    EXPECT_TRUE(Enabled(dialog, CGraphExportChartDialog::kDelimiterCombo));
    EXPECT_TRUE(Enabled(dialog, CGraphExportChartDialog::kPageValuesCheck));
    const auto* delimiters = qobject_cast<QComboBox*>(dialog.GetDlgItem(CGraphExportChartDialog::kDelimiterCombo));
    ASSERT_NE(delimiters, nullptr);
    // The order matters as well as the texts, because the index in this list is what the
    // preferences keep as the separator.
    ASSERT_EQ(delimiters->count(), 4);
    EXPECT_EQ(delimiters->itemText(0), QString("TAB"));
    EXPECT_EQ(delimiters->itemText(1), QString("Comma"));
    EXPECT_EQ(delimiters->itemText(2), QString("Space"));
    EXPECT_EQ(delimiters->itemText(3), QString("#"));
}

TEST(GraphExportChartDialog, TheSelectedChartsAxesSetWhatTheListingOffers)
{
    SPageGraph graph;
    graph.Layout(400, 300);
    // The selection must stand before the dialog is set up; without it the same graph gives a
    // greyed Selected Pane button, as in the test above.
    graph.window->SelectChart(0);
    ASSERT_EQ(graph.window->GetSelectedChartIndex(), 0);
    CGraphExportChartDialog dialog(graph.window, 10);
    dialog.OnInitDialog();
    EXPECT_TRUE(Enabled(dialog, CGraphExportChartDialog::kSelectedPaneRadio));
    EXPECT_TRUE(Checked(dialog, CGraphExportChartDialog::kSelectedPaneRadio));
    // The chart has a primary axis only.
    EXPECT_TRUE(Checked(dialog, CGraphExportChartDialog::kPrimaryAxisCheck));
    EXPECT_FALSE(Checked(dialog, CGraphExportChartDialog::kSecondaryAxisCheck));
    EXPECT_TRUE(Enabled(dialog, CGraphExportChartDialog::kPrimaryAxisCheck));
    EXPECT_FALSE(Enabled(dialog, CGraphExportChartDialog::kSecondaryAxisCheck));

    // The last axis checked cannot be cleared.
    auto* primary = static_cast<QCheckBox*>(dialog.GetDlgItem(CGraphExportChartDialog::kPrimaryAxisCheck));
    // With the secondary axis unchecked, this is the last box left, so the click must leave it
    // checked.
    primary->click();
    EXPECT_TRUE(primary->isChecked());

    // All panes takes the axis checks away; so does a picture format, with the listing's options.
    static_cast<QRadioButton*>(dialog.GetDlgItem(CGraphExportChartDialog::kAllPanesRadio))->click();
    EXPECT_FALSE(Enabled(dialog, CGraphExportChartDialog::kPrimaryAxisCheck));
    static_cast<QRadioButton*>(dialog.GetDlgItem(CGraphExportChartDialog::kSelectedPaneRadio))->click();
    EXPECT_TRUE(Enabled(dialog, CGraphExportChartDialog::kPrimaryAxisCheck));
    // The argument is a filter number, not a format: filter 6 is PNG, which is format 7.
    dialog.OnFileTypeChange(6);
    EXPECT_EQ(dialog.GetFormat(), 7);
    for (const int id : {CGraphExportChartDialog::kPrimaryAxisCheck, CGraphExportChartDialog::kDelimiterCombo,
                         CGraphExportChartDialog::kDataOnlyCheck, CGraphExportChartDialog::kColumnHeaderCheck,
                         CGraphExportChartDialog::kPageValuesCheck})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
}

TEST(GraphExportChartDialog, AChangeOfTypeRewritesTheExtension)
{
    SPageGraph graph;
    graph.window->SetFileName(L"/data/curves.wz4");
    CGraphExportChartDialog dialog(graph.window, 7);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.GetFileNameEdit()->text(), QString("curves.png"));
    struct Step {
        int filter;
        int format;
        const char* name;
    };
    // The steps build on each other. Filter 3 turns TIFF into colour EPS, format 4; filter 9 has
    // no entry, so both the format and the name stay from the step before; filter 8 then gives the
    // listing, format 10.
    const Step steps[] = {{5, 6, "curves.tif"}, {3, 4, "curves.eps"}, {9, 4, "curves.eps"}, {8, 10, "curves.txt"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.filter);
        dialog.OnFileTypeChange(step.filter);
        EXPECT_EQ(dialog.GetFormat(), step.format);
        EXPECT_EQ(dialog.GetFileNameEdit()->text(), QString(step.name));
    }
}

TEST(GraphExportChartDialog, OkStoresTheListingChoicesAndExportsWhatWasChosen)
{
    // Declared first so that it is destroyed last, after everything in the test that could still
    // touch the preferences.
    COutputGuard guard;
    lumo_test::TestFolder folder("lumo-chart-export");
    auto* window = new CRecordingGraphWnd;
    SPageGraph graph(window);
    graph.Layout(400, 300);
    RecordingDialogs dialogs;

    // ASCII of all panes: the listing options go into the output record.
    dialogs.OnDialog([&](QDialog& shown) {
        // A cast to a reference throws on a dialog of another type, so a wrong dialog cannot pass
        // unnoticed.
        auto& dialog = dynamic_cast<CGraphExportChartDialog&>(shown);
        static_cast<QComboBox*>(dialog.GetDlgItem(CGraphExportChartDialog::kDelimiterCombo))->setCurrentIndex(2);
        static_cast<QCheckBox*>(dialog.GetDlgItem(CGraphExportChartDialog::kDataOnlyCheck))->setChecked(true);
        static_cast<QCheckBox*>(dialog.GetDlgItem(CGraphExportChartDialog::kPageValuesCheck))->click();
        // The name is given a foreign extension on purpose: the export must arrive as listing.txt,
        // the extension of format 10.
        dialog.selectFile(QString::fromStdString((folder / "listing.dat").string()));
    });
    // The answer is queued before the call because the dialog opens and closes inside
    // ExportImageToFormat.
    dialogs.Answer(IDOK);
    window->ExportImageToFormat(10);
    ASSERT_EQ(window->m_ascii.size(), 1U);
    EXPECT_EQ(window->m_ascii[0].path, (folder / "listing.txt").wstring());
    EXPECT_EQ(window->m_ascii[0].allPanes, TRUE);
    EXPECT_EQ(window->m_ascii[0].primary, TRUE);
    EXPECT_EQ(window->m_ascii[0].secondary, FALSE);
    EXPECT_NE(window->m_ascii[0].raw, 0);
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    // Index 2 is the Space entry picked in the callback.
    EXPECT_EQ(output.GetSeparatorIndex(), 2U);
    EXPECT_EQ(output.GetHeaderSuppression(), 1U);

    // A picture of all panes, then of the selected pane.
    dialogs.OnDialog([&](QDialog& shown) {
        // This callback serves both pictures. The second is exported as format 6, so the same
        // graph.png must come back as graph.tif.
        dynamic_cast<CGraphExportChartDialog&>(shown).selectFile(QString::fromStdString((folder / "graph.png").string()));
    });
    dialogs.Answer(IDOK);
    window->ExportImageToFormat(7);
    // A selected chart makes the dialog start on Selected Pane, so no radio button has to be
    // clicked to get chart 0 instead of -1.
    window->SelectChart(0);
    dialogs.Answer(IDOK);
    window->ExportImageToFormat(6);
    ASSERT_EQ(window->m_images.size(), 2U);
    EXPECT_EQ(window->m_images[0].path, (folder / "graph.png").wstring());
    EXPECT_EQ(window->m_images[0].format, 7);
    EXPECT_EQ(window->m_images[0].chart, -1);
    EXPECT_EQ(window->m_images[1].path, (folder / "graph.tif").wstring());
    EXPECT_EQ(window->m_images[1].format, 6);
    EXPECT_EQ(window->m_images[1].chart, 0);

    // Cancel exports nothing; a format outside the table shows an error and exports nothing.
    dialogs.Answer(IDCANCEL);
    window->ExportImageToFormat(7);
    dialogs.Answer(IDOK);
    window->ExportImageToFormat(9);
    // The counts still stand at the two pictures and one listing from before.
    EXPECT_EQ(window->m_images.size(), 2U);
    EXPECT_EQ(window->m_ascii.size(), 1U);
    EXPECT_EQ(dialogs.Calls().back().kind, RecordingDialogs::EKind::MessageBox);
}
