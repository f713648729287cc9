/*
 * Drives the X range, graph settings, curve attribute and line settings dialogs, and the section
 * curve, through their real controls and checks what they store. A test usually hands a dialog its
 * data, calls OnInitDialog, then types and clicks as a person would, and reads the result from a
 * getter, from arrays the caller owns or from an owner object. RecordingDialogs logs the message
 * boxes and nested dialogs that open meanwhile, gives them a preset answer and can run a callback
 * on them, so it is set up before the click that opens one. The graph settings are shared by the
 * whole process, so their fixture puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "orvane/analysis/ImgLineSettings.h"
#include "orvane/analysis/TracelSection.h"
#include "orvane/analysis/TracelSettingsDlg.h"
#include "orvane/analysis/XRangeDlg.h"
#include "orvane/chart/XYLineFormatDlg.h"
#include "orvane/chart/XYPlotFormatDlg.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/LoadString.h"

namespace graph_dialogs_test {

// Yields null both when no control has the id and when the control is of another type than T,
// because dynamic_cast covers both. Tests that want a plain failure instead of a null dereference
// assert on the pointer first.
template <class T>
T* Control(const QWidget& dialog, int id)
{
    return dynamic_cast<T*>(FindControl(dialog, static_cast<UINT>(id), true));
}

// ---- the X range ----

TEST(XRangeDialog, OkTakesARangeWithTheMinimumBelowTheMaximumAndRefusesOthers)
{
    RecordingDialogs dialogs;
    CXRangeDlg dialog;
    dialog.SetXRange(tagSXRange{2.0, 8.0, 0, 0});
    dialog.OnInitDialog();
    SaveTestShot(dialog, "x-range");
    QLineEdit* minimum = Control<QLineEdit>(dialog, CXRangeDlg::IDC_MINIMUM);
    QLineEdit* maximum = Control<QLineEdit>(dialog, CXRangeDlg::IDC_MAXIMUM);
    ASSERT_NE(minimum, nullptr);
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(minimum->text(), QStringLiteral("2"));
    EXPECT_EQ(maximum->text(), QStringLiteral("8"));
    EXPECT_FALSE(Control<QCheckBox>(dialog, CXRangeDlg::IDC_LOG)->isEnabled());   // the disable-log flag is on

    struct Case {
        const char* min;
        const char* max;
    };
    // Equal bounds, reversed bounds and text that is no number are all refused. Each case starts
    // from the same stored range of 2 to 8, since a refusal puts that range back into the edits.
    for (const Case& c : {Case{"5", "5"}, Case{"6", "3"}, Case{"x", "3"}}) {
        SCOPED_TRACE(c.min);
        minimum->setText(QString::fromLatin1(c.min));
        maximum->setText(QString::fromLatin1(c.max));
        // The recorder keeps earlier calls, so the count is taken per case: exactly one more
        // message has to appear for each refused OK.
        const size_t before = dialogs.Calls().size();
        Control<QPushButton>(dialog, IDOK)->click();
        ASSERT_EQ(dialogs.Calls().size(), before + 1);
        EXPECT_EQ(dialogs.Calls().back().text, CLoadString(CXRangeDlg::IDS_RANGE_REFUSED).GetResourceString());
        // Without this the comparison above would also pass if the resource string were missing
        // and both texts were empty.
        EXPECT_FALSE(dialogs.Calls().back().text.empty());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The stored values come back.
        EXPECT_EQ(minimum->text(), QStringLiteral("2"));
        EXPECT_EQ(maximum->text(), QStringLiteral("8"));
        EXPECT_EQ(dialog.GetXRange().dMin, 2.0);
    }
    // A negative fraction and exponent notation both have to be read: "1e3" is stored as 1000. The
    // bounds typed here are kept even though Auto is switched on before OK, so nAuto 1 does not
    // discard them.
    minimum->setText(QStringLiteral("-1.5"));
    maximum->setText(QStringLiteral("1e3"));
    Control<QCheckBox>(dialog, CXRangeDlg::IDC_AUTO)->click();
    Control<QPushButton>(dialog, IDOK)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetXRange().dMin, -1.5);
    EXPECT_EQ(dialog.GetXRange().dMax, 1000.0);
    EXPECT_EQ(dialog.GetXRange().nAuto, 1);
    EXPECT_EQ(dialog.GetXRange().nLog, 0);
}

TEST(XRangeDialog, AutoLocksTheEditsAndTheSpinsStepByOneWithoutLimits)
{
    RecordingDialogs dialogs;
    CXRangeDlg dialog;
    // Auto and the log flag both start on, the opposite of the test above. The bounds are large so
    // that a hidden limit on the spins would show, yet a double still holds every whole number of
    // this size exactly.
    dialog.SetXRange(tagSXRange{-1e9, 1e9, 1, 1});
    // The log box was disabled in the test above, where this call is absent; it has to be made
    // before the dialog is set up for the box to be usable.
    dialog.SetDisableLog(FALSE);
    dialog.OnInitDialog();
    QLineEdit* minimum = dialog.GetEdit(CXRangeDlg::IDC_MINIMUM);
    EXPECT_FALSE(minimum->isEnabled());
    EXPECT_FALSE(dialog.GetEdit(CXRangeDlg::IDC_MAXIMUM)->isEnabled());
    EXPECT_TRUE(dialog.GetCheck(CXRangeDlg::IDC_LOG)->isEnabled());
    EXPECT_TRUE(dialog.GetCheck(CXRangeDlg::IDC_LOG)->isChecked());
    // Auto was on, so this click turns it off and frees the edits for the spin buttons used next.
    dialog.GetCheck(CXRangeDlg::IDC_AUTO)->click();
    EXPECT_TRUE(minimum->isEnabled());
    EXPECT_TRUE(dialog.GetEdit(CXRangeDlg::IDC_MAXIMUM)->isEnabled());
    dialog.GetSpinButton(CXRangeDlg::IDC_MINIMUM_SPIN, false)->click();
    // The edit's text is parsed back, so it has to carry all ten digits of -1000000001. Text
    // rounded to fewer digits would lose the step of one and fail here.
    EXPECT_EQ(minimum->text().toDouble(), -1e9 - 1.0);
    dialog.GetSpinButton(CXRangeDlg::IDC_MAXIMUM_SPIN, true)->click();
    dialog.GetSpinButton(CXRangeDlg::IDC_MAXIMUM_SPIN, true)->click();
    EXPECT_EQ(dialog.GetEdit(CXRangeDlg::IDC_MAXIMUM)->text().toDouble(), 1e9 + 2.0);
    EXPECT_TRUE(dialogs.Calls().empty());
}

// ---- the graph settings ----

class SettingsDialog : public ::testing::Test {
protected:
    // Copies the shared settings by value before a test touches them; holding only the pointer
    // would leave nothing to restore from.
    SettingsDialog() : m_saved(*CAppPrefPersistence::GetInstance().GetPlotSet()) {}
    // Runs after a failed assertion too, so a test that stops halfway cannot leave its values
    // behind for the next one.
    ~SettingsDialog() override { CAppPrefPersistence::GetInstance().SetPlotSet(m_saved); }

    RecordingDialogs m_dialogs;
    // Serves as the restore point and also as the baseline that tests compare the live settings
    // with.
    tagSPlotSet m_saved;
};

TEST_F(SettingsDialog, ShowsTheStoredPlotSettingsAndTheSpinsStopAtTheirLimits)
{
    CTracelSettingsDlg dialog;
    dialog.OnInitDialog();
    SaveTestShot(dialog, "tracel-settings");
    // The dialog maps onto a stretch of the settings array: index 10 is the plots per row, 13 to
    // 20 are the eight selection lists and 21 is the first lines value. A list's index is the
    // stored number itself, with no translation.
    const tagSPlotSet& plot = *CAppPrefPersistence::GetInstance().GetPlotSet();
    QLineEdit* rows = dialog.GetEdit(CTracelSettingsDlg::IDC_PLOTS_PER_ROW);
    QLineEdit* lines = dialog.GetEdit(CTracelSettingsDlg::IDC_FIRST_LINES);
    EXPECT_EQ(rows->text().toUInt(), plot.dwFields[10]);
    EXPECT_EQ(lines->text().toUInt(), plot.dwFields[21]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<DWORD>(dialog.GetSelection(i)->currentIndex()), plot.dwFields[static_cast<size_t>(13 + i)]) << i;
    // Looking a control up by its id has to give the same object as the dialog's own accessors,
    // since the tests use both ways.
    EXPECT_EQ(Control<QLineEdit>(dialog, CTracelSettingsDlg::IDC_PLOTS_PER_ROW), rows);
    EXPECT_EQ(Control<QComboBox>(dialog, CTracelSettingsDlg::kSelectionIds[0]), dialog.GetSelection(0));

    QToolButton* rowsUp = dialog.GetSpinButton(CTracelSettingsDlg::IDC_PLOTS_PER_ROW_SPIN, true);
    QToolButton* rowsDown = dialog.GetSpinButton(CTracelSettingsDlg::IDC_PLOTS_PER_ROW_SPIN, false);
    // The lower limit is 2: the first click goes from 3 to 2 and the second leaves it there. At
    // the other end 63 goes to 64 and stays.
    rows->setText(QStringLiteral("3"));
    rowsDown->click();
    EXPECT_EQ(rows->text(), QStringLiteral("2"));
    rowsDown->click();
    EXPECT_EQ(rows->text(), QStringLiteral("2"));
    rows->setText(QStringLiteral("63"));
    rowsUp->click();
    rowsUp->click();
    EXPECT_EQ(rows->text(), QStringLiteral("64"));

    QToolButton* linesUp = dialog.GetSpinButton(CTracelSettingsDlg::IDC_FIRST_LINES_SPIN, true);
    QToolButton* linesDown = dialog.GetSpinButton(CTracelSettingsDlg::IDC_FIRST_LINES_SPIN, false);
    // This spin moves by 100. From 250 one step up gives 350, and three down give 250, 150 and 50.
    lines->setText(QStringLiteral("250"));
    linesUp->click();
    EXPECT_EQ(lines->text(), QStringLiteral("350"));
    linesDown->click();
    linesDown->click();
    linesDown->click();
    EXPECT_EQ(lines->text(), QStringLiteral("50"));
    // A full step from 50 would give -50, so the value is clamped to the lower limit of 1 instead
    // of the click being ignored. Likewise 9999950 plus 100 stops at 10000000.
    linesDown->click();
    EXPECT_EQ(lines->text(), QStringLiteral("1"));
    lines->setText(QStringLiteral("9999950"));
    linesUp->click();
    EXPECT_EQ(lines->text(), QStringLiteral("10000000"));
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(SettingsDialog, OkStoresTheFieldsOnlyWhenEveryValuePasses)
{
    CTracelSettingsDlg dialog;
    dialog.OnInitDialog();
    // One above the spin's limit of 64. Typing gets past the spin, so OK has to check the range
    // itself.
    dialog.GetEdit(CTracelSettingsDlg::IDC_PLOTS_PER_ROW)->setText(QStringLiteral("65"));
    dialog.GetEdit(CTracelSettingsDlg::IDC_FIRST_LINES)->setText(QStringLiteral("400"));
    dialog.GetCheck(CTracelSettingsDlg::IDC_CHECK_A)->setChecked(true);
    Control<QPushButton>(dialog, IDOK)->click();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Compares the whole record, because the first lines value and the check box were acceptable:
    // storing those before the bad one was found would show up here.
    EXPECT_EQ(std::memcmp(CAppPrefPersistence::GetInstance().GetPlotSet(), &m_saved, sizeof m_saved), 0);

    // Only the refused value is corrected. The 400 and the check mark set before the first OK stay
    // in the controls and are stored by the second one.
    dialog.GetEdit(CTracelSettingsDlg::IDC_PLOTS_PER_ROW)->setText(QStringLiteral("12"));
    // The first and last lists are changed to pin both ends of the mapping: selection 0 lands in
    // field 13 and selection 7 in field 20.
    dialog.GetSelection(0)->setCurrentIndex(7);
    dialog.GetSelection(7)->setCurrentIndex(3);
    Control<QPushButton>(dialog, IDOK)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const tagSPlotSet& plot = *CAppPrefPersistence::GetInstance().GetPlotSet();
    EXPECT_EQ(plot.dwFields[10], 12u);
    EXPECT_EQ(plot.dwFields[11], 1u);
    EXPECT_EQ(plot.dwFields[12], 0u);
    EXPECT_EQ(plot.dwFields[13], 7u);
    EXPECT_EQ(plot.dwFields[20], 3u);
    EXPECT_EQ(plot.dwFields[21], 400u);
    // The fields beyond the dialog's stay.
    EXPECT_EQ(plot.dwFields[9], m_saved.dwFields[9]);
    EXPECT_EQ(plot.dwFields[22], m_saved.dwFields[22]);
}

// ---- the curve attributes ----

std::vector<tagCurveAttrib> Formats(int n)
{
    // Builds n records that can be told apart. Style and width repeat after five, which keeps them
    // valid as indexes into the five-entry lists, while the colour differs from curve to curve.
    std::vector<tagCurveAttrib> formats(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        formats[static_cast<size_t>(i)].nPenStyle = i % 5;
        formats[static_cast<size_t>(i)].nPenWidth = i % 5;
        // Gives the three colour bytes the same value, one more than the curve's index: curve 3
        // gets 0x040404. The bytes do not carry into each other below 256 curves.
        formats[static_cast<size_t>(i)].crColor = static_cast<COLORREF>(0x010101 * (i + 1));
    }
    return formats;
}

TEST(CurveAttributesDialog, PagesHoldFourCurvesAndRowsBeyondTheCurvesAreDisabled)
{
    RecordingDialogs dialogs;
    struct Case {
        int curves;
        int pages;
        bool scrolls;
        int rowsOnLastPage;
    };
    // A page holds four rows, so 9 curves need three pages and the last has one row in use. With
    // exactly 4 curves the scroll bar is enabled although its maximum is 0, so its state does not
    // simply follow from having more than one page.
    for (const Case& c : {Case{3, 1, false, 3}, Case{4, 1, true, 4}, Case{9, 3, true, 1}}) {
        SCOPED_TRACE(c.curves);
        CXYPlotFormatDlg dialog;
        dialog.SetLineCount(c.curves);
        const std::vector<tagCurveAttrib> formats = Formats(c.curves);
        dialog.SetXYPlotFormat(formats);
        // Marks all curves visible. The values are filled in after SetLineCount, which has to come
        // first because the loop covers whatever size the array has by then.
        std::fill(dialog.m_aLineValue.begin(), dialog.m_aLineValue.end(), 1);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Curve Attributes"));
        EXPECT_EQ(dialog.GetPages().nPages, c.pages);
        auto* bar = Control<QScrollBar>(dialog, CXYPlotFormatDlg::kScrollBarId);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isEnabled(), c.scrolls);
        EXPECT_EQ(bar->maximum(), c.pages - 1);
        auto* width = Control<QComboBox>(dialog, CXYPlotFormatDlg::kWidthIds[0]);
        ASSERT_EQ(width->count(), 5);
        EXPECT_EQ(width->itemText(4), QStringLiteral("4"));
        auto* style = Control<QComboBox>(dialog, CXYPlotFormatDlg::kStyleIds[0]);
        ASSERT_EQ(style->count(), 5);
        EXPECT_EQ(style->itemText(3), QStringLiteral("DashDot"));
        EXPECT_EQ(style->itemText(4), QStringLiteral("DashDotDot"));
        // Pages are turned through the scroll bar's own action, the same as a click in its trough.
        // For 9 curves this runs twice and ends on page index 2; with one page it does not run.
        for (int page = 1; page < c.pages; ++page)
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(dialog.GetPages().nCurPage, c.pages - 1);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            // Unused rows remain on the page but all five of their controls have to be disabled,
            // so nobody can edit a curve that does not exist.
            const bool used = row < c.rowsOnLastPage;
            for (int id : {CXYPlotFormatDlg::kLabelIds[row], CXYPlotFormatDlg::kWidthIds[row], CXYPlotFormatDlg::kStyleIds[row],
                           CXYPlotFormatDlg::kColorIds[row], CXYPlotFormatDlg::kVisibleIds[row]})
                EXPECT_EQ(dialog.GetControl(id)->isEnabled(), used) << id;
            if (used) {
                // Turns the row into a curve index. On the third page of 9 curves row 0 is 4 * 2 +
                // 0 = 8, so the label reads "9" and the style index is 8 % 5 = 3.
                const int curve = 4 * (c.pages - 1) + row;
                EXPECT_EQ(Control<QLabel>(dialog, CXYPlotFormatDlg::kLabelIds[row])->text(), QString::number(curve + 1));
                EXPECT_EQ(Control<QComboBox>(dialog, CXYPlotFormatDlg::kStyleIds[row])->currentIndex(), curve % 5);
                EXPECT_EQ(Control<CColorButton>(dialog, CXYPlotFormatDlg::kColorIds[row])->GetColor(),
                          formats[static_cast<size_t>(curve)].crColor);
            }
        }
        if (c.curves == 9)
            SaveTestShot(dialog, "curve-attributes-page3");
    }
}

TEST(CurveAttributesDialog, TheSameCountKeepsTheRecordsAndAnAverageCurveIsLabelledAvg)
{
    CXYPlotFormatDlg dialog;
    dialog.SetLineCount(5);
    std::vector<tagCurveAttrib> formats = Formats(5);
    // The flag marks the second curve as an average, which replaces its number: the label is "Avg"
    // where "2" would stand.
    formats[1].bFlag = 1;
    dialog.SetXYPlotFormat(formats);
    dialog.m_aLineValue = {1, 1, 0, 1, 1};
    dialog.SetLineCount(5);   // changes nothing
    // The records are padded to whole pages, so 5 curves take 2 * 4 = 8 of them, whereas the
    // visibility values number one per curve. Code that walks the records must not take their
    // count for the number of curves.
    EXPECT_EQ(dialog.m_aCurveAttrib.size(), 8u);
    EXPECT_EQ(dialog.m_aCurveAttrib[4], formats[4]);
    EXPECT_EQ(dialog.m_aLineValue, (std::vector<int>{1, 1, 0, 1, 1}));
    // The lock covers the check boxes only: they still show which curves are hidden, as row 2
    // does, and the width list stays usable.
    dialog.SetVisibilityLocked(TRUE);
    dialog.OnInitDialog();
    EXPECT_EQ(Control<QLabel>(dialog, CXYPlotFormatDlg::kLabelIds[1])->text(), QStringLiteral("Avg"));
    EXPECT_EQ(Control<QLabel>(dialog, CXYPlotFormatDlg::kLabelIds[0])->text(), QStringLiteral("1"));
    EXPECT_FALSE(Control<QCheckBox>(dialog, CXYPlotFormatDlg::kVisibleIds[0])->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, CXYPlotFormatDlg::kVisibleIds[2])->isChecked());
    EXPECT_TRUE(Control<QComboBox>(dialog, CXYPlotFormatDlg::kWidthIds[0])->isEnabled());
}

TEST(CurveAttributesDialog, TheLastVisibleCurveCannotBeHidden)
{
    RecordingDialogs dialogs;
    CXYPlotFormatDlg dialog;
    dialog.SetLineCount(3);
    dialog.SetXYPlotFormat(Formats(3));
    // Two of three curves are visible, so the first click below is allowed and the second would
    // leave none.
    dialog.m_aLineValue = {1, 1, 0};
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.GetVisibleCount(), 2);
    auto* first = Control<QCheckBox>(dialog, CXYPlotFormatDlg::kVisibleIds[0]);
    auto* second = Control<QCheckBox>(dialog, CXYPlotFormatDlg::kVisibleIds[1]);
    first->click();
    EXPECT_TRUE(dialogs.Calls().empty());
    second->click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Minimum one curve has to be selected");
    // The click has already unchecked the box when the refusal comes, so the dialog has to check
    // it again to stay in step with its values.
    EXPECT_TRUE(second->isChecked());
    EXPECT_EQ(dialog.GetVisibleCount(), 1);
    // The values change with the click and not first on OK: curve 0 is already 0 here, while the
    // refused curve 1 is still 1.
    EXPECT_EQ(dialog.m_aLineValue, (std::vector<int>{0, 1, 0}));
}

TEST(CurveAttributesDialog, OkFromTheLineFormatDialogHandsBackTheEditedFormatsAndVisibility)
{
    // The same edits are made for both answers, on data built anew each time, so the expected
    // values differ only through OK or Cancel.
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        RecordingDialogs dialogs;
        std::vector<tagCurveAttrib> attributes = Formats(6);
        std::vector<int> values(6, 1);
        tagXYPlotFormat plot;
        plot.nLineCount = 6;
        // The plot format only points at these arrays and the line format at the plot. They are
        // declared ahead of the dialog and so outlive it.
        plot.pCurveAttrib = attributes.data();
        plot.pLineValue = values.data();
        tagCommonXYLineFormat format;
        format.nCount = 1;
        format.pPlots = &plot;
        CXYLineFormatDlg lines;
        lines.SetGraphKind(0);
        lines.SetCommonXYLineFormat(format);
        lines.OnInitDialog();
        // The preset answer and the button pressed in the callback agree, so the caller sees the
        // same outcome that the dialog itself reached.
        dialogs.Answer(answer);
        dialogs.OnDialog([&](QDialog& d) {
            // A reference cast throws when another kind of dialog opens, so the edits below can
            // never be skipped silently.
            auto& curves = dynamic_cast<CXYPlotFormatDlg&>(d);
            // The first row's style and the second page's first curve hidden, as a person does.
            Control<QComboBox>(curves, CXYPlotFormatDlg::kStyleIds[0])->setCurrentIndex(4);
            // After this step the rows stand for curves 4 to 7: row 0 edits values[4] and row 1
            // edits attributes[5]. The style chosen on the first page has to survive the page
            // change.
            Control<QScrollBar>(curves, CXYPlotFormatDlg::kScrollBarId)->triggerAction(QAbstractSlider::SliderPageStepAdd);
            EXPECT_EQ(Control<QLabel>(curves, CXYPlotFormatDlg::kLabelIds[0])->text(), QStringLiteral("5"));
            Control<QCheckBox>(curves, CXYPlotFormatDlg::kVisibleIds[0])->click();
            Control<QComboBox>(curves, CXYPlotFormatDlg::kWidthIds[1])->setCurrentIndex(3);
            SaveTestShot(curves, "curve-attributes");
            if (answer == IDOK)
                Control<QPushButton>(curves, IDOK)->click();
            else
                Control<QPushButton>(curves, IDCANCEL)->click();
        });
        Control<QPushButton>(lines, CXYLineFormatDlg::kPlotButtonIds[0])->click();
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        // Results are read from the caller's own arrays afterwards. In the Cancel case curve 0's
        // style and curve 5's width are still 0, as Formats made them, and curve 4 is still
        // visible.
        lines.GetCommonXYLineFormat(&format);
        EXPECT_EQ(attributes[0].nPenStyle, answer == IDOK ? 4 : 0);
        EXPECT_EQ(attributes[5].nPenWidth, answer == IDOK ? 3 : 0);
        EXPECT_EQ(values[4], answer == IDOK ? 0 : 1);
        // Curve 1 was not edited, so its whole record has to be unchanged under either answer.
        EXPECT_EQ(attributes[1], Formats(6)[1]);
    }
}


// ---- the line settings ----

class CSettingsOwner : public IImgLineSettingsOwner {
public:
    // Keeps a copy of each record, so a test can count the notifications as well as read the
    // values.
    void ApplyDisplaySettings(const tagSImgLineSettings& settings) override { applied.push_back(settings); }
    std::vector<tagSImgLineSettings> applied;
};

TEST(LineSettingsDialog, StartsWithItsDefaultsAndCopiesRecordsWhole)
{
    // OnInitDialog is not called in this test: the defaults come from construction, and the
    // controls have to be filled by SetImageLineSettings alone.
    CImgLineSettings dialog;
    const tagSImgLineSettings& defaults = dialog.GetImageLineSettings();
    EXPECT_EQ(defaults.strTitle, L"Image Line");
    EXPECT_EQ(defaults.strXLabel, L"Distance");
    EXPECT_EQ(defaults.strYLabel, L"Topography");
    EXPECT_EQ(defaults.nToolBar, 1);
    EXPECT_EQ(defaults.nStatusBar, 1);
    EXPECT_EQ(defaults.nGrid, 1);
    EXPECT_EQ(defaults.nAveragingMode, 0);

    tagSImgLineSettings record;
    record.strTitle = L"Spectrum";
    // Three different colours, so that two of them swapped between buttons would be noticed.
    record.crGrid = 0x102030;
    record.crAxis = 0x405060;
    record.crBackground = 0x708090;
    record.nAveragingMode = 3;
    dialog.SetImageLineSettings(record);
    record.strTitle[0] = L'X';   // the dialog's copy is its own
    EXPECT_EQ(dialog.GetImageLineSettings().strTitle, L"Spectrum");
    // The colours and the averaging show at once.
    EXPECT_EQ(Control<CColorButton>(dialog, CImgLineSettings::IDC_GRID_COLOR)->GetColor(), 0x102030u);
    EXPECT_EQ(Control<CColorButton>(dialog, CImgLineSettings::IDC_AXIS_COLOR)->GetColor(), 0x405060u);
    EXPECT_EQ(Control<CColorButton>(dialog, CImgLineSettings::IDC_BACKGROUND_COLOR)->GetColor(), 0x708090u);
    EXPECT_EQ(Control<QComboBox>(dialog, CImgLineSettings::IDC_AVERAGING)->currentIndex(), 3);
    EXPECT_EQ(Control<QLineEdit>(dialog, CImgLineSettings::IDC_TITLE)->maxLength(), 50);
}

TEST(LineSettingsDialog, InStaticModeOkTellsTheOwnerWithEveryControlTaken)
{
    RecordingDialogs dialogs;
    CSettingsOwner owner;
    CImgLineSettings dialog;
    tagSImgLineSettings record;
    // Static mode disables the layout and overlay controls, so these two values can only reach the
    // owner if OK leaves them as the record had them.
    record.nLayout = 2;
    record.nFirstOverlay = 4;
    dialog.SetImageLineSettings(record);
    // The dialog calls the owner on OK, so the owner is declared before the dialog and outlives
    // it.
    dialog.SetStaticMode(TRUE, &owner);
    dialog.OnInitDialog();
    SaveTestShot(dialog, "line-settings");
    for (int id : {CImgLineSettings::IDC_LAYOUT_FIRST, CImgLineSettings::IDC_LAYOUT_SECOND, CImgLineSettings::IDC_FIRST_OVERLAY,
                   CImgLineSettings::IDC_SECOND_OVERLAY, CImgLineSettings::IDC_FIRST_OVERLAY_LABEL,
                   CImgLineSettings::IDC_SECOND_OVERLAY_LABEL, CImgLineSettings::IDC_STATUS_BAR})
        EXPECT_FALSE(dialog.GetControl(id)->isEnabled()) << id;
    EXPECT_TRUE(dialog.GetControl(CImgLineSettings::IDC_BAR_GRAPH)->isEnabled());
    EXPECT_TRUE(dialog.GetControl(CImgLineSettings::IDC_AVERAGING)->isEnabled());

    Control<QLineEdit>(dialog, CImgLineSettings::IDC_TITLE)->setText(QStringLiteral("Lines"));
    Control<QLineEdit>(dialog, CImgLineSettings::IDC_Y_LABEL)->setText(QStringLiteral("Current"));
    Control<QCheckBox>(dialog, CImgLineSettings::IDC_GRID)->setChecked(false);
    Control<QCheckBox>(dialog, CImgLineSettings::IDC_BAR_GRAPH)->setChecked(true);
    Control<QComboBox>(dialog, CImgLineSettings::IDC_AVERAGING)->setCurrentIndex(2);
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPixelSize(21);
    // Runs for the title font and the label font alike, so both dialogs get the same choice and
    // only their answers differ. Dialogs of another kind are left alone.
    dialogs.OnDialog([&chosen](QDialog& d) {
        if (auto* fonts = dynamic_cast<QFontDialog*>(&d))
            fonts->setCurrentFont(chosen);
    });
    Control<QPushButton>(dialog, CImgLineSettings::IDC_TITLE_FONT)->click();
    // The title font was taken under the recorder's default answer. From here on the answer is
    // Cancel, and the font set in the label dialog must be dropped.
    dialogs.Answer(IDCANCEL);
    Control<QPushButton>(dialog, CImgLineSettings::IDC_LABEL_FONT)->click();
    Control<QPushButton>(dialog, IDOK)->click();

    ASSERT_EQ(owner.applied.size(), 1u);
    const tagSImgLineSettings& applied = owner.applied[0];
    EXPECT_EQ(applied.strTitle, L"Lines");
    EXPECT_EQ(applied.strXLabel, L"Distance");
    EXPECT_EQ(applied.strYLabel, L"Current");
    EXPECT_EQ(applied.nGrid, 0);
    EXPECT_EQ(applied.nBarGraph, 1);
    EXPECT_EQ(applied.nAveragingMode, 2);
    EXPECT_EQ(applied.nLayout, 2);
    EXPECT_EQ(applied.nFirstOverlay, 4);
    // A negative LOGFONT height gives the character height without internal leading, so a font of
    // 21 pixels is stored as -21.
    EXPECT_EQ(applied.sTitleFont.lfHeight, -21);
    EXPECT_EQ(applied.sLabelFont, LOGFONTW{});   // cancelled
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(LineSettingsDialog, OutsideStaticModeTheOverlayListsFollowTheSecondLayoutAndNoOwnerIsTold)
{
    CSettingsOwner owner;
    CImgLineSettings dialog;
    tagSImgLineSettings record;
    record.nLayout = 1;
    record.nFirstOverlay = 1;
    record.nSecondOverlay = 2;
    dialog.SetImageLineSettings(record);
    // The names arrive after the record, so the overlay indexes 1 and 2 have to be selected once
    // the lists have entries.
    dialog.SetCurveNames({L"Line 1", L"Line 2", L"Line 3"});
    // The owner is passed although static mode is off, so the empty list at the end shows that the
    // mode decides and not a missing pointer.
    dialog.SetStaticMode(FALSE, &owner);
    dialog.OnInitDialog();
    auto* first = Control<QComboBox>(dialog, CImgLineSettings::IDC_FIRST_OVERLAY);
    auto* second = Control<QComboBox>(dialog, CImgLineSettings::IDC_SECOND_OVERLAY);
    ASSERT_EQ(first->count(), 3);
    EXPECT_EQ(first->currentIndex(), 1);
    EXPECT_EQ(second->currentIndex(), 2);
    EXPECT_TRUE(Control<QRadioButton>(dialog, CImgLineSettings::IDC_LAYOUT_FIRST)->isChecked());
    EXPECT_FALSE(first->isEnabled());
    // The reverse of static mode, where the bar graph and averaging stay enabled. Here they are
    // locked and the layout choice is open.
    EXPECT_FALSE(dialog.GetControl(CImgLineSettings::IDC_BAR_GRAPH)->isEnabled());
    EXPECT_FALSE(dialog.GetControl(CImgLineSettings::IDC_AVERAGING)->isEnabled());
    // Layout 2 is the one that uses the overlays, so choosing it has to enable both lists at once,
    // before OK.
    Control<QRadioButton>(dialog, CImgLineSettings::IDC_LAYOUT_SECOND)->click();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(second->isEnabled());
    second->setCurrentIndex(0);
    Control<QPushButton>(dialog, IDOK)->click();
    EXPECT_TRUE(owner.applied.empty());
    EXPECT_EQ(dialog.GetImageLineSettings().nLayout, 2);
    EXPECT_EQ(dialog.GetImageLineSettings().nSecondOverlay, 0);
}

TEST(GraphDialogsHelp, F1OnTheCurveAttributesAndLineSettingsOpensTheAnalysisHelpAtTheControl)
{
    ProgramFolderScope program;
    const std::filesystem::path help = GetHelpFilePath(EHelpFile::Analysis);
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before F1 is pressed.
    std::ofstream(help) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    CXYPlotFormatDlg curves;
    curves.SetLineCount(2);
    curves.m_aLineValue = {1, 1};
    curves.OnInitDialog();
    CImgLineSettings lines;
    lines.OnInitDialog();
    // The key goes to a control inside the dialog, not to the dialog, because the address has to
    // carry that control's id as its fragment.
    QTest::keyClick(curves.GetControl(CXYPlotFormatDlg::kStyleIds[1]), Qt::Key_F1);
    QTest::keyClick(lines.GetControl(CImgLineSettings::IDC_TITLE), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 2u);
    EXPECT_EQ(urls.Urls()[0].toLocalFile().toStdWString(), help.wstring());
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CXYPlotFormatDlg::kStyleIds[1]));
    EXPECT_EQ(urls.Urls()[1].fragment(), QString::number(CImgLineSettings::IDC_TITLE));
    EXPECT_TRUE(dialogs.Calls().empty());
}

// ---- the section curve ----

TEST(SectionCurve, WithoutValuesNothingIsMadeAndValuesLieWhereTheRangesPutThem)
{
    QImage picture(140, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter dc(&picture);
    CTracelSection section;
    // Left 20, top 10, right 120, bottom 60: an area 100 wide and 50 high, inset in the picture so
    // that painting outside it would show.
    const RECT rect{20, 10, 120, 60};
    EXPECT_EQ(section.CreateSectionCurve(dc, rect, {}), -1);
    EXPECT_EQ(section.GetCurveCount(), 0);

    const std::vector<float> values = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_EQ(section.CreateSectionCurve(dc, rect, values), 0);
    EXPECT_EQ(section.GetCurveCount(), 1);
    EXPECT_EQ(section.GetBGColor(), CTracelSection::kBackground);
    const std::vector<POINT>& points = section.GetPoints();
    ASSERT_EQ(points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // The width is divided by the number of values, not by the gaps between them: x runs 20,
        // 40, 60, 80, 100 and stops one step short of the right edge.
        EXPECT_EQ(points[static_cast<size_t>(i)].x, 20 + i * 100 / 5) << i;
        // The smallest value lies on the bottom edge and the largest on the top one, 12.5 pixels
        // apart per value: 60, 47, 35, 22, 10 after the fraction is cut off.
        EXPECT_EQ(points[static_cast<size_t>(i)].y, static_cast<int>(60 - i * 50.0 / 4)) << i;   // 47.5 is 47
    }
    section.SetHorizLabel(L"Distance");
    section.SetVertLabel(L"Height");
    section.DrawHorizLabel(dc, rect);
    section.DrawVertLabel(dc, rect);
    // Ends the painting before the pixels are read and the picture is saved.
    dc.end();
    const QColor grey(125, 125, 125);
    const QColor cyan(0, 255, 255);
    EXPECT_EQ(picture.pixelColor(100, 20), grey);   // above the line, away from the labels
    // The right and bottom edges are exclusive, so (119, 59) is the last pixel inside the
    // rectangle.
    EXPECT_EQ(picture.pixelColor(119, 59), cyan);   // the horizontal label's box corner
    EXPECT_EQ(picture.pixelColor(20, 10), cyan);    // the vertical label's box corner
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::white));   // nothing outside the rectangle
    // The picture is written only when the variable names a folder; an unset variable reads as an
    // empty string.
    if (!qEnvironmentVariable("LUMO_TEST_SHOTS").isEmpty())
        picture.save(qEnvironmentVariable("LUMO_TEST_SHOTS") + QStringLiteral("/section.png"));

    // A flat profile has no Y span: every point lies on the bottom.
    QImage flat(140, 80, QImage::Format_RGB32);
    QPainter flatDc(&flat);
    const std::vector<float> same = {2.0f, 2.0f, 2.0f};
    // The same section is used again, so the five points of the first curve have to be replaced:
    // one left over at 47 would fail the loop. Scaling by a span of zero has to be avoided too.
    ASSERT_EQ(section.CreateSectionCurve(flatDc, rect, same), 0);
    for (const POINT& p : section.GetPoints())
        EXPECT_EQ(p.y, 60);
}

}  // namespace graph_dialogs_test
