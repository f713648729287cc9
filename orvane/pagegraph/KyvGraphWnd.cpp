/*
 * Holds pages as channels of reference-counted page items and turns them into curve groups on the
 * axes of the window's charts. OpenGraph reads a file, AddPageYLabel and SetPage store the pages
 * with their labels, then LoadGraph or LoadAllGraph builds charts through AddPage and SetPageAt
 * and ends in FinishLoad. m_channels and m_channelLabels are indexed by the same channel number,
 * so whatever inserts or erases in one must do so in the other. Zoom, panning and cursor mode are
 * flags that the menu switches and the pointer and paint code read. Painting draws into a memory
 * graphics first and copies the result to the widget.
 */
#include "orvane/pagegraph/KyvGraphWnd.h"

#include <algorithm>
#include <list>

#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "orvane/chart/DCClipRgn.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/CurveAttributeService.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/pagegraph/AsciiListingFile.h"
#include "orvane/pagegraph/GraphExportChartDialog.h"
#include "orvane/pagegraph/GraphFrameHost.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWndGroups.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"
#include "zam/TGraphics.h"
#include "zam/Wnd.h"

namespace kyv_graph_wnd {

// Pixels by which a plot rectangle is widened on all four sides when a mouse position is matched
// to a chart.
constexpr int kChartMargin = 15;
constexpr int kPageTagLength = 80;
constexpr int kXLabelPoints = 10;
constexpr LONG kXLabelWeight = 400;
constexpr const wchar_t* kCaption = L"Lumo";
constexpr const wchar_t* kMemoryMessage = L"Not enough memory to open this file\n Increase Virtual memory size.";

// The text without its leading and trailing blanks.
std::wstring Trimmed(const std::wstring& text)
{
    // Only the space character counts as a blank, so tabs and line ends stay. A text of spaces
    // alone has to leave here, because substr throws when it is asked to start at npos.
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    // Both ends are positions of kept characters, hence the plus one: two spaces, "ab" and a space
    // give first 2, last 3 and length 2.
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// The edges belong to the area: a plot from x 100 to 300 accepts x from 85 to 315. Areas of
// neighbouring charts can overlap, so a point may be near more than one chart.
bool Near(const RECT& rect, POINT point)
{
    return point.x >= rect.left - kChartMargin && point.x <= rect.right + kChartMargin && point.y >= rect.top - kChartMargin &&
           point.y <= rect.bottom + kChartMargin;
}

// Qt gives the position in fractional widget coordinates; toPoint rounds it to the nearest pixel.
POINT PointOf(const QMouseEvent& event)
{
    const QPoint at = event.position().toPoint();
    return POINT{at.x(), at.y()};
}

bool HasPageId(const CKyvPage* page, const GUID& id)
{
    GUID own{};
    if (page != nullptr)
        page->GetPageId(own);
    // The null test is repeated here because own still holds its initial value for a null page and
    // could equal an id of that same value.
    return page != nullptr && own == id;
}

// Narrows a page to width values a line. The values are stored line after line, so each line's
// first width values move up to where the narrower line now starts; otherwise every line after
// the first would be read from the wrong place.
void NarrowPageLines(CKyvPage& page, int width)
{
    tagRECT_SIZE rect{};
    page.GetPageRect(rect);
    const int oldWidth = rect.width;
    // Only a real narrowing goes on. A negative width, or one not below the present width, leaves
    // the page untouched, while width 0 passes and leaves lines without values.
    if (width < 0 || width >= oldWidth)
        return;
    // A negative height is raised to 0 before the cast; as an unsigned number it would become a
    // huge line count.
    const auto lines = static_cast<std::size_t>(std::max(rect.height, 0));
    const auto from = static_cast<std::size_t>(oldWidth);
    const auto to = static_cast<std::size_t>(width);
    if (const int32_t* values = page.GetPageData(); values != nullptr) {
        const std::size_t held = page.GetPageDataHeld();
        auto narrowed = std::make_unique<int32_t[]>(lines * to);
        for (std::size_t line = 0; line < lines; ++line)
            for (std::size_t k = 0; k < to; ++k)
                narrowed[line * to + k] = line * from + k < held ? values[line * from + k] : 0;
        // The old array is replaced only after the copy is complete, since values points into it.
        page.SetPageData(std::move(narrowed), lines * to);
        // SetPageData takes a count of values, but this size is in bytes: 10 lines of 3 values
        // make 120.
        page.SetPageDataSize(static_cast<uint32_t>(lines * to * sizeof(int32_t)));
    }
    // Line data pages also carry floats in the same line after line layout, so these have to be
    // moved in the same way or the two sets would no longer match.
    if (auto* line = dynamic_cast<CLineDataPage*>(&page); line != nullptr && !line->m_pFloatData.empty()) {
        std::vector<float>& floats = line->m_pFloatData;
        std::vector<float> narrowed(lines * to, 0.0F);
        // The inner loop stops at the end of the floats; places it does not reach keep the 0 they
        // were created with.
        for (std::size_t row = 0; row < lines; ++row)
            for (std::size_t k = 0; k < to && row * from + k < floats.size(); ++k)
                narrowed[row * to + k] = floats[row * from + k];
        floats = std::move(narrowed);
    }
    // The rectangle was read whole, so only its width changes when it is written back. Width and
    // moved values belong together, because the width tells where a line starts.
    rect.width = width;
    page.SetPageRect(rect);
}

}  // namespace kyv_graph_wnd

// This font stands until SetXLabelFont sets another or UpdateXAxis takes over the one of a chart's
// label.
CKyvGraphWnd::CKyvGraphWnd() : m_xLabelFont(ChartMessageFont(kyv_graph_wnd::kXLabelPoints, kyv_graph_wnd::kXLabelWeight))
{
}

// Every filled slot owns the one reference SetPageItem took for it, so an item that sits in two
// slots is released twice here.
CKyvGraphWnd::~CKyvGraphWnd()
{
    // The base runs only its own part of the window's end.
    if (IsCreated() != 0)
        CKyvGraphWnd::OnDestroy();
    // The charts go after this; their curve data hold references of their own.
    for (auto& channel : m_channels)
        for (CKyvPageItem* item : channel->pageItems)
            if (item != nullptr)
                item->Release(0);
    m_channels.clear();
}

// The base makes and places the chart. Sharing of the y range and its automatic scaling are
// switched on here, so that charts from AddPage and AddHiddenCharts start in the same state.
CGraphChart* CKyvGraphWnd::CreateChartAt(int index)
{
    CGraphChart* chart = CGraphWnd::CreateChartAt(index);
    if (chart == nullptr)
        return nullptr;
    chart->OnInitialUpdate();
    chart->SetSharedYDataRange(1);
    chart->SetSharedYDataRangeAutoScale(1);
    return chart;
}

// --- channels -------------------------------------------------------------------------------

void CKyvGraphWnd::SetPageItem(CKyvPageItem* item, int channel, int index)
{
    if (channel < 0 || index < 0)
        return;
    // Missing channels up to the wanted one are created empty: with one channel present, channel 3
    // adds three more.
    while (static_cast<int>(m_channels.size()) <= channel)
        m_channels.push_back(std::make_unique<sChannelInfo>());
    auto& items = m_channels[static_cast<std::size_t>(channel)]->pageItems;
    // Slots skipped over are null: index 2 in an empty channel leaves 0 and 1 without an item.
    // Code that walks pageItems therefore has to test each pointer.
    if (static_cast<int>(items.size()) <= index)
        items.resize(static_cast<std::size_t>(index) + 1, nullptr);
    CKyvPageItem*& slot = items[static_cast<std::size_t>(index)];
    // Setting the same item again must not touch its count, as the slot already owns its
    // reference.
    if (slot == item)
        return;
    // The new item gains its reference before the old one loses its own. A null item simply
    // empties the slot.
    if (item != nullptr)
        item->AddRef();
    if (slot != nullptr)
        slot->Release(0);
    slot = item;
}

// The pointer is lent without a reference of its own. Null stands for an index out of range as
// well as for an empty slot.
CKyvPageItem* CKyvGraphWnd::GetPageItem(int channel, int index) const
{
    if (channel < 0 || channel >= GetChannelSize())
        return nullptr;
    const auto& items = m_channels[static_cast<std::size_t>(channel)]->pageItems;
    return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : nullptr;
}

CKyvPageItem* CKyvGraphWnd::GetPageItem(const CKyvPage* page) const
{
    if (page == nullptr)
        return nullptr;
    for (const auto& channel : m_channels)
        for (CKyvPageItem* item : channel->pageItems)
            if (item != nullptr && item->GetPage() == page)
                return item;
    // SetPage stores a copy of a page it does not hold yet, so the caller's own object may not be
    // found by address. Its id then leads to the stored copy.
    GUID id{};
    page->GetPageId(id);
    return GetPageItem(id);
}

CKyvPageItem* CKyvGraphWnd::GetPageItem(const GUID& id) const
{
    for (const auto& channel : m_channels) {
        for (CKyvPageItem* item : channel->pageItems)
            if (item != nullptr && kyv_graph_wnd::HasPageId(item->GetPage(), id))
                return item;
    }
    return nullptr;
}

// Counts slots, empty ones included, so it is also the index at which the next page of the channel
// is appended.
int CKyvGraphWnd::GetGroupSize(int channel) const
{
    if (channel < 0 || channel >= GetChannelSize())
        return 0;
    return static_cast<int>(m_channels[static_cast<std::size_t>(channel)]->pageItems.size());
}

// Before the window exists the number is only stored; the selection of curves is brought in line
// once there is something to update.
void CKyvGraphWnd::SetNoOfCurvesToDisplay(int n)
{
    m_nNoOfCurvesToDisplay = n;
    if (IsCreated() != 0)
        UpdateCurveGroupSelection();
}

// --- cursors, zoom and panning ------------------------------------------------------------

void CKyvGraphWnd::SetCursorMode(BOOL on)
{
    // Runs only on the step from off to on, so asking for cursor mode while it is on keeps the
    // cursors where they are.
    if (on != 0 && m_bCursorMode == 0) {
        m_bPanning = 0;
        AnnounceChange(NDataModified::ZoomPanSwitched);
        // Called with 0, SetZoomEnable leaves the cursor mode flag alone. With 1 it would clear
        // it.
        SetZoomEnable(0);
        float min = 0.0F;
        float max = 1.0F;
        GetSharedXDataRange(&min, &max);
        // The two lines start at the ends of the shared x range and the third in its middle: a
        // range from 2 to 10 gives 2, 10 and 6.
        SetCursorModeRanges(min, max, (min + max) / 2.0F);
    }
    m_bCursorMode = on;
    ReplaceHiddenSelectedCurve();
    AnnounceChange(NDataModified::CursorMode);
    Redraw();
}

// Switching zoom on ends panning and cursor mode; switching it off touches neither, which
// SetCursorMode relies on.
void CKyvGraphWnd::SetZoomEnable(BOOL on)
{
    m_bZoomEnable = on;
    if (on != 0) {
        m_bPanning = 0;
        AnnounceChange(NDataModified::ZoomPanSwitched);
        m_bCursorMode = 0;
        ReplaceHiddenSelectedCurve();
        AnnounceChange(NDataModified::CursorMode);
        Redraw();
    }
    // Comes after the flags are set, because OnSetCursor chooses the pointer shape from them.
    OnSetCursor();
    AnnounceChange(NDataModified::InteractiveZoom);
}

void CKyvGraphWnd::SetPanning(BOOL on)
{
    m_bPanning = on;
    // Zoom and cursor mode give way to panning, but ending panning brings neither of them back.
    if (on != 0) {
        m_bZoomEnable = 0;
        m_bCursorMode = 0;
    }
    AnnounceChange(NDataModified::ZoomPanSwitched);
}

// The positions are stored as given, without sorting or limiting them, and the third cursor keeps
// its place. Nothing is redrawn here, so a caller that wants to see the change has to ask for it.
void CKyvGraphWnd::SetCursorModeRanges(float line1, float line2)
{
    m_fVLine1 = line1;
    m_fVLine2 = line2;
}

void CKyvGraphWnd::SetCursorModeRanges(float line1, float line2, float third)
{
    SetCursorModeRanges(line1, line2);
    m_fThirdCursor = third;
}

void CKyvGraphWnd::GetCursorModeRanges(float& line1, float& line2) const
{
    line1 = m_fVLine1;
    line2 = m_fVLine2;
}

void CKyvGraphWnd::GetCursorModeRanges(float& line1, float& line2, float& third) const
{
    GetCursorModeRanges(line1, line2);
    third = m_fThirdCursor;
}

BOOL CKyvGraphWnd::ShowVerticalLine1Alone() const
{
    return m_bVLine1 != 0 && m_bVLine2 == 0 && m_bHLines == 0 ? 1 : 0;
}

void CKyvGraphWnd::AutoScaleGraph(BOOL on)
{
    SetSharedXDataRangeAutoScale(on);
    for (int i = 0; i < GetChartCount(); ++i) {
        CGraphChart* chart = GetChartAt(i);
        chart->SetSharedYDataRangeAutoScale(on);
        // The y range belongs to a single chart, so each chart announces its own. The x range is
        // shared, and one announcement after the loop covers it.
        SendDataModifiedEvent(chart, NDataModified::YDataRange, this, chart, nullptr);
    }
    AnnounceChange(NDataModified::XScale);
}

// Chooses one shape by rank: a plot waiting to be added from another place comes before zoom, and
// zoom before panning. The returned id is 0 when the default pointer is restored.
int CKyvGraphWnd::OnSetCursor()
{
    const COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    int id = 0;
    if (GetRealTime() == 0 && global->m_pAddPlotSourceWnd != nullptr && global->m_pAddPlotSourceChart != nullptr &&
        global->m_pAddPlotSourceChart->GetSelectType() != CKyvGraphChart::SELECT_NONE)
        id = IDC_SELECT_PLOT;
    else if (m_bZoomEnable != 0)
        id = IDC_ZOOM;
    else if (m_bPanning != 0)
        id = HasCapture() != 0 ? IDC_PAN_PRESSED : IDC_PAN;
    switch (id) {
    case IDC_SELECT_PLOT:
        setCursor(Qt::PointingHandCursor);
        break;
    case IDC_ZOOM:
        setCursor(Qt::CrossCursor);
        break;
    case IDC_PAN_PRESSED:
        setCursor(Qt::ClosedHandCursor);
        break;
    case IDC_PAN:
        setCursor(Qt::OpenHandCursor);
        break;
    default:
        unsetCursor();
        break;
    }
    return id;
}

// --- mouse --------------------------------------------------------------------------------

void CKyvGraphWnd::OnLButtonDown(UINT flags, POINT point)
{
    // Capture is taken before any chart is asked and given back first in OnLButtonUp. OnSetCursor
    // reads it to choose between the open and the closed hand.
    SetCapture();
    for (int i = 0; i < GetChartCount(); ++i) {
        auto* chart = dynamic_cast<CKyvGraphChart*>(GetChartAt(i));
        if (chart == nullptr || chart->GetVisible() == 0 || !kyv_graph_wnd::Near(chart->GetPlotRect(), point))
            continue;
        // The chart is selected before it sees the press, because OnMouseMove and OnLButtonUp go
        // to the selected visible chart alone.
        if (GetSelectedChartIndex() != i)
            SelectChart(i);
        // A chart that returns 0 did not take the press, so the search goes on with the next chart
        // near the point.
        if (chart->OnLButtonDown(flags, point) != 0)
            break;
    }
}

void CKyvGraphWnd::OnLButtonUp(UINT flags, POINT point)
{
    ReleaseCapture();
    if (CKyvGraphChart* chart = GetSelectedVisibleChart())
        chart->OnLButtonUp(flags, point);
}

void CKyvGraphWnd::OnMouseMove(UINT flags, POINT point)
{
    if (CKyvGraphChart* chart = GetSelectedVisibleChart())
        chart->OnMouseMove(flags, point);
    // The repaint follows the chart's own handling of the move, so that the cursor lines show at
    // the new position.
    if (m_bCursorMode != 0)
        Redraw();
}

void CKyvGraphWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseKeyFlags(event->buttons(), event->modifiers()), kyv_graph_wnd::PointOf(*event));
}

// In Qt, buttons() no longer contains the button just released, so the flags report the left
// button as up here but as down in mousePressEvent.
void CKyvGraphWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseKeyFlags(event->buttons(), event->modifiers()), kyv_graph_wnd::PointOf(*event));
}

void CKyvGraphWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseKeyFlags(event->buttons(), event->modifiers()), kyv_graph_wnd::PointOf(*event));
}

void CKyvGraphWnd::enterEvent(QEnterEvent* /*event*/)
{
    // The plot waiting to be added is kept in the global object and may have changed while the
    // pointer was elsewhere, so the shape is chosen anew on entry.
    OnSetCursor();
}

// --- painting -----------------------------------------------------------------------------

void CKyvGraphWnd::OnPaint()
{
    // Qt allows a painter on a widget only while its paint event is handled, so this method has to
    // be run from there.
    QPainter target(this);
    CTGraphics* dc = GetMemDC().GetGraphics();
    if (dc == nullptr)
        return;
    DrawWindow(*dc);
    GetMemDC().BitBlt(target, 0, 0);
}

// Draws from back to front: background, title, selection frames, charts with their cursors and
// zoom rectangle, and last the selected curve, which thus lies over the others.
void CKyvGraphWnd::DrawWindow(CTGraphics& dc)
{
    RECT client{};
    GetClientRect(client);
    dc.fillRect(ToQRect(client), ChartColor(GetSysColor(COLOR_BTNFACE)));
    if (GetTitle() != nullptr)
        GetTitle()->Draw(dc);
    // The frames go first so that whatever a chart draws at the edge of its plot stays on top of
    // them.
    DrawSelectedCharts(dc);
    // The cursors and the zoom rectangle are drawn from the charts' state on every paint.
    for (int i = 0; i < GetChartCount(); ++i) {
        CGraphChart* chart = GetChartAt(i);
        chart->Draw(dc);
        auto* page = dynamic_cast<CKyvGraphChart*>(chart);
        if (page == nullptr || chart->GetVisible() == 0)
            continue;
        if (m_bCursorMode != 0)
            page->DrawCursorModeLine(&dc);
        if (page->IsZooming() != 0)
            page->DrawZoomRect(dc);
    }
    DrawSelectedCurve(dc);
}

void CKyvGraphWnd::DrawSelectedCharts(CTGraphics& dc)
{
    // Pen and brush are changed for the frames only; save and restore give the caller its own
    // settings back.
    dc.save();
    QPen pen(ChartColor(m_crSelection));
    pen.setWidth(2);
    dc.setPen(pen);
    dc.setBrush(Qt::NoBrush);
    for (const CGraphChart* chart : m_selectedCharts) {
        if (chart->GetVisible() == 0)
            continue;
        const RECT& plot = chart->GetPlotRect();
        // The right and bottom edges are counted in: left 10 and right 109 make a width of 100.
        dc.drawRect(plot.left, plot.top, plot.right + 1 - plot.left, plot.bottom + 1 - plot.top);
    }
    dc.restore();
}

// Draws the selected curve a second time with a thicker line and larger markers by changing its
// style for the length of the call.
void CKyvGraphWnd::DrawSelectedCurve(CTGraphics& dc)
{
    const CKyvGraphChart* chart = GetSelectedVisibleChart();
    // Without line selection or a selected visible chart there is no curve, and the method ends at
    // the style test below.
    CChartCurve* curve = m_bSelectLines != 0 && chart != nullptr ? GetSelectedCurve() : nullptr;
    CChartCurveStyle* style = curve != nullptr ? curve->GetStyle() : nullptr;
    if (style == nullptr)
        return;
    // The style belongs to the curve and serves its normal drawing too, so both sizes are kept
    // here and put back afterwards.
    const float width = style->m_fLineWidth;
    const float marker = style->m_fMarkerSize;
    style->m_fLineWidth = static_cast<float>(SELECTED_CURVE_WIDTH);
    style->m_fMarkerSize = static_cast<float>(SELECTED_MARKER_SIZE);
    {
        // The inner block ends the life of the clip object right after the draw, so clipping to
        // the chart does not reach later drawing.
        const CDCClipRgn clip(dc, chart->GetClipRect());
        curve->Draw(dc, chart->GetPlotRect());
    }
    style->m_fLineWidth = width;
    style->m_fMarkerSize = marker;
}

// --- life -----------------------------------------------------------------------------------

int CKyvGraphWnd::OnCreate()
{
    if (CGraphWnd::OnCreate() == -1)
        return -1;
    // Connected only after the base has succeeded; OnDestroy undoes it before the base tears down
    // its part.
    ConnectListner();
    return 0;
}

void CKyvGraphWnd::OnDestroy()
{
    if (auto* frame = GetFrameServices(this)) {
        ICurveAttributeService* sheet = frame->GetDlgCurveAttribute();
        QDialog* sheetWindow = sheet != nullptr ? sheet->GetWindow() : nullptr;
        // The curve attribute sheet is shared through the frame. It is closed only when it works
        // on this window or on none, so a sheet busy with another graph stays open.
        if (sheetWindow != nullptr && sheetWindow->isVisible() && (sheet->GetGraphWnd() == this || sheet->GetGraphWnd() == nullptr)) {
            // The settings are saved while the sheet is still shown for this graph, then it is
            // hidden.
            sheet->SavePersistance();
            sheetWindow->hide();
        }
    }
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    // Other windows read these pointers in OnSetCursor and follow the chart, so they must not
    // outlive this window.
    if (global->m_pAddPlotSourceWnd == this) {
        global->m_pAddPlotSourceWnd = nullptr;
        global->m_pAddPlotSourceChart = nullptr;
    }
    RemoveListner();
    CGraphWnd::OnDestroy();
}

// --- pages and channels ---------------------------------------------------------------------

CKyvPage* CKyvGraphWnd::GroupPage(const CChartCurveGroup* group)
{
    // A dynamic_cast of null gives null, so a missing group, a group of another kind and a group
    // without an item all end in a null page.
    const auto* page = dynamic_cast<const CKyvPageCurveGroup*>(group);
    const CKyvPageItem* item = page != nullptr ? page->GetPageItem() : nullptr;
    return item != nullptr ? item->GetPage() : nullptr;
}

BOOL CKyvGraphWnd::OpenGraph(const std::wstring& path)
{
    // Kept for ShowFileFolder and for the heading that ExportToAscii writes.
    m_strFileName = path;
    CKyvFileProcessor processor(path.c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    const bool selected = m_selectedPageGuid != GUID{};
    for (CKyvPage* page : pages) {
        // A null entry gets type -1, which matches neither accepted type and is skipped with the
        // other kinds of pages.
        const int type = page != nullptr ? static_cast<int>(page->GetPageDataType()) : -1;
        if (type != OUTPUT_LINE_DATA && type != OUTPUT_SEQ_DATA)
            continue;
        GUID id{};
        page->GetPageId(id);
        // The chosen page goes to the front, where LoadGraph expects it. Pages A, B and C with C
        // chosen become the channels C, A, B; without a choice they keep the file's order.
        if (AddPageYLabel(page, selected && id == m_selectedPageGuid ? 1 : 0) == 0)
            return 0;
    }
    return LoadGraph();
}

int CKyvGraphWnd::AddPageYLabel(CKyvPage* page, BOOL first)
{
    if (page == nullptr)
        return 0;
    std::wstring label;
    page->GetLabel(label);
    label = kyv_graph_wnd::Trimmed(label);
    // SetPageItem can add channels without labels. The lists are made equally long first, or the
    // new label would land at the index of another channel.
    m_channelLabels.resize(m_channels.size());
    int channel = GetChannelSize();
    if (first != 0) {
        // Inserting at the front moves every channel already there up by one.
        channel = 0;
        m_channels.insert(m_channels.begin(), std::make_unique<sChannelInfo>());
        m_channelLabels.insert(m_channelLabels.begin(), label);
    } else {
        m_channels.push_back(std::make_unique<sChannelInfo>());
        m_channelLabels.push_back(label);
    }
    if (SetPage(page, channel, 0) != 0)
        return 1;
    // A page that could not be taken leaves no empty channel behind.
    for (CKyvPageItem* item : m_channels[static_cast<std::size_t>(channel)]->pageItems)
        if (item != nullptr)
            item->Release(0);
    // The channel and its label leave together, so the numbers of the remaining ones still agree.
    // The items were released above because the list holds plain pointers that release nothing
    // themselves.
    m_channels.erase(m_channels.begin() + channel);
    m_channelLabels.erase(m_channelLabels.begin() + channel);
    return 0;
}

int CKyvGraphWnd::AddPageYLabel(const std::vector<CKyvPage*>& pages, int channel, BOOL replace)
{
    if (pages.empty() || pages.front() == nullptr || channel < 0)
        return 0;
    std::wstring label;
    pages.front()->GetLabel(label);
    if (static_cast<int>(m_channelLabels.size()) <= channel)
        m_channelLabels.resize(static_cast<std::size_t>(channel) + 1);
    // One label serves the whole channel: that of the first page, replacing an earlier one.
    m_channelLabels[static_cast<std::size_t>(channel)] = kyv_graph_wnd::Trimmed(label);
    // When appending, the group size is read anew for each page: two pages added to a channel with
    // three slots land at 3 and 4. The first page that fails ends the loop, and pages placed
    // before it stay.
    for (CKyvPage* page : pages)
        if (SetPage(page, channel, replace != 0 ? 0 : GetGroupSize(channel)) == 0)
            return 0;
    return 1;
}

// The visibility list goes to all items of the channel, including those that were there before the
// call.
int CKyvGraphWnd::AddPageToChannel(const std::vector<CKyvPage*>& pages, int channel, const std::vector<int>* visibility)
{
    const int result = AddPageYLabel(pages, channel, 0);
    if (visibility != nullptr)
        for (int i = 0; i < GetGroupSize(channel); ++i)
            if (CKyvPageItem* item = GetPageItem(channel, i))
                item->SetLineVisibility(visibility);
    return result;
}

int CKyvGraphWnd::SetPage(CKyvPage* page, int channel, int index)
{
    if (page == nullptr || channel < 0 || index < 0)
        return 0;
    GUID id{};
    page->GetPageId(id);
    // An id already held in some channel is not copied again; the slot shares the existing item,
    // so the page stays one object however many slots show it.
    if (CKyvPageItem* held = GetPageItem(id)) {
        SetPageItem(held, channel, index);
    } else {
        // The copy has to carry the same id, since both the search above and UpdatePageChange
        // below find pages by it.
        std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
        // Nothing has been changed yet when the copy fails, so the caller finds channels and slots
        // as they were.
        if (!copy) {
            GetUserDialogs().MessageBox(this, kyv_graph_wnd::kMemoryMessage, CLoadString(MEMORY_CAPTION_ID).GetResourceString(),
                                        MB_OK | MB_ICONHAND);
            return 0;
        }
        CKyvPageItem* item = GetPageItem(channel, index);
        // An item already in the slot is kept and given the new page, so whoever refers to the
        // item goes on with the same object.
        if (item == nullptr) {
            item = new CKyvPageItem;
            SetPageItem(item, channel, index);
        }
        // Ownership of the copy passes from the unique_ptr to the item here.
        item->SetPage(copy.release());
    }
    // SetPageItem may just have created channels, and the labels have to keep pace with them.
    if (m_channelLabels.size() < m_channels.size())
        m_channelLabels.resize(m_channels.size());
    if (IsCreated() != 0 && GetChartCount() > 0)
        UpdatePageChange(id);
    return 1;
}

// Fills the panes left over after loading. A count of zero or less, as in a window that is already
// full, adds none.
void CKyvGraphWnd::AddHiddenCharts(int chartSlots)
{
    for (int i = 0; i < chartSlots; ++i)
        if (CGraphChart* chart = CreateChartAt(-1))
            chart->SetVisible(0);
}

void CKyvGraphWnd::FinishLoad()
{
    // The x axis and the shared range are settled before the first chart is selected, and the
    // layout comes last, when labels and visibility are final.
    UpdateXAxis();
    SetSharedDrawRange();
    if (GetSelectedChartIndex() >= 0)
        AnnounceChange(NDataModified::CurveVisibility);
    if (GetChartCount() > 0) {
        ValidateSelection(GetChartAt(0));
        // Whatever was selected before, the first chart is the only one selected after a load.
        m_selectedCharts.assign(1, GetChartAt(0));
        AnnounceChange(NDataModified::CurveVisibility);
        Redraw();
    }
    RecalcLayout();
}

int CKyvGraphWnd::LoadGraph()
{
    // Panes still free: a maximum of 4 with one chart present leaves 3. Each chart added below
    // takes one off.
    int chartSlots = GetGraphMaxPane() - GetChartCount();
    if (GetChannelSize() > 0) {
        if (CKyvPageItem* item = GetPageItem(0, 0); item != nullptr && item->GetPage() != nullptr)
            SetGraphTitle(item->GetPage());
        // With a chosen page only channel 0 is shown, because OpenGraph has put that page there.
        if (m_selectedPageGuid != GUID{}) {
            const CKyvPageItem* item = GetPageItem(0, 0);
            if (item != nullptr && item->GetPage() != nullptr && chartSlots > 0) {
                AddPage(item->GetPage(), 0, -1);
                --chartSlots;
            }
        } else {
            int shown = 0;
            for (int channel = 0; channel < GetChannelSize() && chartSlots > 0; ++channel) {
                const CKyvPageItem* item = GetPageItem(channel, 0);
                if (item == nullptr || item->GetPage() == nullptr)
                    continue;
                AddPage(item->GetPage(), shown++, -1);
                --chartSlots;
            }
        }
    }
    // With 4 free panes and two pages shown, two hidden charts are added.
    AddHiddenCharts(chartSlots);
    FinishLoad();
    return GetChannelSize() > 0 ? 1 : 0;
}

// Gives each channel that has a page a chart of its own and puts all pages of the channel on its
// left axis, where LoadGraph shows only the first page.
int CKyvGraphWnd::LoadAllGraph()
{
    int added = 0;
    for (int channel = 0; channel < GetChannelSize(); ++channel) {
        int chart = -1;
        for (int i = 0; i < GetGroupSize(channel); ++i) {
            const CKyvPageItem* item = GetPageItem(channel, i);
            if (item == nullptr || item->GetPage() == nullptr)
                continue;
            // A chart index of -1 means that the channel has no chart yet. The first page that can
            // be added opens one, and the following pages join it; if adding fails, the next page
            // tries again.
            if (chart < 0) {
                if (AddPage(item->GetPage(), channel, -1) == 0)
                    continue;
                chart = GetChartCount() - 1;
            } else if (SetPageAt(channel, chart, item->GetPage(), CChartAxis::AXIS_LEFT_Y, 0) == nullptr) {
                continue;
            }
            added = 1;
        }
    }
    FinishLoad();
    return added;
}

int CKyvGraphWnd::AddPage(CKyvPage* page, int channel, int chartIndex)
{
    // Index -1 asks for a new chart and an index from 0 on for an existing one; anything else is
    // refused.
    if (chartIndex >= GetChartCount() || chartIndex < -1)
        return 0;
    CGraphChart* chart = chartIndex == -1 ? CreateChartAt(-1) : GetChartAt(chartIndex);
    if (chart == nullptr)
        return 0;
    // A null page is not an error: it leaves a hidden chart as a spare pane and reports success.
    if (page == nullptr) {
        chart->SetVisible(0);
        return 1;
    }
    // The index is looked up from the chart, because -1 does not tell where a new chart was
    // placed.
    SetPageAt(channel, GetChartPointerToChartIndex(chart), page, CChartAxis::AXIS_LEFT_Y, 0);
    chart->SetVisible(1);
    // The y range comes from the chart's data, so it can be set only after the page is on the
    // axis.
    SetSharedYDrawRange(chart);
    return 1;
}

// With create set, a fresh axis replaces the one on that side; without it, the page joins the axis
// already there as a further group.
CGraphChart* CKyvGraphWnd::SetPageAt(int channel, int chartIndex, CKyvPage* page, int axis, BOOL create)
{
    CGraphChart* chart = GetChartAt(chartIndex);
    if (chart == nullptr || page == nullptr || (axis != CChartAxis::AXIS_LEFT_Y && axis != CChartAxis::AXIS_RIGHT_Y))
        return nullptr;
    CChartYAxis* yAxis = chart->GetYAxis(axis);
    if (create != 0) {
        CChartAxis* made = chart->CreateAxis(axis);
        auto* newAxis = dynamic_cast<CChartYAxis*>(made);
        if (newAxis == nullptr) {
            if (made != nullptr) {
                made->AddRef();
                made->Release(0);
            }
            return nullptr;
        }
        float min = 0.0F;
        float max = 1.0F;
        if (yAxis != nullptr) {
            float oldMin = 0.0F;
            float oldMax = 1.0F;
            yAxis->GetRange(&oldMin, &oldMax);
            // A range with equal ends has no extent, so the new axis starts from 0 to 1 instead.
            // An old range from -2 to 3 is taken over.
            if (oldMin != oldMax) {
                min = oldMin;
                max = oldMax;
            }
        }
        newAxis->SetRange(min, max);
        chart->SetYAxis(newAxis, axis);
        yAxis = newAxis;
    }
    if (yAxis == nullptr)
        return nullptr;
    CChartCurveGroup* group = yAxis->CreateGroup();
    if (group == nullptr)
        return nullptr;
    yAxis->AddGroup(group);
    if (auto* pageGroup = dynamic_cast<CKyvPageCurveGroup*>(group))
        pageGroup->AddPage(page);
    // Remembered on the axis so that GetPageIndex can later tell which channel it shows.
    if (auto* pageAxis = dynamic_cast<CKyvPageChartYAxis*>(yAxis))
        pageAxis->SetChannelIndex(channel);
    // Only the first group sets the labels, so later pages on the axis do not replace them.
    // Setting the chart's own logarithmic state again passes it on to an axis that has just been
    // added.
    if (yAxis->GetGroupSize() == 1) {
        chart->SetLogarthmic(chart->GetLogarthmic());
        SetGraphLabel(chartIndex, page, axis);
    }
    return chart;
}

void CKyvGraphWnd::GetPageYLabel(std::wstring& label, int channel)
{
    // A channel that does not exist has no label: nothing to raise.
    label.clear();
    if (channel >= 0 && channel < GetPageCount())
        label = m_channelLabels[static_cast<std::size_t>(channel)];
}

void CKyvGraphWnd::GetPageLabel(std::wstring& label, int channel)
{
    GetPageYLabel(label, channel);
}

int CKyvGraphWnd::ChangeAxis(int channel, int chartIndex, int axis)
{
    if (channel < 0 || channel >= GetChannelSize() || GetChartAt(chartIndex) == nullptr)
        return 0;
    int placed = 0;
    for (int i = 0; i < GetGroupSize(channel); ++i) {
        const CKyvPageItem* item = GetPageItem(channel, i);
        if (item == nullptr || item->GetPage() == nullptr)
            continue;
        // The first page placed creates the axis and the others join it: three pages are called
        // with 1, 0, 0. As long as none has been placed, the next one tries to create it again.
        if (SetPageAt(channel, chartIndex, item->GetPage(), axis, placed == 0 ? 1 : 0) != nullptr)
            ++placed;
    }
    if (placed == 0)
        return 0;
    SetSharedYDrawRange(GetChartAt(chartIndex));
    UpdateYLabelFont();
    return 1;
}

int CKyvGraphWnd::RemoveAxis(int chartIndex, int axis)
{
    CGraphChart* chart = GetChartAt(chartIndex);
    if (chart == nullptr || (axis != CChartAxis::AXIS_LEFT_Y && axis != CChartAxis::AXIS_RIGHT_Y))
        return 0;
    chart->SetYAxis(nullptr, axis);
    UpdateXAxis();
    RecalcLayout();
    return 1;
}

// The result is the channel number that SetPageAt left on the axis, or -1 without such a chart or
// page axis.
int CKyvGraphWnd::GetPageIndex(int chartIndex, int axis)
{
    const CGraphChart* chart = GetChartAt(chartIndex);
    const auto* yAxis = chart != nullptr ? dynamic_cast<const CKyvPageChartYAxis*>(chart->GetYAxis(axis)) : nullptr;
    return yAxis != nullptr ? yAxis->GetChannelIndex() : -1;
}

void CKyvGraphWnd::UpdatePageChange(const GUID& id)
{
    // Groups are matched by id and not by address, since an item may hold a copy of the page the
    // caller knows.
    kyv_graph_wnd::ForEachPageGroup(*this, [&id](CKyvPageCurveGroup& group) {
        if (kyv_graph_wnd::HasPageId(GroupPage(&group), id))
            group.SetPageCurves(nullptr);
    });
    RecalcLayout();
}

void CKyvGraphWnd::UpdatePageLabelChange(const GUID& id)
{
    bool changed = false;
    for (int i = 0; i < GetChartCount(); ++i) {
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            const CChartYAxis* axis = GetChartAt(i)->GetYAxis(type);
            // Only the first group is looked at, because the axis took its label from that one.
            CKyvPage* page = axis != nullptr ? GroupPage(axis->GetGroupAt(0)) : nullptr;
            if (!kyv_graph_wnd::HasPageId(page, id))
                continue;
            SetGraphLabel(i, page, type);
            changed = true;
        }
    }
    if (changed)
        Redraw();
}

int CKyvGraphWnd::OpenCrossGraph(CKyvPage* xPage, CKyvPage* yPage)
{
    if (xPage == nullptr || yPage == nullptr)
        return 0;
    // Each x value needs a y value at the same place, so both pages are cut to the smaller width:
    // 512 and 400 give 400. The passed pages themselves are changed.
    const int width = std::min(xPage->m_sPage.rcPage.width, yPage->m_sPage.rcPage.width);
    for (CKyvPage* page : {xPage, yPage})
        kyv_graph_wnd::NarrowPageLines(*page, width);
    // Read before the page is added, so the old number of channels is the index of the new one.
    const int channel = GetChannelSize();
    if (AddPageYLabel(yPage, 0) == 0)
        return 0;
    // The one taken off is the chart that AddPage creates next: a maximum of 4 in an empty window
    // leaves 3 hidden charts.
    const int chartSlots = GetGraphMaxPane() - GetChartCount() - 1;
    AddPage(yPage, channel, -1);
    SetTitleText(L"Cross Graph");
    std::wstring tag;
    fotrix::CProcess::PageTag(yPage, tag, kyv_graph_wnd::kPageTagLength);
    // SetGraphTitle is not used because the title is fixed, so the tag, line type and source it
    // would record are set here.
    m_strPageTag = tag;
    m_nLineType = static_cast<int>(yPage->GetLineType());
    m_nDataSource = static_cast<int>(yPage->GetSource());
    AddHiddenCharts(chartSlots);
    FinishLoad();
    return 1;
}

// --- titles and labels ----------------------------------------------------------------------

std::wstring CKyvGraphWnd::GetTitleFromLineType(int lineType)
{
    struct SEntry {
        int nType;
        const wchar_t* pszTitle;
    };
    static constexpr SEntry kTitles[] = {
        {1, L"Histogram"},          {2, L"Section"},           {3, L"Scan Line Test"},
        {4, L"Oscilloscope"},       {5, L"Spectrum Analyzer"}, {9, L"X Average"},
        {10, L"Y Average"},         {11, L"Autocorrelation"},  {14, L"Image Histogram"},
        {15, L"Image Cross Section"}, {16, L"Image Line Average"}, {17, L"Image Cross Section"},
        {18, L"Automatic Parameter Incrementing"}, {19, L"Datalog Spectrum"}, {21, L"Electrochemistry"},
        {23, L"Data Logging"},
    };
    // Types without an entry, such as 6 or 12, fall through to the general title.
    for (const SEntry& entry : kTitles)
        if (entry.nType == lineType)
            return entry.pszTitle;
    return L"Graph Data";
}

std::wstring CKyvGraphWnd::GetLabelFromUnit(const std::wstring& unit)
{
    struct SEntry {
        const wchar_t* pszUnit;
        const wchar_t* pszName;
    };
    static constexpr SEntry kNames[] = {
        {L"s", L"Time"}, {L"m", L"Distance"}, {L"N", L"Force"}, {L"V", L"Voltage"}, {L"A", L"Current"}, {L"Hz", L"Frequency"}, {L"Z", L"Current"},
    };
    // The unit has to match exactly, case included: "V" gives "Voltage", while "mV" gives an empty
    // text.
    for (const SEntry& entry : kNames)
        if (unit == entry.pszUnit)
            return entry.pszName;
    return {};
}

int CKyvGraphWnd::CorrectYUnit(std::wstring& unit)
{
    return fotrix::CAnalyze::ChangeYUnit(unit);
}

void CKyvGraphWnd::SetTitleText(const std::wstring& text)
{
    // The title object is created with the first text and reused afterwards.
    if (GetTitle() == nullptr)
        if (CChartTitle* title = CreateTitle())
            SetTitle(title);
    SetTitleString(text);
    Redraw();
}

void CKyvGraphWnd::SetGraphTitle(CKyvPage* page)
{
    if (page == nullptr)
        return;
    std::wstring title;
    // A missing title and one made of blanks count alike and are replaced by the name for the
    // page's line type.
    if (!page->GetTitle(title) || kyv_graph_wnd::Trimmed(title).empty())
        title = GetTitleFromLineType(static_cast<int>(page->GetLineType()));
    if (kyv_graph_wnd::Trimmed(title).empty())
        page->GetLabel(title);
    std::wstring tag;
    fotrix::CProcess::PageTag(page, tag, kyv_graph_wnd::kPageTagLength);
    m_strPageTag = tag;
    m_nLineType = static_cast<int>(page->GetLineType());
    m_nDataSource = static_cast<int>(page->GetSource());
    SetTitleText(kyv_graph_wnd::Trimmed(title));
}

// Fills the x label of the chart and the y label on the given side. A part of the chart that is
// missing is passed over.
void CKyvGraphWnd::SetGraphLabel(int chartIndex, CKyvPage* page, int axis)
{
    CGraphChart* chart = GetChartAt(chartIndex);
    if (chart == nullptr || page == nullptr)
        return;
    const IGraphFrameHost* frame = GetGraphFrame();
    CKyvPage* xPage = frame != nullptr ? frame->GetCrossGraphPage() : nullptr;
    std::wstring xLabel;
    std::wstring xUnit;
    std::wstring yLabel;
    std::wstring yUnit;
    page->GetLabel(yLabel);
    page->GetZUnits(yUnit);
    // In a cross graph the x axis shows the values of another page, so that page's own label and
    // value unit describe it. Otherwise the x label and x unit of the page itself are used.
    if (xPage != nullptr) {
        xPage->GetLabel(xLabel);
        xPage->GetZUnits(xUnit);
        if (kyv_graph_wnd::Trimmed(xLabel).empty())
            xLabel = GetLabelFromUnit(xUnit);
    } else {
        page->GetXLabel(xLabel);
        page->GetXUnits(xUnit);
        if (kyv_graph_wnd::Trimmed(xLabel).empty())
            xLabel = GetLabelFromUnit(xUnit);
        xUnit = kyv_graph_wnd::Trimmed(xUnit);
        // Shown with the sign; the page keeps its stored placeholder.
        CorrectYUnit(yUnit);
    }
    if (CChartAxisLabel* label = chart->GetXAxis() != nullptr ? chart->GetXAxis()->GetLabel() : nullptr) {
        label->SetLabelText(kyv_graph_wnd::Trimmed(xLabel));
        label->SetUnitText(xUnit);
    }
    const CChartYAxis* yAxis = chart->GetYAxis(axis);
    if (CChartAxisLabel* label = yAxis != nullptr ? yAxis->GetLabel() : nullptr) {
        label->SetLabelText(kyv_graph_wnd::Trimmed(yLabel));
        label->SetUnitText(yUnit);
    }
}

// The charts share one x label, shown by the last visible chart. Null means that no chart is
// visible or that it has no x axis.
CChartAxisLabel* CKyvGraphWnd::GetLastXAxisLabel() const
{
    const CGraphChart* chart = GetLastVisibleChart();
    return chart != nullptr && chart->GetXAxis() != nullptr ? chart->GetXAxis()->GetLabel() : nullptr;
}

void CKyvGraphWnd::SetXLabelText(const std::wstring& text)
{
    // Stored even when there is no label to change: once UpdateXAxis has taken its first label, it
    // puts this text on whichever chart is last visible.
    m_strXLabel = text;
    if (CChartAxisLabel* label = GetLastXAxisLabel()) {
        label->SetLabelText(text);
        InvalidateRect(&label->GetLabelRect(), FALSE);
    }
}

void CKyvGraphWnd::SetXLabelColor(COLORREF colour)
{
    m_crXLabel = colour;
    if (CChartAxisLabel* label = GetLastXAxisLabel()) {
        label->SetTextColor(colour);
        InvalidateRect(&label->GetLabelRect(), FALSE);
    }
}

void CKyvGraphWnd::SetXLabelFont(const LOGFONTW& font)
{
    m_xLabelFont = font;
    if (CChartAxisLabel* label = GetLastXAxisLabel()) {
        label->SetLabelFont(font);
        InvalidateRect(&label->GetLabelRect(), FALSE);
        // A font can change the room a label needs, so the layout is computed anew; for text and
        // colour, repainting the label's rectangle is enough.
        RecalcLayout();
    }
}

void CKyvGraphWnd::UpdateYLabelFont()
{
    // The smaller number keeps every index valid, as the charts are used below without a null
    // test.
    const int panes = std::min(GetGraphMaxPane(), GetChartCount());
    for (int i = 0; i < panes; ++i) {
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            const CChartYAxis* axis = GetChartAt(i)->GetYAxis(type);
            CChartAxisLabel* label = axis != nullptr ? axis->GetLabel() : nullptr;
            if (label == nullptr)
                continue;
            // The y labels on both sides follow the font and colour kept for the x label, so all
            // axis labels look alike.
            label->SetLabelFont(m_xLabelFont);
            label->SetTextColor(m_crXLabel);
            SendDataModifiedEvent(label, NDataModified::YLabelFont, nullptr, static_cast<CClassBase*>(label), nullptr);
        }
    }
    RecalcLayout();
    Redraw();
}

void CKyvGraphWnd::UpdateXAxis()
{
    const CGraphChart* last = GetLastVisibleChart();
    // Divisions are shown below the last visible chart only, so this has to run again when another
    // chart becomes the last one.
    for (int i = 0; i < GetChartCount(); ++i)
        if (CChartAxis* axis = GetChartAt(i)->GetXAxis())
            axis->SetShowDivision(GetChartAt(i) == last ? 1 : 0);
    CChartAxisLabel* label = GetLastXAxisLabel();
    if (label == nullptr)
        return;
    // The first run takes text, colour and font from the chart's label. Without this step the
    // members' starting values would overwrite what the chart was given; later runs go the other
    // way and put the kept values on the label.
    if (m_nXLabelTaken == 0) {
        label->GetLabelText(&m_strXLabel);
        m_crXLabel = label->GetTextColor();
        m_xLabelFont = label->GetLabelFont();
        m_nXLabelTaken = 1;
        return;
    }
    label->SetLabelText(m_strXLabel);
    label->SetTextColor(m_crXLabel);
    label->SetLabelFont(m_xLabelFont);
}

void CKyvGraphWnd::SetSharedYDrawRange(CGraphChart* chart)
{
    if (chart == nullptr)
        return;
    // The axes follow the chart's logarithmic setting before the range is read, so that scale and
    // range belong together.
    for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y})
        if (CChartYAxis* axis = chart->GetYAxis(type))
            axis->SetLogarithmic(chart->GetLogarthmic());
    chart->SetSharedYDataRange(BOOL{0});
    chart->SetSharedYDataRange(BOOL{1});
    float min = 0.0F;
    float max = 1.0F;
    // A logarithmic chart has a data range of its own kind. The starting values 0 and 1 keep both
    // numbers defined if the chart writes none.
    if (chart->GetLogarthmic() != 0)
        chart->GetYLogDataRange(&min, &max);
    else
        chart->GetYDataRange(&min, &max);
    chart->SetSharedYDataRange(&min, &max);
}

// The x range of the last visible chart becomes the draw range of the window; without a visible
// chart it stays as it was.
void CKyvGraphWnd::SetSharedDrawRange()
{
    const CGraphChart* last = GetLastVisibleChart();
    if (last == nullptr || last->GetXAxis() == nullptr)
        return;
    float min = 0.0F;
    float max = 1.0F;
    last->GetXAxis()->GetRange(&min, &max);
    SetXDrawRange(min, max);
}

// --- curve attributes -----------------------------------------------------------------------

CChartCurve* CKyvGraphWnd::FindCurve(int chartIndex, int axis, int group, int curve) const
{
    // GetGroupAt takes the group before the axis, the reverse of this method's own order. Both are
    // plain integers, so a mix-up would compile.
    const CChartCurveGroup* part = GetGroupAt(chartIndex, group, axis);
    if (const auto* page = dynamic_cast<const CKyvPageCurveGroup*>(part))
        return page->GetAtCurveEx(curve);
    return part != nullptr ? part->GetAtCurve(curve) : nullptr;
}

// A curve that does not exist or has no style reports the weight 1.
float CKyvGraphWnd::GetCurveWeight(int chartIndex, int axis, int group, int curve) const
{
    const CChartCurve* found = FindCurve(chartIndex, axis, group, curve);
    return found != nullptr && found->GetStyle() != nullptr ? found->GetStyle()->m_fLineWidth : 1.0F;
}

void CKyvGraphWnd::SetCurveWeight(int chartIndex, int axis, int group, int curve, float width)
{
    const CChartCurve* found = FindCurve(chartIndex, axis, group, curve);
    if (found == nullptr || found->GetStyle() == nullptr)
        return;
    found->GetStyle()->m_fLineWidth = width;
    // Markers are kept one unit larger than the line, so they still stand out from it: width 2
    // gives size 3.
    found->GetStyle()->m_fMarkerSize = width + 1.0F;
}

void CKyvGraphWnd::SetStyleColor(CChartCurveStyle* style, COLORREF colour)
{
    if (style == nullptr)
        return;
    style->m_crLine = colour;
    style->m_crMarkerOutline = colour;
    style->m_crMarkerFill = colour;
}

COLORREF CKyvGraphWnd::GetStyleColor(const CChartCurveStyle* style)
{
    // The line colour can speak for the whole style because SetStyleColor gives line, marker
    // outline and marker fill the same value. Without a style the answer is 0, which is black.
    return style != nullptr ? style->m_crLine : 0;
}

BOOL CKyvGraphWnd::GetLogarthmic() const
{
    // The x axis of the first chart answers for the whole window; without it the scale counts as
    // linear.
    const CGraphChart* chart = GetChartAt(0);
    return chart != nullptr && chart->GetXAxis() != nullptr ? chart->GetXAxis()->GetLogarithmic() : 0;
}

// --- frame services and menu ----------------------------------------------------------------

IGraphFrameHost* CKyvGraphWnd::GetGraphFrame() const
{
    auto* self = const_cast<CKyvGraphWnd*>(this);
    // The frame is looked up by its node name first and then among the parent widgets from the
    // nearest outwards. Null is a normal result, which callers have to test.
    if (auto* frame = dynamic_cast<IGraphFrameHost*>(self->GetNodeByName(IGraphFrameHost::NODE_NAME)))
        return frame;
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget())
        if (auto* frame = dynamic_cast<IGraphFrameHost*>(widget))
            return frame;
    return nullptr;
}

void CKyvGraphWnd::SetSettingsTabVisible(BOOL on)
{
    if (IGraphFrameHost* frame = GetGraphFrame())
        frame->SetPropSheetBarVisible(on);
}

BOOL CKyvGraphWnd::GetSettingsTabVisible() const
{
    const IGraphFrameHost* frame = GetGraphFrame();
    return frame != nullptr ? frame->GetPropSheetBarVisible() : 0;
}

// Ids are handed out one after another from firstId and kept in members for HandleContextCommands.
// With firstId 100, a frame and no real-time mode, Zoom gets 100 and the status bar entry 107.
int CKyvGraphWnd::QueryContextMenu(CMenu& menu, int /*position*/, UINT firstId, POINT /*point*/)
{
    const int start = menu.GetMenuItemCount();
    UINT id = firstId;
    m_nZoomId = id++;
    menu.AppendMenu(MF_STRING | (m_bZoomEnable != 0 ? MF_CHECKED : 0), m_nZoomId, L"Zoom");
    m_nCursorId = id++;
    menu.AppendMenu(MF_STRING | (m_bCursorMode != 0 ? MF_CHECKED : 0), m_nCursorId, L"Cursor");
    m_nAutoId = id++;
    menu.AppendMenu(MF_STRING, m_nAutoId, L"Auto");
    m_nCopyId = id++;
    menu.AppendMenu(MF_STRING, m_nCopyId, L"Copy to ClipBoard\tCtrl+C");
    // An id of 0 marks an entry that is not in the menu. It cannot match later, because
    // HandleContextCommands turns id 0 away first.
    m_nExplorerId = 0;
    if (GetRealTime() == 0) {
        m_nExplorerId = id++;
        menu.AppendMenu(MF_STRING, m_nExplorerId, L"Show WZ4 in Windows Explorer");
    }
    m_nSettingsTabId = 0;
    m_nToolBarId = 0;
    m_nStatusBarId = 0;
    if (const IGraphFrameHost* frame = GetGraphFrame()) {
        // The separator takes no id but does count as a menu item.
        menu.AppendMenu(MF_SEPARATOR);
        m_nSettingsTabId = id++;
        menu.AppendMenu(MF_STRING, m_nSettingsTabId, frame->GetPropSheetBarVisible() != 0 ? L"Hide Settings Tab" : L"Show Settings Tab");
        m_nToolBarId = id++;
        menu.AppendMenu(MF_STRING, m_nToolBarId, frame->GetGraphToolBarVisible() != 0 ? L"Hide ToolBar" : L"Show ToolBar");
        m_nStatusBarId = id++;
        menu.AppendMenu(MF_STRING, m_nStatusBarId, frame->GetGraphStatusBarVisible() != 0 ? L"Hide Status Bar" : L"Show Status Bar");
    }
    // In the case with ids 100 to 107 the result is 9: eight commands and the separator.
    return menu.GetMenuItemCount() - start;
}

void CKyvGraphWnd::ShowFileFolder() const
{
    if (m_strFileName.empty())
        return;
    // Only the folder is opened, in the desktop's file manager; the file itself is not selected.
    const std::filesystem::path folder = platform::FromStoredPath(m_strFileName).parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(folder.wstring())));
}

// Returns 1 for a command of this window and 0 for one it does not know, which lets OnContextMenu
// offer it to the chart.
int CKyvGraphWnd::HandleContextCommands(UINT id)
{
    if (id == 0)
        return 0;
    // Fetched again, since the frame may be gone since the menu was built; its three commands are
    // then left unhandled.
    IGraphFrameHost* frame = GetGraphFrame();
    if (id == m_nZoomId) {
        SetZoomEnable(m_bZoomEnable != 0 ? 0 : 1);
    } else if (id == m_nCursorId) {
        SetCursorMode(m_bCursorMode != 0 ? 0 : 1);
    } else if (id == m_nAutoId) {
        AutoScaleGraph(1);
    } else if (id == m_nCopyId) {
        CopyToClipboard();
    } else if (id == m_nExplorerId) {
        ShowFileFolder();
    } else if (frame != nullptr && id == m_nSettingsTabId) {
        frame->SetPropSheetBarVisible(frame->GetPropSheetBarVisible() != 0 ? 0 : 1);
    } else if (frame != nullptr && id == m_nToolBarId) {
        frame->SetGraphToolBarVisible(frame->GetGraphToolBarVisible() != 0 ? 0 : 1);
    } else if (frame != nullptr && id == m_nStatusBarId) {
        frame->SetGraphStatusBarVisible(frame->GetGraphStatusBarVisible() != 0 ? 0 : 1);
    } else {
        return 0;
    }
    return 1;
}

void CKyvGraphWnd::OnContextMenu(POINT screenPoint)
{
    POINT point = screenPoint;
    // The entries are built for a point in the window, while the popup further down needs the
    // screen position.
    ScreenToClient(point);
    CMenu menu;
    menu.CreatePopupMenu();
    const int count = QueryContextMenu(menu, 0, FIRST_MENU_ID, point);
    CKyvGraphChart* chart = nullptr;
    // The first visible chart near the point is selected and adds its own entries; the search ends
    // there.
    for (int i = 0; i < GetChartCount() && chart == nullptr; ++i) {
        auto* candidate = dynamic_cast<CKyvGraphChart*>(GetChartAt(i));
        if (candidate == nullptr || candidate->GetVisible() == 0 || !kyv_graph_wnd::Near(candidate->GetPlotRect(), point))
            continue;
        chart = candidate;
        if (GetSelectedChartIndex() != i)
            SelectChart(i);
    }
    // The chart's ids start behind those of the window. With 9 items counted from a first id of
    // 100 they begin at 110, clear of the last window id 107.
    if (chart != nullptr)
        chart->QueryContextMenu(menu, count + 1, FIRST_MENU_ID + 1 + static_cast<UINT>(count), point);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command; 0 means that
    // the menu was closed without a choice.
    const UINT command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenPoint);
    if (command == 0 || HandleContextCommands(command) != 0)
        return;
    if (chart != nullptr)
        chart->HandleContextCommands(command);
}

void CKyvGraphWnd::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->globalPos();
    OnContextMenu(POINT{at.x(), at.y()});
}

// --- listing --------------------------------------------------------------------------------

BOOL CKyvGraphWnd::ExportToAscii(const std::wstring& path, BOOL allPanes, BOOL primary, BOOL secondary, int raw)
{
    using kyv_graph_wnd::kCaption;
    const int answer = GetUserDialogs().MessageBox(this, CLoadString(EXPORT_QUESTION_ID).GetResourceString(), kCaption, MB_YESNO | MB_ICONHAND);
    // The answer No sets the flag passed to the axes, so the sense of the question in the resource
    // text and this test have to change together.
    const int all = answer == IDNO ? 1 : 0;
    const CKyvPageItem* firstItem = GetPageItem(0, 0);
    CKyvPage* first = firstItem != nullptr ? firstItem->GetPage() : nullptr;
    if (first == nullptr)
        return 0;
    // Serves both a file that cannot be opened and one that cannot be completed; the message
    // carries the path.
    auto fail = [&] {
        const std::wstring format = CLoadString(EXPORT_OPEN_FAILED_ID).GetResourceString();
        GetUserDialogs().MessageBox(this, platform::Format(format.c_str(), path.c_str()), kCaption, MB_OK | MB_ICONEXCLAMATION);
        return BOOL{0};
    };
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    CAsciiListingFile file(platform::FromStoredPath(path), output);
    if (!file.IsOpen())
        return fail();

    if (!file.GetHeaderSuppression()) {
        CUtility utility;
        std::wstring date;
        std::wstring time;
        utility.GetDate(date);
        utility.GetTime(time);
        // The heading names the file, else the title of the frame window, else a fixed text.
        std::wstring name = m_strFileName;
        if (name.empty())
            if (const auto* frame = dynamic_cast<const QWidget*>(GetGraphFrame()))
                name = frame->windowTitle().toStdWString();
        if (name.empty())
            name = L"Generated Graph";
        std::replace(name.begin(), name.end(), L'\\', L'/');
        std::wstring pageDate;
        std::wstring pageTime;
        // Two times go into the heading: when the listing was made and when the page was dated.
        first->GetDate(pageDate);
        first->GetTime(pageTime);
        file.Write(L"Ascii Data Listing");
        file.Write(L"\n\n");
        file.Write(platform::Format(L"Data listed on %s %s\n", date.c_str(), time.c_str()));
        file.Write(platform::Format(L"file %s, %s %s\n", name.c_str(), pageDate.c_str(), pageTime.c_str()));
        file.Write(L"\n");
    }
    // Only page axes can be listed; null and other kinds of axes add no data.
    auto list = [&](CChartYAxis* axis) {
        auto* page = dynamic_cast<CKyvPageChartYAxis*>(axis);
        if (page == nullptr)
            return;
        if (raw != 0)
            page->RawExportToAscii(file, all);
        else
            page->ExportToAscii(file, all);
    };
    // For all panes, both axes of each visible chart are listed, and primary and secondary have no
    // say. They choose the axes only when the selected chart is listed alone.
    if (allPanes != 0) {
        for (int i = 0; i < GetChartCount(); ++i) {
            const CGraphChart* chart = GetChartAt(i);
            if (chart->GetVisible() == 0)
                continue;
            if (CChartYAxis* axis = chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)) {
                // The number is the chart's place among all charts, hidden ones included: if the
                // first is hidden, the listing begins with Pane 2.
                file.Write(platform::Format(L"Data Listing of Pane %d, Primary axis\n", i + 1));
                list(axis);
            }
            if (CChartYAxis* axis = chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y)) {
                file.Write(platform::Format(L"Data Listing of Pane %d, Secondary axis\n", i + 1));
                list(axis);
            }
        }
    } else if (const CKyvGraphChart* chart = GetSelectedVisibleChart()) {
        if (CChartYAxis* axis = chart->GetYAxis(CChartAxis::AXIS_LEFT_Y); axis != nullptr && primary != 0) {
            file.Write(L"Data Listing of Primary axis\n");
            list(axis);
        }
        if (CChartYAxis* axis = chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y); axis != nullptr && secondary != 0) {
            file.Write(L"Data Listing of Secondary axis\n");
            list(axis);
        }
    }
    // Buffered output can fail as late as the final flush, so success is reported only after the
    // file has closed properly.
    if (!file.Close())
        return fail();
    return 1;
}

void CKyvGraphWnd::ExportImageToFormat(int format)
{
    RunGraphExportChartDialog(*this, format);
}

