// The analysis image window's processing, saving and export, driven as a person drives them:
// menu commands, regions dragged in the view, dialog answers; results checked against values
// the test computes from the pages it wrote.

#include "orvane/analysis/ImageMDIChildFrm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QFileDialog>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTest>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/ImageProcessingDlgs.h"
#include "orvane/analysis/ImgViewFileDialog.h"
#include "orvane/analysis/PlaneSubtractDlgs.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/ProcessingMsgDlg.h"
#include "orvane/analysis/TwoWindowDlgs.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ExportImage.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Wz3Writer.h"

namespace image_processing_test {

namespace fs = std::filesystem;
using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// The physical values of a page, row by row.
std::vector<float> Physical(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    std::vector<float> values;
    for (int y = 0; y < rc.height; ++y)
        for (int x = 0; x < rc.width; ++x)
            values.push_back(fotrix::CProcess::Zdata(&page, x, y));
    return values;
}

std::vector<int32_t> Stored(const CKyvPage& page)
{
    return {page.GetPageData(), page.GetPageData() + page.GetPageDataCount()};
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The labels of the file's pages, in order.
std::vector<std::wstring> Labels(const std::wstring& path)
{
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (const CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        labels.push_back(label);
    }
    return labels;
}

// A 32 x 32 plane a·x + b·y + c with a raised square bump of height h in the middle.
constexpr int kSide = 32;
constexpr int kBump = 400;
int32_t PlaneWithBump(int x, int y)
{
    const bool bump = x >= 12 && x < 20 && y >= 12 && y < 20;
    return 30 * x - 20 * y + 500 + (bump ? kBump : 0);
}

class ImageProcessing : public ImageFrameFixture {
protected:
    ImageProcessing() : ImageFrameFixture("processing") {}

    static SImageSpec Spec(std::function<int32_t(int, int)> value, uint8_t id = 1, int side = kSide)
    {
        SImageSpec spec;
        spec.width = side;
        spec.height = side;
        spec.id = id;
        spec.value = std::move(value);
        return spec;
    }
    // As the browser hands it over: the page as it is in its file.
    CImageMDIChildFrm* Open(const std::vector<CKyvPage*>& pages, const std::wstring& name, size_t shown = 0)
    {
        return OpenFromFile(pages, name, shown, CKyvPage::kCopySameIdentity);
    }
    CImageMDIChildFrm* Open(const SImageSpec& spec, const std::wstring& name = L"image.wz4")
    {
        auto page = MakeImagePage(spec);
        return Open({page.get()}, name);
    }
    // A rectangle region dragged over page pixels (x0, y0) to (x1, y1), in that direction.
    static void DragRegion(CImageMDIChildFrm& window, int x0, int y0, int x1, int y1)
    {
        window.OnCommand(CImageView::ID_DRAW_RECTANGLE);
        QWidget* view = window.GetImageView();
        const QPoint from = ViewPoint(window, x0, y0);
        const QPoint to = ViewPoint(window, x1, y1);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    }
    std::wstring Path(const char* name) const { return (m_data / name).wstring(); }
};

// ---- in-place processing ----

TEST_F(ImageProcessing, EachCorrectionGivesItsClosedFormResultAndOneUndoStepRestoresTheStoredValues)
{
    struct Case {
        const char* name;
        std::function<int32_t(int, int)> value;
        std::function<void(ImageProcessing&, CImageMDIChildFrm&)> run;
        // Checks the physical values after the step.
        std::function<void(const std::vector<float>&)> check;
    };
    const auto flatOutsideBump = [](const std::vector<float>& v) {
        // Away from the bump all values agree, and the bump stands the bump's height above them.
        const float level = v[0];
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const bool bump = x >= 12 && x < 20 && y >= 12 && y < 20;
                EXPECT_NEAR(v[static_cast<size_t>(y * kSide + x)] - level, bump ? kBump * 1e-3f : 0.0f, 2e-3f) << x << "," << y;
            }
    };
    const Case cases[] = {
        {"plane subtract", PlaneWithBump,
         [](ImageProcessing&, CImageMDIChildFrm& w) { CProcessingMsgDlg::RunOperation(w, CProcessingMsgDlg::kPlane); },
         [](const std::vector<float>& v) {
             // The fit over the whole page takes the bump's share as offset only: the plane goes.
             for (int y = 0; y < kSide; ++y)
                 EXPECT_NEAR(v[static_cast<size_t>(y * kSide + 2)], v[static_cast<size_t>(y * kSide + 29)], 2e-3f);
             EXPECT_NEAR(v[static_cast<size_t>(15 * kSide + 15)] - v[0], kBump * 1e-3f, 2e-2f);
         }},
        {"parabola subtract", [](int x, int y) { return 3 * (x - 16) * (x - 16) + 2 * (y - 16) * (y - 16) + 7 * x + 100; },
         [](ImageProcessing&, CImageMDIChildFrm& w) { CProcessingMsgDlg::RunOperation(w, CProcessingMsgDlg::kParabola); },
         [](const std::vector<float>& v) {
             for (const float z : v)
                 EXPECT_NEAR(z, v[0], 5e-3f);
         }},
        {"X offset", [](int x, int y) { return 5 * x + 300 * (y % 5) - 40 * y; },
         [](ImageProcessing&, CImageMDIChildFrm& w) {
             w.GetImageView();
             w.OnCommand(CImageMDIChildFrm::ID_X_OFFSET);
         },
         [](const std::vector<float>& v) {
             for (int y = 0; y < kSide; ++y) {
                 double sum = 0.0;
                 for (int x = 0; x < kSide; ++x)
                     sum += v[static_cast<size_t>(y * kSide + x)];
                 EXPECT_NEAR(sum / kSide, 0.0, 2e-3) << "row " << y;
             }
         }},
        {"defined background plane", PlaneWithBump,
         [](ImageProcessing&, CImageMDIChildFrm& w) {
             DragRegion(w, 1, 1, 10, 30);
             DragRegion(w, 22, 1, 30, 30);
             w.OnCommand(CImageMDIChildFrm::ID_DEFINE_PLANE);
         },
         flatOutsideBump},
        {"median", [](int x, int y) { return (x * 7 + y * 3) % 11 == 0 && x > 0 && y > 0 && x < kSide - 1 && y < kSide - 1 ? 5000 : 100; },
         [](ImageProcessing&, CImageMDIChildFrm& w) { w.OnCommand(CImageMDIChildFrm::ID_MEDIAN); },
         [](const std::vector<float>& v) {
             for (const float z : v)
                 EXPECT_NEAR(z, 0.1f, 1e-3f);
         }},
    };
    uint8_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageMDIChildFrm* window = Open(Spec(c.value, id), platform::Format(L"case%d.wz4", id));
        ++id;
        ASSERT_NE(window, nullptr);
        const std::vector<int32_t> before = Stored(*window->GetPage());
        const QImage pictureBefore = window->GetPicture();
        m_dialogs.Answer(IDOK);
        c.run(*this, *window);
        EXPECT_TRUE(window->IsModified());
        EXPECT_TRUE(window->IsUndoPossible());
        c.check(Physical(*window->GetPage()));
        EXPECT_NE(window->GetPicture(), pictureBefore) << "the view shows the new values";
        ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_EDIT_UNDO));
        EXPECT_EQ(Stored(*window->GetPage()), before);
        EXPECT_FALSE(window->IsUndoPossible());
        EXPECT_EQ(window->GetPicture(), pictureBefore);
        window->SetModifiedFlag(FALSE);
        window->close();
    }
}

TEST_F(ImageProcessing, CancellingAConfirmationLeavesThePageAndOKRunsTheOperationOfItsCode)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump));
    ASSERT_NE(window, nullptr);
    const std::vector<int32_t> before = Stored(*window->GetPage());
    for (const UINT command : {CImageMDIChildFrm::ID_X_OFFSET, CImageMDIChildFrm::ID_X_SLOPE, CImageMDIChildFrm::ID_Y_OFFSET,
                               CImageMDIChildFrm::ID_Y_SLOPE, CImageMDIChildFrm::ID_SMOOTH, CImageMDIChildFrm::ID_SHARPEN,
                               CImageMDIChildFrm::ID_MEDIAN, CImageMDIChildFrm::ID_FILTER}) {
        SCOPED_TRACE(command);
        m_dialogs.Answer(IDCANCEL);
        const size_t calls = m_dialogs.Calls().size();
        window->GetAction(command)->trigger();
        ASSERT_EQ(m_dialogs.Calls().size(), calls + 1);
        EXPECT_EQ(m_dialogs.Calls().back().kind, RecordingDialogs::EKind::DoModal);
        EXPECT_EQ(Stored(*window->GetPage()), before);
        EXPECT_FALSE(window->IsModified());
    }

    // Each code runs its operation on the target, then the linked views are updated.
    class CRecordingTarget : public IImageProcessingTarget {
    public:
        int PerformBackgroundPlaneSubtract() override { return Note("plane"); }
        int PerformBackgroundParabolaSubtract(const float* c, int mode) override
        {
            return Note(c == nullptr && mode == 0 ? "parabola" : "parabola?");
        }
        int BackgroundSubtractWraper(int kind) override { return Note("wrapper " + std::to_string(kind)); }
        int PerformSmoothImage(BOOL fromRaw) override { return Note(fromRaw == FALSE ? "smooth" : "smooth raw"); }
        int PerformImageSharpen() override { return Note("sharpen"); }
        int PerformMedianFilter() override { return Note("median"); }
        int PerformFilterImage() override { return Note("filter"); }
        int UpdateAllPageViewLink() override { return Note("links"), 0; }
        int Note(const std::string& what)
        {
            calls.push_back(what);
            return 1;
        }
        std::vector<std::string> calls;
    };
    const char* expected[] = {"plane", "parabola", "wrapper 0", "wrapper 2", "wrapper 1", "wrapper 3",
                              "smooth", "sharpen", "median", "filter"};
    for (int code = 1; code <= 10; ++code) {
        SCOPED_TRACE(code);
        CRecordingTarget target;
        CProcessingMsgDlg dialog;
        dialog.SetTarget(&target, CProcessingMsgDlg::kTargetImageWindow);
        dialog.SetOperation(code);
        m_dialogs.Answer(IDOK);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(target.calls, (std::vector<std::string>{expected[code - 1], "links"}));
    }
    CRecordingTarget none;
    CProcessingMsgDlg cancelled;
    cancelled.SetTarget(&none, CProcessingMsgDlg::kTargetImageWindow);
    cancelled.SetOperation(CProcessingMsgDlg::kMedian);
    m_dialogs.Answer(IDCANCEL);
    cancelled.DoModal();
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(ImageProcessing, CropInEitherDragDirectionGivesTheSubArrayAndResamplingGivesPowersOfTwo)
{
    const auto value = [](int x, int y) { return 13 * x + 101 * y; };
    std::vector<std::vector<int32_t>> crops;
    for (const bool reversed : {false, true}) {
        CImageMDIChildFrm* window = Open(Spec(value, reversed ? 2 : 1), reversed ? L"b.wz4" : L"a.wz4");
        ASSERT_NE(window, nullptr);
        if (reversed)
            DragRegion(*window, 20, 17, 5, 9);
        else
            DragRegion(*window, 5, 9, 20, 17);
        m_dialogs.Answer(IDNO);   // not resampled
        ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CROP));
        tagRECT_SIZE rc;
        window->GetPage()->GetPageRect(rc);
        EXPECT_EQ(rc.width, 16);
        EXPECT_EQ(rc.height, 9);
        EXPECT_TRUE(window->GetImageView()->GetRegions().empty());
        // The physical values of the kept pixels are the stored ones.
        const std::vector<float> kept = Physical(*window->GetPage());
        for (int y = 0; y < rc.height; ++y)
            for (int x = 0; x < rc.width; ++x)
                EXPECT_NEAR(kept[static_cast<size_t>(y * rc.width + x)], value(x + 5, y + 9) * 1e-3f, 1e-3f);
        crops.push_back(Stored(*window->GetPage()));
    }
    EXPECT_EQ(crops[0], crops[1]);

    CImageMDIChildFrm* window = Open(Spec(value, 3), L"c.wz4");
    DragRegion(*window, 5, 9, 20, 17);
    m_dialogs.Answer(IDYES);
    const float xScale = window->GetPage()->GetXScale();
    const float yScale = window->GetPage()->GetYScale();
    window->OnCommand(CImageMDIChildFrm::ID_CROP);
    tagRECT_SIZE rc;
    window->GetPage()->GetPageRect(rc);
    EXPECT_EQ(rc.width, 32);
    EXPECT_EQ(rc.height, 32);
    EXPECT_NEAR(window->GetPage()->GetXScale(), xScale * 16.0f / 32.0f, xScale * 1e-4f);
    EXPECT_NEAR(window->GetPage()->GetYScale(), yScale * 9.0f / 32.0f, yScale * 1e-4f);
}

TEST_F(ImageProcessing, TheLatticeCorrectionGivesTheFactorsOfTheLatticeWrittenAndNoKeepsTheScales)
{
    SImageSpec spec = Spec([](int x, int y) { return x + y; });
    spec.xScale = 1e-10f;
    spec.yScale = 1e-10f;
    CImageMDIChildFrm* window = Open(spec);
    ASSERT_NE(window, nullptr);
    // The lattice as measured: vectors (20, 0) and (-8, 16) pixels of 1 Å. The true lattice is
    // these vectors under x' = fx·x + k·y, y' = fy·y.
    const double fx = 1.25;
    const double k = 0.3;
    const double fy = 0.9;
    const double a[2] = {20e-10, 0.0};
    const double b[2] = {-8e-10, 16e-10};
    const double a2[2] = {fx * a[0] + k * a[1], fy * a[1]};
    const double b2[2] = {fx * b[0] + k * b[1], fy * b[1]};
    const double p = std::hypot(a2[0], a2[1]) / 1e-10;
    const double q = std::hypot(b2[0], b2[1]) / 1e-10;
    const double angle = std::acos((a2[0] * b2[0] + a2[1] * b2[1]) / (std::hypot(a2[0], a2[1]) * std::hypot(b2[0], b2[1]))) * 180.0 / M_PI;

    // Without points, then with too small an angle.
    size_t calls = m_dialogs.Calls().size();
    EXPECT_EQ(window->CorrectAnglePlot(static_cast<float>(p), static_cast<float>(q), static_cast<float>(angle)), 0);
    ASSERT_EQ(m_dialogs.Calls().size(), calls + 1);
    EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(CImageMDIChildFrm::IDS_NO_POINTS));
    window->SetLatticePoints({{{10, 10}, {30, 10}, {2, 26}}});
    EXPECT_EQ(window->CorrectAnglePlot(static_cast<float>(p), static_cast<float>(q), 0.5f), 0);
    EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(CImageMDIChildFrm::IDS_ANGLE_REFUSED));

    m_dialogs.Answer(IDNO);
    EXPECT_EQ(window->CorrectAnglePlot(static_cast<float>(p), static_cast<float>(q), static_cast<float>(angle)), 0);
    const std::wstring question = m_dialogs.Calls().back().text;
    EXPECT_NE(question.find(platform::Format(L"X scale times axis %.3f, Y scale times %.3f, skew %.1f\u00B0 (was 0.0\u00B0)", fx, fy,
                                             std::atan(k / fy) * 180.0 / M_PI)),
              std::wstring::npos)
        << QString::fromStdWString(question).toStdString();
    EXPECT_FLOAT_EQ(window->GetPage()->GetXScale(), 1e-10f);

    m_dialogs.Answer(IDYES);
    EXPECT_EQ(window->CorrectAnglePlot(static_cast<float>(p), static_cast<float>(q), static_cast<float>(angle)), 1);
    EXPECT_NEAR(window->GetPage()->GetXScale(), fx * 1e-10, 1e-14);
    EXPECT_NEAR(window->GetPage()->GetYScale(), fy * 1e-10, 1e-14);
    EXPECT_NEAR(window->GetPage()->GetXYscale(), k * 1e-10, 1e-14);
}

// ---- dialogs ----

// Types into a numeric edit and presses Enter, as a person does in the dialog in front.
void Type(CKyvEditEx& edit, const QString& text)
{
    QWidget* dialog = edit.GetEditWindow()->window();
    if (!dialog->isVisible() || !dialog->isActiveWindow()) {
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    edit.GetEditWindow()->setFocus();
    QApplication::processEvents();
    edit.GetEditWindow()->selectAll();
    QTest::keyClick(edit.GetEditWindow(), Qt::Key_Backspace);
    QTest::keyClicks(edit.GetEditWindow(), text);
    QTest::keyClick(edit.GetEditWindow(), Qt::Key_Return);
    // Then on to the next field, as Tab takes a person there.
    if (QWidget* next = edit.GetEditWindow()->nextInFocusChain(); next != nullptr && next != edit.GetEditWindow())
        next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

TEST_F(ImageProcessing, TheDialogsHoldTheirValuesInsideTheirLimits)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump));
    ASSERT_NE(window, nullptr);
    struct Case {
        UINT command;
        int edit;
        float minimum;
        float maximum;
        const char* inside;
        float insideValue;
    };
    const Case cases[] = {
        {CImageMDIChildFrm::ID_FAST_SCAN_SMOOTH, CImageSmoothingDlg::IDC_SIZE, 1.0f, 11.0f, "7", 7.0f},
        {CImageMDIChildFrm::ID_X_AVERAGE, CImageAverageDlg::IDC_RANGE, 1.0f, 51.0f, "25", 25.0f},
        {CImageMDIChildFrm::ID_HIGH_PASS, CHighPassSubtractDlg::IDC_WIDTH, 1.0f, 200.0f, "150", 150.0f},
        {CImageMDIChildFrm::ID_STEP_FLATTEN, CBgStepFlattenDlg::IDC_THRESHOLD, 0.1f, 2.0f, "1.5", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        bool seen = false;
        m_dialogs.OnDialog([&](QDialog& dialog) {
            auto* body = dynamic_cast<CProcessingParamDlg*>(&dialog);
            if (body == nullptr)
                return;
            seen = true;
            if (auto* average = dynamic_cast<CImageAverageDlg*>(body))
                average->GetCombo(CImageAverageDlg::IDC_MODE)->setCurrentIndex(1);
            CKyvEditEx& edit = body->GetEdit(c.edit);
            Type(edit, QString::number(c.maximum * 2 + 1));
            EXPECT_LE(edit.GetValue(), c.maximum);
            Type(edit, QString::number(c.minimum / 2 - 1));
            EXPECT_GE(edit.GetValue(), c.minimum);
            Type(edit, QString::fromLatin1(c.inside));
            EXPECT_FLOAT_EQ(edit.GetValue(), c.insideValue);
            SaveTestShot(dialog, "image-dialog-" + std::to_string(c.command));
        });
        m_dialogs.Answer(IDCANCEL);
        ASSERT_TRUE(window->OnCommand(c.command));
        EXPECT_TRUE(seen);
    }
    m_dialogs.OnDialog({});
    // Plain averages have no range.
    CImageAverageDlg average(*window, window->RegionValues(0));
    average.GetCombo(CImageAverageDlg::IDC_MODE)->setCurrentIndex(0);
    EXPECT_FALSE(average.GetEdit(CImageAverageDlg::IDC_RANGE).GetEditWindow()->isEnabled());
    average.GetCombo(CImageAverageDlg::IDC_MODE)->setCurrentIndex(1);
    EXPECT_TRUE(average.GetEdit(CImageAverageDlg::IDC_RANGE).GetEditWindow()->isEnabled());
    // The step-flatten method: the last entry is stored as 0, entry n as 2n + 3.
    EXPECT_EQ(CBgStepFlattenDlg::MethodOfEntry(CBgStepFlattenDlg::kMethodCount - 1), 0);
    EXPECT_EQ(CBgStepFlattenDlg::MethodOfEntry(0), 3);
    EXPECT_EQ(CBgStepFlattenDlg::MethodOfEntry(4), 11);
}

TEST_F(ImageProcessing, AParabolaSpinStepTooSmallToShowIsNudgedByAHundredthInItsDirection)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump));
    ASSERT_NE(window, nullptr);
    bool seen = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* parabola = dynamic_cast<CBackgroundParabolaSubtractDlg*>(&dialog);
        if (parabola == nullptr)
            return;
        seen = true;
        CKyvEditEx& x2 = parabola->GetEdit(CBackgroundParabolaSubtractDlg::IDC_FIRST + 3);
        const double before = x2.GetValue();
        // A step of a thousandth moves the coefficient by the nudge, up and then down again (the
        // spin's delta -1 is its up arrow).
        x2.SetSpinDeltaValue(0.001f, 1);
        x2.OnSpinDeltaPosChange(-1);
        EXPECT_NEAR(x2.GetValue(), before + CBackgroundParabolaSubtractDlg::kNudge, 1e-5);
        x2.OnSpinDeltaPosChange(1);
        EXPECT_NEAR(x2.GetValue(), before, 1e-5);
        // A step of a tenth is taken as it is.
        x2.SetSpinDeltaValue(0.1f, 1);
        x2.OnSpinDeltaPosChange(1);
        EXPECT_NEAR(x2.GetValue(), before - 0.1, 1e-5);
    });
    m_dialogs.Answer(IDCANCEL);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_PARABOLA_SUBTRACT));
    m_dialogs.OnDialog({});
    EXPECT_TRUE(seen);
}

TEST_F(ImageProcessing, TheStepFlattenMethodChosenIsTheWindowTheFlatteningUses)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump));
    ASSERT_NE(window, nullptr);
    tagSProcessData saved;
    fotrix::CImageProcessPreference::GetProcessData(saved);
    struct SCase {
        int entry;
        int window;
    };
    // Entry n is the window of 2n + 3 points (index n); the last entry has no filter of its own.
    for (const SCase c : {SCase{4, 4}, SCase{0, 0}, SCase{CBgStepFlattenDlg::kMethodCount - 1, 0}, SCase{7, 7}}) {
        SCOPED_TRACE(c.entry);
        m_dialogs.OnDialog([&](QDialog& dialog) {
            auto* flatten = dynamic_cast<CBgStepFlattenDlg*>(&dialog);
            if (flatten == nullptr)
                return;
            flatten->GetCombo(CBgStepFlattenDlg::IDC_METHOD)->setCurrentIndex(c.entry);
            QTest::mouseClick(flatten->GetRecalculateButton(), Qt::LeftButton);
        });
        m_dialogs.Answer(IDCANCEL);
        ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_STEP_FLATTEN));
        tagSProcessData data;
        fotrix::CImageProcessPreference::GetProcessData(data);
        EXPECT_EQ(fotrix::processdata::GetInt(data, fotrix::processdata::kFlatteningDerivativeWindow), c.window);
        EXPECT_EQ(CBgStepFlattenDlg::GetStoredMethod(), CBgStepFlattenDlg::MethodOfEntry(c.entry));
    }
    m_dialogs.OnDialog({});
    fotrix::CImageProcessPreference::SetProcessData(saved);
}

TEST_F(ImageProcessing, RecalculateRunsTheFilterAndItsUndoButtonTakesItBack)
{
    CImageMDIChildFrm* window = Open(Spec([](int x, int y) { return (x * 37 + y * 11) % 23 * 10; }));
    ASSERT_NE(window, nullptr);
    const std::vector<int32_t> before = Stored(*window->GetPage());
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* smoothing = dynamic_cast<CImageSmoothingDlg*>(&dialog);
        ASSERT_NE(smoothing, nullptr);
        smoothing->findChild<QCheckBox*>()->setChecked(false);
        EXPECT_FALSE(smoothing->GetUndoButton()->isEnabled());
        QTest::mouseClick(smoothing->GetRecalculateButton(), Qt::LeftButton);
        EXPECT_NE(Stored(*window->GetPage()), before);
        EXPECT_TRUE(smoothing->GetUndoButton()->isEnabled());
        QTest::mouseClick(smoothing->GetUndoButton(), Qt::LeftButton);
        EXPECT_EQ(Stored(*window->GetPage()), before);
        EXPECT_FALSE(smoothing->GetUndoButton()->isEnabled());
    });
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_FAST_SCAN_SMOOTH);
    m_dialogs.OnDialog({});
}

TEST_F(ImageProcessing, ThePlaneDialogPreviewsEachChangeAndUndoAfterCancelGivesTheValuesAtOpening)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump));
    ASSERT_NE(window, nullptr);
    tagSContrast contrast;
    window->GetContrast(contrast, FALSE);
    const int mapMode = contrast.MapMode;
    const std::vector<int32_t> opening = Stored(*window->GetPage());
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_PLANE_SUBTRACT));
    auto* dialog = dynamic_cast<COrqPlaneSubtractDlg*>(window->GetPlaneSubtractDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    window->GetContrast(contrast, FALSE);
    EXPECT_EQ(contrast.MapMode, 0);
    window->UpdateCommands();
    EXPECT_FALSE(window->GetAction(CImageMDIChildFrm::ID_PLANE_SUBTRACT)->isEnabled());
    SaveTestShot(*dialog, "image-plane-subtract");

    std::vector<std::vector<float>> previews;
    for (const char* value : {"1.5", "-2", "0.25"}) {
        Type(dialog->GetEdit(COrqPlaneSubtractDlg::IDC_X_SLOPE), QString::fromLatin1(value));
        previews.push_back(Physical(*window->GetPage()));
    }
    EXPECT_NE(previews[0], previews[1]);
    EXPECT_NE(previews[1], previews[2]);
    QPointer<QDialog> gone = dialog;
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    window->GetContrast(contrast, FALSE);
    EXPECT_EQ(contrast.MapMode, mapMode);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_EDIT_UNDO));
    EXPECT_EQ(Stored(*window->GetPage()), opening);
}

TEST_F(ImageProcessing, TheImageDifferenceWithFactorZeroSubtractsAHundredthOfTheSecondImage)
{
    auto a = MakeImagePage(Spec([](int x, int y) { return 100 * x + y; }, 1, 8));
    auto b = MakeImagePage(Spec([](int x, int y) { return 50 * y - x; }, 2, 8));
    m_files.push_back(std::make_unique<CFixtureFile>(m_data, L"pair.wz4", std::vector<CKyvPage*>{a.get(), b.get()}));
    std::vector<CImageMDIChildFrm*> windows;
    for (size_t i = 0; i < 2; ++i) {
        std::unique_ptr<CKyvPage> page(m_files.back()->Read(i)->GetCopy(CKyvPage::kCopySameIdentity));
        SendPrivateMessage(m_frame.get(), COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), 0);
        windows.push_back(dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow()));
        ASSERT_NE(windows.back(), nullptr);
    }
    QApplication::processEvents();
    std::wstring title;
    float factor = 0.0f;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* sum = dynamic_cast<CImageScaledSumDlg*>(&dialog);
        ASSERT_NE(sum, nullptr);
        title = sum->windowTitle().toStdWString();
        Type(sum->GetFactorEdit(), QStringLiteral("0"));
        factor = sum->GetFactor();
        SaveTestShot(dialog, "image-difference");
    });
    m_dialogs.Answer(IDOK);
    m_frame->OnCommand(COrqMDIFrameWnd::ID_IMAGE_DIFFERENCE, 0, nullptr);
    for (CImageMDIChildFrm* window : windows)
        QTest::mouseClick(window->GetImageView(), Qt::LeftButton, {}, ViewPoint(*window, 1, 1));
    m_dialogs.OnDialog({});
    EXPECT_EQ(title, L"Image Difference");
    EXPECT_FLOAT_EQ(factor, -0.01f);
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    EXPECT_FLOAT_EQ(fotrix::processdata::GetFloat(data, fotrix::processdata::kCombineFactor), -0.01f);
    // The difference opened as a window of its own: A - 0.01 B.
    auto* difference = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(difference, nullptr);
    ASSERT_NE(difference, windows.back());
    const std::vector<float> result = Physical(*difference->GetPage());
    const std::vector<float> first = Physical(*m_files.back()->Read(0));
    const std::vector<float> second = Physical(*m_files.back()->Read(1));
    ASSERT_EQ(result.size(), first.size());
    for (size_t i = 0; i < result.size(); ++i)
        EXPECT_NEAR(result[i], first[i] - 0.01f * second[i], 2e-3f) << i;
}

// ---- analyses ----

TEST_F(ImageProcessing, AnalysesOpenTheirPagesAndTheStatisticsTellTheRegion)
{
    CImageMDIChildFrm* window = Open(Spec([](int x, int y) { return 10 * x + 1000 * (y % 3); }));
    ASSERT_NE(window, nullptr);
    const auto opened = [this] { return m_frame->GetMDIClient()->subWindowList().size(); };
    const qsizetype before = opened();
    // The X average of the page: a line page of the row means.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* average = dynamic_cast<CImageAverageDlg*>(&dialog)) {
            average->GetCombo(CImageAverageDlg::IDC_MODE)->setCurrentIndex(0);
            QTest::mouseClick(average->GetRecalculateButton(), Qt::LeftButton);
        }
    });
    m_dialogs.Answer(IDCANCEL);
    window->OnCommand(CImageMDIChildFrm::ID_X_AVERAGE);
    EXPECT_EQ(opened(), before + 1);
    {
        IOrqChildWindow* graph = OrqChildOf(m_frame->GetLastNewWindow());
        ASSERT_NE(graph, nullptr);
        CKyvPage* average = graph->GetPage();
        ASSERT_NE(average, nullptr);
        // The graph keeps the profile as floats or as integers with the Z scale.
        const float* floats = average->GetFloatDataPtr();
        ASSERT_TRUE(floats != nullptr || average->GetPageData() != nullptr);
        ASSERT_GE(average->GetPageDataCount(), kSide);
        // The mean of each row along X, in the page's Z unit.
        for (int y = 0; y < kSide; ++y) {
            double mean = 0.0;
            for (int x = 0; x < kSide; ++x)
                mean += (10 * x + 1000 * (y % 3)) * 1e-3 / kSide;
            const double value = floats != nullptr ? floats[y] * static_cast<double>(average->GetZScale()) + average->GetZOffset()
                                                   : average->GetPageData()[y] * static_cast<double>(average->GetZScale()) +
                                                         average->GetZOffset();
            EXPECT_NEAR(value, mean, 2e-3) << "row " << y;
        }
    }
    // The histogram of the page.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* histogram = dynamic_cast<CHistogramAnalyzeDlg*>(&dialog))
            QTest::mouseClick(histogram->GetRecalculateButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    window->OnCommand(CImageMDIChildFrm::ID_HISTOGRAM);
    m_dialogs.OnDialog({});
    EXPECT_GE(m_frame->GetMDIClient()->subWindowList().size() + 0, before + 1);

    // Statistics of a dragged region: the text of the region's statistics.
    DragRegion(*window, 2, 3, 9, 11);
    const std::array<int, 5> region = window->RegionValues(0);
    EXPECT_EQ(region, (std::array<int, 5>{2, 3, 9, 11, 0}));
    const size_t calls = m_dialogs.Calls().size();
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_STATISTICS));
    ASSERT_EQ(m_dialogs.Calls().size(), calls + 1);
    std::wstring expected;
    fotrix::CAnalyze::BoxStatistics(window->GetPage(), 0, 2, 3, 9, 11, expected);
    EXPECT_EQ(m_dialogs.Calls().back().text, expected);
    EXPECT_FALSE(expected.empty());
    SaveTestShot(*m_frame, "image-analyses");
}

// ---- saving ----

TEST_F(ImageProcessing, SaveReplacesOnlyItsPageAndYesToTheCloseQuestionSavesAndCloses)
{
    auto first = MakeImagePage(Spec(PlaneWithBump, 1));
    SImageSpec otherSpec = Spec([](int x, int y) { return x * y; }, 2);
    otherSpec.label = L"Other";
    auto other = MakeImagePage(otherSpec);
    CImageMDIChildFrm* window = Open({first.get(), other.get()}, L"two.wz4");
    ASSERT_NE(window, nullptr);
    const std::wstring path = m_files.back()->Path();
    const std::vector<int32_t> otherBefore = Stored(*m_files.back()->Read(1));

    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_MEDIAN);
    ASSERT_TRUE(window->IsModified());
    const std::vector<int32_t> processed = Stored(*window->GetPage());
    ASSERT_TRUE(window->GetAction(CImageMDIChildFrm::ID_FILE_SAVE) != nullptr);
    window->UpdateCommands();
    EXPECT_TRUE(window->GetAction(CImageMDIChildFrm::ID_FILE_SAVE)->isEnabled());
    window->GetAction(CImageMDIChildFrm::ID_FILE_SAVE)->trigger();
    EXPECT_FALSE(window->IsPageModified());
    EXPECT_FALSE(window->IsUndoPossible());
    {
        CKyvFileProcessor reader(path.c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(Stored(*pages.front()), processed);
        EXPECT_EQ(Stored(*pages.back()), otherBefore);
    }

    // Changed again, Yes to the question on closing writes the file and the window goes.
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_X_OFFSET);
    const std::vector<int32_t> offset = Stored(*window->GetPage());
    QPointer<QWidget> gone = window;
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Stored(*pages.front()), offset);
}

TEST_F(ImageProcessing, SaveAsAppendsOrOverwritesAndAFailedOverwriteKeepsTheOldFileAndTheChanges)
{
    SImageSpec keptSpec = Spec([](int x, int y) { return x - y; }, 7);
    keptSpec.label = L"Kept";
    auto kept = MakeImagePage(keptSpec);
    const fs::path target = m_data / "target" / "existing.wz4";
    fs::create_directories(target.parent_path());
    {
        std::list<CKyvPage*> list{kept.get()};
        CKyvFileProcessor writer;
        ASSERT_EQ(writer.PutImageFile(target.wstring().c_str(), &list, 0), 1);
    }
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump, 1));
    ASSERT_NE(window, nullptr);
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_SHARPEN);

    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kAppend;
    });
    ASSERT_TRUE(window->SavePageAs(target.wstring()));
    EXPECT_EQ(Labels(target.wstring()), (std::vector<std::wstring>{L"Kept", L"Topography"}));
    EXPECT_FALSE(window->IsPageModified());

    // Overwrite that cannot be written: the old file byte for byte, the window still modified.
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_MEDIAN);
    const std::string before = FileBytes(target);
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kOverwrite;
    });
    ASSERT_TRUE(lumo_test::SetFolderReadOnly(target.parent_path(), true));
    EXPECT_FALSE(window->SavePageAs(target.wstring()));
    ASSERT_TRUE(lumo_test::SetFolderReadOnly(target.parent_path(), false));
    EXPECT_EQ(FileBytes(target), before);
    EXPECT_TRUE(window->IsPageModified());

    // Overwrite that works leaves this page alone in the file.
    ASSERT_TRUE(window->SavePageAs(target.wstring()));
    EXPECT_EQ(Labels(target.wstring()), (std::vector<std::wstring>{L"Topography"}));
    m_dialogs.OnDialog({});
}

TEST_F(ImageProcessing, AVersionFivePageIsSavedBesideItsFileInTheCurrentFormat)
{
    auto page = MakeImagePage(Spec(PlaneWithBump, 1));
    const fs::path old = m_data / "old.wz3";
    ASSERT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(old), {page.get()}), 1);
    CKyvFileProcessor reader(old.wstring().c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages.front()->GetVersion(), 5);
    CImageMDIChildFrm* window = OpenRead(std::unique_ptr<CKyvPage>(pages.front()->GetCopy(CKyvPage::kCopySameIdentity)));
    ASSERT_NE(window, nullptr);
    m_dialogs.Answer(IDOK);
    window->OnCommand(CImageMDIChildFrm::ID_MEDIAN);
    const std::string oldBytes = FileBytes(old);
    EXPECT_TRUE(window->FileSave());
    const fs::path saved = m_data / "old.WZ4";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(FileBytes(old), oldBytes);
    CKyvFileProcessor again(saved.wstring().c_str());
    std::list<CKyvPage*> savedPages;
    again.GetPageList(&savedPages);
    ASSERT_EQ(savedPages.size(), 1u);
    EXPECT_EQ(Stored(*savedPages.front()), Stored(*window->GetPage()));
    EXPECT_FALSE(window->IsPageModified());
}

// ---- export ----

TEST_F(ImageProcessing, ExportWritesTheBitDepthOfItsFormatTheListingAndTheScalesWiden)
{
    CImageMDIChildFrm* window = Open(Spec(PlaneWithBump, 1), L"x.wz4");
    ASSERT_NE(window, nullptr);
    // The file name proposed for TIFF.
    std::wstring proposed;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* files = dynamic_cast<QFileDialog*>(&dialog); files != nullptr && !files->selectedFiles().isEmpty())
            proposed = files->selectedFiles().front().toStdWString();
    });
    m_dialogs.Answer(IDCANCEL);
    window->OnCommand(CImageMDIChildFrm::ID_EXPORT_FIRST + 5);
    EXPECT_EQ(platform::StoredFileName(proposed), L"x.tif");
    m_dialogs.OnDialog({});
    window->UpdateCommands();
    EXPECT_FALSE(window->GetAction(CImageMDIChildFrm::ID_EXPORT_FIRST + 8)->isEnabled());

    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    output.SetExportSizeMode(1);
    output.SetOverlay(0);
    CAppPrefPersistence::GetInstance().SetOutput(output);
    ASSERT_TRUE(window->ExportToFile(2, Path("x.pcx")));
    ASSERT_TRUE(window->ExportToFile(3, Path("x.eps")));
    ASSERT_TRUE(window->ExportToFile(5, Path("x.bmp")));
    ASSERT_TRUE(window->ExportToFile(6, Path("x.tif")));
    EXPECT_GT(FileBytes(m_data / "x.pcx").size(), 128u);
    EXPECT_NE(FileBytes(m_data / "x.eps").find("%!PS-Adobe"), std::string::npos);
    // The bitmap of the page's pixel size in 24 bits.
    const std::string bmp = FileBytes(m_data / "x.bmp");
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(bmp[28])), 24);
    EXPECT_EQ(QImageReader(QString::fromStdWString(Path("x.bmp"))).size(), QSize(kSide, kSide));
    const QImage tiff(QString::fromStdWString(Path("x.tif")));
    EXPECT_EQ(tiff.size(), QSize(kSide, kSide));

    output.SetOverlay(1);
    CAppPrefPersistence::GetInstance().SetOutput(output);
    ASSERT_TRUE(window->ExportToFile(5, Path("scales.bmp")));
    QImageReader withScales(QString::fromStdWString(Path("scales.bmp")));
    EXPECT_GT(withScales.size().width(), kSide);
    EXPECT_EQ(withScales.size().height(), kSide);

    ASSERT_TRUE(window->ExportToFile(10, Path("x.txt")));
    const std::string listing = FileBytes(m_data / "x.txt");
    EXPECT_EQ(listing, CExportImage::MakeListing(*window->GetPage(), CExportImage::kListImage, 0, 0, kSide - 1, kSide - 1));
    EXPECT_EQ(window->GetExportFormat(), 10);
}

}  // namespace image_processing_test
