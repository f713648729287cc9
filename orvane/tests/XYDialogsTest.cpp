/*
 * Exercises the axis scale, line format and default curve dialogs by calling their handlers and
 * clicking their controls directly. A test fills a record, hands it to the dialog and then calls
 * OnInitDialog, which puts the values into the controls; after OK or a page change the stored
 * values are read back through the getters or from the fake owner's callback. The dialogs show
 * their items in pages of four rows. Dialogs opened from within another one are answered by
 * RecordingDialogs, whose answer and callback must be set before the click. The default curve
 * attributes and the processing preferences are shared by the whole process, so tests that change
 * them hold a SharedStateGuard.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/chart/DefCurveAttrib.h"
#include "orvane/chart/XYGraphDialogOwner.h"
#include "orvane/chart/XYLineFormatDlg.h"
#include "orvane/chart/XYPlotFormatDlg.h"
#include "orvane/chart/XYScale.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/NumEditWindow.h"
#include "orvane/controls/OldNumEdits.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"

namespace xy_dialogs_test {

// The cast gives null when the id belongs to a control of another type, so callers that
// dereference the result depend on the id naming a T.
template <class T, class Dialog>
T* Control(const Dialog& dialog, int id)
{
    return dynamic_cast<T*>(dialog.GetControl(id));
}

// Counts the dialog's notifications. onScale runs inside the scale callback, after the count is
// raised, so a test can read the dialog at the moment its owner is told.
struct FakeOwner : IXYGraphDialogOwner {
    void ApplyXYScaleSettings() override
    {
        ++nScale;
        if (onScale)
            onScale();
    }
    void ApplyXYFormatLineSettings() override { ++nLine; }

    int nScale = 0;
    int nLine = 0;
    std::function<void()> onScale;
};

// n plots named "P1" .. with ranges (i, 10 + i) in volts, automatic off.
std::vector<tagYScale> YScales(int n)
{
    std::vector<tagYScale> plots(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        plots[static_cast<size_t>(i)].SetName(L"P" + std::to_wstring(i + 1));
        plots[static_cast<size_t>(i)].SetUnit(L"V");
        plots[static_cast<size_t>(i)].dYMin = i;
        plots[static_cast<size_t>(i)].dYMax = 10 + i;
        plots[static_cast<size_t>(i)].bYAuto = FALSE;
    }
    return plots;
}

// The record points into the caller's vector, so plots must outlive its use and must not be
// resized meanwhile. The X values go in as given, without sorting: 5 and 2 stay A = 5 and B = 2.
tagXYScale ScaleRecord(std::vector<tagYScale>& plots, double a, double b)
{
    tagXYScale scale;
    scale.dXValueA = a;
    scale.dXValueB = b;
    scale.bXAuto = FALSE;
    scale.strXUnit = L"s";
    scale.pYScale = plots.data();
    scale.nCount = static_cast<int>(plots.size());
    return scale;
}

// The plots of a line-format record with their line arrays.
struct SPlots {
    // Builds one plot for each entry of lineCounts. For {1, 3} the first plot has one line with
    // value 1 and the second has three lines, each with value 2, so a value tells which plot it
    // came from.
    explicit SPlots(std::vector<int> lineCounts)
    {
        // The outer vectors get their full size before the loop stores pointers into them; growing
        // them later could move the plot records that format points to. A copied SPlots would
        // still point into the original's arrays, so tests build each one in place.
        attributes.resize(lineCounts.size());
        values.resize(lineCounts.size());
        plots.resize(lineCounts.size());
        for (size_t i = 0; i < lineCounts.size(); ++i) {
            attributes[i].resize(static_cast<size_t>(lineCounts[i]));
            values[i].assign(static_cast<size_t>(lineCounts[i]), static_cast<int>(i) + 1);
            plots[i].SetName(L"Plot " + std::to_wstring(i + 1));
            // The two processing fields start with different values, so a test can tell which of
            // them the dialog wrote.
            plots[i].nProcKind0 = 4;
            plots[i].nProcOther = 2;
            plots[i].nLineCount = lineCounts[i];
            plots[i].pCurveAttrib = attributes[i].data();
            plots[i].pLineValue = values[i].data();
        }
        format.nNumber = 3;
        format.nCount = static_cast<int>(plots.size());
        format.pPlots = plots.data();
    }

    std::vector<std::vector<tagCurveAttrib>> attributes;
    std::vector<std::vector<int>> values;
    std::vector<tagXYPlotFormat> plots;
    tagCommonXYLineFormat format;
};

// Setting the text alone does not tell the edit about it; ChangeValue makes it take the text in,
// including any veto by the dialog. Tests that need raw text left in the window call setText
// without this helper.
void Type(CKyvEdit& edit, const QString& text)
{
    edit.GetEditWindow()->setText(text);
    edit.ChangeValue(2);
}

// A missing control counts as disabled. Qt also reports a widget as disabled while its parent is
// disabled.
bool Enabled(const QWidget* widget)
{
    return widget != nullptr && widget->isEnabled();
}

// Keeps the library's shared settings of one test from the next.
struct SharedStateGuard {
    // Copies the defaults by value, so later edits of the global list cannot reach the saved ones.
    // Declare the guard ahead of the objects that use the shared state, so that it is destroyed
    // after them.
    SharedStateGuard() : defaults(COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib) {}
    ~SharedStateGuard()
    {
        COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib = defaults;
        // The processing preferences are reset to their defaults, not put back to what they were
        // when the guard was made.
        fotrix::CImageProcessPreference::ResetProcessData();
    }
    tagCurveAttribList defaults;
};

}  // namespace xy_dialogs_test

using namespace xy_dialogs_test;

// Nine items in pages of four give the pages 1-4, 5-8 and 9. The same walk runs over all three
// dialogs, since they are expected to page alike.
TEST(XYDialogs, NinePlotsPageFourFourOneWithOnlyTheFirstRowOnTheLastPage)
{
    std::vector<tagYScale> yPlots = YScales(9);
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(yPlots, 0, 1));
    scale.OnInitDialog();
    SPlots linePlots({1, 1, 1, 1, 1, 1, 1, 1, 1});
    CXYLineFormatDlg lines;
    lines.SetCommonXYLineFormat(linePlots.format);
    lines.OnInitDialog();
    CDefCurveAttrib defaults;
    defaults.SetLineCount(9);
    defaults.OnInitDialog();

    // Adapters that hide the dialogs' different ids and control types from the walk below. Their
    // callables capture the dialogs by reference, so the table must not outlive them.
    struct SDialog {
        const char* name;
        std::function<void(UINT)> scroll;
        std::function<int()> page;
        std::function<const QWidget*(int row)> rowControl;
        std::function<QString(int row)> rowText;
    };
    const SDialog dialogs[] = {
        {"scale", [&](UINT code) { scale.OnVScroll(code, 0, Control<QScrollBar>(scale, CXYScale::kScrollBarId)); },
         [&] { return scale.GetPages().nCurPage; },
         [&](int row) { return scale.GetControl(CXYScale::kYAutoIds[row]); },
         [&](int row) { return Control<QLabel>(scale, CXYScale::kNameIds[row])->text(); }},
        {"line format",
         [&](UINT code) { lines.OnVScroll(code, 0, Control<QScrollBar>(lines, CXYLineFormatDlg::kScrollBarId)); },
         [&] { return lines.GetPages().nCurPage; },
         [&](int row) { return lines.GetControl(CXYLineFormatDlg::kPlotButtonIds[row]); },
         [&](int row) { return Control<QPushButton>(lines, CXYLineFormatDlg::kPlotButtonIds[row])->text(); }},
        {"defaults",
         [&](UINT code) { defaults.OnVScroll(code, 0, Control<QScrollBar>(defaults, CDefCurveAttrib::kScrollBarId)); },
         [&] { return defaults.GetPages().nCurPage; },
         [&](int row) { return defaults.GetControl(CDefCurveAttrib::kStyleIds[row]); },
         [&](int row) { return Control<QLabel>(defaults, CDefCurveAttrib::kNumberIds[row])->text(); }},
    };
    // Compared with endsWith because the row texts differ in front of the number: the fifth item
    // reads \"P5\" in the scale dialog, \"Plot 5\" in the line format and a bare number in the
    // defaults.
    const QString firstOnPage[] = {"1", "5", "9"};
    for (const SDialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(d.page(), page);
            EXPECT_TRUE(d.rowText(0).endsWith(firstOnPage[page]));
            // Pages 0 and 1 fill all four rows. Page 2 holds only the ninth item, so rows 1 to 3
            // must be off there.
            for (int row = 1; row < 4; ++row)
                EXPECT_EQ(Enabled(d.rowControl(row)), page < 2) << row;
            // Also sent on the last page, where it must be ignored; the check after the loop still
            // expects page 2.
            d.scroll(SB_PAGEDOWN);
        }
        EXPECT_EQ(d.page(), 2);   // no page beyond the last
        EXPECT_TRUE(Enabled(d.rowControl(0)));
        // The two thumb codes ask for no step, so the page must stay where it is.
        d.scroll(SB_THUMBTRACK);
        d.scroll(SB_THUMBPOSITION);
        EXPECT_EQ(d.page(), 2);
        d.scroll(SB_LINEUP);
        EXPECT_EQ(d.page(), 1);
        // From page 1 the first SB_TOP reaches page 0 and the second finds nothing above it.
        d.scroll(SB_TOP);
        d.scroll(SB_TOP);
        EXPECT_EQ(d.page(), 0);   // one page at a time, never above the first
        EXPECT_TRUE(Enabled(d.rowControl(3)));
    }
    // Another dialog's scroll bar leaves the pages alone.
    QScrollBar stranger;
    scale.OnVScroll(SB_PAGEDOWN, 0, &stranger);
    EXPECT_EQ(scale.GetPages().nCurPage, 0);
}

TEST(XYDialogs, TheScrollBarPagesAndIsDisabledBelowFourItems)
{
    for (const int plots : {3, 4, 9}) {
        SCOPED_TRACE(plots);
        std::vector<tagYScale> y = YScales(plots);
        CXYScale scale;
        scale.SetXYScaleDlgInfo(ScaleRecord(y, 0, 1));
        scale.OnInitDialog();
        auto* bar = Control<QScrollBar>(scale, CXYScale::kScrollBarId);
        EXPECT_EQ(bar->isEnabled(), plots >= 4);
        // The maximum is the index of the last page, with the division rounded up: 3 and 4 plots
        // give 0, and 9 plots give 12 / 4 - 1 = 2. With four plots the bar is therefore enabled
        // although there is only one page.
        EXPECT_EQ(bar->maximum(), (plots + 3) / 4 - 1);
        // triggerAction goes through the bar's own signal instead of calling OnVScroll, which also
        // checks that the bar is connected to the dialog.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(scale.GetPages().nCurPage, plots > 4 ? 1 : 0);
        EXPECT_EQ(bar->value(), scale.GetPages().nCurPage);
        // A slider move without a new position must leave the bar's value and the page in
        // agreement.
        bar->triggerAction(QAbstractSlider::SliderMove);
        EXPECT_EQ(bar->value(), scale.GetPages().nCurPage);
    }
    // Fewer items later: the current page becomes the last one there is.
    std::vector<tagYScale> nine = YScales(9);
    std::vector<tagYScale> five = YScales(5);
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(nine, 0, 1));
    scale.OnInitDialog();
    // SB_BOTTOM moves a single page like the other codes, so reaching page 2 from page 0 takes two
    // calls.
    scale.OnVScroll(SB_BOTTOM, 0, Control<QScrollBar>(scale, CXYScale::kScrollBarId));
    scale.OnVScroll(SB_BOTTOM, 0, Control<QScrollBar>(scale, CXYScale::kScrollBarId));
    ASSERT_EQ(scale.GetPages().nCurPage, 2);
    // Five plots end at page (5 + 3) / 4 - 1 = 1, so page 2 no longer exists and the dialog must
    // fall back to page 1.
    scale.SetXYScaleDlgInfo(ScaleRecord(five, 0, 1));
    EXPECT_EQ(scale.GetPages().nCurPage, 1);
    EXPECT_EQ(Control<QScrollBar>(scale, CXYScale::kScrollBarId)->maximum(), 1);
}

TEST(XYScale, ShowsTheSmallerXValueAsMinimumAndKeepsThePlacesAfterOk)
{
    RecordingDialogs dialogs;
    std::vector<tagYScale> plots = YScales(2);
    FakeOwner owner;
    CXYScale scale;
    tagXYScale read;
    std::vector<tagYScale> readPlots(2);
    // The receiver supplies the plot array, and nCount tells the dialog how many records fit into
    // it.
    read.pYScale = readPlots.data();
    read.nCount = 2;
    // Reads the dialog from within the owner's callback, so the checks after OK also prove that
    // the new values are stored before the owner is told.
    owner.onScale = [&] { scale.GetXYScaleDlgInfo(&read); };
    scale.SetOwner(&owner);
    // A is the larger value here, so the minimum edit shows B and the maximum edit shows A. After
    // OK each value must return to its own field instead of being sorted.
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, 5, 2));
    scale.OnInitDialog();

    EXPECT_DOUBLE_EQ(scale.GetEdit(CXYScale::kXMinId).GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(scale.GetEdit(CXYScale::kXMaxId).GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(scale.GetEdit(CXYScale::kYMaxIds[1]).GetValue(), 11.0);

    Control<QPushButton>(scale, IDOK)->click();
    EXPECT_EQ(owner.nScale, 1);
    EXPECT_DOUBLE_EQ(read.dXValueA, 5.0);
    EXPECT_DOUBLE_EQ(read.dXValueB, 2.0);
    EXPECT_EQ(read.bXAuto, FALSE);
    EXPECT_EQ(read.nCount, 2);
    EXPECT_EQ(readPlots[1].GetName(), L"P2");
    EXPECT_DOUBLE_EQ(readPlots[1].dYMin, 1.0);
    EXPECT_DOUBLE_EQ(readPlots[1].dYMax, 11.0);

    // An edited minimum goes back to the place it was shown from.
    Type(scale.GetEdit(CXYScale::kXMinId), "3");
    // Only P1's maximum and P2's automatic flag change here, so the checks below cover an edit and
    // a check box in different rows.
    Type(scale.GetEdit(CXYScale::kYMaxIds[0]), "7");
    Control<QCheckBox>(scale, CXYScale::kYAutoIds[1])->click();
    scale.OnOk();
    EXPECT_EQ(owner.nScale, 2);
    EXPECT_DOUBLE_EQ(read.dXValueA, 5.0);
    EXPECT_DOUBLE_EQ(read.dXValueB, 3.0);
    EXPECT_DOUBLE_EQ(readPlots[0].dYMax, 7.0);
    EXPECT_EQ(readPlots[1].bYAuto, TRUE);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(scale.result(), 0);   // modeless: OK never ends it

    // Cancel reads nothing back.
    Type(scale.GetEdit(CXYScale::kXMinId), "4");
    Control<QPushButton>(scale, IDCANCEL)->click();
    // Reading after Cancel still gives the 3 stored by the last OK, not the 4 typed since.
    scale.GetXYScaleDlgInfo(&read);
    EXPECT_DOUBLE_EQ(read.dXValueB, 3.0);
    EXPECT_EQ(owner.nScale, 2);
}

TEST(XYScale, AValueTypedOnTheWrongSideOfItsPartnerIsVetoedAndTheOldOneReturns)
{
    // Each case types a value that would leave the minimum not below the maximum, and then one
    // that fits. For the first, 1 typed as the X maximum fails against the minimum 2 and 5
    // returns; 6 is then accepted.
    struct SCase {
        int edit;
        const char* typed;
        double restored;
        double accepted;   // typed on the right side instead
    };
    // X range 2 .. 5; row r ranges r .. 10 + r.
    const SCase cases[] = {
        {CXYScale::kXMaxId, "1", 5.0, 6.0},
        {CXYScale::kXMaxId, "2", 5.0, 3.0},   // equal is not greater
        {CXYScale::kXMinId, "8", 2.0, 4.0},
        {CXYScale::kYMaxIds[0], "-1", 10.0, 20.0},
        {CXYScale::kYMinIds[0], "12", 0.0, 5.0},
        {CXYScale::kYMaxIds[1], "0", 11.0, 15.0},
        {CXYScale::kYMinIds[1], "11", 1.0, 2.0},
        {CXYScale::kYMaxIds[2], "1", 12.0, 13.0},
        {CXYScale::kYMinIds[2], "20", 2.0, 3.0},
        {CXYScale::kYMaxIds[3], "3", 13.0, 14.0},
        {CXYScale::kYMinIds[3], "14", 3.0, 12.0},
    };
    // Every case gets a new dialog, so its partner value is the one from the record and not one
    // accepted in an earlier case.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.edit);
        RecordingDialogs dialogs;
        std::vector<tagYScale> plots = YScales(4);
        CXYScale scale;
        scale.SetXYScaleDlgInfo(ScaleRecord(plots, 2, 5));
        scale.OnInitDialog();
        CKyvEdit& edit = scale.GetEdit(c.edit);

        Type(edit, c.typed);
        EXPECT_DOUBLE_EQ(edit.GetValue(), c.restored);
        // The remembered previous value has to follow the shown one: the old number after a veto,
        // the new one after it is accepted.
        EXPECT_DOUBLE_EQ(edit.GetPrevValue(), c.restored);

        Type(edit, QString::number(c.accepted));
        EXPECT_DOUBLE_EQ(edit.GetValue(), c.accepted);
        EXPECT_DOUBLE_EQ(edit.GetPrevValue(), c.accepted);
    }
}

TEST(XYScale, GraphKindFourTurnsANegativeXValueAIntoZeroAndCallsNoOwner)
{
    std::vector<tagYScale> plots = YScales(1);
    FakeOwner owner;
    CXYScale scale;
    scale.SetOwner(&owner);
    // The graph kind is set before the record and the start, as the two flags are already expected
    // to be off right after OnInitDialog.
    scale.SetGraphKind(4);
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, -3, 8));
    scale.OnInitDialog();
    EXPECT_FALSE(Enabled(scale.GetControl(CXYScale::kFlag1Id)));
    EXPECT_FALSE(Enabled(scale.GetControl(CXYScale::kFlag2Id)));

    // OK still stores the values for this kind: A goes from -3 to 0, B stays 8 and the minimum
    // edit shows 0. Only the call to the owner is left out.
    scale.OnOk();
    tagXYScale read;
    scale.GetXYScaleDlgInfo(&read);
    EXPECT_DOUBLE_EQ(read.dXValueA, 0.0);
    EXPECT_DOUBLE_EQ(read.dXValueB, 8.0);
    EXPECT_DOUBLE_EQ(scale.GetEdit(CXYScale::kXMinId).GetValue(), 0.0);
    EXPECT_EQ(owner.nScale, 0);
}

TEST(XYScale, AutomaticChecksGovernTheirEdits)
{
    std::vector<tagYScale> plots = YScales(2);
    // One automatic plot and one that is not, so the table covers a click in both directions: P1's
    // edits go off and P2's go on.
    plots[1].bYAuto = TRUE;
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, 0, 1));
    scale.OnInitDialog();
    // Asks the window inside the edit, since that is the widget that takes the typing.
    const auto editEnabled = [&](int id) { return Enabled(scale.GetEdit(id).GetEditWindow()); };
    EXPECT_TRUE(Enabled(scale.GetControl(CXYScale::kFlag1Id)));

    struct SCase {
        int check;
        int min;
        int max;
        bool enabledBefore;
    };
    const SCase cases[] = {
        {CXYScale::kXAutoId, CXYScale::kXMinId, CXYScale::kXMaxId, true},
        {CXYScale::kYAutoIds[0], CXYScale::kYMinIds[0], CXYScale::kYMaxIds[0], true},
        {CXYScale::kYAutoIds[1], CXYScale::kYMinIds[1], CXYScale::kYMaxIds[1], false},
    };
    // Both edits of a pair must follow their check box together, and a click must reverse the
    // state they started in.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.check);
        EXPECT_EQ(editEnabled(c.min), c.enabledBefore);
        EXPECT_EQ(editEnabled(c.max), c.enabledBefore);
        Control<QCheckBox>(scale, c.check)->click();
        EXPECT_EQ(editEnabled(c.min), !c.enabledBefore);
        EXPECT_EQ(editEnabled(c.max), !c.enabledBefore);
    }
    // Rows without a plot stay off whatever their check says.
    EXPECT_FALSE(editEnabled(CXYScale::kYMinIds[2]));
    EXPECT_FALSE(Enabled(scale.GetControl(CXYScale::kYAutoIds[3])));
}

TEST(XYScale, AnUnreadableEditKeepsThePageAndOkDoesNothing)
{
    // Six plots make two pages, so there is a page that the unreadable edit can keep the dialog
    // from reaching.
    std::vector<tagYScale> plots = YScales(6);
    FakeOwner owner;
    CXYScale scale;
    scale.SetOwner(&owner);
    // A result of 0 means that the controls were not taken over, here because no record has been
    // set.
    EXPECT_EQ(scale.UpdateDlgInfo(), 0);   // no items yet
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, 0, 1));
    scale.OnInitDialog();
    auto* bar = Control<QScrollBar>(scale, CXYScale::kScrollBarId);

    // Values of a page are read back before it is left.
    Type(scale.GetEdit(CXYScale::kYMaxIds[0]), "30");
    // Going down and back refills the row from the stored record, so the 30 survives only if
    // leaving the page saved it.
    scale.OnVScroll(SB_PAGEDOWN, 0, bar);
    scale.OnVScroll(SB_PAGEUP, 0, bar);
    EXPECT_DOUBLE_EQ(scale.GetEdit(CXYScale::kYMaxIds[0]).GetValue(), 30.0);

    // Set without ChangeValue, so the text stays unreadable until the dialog itself tries to read
    // it. Both the page change and OK must then stop before doing anything.
    scale.GetEdit(CXYScale::kYMinIds[1]).GetEditWindow()->setText("abc");
    EXPECT_EQ(scale.UpdateDlgInfo(), 0);
    scale.OnVScroll(SB_PAGEDOWN, 0, bar);
    EXPECT_EQ(scale.GetPages().nCurPage, 0);
    scale.OnOk();
    EXPECT_EQ(owner.nScale, 0);
}

TEST(XYDialogs, NamesAndUnitsAreCutToTheirFieldsWithATerminator)
{
    const std::wstring thirty(30, L'n');
    tagYScale y;
    y.SetName(thirty);
    y.SetUnit(L"Volts");
    // The name field holds 20 characters, so 19 of them remain beside the terminator.
    EXPECT_EQ(y.GetName(), thirty.substr(0, 19));
    EXPECT_EQ(y.szName[19], L'\0');
    y.SetUnit(L"Kelvins");
    // The unit field holds six characters. \"Volts\" would just fit, while \"Kelvins\" is cut
    // after five.
    EXPECT_EQ(y.GetUnit(), L"Kelv" L"i");
    EXPECT_EQ(y.szUnit[5], L'\0');

    // A field filled to its end without terminator is read no further.
    tagYScale full;
    std::fill(std::begin(full.szName), std::end(full.szName), L'x');
    std::fill(std::begin(full.szUnit), std::end(full.szUnit), L'm');
    std::vector<tagYScale> plots = {full};
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, 0, 1));
    scale.OnInitDialog();
    // The label shows all 20 characters, as the reader stops at the end of the field when it finds
    // no terminator.
    EXPECT_EQ(Control<QLabel>(scale, CXYScale::kNameIds[0])->text().size(), 20);
    tagYScale out;
    tagXYScale read;
    read.pYScale = &out;
    read.nCount = 1;
    scale.GetXYScaleDlgInfo(&read);
    // Copying out goes back to 19 characters, because the written field keeps its last place for
    // the terminator.
    EXPECT_EQ(out.GetName(), std::wstring(19, L'x'));

    tagXYPlotFormat plot;
    plot.SetName(thirty);
    EXPECT_EQ(plot.GetName(), thirty.substr(0, 19));
    CXYLineFormatDlg lines;
    tagCommonXYLineFormat format{1, 1, &plot};
    lines.SetCommonXYLineFormat(format);
    lines.OnInitDialog();
    EXPECT_EQ(Control<QPushButton>(lines, CXYLineFormatDlg::kPlotButtonIds[0])->text().toStdWString(),
              thirty.substr(0, 19));
}

TEST(XYScale, CopiesOutOnlyAsManyPlotsAsTheCallerHolds)
{
    std::vector<tagYScale> plots = YScales(3);
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(plots, 0, 1));
    std::vector<tagYScale> two(2);
    tagXYScale read;
    read.pYScale = two.data();
    // nCount acts as the capacity on the way in: the dialog holds three plots but may write only
    // two, and the count must still say 2 afterwards.
    read.nCount = 2;
    scale.GetXYScaleDlgInfo(&read);
    EXPECT_EQ(read.nCount, 2);
    EXPECT_EQ(two[1].GetName(), L"P2");
    tagXYScale none;
    scale.GetXYScaleDlgInfo(&none);   // no array: the X part only
    EXPECT_EQ(none.strXUnit, L"s");
    // A null record must simply be ignored; reaching the end of the test is the check.
    scale.GetXYScaleDlgInfo(nullptr);
}

TEST(XYLineFormat, ProcessingValuesAndListIndexesFollowTheTableOfTheGraphKind)
{
    struct SCase {
        int kind;
        int value;
        int index;
    };
    // One entry may be found among several bits. For kind 0 the order of 4 and 32 does not matter
    // and 32 decides, giving index 2; bits that its table does not hold, such as 2 | 1, give index
    // 0. Kind 1 reads the same 2 | 1 as index 1.
    const SCase toIndex[] = {
        {0, 4 | 32, 2}, {0, 32 | 4, 2}, {0, 128 | 4, 4}, {0, 8, 1}, {0, 0, 0}, {0, 2 | 1, 0},
        {1, 2, 0},      {1, 2 | 1, 1},  {1, 16 | 1, 2},  {2, 256 | 2, 3}, {3, 4, 0},
    };
    for (const SCase& c : toIndex) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.value);
        CXYLineFormatDlg lines;
        lines.SetGraphKind(c.kind);
        EXPECT_EQ(lines.ConvertDataProcValueToIndex(c.value), c.index);
    }
    // An index outside the table gives 0. Kind 0 does so for 5 and -1, and kind 1 already for 4,
    // because its table is one entry shorter.
    const SCase toValue[] = {
        {0, 64, 3}, {0, 128, 4}, {0, 0, 5}, {0, 0, -1}, {1, 1, 1}, {1, 256, 3}, {1, 0, 4},
    };
    for (const SCase& c : toValue) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.index);
        CXYLineFormatDlg lines;
        lines.SetGraphKind(c.kind);
        EXPECT_EQ(lines.ConvertIndexToDataProcValue(c.index), c.value);
    }
}

TEST(XYLineFormat, RowsShowAndReadTheProcessingOfTheirGraphKind)
{
    for (const int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        SPlots plots({1, 1});
        // Each field holds a value that stands at index 2 in its own kind's table: 4 | 32 for kind
        // 0 and 16 for kind 2. The same index check therefore works for both passes.
        plots.plots[1].nProcKind0 = 4 | 32;
        plots.plots[1].nProcOther = 16;
        plots.plots[1].bShown = FALSE;
        CXYLineFormatDlg lines;
        lines.SetGraphKind(kind);
        lines.SetCommonXYLineFormat(plots.format);
        lines.OnInitDialog();
        // Each row has two processing lists and the graph kind decides which is in use; the other
        // must be off in every row, even in those that have a plot.
        const auto& ids = kind == 0 ? CXYLineFormatDlg::kProcKind0Ids : CXYLineFormatDlg::kProcOtherIds;
        const auto& otherIds = kind == 0 ? CXYLineFormatDlg::kProcOtherIds : CXYLineFormatDlg::kProcKind0Ids;
        auto* list = Control<QComboBox>(lines, ids[1]);
        EXPECT_EQ(list->currentIndex(), 2);
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(Enabled(lines.GetControl(ids[row])), row < 2) << row;
            EXPECT_FALSE(Enabled(lines.GetControl(otherIds[row]))) << row;
        }
        // Only kind 0 offers the shown flag, and never for the first row of a page.
        EXPECT_FALSE(Enabled(lines.GetControl(CXYLineFormatDlg::kShownIds[0])));
        EXPECT_EQ(Enabled(lines.GetControl(CXYLineFormatDlg::kShownIds[1])), kind == 0);

        // Index 3 is 64 in the table of kind 0 and 256 in that of kind 2.
        list->setCurrentIndex(3);
        if (kind == 0)
            Control<QCheckBox>(lines, CXYLineFormatDlg::kShownIds[1])->click();
        lines.OnOk();
        // The new record starts with 4 and 2 in its processing fields. Only the field that belongs
        // to the graph kind changes; the other still reads its starting value, although the dialog
        // was given 4 | 32 and 16.
        SPlots out({1, 1});
        lines.GetCommonXYLineFormat(&out.format);
        EXPECT_EQ(out.plots[1].nProcKind0, kind == 0 ? 64 : 4);
        EXPECT_EQ(out.plots[1].nProcOther, kind == 0 ? 2 : 256);
        EXPECT_EQ(out.plots[1].bShown, kind == 0 ? TRUE : FALSE);
    }
}

TEST(XYLineFormat, OkStoresTheWindowChoicesAndTellsTheOwnerOnlyForGraphKindZero)
{
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // Made anew in each pass, because OK changes the shared preferences and the second pass
        // expects to start from index 4 again.
        SharedStateGuard guard;
        SPlots plots({2});
        FakeOwner owner;
        CXYLineFormatDlg lines;
        lines.SetOwner(&owner);
        lines.SetGraphKind(kind);
        lines.SetCommonXYLineFormat(plots.format);
        lines.OnInitDialog();
        auto* smoothing = Control<QComboBox>(lines, CXYLineFormatDlg::kSmoothingId);
        auto* derivative = Control<QComboBox>(lines, CXYLineFormatDlg::kDerivativeId);
        EXPECT_EQ(smoothing->currentIndex(), 4);   // the preferences' defaults
        EXPECT_EQ(derivative->currentIndex(), 4);
        EXPECT_EQ(smoothing->isEnabled(), kind == 0);
        EXPECT_EQ(smoothing->itemText(3), "9 points");

        // Both choices differ from the default 4 and from each other, so a swapped or unsaved one
        // shows. For kind 1 the smoothing list is disabled, yet the choice set by code is still
        // stored.
        smoothing->setCurrentIndex(3);
        derivative->setCurrentIndex(5);
        Control<QPushButton>(lines, IDOK)->click();
        tagSProcessData data{};
        fotrix::CImageProcessPreference::GetProcessData(data);
        EXPECT_EQ(fotrix::processdata::GetInt(data, fotrix::processdata::kSmoothingWindowChoice), 3);
        EXPECT_EQ(fotrix::processdata::GetInt(data, fotrix::processdata::kDerivativeWindowChoice), 5);
        // The preferences are written for both kinds, but only kind 0 leads to a call to the
        // owner.
        EXPECT_EQ(owner.nLine, kind == 0 ? 1 : 0);
        EXPECT_EQ(owner.nScale, 0);
    }
}

TEST(XYLineFormat, TheCommonNumberIsTheEditsNumberTruncated)
{
    SharedStateGuard guard;
    SPlots plots({1});
    CXYLineFormatDlg lines;
    // Kind 2 is one of the kinds that show the number edit.
    lines.SetGraphKind(2);
    lines.SetCommonXYLineFormat(plots.format);
    lines.OnInitDialog();
    CEditWindow* edit = lines.GetNumberEdit().GetEditWindow();
    EXPECT_EQ(edit->text(), "3");
    // OK reads the window's text itself, so no ChangeValue is needed. 7.9 becomes 7, where
    // rounding would give 8.
    edit->setText("7.9");
    lines.OnOk();
    EXPECT_EQ(lines.GetNumber(), 7);
    edit->setText("x");
    lines.OnOk();   // unreadable: nothing changes
    EXPECT_EQ(lines.GetNumber(), 7);
    tagCommonXYLineFormat out;
    lines.GetCommonXYLineFormat(&out);
    EXPECT_EQ(out.nNumber, 7);
}

TEST(XYLineFormat, StartEnablesAndHidesByGraphKind)
{
    struct SCase {
        int kind;
        int count;
        bool numberShown;
        const char* countText;
    };
    // The number controls show for kinds 2 and 3 only. The owner count differs from the three
    // plots given below, so the text can only come from SetOwnerCount; a count of 0 leaves it
    // empty.
    const SCase cases[] = {{0, 12, false, "12"}, {1, 12, false, "12"}, {2, 12, true, "12"},
                           {3, 0, true, ""},     {4, 5, false, "5"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        SPlots plots({1, 1, 1});
        CXYLineFormatDlg lines;
        lines.SetGraphKind(c.kind);
        lines.SetOwnerCount(c.count);
        lines.SetCommonXYLineFormat(plots.format);
        lines.OnInitDialog();
        EXPECT_EQ(Control<QLabel>(lines, CXYLineFormatDlg::kCountTextId)->text(), c.countText);
        // isHidden tells whether a control was hidden explicitly. isVisible would be no use here,
        // as the dialog itself is never shown. The count text is filled even where it is hidden.
        for (int id : {CXYLineFormatDlg::kNumberLabel1Id, CXYLineFormatDlg::kNumberId,
                       CXYLineFormatDlg::kNumberLabel2Id, CXYLineFormatDlg::kCountTextId})
            EXPECT_EQ(lines.GetControl(id)->isHidden(), !c.numberShown) << id;
        EXPECT_FALSE(Enabled(lines.GetControl(CXYLineFormatDlg::kScrollBarId)));   // three plots
        EXPECT_EQ(Enabled(lines.GetControl(CXYLineFormatDlg::kDerivativeId)), c.kind == 0);
    }
}

TEST(XYLineFormat, APlotButtonAnsweredOkCopiesTheRecordsBack)
{
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        RecordingDialogs dialogs;
        // The second plot has three lines, one fewer than a page of rows, so the nested dialog
        // needs a padding record.
        SPlots plots({1, 3});
        plots.attributes[1][2].crColor = 0x112233;
        CXYLineFormatDlg lines;
        lines.SetGraphKind(2);
        lines.SetCommonXYLineFormat(plots.format);
        lines.OnInitDialog();

        size_t records = 0;
        std::vector<int> valuesIn;
        COLORREF colourIn = 0;
        int kindIn = -1;
        // Answer and callback come before the click, because the nested dialog runs to its end
        // within it. What the callback sees is copied into the locals above and checked
        // afterwards.
        dialogs.Answer(answer);
        dialogs.OnDialog([&](QDialog& d) {
            // The cast to a reference throws if another kind of dialog opens, so a wrong dialog
            // cannot pass unnoticed.
            auto& plot = dynamic_cast<CXYPlotFormatDlg&>(d);
            records = plot.m_aCurveAttrib.size();
            valuesIn = plot.m_aLineValue;
            colourIn = plot.m_aCurveAttrib[2].crColor;
            kindIn = plot.m_nGraphKind;
            plot.m_aCurveAttrib[0].nPenWidth = 5;
            plot.m_aCurveAttrib[3].nPenWidth = 9;   // the padding record is not the plot's
            plot.m_aLineValue[2] = 40;
        });
        Control<QPushButton>(lines, CXYLineFormatDlg::kPlotButtonIds[1])->click();

        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, L"Curve Attributes");
        EXPECT_EQ(records, 4u);   // three lines, a whole page of rows
        EXPECT_EQ(valuesIn, (std::vector<int>{2, 2, 2}));
        EXPECT_EQ(colourIn, 0x112233u);
        EXPECT_EQ(kindIn, 2);
        // Only the plot's three records come back, without the fourth. After Cancel the edits are
        // dropped: the pen width is still 1 and the line value still 2.
        const auto attributes = lines.GetLineAttributes(1);
        ASSERT_EQ(attributes.size(), 3u);
        EXPECT_EQ(attributes[0].nPenWidth, answer == IDOK ? 5 : 1);
        EXPECT_EQ(lines.GetLineValues(1)[2], answer == IDOK ? 40 : 2);
        // Handed out to the owner's arrays on request.
        lines.GetCommonXYLineFormat(&plots.format);
        EXPECT_EQ(plots.values[1][2], answer == IDOK ? 40 : 2);
        EXPECT_EQ(plots.attributes[1][0].nPenWidth, answer == IDOK ? 5 : 1);
    }
}

TEST(XYLineFormat, ApplyDefaultsWalksEveryLineThroughTheTwentyDefaults)
{
    SharedStateGuard guard;
    tagCurveAttribList& defaults = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    for (int i = 0; i < tagCurveAttribList::kCount; ++i)
        defaults.sCurveAttrib[i].crColor = static_cast<COLORREF>(100 + i);
    // Together 22 lines for 20 defaults, so the walk has to wrap around within the second plot.
    SPlots plots({3, 19});
    CXYLineFormatDlg lines;
    lines.SetCommonXYLineFormat(plots.format);
    lines.OnInitDialog();

    Control<QPushButton>(lines, CXYLineFormatDlg::kApplyDefaultsId)->click();
    std::vector<COLORREF> first;
    for (const tagCurveAttrib& a : lines.GetLineAttributes(0))
        first.push_back(a.crColor);
    EXPECT_EQ(first, (std::vector<COLORREF>{100, 101, 102}));
    // The count runs on from plot to plot instead of starting again. The first plot uses defaults
    // 0 to 2, so the second begins at 3, reaches 19 after 17 lines and takes 0 and 1 for the last
    // two.
    std::vector<COLORREF> expected;
    for (int i = 3; i < 20; ++i)
        expected.push_back(static_cast<COLORREF>(100 + i));
    expected.push_back(100);
    expected.push_back(101);
    std::vector<COLORREF> second;
    for (const tagCurveAttrib& a : lines.GetLineAttributes(1))
        second.push_back(a.crColor);
    EXPECT_EQ(second, expected);
}

TEST(XYLineFormat, ModifyDefaultsAnsweredOkReplacesTheGlobalDefaults)
{
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        SharedStateGuard guard;
        RecordingDialogs dialogs;
        // A copy and not a reference, since the global list is what OK replaces.
        const tagCurveAttribList before = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
        SPlots plots({1});
        CXYLineFormatDlg lines;
        lines.SetCommonXYLineFormat(plots.format);
        lines.OnInitDialog();

        QString firstNumber;
        int lineCount = 0;
        dialogs.Answer(answer);
        dialogs.OnDialog([&](QDialog& d) {
            auto& defaults = dynamic_cast<CDefCurveAttrib&>(d);
            lineCount = defaults.GetLineCount();
            defaults.OnVScroll(SB_PAGEDOWN, 0, Control<QScrollBar>(defaults, CDefCurveAttrib::kScrollBarId));
            firstNumber = Control<QLabel>(defaults, CDefCurveAttrib::kNumberIds[0])->text();
            Control<CColorButton>(defaults, CDefCurveAttrib::kColorIds[1])->SetColor(0x123456);
            Control<QComboBox>(defaults, CDefCurveAttrib::kStyleIds[1])->setCurrentIndex(2);
            Control<QComboBox>(defaults, CDefCurveAttrib::kWidthIds[1])->setCurrentIndex(4);
            // The edits were made in controls, so the dialog's own OK has to run to read them into
            // its records. The recorder's answer only sets what the caller gets back.
            if (answer == IDOK)
                Control<QPushButton>(defaults, IDOK)->click();
        });
        Control<QPushButton>(lines, CXYLineFormatDlg::kModifyDefaultsId)->click();

        EXPECT_EQ(lineCount, 20);
        EXPECT_EQ(firstNumber, "5");
        const tagCurveAttrib& changed = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib.sCurveAttrib[5];
        if (answer == IDOK) {
            EXPECT_EQ(changed.crColor, 0x123456u);
            EXPECT_EQ(changed.nPenStyle, 2);
            EXPECT_EQ(changed.nPenWidth, 4);
        } else {
            EXPECT_EQ(changed, before.sCurveAttrib[5]);
        }
        // The first default was not on the edited page and must be the same after either answer.
        EXPECT_EQ(COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib.sCurveAttrib[0], before.sCurveAttrib[0]);
    }
}

TEST(DefCurveAttrib, ADialogWithoutLinesIsRefusedAndDoesNotOpen)
{
    RecordingDialogs dialogs;
    CDefCurveAttrib empty;
    // With no lines there is nothing to show, so DoModal returns as cancelled without a dialog
    // reaching the recorder.
    empty.SetLineCount(0);
    EXPECT_EQ(empty.GetLineCount(), 0);
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(empty.UpdateDlgInfo(), 0);

    CDefCurveAttrib defaults;
    defaults.SetLineCount(6);
    // Marks the last record, so a call that rebuilt the list would be noticed even if the count
    // came out right.
    defaults.GetCurveAttrib()[5].crColor = 0xABCDEF;
    for (const int n : {0, -1, -5, 6}) {
        defaults.SetLineCount(n);   // refused, or the count it has: the records stay
        EXPECT_EQ(defaults.GetLineCount(), 6);
        EXPECT_EQ(defaults.GetCurveAttrib()[5].crColor, 0xABCDEFu);
    }
    // A smaller positive count is accepted and cuts the list. DoModal then opens the dialog, and
    // the recorder answers IDOK as no other answer was set.
    defaults.SetLineCount(2);
    EXPECT_EQ(defaults.GetCurveAttrib().size(), 2u);
    EXPECT_EQ(defaults.DoModal(), IDOK);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

TEST(DefCurveAttrib, RowsShowTheRecordsAndKeepStylesTheListsDoNotOffer)
{
    CDefCurveAttrib defaults;
    defaults.SetLineCount(2);
    // The fields are style, width and colour, then one that has no control in these checks. The
    // first record fits the lists; style 9 and width 40 of the second do not.
    defaults.GetCurveAttrib()[0] = {3, 2, 0x0000FF, 0};
    defaults.GetCurveAttrib()[1] = {9, 40, 0x00FF00, 0};
    defaults.OnInitDialog();
    EXPECT_EQ(Control<QComboBox>(defaults, CDefCurveAttrib::kStyleIds[0])->currentIndex(), 3);
    EXPECT_EQ(Control<QComboBox>(defaults, CDefCurveAttrib::kWidthIds[0])->currentIndex(), 2);
    EXPECT_EQ(Control<CColorButton>(defaults, CDefCurveAttrib::kColorIds[1])->GetColor(), 0x00FF00u);
    EXPECT_EQ(Control<QLabel>(defaults, CDefCurveAttrib::kNumberIds[1])->text(), "2");
    EXPECT_FALSE(Enabled(defaults.GetControl(CDefCurveAttrib::kColorIds[2])));
    // Unlike the scale and line format dialogs, this one keeps its scroll bar enabled with fewer
    // than four items.
    EXPECT_TRUE(Enabled(defaults.GetControl(CDefCurveAttrib::kScrollBarId)));

    Control<QPushButton>(defaults, IDOK)->click();
    EXPECT_EQ(defaults.result(), IDOK);
    EXPECT_EQ(defaults.GetCurveAttrib()[0], (tagCurveAttrib{3, 2, 0x0000FF, 0}));
    // OK reads every row back, so a list with no matching entry must leave the record's own style
    // and width alone instead of writing some index over them.
    EXPECT_EQ(defaults.GetCurveAttrib()[1], (tagCurveAttrib{9, 40, 0x00FF00, 0}));
}

TEST(XYDialogs, F1OnAControlOpensTheRealTimeHelpAtItsTopic)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    const std::filesystem::path help = GetHelpFilePath(EHelpFile::RealTime);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // help is asked for.
    std::ofstream(help) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    std::vector<tagYScale> yPlots = YScales(1);
    CXYScale scale;
    scale.SetXYScaleDlgInfo(ScaleRecord(yPlots, 0, 1));
    scale.OnInitDialog();
    SPlots plots({1});
    CXYLineFormatDlg lines;
    lines.SetCommonXYLineFormat(plots.format);
    lines.OnInitDialog();
    CDefCurveAttrib defaults;
    defaults.SetLineCount(1);
    defaults.OnInitDialog();

    // The first two requests travel as real key presses through the focused control's event
    // handling; the next two call the handler directly, which allows the kind of request to be
    // chosen.
    QTest::keyClick(scale.GetEdit(CXYScale::kYMinIds[0]).GetEditWindow(), Qt::Key_F1);
    QTest::keyClick(lines.GetControl(CXYLineFormatDlg::kSmoothingId), Qt::Key_F1);
    EXPECT_EQ(defaults.OnHelpInfo(HELPINFO_WINDOW, CDefCurveAttrib::kWidthIds[0]), TRUE);
    EXPECT_EQ(scale.OnHelpInfo(HELPINFO_MENUITEM, CXYScale::kXMinId), TRUE);   // menus open nothing

    // Four requests but three addresses, in the order of the calls, as the menu request returns
    // TRUE without opening one. Each fragment is the id of the control that asked.
    ASSERT_EQ(urls.Urls().size(), 3u);
    EXPECT_EQ(urls.Urls()[0].toLocalFile().toStdWString(), help.wstring());
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CXYScale::kYMinIds[0]));
    EXPECT_EQ(urls.Urls()[1].fragment(), QString::number(CXYLineFormatDlg::kSmoothingId));
    EXPECT_EQ(urls.Urls()[2].fragment(), QString::number(CDefCurveAttrib::kWidthIds[0]));
    EXPECT_TRUE(dialogs.Calls().empty());
}
