// The graph view: which classes its factory makes below it, how derived views replace them, the
// window it lays out, and printing one page per visible chart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QPrintDialog>
#include <QPrinter>

#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphView.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/SpectraPage.h"
#include "support/RecordingDialogs.h"

namespace {

// The kind number travels as the pointer value itself and is not an address, so nothing may read
// through it. Axes and curves take it this way; curve data takes a pointer to an sCookieInfo
// instead.
void* Kind(std::intptr_t kind)
{
    return reinterpret_cast<void*>(kind);
}

// A page graph window that records the pages it is asked to print.
class CRecordingPrintWnd : public CKyvGraphWnd {
public:
    // Draws nothing and reports success, so the pages counted in a PDF come from the view's own
    // paging and not from the window's drawing.
    int PrintPage(QPainter&, int visibleChart) override
    {
        m_printed.push_back(visibleChart);
        return 1;
    }
    std::vector<int> m_printed;
};

void* MakeRecordingPrintWnd(const wchar_t*, void*)
{
    // The cast to CGraphWnd has to come before the pointer becomes void*, because the receiver
    // casts the void* back to CGraphWnd*. With several base classes the two addresses can differ,
    // and skipping the step could yield a wrong pointer.
    return static_cast<CGraphWnd*>(new CRecordingPrintWnd);
}

// Replaces the window class as the real-time views do: remove, then add.
class CReplacingView : public CGraphView {
public:
    // Runs after the CGraphView constructor, so the base creator is there to be removed, and
    // before Create, which is when the window is made.
    CReplacingView()
    {
        GetClassFactory()->RemoveCreator(L"CGraphWnd");
        GetClassFactory()->AddCreator(L"CGraphWnd", &MakeRecordingPrintWnd);
    }
};

// Adds without removing: the base creator stays.
class CAddingView : public CGraphView {
public:
    CAddingView() { GetClassFactory()->AddCreator(L"CGraphWnd", &MakeRecordingPrintWnd); }
};

std::unique_ptr<CLineDataPage> MakeCrossPage()
{
    auto page = std::make_unique<CLineDataPage>();
    // The 2 by 1 size matches the two floats stored below. Data1 = 77 is a mark by which a copy of
    // the page can be recognised.
    page->m_sPage.rcPage.width = 2;
    page->m_sPage.rcPage.height = 1;
    page->SetPageDataType(OUTPUT_LINE_DATA);
    page->m_pFloatData = {1.0F, 2.0F};
    GUID id{};
    id.Data1 = 77;
    page->SetPageId(id);
    return page;
}

int CountPdfPages(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    // The page tree node is written as /Type /Pages, so a match followed by s is skipped, while a
    // page's own entry counts. This works as long as the page objects stand uncompressed in the
    // file.
    const std::string key = "/Type /Page";
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
        pages += at + key.size() < bytes.size() && bytes[at + key.size()] != 's' ? 1 : 0;
    return pages;
}

}  // namespace

TEST(GraphView, FactoryMakesThePageClassesAndNothingForUnknownKinds)
{
    CGraphView view;
    // Curve data is asked for with a node and a kind. Kind 0 gives page data, as a null cookie
    // does, and kind 1 gives nothing, which leaves the chart model to supply its average data.
    sCookieInfo curveData{nullptr, 0};
    sCookieInfo averageData{nullptr, 1};
    struct Case {
        const wchar_t* name;
        void* cookie;
        std::function<bool(void*)> made;   // null: nothing is made
    };
    const Case cases[] = {
        {L"CGraphWnd", nullptr, [](void* p) { return dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(p)) != nullptr; }},
        {L"CGraphChart", nullptr, [](void* p) { return dynamic_cast<CKyvGraphChart*>(static_cast<CGraphChart*>(p)) != nullptr; }},
        {L"CChartAxis", Kind(0),
         [](void* p) {
             // The void* first goes back to the base it was handed out as, because dynamic_cast
             // cannot start from void*.
             auto* axis = dynamic_cast<CKyvPageChartXAxis*>(static_cast<CChartAxis*>(p));
             return axis != nullptr && axis->GetTextOffset() == 2;
         }},
        {L"CChartAxis", Kind(1), [](void* p) { return dynamic_cast<CKyvPageChartYAxis*>(static_cast<CChartAxis*>(p)) != nullptr; }},
        {L"CChartAxis", Kind(2), [](void* p) { return dynamic_cast<CKyvPageChartYAxis*>(static_cast<CChartAxis*>(p)) != nullptr; }},
        {L"CChartAxis", Kind(3), nullptr},
        {L"CChartAxisLabel", nullptr,
         [](void* p) { return dynamic_cast<CKyvPageChartAxisLabel*>(static_cast<CChartAxisLabel*>(p)) != nullptr; }},
        {L"CChartCurveGroup", nullptr,
         [](void* p) {
             auto* g = static_cast<CChartCurveGroup*>(p);
             // A cross-graph group might also pass the first cast, so the second makes sure the
             // ordinary class was made. The view has no frame here that could hold a cross-graph
             // page.
             return dynamic_cast<CKyvPageCurveGroup*>(g) != nullptr && dynamic_cast<CKyvCrossGraphPageCurveGroup*>(g) == nullptr;
         }},
        {L"CChartCurve", Kind(0), [](void* p) { return dynamic_cast<CKyvPageChartCurve*>(static_cast<CChartCurve*>(p)) != nullptr; }},
        {L"CChartCurve", Kind(1),
         [](void* p) { return dynamic_cast<CKyvPageChartAverageCurve*>(static_cast<CChartCurve*>(p)) != nullptr; }},
        {L"CChartCurve", Kind(2), nullptr},
        {L"CChartCurveData", &curveData,
         [](void* p) {
             auto* d = static_cast<CChartCurveData*>(p);
             return dynamic_cast<CKyvPageCurveData*>(d) != nullptr && dynamic_cast<CKyvCrossGraphPageCurveData*>(d) == nullptr;
         }},
        {L"CChartCurveData", nullptr, [](void* p) { return dynamic_cast<CKyvPageCurveData*>(static_cast<CChartCurveData*>(p)) != nullptr; }},
        {L"CChartCurveData", &averageData, nullptr},
        {L"CChartTitle", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)) << " " << c.cookie);
        void* made = view.CreateClassObject(c.name, c.cookie);
        if (!c.made) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.made(made));
        // Each made object is deleted through the base it was handed out as.
        const std::wstring name = c.name;
        // The name is a std::wstring, so this compares characters; comparing c.name itself would
        // compare addresses. The branches are needed because a void* carries no type to delete
        // through.
        if (name == L"CGraphWnd")
            delete static_cast<CGraphWnd*>(made);
        else if (name == L"CGraphChart")
            delete static_cast<CGraphChart*>(made);
        else if (name == L"CChartAxis")
            static_cast<CChartAxis*>(made)->Release(0);
        else if (name == L"CChartAxisLabel")
            static_cast<CChartAxisLabel*>(made)->Release(0);
        else if (name == L"CChartCurveGroup")
            static_cast<CChartCurveGroup*>(made)->Release(0);
        else if (name == L"CChartCurve")
            static_cast<CChartCurve*>(made)->Release(0);
        else
            static_cast<CChartCurveData*>(made)->Release(0);
    }
}

TEST(GraphView, CrossGraphFrameGivesCrossClassesButAverageCurvesKeepTheModelsData)
{
    CGraphMDIChildFrm frame;
    CGraphView view;
    frame.AppendChild(&view);
    auto page = MakeCrossPage();
    // The link to the frame and its page has to be in place before parts are created, since the
    // choice of the cross-graph classes falls at creation.
    frame.SetCrossGraphPage(page.get());

    // Parts ask with the node they will live under, here a group below the view.
    CKyvCrossGraphPageCurveGroup holder;
    holder.SetParentNode(&view);
    // The cookie carries the node under which the new part will live, leading from holder through
    // the view up to the frame with the cross-graph page.
    sCookieInfo groupCookie{&holder, 0};
    auto* group = dynamic_cast<CKyvCrossGraphPageCurveGroup*>(static_cast<CChartCurveGroup*>(view.CreateClassObject(L"CChartCurveGroup", &groupCookie)));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->GetXPageItem(), nullptr);
    CKyvPage* xPage = group->GetXPageItem()->GetPage();
    ASSERT_NE(xPage, nullptr);
    EXPECT_NE(xPage, page.get()) << "the group holds a clone of the frame's page";
    GUID id{};
    xPage->GetPageId(id);
    // A different address with the same Data1 of 77 means a real copy, so the group does not
    // depend on the lifetime of the page owned by this test.
    EXPECT_EQ(id.Data1, 77U);
    group->AddRef();
    group->Release(0);

    // The chart model's own creation path: an ordinary curve gets cross-graph data, an average
    // curve the model's average data.
    CKyvPageChartCurve curve;
    curve.SetParentNode(&holder);
    CChartCurveData* data = curve.CreateCurveData();
    EXPECT_NE(dynamic_cast<CKyvCrossGraphPageCurveData*>(data), nullptr);
    data->AddRef();
    data->Release(0);
    CKyvPageChartAverageCurve average;
    average.SetParentNode(&holder);
    CChartCurveData* averageData = average.CreateCurveData();
    EXPECT_NE(dynamic_cast<CChartAverageCurveData*>(averageData), nullptr);
    // The factory's empty answer for averages must not be replaced by page data; the model falls
    // back to its own class.
    EXPECT_EQ(dynamic_cast<CKyvPageCurveData*>(averageData), nullptr);
    averageData->AddRef();
    averageData->Release(0);

    // Unlinks the stack nodes from the leaves upward before they go out of scope, so none of them
    // is destroyed while still in the tree.
    curve.SetParentNode(nullptr);
    average.SetParentNode(nullptr);
    holder.SetParentNode(nullptr);
    frame.RemoveChild(&view);
}

TEST(GraphView, DerivedViewThatRemovesFirstGetsItsWindowOneThatOnlyAddsKeepsTheBase)
{
    // Declared before the views so that it outlives them; a parent widget destroyed first would
    // try to delete views that live on the stack.
    QWidget host;
    host.resize(300, 200);
    CReplacingView replacing;
    ASSERT_EQ(replacing.Create(RECT{0, 0, 300, 200}, &host, 0xE900), 1);
    EXPECT_NE(dynamic_cast<CRecordingPrintWnd*>(replacing.GetGraphWnd()), nullptr);

    CAddingView adding;
    ASSERT_EQ(adding.Create(RECT{0, 0, 300, 200}, &host, 0xE901), 1);
    ASSERT_NE(adding.GetGraphWnd(), nullptr);
    // With two creators under one name the earlier one is used, which is why a derived view has to
    // remove the base creator first.
    EXPECT_EQ(dynamic_cast<CRecordingPrintWnd*>(adding.GetGraphWnd()), nullptr);
    EXPECT_NE(dynamic_cast<CKyvGraphWnd*>(adding.GetGraphWnd()), nullptr);
}

TEST(GraphView, CreationLinksAndLaysOutTheWindowWithSharedAutoScaledXAndNarrowMargins)
{
    QWidget host;
    host.resize(400, 300);
    CGraphView view;
    EXPECT_EQ(view.GetGraphWnd(), nullptr);
    ASSERT_EQ(view.Create(RECT{0, 0, 400, 300}, &host, 0xE900), 1);
    CGraphWnd* graph = view.GetGraphWnd();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetParentNode(), &view);
    EXPECT_EQ(graph->parentWidget(), &view);
    EXPECT_EQ(graph->property("controlId").toUInt(), 1U);
    // Two pixels stay free above and below, so the top is at 2 and the height is 300 - 4 = 296;
    // after the resize it is 250 - 4 = 246.
    EXPECT_EQ(graph->geometry(), QRect(0, 2, 400, 296));
    EXPECT_EQ(graph->GetSharedXDataRange(), 1);
    EXPECT_EQ(graph->GetSharedXDataRangeAutoScale(), 1);
    EXPECT_EQ(graph->GetMargins().left, 2);
    EXPECT_EQ(graph->GetMargins().right, 2);

    // Qt holds back the resize events of hidden widgets until they are shown, so without this the
    // graph would not follow the resize in time.
    host.show();
    view.resize(500, 250);
    EXPECT_EQ(graph->geometry(), QRect(0, 2, 500, 246));

    // Charts made in the window take the view's classes through the chart model.
    auto* chart = dynamic_cast<CKyvGraphChart*>(graph->CreateChartAt(-1));
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(dynamic_cast<CKyvPageChartXAxis*>(chart->GetXAxis()), nullptr);
    EXPECT_EQ(chart->GetXAxis()->GetTextOffset(), 2);
    EXPECT_NE(dynamic_cast<CKyvPageChartYAxis*>(chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)), nullptr);

    // Clears the view's pointer and unlinks the node while the window object itself still exists,
    // which the read through graph below relies on.
    view.OnDestroy();
    EXPECT_EQ(view.GetGraphWnd(), nullptr);
    EXPECT_EQ(graph->GetParentNode(), nullptr);
}

TEST(GraphView, ThreeVisibleChartsPrintThreePdfPagesOneChartEach)
{
    lumo_test::TestFolder folder;
    QWidget host;
    host.resize(400, 300);
    CReplacingView view;
    ASSERT_EQ(view.Create(RECT{0, 0, 400, 300}, &host, 0xE900), 1);
    auto* graph = dynamic_cast<CRecordingPrintWnd*>(view.GetGraphWnd());
    ASSERT_NE(graph, nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(graph->CreateChartAt(-1), nullptr);
    // Hiding the chart at index 2 leaves those at 0, 1 and 3. The recorded numbers are
    // nevertheless 0, 1, 2, because PrintPage takes the position among the visible charts and not
    // the chart index.
    graph->GetChartAt(2)->SetVisible(0);
    EXPECT_EQ(view.GetPrintPageCount(), 3);

    const std::filesystem::path pdf = folder / "graph.pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdWString(pdf.wstring()));
    EXPECT_EQ(view.PrintPages(printer), 3);
    EXPECT_EQ(graph->m_printed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(CountPdfPages(pdf), 3);
}

TEST(GraphView, PageGraphWindowPrintsItsThreeChartsOnThreePdfPages)
{
    lumo_test::TestFolder folder;
    QWidget host;
    host.resize(400, 300);
    CGraphView view;
    ASSERT_EQ(view.Create(RECT{0, 0, 400, 300}, &host, 0xE900), 1);
    CGraphWnd* graph = view.GetGraphWnd();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(graph->CreateChartAt(-1), nullptr);
    // The host is not shown in this test, so the layout is asked for outright instead of relying
    // on show or resize events.
    graph->RecalcLayout();
    const std::filesystem::path pdf = folder / "page-graph.pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdWString(pdf.wstring()));
    EXPECT_EQ(view.PrintPages(printer), 3);
    EXPECT_EQ(CountPdfPages(pdf), 3);
}

TEST(GraphView, PrintCommandShowsTheDialogWithThePageRangeAndPrintsWhatWasChosen)
{
    lumo_test::TestFolder folder;
    RecordingDialogs dialogs;
    QWidget host;
    host.resize(400, 300);
    CReplacingView view;
    ASSERT_EQ(view.Create(RECT{0, 0, 400, 300}, &host, 0xE900), 1);
    auto* graph = dynamic_cast<CRecordingPrintWnd*>(view.GetGraphWnd());
    for (int i = 0; i < 3; ++i)
        graph->CreateChartAt(-1);
    const std::filesystem::path pdf = folder / "range.pdf";
    int maxPage = 0;
    dialogs.OnDialog([&](QDialog& dialog) {
        // Casting to a reference throws if some other kind of dialog opens, so a wrong dialog does
        // not pass unnoticed.
        auto& print = dynamic_cast<QPrintDialog&>(dialog);
        maxPage = print.maxPage();
        print.printer()->setOutputFormat(QPrinter::PdfFormat);
        print.printer()->setOutputFileName(QString::fromStdWString(pdf.wstring()));
        // Printer pages count from 1 and chart positions from 0, so pages 2 to 3 print positions 1
        // and 2, giving two PDF pages.
        print.printer()->setFromTo(2, 3);
    });
    EXPECT_EQ(view.OnCommand(CGraphView::ID_FILE_PRINT), 1);
    EXPECT_EQ(maxPage, 3);
    EXPECT_EQ(graph->m_printed, (std::vector<int>{1, 2}));
    EXPECT_EQ(CountPdfPages(pdf), 2);

    // Cancelled: nothing printed.
    graph->m_printed.clear();
    dialogs.Answer(IDCANCEL);
    view.OnCommand(CGraphView::ID_FILE_PRINT);
    EXPECT_TRUE(graph->m_printed.empty());
}
