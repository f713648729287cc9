/*
 * Checks the colour mapping page in two layers. The first tests call the free functions that turn
 * divisions into pixels, find gaps, move edges and convert gamma, working on plain lists. The
 * others drive the page itself: its controls change the contrast held by the sheet, and a
 * recording image window keeps what was applied to it. A starting contrast goes into the sheet
 * before Init, which hands over the divisions and then runs OnInitDialog. The default contrast and
 * the colour tables are static data shared by all tests, so the fixture and the tests that edit
 * the tables put them back.
 */
#include "orvane/image/ColorMappingPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "OrvaneTestFiles.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/tests/support/TestPages.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "support/RecordingDialogs.h"
#include "support/TestShots.h"
#include "zam/TWin.h"

using fotrix::CDisplayParams;
using namespace colormapping;

namespace colormappingpagetest {

SColorInfo Division(float start, float end)
{
    SColorInfo info;
    info.fLowerBound = start;
    info.fUpperBound = end;
    return info;
}

// Takes the ranges as they come, without sorting or checking, so a test can also build lists that
// break the rules.
std::vector<SColorInfo> Divisions(std::initializer_list<std::pair<float, float>> ranges)
{
    std::vector<SColorInfo> list;
    for (const auto& [start, end] : ranges)
        list.push_back(Division(start, end));
    return list;
}

// ---- the rules ----

TEST(ColorMappingRules, PixelRangesCoverTheStripAndKeepAtLeastOnePixel)
{
    struct Case {
        float start, end;
        int width;
        int first, last;
    };
    // Two pixels are lost at each side, so a width of 104 leaves W = 100. A start of 0.5 gives
    // pixel 50, and an end of 1.0 gives 99, because the last pixel lies one before the end. The
    // range 0.25 to 0.25 would end at 24 and is raised to 25.
    const Case cases[] = {
        {0.0f, 1.0f, 104, 0, 99},      // W = width - 4
        {0.5f, 1.0f, 104, 50, 99},
        {0.25f, 0.25f, 104, 25, 25},   // an empty range still has its pixel
        {0.0f, 1.0f, 2, 0, 0},         // a strip narrower than its edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The pixels count from the inner left side of the strip. Drawing and mouse code has to
        // add the 2 pixels of the edge.
        const SPixelRange r = DivisionPixelRange(c.start, c.end, c.width);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

TEST(ColorMappingRules, GapsBetweenDivisionsAreFoundAndNarrowOnesRefused)
{
    const auto list = Divisions({{0.0f, 0.45f}, {0.55f, 1.0f}});
    // W = 100: the gap holds pixels 45..54.
    const auto gap = FindGap(list, 50, 104);
    ASSERT_TRUE(gap.has_value());
    // The gap is reported with the exact bounds of its neighbours, not with values computed back
    // from pixels, so a division put into it leaves no sliver.
    EXPECT_FLOAT_EQ(gap->start, 0.45f);
    EXPECT_FLOAT_EQ(gap->end, 0.55f);
    EXPECT_EQ(gap->insertAt, 1);
    EXPECT_TRUE(CanFillGap(*gap));
    EXPECT_FALSE(FindGap(list, 20, 104).has_value()) << "inside a division";

    // The search and the width check are separate: a gap of 0.05 is found but may not be filled,
    // while the 0.1 above may.
    const auto narrow = FindGap(Divisions({{0.0f, 0.45f}, {0.5f, 1.0f}}), 47, 104);
    ASSERT_TRUE(narrow.has_value());
    EXPECT_FALSE(CanFillGap(*narrow));

    // Behind the last division the gap runs to 1.0, and insertAt equals the size of the list,
    // which means appending.
    const auto last = FindGap(Divisions({{0.0f, 0.5f}}), 90, 104);
    ASSERT_TRUE(last.has_value());
    EXPECT_FLOAT_EQ(last->end, 1.0f);
    EXPECT_EQ(last->insertAt, 1);
}

TEST(ColorMappingRules, AnEdgeStopsAtItsNeighbourWithoutPushAndMovesItWithPush)
{
    auto list = Divisions({{0.0f, 0.4f}, {0.5f, 1.0f}});
    // The arguments are the division, whether its start is meant, the wanted position and whether
    // to push. 0.3 lies beyond the neighbour's end at 0.4, so the edge halts there, and the call
    // still counts as done.
    ASSERT_TRUE(MoveSlider(list, 1, true, 0.3f, false));
    EXPECT_FLOAT_EQ(list[1].fLowerBound, 0.4f) << "stops at the neighbour's end";
    EXPECT_FLOAT_EQ(list[0].fUpperBound, 0.4f);

    list = Divisions({{0.0f, 0.4f}, {0.5f, 1.0f}});
    // The neighbour ends kPushGap before the moved edge, so the two never share a position after a
    // push.
    ASSERT_TRUE(MoveSlider(list, 1, true, 0.3f, true));
    EXPECT_FLOAT_EQ(list[1].fLowerBound, 0.3f);
    EXPECT_FLOAT_EQ(list[0].fUpperBound, 0.3f - kPushGap) << "the neighbour's end moves along";

    // Without push an edge keeps the minimum width before its own other edge.
    list = Divisions({{0.0f, 0.4f}, {0.5f, 1.0f}});
    // The start is at 0, so the end cannot go below 0 + kMinDivisionWidth, although 0.0 was asked
    // for.
    ASSERT_TRUE(MoveSlider(list, 0, false, 0.0f, false));
    EXPECT_FLOAT_EQ(list[0].fUpperBound, kMinDivisionWidth);
    // With push the start carries the end along past it.
    ASSERT_TRUE(MoveSlider(list, 0, true, 0.2f, true));
    // Division 0 is only kMinDivisionWidth wide after the step before, so a start of 0.2 lies past
    // its end. The end is therefore set anew behind the start.
    EXPECT_FLOAT_EQ(list[0].fLowerBound, 0.2f);
    EXPECT_FLOAT_EQ(list[0].fUpperBound, 0.2f + kPushGap + kMinDivisionWidth);
}

TEST(ColorMappingRules, APushThatCannotBeDoneMovesNothing)
{
    // Three divisions with almost no space between them. The untouched copy shows that a refused
    // move is all or nothing: no neighbour may be left half pushed.
    const auto packed = Divisions({{0.0f, 0.1f}, {0.1001f, 0.2f}, {0.2001f, 1.0f}});
    auto list = packed;
    // Division 1 would have to leave the range below 0.
    EXPECT_FALSE(MoveSlider(list, 2, true, 0.05f, true));
    EXPECT_EQ(list, packed);
    // A positive amount pans towards 0, so division 1 would start at 0.0101 and run into division
    // 0, which begins at 0.
    EXPECT_FALSE(PanCLUT(list, 1, 0.09f, true));
    EXPECT_EQ(list, packed);
    EXPECT_FALSE(MoveSlider(list, 7, true, 0.5f, true)) << "no such division";
    // NaN compares false with every number, so limits alone would not stop it. It has to be
    // refused as such.
    EXPECT_FALSE(MoveSlider(list, 0, false, std::nanf(""), false));
    EXPECT_EQ(list, packed);
}

TEST(ColorMappingRules, APanStopsAtTheEndsAndNeighboursWithItsWidth)
{
    auto list = Divisions({{0.2f, 0.5f}});
    // The amount is subtracted: 0.2 to 0.5 would become -0.3 to 0.0. The pan is cut short at the
    // lower end instead of squeezing the division, which keeps its width of 0.3.
    ASSERT_TRUE(PanCLUT(list, 0, 0.5f, false));   // both edges by -0.5
    EXPECT_NEAR(list[0].fLowerBound, 0.0f, 2 * kPushGap);
    EXPECT_NEAR(list[0].fUpperBound - list[0].fLowerBound, 0.3f, 1e-6f);
    ASSERT_TRUE(PanCLUT(list, 0, -2.0f, false));
    EXPECT_NEAR(list[0].fUpperBound, 1.0f, 2 * kPushGap);
    // The tolerance above would let a rounding error through to just over 1.0, so the upper limit
    // is checked strictly as well.
    EXPECT_LE(list[0].fUpperBound, 1.0f);
    EXPECT_NEAR(list[0].fUpperBound - list[0].fLowerBound, 0.3f, 1e-6f);

    list = Divisions({{0.0f, 0.3f}, {0.4f, 0.6f}, {0.7f, 1.0f}});
    // The start would go from 0.4 to 0.2, but the neighbour ends at 0.3. Only 0.1 of the pan is
    // done, which gives 0.3 to 0.5.
    ASSERT_TRUE(PanCLUT(list, 1, 0.2f, false));
    EXPECT_FLOAT_EQ(list[1].fLowerBound, 0.3f) << "stops at the neighbour";
    EXPECT_NEAR(list[1].fUpperBound, 0.5f, 1e-6f);
    // This goes on from 0.3 to 0.5. With push the start reaches 0.2 and division 0 gives way.
    ASSERT_TRUE(PanCLUT(list, 1, 0.1f, true));
    EXPECT_NEAR(list[1].fLowerBound, 0.2f, 1e-6f);
    EXPECT_NEAR(list[0].fUpperBound, 0.2f - kPushGap, 1e-6f) << "pushed along";
}

TEST(ColorMappingRules, GammaSliderEndsAndEveryPositionSurviveAFloatRoundTrip)
{
    // The ends and the middle are 0.1, 10 and 1, so equal distances on the slider are equal
    // factors and not equal differences.
    EXPECT_NEAR(GammaFromSliderPos(0), 0.1, 1e-12);
    EXPECT_NEAR(GammaFromSliderPos(10), 10.0, 1e-12);
    EXPECT_NEAR(GammaFromSliderPos(5), 1.0, 1e-12);
    EXPECT_EQ(SliderPosFromGamma(10.0), 10);
    EXPECT_EQ(SliderPosFromGamma(0.1), 0);
    for (int p = 0; p <= kGammaSliderMax; ++p) {
        SCOPED_TRACE(p);
        // A division keeps its gamma as a float.
        const auto stored = static_cast<float>(GammaFromSliderPos(p));
        // The float differs slightly from the double it came from. The way back has to round to
        // the nearest position, since cutting off could land one position too low.
        EXPECT_EQ(SliderPosFromGamma(stored), p);
        EXPECT_EQ(SliderPosFromGamma(GammaFromSliderPos(p)), p);
    }
    EXPECT_EQ(SliderPosFromGamma(0.0), 5) << "no gamma shows the middle";
    // Values beyond the scale stop at its end.
    EXPECT_EQ(SliderPosFromGamma(1e9), 10);
}

// ---- the page ----

// Records what reaches the image window.
class RecordingFrame : public IImageDisplayFrameWnd {
public:
    int SetContrastChanged(BOOL changed) override
    {
        changes.push_back(changed);
        return 1;
    }
    // Keeps a copy for each call, in order. The field current is left alone, so a later
    // GetContrast answers what the test prepared and not what was applied last.
    int SetContrast(const tagSContrast& contrast) override
    {
        applied.push_back(contrast);
        return 1;
    }
    // The flag picks between two prepared answers: the automatic limits or the contrast in use. It
    // is also recorded, so a test can see which of the two the page asked for.
    int GetContrast(tagSContrast& contrast, BOOL automatic) override
    {
        contrast = automatic ? autoContrast : current;
        asked.push_back(automatic);
        return 1;
    }
    int UpdatePage() override { return ++pageUpdates; }
    // The map belongs to this frame. Tests fill it in place before they report a change of source.
    fotrix::SPixMap* GetPixMap() override { return &pixMap; }
    int InvalidateImage() override { return ++invalidated; }

    std::vector<BOOL> changes;
    std::vector<tagSContrast> applied;
    std::vector<BOOL> asked;
    tagSContrast current;
    tagSContrast autoContrast;
    fotrix::SPixMap pixMap;
    int pageUpdates = 0;
    int invalidated = 0;
};

// A sheet of the given kind over a recording image window, starting from the default contrast.
struct SSheet {
    // The window is set before the contrast.
    explicit SSheet(int kind = CImageManipulationSheet::kAnalysisImage) : sheet(kind)
    {
        sheet.SetImageWnd(&frame);
        sheet.SetContrast(CDisplayParams::m_sDefaultContrast);
    }
    // Gives access to the sheet's own contrast. A write here bypasses the page, so neither the
    // controls nor the image window hear of it.
    tagSContrast& contrast() { return sheet.GetContrast(); }

    // Declared before the sheet, which keeps a pointer to it, so it is built first and destroyed
    // last.
    RecordingFrame frame;
    CImageManipulationSheet sheet;
};

// Stands for the real-time frame and keeps the command ids it is sent, in order.
struct RecordingModes : IRTImageModeReceiver {
    void ChangeDCModes(UINT id) override { dataModes.push_back(id); }
    void ChangeSmoothMode(UINT id) override { smoothModes.push_back(id); }
    std::vector<UINT> dataModes;
    std::vector<UINT> smoothModes;
};

// Stands for the history window. Each call adds an entry, so a message sent twice shows up as well
// as a missing one.
struct RecordingHistory : IHistoryImageReceiver {
    void OnShowHistoryNotifications(BOOL show) override { notifications.push_back(show); }
    void OnShowHistoryParamChanges(BOOL show) override { paramChanges.push_back(show); }
    std::vector<BOOL> notifications;
    std::vector<BOOL> paramChanges;
};

class ColorMappingPageTest : public testing::Test {
protected:
    // The page gets a pointer to the sheet inside SSheet and does not own it. Both hooks are in
    // place before a test can call OnInitDialog.
    explicit ColorMappingPageTest(int kind = CImageManipulationSheet::kAnalysisImage)
        : m_savedContrast(CDisplayParams::m_sDefaultContrast), sheet(kind), page(&sheet.sheet)
    {
        page.SetImageUpdateHook(&ColorMappingPageTest::Hook, this);
        page.SetResetOtherPagesHook([this] { ++resets; });
    }
    // The default contrast is static, so a changed one would reach the tests that run later.
    ~ColorMappingPageTest() override { CDisplayParams::m_sDefaultContrast = m_savedContrast; }

    // The page takes a plain function and a context pointer, so the fixture travels as the
    // context. The call is counted before the exception, so a throwing hook is counted too.
    static void Hook(void* context)
    {
        auto* self = static_cast<ColorMappingPageTest*>(context);
        ++self->hookCalls;
        if (self->hookThrows)
            throw std::runtime_error("bad range");
    }
    void Init(std::vector<SColorInfo> divisions)
    {
        // The divisions go in before the dialog is initialised, so the controls start from them. A
        // failed assertion here ends Init only, and the test that called it goes on.
        page.SetClutParams(divisions);
        ASSERT_TRUE(page.OnInitDialog());
    }
    // The page point of a fraction of the strip, at the height of the given area.
    QPoint At(double fraction, int areaId) const
    {
        const QRect strip = page.GetArea(CColorMappingPage::kStripAreaId);
        // Uses the same inner width as DivisionPixelRange. With W = 300 the fraction 0.5 is 150
        // pixels right of the inner left side. The height comes from the area asked for, because a
        // press means different things in different bands.
        return {strip.left() + 2 + static_cast<int>(std::lround(fraction * (strip.width() - 4))),
                page.GetArea(areaId).center().y()};
    }
    template <class T>
    T* Control(int id) const
    {
        // The cast is not checked at run time, so T has to be the real class of the control with
        // this id.
        return static_cast<T*>(page.GetControl(id));
    }
    // Text put into a Z edit and committed, as Enter does.
    void EnterZ(int id, const QString& text)
    {
        CKyvEditEx* edit = page.GetZEdit(id);
        edit->GetEditWindow()->setText(text);
        // QLineEdit clears its modified mark in setText. It is set by hand so that UpdateValue
        // sees the text as typed by a user.
        edit->GetEditWindow()->setModified(true);
        edit->UpdateValue();
    }

private:
    // Members are built in the order they are declared. Standing before the sheet and the page,
    // this copy is taken before either of them exists, which is why the private part sits between
    // two protected ones.
    tagSContrast m_savedContrast;

protected:
    SSheet sheet;
    CColorMappingPage page;
    int hookCalls = 0;
    int resets = 0;
    bool hookThrows = false;
};

TEST_F(ColorMappingPageTest, StartsWithOneDivisionAndTheInitialState)
{
    // These values must hold already after construction, before the dialog is initialised.
    EXPECT_EQ(page.GetPaintFlags(), 15);
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
    EXPECT_EQ(page.GetPhysUnits(), L"m");
    ASSERT_TRUE(page.OnInitDialog());
    // Init was not used and no divisions were given, so the page makes one over the whole range by
    // itself.
    ASSERT_EQ(page.GetClutDivisionSize(), 1);
    EXPECT_FLOAT_EQ(page.GetColorInfoList()[0].fLowerBound, 0.0f);
    EXPECT_FLOAT_EQ(page.GetColorInfoList()[0].fUpperBound, 1.0f);
    EXPECT_EQ(page.GetCurSelGammaCurve(), 0);
    EXPECT_FALSE(page.GetControl(CColorMappingPage::kRemoveDivisionId)->isEnabled()) << "the last cannot go";
    for (const int id : {CColorMappingPage::kHistogramAreaId, CColorMappingPage::kStripAreaId,
                         CColorMappingPage::kRulerAreaId, CColorMappingPage::kMarkerAreaId,
                         CColorMappingPage::kPreviewAreaId})
        EXPECT_FALSE(page.GetArea(id).isEmpty()) << id;
}

TEST_F(ColorMappingPageTest, DivisionsFromAFileAreKeptInsideTheRange)
{
    // One row for each kind of bad input: not a number, start behind end, far outside the range,
    // and infinite. None is dropped; the bounds are corrected instead.
    auto list = Divisions({{std::nanf(""), 0.3f}, {0.6f, 0.4f}, {-5.0f, 1e30f}, {0.2f, INFINITY}});
    Init(list);
    ASSERT_EQ(page.GetClutDivisionSize(), 4);
    for (const SColorInfo& d : page.GetColorInfoList()) {
        EXPECT_GE(d.fLowerBound, 0.0f);
        EXPECT_LE(d.fUpperBound, 1.0f);
        EXPECT_LE(d.fLowerBound, d.fUpperBound);
    }
    EXPECT_FLOAT_EQ(page.GetColorInfoList()[1].fLowerBound, 0.4f) << "start and end swapped";
    for (const SPixelRange& r : page.GetPixelRanges()) {
        EXPECT_GE(r.first, 0);
        // W is the width minus 4, so the last valid pixel is the width minus 5.
        EXPECT_LE(r.last, page.GetArea(CColorMappingPage::kStripAreaId).width() - 5);
    }
    EXPECT_FALSE(page.RenderStrip().isNull());
    EXPECT_FALSE(page.RenderGammaArea().isNull());
    // A longer list is cut to the limit, not refused.
    std::vector<SColorInfo> many(40, Division(0.0f, 1.0f));
    page.SetClutParams(many);
    EXPECT_EQ(page.GetClutDivisionSize(), kMaxDivisions);
}

TEST_F(ColorMappingPageTest, AddingFillsAWideGapAndRefusesANarrowOne)
{
    Init(Divisions({{0.0f, 0.45f}, {0.5f, 0.6f}, {0.7f, 1.0f}}));
    page.OnAddDivision();
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateAdding);
    // The press falls into the gap from 0.45 to 0.5. The refusal leaves the page in the adding
    // state, so the user can press in another gap at once.
    page.OnDivisionPress(At(0.475, CColorMappingPage::kStripAreaId));
    EXPECT_EQ(page.GetClutDivisionSize(), 3) << "a gap of 0.05 is refused";
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateAdding) << "still adding";

    page.OnDivisionPress(At(0.65, CColorMappingPage::kStripAreaId));
    ASSERT_EQ(page.GetClutDivisionSize(), 4);
    // The new division fills the gap from 0.6 to 0.7 completely, takes the place between its
    // neighbours and becomes the selected one. The refused press before it did not run the update
    // hook, hence the single call.
    const SColorInfo& added = page.GetColorInfoList()[2];
    EXPECT_FLOAT_EQ(added.fLowerBound, 0.6f);
    EXPECT_FLOAT_EQ(added.fUpperBound, 0.7f);
    EXPECT_EQ(page.GetCurSelGammaCurve(), 2);
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(ColorMappingPageTest, FifteenDivisionsAtMostAndTheLastCannotBeRemoved)
{
    std::vector<SColorInfo> list;
    // Division i starts at i * 0.05 and is 0.04 wide, so the last one, i = 13, ends at 0.69.
    for (int i = 0; i < 14; ++i)
        list.push_back(Division(i * 0.05f, i * 0.05f + 0.04f));
    Init(list);
    auto* add = Control<QPushButton>(CColorMappingPage::kAddDivisionId);
    ASSERT_TRUE(add->isEnabled());
    page.OnAddDivision();
    // AddDivisionAt takes a pixel of the inner strip: 270 of 300 is 0.9, well inside the free
    // space.
    ASSERT_TRUE(page.AddDivisionAt(270));   // the free space from 0.69 to 1.0, W = 300
    EXPECT_EQ(page.GetClutDivisionSize(), 15);
    EXPECT_FALSE(add->isEnabled());
    // The limit is kept in two places: the page does not start adding, and a direct InsertAt is
    // refused too.
    page.OnAddDivision();
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
    EXPECT_FALSE(page.InsertAt(0, Division(0.0f, 0.01f)));
    EXPECT_EQ(page.GetClutDivisionSize(), 15);

    // An empty list is replaced by one division, so code that uses the selected division always
    // finds one.
    page.SetClutParams({});
    EXPECT_EQ(page.GetClutDivisionSize(), 1);
    page.OnRemoveDivision();
    EXPECT_EQ(page.GetClutDivisionSize(), 1);
    EXPECT_FALSE(page.RemoveAt(0));
}

TEST_F(ColorMappingPageTest, RemovingSelectsThePreviousDivisionAndReplacingTakesTheComboColours)
{
    Init(Divisions({{0.0f, 0.3f}, {0.3f, 0.6f}, {0.6f, 1.0f}}));
    page.SetCurSelGammaCurve(2);
    page.OnRemoveDivision();
    EXPECT_EQ(page.GetClutDivisionSize(), 2);
    EXPECT_EQ(page.GetCurSelGammaCurve(), 1);

    // The default entry is the last.
    const auto saved = CDisplayParams::m_sDefaultCLUT;
    // Values that differ from the usual ones in every colour field, so a copied field can be told
    // from one that was left alone.
    CDisplayParams::m_sDefaultCLUT.sHSVStart = {33.0f, 0.3f, 0.4f};
    CDisplayParams::m_sDefaultCLUT.sHSVEnd = {44.0f, 0.5f, 0.6f};
    CDisplayParams::m_sDefaultCLUT.nDirection = 0;
    CDisplayParams::m_sDefaultCLUT.nColors = 17;
    CDisplayParams::m_sDefaultCLUT.strName = L"Mine";
    // The names are filled in again after the default table has changed, and before its entry is
    // chosen by position.
    page.FillClutNames();
    auto* combo = Control<QComboBox>(CColorMappingPage::kClutComboId);
    page.SetCLUTSelection(combo->count() - 1);
    // Read before the replacement, because replacing takes over colours and direction but must not
    // bring in the 17.
    const int colours = page.GetCurClutDivision()->nColors;
    page.OnReplaceColors();
    const SColorInfo& d = *page.GetCurClutDivision();
    EXPECT_EQ(d.sHSVStart, CDisplayParams::m_sDefaultCLUT.sHSVStart);
    EXPECT_EQ(d.sHSVEnd, CDisplayParams::m_sDefaultCLUT.sHSVEnd);
    EXPECT_EQ(d.nDirection, 0);
    EXPECT_EQ(d.nColors, colours) << "not the number of colours";
    // The fixture puts back only the contrast, so the table is restored here.
    CDisplayParams::m_sDefaultCLUT = saved;
}

TEST_F(ColorMappingPageTest, HitTestingFindsEdgesAndInsidesWithTheSelectedFirst)
{
    Init(Divisions({{0.0f, 0.5f}, {0.5f, 1.0f}}));
    using EHit = CColorMappingPage::EHit;
    EHit hit = EHit::None;
    // The histogram, but not the strip, answers a hit test. The same call in the strip's band
    // below gives -1 and None.
    EXPECT_EQ(page.GetGammaCurveDivision(At(0.25, CColorMappingPage::kHistogramAreaId), hit), 0);
    EXPECT_EQ(hit, EHit::Inside);
    EXPECT_EQ(page.GetGammaCurveDivision(At(0.75, CColorMappingPage::kStripAreaId), hit), -1) << "the strip's band";
    EXPECT_EQ(hit, EHit::None);
    // Pixel 150 ends division 0 and starts division 1: the selected one answers.
    page.SetCurSelGammaCurve(1);
    EXPECT_EQ(page.GetGammaCurveDivision(At(0.5, CColorMappingPage::kHistogramAreaId), hit), 1);
    EXPECT_EQ(hit, EHit::StartEdge);
    page.SetCurSelGammaCurve(0);
    EXPECT_EQ(page.GetGammaCurveDivision(At(0.5, CColorMappingPage::kHistogramAreaId), hit), 0);
    EXPECT_EQ(hit, EHit::EndEdge);

    // 5 pixels off the edge: outside the ±3 of the histogram, inside the ±6 of the markers.
    const QRect strip = page.GetArea(CColorMappingPage::kStripAreaId);
    // Two pixels of edge, half the inner width, and 5 pixels more to the right.
    const int edgeX = strip.left() + 2 + (strip.width() - 4) / 2 + 5;
    // Below the ruler but still in the marker area, where the reach of an edge is wider.
    const int markerY = page.GetArea(CColorMappingPage::kRulerAreaId).bottom() + 5;
    ASSERT_TRUE(page.GetArea(CColorMappingPage::kMarkerAreaId).contains(edgeX, markerY));
    // Division 0 is still selected, yet its edge is too far away at this height. The point
    // therefore counts as the inside of division 1.
    EXPECT_EQ(page.GetGammaCurveDivision({edgeX, page.GetArea(CColorMappingPage::kHistogramAreaId).center().y()}, hit), 1);
    EXPECT_EQ(hit, EHit::Inside);
    EXPECT_EQ(page.GetGammaCurveDivision({edgeX, markerY}, hit), 0);
    EXPECT_EQ(hit, EHit::EndEdge);
}

TEST_F(ColorMappingPageTest, DraggingAStartEdgeStopsAtTheNeighbourUnlessControlPushes)
{
    Init(Divisions({{0.0f, 0.4f}, {0.5f, 1.0f}}));
    const int y = page.GetArea(CColorMappingPage::kHistogramAreaId).center().y();
    page.SetCurSelGammaCurve(1);
    // Division 1 is selected first and the press is exactly on its start, so the drag moves that
    // edge.
    QTest::mousePress(&page, Qt::LeftButton, {}, {At(0.5, CColorMappingPage::kHistogramAreaId).x(), y});
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateMovingEdge);
    // The event is built by hand because it has to carry the held button and the modifier keys.
    // sendEvent delivers it at once, so the result can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(At(0.3, CColorMappingPage::kHistogramAreaId).x(), y),
                     QPointF(page.mapToGlobal(QPoint(At(0.3, CColorMappingPage::kHistogramAreaId).x(), y))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &move);
    EXPECT_FLOAT_EQ(page.GetColorInfoList()[1].fLowerBound, 0.4f);
    EXPECT_FLOAT_EQ(page.GetColorInfoList()[0].fUpperBound, 0.4f);

    // The same target again, now with Control: the edge that was stopped at 0.4 goes on to 0.3.
    QMouseEvent pushed(QEvent::MouseMove, QPointF(At(0.3, CColorMappingPage::kHistogramAreaId).x(), y),
                       QPointF(page.mapToGlobal(QPoint(At(0.3, CColorMappingPage::kHistogramAreaId).x(), y))),
                       Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&page, &pushed);
    // One pixel is 1/300, about 0.0033, so the position can only be checked to within 0.005.
    EXPECT_NEAR(page.GetColorInfoList()[1].fLowerBound, 0.3f, 0.005f);
    EXPECT_NEAR(page.GetColorInfoList()[0].fUpperBound, page.GetColorInfoList()[1].fLowerBound - kPushGap, 1e-6f)
        << "the neighbour's end moves along";
    QTest::mouseRelease(&page, Qt::LeftButton, {}, {At(0.3, CColorMappingPage::kHistogramAreaId).x(), y});
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
    EXPECT_GE(hookCalls, 2);
}

TEST_F(ColorMappingPageTest, EscapeEndsAddingAndTheRightButtonPushes)
{
    Init(Divisions({{0.0f, 0.4f}, {0.5f, 1.0f}}));
    page.OnAddDivision();
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
    // The gap from 0.4 to 0.5 is wide enough to be filled, so only the ended adding state keeps
    // the count at 2.
    page.OnDivisionPress(At(0.45, CColorMappingPage::kStripAreaId));
    EXPECT_EQ(page.GetClutDivisionSize(), 2) << "no longer adding";

    const QPoint edge = At(0.5, CColorMappingPage::kHistogramAreaId);
    const QPoint target = At(0.3, CColorMappingPage::kHistogramAreaId);
    page.SetCurSelGammaCurve(1);
    // No modifier key is used here: holding the right button alone has the effect of Control.
    QTest::mousePress(&page, Qt::RightButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, QPointF(target), QPointF(page.mapToGlobal(target)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &move);
    EXPECT_LT(page.GetColorInfoList()[0].fUpperBound, 0.4f) << "pushed by the right button";
    QTest::mouseRelease(&page, Qt::RightButton, {}, target);
    EXPECT_EQ(page.GetState(), CColorMappingPage::kStateIdle);
}

TEST_F(ColorMappingPageTest, PanningInsideKeepsTheWidthAndStopsAtZero)
{
    Init(Divisions({{0.2f, 0.5f}}));
    page.OnDivisionPress(At(0.3, CColorMappingPage::kHistogramAreaId));
    ASSERT_EQ(page.GetState(), CColorMappingPage::kStatePanning);
    // The pointer travels 0.3 to the left in two steps, but the start has only 0.2 to go until 0.
    // The rest of the way is lost, and the end must not creep closer.
    page.OnDivisionMove(At(0.1, CColorMappingPage::kHistogramAreaId), false);
    page.OnDivisionMove(At(0.0, CColorMappingPage::kHistogramAreaId), false);
    const SColorInfo& d = page.GetColorInfoList()[0];
    EXPECT_NEAR(d.fLowerBound, 0.0f, 2 * kPushGap);
    EXPECT_NEAR(d.fUpperBound - d.fLowerBound, 0.3f, 1e-5f);
}

TEST_F(ColorMappingPageTest, GammaControlsFollowTheSelectedDivision)
{
    auto list = Divisions({{0.0f, 0.5f}, {0.5f, 1.0f}});
    // The field i6 holds the gamma mode. Mode 1 keeps its gamma in f0, while mode 2, used further
    // down, keeps it in f1.
    list[1].sTransform.i6 = 1;
    list[1].sTransform.f0 = 10.0f;
    Init(list);
    auto* slider = Control<QSlider>(CColorMappingPage::kGammaSliderId);
    EXPECT_FALSE(slider->isEnabled()) << "mode 0";
    page.SetCurSelGammaCurve(1);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 10) << "gamma 10 shows 10";

    page.OnGammaModeChanged(2);
    slider->setValue(0);
    EXPECT_FLOAT_EQ(page.GetCurClutDivision()->sTransform.f1, 0.1f);
    // Selecting another division and coming back reloads the slider from the stored float. A poor
    // conversion would make the slider drift with each selection.
    for (int p = 0; p <= 10; ++p) {
        slider->setValue(p);
        page.SetCurSelGammaCurve(0);
        page.SetCurSelGammaCurve(1);
        EXPECT_EQ(slider->value(), p) << "reselected, the slider stays";
    }
    Control<QCheckBox>(CColorMappingPage::kGammaInvertId)->setChecked(true);
    EXPECT_EQ(page.GetCurClutDivision()->sTransform.i7, 1);

    page.OnGammaReset();
    // The reset covers all divisions and not only the selected one.
    for (const SColorInfo& d : page.GetColorInfoList())
        EXPECT_EQ(d.sTransform, SColorTransform(1));
    EXPECT_FALSE(Control<QCheckBox>(CColorMappingPage::kGammaInvertId)->isChecked());
    EXPECT_EQ(Control<QComboBox>(CColorMappingPage::kGammaModeId)->currentIndex(), 0);
    // The other pages are reset through the hook, once and not once per division.
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(sheet.frame.applied.empty()) << "applied to the image window";
}

TEST_F(ColorMappingPageTest, ColourWheelChangesReachTheSelectedDivisionOnce)
{
    Init(Divisions({{0.0f, 0.5f}, {0.5f, 1.0f}}));
    page.SetCurSelGammaCurve(1);
    SColorInfo wheel;
    wheel.sHSVStart = {12.0f, 0.25f, 0.5f};
    wheel.sHSVEnd = {200.0f, 0.75f, 1.0f};
    wheel.nDirection = 0;
    wheel.nColors = 64;
    // The static callback gets the page as its context. Colours, direction and number of colours
    // are taken over, while the bounds of the division stay.
    EXPECT_EQ(CColorMappingPage::OnColorInfoUpdateCB(wheel, &page), 1);
    const SColorInfo& d = page.GetColorInfoList()[1];
    EXPECT_EQ(d.sHSVStart, wheel.sHSVStart);
    EXPECT_EQ(d.sHSVEnd, wheel.sHSVEnd);
    EXPECT_EQ(d.nColors, 64);
    EXPECT_FLOAT_EQ(d.fLowerBound, 0.5f) << "the range stays";
    EXPECT_NE(page.GetColorInfoList()[0].sHSVStart, wheel.sHSVStart);
    EXPECT_EQ(hookCalls, 1);

    // Selecting tells the listeners, and what they answer back is not taken again.
    struct SEcho {
        // A listener that answers each message with an update of its own, as a linked colour
        // control might do.
        static int Heard(const SColorInfo& info, void* context)
        {
            auto* self = static_cast<SEcho*>(context);
            ++self->heard;
            return self->page->OnColorInfoUpdate(info);
        }
        CColorMappingPage* page;
        int heard = 0;
    } echo{&page};
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SEcho::Heard, &echo), 1);
    // The same function with the same context is not entered twice; otherwise it would be told of
    // each change twice.
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SEcho::Heard, &echo), 0);
    page.SetCurSelGammaCurve(0);
    // Without a guard the answer would be sent out again and the two would call each other without
    // end. The hook count also stays at 1, since a selection is not a change of colours.
    EXPECT_EQ(echo.heard, 1);
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(ColorMappingPageTest, DoUpdateTempTellsOfAnInvalidRange)
{
    RecordingDialogs dialogs;
    Init({});
    page.DoUpdateTemp();
    EXPECT_TRUE(dialogs.Calls().empty());
    // The exception from the hook must end in DoUpdateTemp as one message box and not reach the
    // caller. The call before, without an exception, shows no message.
    hookThrows = true;
    page.DoUpdateTemp();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Invalid range for Color Scales.");
}

TEST_F(ColorMappingPageTest, ControlsAreEnabledByTheModesTheyBelongTo)
{
    struct Case {
        int dataMode, mapMode, zRefMode, smooth, angleType;
        std::vector<int> enabled;
        std::vector<int> disabled;
    };
    using P = CColorMappingPage;
    // Each row sets the five modes and names controls that must then be usable or locked. Data
    // mode 3 frees the high pass and locks the Z fields, map mode 4 frees the low and high limits,
    // and angle type 2 frees the rotation angle.
    const Case cases[] = {
        {3, 0, 1, 0, 0, {P::kHighPassId}, {P::kZExcludeId, P::kZIncludeId, P::kZLowId, P::kSmoothModeId, P::kZRefId}},
        {0, 1, 1, 1, 0, {P::kZExcludeId, P::kSmoothModeId}, {P::kHighPassId, P::kZHighId, 6825}},
        {0, 7, 1, 0, 2, {P::kZExcludeId, P::kRotationAngleId, 6825}, {P::kZAutoId}},
        {0, 6, 1, 0, 0, {P::kZIncludeId}, {P::kZExcludeId, P::kZRefModeId}},
        {0, 4, 0, 0, 0, {P::kZLowId, P::kZHighId, P::kZAutoId, P::kZRefModeId, P::kZRefId}, {P::kZIncludeId}},
    };
    Init({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapMode);
        // All five modes are set in each row, so nothing carries over from the row before.
        tagSContrast contrast = sheet.contrast();
        contrast.ScaleMode = c.dataMode;
        contrast.MapMode = c.mapMode;
        contrast.ZRefMode = c.zRefMode;
        contrast.SmoothFlag = c.smooth;
        contrast.AngleType = c.angleType;
        page.SetContrast(contrast);
        for (const int id : c.enabled)
            EXPECT_TRUE(page.GetControl(id)->isEnabled()) << id;
        for (const int id : c.disabled)
            EXPECT_FALSE(page.GetControl(id)->isEnabled()) << id;
    }
}

TEST_F(ColorMappingPageTest, EditsApplyAtOnceAndCarryTheirRanges)
{
    Init({});
    auto* highPass = Control<QDoubleSpinBox>(CColorMappingPage::kHighPassId);
    EXPECT_DOUBLE_EQ(highPass->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(highPass->maximum(), 200.0);
    EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>(CColorMappingPage::kZExcludeId)->maximum(), 50.0);
    EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>(CColorMappingPage::kZIncludeId)->singleStep(), 0.1);
    // The spin box cuts 250 to its maximum of 200 before it reports the value, so the contrast
    // never sees 250.
    highPass->setValue(250.0);
    EXPECT_FLOAT_EQ(sheet.contrast().HighPass, 200.0f);
    ASSERT_FALSE(sheet.frame.applied.empty());
    EXPECT_FLOAT_EQ(sheet.frame.applied.back().HighPass, 200.0f);
    // Each applied contrast needs its own redraw, so both counts have to agree.
    EXPECT_EQ(sheet.frame.invalidated, static_cast<int>(sheet.frame.applied.size()));
}

TEST_F(ColorMappingPageTest, CrossedZLimitsAreReadBackFromTheImageWindow)
{
    sheet.contrast().MapMode = 4;
    sheet.contrast().ZHigh = 2e-9f;
    sheet.contrast().ZLow = -2e-9f;
    sheet.frame.current = sheet.contrast();
    // The window's limits differ from those in the sheet, so values read back can be told from
    // values that were kept.
    sheet.frame.current.ZHigh = 5e-9f;
    sheet.frame.current.ZLow = -5e-9f;
    Init({});
    // -1 nm is below the high limit of 2 nm, so it is simply stored.
    EnterZ(CColorMappingPage::kZLowId, QStringLiteral("-1 nm"));
    EXPECT_FLOAT_EQ(sheet.contrast().ZLow, -1e-9f) << "stored";
    // 3 nm is above the high limit of 2 nm. The typed value is dropped, and both limits are
    // replaced by the window's -5 and 5 nm, so the sheet never keeps a low limit above the high
    // one.
    EnterZ(CColorMappingPage::kZLowId, QStringLiteral("3 nm"));
    EXPECT_FLOAT_EQ(sheet.contrast().ZHigh, 5e-9f);
    EXPECT_FLOAT_EQ(sheet.contrast().ZLow, -5e-9f);
    EXPECT_NEAR(page.GetZEdit(CColorMappingPage::kZLowId)->GetValue(), -5e-9, 1e-15);
    EXPECT_EQ(page.GetZEdit(CColorMappingPage::kZLowId)->GetEditWindow()->text(), QStringLiteral("-5.000 nm"));
}

TEST_F(ColorMappingPageTest, ZLimitsShowInTheZUnitWithPrefixesAndTypedUnitsAreStoredInBaseUnits)
{
    sheet.contrast().MapMode = 4;
    sheet.contrast().ZHigh = 1e-6f;
    sheet.contrast().ZLow = -1e-6f;
    sheet.contrast().ZRef = 2.5e-8f;
    sheet.frame.current = sheet.contrast();
    Init({});
    // Reads the text as the user sees it, not the stored number.
    const auto text = [this](int id) { return page.GetZEdit(id)->GetEditWindow()->text(); };
    EXPECT_EQ(text(CColorMappingPage::kZHighId), QStringLiteral("1.000 um"));
    EXPECT_EQ(text(CColorMappingPage::kZLowId), QStringLiteral("-1.000 um"));
    EXPECT_EQ(text(CColorMappingPage::kZRefId), QStringLiteral("25.000 nm"));
    // Without a prefix such small lengths would show as a row of zeros.
    for (const int id : {CColorMappingPage::kZHighId, CColorMappingPage::kZLowId, CColorMappingPage::kZRefId})
        EXPECT_FALSE(text(id).contains(QStringLiteral("0.00000"))) << id;

    // "2 nm" typed into the low limit and Enter, as a person does it.
    page.resize(page.sizeHint().expandedTo(QSize(470, 420)));
    // Typed keys and focus need a shown and active window, so the test waits for that first.
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QLineEdit* low = page.GetZEdit(CColorMappingPage::kZLowId)->GetEditWindow();
    ASSERT_TRUE(low->isEnabled());
    low->setFocus();
    low->selectAll();
    QTest::keyClick(low, Qt::Key_Backspace);
    QTest::keyClicks(low, QStringLiteral("2 nm"));
    // Enter commits the text. 2 nm is below the high limit of 1 um, so it is stored, converted to
    // 2e-9.
    QTest::keyClick(low, Qt::Key_Return);
    EXPECT_FLOAT_EQ(sheet.contrast().ZLow, 2e-9f);
    EXPECT_EQ(text(CColorMappingPage::kZLowId), QStringLiteral("2.000 nm"));
    ASSERT_FALSE(sheet.frame.applied.empty());
    EXPECT_FLOAT_EQ(sheet.frame.applied.back().ZLow, 2e-9f);
    SaveTestShot(page, "color-mapping-z-edits");

    // Another Z unit, the unit modes and the bounds reach the edits.
    page.SetPhysUnits(L"V");
    // Modes and unit types are numbered differently: the modes 2 and 0 come out as the types 2 and
    // 1, and -9 further down as type 0.
    page.SetZLimitUnitModes(2, 0);
    EXPECT_EQ(page.GetZEdit(CColorMappingPage::kZHighId)->GetUnitType(), 2);
    EXPECT_EQ(page.GetZEdit(CColorMappingPage::kZLowId)->GetUnitType(), 1);
    EXPECT_EQ(page.GetZEdit(CColorMappingPage::kZRefId)->GetUnit(), L"V");
    page.SetZLimitBounds(-1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(page.GetZEdit(CColorMappingPage::kZRefId)->GetMaxValue(), 1.0f);
    EXPECT_EQ(CColorMappingZEdits::UnitTypeOfMode(-9), 0) << "the real-time frame's mode shows prefixes";
}

TEST_F(ColorMappingPageTest, AutoScaleTakesTheImageWindowsLimitsOnce)
{
    // Starts as a copy of the sheet's contrast, so only the three Z values can make a difference.
    sheet.frame.autoContrast = sheet.contrast();
    sheet.frame.autoContrast.ZHigh = 7e-9f;
    sheet.frame.autoContrast.ZLow = -3e-9f;
    sheet.frame.autoContrast.ZRef = 1e-9f;
    Init({});
    // The check box works like a button. Ticking it asks the window for its automatic limits,
    // takes over high, low and reference, and then clears both the box and ZAuto, so the limits do
    // not follow the image afterwards.
    Control<QCheckBox>(CColorMappingPage::kZAutoId)->setChecked(true);
    ASSERT_FALSE(sheet.frame.asked.empty());
    EXPECT_EQ(sheet.frame.asked.back(), TRUE);
    EXPECT_FLOAT_EQ(sheet.contrast().ZHigh, 7e-9f);
    EXPECT_FLOAT_EQ(sheet.contrast().ZLow, -3e-9f);
    EXPECT_FLOAT_EQ(sheet.contrast().ZRef, 1e-9f);
    EXPECT_EQ(sheet.contrast().ZAuto, 0);
    EXPECT_FALSE(Control<QCheckBox>(CColorMappingPage::kZAutoId)->isChecked());
    EXPECT_NEAR(page.GetZEdit(CColorMappingPage::kZHighId)->GetValue(), 7e-9, 1e-15);
}

TEST_F(ColorMappingPageTest, RealTimeSheetChangesModesOnTheFrame)
{
    RecordingModes modes;
    // The kind is changed and the receiver is set before Init, which arranges the controls for
    // that kind.
    sheet.sheet.SetKind(CImageManipulationSheet::kRealTimeImage);
    page.SetRTImageModeReceiver(&modes);
    Init({});
    auto* smooth = Control<QComboBox>(CColorMappingPage::kSmoothModeId);
    EXPECT_EQ(smooth->itemText(0), "3");
    // The argument is a position in the list, not the mode: position 2 gives mode 7, and position
    // 0, used below, gives mode 3.
    page.ChangeSmoothMode(2);
    EXPECT_EQ(sheet.contrast().SmoothMode, 7);
    ASSERT_EQ(modes.smoothModes.size(), 1u);
    EXPECT_EQ(modes.smoothModes[0], 6644u);
    page.SetDataMode(3);
    EXPECT_EQ(sheet.contrast().ScaleMode, 3);
    ASSERT_EQ(modes.dataModes.size(), 1u);
    EXPECT_EQ(modes.dataModes[0], 6640u);
    EXPECT_TRUE(sheet.frame.applied.empty()) << "the frame sets its modes itself";
    EXPECT_TRUE(page.GetControl(CColorMappingPage::kRTAutoScaleFirstId)->isVisibleTo(&page));
    EXPECT_FALSE(page.GetControl(CColorMappingPage::kHistoryNotificationsId)->isVisibleTo(&page));

    // An analysis image window gets the contrast instead.
    SSheet analysis;
    CColorMappingPage other(&analysis.sheet);
    // It gets the same receiver on purpose: the kind of the sheet, not the presence of a receiver,
    // decides where a change goes.
    other.SetRTImageModeReceiver(&modes);
    other.OnInitDialog();
    other.ChangeSmoothMode(0);
    EXPECT_EQ(analysis.contrast().SmoothMode, 3);
    EXPECT_EQ(modes.smoothModes.size(), 1u);
    EXPECT_FALSE(analysis.frame.applied.empty());
}

TEST_F(ColorMappingPageTest, HistoryChecksReachTheHistoryWindow)
{
    RecordingHistory history;
    page.SetHistoryImageReceiver(&history);
    Init({});
    auto* box = Control<QGroupBox>(CColorMappingPage::kHistoryMarkerCaptionId);
    EXPECT_EQ(box->title(), "History Marker");
    auto* notifications = Control<QCheckBox>(CColorMappingPage::kHistoryNotificationsId);
    auto* params = Control<QCheckBox>(CColorMappingPage::kHistoryParamChangesId);
    EXPECT_TRUE(notifications->isEnabled());
    EXPECT_FALSE(page.GetControl(CColorMappingPage::kRTAutoScaleFirstId)->isVisibleTo(&page));
    notifications->setChecked(true);
    params->setChecked(true);
    params->setChecked(false);
    EXPECT_EQ(history.notifications, std::vector<BOOL>{TRUE});
    EXPECT_EQ(history.paramChanges, (std::vector<BOOL>{TRUE, FALSE}));
    // The history window reports its own state this way. Sending it back would only tell the
    // window what it has just said.
    page.UpdateHistoryNotificationChekBox(FALSE);
    EXPECT_FALSE(notifications->isChecked());
    EXPECT_EQ(history.notifications.size(), 1u) << "showing a state sends nothing";
}

TEST_F(ColorMappingPageTest, SourceChangeTakesThePixelMapsSettings)
{
    auto image = fotrix::test::MakeImage(4, 4, [](int, int) { return 0; });
    image->SetZUnits(L"A");
    // The map only points to the page image, which stays owned by the local variable.
    sheet.frame.pixMap.pPage = image.get();
    sheet.frame.pixMap.fAngle = 45.0f;
    // A copy of the sheet's contrast in which only the high pass differs. The 33 must reach both
    // the sheet and its control.
    sheet.frame.pixMap.pContrast = std::make_unique<tagSContrast>(sheet.contrast());
    sheet.frame.pixMap.pContrast->HighPass = 33.0f;
    Init({});
    page.UpdateSourceChange();
    EXPECT_FLOAT_EQ(sheet.contrast().HighPass, 33.0f);
    EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>(CColorMappingPage::kHighPassId)->value(), 33.0);
    EXPECT_FLOAT_EQ(page.GetPlotAngle(), 45.0f);
    EXPECT_EQ(page.GetPhysUnits(), L"A");
}

TEST(ColorMappingPage, TheRealTimeFrameRemembersTheChosenTableAndAutoScale)
{
    // A real frame instead of the recording one, because the choice of table and the auto scale
    // value are remembered there.
    CRTImageDisplayFrameWnd frame;
    CImageManipulationSheet sheet(CImageManipulationSheet::kRealTimeImage);
    sheet.SetImageWnd(&frame);
    CColorMappingPage page(&sheet);
    ASSERT_TRUE(page.OnInitDialog());
    auto* combo = static_cast<QComboBox*>(page.GetControl(CColorMappingPage::kClutComboId));
    // Position 1 is chosen next, so at least two entries are needed.
    ASSERT_GE(combo->count(), 2);
    page.SetCLUTSelection(1);
    EXPECT_EQ(frame.GetCLUTSelection(), 1);
    EXPECT_EQ(page.GetCLUTSelection(), 1);
    page.SetCLUTSelection(999);
    EXPECT_EQ(page.GetCLUTSelection(), 0) << "an entry that is not there selects the first";

    // The ids of the auto scale buttons follow one another, and the distance from the first is the
    // value the frame keeps: first + 2 gives 2.
    auto* everyFrame = static_cast<QRadioButton*>(page.GetControl(CColorMappingPage::kRTAutoScaleFirstId + 2));
    EXPECT_TRUE(static_cast<QRadioButton*>(page.GetControl(CColorMappingPage::kRTAutoScaleFirstId))->isChecked());
    everyFrame->setChecked(true);
    EXPECT_EQ(frame.GetAutoScale(), 2);
}

TEST_F(ColorMappingPageTest, TheComboIsFilledAgainWhenTheColourTablesWereReloaded)
{
    // The list of tables is static, so it is copied here and put back at the end.
    const auto saved = CDisplayParams::m_lstCLUTInfo;
    Init({});
    auto* combo = Control<QComboBox>(CColorMappingPage::kClutComboId);
    const int before = combo->count();
    page.SetCLUTSelection(1);
    tagsCLUTInfo later;
    later.strName = L"Later";
    CDisplayParams::m_lstCLUTInfo.push_back(later);
    // Only the reload event may refill the list. Filling it at other changes would lose the user's
    // selection.
    SendDataModifiedEvent(&page, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(combo->count(), before) << "another change leaves the names";
    SendDataModifiedEvent(&page, NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    EXPECT_EQ(combo->count(), before + 1);
    // After a reload the old position may belong to another table, so the selection goes back to
    // the first entry.
    EXPECT_EQ(page.GetCLUTSelection(), 0);
    EXPECT_EQ(combo->currentIndex(), 0);
    CDisplayParams::m_lstCLUTInfo = saved;
}

// Records the contrasts applied to all analysis image windows.
class ContrastWindow : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    ContrastWindow() : CTWin(this) {}
    // The record arrives as a pointer in wParam. Its fields are copied during the call, so nothing
    // is read from it later. Other messages are answered with 0.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message != WM_ORQ2D_CONTRAST_CHANGED)
            return 0;
        const auto* record = reinterpret_cast<const SApplyToOrq2D*>(wParam);
        kinds.push_back(record->nKind);
        names.push_back(record->strName);
        highPass.push_back(record->pContrast->HighPass);
        return 1;
    }
    std::vector<int> kinds;
    std::vector<std::wstring> names;
    std::vector<float> highPass;
};

TEST_F(ColorMappingPageTest, ApplyToTheAnalysisProgramSendsKindOneWithTheZUnits)
{
    ContrastWindow window;
    COrvaneDlg::GetInstance()->RegisterOrq2DImageWindowHandle(&window);
    Init({});
    page.SetPhysUnits(L"V");
    Control<QDoubleSpinBox>(CColorMappingPage::kHighPassId)->setValue(42.0);
    page.OnApplyToAnalysis();
    // Taken off the list before the first assertion. A fatal failure would leave the test at once,
    // and the dialog would still hold a pointer to the destroyed window.
    COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(&window);
    ASSERT_EQ(window.kinds.size(), 1u);
    EXPECT_EQ(window.kinds[0], 1);
    // The record's name field carries the Z unit here.
    EXPECT_EQ(window.names[0], L"V");
    EXPECT_FLOAT_EQ(window.highPass[0], 42.0f);
}

TEST_F(ColorMappingPageTest, SetAsDefaultWritesTheControlsIntoThePreferences)
{
    orvane_test::TestFolder folder("lumo-mapping-page");
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    prefs.SetConfFile(orvane_test::WidePath(folder / "OrqConf.xml"));
    // Map mode, angle type and plot angle come from the sheet through Init, the other two values
    // from the controls. The field behind the exclude control is ZLimit.
    sheet.contrast().MapMode = 5;
    sheet.contrast().AngleType = 2;
    sheet.contrast().PlotAngle = 30.0f;
    Init({});
    Control<QDoubleSpinBox>(CColorMappingPage::kHighPassId)->setValue(77.0);
    Control<QDoubleSpinBox>(CColorMappingPage::kZExcludeId)->setValue(12.0);
    page.OnSetAsDefault();
    ASSERT_TRUE(std::filesystem::exists(folder / "OrqConf.xml"));

    // The default is blanked before reading, so the values checked below can only come from the
    // file.
    CDisplayParams::m_sDefaultContrast = tagSContrast{};
    ASSERT_TRUE(prefs.ReadFile());
    const tagSContrast& read = CDisplayParams::m_sDefaultContrast;
    EXPECT_EQ(read.MapMode, 5);
    EXPECT_FLOAT_EQ(read.HighPass, 77.0f);
    EXPECT_FLOAT_EQ(read.ZLimit, 12.0f);
    EXPECT_EQ(read.AngleType, 2);
    EXPECT_FLOAT_EQ(read.PlotAngle, 30.0f);
    prefs.SetConfFile(L"");

    // Reset to default brings them back into the sheet.
    sheet.contrast().HighPass = 1.0f;
    page.OnResetToDefault();
    EXPECT_FLOAT_EQ(sheet.contrast().HighPass, 77.0f);
    EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>(CColorMappingPage::kHighPassId)->value(), 77.0);
}

TEST_F(ColorMappingPageTest, HistogramOfTheAcquiredLinesOverABlankBackground)
{
    Init({});
    // Kept as the reference for the comparisons below. The mask leaves out the alpha byte.
    const QImage blank = page.GetHistogramBitmap();
    ASSERT_FALSE(blank.isNull());
    EXPECT_EQ(blank.pixel(3, 3) & 0xFFFFFF, 0x7D7D7Du);

    auto image = fotrix::test::MakeImage(32, 32, [](int x, int y) { return (x * 7 + y * 3) % 50; });
    // The pixels already hold values, but with no line counted as acquired they must not enter the
    // histogram.
    image->SetScanLineCount(0);
    page.SetPage(image.get(), 0, {0, 0, 31, 31});
    EXPECT_EQ(page.GetHistogramBitmap(), blank) << "nothing acquired yet";
    // Half of the 32 lines now count. The page is set again so that the histogram is computed
    // anew.
    image->SetScanLineCount(16);
    page.SetPage(image.get(), 0, {0, 0, 31, 31});
    EXPECT_NE(page.GetHistogramBitmap(), blank);
    // Without a page the blank picture has to return, not the last histogram.
    page.SetPage(nullptr, 0, {0, 0, 31, 31});
    EXPECT_EQ(page.GetHistogramBitmap(), blank);
}

TEST_F(ColorMappingPageTest, DrawsTheSelectedDivisionInYellowAndTheTrianglesOnTheRuler)
{
    Init(Divisions({{0.0f, 0.5f}, {0.5f, 1.0f}}));
    page.SetCurSelGammaCurve(1);
    const QImage strip = page.RenderStrip();
    // The last pixel column of the selected division, moved by the 2 pixels of the strip's edge.
    const int x = 2 + page.GetPixelRanges()[1].last;
    bool yellow = false;
    // One yellow pixel in the column is enough. The top and bottom edges are left out.
    for (int y = 2; y < strip.height() - 2; ++y)
        yellow |= (strip.pixel(x, y) & 0xFFFFFF) == 0xFFFF00u;   // 0x00FFFF as red-green-blue
    EXPECT_TRUE(yellow);

    const QImage ruler = page.RenderRuler();
    const QRect markers = page.GetArea(CColorMappingPage::kMarkerAreaId);
    // The picture begins at the top of the marker area, so the ruler's place on the page is turned
    // into a row of the picture.
    const int line = page.GetArea(CColorMappingPage::kRulerAreaId).top() - markers.top();
    const int start = 2 + page.GetPixelRanges()[1].first;
    // A point 2 pixels right of the edge and 14 below the ruler line, which is black only if the
    // triangle is filled and not just outlined.
    EXPECT_EQ(ruler.pixel(start + 2, line + 14) & 0xFFFFFF, 0u) << "filled start triangle";
    EXPECT_EQ(ruler.pixel(2, line) & 0xFFFFFF, 0u) << "ruler line";

    const QImage gamma = page.RenderGammaArea();
    // Halfway between the first and last pixel of the division, away from its edges, so the yellow
    // found there comes from the curve.
    const int mid = 2 + (page.GetPixelRanges()[1].first + page.GetPixelRanges()[1].last) / 2;
    bool curve = false;
    for (int y = 0; y < gamma.height(); ++y)
        curve |= (gamma.pixel(mid, y) & 0xFFFFFF) == 0xFFFF00u;
    EXPECT_TRUE(curve) << "the selected gamma curve";

    // The preview of "********" shows the default table, like the colour-wheel page's.
    const QRect preview = page.GetArea(CColorMappingPage::kPreviewAreaId);
    const tagsCLUTInfo& def = CDisplayParams::m_sDefaultCLUT;
    // One colour for each pixel of the preview's width, built with the same function that serves
    // the image display.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(preview.width()));
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), def.sHSVStart, def.sHSVEnd, def.nDirection,
                                                     preview.width(), nullptr);
    const QImage shown = page.grab().toImage();
    // The colours start 2 pixels inside the area, so that pixel shows entry 0 of the table.
    EXPECT_EQ(shown.pixel(preview.left() + 2, preview.center().y()),
              qRgb(table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue));
}

}  // namespace colormappingpagetest
