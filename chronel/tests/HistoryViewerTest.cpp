// The viewer window as a person opens and reads it: opened by folder and by page, the channels
// of the experiment file, panes checked and unchecked, the drawn curves and markers, tool tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "chronel/ChronelControl.h"
#include "chronel/HistoryCurve.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/HistoryTimeAxis.h"
#include "chronel/HistoryView.h"
#include "chronel/tests/ChronelTestSupport.h"
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "platform/Text.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

using namespace chronel_test;

// Finds a number field by its object name, which is the caption a person reads beside it. The
// fields of the window hold seconds.
QDoubleSpinBox& Field(Chronel::HistoryForm& form, const char* caption)
{
    auto* field = form.findChild<QDoubleSpinBox*>(QString::fromLatin1(caption));
    EXPECT_NE(field, nullptr) << caption;
    return *field;
}

// Texts of the tree: "Channel: Signal, Signal" per top-level node.
std::vector<std::string> TreeTexts(Chronel::HistoryForm& form)
{
    std::vector<std::string> texts;
    QTreeWidget* tree = form.findChild<QTreeWidget*>(QStringLiteral("BrowserTree"));
    // Channels and signals keep the order of the tree, so the tests check the order too. A node
    // without children gives its text alone, and a window without a tree gives an empty list.
    for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        std::string text = node->text(0).toStdString();
        for (int j = 0; j < node->childCount(); ++j)
            text += (j == 0 ? ": " : ", ") + node->child(j)->text(0).toStdString();
        texts.push_back(text);
    }
    return texts;
}

// The window point of a chart value in the pane.
QPoint PointOf(CHistoryGraphInterface& chart, int pane, double x, double y)
{
    const NChart::CChartPane* p = chart.GetGraph()->GetPane(pane);
    const NChart::SDataRange& xRange = chart.GetGraph()->GetXDataRange();
    NChart::PointF pt{x, y};
    // The conversion overwrites the point in place, using the graph's time range and the pane's
    // own Y range. The result holds for the ranges and the layout at the time of the call, so it
    // has to be asked for again after either changes. Rounded to whole pixels, it serves for the
    // mouse as well as for the painted picture.
    NChart::_ValueToWindow(pt, p->GetChartRect(), NChart::SRange{xRange.min, xRange.max}, 0, p->GetYRange(), 0);
    return QPoint(int(std::lround(pt.x)), int(std::lround(pt.y)));
}

// Looks through a square of 2 x radius + 1 pixels a side, so a radius of 1 tests nine. The
// threshold of 80 out of 255 also accepts a black line softened at its edges. Points outside the
// picture are passed over, since QImage has no valid pixel there.
bool DarkNear(const QImage& image, QPoint at, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && qGray(image.pixel(p)) < 80)
                return true;
        }
    return false;
}

// The recording is made in each test and not here, because the tests need different kinds of
// experiment file. The facade and the caller are shared, and every window is closed before they
// are destroyed.
class HistoryViewer : public ::testing::Test {
protected:
    void TearDown() override { CloseAllForms(); }

    Chronel::HistoryForm& OpenByFolder(const CHistoryFixture& fixture)
    {
        m_facade.ShowHistory(fixture.Folder(), &m_caller);
        const std::vector<Chronel::HistoryForm*> forms = OpenForms();
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // reference. The count is therefore only noted as a failure, and the exception below ends
        // the test when there is no window to return.
        EXPECT_EQ(forms.size(), 1u);
        if (forms.empty())
            throw std::runtime_error("no window");
        return *forms.back();
    }

    CRecordingHistory m_caller;
    CHistory m_facade;
};

TEST_F(HistoryViewer, OpenedByFolderItShowsTheFirstSecondOfTheRecording)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Chronel"));
    EXPECT_EQ(form.objectName(), QStringLiteral("Chronel"));
    EXPECT_EQ(form.size(), QSize(1230, 773));
    // Starting from -1, a value that no range of the viewer has, shows up a call that leaves its
    // results unwritten.
    double min = -1.0;
    double max = -1.0;
    Chart(form).GetXRange(min, max);
    EXPECT_EQ(min, 0.0);
    // The recording is 1.5 s long, so this is a fixed first view and not the full length.
    EXPECT_EQ(max, 1e9);
    EXPECT_EQ(Field(form, "Start Time").value(), 0.0);
    EXPECT_EQ(Field(form, "End Time").value(), 1.0);
    // The text is checked apart from the value because a plain QDoubleSpinBox would pad it with
    // zeros to its number of decimals.
    EXPECT_EQ(Field(form, "Start Time").text(), QStringLiteral("0"));
    EXPECT_EQ(Field(form, "End Time").text(), QStringLiteral("1"));
    // The zoom selector starts over a tenth to three tenths of the range.
    EXPECT_NEAR(Field(form, "Zoom Start").value(), 0.1, 1e-9);
    EXPECT_NEAR(Field(form, "Zoom End").value(), 0.3, 1e-9);
    // "Notifications" is checked once the window shows: its pane is there.
    QTreeWidgetItem* notifications = FindNode(form, "Notifications");
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->checkState(0), Qt::Checked);
    // Pane ids start at 1, and -1 means that there is no such pane.
    EXPECT_GE(Chart(form).GetNotificationPaneId(), 1);
    EXPECT_EQ(Chart(form).GetPaneCount(), 1);
}

TEST_F(HistoryViewer, TheTimeAxisShowsTimeSpansThatDoNotRunIntoEachOther)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    // The tick texts are long, so the narrower window has to do with less room for them. The same
    // window is resized, which also shows that the texts are placed anew and not kept from the
    // wider layout.
    for (const int width : {1230, 800}) {
        SCOPED_TRACE(width);
        form.resize(width, 773);
        const QImage picture = PaintGraph(form);
        // The axis reports the texts and rectangles of its last drawing, so the picture has to be
        // painted before they are read.
        const auto* axis = dynamic_cast<const CHistoryTimeAxis*>(Chart(form).GetGraph()->GetXAxis());
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(platform::ToUtf8(axis->GetLastTickTexts().front()), "0.0 milli sec");
        const std::vector<RECT>& texts = axis->GetLastTextRects();
        // With fewer than two texts the loop would compare nothing and the test would pass without
        // having checked a gap.
        ASSERT_GE(texts.size(), 2u);
        for (size_t i = 1; i < texts.size(); ++i)
            EXPECT_GE(texts[i].left, texts[i - 1].right + CHistoryTimeAxis::kTextGap) << i;
        // The last text is centred on no neighbour that could limit it, so it is checked against
        // the picture's edge separately.
        EXPECT_LE(texts.back().right, picture.width());
        // The label stands without the prefix of the chart's nanoseconds.
        std::wstring label;
        axis->GetLabel()->GetDrawLabelText(label);
        EXPECT_EQ(platform::ToUtf8(label), "Time");
    }
}

TEST_F(HistoryViewer, ANegativeStartTimeIsReplacedByTheShownOneAndAPositiveOneMovesTheRange)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    QDoubleSpinBox& start = Field(form, "Start Time");
    TypeInto(start, QStringLiteral("-5"));
    // The refused entry does not stay in the field: it shows the start in force again, so field
    // and chart agree.
    EXPECT_EQ(start.value(), 0.0);
    double min = -1.0;
    double max = -1.0;
    Chart(form).GetXRange(min, max);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1e9);

    TypeInto(start, QStringLiteral("0.25"));
    Chart(form).GetXRange(min, max);
    EXPECT_NEAR(min, 0.25e9, 1.0);
    // Typing a start moves that end of the range alone. The span shrinks from 1 s to 0.75 s and
    // the view does not slide.
    EXPECT_EQ(max, 1e9);
    EXPECT_EQ(start.text(), QStringLiteral("0.25"));
    TypeInto(Field(form, "End Time"), QStringLiteral("0.75"));
    Chart(form).GetXRange(min, max);
    EXPECT_NEAR(max, 0.75e9, 1.0);
}

TEST_F(HistoryViewer, OpenedByPageItShowsTheAcquisitionOfThePixels)
{
    CHistoryFixture fixture;
    CLineDataPage page;
    // A page leads to its recording through two names: the history folder, and the file in it that
    // gives the time of each pixel.
    page.m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    page.m_pHistoryInfo->strHistoryPath = fixture.Folder();
    page.m_pHistoryInfo->strPixelToTimeFile = kPixelIndexFile;
    m_facade.ShowHistory(&page, 16, 31, &m_caller);
    const std::vector<Chronel::HistoryForm*> forms = OpenForms();
    ASSERT_EQ(forms.size(), 1u);
    double min = -1.0;
    double max = -1.0;
    Chart(*forms[0]).GetXRange(min, max);
    // Pixel 16 was begun at 10,000,000 + 16 x 200,000 = 13,200,000 ticks of 10 ns, which is
    // 132,000,000 ns or 0.132 s.
    EXPECT_EQ(min, double(kFirstPixelTime + 16 * kTicksPerPixel) * 10);
    // Pixel 31 is part of the stretch, so the range ends where pixel 32 would begin: 16,400,000
    // ticks, or 0.164 s. Stopping at the start of pixel 31 would lose its 2 ms.
    EXPECT_EQ(max, double(kFirstPixelTime + 32 * kTicksPerPixel) * 10);
    EXPECT_NEAR(Field(*forms[0], "Start Time").value(), 0.132, 1e-12);
    EXPECT_NEAR(Field(*forms[0], "End Time").value(), 0.164, 1e-12);
}

TEST_F(HistoryViewer, APageOrFolderWithoutARecordingOpensNothing)
{
    lumo_test::TestFolder empty("chronel-empty");
    m_facade.ShowHistory(platform::FromUtf8(empty.Path().string()), &m_caller);
    CLineDataPage withoutHistory;
    // The page is valid but has no history information attached, so there is no folder to look in.
    m_facade.ShowHistory(&withoutHistory, 0, 10, &m_caller);
    // Four arguments select the call that takes a page, so this is a null page and not an empty
    // folder name.
    m_facade.ShowHistory(nullptr, 0, 10, &m_caller);
    // A recording that names no experiment file.
    CHistoryFixture unnamed(EIhl::None);
    m_facade.ShowHistory(unnamed.Folder(), &m_caller);
    // One check at the end is enough for all the attempts, because nothing closes a window in
    // between.
    EXPECT_TRUE(OpenForms().empty());
}

TEST_F(HistoryViewer, TheTreeOffersTheRecordedSignalsOfTheExperimentsItems)
{
    for (const EIhl ihl : {EIhl::Beside, EIhl::ZipOnly}) {
        SCOPED_TRACE(ihl == EIhl::Beside ? "beside" : "archive only");
        CHistoryFixture fixture(ihl);
        // Where the archive is unpacked to.
        const fs::path temporary = fixture.Root() / "tmp";
        // An empty folder of its own makes any file left behind by the unpacking visible.
        fs::create_directory(temporary);
        const char* previous = std::getenv("TMPDIR");
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable. An unset variable is remembered as such, so that it can be
        // removed again and not set to an empty text.
        const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TMPDIR", temporary.c_str(), 1);
        Chronel::HistoryForm& form = OpenByFolder(fixture);
        // The variable is put back as soon as the window is open, ahead of the ASSERT below, which
        // could leave the test early.
        saved ? setenv("TMPDIR", saved->c_str(), 1) : unsetenv("TMPDIR");

        // Types 8563 and 9127 and items of no recorded pin are left out, an item that cannot be
        // read is skipped, and the composite's inner item is a channel of its own.
        const std::vector<std::string> expected = {"Adc: Ramp, Aux", "Inner Lockin: X", "Notifications"};
        EXPECT_EQ(TreeTexts(form), expected);
        const auto& entries = form.GetControl()->GetSignalEntries();
        ASSERT_EQ(entries.size(), 3u);
        // The entries are numbered from 1 through all channels: Ramp is 1, Aux 2 and the inner
        // item's X 3. "Notifications" is a node of the tree but has no entry.
        EXPECT_EQ(entries.begin()->first, 1);
        EXPECT_EQ(entries.at(1).nPinType, kRampPin);
        EXPECT_EQ(entries.at(2).nPinType, kAuxPin);
        EXPECT_EQ(entries.at(3).nItemType, kInnerItem);
        // The number kept with a node depends on its level: the item for a channel, the pin for a
        // signal.
        EXPECT_EQ(FindNode(form, "Adc")->data(0, Qt::UserRole).toInt(), kAdcItem);
        EXPECT_EQ(FindNode(form, "Adc", "Aux")->data(0, Qt::UserRole).toInt(), kAuxPin);
        // The unpacked copy is gone with its folder.
        EXPECT_TRUE(fs::is_empty(temporary));
        // The window of this round has to go before the next one, since opening by folder expects
        // to find exactly one.
        CloseAllForms();
    }
}

TEST_F(HistoryViewer, AnExperimentFileThatIsNotXmlLeavesOnlyNotifications)
{
    CHistoryFixture fixture(EIhl::Malformed);
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    // A file that cannot be parsed costs the signals but not the window. A recording that names no
    // experiment file, in contrast, opens none.
    EXPECT_EQ(TreeTexts(form), std::vector<std::string>{"Notifications"});
    EXPECT_EQ(FindNode(form, "Notifications")->checkState(0), Qt::Checked);
    EXPECT_EQ(Chart(form).GetPaneCount(), 1);
}

TEST_F(HistoryViewer, ACheckedSignalGetsAPaneWhoseCurveFollowsTheRecording)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    EXPECT_EQ(FindNode(form, "Adc", "Ramp")->checkState(0), Qt::Checked);
    // Checking a signal checks its channel too, without a click on the channel.
    EXPECT_EQ(FindNode(form, "Adc")->checkState(0), Qt::Checked);
    CHistoryGraphInterface& chart = Chart(form);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    const int pane = chart.GetChannelPane(kAdcItem, kRampPin);
    ASSERT_GE(pane, 1);
    const CHistoryGraph::SPaneData* data = chart.GetHistoryGraph()->GetPaneData(pane);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->strLabel, L"Adc Ramp");
    // Before the first paint the pane has only the general word "unit". The recorded "V" is
    // expected on the axis after the paint below, so the order of these checks matters.
    EXPECT_EQ(data->strUnit, L"unit");
    EXPECT_EQ(*chart.GetYAxisLabel(pane, 0), L"Adc Ramp");

    const QImage picture = PaintGraph(form);
    // The axis takes the recorded unit.
    EXPECT_EQ(*chart.GetYAxisUnit(pane, 0), L"V");
    // Every recorded sample of the second: the ramp's 600 and the sine's first 201.
    const NChart::CChartCurve* curve = chart.FindCurve(pane, 0, 1, 1);
    ASSERT_NE(curve, nullptr);
    // The sine starts at 0.8 s with a sample each millisecond. Its sample 200 falls exactly on 1.0
    // s and is included, which makes 201 and, with the ramp's 600, a total of 801 points.
    EXPECT_EQ(curve->GetData().size(), size_t(kRampSamples + 201));
    // The zoom selector draws its own lines over the pane. Samples within three pixels of one are
    // left out of the check, because the colour found there may come from the line and says
    // nothing about the curve.
    const int selectorLines[] = {PointOf(chart, pane, 0.1e9, 0).x(), PointOf(chart, pane, 0.2e9, 0).x(),
                                 PointOf(chart, pane, 0.3e9, 0).x()};
    for (int i = 0; i < kRampSamples; i += 37) {
        SCOPED_TRACE(i);
        // Sample 37 lies at 3,700,000 ticks, or 0.037 s, and has the value 18.5 after the gain of
        // 0.5.
        const double x = double(ULONGLONG(i) * kTicksPerSample) * 10;
        const QPoint at = PointOf(chart, pane, x, i * double(kRampGain));
        if (std::any_of(std::begin(selectorLines), std::end(selectorLines),
                        [&](int line) { return std::abs(line - at.x()) <= 3; }))
            continue;
        EXPECT_TRUE(DarkNear(picture, at, 1));
    }
    // Nothing is drawn below the ramp.
    EXPECT_FALSE(DarkNear(picture, PointOf(chart, pane, 0.45e9, 30.0), 2));
}

TEST_F(HistoryViewer, ASignalThatKeepsOneValueIsDrawnInTheMiddleOfItsPane)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    ToggleNode(form, FindNode(form, "Adc", "Aux"));
    CHistoryGraphInterface& chart = Chart(form);
    const int pane = chart.GetChannelPane(kAdcItem, kAuxPin);
    double min = 0.0;
    double max = 0.0;
    chart.GetYRange(pane, min, max);
    // The signal stays at 7, so its own minimum and maximum would give a range without height. The
    // range is widened by half the value each way, from 3.5 to 10.5, which puts 7 in the middle.
    EXPECT_EQ(min, 3.5);
    EXPECT_EQ(max, 10.5);
    const QImage picture = PaintGraph(form);
    EXPECT_TRUE(DarkNear(picture, PointOf(chart, pane, 0.45e9, 7.0), 1));
}

TEST_F(HistoryViewer, UncheckingTheLastSignalOfAChannelUnchecksTheChannelAndRemovesThePane)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    CHistoryGraphInterface& chart = Chart(form);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    ToggleNode(form, FindNode(form, "Adc", "Aux"));
    ASSERT_EQ(chart.GetPaneCount(), 3);
    // The id is noted while both panes exist, to show below that removing the first does not
    // renumber the second.
    const int auxPane = chart.GetChannelPane(kAdcItem, kAuxPin);

    // Each signal has its own pane: unchecking one leaves the other's.
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    EXPECT_EQ(FindNode(form, "Adc")->checkState(0), Qt::Checked);
    EXPECT_EQ(chart.GetPaneCount(), 2);
    EXPECT_EQ(chart.GetChannelPane(kAdcItem, kRampPin), -1);
    EXPECT_EQ(chart.GetChannelPane(kAdcItem, kAuxPin), auxPane);
    // The pane's data is found by its id, so it must still be that of Aux and not have moved into
    // the removed pane's place.
    ASSERT_NE(chart.GetHistoryGraph()->GetPaneData(auxPane), nullptr);
    EXPECT_EQ(chart.GetHistoryGraph()->GetPaneData(auxPane)->strLabel, L"Adc Aux");

    ToggleNode(form, FindNode(form, "Adc", "Aux"));
    EXPECT_EQ(FindNode(form, "Adc")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(chart.GetPaneCount(), 1);
    // The data goes together with the pane: the old id finds nothing.
    EXPECT_EQ(chart.GetHistoryGraph()->GetPaneData(auxPane), nullptr);

    // A channel node checked by itself shows nothing.
    ToggleNode(form, FindNode(form, "Inner Lockin"));
    // The channel has no signal checked, and panes belong to signals, so only the notification
    // pane is there.
    EXPECT_EQ(chart.GetPaneCount(), 1);
}

TEST_F(HistoryViewer, NotificationsAreYellowTrianglesAndParameterChangesBlueCirclesAThirdDown)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    CHistoryGraphInterface& chart = Chart(form);
    const int pane = chart.GetNotificationPaneId();
    const QImage picture = PaintGraph(form);
    const RECT rect = chart.GetGraph()->GetPane(pane)->GetChartRect();
    const int middle = (rect.top + rect.bottom) / 2;
    const int third = rect.top + (rect.bottom - rect.top) / 3;
    for (const SRecord& record : kNotifications) {
        SCOPED_TRACE(platform::ToUtf8(record.text));
        // Notifications stand at the value 0 and parameter changes at 1/3. The pane runs from 1 at
        // the top to -1 at the bottom, so 0 is halfway down and 1/3 is (1 - 1/3) / 2, a third of
        // the way down.
        const QPoint at = PointOf(chart, pane, double(record.time) * 10, 0.0);
        EXPECT_NEAR(at.y(), middle, 1);
        // The pixel is taken a little below the marker's point, within its filled area. Yellow
        // shows as much red and green with little blue, and the wide limits allow for slightly
        // different shades.
        const QColor inside = picture.pixelColor(at + QPoint(0, 3));
        EXPECT_GT(inside.red(), 200);
        EXPECT_GT(inside.green(), 200);
        EXPECT_LT(inside.blue(), 80);
    }
    for (const SRecord& record : kParamChanges) {
        SCOPED_TRACE(platform::ToUtf8(record.text));
        const QPoint at = PointOf(chart, pane, double(record.time) * 10, 1.0 / 3.0);
        EXPECT_NEAR(at.y(), third, 1);
        const QColor inside = picture.pixelColor(at);
        EXPECT_GT(inside.blue(), 200);
        EXPECT_LT(inside.red(), 80);
        EXPECT_LT(inside.green(), 80);
    }
    ToggleNode(form, FindNode(form, "Notifications"));
    // The notifications were the last pane. The chart may be empty, and the id goes back to -1.
    EXPECT_EQ(chart.GetPaneCount(), 0);
    EXPECT_EQ(chart.GetNotificationPaneId(), -1);
}

TEST_F(HistoryViewer, ThePointerOnAMarkerShowsItsTextAsATip)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    CHistoryGraphInterface& chart = Chart(form);
    const int pane = chart.GetNotificationPaneId();
    PaintGraph(form);
    Chronel::HistoryGraphControl& control = GraphControl(form);
    // The pointer is put two pixels to the side and one up, since a marker has to answer near its
    // point and not only exactly on it.
    QTest::mouseMove(&control, PointOf(chart, pane, 0.5e9, 0.0) + QPoint(2, -1));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Scan started"));
    QTest::mouseMove(&control, PointOf(chart, pane, 0.35e9, 1.0 / 3.0));
    // The tip of a parameter change has a second line with the new value and its unit.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Z Controller->Setpoint\n0.5 nA"));
    // Between the markers nothing is said (the tip fades out).
    QTest::mouseMove(&control, PointOf(chart, pane, 0.4e9, 0.0));
    // Qt does not hide a tip at once, so the test waits, with events running, for up to ten
    // seconds and goes on as soon as the tip is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000));
}

TEST_F(HistoryViewer, AMarkersTextIsTheOneOfTheRecordNearestInTime)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    CHistoryGraphInterface& chart = Chart(form);
    auto* curve = dynamic_cast<CHistoryCurve*>(
        chart.FindCurve(chart.GetNotificationPaneId(), 0, 1, chart.GetNotificationCurveId()));
    ASSERT_NE(curve, nullptr);
    // Only the three notifications belong to this curve. The two parameter changes are not among
    // its texts.
    ASSERT_EQ(curve->GetMarkerTexts().size(), 3u);
    // A time exactly between two records goes to the earlier one: 0.375 s is halfway from 0.25 s
    // to 0.5 s and still gives the first text, and 0.7 s, halfway from 0.5 s to 0.9 s, gives the
    // second.
    struct Case {
        double seconds;
        const char* text;   // null: nothing
    };
    // Records at 0.25, 0.5 and 0.9 s: the first owns from 0.125 s, the last everything past 0.7 s.
    const Case cases[] = {{0.05, nullptr},        {0.124, nullptr},      {0.125, "Approach done"},
                          {0.375, "Approach done"}, {0.376, "Scan started"}, {0.7, "Scan started"},
                          {0.701, "Scan stopped"},  {0.999, "Scan stopped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        std::wstring text;
        const bool found = curve->GetToolTipPoint(c.seconds * 1e9, text);
        EXPECT_EQ(found, c.text != nullptr);
        // Without a record the text is not looked at, as the return value alone tells that there
        // is none.
        if (c.text != nullptr) {
            EXPECT_EQ(platform::ToUtf8(text), c.text);
        }
    }
}

TEST_F(HistoryViewer, ARangePastTheEndOfTheRecordingShowsWhatWasRecorded)
{
    CHistoryFixture fixture;
    Chronel::HistoryForm& form = OpenByFolder(fixture);
    ToggleNode(form, FindNode(form, "Adc", "Ramp"));
    // The end is typed first. With the end still at 1 s, a start of 1.2 s would lie behind it.
    TypeInto(Field(form, "End Time"), QStringLiteral("3"));
    TypeInto(Field(form, "Start Time"), QStringLiteral("1.2"));
    CHistoryGraphInterface& chart = Chart(form);
    const NChart::CChartCurve* curve = chart.FindCurve(chart.GetChannelPane(kAdcItem, kRampPin), 0, 1, 1);
    ASSERT_NE(curve, nullptr);
    // The sine's samples from 1.2 s to its end at 1.499 s.
    ASSERT_EQ(curve->GetData().size(), 300u);
    // The sine's sample 400 falls on 1.2 s and its last, 699, on 1.499 s, which makes the 300
    // points. The tolerance of 1e6 ns is one sample period.
    EXPECT_NEAR(curve->GetData().front().x, 1.2e9, 1e6);
    EXPECT_NEAR(curve->GetData().back().x, 1.499e9, 1e6);
}

}  // namespace
