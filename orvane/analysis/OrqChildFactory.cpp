/*
 * Builds the child windows of the analysis frame from a request that names a window kind and
 * carries its pages, colours and paths. A table indexed by kind holds one creator function per
 * slot; RegisterOrqChildWindows fills the empty slots and CreateOrqChild looks up the slot and
 * runs it. RegisterOrqChildWindows has to run, or a creator be registered by hand, before a kind
 * can be opened. Creators may move pages out of the request and write a title back into it, so a
 * request is used up by one call. A null result means that nothing was opened.
 */
#include "orvane/analysis/CursorModeFourierTabDlg.h"
#include "orvane/analysis/OrqChildFactory.h"

#include <array>
#include <utility>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QWidget>

#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/AutoCorrelateDlg.h"
#include "orvane/analysis/BrowseChildWnd.h"
#include "orvane/analysis/ChartPlotMDIChildWnd.h"
#include "orvane/analysis/CrossGraphMDIChildWnd.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/SliceMDIChildWnd.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "orvane/analysis/TracelMDIChildWnd.h"
#include "orvane/analysis/TwoWindowDlgs.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "zam/TWin.h"

namespace orq_child_factory {

std::array<OrqChildCreator, kOrqChildKindCount>& Creators()
{
    // Built on first use, so a creator can be registered from any point of the program's start.
    // Slots begin empty, which is the state HasOrqChildCreator tests for.
    static std::array<OrqChildCreator, kOrqChildKindCount> creators;
    return creators;
}

bool IsKind(EOrqChildKind kind)
{
    // The kind is used as an array index, so a value cast from an integer outside 0 to
    // kOrqChildKindCount - 1 has to be refused before the table is touched.
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kOrqChildKindCount;
}

std::unique_ptr<QWidget> CreateImageWindow(SOrqChildRequest& request)
{
    if (request.pages.empty() || !request.pages.front())
        return nullptr;
    auto window = std::make_unique<CImageMDIChildFrm>(request.pFrame);
    // Zero means failure here; the unique_ptr then destroys the half-made window on return.
    if (window->InitializeDisplay(std::move(request.pages.front()), request.colors, FALSE) == 0)
        return nullptr;
    return window;
}

// A 3-D view of the page, or the dual view of the first page coloured by the second. A view made
// from the active image window follows it through a 2-D/3-D link.
std::unique_ptr<QWidget> CreateView3D(SOrqChildRequest& request)
{
    // Registered for both View3D and Dual3DView; only the request's kind tells them apart, and the
    // dual view needs a second non-null page.
    const bool dual = request.kind == EOrqChildKind::Dual3DView;
    if (request.pages.empty() || !request.pages.front() || (dual && (request.pages.size() < 2 || !request.pages[1])))
        return nullptr;
    auto window = std::make_unique<C3DViewMDIChildWnd>(request.pFrame);
    // The raw pointers have to be taken before the pages are moved out below, because the
    // request's entries are null afterwards.
    if (dual)
        window->Set3DDualPages(request.pages[0].get(), request.pages[1].get());
    // Stays null for a plain 3-D view, so the display call gets a colour page only in the dual
    // case.
    std::unique_ptr<CKyvPage> colorPage;
    if (dual)
        colorPage = std::move(request.pages[1]);
    if (window->IntializeDisplay(std::move(request.pages.front()), std::move(colorPage), request.colors, {}, FALSE) == FALSE)
        return nullptr;
    // Linking comes after the display has succeeded, so a failed view leaves no link behind on the
    // image window. Both windows get the same link object, and it is made only when the active
    // window is an image window by class and by reported kind.
    if (!dual && request.pFrame != nullptr && request.pFrame->GetMDIClient() != nullptr) {
        QMdiSubWindow* active = request.pFrame->GetMDIClient()->activeSubWindow();
        auto* source = dynamic_cast<COrvaneImageMDIChildWnd*>(active);
        IOrqChildWindow* child = OrqChildOf(active);
        if (source != nullptr && child != nullptr && child->GetOrqChildKind() == EOrqChildKind::ImageWindow) {
            auto* link = new CImage2D3DLink;
            link->SetPage(child->GetPage());
            source->AddImage2D3DLink(link);
            window->SetImage2D3DLink(link);
        }
    }
    if (request.bInteractive != FALSE)
        window->SetInteractive3D(TRUE);
    return window;
}

// The chart plot of the page with the plot-set preferences' size code.
std::unique_ptr<QWidget> CreateChartPlot(SOrqChildRequest& request)
{
    if (request.pages.empty() || !request.pages.front())
        return nullptr;
    SChartPlotParams params;
    // Without plot-set preferences the defaults of SChartPlotParams stand.
    if (const tagSPlotSet* plot = CAppPrefPersistence::GetInstance().GetPlotSet()) {
        params.nSizeCode = static_cast<int>(plot->dwFields[1]);
        params.nLineSkip = static_cast<int>(plot->dwFields[2]);
    }
    auto window = std::make_unique<CChartPlotMDIChildWnd>(request.pFrame);
    // The chart gets a plain pointer; the page itself stays in the request, unlike in the creators
    // that move it.
    if (!window->InitializeDisplay(request.pages.front().get(), params))
        return nullptr;
    return window;
}

// Nothing in the request is used: the window starts without a page and without a parent.
std::unique_ptr<QWidget> CreateXYGraphWindow(SOrqChildRequest& /*request*/)
{
    return std::make_unique<CTracelMDIChildWnd>();
}

std::unique_ptr<QWidget> CreateBrowser(SOrqChildRequest& request)
{
    auto window = std::make_unique<CBrowseChildWnd>(request.pFrame);
    if (request.pFrame != nullptr) {
        const tagBrowserPlacement& record = request.pFrame->GetBrowserRecord();
        // A record without a valid rectangle or with a tree width of zero or less leaves the
        // window's own layout in place.
        if (record.placement.rcNormalPosition.isValid())
            window->setGeometry(record.placement.rcNormalPosition);
        if (record.nTreeWidth > 0)
            window->ResizeTreeCtrl(record.nTreeWidth);
    }
    // An empty path makes no call, so the browser keeps the folder it started with.
    if (!request.strPath.empty())
        window->SetCurrentDirectory(request.strPath, {});
    return window;
}

// Line and spectrum pages; a page that is neither opens nothing.
std::unique_ptr<QWidget> CreateStaticGraph(SOrqChildRequest& request)
{
    if (request.pages.empty() || !request.pages.front())
        return nullptr;
    auto window = std::make_unique<CStaticGraphMDIChildWnd>(request.pFrame);
    // Either the request's flag or the kind makes it a spectrum window, and this is set before the
    // curve is created.
    window->SetSpecWndFlag(request.bSpectrumWindow || request.kind == EOrqChildKind::SpectrumWindow);
    // Zero means success here, the reverse of InitializeDisplay for the image window.
    if (window->CreateStaticCurve(std::move(request.pages.front())) != 0)
        return nullptr;
    if (!request.lineFlags.empty())
        window->ApplyLineFlags(request.lineFlags);
    return window;
}

// The X page, then the Y page.
std::unique_ptr<QWidget> CreateCrossGraph(SOrqChildRequest& request)
{
    if (request.pages.size() < 2)
        return nullptr;
    auto window = std::make_unique<CCrossGraphMDIChildWnd>(request.pFrame);
    if (window->CreateCrossGraph(std::move(request.pages[0]), std::move(request.pages[1])) != 0)
        return nullptr;
    return window;
}

// The graph pages of a file, or the pages given (the averaged ones after them); the cross graph
// of an X page and a Y page.
std::unique_ptr<QWidget> CreateGraphFrame(SOrqChildRequest& request)
{
    const bool cross = request.kind == EOrqChildKind::GraphFrameCrossGraph;
    // A cross graph needs two pages; otherwise a path or at least one page is enough.
    if (cross ? request.pages.size() < 2 : request.strPath.empty() && request.pages.empty())
        return nullptr;
    auto window = std::make_unique<COrqGraphMDIChildFrm>(request.pFrame);
    // Wide enough for the status panes beside the graph bar, within the frame's area.
    QSize size(860, 540);
    // Each side is limited on its own: in an area of 800 x 600 the frame becomes 800 x 540. An
    // area that is still empty is ignored, as it would shrink the frame to nothing.
    if (request.pFrame != nullptr && request.pFrame->GetMDIClient() != nullptr && !request.pFrame->GetMDIClient()->size().isEmpty())
        size = size.boundedTo(request.pFrame->GetMDIClient()->size());
    if (window->LoadFrame(QRect(QPoint(0, 0), size)) == 0)
        return nullptr;
    // Shown by the main frame in its area.
    window->hide();
    BOOL loaded = FALSE;
    // When a request has both a path and pages, the path wins and the pages are not opened.
    if (cross) {
        loaded = window->OpenCrossGraph(request.pages[0].get(), request.pages[1].get());
    } else if (!request.strPath.empty()) {
        loaded = window->OpenGraph(request.strPath, request.selectedPage);
    } else {
        std::vector<CKyvPage*> pages;
        for (const auto& page : request.pages)
            pages.push_back(page.get());
        loaded = pages.size() == 1 ? window->OpenGraph(pages.front()) : window->OpenGraph(pages, {}, {});
    }
    if (loaded == FALSE)
        return nullptr;
    // Pages of no file are named by their label.
    if (const std::vector<CKyvPage*> shown = window->GetPages(); request.strTitle.empty() && !shown.empty() && shown.front() != nullptr) {
        shown.front()->GetLabel(request.strTitle);
        // Cuts trailing blanks: in "Line A  " the last other character is at 5, so erasing starts
        // at 6. For a label of blanks only, npos + 1 wraps to 0 and the title becomes empty.
        request.strTitle.erase(request.strTitle.find_last_not_of(L' ') + 1);
    }
    // The request counts curves from 0 with an inclusive end, the call takes a number from 1 and a
    // count: first 2 and last 4 become 3 and 3. A negative first or a last below it skips the
    // step.
    if (request.nCurveFirst >= 0 && request.nCurveLast >= request.nCurveFirst)
        window->UpdateCurveDisplyParams(request.nCurveFirst + 1, request.nCurveLast - request.nCurveFirst + 1);
    return window;
}

// A grid-spectroscopy page; the slicing panel tells when it cannot be made.
std::unique_ptr<QWidget> CreateSliceWindow(SOrqChildRequest& request)
{
    if (request.pages.empty() || !CSliceMDIChildWnd::CanSlice(request.pages.front().get()))
        return nullptr;
    auto window = std::make_unique<CSliceMDIChildWnd>(request.pFrame);
    if (!window->Create(std::move(request.pages.front())))
        return nullptr;
    return window;
}

// "Slicing" of a page graph: the slice window in the analysis frame above the graph.
bool SliceFromPageGraph(CKyvGraphWnd& window, CKyvPage* pageCopy)
{
    // Takes ownership at once, so the copy is freed even when the graph does not sit in an
    // analysis frame and false is returned.
    std::unique_ptr<CKyvPage> page(pageCopy);
    auto* frame = dynamic_cast<COrqMDIFrameWnd*>(GetMDIParentFrame(static_cast<const QWidget*>(&window)));
    return frame != nullptr && frame->OpenSliceWindow(std::move(page));
}

}  // namespace orq_child_factory

// Replaces a creator already in the slot; a kind outside the table is ignored without notice.
void RegisterOrqChildCreator(EOrqChildKind kind, OrqChildCreator creator)
{
    if (orq_child_factory::IsKind(kind))
        orq_child_factory::Creators()[static_cast<size_t>(kind)] = std::move(creator);
}

bool HasOrqChildCreator(EOrqChildKind kind)
{
    return orq_child_factory::IsKind(kind) && static_cast<bool>(orq_child_factory::Creators()[static_cast<size_t>(kind)]);
}

// Null covers both a kind without a creator and a creator that gave up, so callers that must tell
// them apart ask HasOrqChildCreator first.
std::unique_ptr<QWidget> CreateOrqChild(SOrqChildRequest& request)
{
    if (!HasOrqChildCreator(request.kind))
        return nullptr;
    // A copy: a creator may register others while it runs.
    const OrqChildCreator creator = orq_child_factory::Creators()[static_cast<size_t>(request.kind)];
    return creator(request);
}

void RegisterOrqChildWindows()
{
    // A creator registered before the first frame (a test's stand-in) stays. Each analysis
    // window adds its line here as it arrives; a kind without one is told as not opened.
    const auto add = [](EOrqChildKind kind, OrqChildCreator creator) {
        // Fills empty slots only, so running the whole registration again leaves the table as it
        // is.
        if (!HasOrqChildCreator(kind))
            RegisterOrqChildCreator(kind, std::move(creator));
    };
    add(EOrqChildKind::ImageWindow, &orq_child_factory::CreateImageWindow);
    add(EOrqChildKind::XYGraphWindow, &orq_child_factory::CreateXYGraphWindow);
    add(EOrqChildKind::View3D, &orq_child_factory::CreateView3D);
    add(EOrqChildKind::Dual3DView, &orq_child_factory::CreateView3D);
    add(EOrqChildKind::ChartPlot, &orq_child_factory::CreateChartPlot);
    add(EOrqChildKind::Browser, &orq_child_factory::CreateBrowser);
    add(EOrqChildKind::StaticGraph, &orq_child_factory::CreateStaticGraph);
    add(EOrqChildKind::SpectrumWindow, &orq_child_factory::CreateStaticGraph);
    add(EOrqChildKind::CrossGraph, &orq_child_factory::CreateCrossGraph);
    add(EOrqChildKind::GraphFrame, &orq_child_factory::CreateGraphFrame);
    add(EOrqChildKind::GraphFrameCrossGraph, &orq_child_factory::CreateGraphFrame);
    // A graph window's session record reads its image link.
    COrqTracelWndSession::SetLinkFactory([](const std::wstring& name) -> CKyvDataNode* { return CImageGraphLink::CreateByElement(name); });
    add(EOrqChildKind::SliceWindow, &orq_child_factory::CreateSliceWindow);
    add(EOrqChildKind::FourierParamsDlg, [](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
        return std::make_unique<CCursorModeFourierTabDlg>(request.pFrame);
    });
    add(EOrqChildKind::ScaledSumDlg, &CImageScaledSumDlg::Create);
    add(EOrqChildKind::Histogram2DDlg, &C2DHistogramDlg::Create);
    add(EOrqChildKind::AutoCorrelateDlg, &CAutoCorrelateDlg::Create);
    // Set only when none is present, following the same rule as the table.
    if (!CKyvGraphChart::HasSliceWindowCreator())
        CKyvGraphChart::SetSliceWindowCreator(&orq_child_factory::SliceFromPageGraph);
}

// Null for a null widget and for a window that does not implement IOrqChildWindow, so callers can
// pass the active subwindow unchecked.
IOrqChildWindow* OrqChildOf(QWidget* window)
{
    return window != nullptr ? dynamic_cast<IOrqChildWindow*>(CTWin::FromWidget(window)) : nullptr;
}
