/*
 * Shows one graph window between two sunken bands, prints it, and supplies the classes its chart
 * tree is made of. The constructor only fills the class factory; Create places the view and calls
 * OnCreate, which makes the window, links it below the view and sets its shared X range and
 * margins. The creators choose by cookie and, for curve groups and curve data, by whether the
 * frame has a cross graph page. OnDestroy unlinks and hides the window, and the destructor deletes
 * it.
 */
#include "orvane/graphframe/GraphView.h"

#include <algorithm>
#include <cstdint>

#include <QAction>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/KyvPage.h"

namespace graph_view {

constexpr const wchar_t* kGraphWndClass = L"CGraphWnd";

// The cross-graph page of the graph frame above node, null when there is none.
CKyvPage* CrossGraphPageAbove(CEventNode* node)
{
    if (node == nullptr)
        return nullptr;
    auto* frame = dynamic_cast<CGraphMDIChildFrm*>(node->GetNodeByName(CGraphMDIChildFrm::NODE_NAME));
    return frame != nullptr ? frame->GetCrossGraphPage() : nullptr;
}

// Fits only creators whose cookie points to an sCookieInfo; MakeAxis and MakeCurve get a plain
// number in the same parameter. A null cookie means no asking node.
CEventNode* AskingNode(void* cookie)
{
    return cookie != nullptr ? static_cast<sCookieInfo*>(cookie)->pParentNode : nullptr;
}

// The creators cast to the base class before the pointer becomes void*, because the reader must
// cast it back to exactly that type, as CreateGraphWnd does with CGraphWnd; under multiple
// inheritance the addresses may differ.
void* MakeGraphWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CKyvGraphWnd);
}

void* MakeGraphChart(const wchar_t*, void*)
{
    return static_cast<CGraphChart*>(new CKyvGraphChart);
}

// The page X axis with a narrow label margin (counted twice into the axis height), so that the
// stacked charts lose less height to their X axes.
class CGraphViewXAxis final : public CKyvPageChartXAxis {
public:
    // With 2 in place of 14, counted twice, an X axis takes 2 * (14 - 2) = 24 less height.
    CGraphViewXAxis() { m_nTextOffset = CGraphView::X_AXIS_LABEL_MARGIN; }
};

void* MakeAxis(const wchar_t*, void* cookie)
{
    switch (reinterpret_cast<std::intptr_t>(cookie)) {
    case CChartAxis::AXIS_X: return static_cast<CChartAxis*>(new CGraphViewXAxis);
    case CChartAxis::AXIS_LEFT_Y:
    case CChartAxis::AXIS_RIGHT_Y: return static_cast<CChartAxis*>(new CKyvPageChartYAxis);
    default: return nullptr;
    }
}

void* MakeAxisLabel(const wchar_t*, void*)
{
    return static_cast<CChartAxisLabel*>(new CKyvPageChartAxisLabel);
}

// The kind is settled from the page the frame has at this moment. When GetCopy gives null, the
// result is still a cross graph group, but with no X page item set.
void* MakeCurveGroup(const wchar_t*, void* cookie)
{
    CKyvPage* crossPage = CrossGraphPageAbove(AskingNode(cookie));
    if (crossPage == nullptr)
        return static_cast<CChartCurveGroup*>(new CKyvPageCurveGroup);
    auto* group = new CKyvCrossGraphPageCurveGroup;
    // The group plots against its own copy, so the frame may drop its page at any time.
    if (CKyvPage* copy = crossPage->GetCopy(CKyvPage::kCopySameIdentity)) {
        auto* item = new CKyvPageItem;
        item->SetPage(copy);
        group->SetXPageItem(item);
    }
    return static_cast<CChartCurveGroup*>(group);
}

void* MakeCurve(const wchar_t*, void* cookie)
{
    switch (reinterpret_cast<std::intptr_t>(cookie)) {
    case 0: return static_cast<CChartCurve*>(new CKyvPageChartCurve);
    case 1: return static_cast<CChartCurve*>(new CKyvPageChartAverageCurve);
    default: return nullptr;
    }
}

// Applies the same page test as MakeCurveGroup, so data and group agree on their kind as long as
// the frame's page is not set or dropped between the two calls.
void* MakeCurveData(const wchar_t*, void* cookie)
{
    // Average curves keep the chart model's own data, also in a cross graph.
    if (cookie != nullptr && static_cast<sCookieInfo*>(cookie)->nKind != 0)
        return nullptr;
    if (CrossGraphPageAbove(AskingNode(cookie)) != nullptr)
        return static_cast<CChartCurveData*>(new CKyvCrossGraphPageCurveData);
    return static_cast<CChartCurveData*>(new CKyvPageCurveData);
}

// The bands' two lines: shadow above, light below.
void DrawSunkenBand(QPainter& painter, int top, int width)
{
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_BTNSHADOW)));
    painter.drawLine(0, top, width - 1, top);
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_BTNHIGHLIGHT)));
    painter.drawLine(0, top + 1, width - 1, top + 1);
}

}  // namespace graph_view

CGraphView::CGraphView(QWidget* parent) : CKyvView(parent), CChartClassNode(L"CGraphView")
{
    using namespace graph_view;
    // The window is not made here: a derived constructor still has entries to replace, and a
    // virtual call from here would not reach its override.
    auto* factory = new CClassFactory;
    SetClassFactory(factory);
    // Only names not held yet: a derived view's constructor runs later and removes first.
    factory->AddCreator(kGraphWndClass, &MakeGraphWnd);
    factory->AddCreator(NChartClassName::GraphChart, &MakeGraphChart);
    factory->AddCreator(NChartClassName::Axis, &MakeAxis);
    factory->AddCreator(NChartClassName::AxisLabel, &MakeAxisLabel);
    factory->AddCreator(NChartClassName::CurveGroup, &MakeCurveGroup);
    factory->AddCreator(NChartClassName::Curve, &MakeCurve);
    factory->AddCreator(NChartClassName::CurveData, &MakeCurveData);
    // Qt does not erase the background then; OnPaint covers the bands and the graph window the
    // rest.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphView::~CGraphView()
{
    if (m_bWindowLive)
        CGraphView::OnDestroy();
    // The graph window goes before the view's own members; Qt may have taken it already.
    delete m_pGraphWnd.data();
    // A view Qt destroyed behind its frame's back leaves the frame's event tree.
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
}

CGraphWnd* CGraphView::GetGraphWnd() const
{
    return m_bWindowLive ? m_pGraphWnd.data() : nullptr;
}

const EVENT_CONNECTION& CGraphView::GetClassEventConnection()
{
    // Empty: views derived from this one handle what reaches them.
    static const EVENT_CONNECTION connection = MakeEventConnection<CChartClassNode>({});
    return connection;
}

const EVENT_CONNECTION* CGraphView::GetEventConnection() const
{
    return &GetClassEventConnection();
}

// The geometry is set before OnCreate, which reads width() and height(). m_bCreated is set only on
// success, so a failed call can be repeated; OnDestroy leaves it set, so a view is created once.
BOOL CGraphView::Create(const RECT& rect, QWidget* parent, UINT id)
{
    if (parent == nullptr || m_bCreated)
        return 0;
    setParent(parent);
    SetControlId(this, static_cast<int>(id));
    setGeometry(ToQRect(rect));
    if (OnCreate() == -1) {
        setParent(nullptr);
        return 0;
    }
    m_bCreated = true;
    show();
    return 1;
}

int CGraphView::OnCreate()
{
    std::unique_ptr<CGraphWnd> window = CreateGraphWnd();
    if (window == nullptr)
        return -1;
    m_pGraphWnd = window.get();
    CGraphWnd& graph = *window;
    ConnectListner();
    AppendChild(&graph);
    // The window is linked first, so what it asks for while being created comes under this view's
    // factory. On failure it leaves the tree before the unique_ptr deletes it on return.
    if (graph.Create(RECT{0, 0, width(), height()}, this, GRAPH_WND_ID) == 0) {
        RemoveListner();
        RemoveChild(&graph);
        m_pGraphWnd.clear();
        return -1;
    }
    // From here on the view, its Qt parent, owns it.
    (void)window.release();
    // Must be set before OnSize below, which gets the window through GetGraphWnd and would find
    // null.
    m_bWindowLive = true;
    if (graph.GetSharedXDataRange() == 0) {
        graph.SetSharedXDataRange(TRUE);
        graph.UpdateDataRange();
        graph.UpdateDisplay(&graph, nullptr);
    }
    graph.SetSharedXDataRangeAutoScale(TRUE);
    RECT margins = graph.GetMargins();
    margins.left = GRAPH_SIDE_MARGIN;
    margins.right = GRAPH_SIDE_MARGIN;
    graph.SetMargins(margins);
    OnSize();
    return 0;
}

void CGraphView::OnDestroy()
{
    if (!m_bWindowLive)
        return;
    // Cleared first, so a second call returns at once and GetGraphWnd gives null during the
    // teardown.
    m_bWindowLive = false;
    RemoveListner();
    if (m_pGraphWnd == nullptr)
        return;
    RemoveChild(m_pGraphWnd.data());
    if (m_pGraphWnd->IsCreated() != 0) {
        m_pGraphWnd->OnDestroy();
        m_pGraphWnd->hide();
    }
}

std::unique_ptr<CGraphWnd> CGraphView::CreateGraphWnd()
{
    // When the factory gives nothing, a plain CGraphWnd is made; it fails the cast to CKyvGraphWnd
    // in PrintPages and OnPrint, so those print nothing.
    auto* made = static_cast<CGraphWnd*>(CreateClassObject(graph_view::kGraphWndClass, nullptr));
    return made != nullptr ? std::unique_ptr<CGraphWnd>(made) : std::make_unique<CGraphWnd>();
}



BOOL CGraphView::OnCommand(UINT id)
{
    switch (id) {
    case ID_FILE_PRINT: OnFilePrint(); return TRUE;
    case ID_FILE_PRINT_DIRECT: OnFilePrintDirect(); return TRUE;
    case ID_FILE_PRINT_PREVIEW: OnFilePrintPreview(); return TRUE;
    default: return FALSE;
    }
}

BOOL CGraphView::OnUpdateCommand(UINT id, QAction& action)
{
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT: action.setEnabled(true); return TRUE;
    case ID_FILE_PRINT_PREVIEW: action.setEnabled(EnablePreview() != 0); return TRUE;
    default: return FALSE;
    }
}

int CGraphView::GetPrintPageCount() const
{
    const CGraphWnd* graph = GetGraphWnd();
    return graph != nullptr ? graph->GetVisibleChartCount() : 0;
}

void CGraphView::OnFilePrint()
{
    const int pages = GetPrintPageCount();
    if (pages == 0)
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (GetUserDialogs().DoModal(dialog) != IDOK)
        return;
    PrintPages(printer);
}

void CGraphView::OnFilePrintDirect()
{
    // A new QPrinter has no page range, so PrintPages takes every visible chart.
    QPrinter printer;
    PrintPages(printer);
}

int CGraphView::PrintPages(QPrinter& printer)
{
    auto* graph = dynamic_cast<CKyvGraphWnd*>(GetGraphWnd());
    const int pages = GetPrintPageCount();
    if (graph == nullptr || pages == 0)
        return 0;
    int first = 1;
    int last = pages;
    // fromPage is 0 when no range is set. With 5 charts, 2 to 9 becomes 2 to 5 and prints 4 pages;
    // 6 to 9 becomes 6 to 5 and prints none. A toPage of 0 means up to the last chart.
    if (printer.fromPage() > 0) {
        first = std::max(printer.fromPage(), 1);
        last = std::min(printer.toPage() > 0 ? printer.toPage() : pages, pages);
    }
    if (first > last)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int printed = 0;
    for (int page = first; page <= last; ++page) {
        // begin already opened the first page, so newPage is called only between pages; a failure
        // ends the run with the count so far. Page numbers start at 1, chart indexes at 0.
        if (page > first && !printer.newPage())
            break;
        graph->PrintPage(painter, page - 1);
        ++printed;
    }
    painter.end();
    return printed;
}

void CGraphView::OnPrint(QPainter& painter, const QRect&)
{
    if (auto* graph = dynamic_cast<CKyvGraphWnd*>(GetGraphWnd()); graph != nullptr && GetPrintPageCount() > 0)
        graph->PrintPage(painter, 0);
}

void CGraphView::OnSize()
{
    CGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || graph->IsCreated() == 0)
        return;
    // A view height of 300 gives the window rows 2 to 297; at height 3 the result would be -1 and
    // is held at 0.
    graph->setGeometry(0, BAND_HEIGHT, width(), std::max(height() - 2 * BAND_HEIGHT, 0));
}

void CGraphView::OnPaint()
{
    QPainter painter(this);
    graph_view::DrawSunkenBand(painter, 0, width());
    graph_view::DrawSunkenBand(painter, height() - BAND_HEIGHT, width());
}

void CGraphView::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void CGraphView::resizeEvent(QResizeEvent*)
{
    // Goes through the virtual OnSize, so a derived layout applies here too; before OnCreate there
    // is no window and nothing moves.
    OnSize();
}
