/*
 * These tests open a slice window on a small synthetic grid of spectra and check the slice, the
 * controls and the windows that come out of it. The fixture builds a file holding an image and a
 * grid page, shows the grid page in a static graph and sends that graph's slicing command, which
 * is the path most tests take to the dialog. Sample values come from one formula, so an expected
 * slice can be computed point by point. Message boxes go through a recorder that the tests read
 * back. Windows are closed and their deferred deletions delivered before a test relies on them
 * being gone.
 */
#include "orvane/analysis/SliceMDIChildWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqSlicingDlg.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/SpectraPage.h"

namespace slice_window_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeGridPage;
using analysis_pages::MakeImagePage;

// Point p, spectrum r, sample s of the grids.
int32_t GridValue(int p, int r, int s)
{
    // With 16 points and 6 samples the parts never overlap, so a value names its origin: point 5,
    // spectrum 0, sample 2 gives 1000 + 50 + 2 = 1052. A slice that mixes up points, spectra or
    // samples therefore shows a wrong number.
    return 1000 * (r + 1) + 10 * p + s;
}

// Opens one frame for each test and removes it again afterwards. The recorder and the folders are
// members, so they exist before the constructor body runs and outlive the destructor body, during
// which the frame goes away.
class SliceWindow : public ::testing::Test {
protected:
    SliceWindow()
    {
        InitOrvane();
        // User settings in INI format are redirected to the test's folder before the frame opens,
        // so what is read or stored there does not touch the settings of the person running the
        // tests.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        COrqTwoWindowSelection::GetInstance().Clear();
        // The cast leaves m_frame null if no panel of this type opens. A constructor cannot end a
        // test with a fatal assertion, so the tests check the pointer themselves first.
        m_frame = dynamic_cast<COrqMDIFrameWnd*>(COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0));
        if (m_frame != nullptr) {
            m_frame->showNormal();
            m_frame->resize(1200, 800);
        }
        QApplication::processEvents();
    }
    ~SliceWindow() override
    {
        if (m_frame != nullptr)
            COrqWrapper::GetInstance()->RemoveOrqFromList(m_frame);
        // Objects released with deleteLater go only when their DeferredDelete event is delivered.
        // No event loop is running here, so the event is sent by hand while the members are still
        // alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // A file with the image the spectra were taken on and a grid of 4 × 4 points.
    std::unique_ptr<CFixtureFile> GridFile(int spectra, const std::wstring& xUnits = L"V", const std::wstring& label = L"Current",
                                           int lineType = 3)
    {
        analysis_pages::SImageSpec spec;
        spec.width = 8;
        spec.height = 8;
        auto image = MakeImagePage(spec);
        // The grid becomes the second page of the file, which is why the tests read page 1; page 0
        // is the image.
        auto grid = MakeGridPage(4, 4, spectra, 6, &GridValue, xUnits, label);
        grid->m_sPage.nLineType = lineType;
        // Both pages are destroyed when this function returns, so the raw pointers in the list are
        // good only while the CFixtureFile constructor runs.
        return std::make_unique<CFixtureFile>(m_folder, L"grid.wz4", std::vector<CKyvPage*>{image.get(), grid.get()});
    }

    // The slice window the static graph of the page opens through its slicing command.
    CSliceMDIChildWnd* SliceFromStaticGraph(const CKyvPage& page)
    {
        // Returns null when there is no frame, no graph or no slice window, so a caller needs just
        // one check.
        if (m_frame == nullptr || !m_frame->CreateGraphWindow(page))
            return nullptr;
        auto* graph = dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
        if (graph == nullptr)
            return nullptr;
        graph->OnCommand(CStaticGraphMDIChildWnd::ID_SLICING);
        QApplication::processEvents();
        // When slicing is refused the newest window is still the static graph, and the cast turns
        // that into null. The refusal test depends on this.
        return dynamic_cast<CSliceMDIChildWnd*>(m_frame->GetLastNewWindow());
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"slice-window-settings"};
    lumo_test::TestFolder m_folder{"slice-window-files"};
    COrqMDIFrameWnd* m_frame = nullptr;
};

// Copies the page's integers out, so they stay comparable after the page changes or goes. A page
// without data gives an empty vector, and the size assertion in the test fails instead of a read
// through null.
std::vector<int32_t> Values(const CKyvPage& page)
{
    const int32_t* data = page.GetPageData();
    return data != nullptr ? std::vector<int32_t>(data, data + page.GetPageDataHeld()) : std::vector<int32_t>{};
}

// Follows one dialog from typing a voltage through opening the image, smoothing and averaging to
// Cancel. The steps share the same dialog, so each starts from the state the one before it left.
TEST_F(SliceWindow, VoltageThreeOfSpectrumOneOpensTheImageOfTheThirdSamples)
{
    ASSERT_NE(m_frame, nullptr);
    auto file = GridFile(2);
    CSliceMDIChildWnd* window = SliceFromStaticGraph(*file->Read(1));
    ASSERT_NE(window, nullptr);
    COrqSlicingDlg* dlg = window->GetSlicingDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetSpectraPerPosition(), 2);
    EXPECT_TRUE(dlg->GetAverageCheck()->isEnabled());
    auto* caption = qobject_cast<QLabel*>(FindControl(*dlg, COrqSlicingDlg::IDC_VOLTAGE_CAPTION, true));
    ASSERT_NE(caption, nullptr);
    // The upper limit is the number of samples in a spectrum, 6 in the fixture's grid, and
    // voltages are counted from 1.
    EXPECT_EQ(caption->text(), QStringLiteral("Voltage Number (1 to 6)"));
    // The window is the panel's size: nothing of it is cut off.
    EXPECT_GE(window->widget()->width(), dlg->sizeHint().width());
    EXPECT_GE(window->widget()->height(), dlg->sizeHint().height());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Voltage 3, typed as a person does.
    QSpinBox* voltage = dlg->GetVoltageSpin();
    voltage->setFocus();
    // Selecting the old number first makes the typed digit replace it; otherwise the 3 would be
    // added to the digits already there.
    voltage->selectAll();
    QTest::keyClicks(voltage, "3");
    QTest::keyClick(voltage, Qt::Key_Return);
    EXPECT_EQ(dlg->GetSlider()->value(), 3);
    const CKyvPage* slice = dlg->GetSlice();
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->m_sPage.rcPage.width, 4);
    EXPECT_EQ(slice->m_sPage.rcPage.height, 4);
    const std::vector<int32_t> values = Values(*slice);
    ASSERT_EQ(values.size(), 16U);
    // Voltage 3 is sample index 2, and the slice is expected from the first spectrum, index 0. The
    // stored integers times the Z scale must give back the grid's values: 1002 at point 0, 1152 at
    // point 15.
    for (int p = 0; p < 16; ++p)
        EXPECT_NEAR(values[static_cast<size_t>(p)] * slice->GetZScale(), GridValue(p, 0, 2), 1e-3) << "point " << p;
    EXPECT_FALSE(dlg->GetPreview()->pixmap().isNull());
    // The preview keeps the slice's picture, a pixel a grid point, fitted into its sunken edge.
    EXPECT_EQ(dlg->GetPreview()->GetBitmap().size(), QSize(4, 4));
    EXPECT_LE(dlg->GetPreview()->pixmap().width(), dlg->GetPreview()->contentsRect().width());
    SaveTestShot(*window, "slice-window");
    SaveTestShot(*dlg, "slice-dialog");

    // Open: an image window of the slice, its sliced voltage "%s %s".
    auto* open = qobject_cast<QPushButton*>(FindControl(*dlg, COrqSlicingDlg::IDC_OPEN, true));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
    auto* image = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPage(), nullptr);
    // The text ends in a space because the voltage and the mode title are joined by one, and the
    // title is empty for raw data.
    EXPECT_EQ(image->GetPage()->m_sPage.strSlicedVoltage, L"0.2 V ");
    EXPECT_EQ(Values(*image->GetPage()), values);

    // Smoothing over 5 points names its mode in the text.
    dlg->SetDataMode(COrqSlicingDlg::ID_MODE_SMOOTH + 1);
    // The title brings its own leading space, so together with the joining space two spaces stand
    // before Smooth5 in the opened image's text.
    EXPECT_EQ(dlg->ModeTitle(), L" Smooth5");
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
    // The second click must have made another window, so the pointer is fetched again; the first
    // image still carries the text without a mode.
    image = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPage()->m_sPage.strSlicedVoltage, L"0.2 V  Smooth5");

    // Averaging disables the spectrum number.
    QTest::mouseClick(dlg->GetAverageCheck(), Qt::LeftButton);
    EXPECT_FALSE(dlg->GetSpectrumSpin()->isEnabled());

    // Cancel closes the slice window.
    QPointer<CSliceMDIChildWnd> alive(window);
    auto* cancel = qobject_cast<QPushButton*>(FindControl(*dlg, IDCANCEL, true));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::processEvents();
    // At this point the window may be hidden and waiting for deletion or already deleted, and both
    // count as closed. The QPointer makes the question possible, since it turns null when the
    // window is destroyed.
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    // Now the pending deletion is delivered, after which the window must be really gone and not
    // just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

// Runs the dialog over four grids that differ from the first case in one property each, so a wrong
// state points at the property that caused it.
TEST_F(SliceWindow, ControlStatesFollowThePage)
{
    ASSERT_NE(m_frame, nullptr);
    // Averaging needs more than one spectrum a point. The density-of-states mode needs X in volts
    // and a current as the label, but not a second spectrum, as the second row shows.
    const struct {
        const char* what;
        int spectra;
        const wchar_t* xUnits;
        const wchar_t* label;
        bool average;
        bool densityOfStates;
    } cases[] = {
        {"current against volts", 2, L"V", L"Current", true, true},
        {"one spectrum a point", 1, L"V", L"Current", false, true},
        {"X not in volts", 2, L"mV", L"Current", true, false},
        {"not a current", 2, L"V", L"dI/dV", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = GridFile(c.spectra, c.xUnits, c.label);
        CSliceMDIChildWnd* window = SliceFromStaticGraph(*file->Read(1));
        ASSERT_NE(window, nullptr);
        COrqSlicingDlg* dlg = window->GetSlicingDlg();
        EXPECT_EQ(dlg->GetAverageCheck()->isEnabled(), c.average);
        EXPECT_EQ(dlg->IsDataModeEnabled(COrqSlicingDlg::ID_MODE_DOS), c.densityOfStates);
        // The threshold edit only in the density-of-states mode.
        EXPECT_FALSE(dlg->GetThresholdEdit()->isEnabled());
        // The mode is requested even where it is disabled. In those cases the request must not
        // enable the threshold edit, so the expected state is the same flag as for the mode
        // itself.
        dlg->SetDataMode(COrqSlicingDlg::ID_MODE_DOS);
        EXPECT_EQ(dlg->GetThresholdEdit()->isEnabled(), c.densityOfStates);
        // Each round closes its window and has it deleted, so the next one does not meet a slice
        // window left from the case before.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Repeats the slice for several line types after a trip through a file. If the integers were read
// back as floats, or the reverse, the values would no longer match the formula.
TEST_F(SliceWindow, GridPagesOfEveryLineTypeReadFromAFileSliceToTheirValues)
{
    ASSERT_NE(m_frame, nullptr);
    // Line types the file keeps as floats elsewhere: a grid page's integers must stay integers.
    for (const int lineType : {1, 2, 3, 5}) {
        SCOPED_TRACE(lineType);
        auto file = GridFile(1, L"V", L"Current", lineType);
        CSliceMDIChildWnd* window = SliceFromStaticGraph(*file->Read(1));
        ASSERT_NE(window, nullptr);
        COrqSlicingDlg* dlg = window->GetSlicingDlg();
        ASSERT_NE(dlg, nullptr);
        QSpinBox* voltage = dlg->GetVoltageSpin();
        voltage->setFocus();
        voltage->selectAll();
        QTest::keyClicks(voltage, "4");
        QTest::keyClick(voltage, Qt::Key_Return);
        const CKyvPage* slice = dlg->GetSlice();
        ASSERT_NE(slice, nullptr);
        const std::vector<int32_t> values = Values(*slice);
        ASSERT_EQ(values.size(), 16U);
        // Voltage 4 is sample index 3, so point 15 must give 1000 + 150 + 3 = 1153 whatever the
        // line type.
        for (int p = 0; p < 16; ++p)
            EXPECT_NEAR(values[static_cast<size_t>(p)] * slice->GetZScale(), GridValue(p, 0, 3), 1e-3) << "point " << p;
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Covers the picture beside the mode choice and both sources of the voltage range: offset and step
// for a grid, the stored X values for a page that has its own.
TEST_F(SliceWindow, EachDataModeShowsItsPictureAndTheVoltagesKeepTheirRange)
{
    ASSERT_NE(m_frame, nullptr);
    auto file = GridFile(1);
    CSliceMDIChildWnd* window = SliceFromStaticGraph(*file->Read(1));
    ASSERT_NE(window, nullptr);
    COrqSlicingDlg* dlg = window->GetSlicingDlg();
    ASSERT_NE(dlg, nullptr);
    // One picture a mode, each its own, and the one shown follows the mode chosen.
    const struct {
        UINT item;
        int dataMode;
    } modes[] = {{COrqSlicingDlg::ID_MODE_RAW, 0},      {COrqSlicingDlg::ID_MODE_SMOOTH, 1},   {COrqSlicingDlg::ID_MODE_DERIV, 2},
                 {COrqSlicingDlg::ID_MODE_DERIV2, 3},   {COrqSlicingDlg::ID_MODE_INTEGRAL, 4}, {COrqSlicingDlg::ID_MODE_DOS, 5}};
    std::vector<QImage> pictures;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.dataMode);
        const QImage picture = COrqSlicingDlg::ModePicture(mode.dataMode);
        // Comparing with the pictures collected so far covers each pair once by the end of the
        // loop, so two modes sharing a picture are found.
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other);
        pictures.push_back(picture);
        dlg->SetDataMode(mode.item);
        // Images of different formats do not compare equal, and a trip through a pixmap may change
        // the format, so the shown picture is converted back before the comparison.
        EXPECT_EQ(dlg->GetModePicture()->pixmap().toImage().convertToFormat(picture.format()), picture);
    }
    SaveTestShot(*dlg, "slice-dialog-mode");

    // A grid without X values: the X offset by the X step, six voltages.
    double first = 0.0;
    double last = 0.0;
    double step = 0.0;
    dlg->GetVoltageRange(first, last, step);
    const CKyvPage& grid = *file->Read(1);
    EXPECT_DOUBLE_EQ(first, grid.GetXOffset());
    EXPECT_NEAR(step, grid.GetXScale(), 1e-7);
    // Six samples span five steps, so the last voltage lies 5 and not 6 steps after the offset.
    EXPECT_NEAR(last, grid.GetXOffset() + 5 * grid.GetXScale(), 1e-6);

    // A page of its own X values: the first and last of them bound the voltages.
    auto xy = std::make_unique<CLineDataPage>(tagPlotType{0}, tagDataSource{37});
    xy->SetPageRect({0, 0, 4, 2});
    xy->SetPageGridXSize(1);
    xy->SetPageGridYSize(1);
    xy->AllocFloatData(8);
    // The first four floats are the X values of the four columns, the other four belong to the
    // second row. A range reaching 4.0 would mean that the second row had been read as voltages.
    const float values[] = {0.1f, 0.2f, 0.4f, 0.8f, 1.0f, 2.0f, 3.0f, 4.0f};
    std::copy(std::begin(values), std::end(values), xy->m_pFloatData.begin());
    COrqSlicingDlg own(std::move(xy), nullptr);
    // The dialog is never shown here, so its initialisation is called directly before the range is
    // asked for.
    ASSERT_TRUE(own.OnInitDialog());
    own.GetVoltageRange(first, last, step);
    EXPECT_FLOAT_EQ(static_cast<float>(first), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(last), 0.8f);
    // The X values are unevenly spaced, 0.1, 0.2 and 0.4 apart, so the step is the mean over the
    // three intervals: 0.7 / 3, about 0.233.
    EXPECT_NEAR(step, (0.8 - 0.1) / 3.0, 1e-6);
    EXPECT_EQ(own.GetVoltages().size(), 4U);
}

// Slicing needs both a grid and an image in the same file. Each page here lacks one of them, and
// must give the message instead of a window.
TEST_F(SliceWindow, PagesWithoutAGridOrImageHeaderAreNotSliced)
{
    ASSERT_NE(m_frame, nullptr);
    // A line page of no grid, and a grid whose file holds no image.
    auto line = analysis_pages::MakeFunctionLinePage(2, 8, [](int, int k) { return k; }, L"V", 3);
    CFixtureFile lineFile(m_folder, L"line.wz4", {line.get()});
    auto grid = MakeGridPage(4, 4, 1, 6, &GridValue);
    CFixtureFile gridFile(m_folder, L"grid-alone.wz4", {grid.get()});
    size_t told = 0;
    for (const CKyvPage* page : {lineFile.Read(0), gridFile.Read(0)}) {
        EXPECT_EQ(SliceFromStaticGraph(*page), nullptr);
        // The count must grow by exactly one for each page, so a refusal told twice or not at all
        // fails. The assertion also guarantees that back() has an element to return.
        ASSERT_EQ(m_dialogs.Calls().size(), ++told);
        EXPECT_EQ(m_dialogs.Calls().back().text, L"Slicing is not applicable ");
    }
}

// Reaches the slice window from the chart of a page graph instead of the static graph's command.
TEST_F(SliceWindow, SlicingOfAPageGraphOpensTheSliceWindow)
{
    ASSERT_NE(m_frame, nullptr);
    // The chart opens the window through a registered creator, so this is checked first; without
    // it a later failure would not tell what is absent.
    ASSERT_TRUE(CKyvGraphChart::HasSliceWindowCreator());
    auto file = GridFile(1);
    std::unique_ptr<CKyvPage> page = file->Page(1);
    kyv_page_graph_fixture::SPageGraph graph;
    graph.Show(*page);
    // The page graph in a window of the frame, as the graph frame shows it.
    auto* sub = new QMdiSubWindow;
    m_frame->GetMDIClient()->addSubWindow(sub);
    graph.window->setParent(sub);
    sub->setWidget(graph.window);
    sub->show();
    QApplication::processEvents();
    graph.chart->SlicePage(1);
    QApplication::processEvents();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    auto* window = dynamic_cast<CSliceMDIChildWnd*>(m_frame->GetLastNewWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetSlicingDlg()->GetSpectraPerPosition(), 1);
    ASSERT_NE(window->GetSlicingDlg()->GetSlice(), nullptr);
    // The graph window belongs to the fixture object, but a subwindow deletes its children. It is
    // taken out and given back to its host before sub is deleted, or the fixture would be left
    // with a dangling pointer.
    sub->setWidget(nullptr);
    graph.window->setParent(&graph.host);
    delete sub;
}

}  // namespace slice_window_test

namespace slice_window_test {

TEST_F(SliceWindow, PageInfoOfTheStaticGraphShowsTheFirstPagesInformation)
{
    ASSERT_NE(m_frame, nullptr);
    auto file = GridFile(1);
    ASSERT_TRUE(m_frame->CreateGraphWindow(*file->Read(1)));
    auto* graph = dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
    ASSERT_NE(graph, nullptr);
    QString shown;
    // The handler has to be in place before the command is sent, because the text is taken while
    // the box is open. Other kinds of dialog leave the string empty, which the assertion below
    // catches.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&dialog))
            shown = QString::fromStdWString(box->m_strText);
    });
    EXPECT_TRUE(graph->OnCommand(CStaticGraphMDIChildWnd::ID_PAGE_INFO));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("Current")));
    // The pattern finds a line feed with some character other than a carriage return before it, so
    // the line breaks within the text have to be CR LF pairs.
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

}  // namespace slice_window_test

namespace slice_window_test {

// An add-plot is a state of the frame, with a pending mark on the window that started it and a
// flag on the other. Closing the starter must clear the frame's operation and the other's flag.
TEST_F(SliceWindow, ClosingTheWindowThatStartedAnAddPlotEndsIt)
{
    ASSERT_NE(m_frame, nullptr);
    auto file = GridFile(1);
    ASSERT_TRUE(m_frame->CreateGraphWindow(*file->Read(1)));
    // A QPointer is used because this window is destroyed during the test, while the other one
    // outlives it and can stay a plain pointer.
    QPointer<CStaticGraphMDIChildWnd> source(dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow()));
    ASSERT_TRUE(m_frame->CreateGraphWindow(*file->Read(1)));
    auto* other = dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
    ASSERT_NE(source, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(source->OnCommand(CStaticGraphMDIChildWnd::ID_ADD_PLOT));
    EXPECT_EQ(m_frame->GetOperation(), COrqMDIFrameWnd::EOperation::AddPlot);
    EXPECT_TRUE(source->GetAddPlotPending());
    EXPECT_TRUE(other->GetAddPlotFlag());
    // A second start while picking does nothing.
    EXPECT_TRUE(other->OnCommand(CStaticGraphMDIChildWnd::ID_ADD_PLOT));
    // The command still reports that it was handled, but the pending mark stays with the window
    // that began the operation.
    EXPECT_FALSE(other->GetAddPlotPending());

    EXPECT_TRUE(source->close());
    // The close may leave the window waiting for deletion, so the deletion is delivered before the
    // frame's state is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_frame->GetOperation(), COrqMDIFrameWnd::EOperation::None);
    EXPECT_FALSE(other->GetAddPlotFlag());
}

}  // namespace slice_window_test
