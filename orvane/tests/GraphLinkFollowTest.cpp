// Derived graphs follow the image window they came from: real image windows and real graph frames
// in a shown analysis main window.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTest>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/RecordText.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/KyvPage.h"

namespace graph_link_follow_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Pages are 16 by 16 unless a test changes the width, so a rectangle over the whole page has the
// inclusive corners 0, 0 and 15, 15, and a percentage of the page is taken of 256 pixels.
constexpr int kSide = 16;

// Fills in just the size, the value function and the id; a test that needs another scan direction,
// label or width changes those fields afterwards. The id is a different number in each page the
// tests build.
SImageSpec Spec(std::function<int32_t(int, int)> value, uint8_t id)
{
    SImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.value = std::move(value);
    spec.id = id;
    return spec;
}

// The page's values in its Z unit, as the graph draws them.
std::vector<double> Values(CKyvPage& page)
{
    std::vector<double> values;
    const float* floats = page.GetFloatDataPtr();
    const int32_t* ints = page.GetPageData();
    for (int i = 0; i < page.GetPageDataCount(); ++i) {
        // Float data wins over integer data. A page that has neither gives a raw 0 for each
        // sample, so the result is then the Z offset and not an error.
        const double raw = floats != nullptr ? floats[i] : ints != nullptr ? ints[i] : 0.0;
        values.push_back(raw * page.GetZScale() + page.GetZOffset());
    }
    return values;
}

std::wstring Written(CXmlDataNode& record)
{
    return WrittenRecord(record);
}

// A horizontal section line of display row y from x1 to x2.
tagSectionViewCMLineParams RowLine(int x1, int x2, int y, const wchar_t* label)
{
    // The y is a display row, counted from the bottom page row upwards. The start pixel belongs to
    // the cut and the end pixel does not: x1 = 0 and x2 = 12 give 12 samples, x = 0 to 11.
    tagSectionViewCMLineParams line;
    line.nStartX = x1;
    line.nStartY = y;
    line.nEndX = x2;
    line.nEndY = y;
    line.strLabel = label;
    return line;
}

class GraphLinks : public ImageFrameFixture {
protected:
    GraphLinks() : ImageFrameFixture("graph-links") {}

    // Null when the last new window is of another type, so the tests assert on the result before
    // they use it. They call Settle() between the command that opens the graph and this lookup.
    COrqGraphMDIChildFrm* NewestGraph() const { return dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow()); }
    // The page the graph shows in its first channel.
    static CKyvPage* Shown(COrqGraphMDIChildFrm& graph)
    {
        // An update can replace the graph's page by another object, so a pointer from here is good
        // only until the next update. The checks call this again each time instead of keeping the
        // result.
        const std::vector<CKyvPage*> pages = graph.GetPages();
        return pages.empty() ? nullptr : pages.front();
    }
};

// The graph is checked in three states: freshly made, after the window takes its second page, and
// after the window has closed. The same link object has to last through all three, while its
// references and its written record change.
TEST_F(GraphLinks, AHistogramGraphIsRecomputedFromTheNewPageOfItsImage)
{
    auto first = MakeImagePage(Spec([](int x, int) { return x % 4; }, 1));
    auto second = MakeImagePage(Spec([](int x, int y) { return (x + y) % 8; }, 2));
    CImageMDIChildFrm* window = OpenFromFile({first.get(), second.get()}, L"histogram.wz4");
    ASSERT_NE(window, nullptr);
    // One bin a raw level.
    ASSERT_EQ(window->PerformHistogram(RECT{}, window->GetPage()->GetZScale()), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CHistogramImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetSourceWnd(), window);
    EXPECT_EQ(link->GetTargetFrame(), graph);
    ASSERT_EQ(window->GetImageGraphLinkList().size(), 1u);
    EXPECT_EQ(link->GetRefCount(), 2) << "the image's list and the graph";
    // The empty RECT handed to PerformHistogram has become the whole page, with right and bottom
    // as the last pixel, 15, and not one past it.
    EXPECT_EQ((std::array{link->m_nRectLeft, link->m_nRectTop, link->m_nRectRight, link->m_nRectBottom}),
              (std::array{0, 0, kSide - 1, kSide - 1}));
    // Bound to an open window, the record names it instead of the data modes.
    const std::wstring bound = Written(*link);
    EXPECT_NE(bound.find(L"ImageWndGuid=\"" + window->GetWindowGuid() + L"\""), std::wstring::npos) << bound;
    EXPECT_EQ(bound.find(L"ImageDataMode"), std::wstring::npos) << bound;

    // Shown in percent of the region's pixels, a bin a level from the lowest of the values the
    // window shows (its line-corrected ones).
    const auto expectCounts = [&](const char* what) {
        // The lambda reads the window and the graph anew at each call, so one check serves both
        // pages. An ASSERT in it leaves the lambda only; the trace text tells which call failed.
        SCOPED_TRACE(what);
        const std::span<const int32_t> data = window->GetCurrentData();
        ASSERT_EQ(data.size(), static_cast<size_t>(kSide * kSide));
        // The lowest shown value is bin 0. Levels are therefore counted relative to it and can
        // serve as indexes even when the corrected values are negative.
        const int32_t lowest = *std::min_element(data.begin(), data.end());
        std::map<int, int> counts;
        for (int32_t value : data)
            ++counts[value - lowest];
        ASSERT_NE(Shown(*graph), nullptr);
        const std::vector<double> bins = Values(*Shown(*graph));
        // The map is sorted, so its last key is the highest level above the lowest. If that key is
        // 3, the graph must have four bins, 0 to 3. A level held by 64 of the 256 pixels must then
        // read 64 * 100 / 256 = 25 percent.
        ASSERT_EQ(bins.size(), static_cast<size_t>(counts.rbegin()->first + 1));
        for (const auto& [level, count] : counts)
            EXPECT_NEAR(bins[static_cast<size_t>(level)], count * 100.0 / (kSide * kSide), 1e-4) << "level " << level;
    };
    expectCounts("the first page");
    // Copied as numbers, because the update below may replace the page they come from.
    const std::vector<double> before = Values(*Shown(*graph));

    // Index 1 is the second page given to OpenFromFile. The copy belongs to this test, and the
    // window gets it by reference.
    std::unique_ptr<CKyvPage> stored(m_files.back()->Read(1)->GetCopy(0));
    ASSERT_EQ(window->UpdateImagePage(*stored, FALSE), 1);
    Settle();
    // The new page must reach the graph through the link it already has, not through a newly made
    // one.
    ASSERT_EQ(graph->GetImageGraphLink(), link);
    expectCounts("the second page");
    // Guards the check above it: had both pages the same histogram, a graph that did not update
    // would pass as well.
    EXPECT_NE(Values(*Shown(*graph)), before);
    SaveTestShot(*graph, "graph-link-histogram");

    // Read while the window is still open, since the record written after the close is compared
    // with these modes.
    tagSContrast contrast;
    window->GetContrast(contrast, FALSE);
    // The image closes: the graph stays, bound to nothing; its record names the window's data modes.
    window->SetModifiedFlag(FALSE);
    ASSERT_TRUE(window->close());
    Settle();
    // The link can still be asked here because the graph holds a reference to it. The count falls
    // from 2 to 1 as the image's list lets go of its own.
    EXPECT_EQ(link->GetSourceWnd(), nullptr);
    EXPECT_EQ(link->GetRefCount(), 1);
    const std::wstring unbound = Written(*link);
    EXPECT_EQ(unbound.find(L"ImageWndGuid"), std::wstring::npos) << unbound;
    // The three attributes are searched for as one string, so their order and the single spaces
    // between them are checked along with the values.
    const std::wstring modes = L"ImageDataMode=\"" + std::to_wstring(contrast.ScaleMode) + L"\" ImageSmoothMode=\"" +
                               std::to_wstring(contrast.SmoothMode) + L"\" ImageSmoothFlag=\"" + std::to_wstring(contrast.SmoothFlag) + L"\"";
    EXPECT_NE(unbound.find(modes), std::wstring::npos) << unbound;
    EXPECT_EQ(graph->GetImageGraphLink(), link);
}

TEST_F(GraphLinks, ASectionGraphShowsTheCutAlongTheLineAndFollowsItsEnd)
{
    // Page row y rises by y + 1 per pixel; the window shows row 0 at the bottom, so display row
    // r is page row 15 - r, rising by 16 - r.
    auto ramps = MakeImagePage(Spec([](int x, int y) { return (y + 1) * x; }, 3));
    CImageMDIChildFrm* window = OpenFromFile({ramps.get()}, L"ramps.wz4");
    ASSERT_NE(window, nullptr);
    // The expected heights are in the graph's Z unit, so the raw ramp is multiplied by the scale
    // of the window's page.
    const double z = window->GetPage()->GetZScale();
    tagSectionViewCMLineParams line = RowLine(0, 12, 2, L"A");
    ASSERT_EQ(window->CreateCrossSectionPage(line, TRUE), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CSectionViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nSectionMulti, 0) << "this page alone";
    EXPECT_EQ(link->m_strLabel, L"A");
    // Checks one display row against its ramp. Row 2 is page row 13, which rises by 16 - 2 = 14 a
    // pixel, so the sample at x = 3 must be 42 * z. A cut of the wrong row, or one counted from
    // the top, gives another slope.
    const auto expectRow = [&](int row, int samples) {
        ASSERT_NE(Shown(*graph), nullptr);
        const std::vector<double> values = Values(*Shown(*graph));
        ASSERT_EQ(static_cast<int>(values.size()), samples);
        for (int x = 0; x < samples; ++x)
            EXPECT_NEAR(values[static_cast<size_t>(x)], (kSide - row) * x * z, 1e-6) << "x " << x;
    };
    expectRow(2, 12);

    // The line's end moves to the next row's far side: the graph follows.
    line.nStartY = 5;
    line.nEndY = 5;
    line.nEndX = 15;
    // The changed line goes into the existing link, and the window is then asked to update its
    // links. Display row 5 rises by 11 a pixel, and the end at 15 gives 15 samples where there
    // were 12, so both the row and the length must have been taken over.
    link->SetSectionViewInfo(0, line);
    EXPECT_EQ(window->UpdateAllPageViewLink(), 1);
    expectRow(5, 15);
    SaveTestShot(*graph, "graph-link-section");

    // Closing the graph takes the link out of the image's list.
    graph->close();
    // Neither the graph nor the link is touched after the close; only the window, which is still
    // open, is asked.
    Settle();
    EXPECT_TRUE(window->GetImageGraphLinkList().empty());
}

// A graph has one link at a time. Setting another must undo both sides of the first, its place in
// the image's list and its pointers to window and graph, or the image would go on updating a graph
// that no longer belongs to that link.
TEST_F(GraphLinks, ASecondLinkOfTheGraphTakesTheFirstOutOfItsImage)
{
    auto page = MakeImagePage(Spec([](int x, int y) { return x * y; }, 4));
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"two-links.wz4");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PerformImageAverage({0, 0, kSide - 1, kSide - 1, 0}), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr);
    CImageGraphLink* first = graph->GetImageGraphLink();
    ASSERT_NE(dynamic_cast<CXYAverageImageGraphLink*>(first), nullptr);
    ASSERT_EQ(window->GetImageGraphLinkList(), std::vector<CImageGraphLink*>{first});
    // Without this extra reference, replacing the link could drop the last one and delete the
    // object, and the checks on it below would read freed memory.
    first->AddRef();   // kept to look at

    auto* second = new CHistogramImageGraphLink;
    second->AddRef();
    window->AddImageGraphLink(second);
    // The second link is in the image's list before the graph takes it, so this call has to remove
    // the first and leave the second. The list is compared as a whole, so a leftover or a double
    // entry fails.
    graph->SetImageGraphLink(second);
    EXPECT_EQ(window->GetImageGraphLinkList(), std::vector<CImageGraphLink*>{second});
    EXPECT_EQ(first->GetSourceWnd(), nullptr);
    EXPECT_EQ(first->GetTargetFrame(), nullptr);
    // The one reference left is the test's own: the list and the graph have both given theirs up.
    // The Release() that follows balances the AddRef() above.
    EXPECT_EQ(first->GetRefCount(), 1);
    first->Release();
}

// The key has to be down while the commands run, since it is then that they decide whether the
// graph gets a link. Two kinds of graph are opened, a histogram and an average, to show that both
// commands obey it.
TEST_F(GraphLinks, ShiftHeldOpensTheGraphWithoutALink)
{
    auto page = MakeImagePage(Spec([](int x, int) { return x; }, 5));
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"shift.wz4");
    ASSERT_NE(window, nullptr);
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    // Checked first, so that a key press that did not register shows up here and not as an
    // unexpected link further down.
    ASSERT_TRUE(CImageMDIChildFrm::IsShiftHeld());
    const qsizetype before = m_frame->GetMDIClient()->subWindowList().size();
    EXPECT_EQ(window->PerformHistogram(RECT{}, window->GetPage()->GetZScale()), 1);
    EXPECT_EQ(window->PerformImageAverage({0, 0, kSide - 1, kSide - 1, 1}), 1);
    // IsShiftHeld() is asked of the class and not of one window, so the key is let go again before
    // another test opens a graph.
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    Settle();
    EXPECT_EQ(m_frame->GetMDIClient()->subWindowList().size(), before + 2);
    ASSERT_NE(NewestGraph(), nullptr);
    // This looks at the newest graph only; the empty list on the next line covers the histogram
    // graph as well.
    EXPECT_EQ(NewestGraph()->GetImageGraphLink(), nullptr);
    EXPECT_TRUE(window->GetImageGraphLinkList().empty());
}

// The link carries an average mode and range of its own, while the averaging takes them from
// shared preferences. An update must therefore use the link's values and still leave the
// preferences as it found them.
TEST_F(GraphLinks, AnAverageLinkLeavesThePreferencesAsTheyWere)
{
    namespace pd = fotrix::processdata;
    // Rows with a dip in the middle: local minima differ from the plain mean.
    auto page = MakeImagePage(Spec([](int x, int y) { return x == 7 ? -50 : 10 * y + x; }, 6));
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"average.wz4");
    ASSERT_NE(window, nullptr);
    tagSProcessData before{};
    fotrix::CImageProcessPreference::GetProcessData(before);
    // The test needs mode 0 to begin with; if the preferences already held mode 2, the link's
    // change would make no difference to see.
    ASSERT_EQ(pd::GetInt(before, pd::kAverageMode), 0);
    ASSERT_EQ(window->PerformImageAverage({0, 0, kSide - 1, kSide - 1, 0}), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CXYAverageImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nGraphType, CImageGraphLink::kXAverage);
    const std::vector<double> plain = Values(*Shown(*graph));
    // Set on the link after its graph was made, so the first graph shows the average of the
    // preferences, and only UpdateTarget() can bring these two values in.
    link->m_nAverageMode = 2;
    link->m_nMinMaxRange = 2;
    ASSERT_EQ(link->UpdateTarget(), 1);
    tagSProcessData after{};
    fotrix::CImageProcessPreference::GetProcessData(after);
    EXPECT_EQ(pd::GetInt(after, pd::kAverageMode), pd::GetInt(before, pd::kAverageMode));
    EXPECT_EQ(pd::GetInt(after, pd::kLocalHalfWidth), pd::GetInt(before, pd::kLocalHalfWidth));
    // The graph took the average of the link's mode.
    tagSProcessData minima = before;
    // The expected curve comes from the same averaging routine, with the link's mode and half
    // width put into the preferences for the length of one call.
    pd::SetInt(minima, pd::kAverageMode, 2);
    pd::SetInt(minima, pd::kLocalHalfWidth, 2);
    fotrix::CImageProcessPreference::SetProcessData(minima);
    auto expected = fotrix::CAnalyze::ImageAverage(window->GetPage(), 0, 0, 0, kSide - 1, kSide - 1);
    // Put back before the ASSERT below, which leaves the test when it fails; the other way round,
    // a failure would leave mode 2 set for the tests that follow.
    fotrix::CImageProcessPreference::SetProcessData(before);
    ASSERT_TRUE(expected);
    // Compared exactly, without a tolerance, because both curves should come from the same
    // calculation on the same page.
    EXPECT_EQ(Values(*Shown(*graph)), Values(*expected));
    EXPECT_NE(Values(*Shown(*graph)), plain);
}

// Each page rises by a different number of raw steps a pixel, 1, 2, 3 or 4, so the slope of a
// section tells which page it was cut from.
TEST_F(GraphLinks, TheSectionsOfTheRelatedPagesAndTheirReverseScansAreCutWithoutAWindow)
{
    // Forward and reverse scans of one channel, and another channel of the same scans.
    SImageSpec forward = Spec([](int x, int) { return x; }, 11);
    SImageSpec reverse = Spec([](int x, int) { return 2 * x; }, 12);
    reverse.scan = 1;
    SImageSpec other = Spec([](int x, int) { return 3 * x; }, 13);
    other.label = L"Current";
    SImageSpec small = Spec([](int x, int) { return 4 * x; }, 14);
    small.width = 8;
    auto a = MakeImagePage(forward);
    auto b = MakeImagePage(reverse);
    auto c = MakeImagePage(other);
    auto d = MakeImagePage(small);
    CImageMDIChildFrm* window = OpenFromFile({a.get(), b.get(), c.get(), d.get()}, L"scans.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    // Taken before any section is cut, to show at the end that the cuts opened no window.
    const size_t windows = m_frame->GetChildList().size();
    const tagSectionViewCMLineParams line = RowLine(0, 8, 3, L"");
    std::vector<std::unique_ptr<CLineDataPage>> sections;
    std::vector<std::unique_ptr<CLineDataPage>> duals;
    const double z = window->GetPage()->GetZScale();
    // Sample 4 lies at x = 4 because the line starts at 0. On the reverse scan its raw value is 8,
    // so 8 * z / (4 * z) gives the slope 2. This relies on the pages sharing the Z scale of the
    // window's page and on a zero offset.
    const auto slope = [&](CKyvPage& page) { return Values(page)[4] / (4 * z); };

    ASSERT_EQ(window->GetSectionPlotPages(line, FALSE, TRUE, sections, duals), 1);
    ASSERT_EQ(duals.size(), 1u);
    ASSERT_NE(duals[0], nullptr);
    EXPECT_NEAR(slope(*sections[0]), 1.0, 1e-6);
    EXPECT_NEAR(slope(*duals[0]), 2.0, 1e-6) << "the reverse scan of the same channel";

    // Every page of the group, direction and size: the other channel too, not the small page.
    ASSERT_EQ(window->GetSectionPlotPages(line, TRUE, FALSE, sections, duals), 2);
    EXPECT_TRUE(duals.empty());
    EXPECT_NEAR(slope(*sections[1]), 3.0, 1e-6);
    EXPECT_EQ(m_frame->GetChildList().size(), windows) << "no window opened";
    ASSERT_NE(window->FindPageReverse(*window->GetPage()), nullptr);
    EXPECT_EQ(window->FindPageReverse(*c), nullptr) << "a page of no file";
}

// ---- sessions ----

TEST_F(GraphLinks, ASectionGraphComesBackFromASessionFileBoundToItsImage)
{
    auto ramps = MakeImagePage(Spec([](int x, int y) { return (y + 1) * x; }, 7));
    CImageMDIChildFrm* window = OpenFromFile({ramps.get()}, L"session-ramps.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    const tagSectionViewCMLineParams line = RowLine(1, 11, 4, L"B");
    ASSERT_EQ(window->CreateCrossSectionPage(line, TRUE), 1);
    Settle();
    ASSERT_NE(NewestGraph(), nullptr);
    ASSERT_NE(NewestGraph()->GetImageGraphLink(), nullptr);
    const std::wstring path = (m_data / "sections.xms").wstring();
    ASSERT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
    // Read as raw bytes and searched as text, so the check is on what was stored and not on what
    // the reader makes of it.
    std::ifstream stored(std::filesystem::path(path), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<TracelWindow"), std::string::npos);
    EXPECT_NE(text.find("<SectionViewGraph GraphType=\"0\""), std::string::npos) << text;

    // Reading the session makes the windows anew. From here the old window pointer is compared but
    // not followed.
    ASSERT_EQ(m_frame->ReadSessionFile(path), 1);
    Settle();
    CImageMDIChildFrm* image = nullptr;
    COrqGraphMDIChildFrm* graph = nullptr;
    // A child that has gone leaves a null QPointer, and the dynamic_cast of null is null, so it is
    // passed over. The session holds one image and one graph, so it does not matter that the last
    // match wins.
    for (const QPointer<QWidget>& child : m_frame->GetChildList()) {
        if (auto* found = dynamic_cast<CImageMDIChildFrm*>(child.data()))
            image = found;
        if (auto* found = dynamic_cast<COrqGraphMDIChildFrm*>(child.data()))
            graph = found;
    }
    ASSERT_NE(image, nullptr) << text;
    ASSERT_NE(image, window) << "the windows were made again";
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CSectionViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ((std::array{link->m_nStartX, link->m_nStartY, link->m_nEndX, link->m_nEndY}), (std::array{1, 4, 11, 4}));
    EXPECT_EQ(link->m_strLabel, L"B");
    EXPECT_EQ(link->GetSourceWnd(), image);
    // The binding has to work both ways: the link knows the new image, and the image lists this
    // link and no other.
    EXPECT_EQ(image->GetImageGraphLinkList(), std::vector<CImageGraphLink*>{link});
    const double z = image->GetPage()->GetZScale();
    // Display row 4 rises by 16 - 4 = 12 a pixel and the line starts at x = 1, so the samples run
    // from 12 * z at x = 1 to 120 * z at x = 10. The end, x = 11, is left out, which makes 10
    // values.
    const auto expectCut = [&] {
        ASSERT_NE(Shown(*graph), nullptr);
        const std::vector<double> values = Values(*Shown(*graph));
        ASSERT_EQ(values.size(), 10u);
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(values[static_cast<size_t>(i)], (kSide - 4) * (i + 1) * z, 1e-6) << i;
    };
    expectCut();
    // Still following: the image's new page of the same values shows the same cut.
    std::unique_ptr<CKyvPage> copy(image->GetPage()->GetCopy(0));
    ASSERT_EQ(image->UpdateImagePage(*copy, FALSE), 1);
    expectCut();
}

// The image is closed before the session is written, so the link is stored with no window to name.
// After reading, it needs two updates: the first gets hold of the source page and leaves the graph
// alone, the second computes the graph from it.
TEST_F(GraphLinks, AnUnboundLinkReadFromASessionFindsItsPageFirstAndRecomputesAfter)
{
    auto page = MakeImagePage(Spec([](int x, int y) { return (x + y) % 5; }, 8));
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"session-histogram.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PerformHistogram(RECT{}, window->GetPage()->GetZScale()), 1);
    Settle();
    window->SetModifiedFlag(FALSE);
    ASSERT_TRUE(window->close());
    Settle();
    const std::wstring path = (m_data / "histogram.xms").wstring();
    ASSERT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
    ASSERT_EQ(m_frame->ReadSessionFile(path), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CHistogramImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetSourceWnd(), nullptr);
    EXPECT_EQ(link->GetSourcePage(), nullptr);
    CKyvPage* made = Shown(*graph);
    ASSERT_NE(made, nullptr);
    // The numbers are copied now, as the second update replaces the page. After that, made serves
    // only as an address to compare with.
    const std::vector<double> values = Values(*made);
    EXPECT_EQ(link->UpdateTarget(), 0) << "only finds its page";
    EXPECT_NE(link->GetSourcePage(), nullptr);
    EXPECT_EQ(Shown(*graph), made);
    EXPECT_EQ(link->UpdateTarget(), 1);
    EXPECT_NE(Shown(*graph), made) << "replaced";
    // The recomputed histogram must equal the one stored with the session, which shows that the
    // page found is the one the graph was made from.
    EXPECT_EQ(Values(*Shown(*graph)), values);
}

TEST(SectionGraphLink, ALineReadWithEndsOffThePageIsRefused)
{
    auto page = MakeImagePage(Spec([](int x, int) { return x; }, 9));
    // Lives on the stack, so it must not be handed to a window or a graph, which would count
    // references on it.
    CSectionViewImageGraphLink link;
    // An end may lie from 0 to the page's size, 16 included, because the end pixel is not sampled;
    // -1 and 17 are refused. The ends of 2000000000 fit in an int but would ask for about as many
    // samples, so the range has to be checked before a page is made for them.
    const struct {
        std::array<int, 4> ends;   // start x, start y, end x, end y
        bool cut;
    } cases[] = {
        {{0, 3, kSide, 3}, true},
        {{0, 0, kSide, kSide}, true},
        {{-1, 3, 10, 3}, false},
        {{0, 3, kSide + 1, 3}, false},
        {{0, 3, 2000000000, 3}, false},
        {{5, -2000000000, 5, 3}, false},
    };
    for (const auto& c : cases) {
        // Written straight into the fields, to give the link ends that no line drawn on this page
        // would have.
        link.m_nStartX = c.ends[0];
        link.m_nStartY = c.ends[1];
        link.m_nEndX = c.ends[2];
        link.m_nEndY = c.ends[3];
        EXPECT_EQ(link.ComputePage(*page) != nullptr, c.cut) << c.ends[0] << " " << c.ends[1] << " " << c.ends[2] << " " << c.ends[3];
    }
}

TEST(SpectralGraphLink, APointLinkAsksForTheSpectraAtThePointWithNegativesAsZero)
{
    CSpectralViewImageGraphLink link;
    link.m_nMode = CSpectralViewImageGraphLink::kPoint;
    // A point is asked for as an area whose two corners are the same pixel. NaN is false in each
    // ordered comparison, so a plain test for "less than 0" would let it through to the conversion
    // to int, which is undefined; it has to come out as 0 as well.
    const struct {
        float x, y;
        std::array<int, 4> area;
    } cases[] = {
        {-3.0f, 5.0f, {0, 5, 0, 5}},
        {4.0f, -0.5f, {4, 0, 4, 0}},
        {-1.0f, -1.0f, {0, 0, 0, 0}},
        {std::nanf(""), 2.0f, {0, 2, 0, 2}},
        {7.0f, 9.0f, {7, 9, 7, 9}},
    };
    for (const auto& c : cases) {
        link.m_fPointX = c.x;
        link.m_fPointY = c.y;
        EXPECT_EQ(link.SpectraArea(), c.area) << c.x << ", " << c.y;
    }
    // The point fields still hold 7 and 9 from the last case. In region mode they must be ignored
    // and the rectangle returned as it is.
    link.m_nMode = CSpectralViewImageGraphLink::kRegion;
    link.m_nRectLeft = 1;
    link.m_nRectTop = 2;
    link.m_nRectRight = 3;
    link.m_nRectBottom = 4;
    EXPECT_EQ(link.SpectraArea(), (std::array{1, 2, 3, 4}));
    // Without a target nothing is computed.
    EXPECT_EQ(link.UpdateTarget(), 0);
}

}  // namespace graph_link_follow_test
