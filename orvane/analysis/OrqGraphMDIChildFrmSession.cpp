// What the analysis graph frame gives to a session file and takes back from it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageWindowRecords.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "qmvfileformat/KyvPage.h"

using namespace image_window_records;

namespace orq_graph_frame_session {

// The title, labels, colours, curve range, zoom, panning and cursors of the graph.
void StoreGraphLook(CKyvGraphWnd& graph, COrqTracelWndSession& record)
{
    // Without a title the record keeps its initial font and colour. RestoreGraphLook takes a title
    // only when the font has a face name.
    if (const CChartTitle* title = graph.GetTitle()) {
        record.m_lfTitleFont = title->GetTitleFont();
        record.m_crTitleColor = title->GetTitleColor();
    }
    // First curve and number of curves belong together; the restore uses them only when both are
    // above 0.
    record.m_nCurveStartIndex = graph.GetDisplayedCurveStartIndex();
    record.m_nLinesToDraw = graph.GetNoOfCurvesToDisplay();
    record.m_strXLabel = graph.GetXLabelText();
    record.m_lfXLabelFont = graph.GetXLabelFont();
    record.m_crXLabelColor = graph.GetXLabelColor();
    graph.GetGridColor(record.m_crGridColor);
    graph.GetAxisColor(record.m_crAxisColor);
    graph.GetBackColor(record.m_crBGColor);
    record.m_bZoomEnabled = graph.GetZoomEnable();
    record.m_bPanning = graph.GetPanning();
    record.m_bSettingsTabVisible = graph.GetSettingsTabVisible();
    COrqTracelCursorModeSession& cursor = record.m_cursorMode;
    cursor.m_bEnabled = graph.GetCursorMode();
    // Stored even while cursor mode is off, though the restore applies the range only when the
    // mode was on.
    graph.GetCursorModeRanges(cursor.m_fXStart, cursor.m_fXEnd);
    cursor.m_bVerticalLine1 = graph.GetCursorModeVLine1();
    cursor.m_bVerticalLine2 = graph.GetCursorModeVLine2();
    cursor.m_bDiagonal = graph.GetCursorModeDLine();
    cursor.m_bHorizontal = graph.GetCursorModeHLines();
}

// A record written before these parts were kept reads them as zeros: such parts stay as the new
// graph made them (a black background, an unnamed font and no curves are never stored).
void RestoreGraphLook(const COrqTracelWndSession& record, CKyvGraphWnd& graph)
{
    // The colour alone cannot show whether it was stored, as 0 is also black, so the font's face
    // name decides for both.
    if (CChartTitle* title = graph.GetTitle(); title != nullptr && record.m_lfTitleFont.lfFaceName[0] != 0) {
        title->SetTitleFont(record.m_lfTitleFont);
        title->SetTitleColor(record.m_crTitleColor);
    }
    // A start of 3 with 5 curves is applied as a pair; if either number is 0, the graph keeps its
    // own range.
    if (record.m_nLinesToDraw > 0 && record.m_nCurveStartIndex > 0) {
        graph.SetDisplayedCurveStartIndex(record.m_nCurveStartIndex);
        graph.SetNoOfCurvesToDisplay(record.m_nLinesToDraw);
    }
    if (!record.m_strXLabel.empty())
        graph.SetXLabelText(record.m_strXLabel);
    if (record.m_lfXLabelFont.lfFaceName[0] != 0) {
        graph.SetXLabelFont(record.m_lfXLabelFont);
        graph.SetXLabelColor(record.m_crXLabelColor);
    }
    // The three colours are judged as one set: a single nonzero one proves they were stored. A
    // grey grid with a black axis therefore restores the axis as black, too.
    if (record.m_crGridColor != 0 || record.m_crAxisColor != 0 || record.m_crBGColor != 0) {
        graph.SetGridColor(&record.m_crGridColor);
        graph.SetAxisColor(&record.m_crAxisColor);
        graph.SetBackColor(&record.m_crBGColor);
    }
    graph.SetZoomEnable(record.m_bZoomEnabled);
    graph.SetPanning(record.m_bPanning);
    const COrqTracelCursorModeSession& cursor = record.m_cursorMode;
    graph.SetCursorModeVLine1(cursor.m_bVerticalLine1);
    graph.SetCursorModeVLine2(cursor.m_bVerticalLine2);
    graph.SetCursorModeDLine(cursor.m_bDiagonal);
    graph.SetCursorModeHLines(cursor.m_bHorizontal);
    // The range follows the switch to cursor mode. With the mode off in the record, the graph's
    // own mode and range are left alone.
    if (cursor.m_bEnabled != FALSE) {
        graph.SetCursorMode(TRUE);
        graph.SetCursorModeRanges(cursor.m_fXStart, cursor.m_fXEnd);
    }
}

}  // namespace orq_graph_frame_session

using namespace orq_graph_frame_session;

// Builds the record from the live window and returns it with the one reference taken here, which
// the caller must release. The cross-graph record derives from the plain one, so the shared fields
// are filled the same way for both.
CKyvDataNode* COrqGraphMDIChildFrm::GetSession()
{
    COrqTracelWndSession* record = m_bCrossGraph != FALSE ? new COrqXYCrossGraphSession() : new COrqTracelWndSession();
    record->AddRef();
    const std::vector<CKyvPage*> pages = GetPages();
    if (m_pImageGraphLink != nullptr) {
        // A derived page lies in no file: the image's page it is made from stands for it.
        record->m_strFileName = m_pImageGraphLink->m_strFileName;
        record->m_strPageID = m_pImageGraphLink->m_strPageID;
    } else if (!pages.empty() && pages.front() != nullptr) {
        // Several pages may be shown, but only the first names the window's file; the others are
        // recorded per channel below.
        pages.front()->GetPath(record->m_strFileName);
        record->m_strPageID = PageIdOf(*pages.front());
    }
    // A cross graph has two source pages: the X page is already stored as the first page, and the
    // Y page goes into the second pair of fields.
    if (auto* cross = dynamic_cast<COrqXYCrossGraphSession*>(record); cross != nullptr && m_pCrossYPage) {
        m_pCrossYPage->GetPath(cross->m_strSecondFileName);
        cross->m_strSecondPageID = PageIdOf(*m_pCrossYPage);
    }
    record->m_strTitle = windowTitle().toStdWString();
    record->m_bCrossGraph = m_bCrossGraph;
    StorePlacement(*this, record->m_wp);
    if (CKyvGraphWnd* graph = GetGraphWnd()) {
        // One entry per channel, even when it holds no usable page, so an entry's place in the
        // list matches its channel number.
        for (int channel = 0; channel < graph->GetChannelSize(); ++channel) {
            auto* info = new COrqTracelChannelSession();
            info->AddRef();
            record->m_lstChannelInfo.emplace_back(info);
            info->m_nChannelID = channel;
            info->m_bShow = TRUE;
            for (int i = 0; i < graph->GetGroupSize(channel); ++i) {
                const CKyvPageItem* item = graph->GetPageItem(channel, i);
                if (item == nullptr || item->GetPage() == nullptr)
                    continue;
                auto* group = new COrqTracelPageGroupSession();
                group->AddRef();
                info->m_priAxis.m_lstPageGroup.emplace_back(group);
                item->GetPage()->GetPath(group->m_strPageName);
                group->m_strPageID = PageIdOf(*item->GetPage());
            }
        }
        // Kept outside StoreGraphLook because SetSession checks these two against the rebuilt
        // graph before using them.
        record->m_cursorMode.m_nSelectedChart = graph->GetSelectedChartIndex();
        record->m_cursorMode.m_nSelectedAxis = graph->GetSelectedAxis();
        StoreGraphLook(*graph, *record);
    }
    record->SetLink(m_pImageGraphLink);
    return record;
}

// Works on a window that already has its pages: it opens none itself and only applies placement,
// selection, look and link. Cross-graph records pass the cast as well, being derived; any other
// record is ignored.
void COrqGraphMDIChildFrm::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<COrqTracelWndSession*>(&node);
    if (record == nullptr)
        return;
    if (const std::optional<QRect> place = StoredPlacement(record->m_wp))
        setGeometry(*place);
    if (CKyvGraphWnd* graph = GetGraphWnd()) {
        const int chart = record->m_cursorMode.m_nSelectedChart;
        // The graph may now have fewer channels than when it was saved. A stored chart 2 is
        // skipped when only channels 0 and 1 exist, and the present selection stays.
        if (chart >= 0 && chart < graph->GetChannelSize())
            graph->SetSelectedChartndex(chart, FALSE);
        const int axis = record->m_cursorMode.m_nSelectedAxis;
        // The same two axis values that SelectPage accepts; anything else leaves the axis as it
        // is.
        if (axis == 1 || axis == 2)
            graph->SetSelectedAxis(axis, FALSE);
        RestoreGraphLook(*record, *graph);
    }
    // SetImageGraphLink takes a reference of its own, so the link outlives the record. A record
    // without a link leaves the window's present one in place.
    if (auto* link = dynamic_cast<CImageGraphLink*>(record->GetLink()))
        SetImageGraphLink(link);
}
