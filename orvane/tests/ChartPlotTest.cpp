/*
 * Checks the chart plot window, which draws averaged rows of an image page as a stack of curves,
 * and the settings dialog that changes its line skip and Z scale. ExpectedPoints works out the
 * curves' points again from the page data, and Misses counts those that the window's bitmap does
 * not show in the pen colour. The ChartPlot fixture keeps settings in a test folder and puts the
 * shared plot preference back afterwards, because that preference outlives a single test.
 * ChartSettings adds a window already showing a page, so its tests follow a click or an edit from
 * the dialog to the window's parameters.
 */
#include "orvane/analysis/ChartPlotMDIChildWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include "orvane/analysis/ChartSettingsDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/PlotOrientationPage.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"

namespace chart_plot_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// A sine along x plus 3 per row, so rows share one shape but differ in level: row 0 swings around
// 0 and row 255 around 765. A curve taken from the wrong page rows therefore lands at another
// height. A negative zScale changes the page's scale, not its stored values.
SImageSpec Waves(float zScale = 1e-3f)
{
    SImageSpec spec;
    spec.width = 96;
    spec.height = 256;
    spec.zScale = zScale;
    spec.value = [](int x, int y) { return static_cast<int32_t>(400.0 * std::sin(x / 9.0) + 3 * y); };
    return spec;
}

// Where the curves' points lie by the drawing rule, given the curves' layout; one per (row, column).
std::vector<std::vector<QPoint>> ExpectedPoints(const CKyvPage& page, int skip, int d, int n, float z)
{
    // The caller must pass skip of at least 1 and n no greater than h / skip, otherwise the
    // flipped row index goes negative and reads before the page data.
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    const int w = rc.width;
    const int h = rc.height;
    const int32_t* values = page.GetPageData();
    const auto [lo, hi] = std::minmax_element(values, values + w * h);
    const double minZ = *lo;
    const double maxZ = *hi;
    const double sigma = page.GetZScale() < 0.0f ? -1.0 : 1.0;
    // Pixels per stored unit. At z = 1 the whole value range spans just under six curve spacings;
    // for Waves with d = 8 that is 48 / 1564, about 0.03. The minus sign puts larger values higher
    // on a page with a positive Z scale, and the + 1 keeps a page of one constant value from
    // dividing by zero.
    const auto k = static_cast<float>(z * -sigma * 6.0 * d / (maxZ - minZ + 1.0));
    // Reduced row i averages page rows skip·i.. of the image flipped (a positive Y scale).
    const auto reduced = [&](int i, int j) {
        // Summed in 64 bits because a few values near 2,000,000,000 already pass the 32-bit range.
        // The division truncates toward zero.
        int64_t sum = 0;
        for (int r = 0; r < skip; ++r)
            sum += values[(i * skip + r) * w + j];
        return static_cast<int32_t>(sum / skip);
    };
    // Rows left over by the division belong to no curve. With h = 256 and skip = 3 there are 85
    // reduced rows; flipped, curve 0 averages page rows 252 to 254, and row 255 is not used.
    const int rows = h / skip;
    const auto row = [&](int i) { return page.GetYScale() > 0.0f ? rows - 1 - i : i; };
    // m becomes the value of the first curve that is drawn highest: its maximum when k is
    // negative, its minimum otherwise.
    double m = reduced(row(0), 0);
    for (int j = 0; j < w; ++j)
        m = k < 0.0f ? std::max<double>(m, reduced(row(0), j)) : std::min<double>(m, reduced(row(0), j));
    // For a negative k the minZ terms cancel, leaving y = rc.y + 1 + (m - v) * |k| for a value v
    // of the first curve, so its highest point sits about one row below the top edge.
    const int base = static_cast<int>(rc.y + std::fabs((m - minZ) * k) - minZ * k + 1.0);
    std::vector<std::vector<QPoint>> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < w; ++j) {
            // The sum is made in float and then cut to int, so a change of type or rounding here
            // can move points by a pixel. Curve i is shifted down by i * d.
            const int y = static_cast<int>(static_cast<float>(reduced(row(i), j)) * k + static_cast<float>(base + i * d));
            points[static_cast<size_t>(i)].push_back(QPoint(rc.x + j, std::clamp(y, rc.y, rc.y + h)));
        }
    return points;
}

// Base for the tests that need a window. The members are built before the constructor's body runs,
// so the settings folder exists when QSettings is pointed at it.
class ChartPlot : public ::testing::Test {
protected:
    ChartPlot()
    {
        InitOrvane();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        COrqTwoWindowSelection::GetInstance().Clear();
        // A copy of the whole set, not the pointer, because tests change the shared preference and
        // the destructor has to restore the earlier values.
        m_saved = *CAppPrefPersistence::GetInstance().GetPlotSet();
    }
    ~ChartPlot() override { CAppPrefPersistence::GetInstance().SetPlotSet(m_saved); }

    // The window's pen at every point the rule computes (those clamped to the row below the
    // bitmap fall outside it).
    static int Misses(const CChartPlotMDIChildWnd& window, const std::vector<std::vector<QPoint>>& points)
    {
        int misses = 0;
        for (const auto& row : points)
            for (const QPoint& p : row)
                if (window.GetBitmap().valid(p))
                    misses += (window.GetBitmap().pixel(p) | 0xFF000000u) == CChartPlotMDIChildWnd::kPenColor ? 0 : 1;
        return misses;
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"chart-settings"};
    lumo_test::TestFolder m_data{"chart-data"};
    tagSPlotSet m_saved;
};

TEST(ChartPlotLayout, SkipAndSpacingGiveAtLeastThreePixelsACurve)
{
    struct SCase {
        int skip;
        int effective;
        int curves;
        int spacing;
    };
    // 256 rows at skip 1 are raised to 3, giving 256 / 3 = 85 curves three pixels apart; from skip
    // 4 on, the skip asked for stands and is also the spacing.
    const SCase cases[] = {{1, 3, 85, 3}, {2, 3, 85, 3}, {3, 3, 85, 3}, {4, 4, 64, 4}, {8, 8, 32, 8}, {16, 16, 16, 16}};
    for (const SCase& c : cases) {
        int skip = c.skip;
        int spacing = 0;
        int curves = 0;
        // The skip goes in as the user's choice and comes back as the one in effect.
        CChartPlotMDIChildWnd::CurveLayout(256, skip, spacing, curves);
        EXPECT_EQ((std::array{skip, curves, spacing}), (std::array{c.effective, c.curves, c.spacing})) << "skip " << c.skip;
    }
}

TEST_F(ChartPlot, CurvesLieWhereTheRulePutsThem)
{
    auto page = MakeImagePage(Waves());
    CChartPlotMDIChildWnd window(nullptr);
    ASSERT_TRUE(window.InitializeDisplay(page.get(), {}));
    for (const int skip : {1, 2, 4, 8}) {
        SChartPlotParams params = window.GetParams();
        params.nLineSkip = skip;
        ASSERT_EQ(window.OnUpdateChartParams(&params), 0);
        // The layout is read back from the window, so this test judges the position of the points
        // alone; for skips 1 and 2 the expectation is thus built with the raised skip.
        const int d = window.GetCurveSpacing();
        const int n = window.GetCurveCount();
        const int s = window.GetEffectiveSkip();
        EXPECT_EQ(Misses(window, ExpectedPoints(*page, s, d, n, 1.0f)), 0) << "skip " << skip;
    }
    EXPECT_EQ(window.OnUpdateChartParams(nullptr), -1);
    // Both settings commands open the dialog.
    for (const UINT command : {CChartPlotMDIChildWnd::ID_CHART_SETTINGS, CChartPlotMDIChildWnd::ID_CHART_SETTINGS_2}) {
        // The recorder keeps earlier calls, so each command is judged by the growth of the list.
        const size_t before = m_dialogs.Calls().size();
        EXPECT_TRUE(window.OnCommand(command));
        ASSERT_EQ(m_dialogs.Calls().size(), before + 1);
        EXPECT_EQ(m_dialogs.Calls().back().kind, RecordingDialogs::EKind::DoModal);
    }
    EXPECT_FALSE(window.OnCommand(CChartPlotMDIChildWnd::IDR_MENU));
    window.resize(300, 400);
    window.show();
    QApplication::processEvents();
    SaveTestShot(window, "chart-plot");
}

TEST_F(ChartPlot, ZeroZScaleDrawsFlatCurvesAndANegativePageScaleTurnsThemOver)
{
    auto page = MakeImagePage(Waves());
    CChartPlotMDIChildWnd window(nullptr);
    ASSERT_TRUE(window.InitializeDisplay(page.get(), {}));
    SChartPlotParams params = window.GetParams();
    params.nLineSkip = 8;
    params.fZScale = 0.0f;
    window.OnUpdateChartParams(&params);
    // With z = 0 the factor k is zero and the values drop out: curve i lies at rc.y + 1 + 8 * i.
    // The last one, at 8 * 31 + 1 = 249 below rc.y, still fits in 256 rows, so clamping does not
    // disturb the even steps.
    const auto flat = ExpectedPoints(*page, 8, 8, 32, 0.0f);
    for (int i = 0; i < 32; ++i)
        for (const QPoint& p : flat[static_cast<size_t>(i)])
            EXPECT_EQ(p.y(), flat[0][0].y() + 8 * i);
    EXPECT_EQ(Misses(window, flat), 0);

    // The negative page scale makes k positive, which turns the curves over while the stored
    // values stay the same.
    auto negative = MakeImagePage(Waves(-1e-3f));
    CChartPlotMDIChildWnd turned(nullptr);
    ASSERT_TRUE(turned.InitializeDisplay(negative.get(), {}));
    params.fZScale = 1.0f;
    turned.OnUpdateChartParams(&params);
    const auto points = ExpectedPoints(*negative, 8, 8, 32, 1.0f);
    EXPECT_EQ(Misses(turned, points), 0);
    // Larger values lower: in the first curve the highest value has the largest row.
    const int32_t* v = negative->GetPageData();
    const int w = 96;
    // Row 255 can stand for the average of the first curve's eight rows, since each row of Waves
    // has its peak and dip in the same columns.
    const int peak = static_cast<int>(std::max_element(v + 255 * w, v + 255 * w + w) - (v + 255 * w));
    const int dip = static_cast<int>(std::min_element(v + 255 * w, v + 255 * w + w) - (v + 255 * w));
    EXPECT_GT(points[0][static_cast<size_t>(peak)].y(), points[0][static_cast<size_t>(dip)].y());
}

TEST_F(ChartPlot, ANewWindowStartsWithSkipOneAndScaleOneWhateverThePreferenceHolds)
{
    tagSPlotSet plot = *CAppPrefPersistence::GetInstance().GetPlotSet();
    plot.dwFields[1] = 3;
    plot.dwFields[CPlotOrientationPage::kLineSkipField] = 8;
    // The preference keeps the Z scale as the bits of a float inside a DWORD, so it must be
    // written and read with bit_cast; a plain conversion would turn 2.5 into 2.
    plot.dwFields[CPlotOrientationPage::kZScaleField] = std::bit_cast<DWORD>(2.5f);
    CAppPrefPersistence::GetInstance().SetPlotSet(plot);

    COrqTwoWindowSelection::GetInstance().Clear();
    auto frame = std::make_unique<COrqMDIFrameWnd>(nullptr, nullptr, 1);
    frame->resize(1200, 900);
    frame->show();
    auto page = MakeImagePage(Waves());
    CFixtureFile file(m_data, L"waves.wz4", {page.get()});
    // release() gives up the page, and from here it travels as a raw pointer in the message;
    // nothing in this test deletes it.
    SendPrivateMessage(frame.get(), COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(file.Page(0).release()), 0);
    auto* image = dynamic_cast<CImageMDIChildFrm*>(frame->GetLastNewWindow());
    ASSERT_NE(image, nullptr);
    QApplication::processEvents();
    frame->GetMDIClient()->setActiveSubWindow(image);
    ASSERT_TRUE(image->OnCommand(CImageMDIChildFrm::ID_PLOT_CHART_VIEW));
    auto* chart = dynamic_cast<CChartPlotMDIChildWnd*>(frame->GetLastNewWindow());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetParams().nLineSkip, 1);
    EXPECT_EQ(chart->GetParams().fZScale, 1.0f);
    // The size code does come from field 1 of the preference, unlike the skip and the Z scale.
    EXPECT_EQ(chart->GetParams().nSizeCode, 3);
    EXPECT_EQ(chart->GetEffectiveSkip(), 3);
    EXPECT_EQ(chart->GetOrqChildKind(), EOrqChildKind::ChartPlot);
    QApplication::processEvents();
    SaveTestShot(*chart, "chart-plot-window");
    for (QMdiSubWindow* sub : frame->GetMDIClient()->subWindowList())
        if (auto* window = dynamic_cast<CImageMDIChildFrm*>(sub))
            window->SetModifiedFlag(FALSE);
    m_dialogs.Answer(IDNO);
    // Locals die in reverse order, so without this reset the file and the page would go before the
    // frame. Deferred deletions are then run by hand, as no event loop follows to do it.
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ChartPlot, ValuesFarFromTheirRangeStayInTheBitmap)
{
    SImageSpec spec = Waves();
    // The range of 4,000,000,000 does not fit in 32 bits, and at Z scale 100 it spans about 600
    // curve spacings, far more than the bitmap is high.
    spec.value = [](int x, int) { return x == 0 ? -2000000000 : 2000000000; };
    auto page = MakeImagePage(spec);
    CChartPlotMDIChildWnd window(nullptr);
    ASSERT_TRUE(window.InitializeDisplay(page.get(), {}));
    SChartPlotParams params = window.GetParams();
    params.fZScale = 100.0f;
    EXPECT_EQ(window.OnUpdateChartParams(&params), 0);
    // On a constant page the range plus one is 1, so by the rule k is 600 times the spacing and
    // the products go far beyond an int. The update must still return 0.
    spec.value = [](int, int) { return 2000000000; };
    auto flat = MakeImagePage(spec);
    ASSERT_TRUE(window.InitializeDisplay(flat.get(), {}));
    EXPECT_EQ(window.OnUpdateChartParams(&params), 0);
}

TEST_F(ChartPlot, WithoutAPageTheUserIsToldAndNothingIsDrawn)
{
    CChartPlotMDIChildWnd window(nullptr);
    EXPECT_FALSE(window.InitializeDisplay(nullptr, {}));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_FALSE(m_dialogs.Calls().front().text.empty());
    EXPECT_FALSE(window.DrawChart());
    EXPECT_EQ(window.OnUpdateChartParams(nullptr), -1);
}

TEST_F(ChartPlot, ItsMenuAndPopUpSetTheChartAndCopyItOnlyOnceAPageIsShown)
{
    CChartPlotMDIChildWnd window(nullptr);
    window.resize(300, 300);
    window.show();
    // Menu 7056: the copy and the settings, both off without a page.
    auto* bar = window.findChild<QMenuBar*>(QStringLiteral("7056"));
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* menu : bar->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&Edit"), QStringLiteral("&Chart")}));
    for (const UINT id : {CChartPlotMDIChildWnd::ID_COPY, CChartPlotMDIChildWnd::ID_CHART_SETTINGS}) {
        ASSERT_NE(window.GetAction(id), nullptr) << id;
        EXPECT_FALSE(window.GetAction(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(window.OnCommand(CChartPlotMDIChildWnd::ID_COPY));

    auto page = MakeImagePage(Waves());
    ASSERT_TRUE(window.InitializeDisplay(page.get(), {}));
    QApplication::processEvents();
    EXPECT_TRUE(window.GetAction(CChartPlotMDIChildWnd::ID_COPY)->isEnabled());
    // Emptied first, so an image found afterwards must come from the copy command.
    QApplication::clipboard()->clear();
    window.GetAction(CChartPlotMDIChildWnd::ID_COPY)->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), window.GetArea()->size());
    // What was copied is the chart: the curves' pen colour is in it.
    bool pen = false;
    for (int y = 0; y < copied.height() && !pen; ++y)
        for (int x = 0; x < copied.width() && !pen; ++x)
            pen = (copied.pixel(x, y) | 0xFF000000u) == CChartPlotMDIChildWnd::kPenColor;
    EXPECT_TRUE(pen);

    // The pop-up 6431 opens the settings, which apply to this window.
    const std::unique_ptr<QMenu> popup = window.BuildPopupMenu();
    EXPECT_EQ(popup->objectName(), QStringLiteral("6431"));
    ASSERT_FALSE(popup->actions().isEmpty());
    QAction* settings = popup->actions().front();
    EXPECT_EQ(settings->data().toUInt(), CChartPlotMDIChildWnd::ID_CHART_SETTINGS);
    bool opened = false;
    m_dialogs.OnDialog([&](QDialog& dialog) { opened = dynamic_cast<CChartSettingsDlg*>(&dialog) != nullptr; });
    settings->trigger();
    EXPECT_TRUE(opened);
    // The callback refers to the local variable opened, while the recorder belongs to the fixture
    // and outlives it, so it is taken out before the test ends.
    m_dialogs.OnDialog({});
}

// The base fixture is built first, so InitOrvane has run before m_window exists. The page is
// declared before the window and is therefore destroyed after it.
class ChartSettings : public ChartPlot {
protected:
    ChartSettings()
    {
        m_page = MakeImagePage(Waves());
        EXPECT_TRUE(m_window.InitializeDisplay(m_page.get(), {}));
    }
    // Applies to the plot (mode 1), opened as the window opens it.
    std::unique_ptr<CChartSettingsDlg> Open(int mode = 1)
    {
        auto dialog = std::make_unique<CChartSettingsDlg>(&m_window, m_window.GetParams());
        dialog->OnInitDialog();
        dialog->SetApplyMode(1);
        if (mode == 2)
            QTest::mouseClick(dialog->GetRadio(CChartSettingsDlg::IDC_APPLY_ALL), Qt::LeftButton);
        dialog->show();
        return dialog;
    }
    std::unique_ptr<CImageDataPage> m_page;
    CChartPlotMDIChildWnd m_window{nullptr};
};

TEST_F(ChartSettings, SpinsStopAtTheirLimitsAndApplyAtOnce)
{
    auto dialog = Open();
    EXPECT_FALSE(dialog->GetOkButton()->isVisible());
    QToolButton* skipDown = dialog->GetSpinButton(CChartSettingsDlg::IDC_LINE_SKIP_SPIN, false);
    QToolButton* skipUp = dialog->GetSpinButton(CChartSettingsDlg::IDC_LINE_SKIP_SPIN, true);
    QTest::mouseClick(skipDown, Qt::LeftButton);
    EXPECT_EQ(dialog->GetEdit(CChartSettingsDlg::IDC_LINE_SKIP)->text(), QStringLiteral("1"));
    // Twenty steps from 1 would reach 21, so the spin has to stop at 16.
    for (int k = 0; k < 20; ++k)
        QTest::mouseClick(skipUp, Qt::LeftButton);
    EXPECT_EQ(dialog->GetEdit(CChartSettingsDlg::IDC_LINE_SKIP)->text(), QStringLiteral("16"));
    EXPECT_EQ(m_window.GetParams().nLineSkip, 16) << "applied at once";
    EXPECT_EQ(m_window.GetEffectiveSkip(), 16);

    QTest::mouseClick(dialog->GetSpinButton(CChartSettingsDlg::IDC_ZSCALE_SPIN, true), Qt::LeftButton);
    EXPECT_FLOAT_EQ(m_window.GetParams().fZScale, 1.1f);
    QLineEdit* z = dialog->GetEdit(CChartSettingsDlg::IDC_ZSCALE);
    // Two steps of 0.1 from 99.85 would give 100.05, so the value must stop at 100; from -99.95 a
    // single step down would pass -100. Setting the text alone commits nothing, hence the call to
    // OnEditDone.
    z->setText(QStringLiteral("99.85"));
    EXPECT_TRUE(dialog->OnEditDone(CChartSettingsDlg::IDC_ZSCALE));
    for (int k = 0; k < 5; ++k)
        QTest::mouseClick(dialog->GetSpinButton(CChartSettingsDlg::IDC_ZSCALE_SPIN, true), Qt::LeftButton);
    EXPECT_FLOAT_EQ(m_window.GetParams().fZScale, 100.0f);
    z->setText(QStringLiteral("-99.95"));
    dialog->OnEditDone(CChartSettingsDlg::IDC_ZSCALE);
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(dialog->GetSpinButton(CChartSettingsDlg::IDC_ZSCALE_SPIN, false), Qt::LeftButton);
    EXPECT_FLOAT_EQ(m_window.GetParams().fZScale, -100.0f);
}

TEST_F(ChartSettings, AnInvalidEditGetsItsValueBackAndAppliesNothing)
{
    auto dialog = Open();
    QLineEdit* skip = dialog->GetEdit(CChartSettingsDlg::IDC_LINE_SKIP);
    QLineEdit* z = dialog->GetEdit(CChartSettingsDlg::IDC_ZSCALE);
    const SChartPlotParams before = m_window.GetParams();
    // 0 and 17 lie just outside the range 1 to 16; the other two are not numbers.
    for (const char* bad : {"0", "17", "two", ""}) {
        skip->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(dialog->OnEditDone(CChartSettingsDlg::IDC_LINE_SKIP)) << bad;
        EXPECT_EQ(skip->text(), QStringLiteral("1")) << bad;
    }
    // "nan" can parse as a number yet fails every comparison, so a test for being below -100 or
    // above 100 would not catch it.
    for (const char* bad : {"100.5", "-101", "nan", "1e9"}) {
        z->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(dialog->OnEditDone(CChartSettingsDlg::IDC_ZSCALE)) << bad;
        EXPECT_EQ(z->text(), QStringLiteral("1")) << bad;
    }
    EXPECT_EQ(m_window.GetParams().nLineSkip, before.nLineSkip);
    EXPECT_EQ(m_window.GetParams().fZScale, before.fZScale);
    // Leaving the edit with a good value applies it.
    skip->setText(QStringLiteral("4"));
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the parameters can be checked on the next line.
    QApplication::sendEvent(skip, &leaving);
    EXPECT_EQ(m_window.GetParams().nLineSkip, 4);
    EXPECT_EQ(m_window.GetEffectiveSkip(), 4);
}

TEST_F(ChartSettings, AllPlotsModeWritesThePreferenceAndLeavesOpenPlotsAlone)
{
    auto dialog = Open(2);
    EXPECT_TRUE(dialog->GetRadio(CChartSettingsDlg::IDC_APPLY_ALL)->isChecked());
    QTest::mouseClick(dialog->GetSpinButton(CChartSettingsDlg::IDC_LINE_SKIP_SPIN, true), Qt::LeftButton);
    QTest::mouseClick(dialog->GetSpinButton(CChartSettingsDlg::IDC_ZSCALE_SPIN, false), Qt::LeftButton);
    // Starting from 1 and 1.0, one click up on the skip gives 2 and one click down on the Z scale
    // gives 0.9. The fixture's destructor removes these values from the shared preference again.
    const tagSPlotSet& plot = *CAppPrefPersistence::GetInstance().GetPlotSet();
    EXPECT_EQ(plot.dwFields[CPlotOrientationPage::kLineSkipField], 2u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(plot.dwFields[CPlotOrientationPage::kZScaleField]), 0.9f);
    EXPECT_EQ(plot.dwFields[1], static_cast<DWORD>(m_window.GetParams().nSizeCode));
    EXPECT_EQ(m_window.GetParams().nLineSkip, 1) << "the open plot keeps its own";
    EXPECT_EQ(m_window.GetParams().fZScale, 1.0f);
    // Back to the current plot: only the mode changes.
    QTest::mouseClick(dialog->GetRadio(CChartSettingsDlg::IDC_APPLY_CURRENT), Qt::LeftButton);
    EXPECT_EQ(dialog->GetApplyMode(), 1);
    // The skip of 2 set for all plots is not carried over to the open window by switching back.
    EXPECT_EQ(m_window.GetParams().nLineSkip, 1);
}

}  // namespace chart_plot_test
