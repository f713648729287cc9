// The static graph's session record: placement, modes, display settings, scale, line format and
// the pages shown.

#include <algorithm>
#include <cstring>
#include <list>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/CrossGraphMDIChildWnd.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "orvane/controls/Guid.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/WindowPlacement.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"
#include "platform/Guid.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

#include <QStatusBar>
#include <QToolBar>

namespace static_graph_session {

// The id as text without its braces, the form the session stores and PageWithId parses again. Each
// brace is tested for by itself, so text lacking one or both passes through unharmed.
std::wstring IdText(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    std::wstring text = platform::GuidToString(id);
    if (!text.empty() && text.front() == L'{')
        text.erase(0, 1);
    if (!text.empty() && text.back() == L'}')
        text.pop_back();
    return text;
}

// A copy of the page of that id in the file; null when there is none.
std::unique_ptr<CKyvPage> PageWithId(const std::wstring& path, const std::wstring& idText)
{
    // An empty path or an id that does not parse ends the search before the file is opened.
    GUID id{};
    if (path.empty() || !CGuid::Convert(idText, id))
        return nullptr;
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        GUID pageId;
        page->GetPageId(pageId);
        // Ids are compared byte by byte, and the first match in list order wins. The reader is
        // local to this function, so the caller is handed a copy it owns and not the list's
        // pointer.
        if (std::memcmp(&pageId, &id, sizeof(GUID)) == 0)
            return std::unique_ptr<CKyvPage>(page->GetCopy(CKyvPage::kCopySameIdentity));
    }
    return nullptr;
}

}  // namespace static_graph_session

// The record comes back with one reference already added. The cross graph has its own version that
// makes a richer record, which is why the code filling it works through the common base type.
COrqGraphWndSession* CStaticGraphMDIChildWnd::CreateSessionObject()
{
    auto* record = new COrqGraphWndSession();
    record->AddRef();
    return record;
}

// The front page goes into the record's own file name and id, the others into the list of added
// plots in their order. With three pages the record names the first and the list holds two.
void CStaticGraphMDIChildWnd::GetSessionPage(COrqGraphWndSession& record)
{
    for (size_t i = 0; i < m_Pages.size(); ++i) {
        const CKyvPage& page = *m_Pages[i];
        if (i == 0) {
            page.GetPath(record.m_strFileName);
            record.m_strPageID = static_graph_session::IdText(page);
            continue;
        }
        auto* plot = new COrqGraphAddPlotSession();
        plot->AddRef();
        page.GetPath(plot->m_strFileName);
        plot->m_strPageID = static_graph_session::IdText(page);
        record.m_lstAddPlot.emplace_back(plot);
    }
}

// Restores the added plots only; the front page named in the record itself is not loaded here. A
// plot whose file or id yields no page is passed over and the rest still load.
void CStaticGraphMDIChildWnd::SetSessionPage(COrqGraphWndSession& record)
{
    for (const auto& plot : record.m_lstAddPlot)
        if (plot)
            if (auto page = static_graph_session::PageWithId(plot->m_strFileName, plot->m_strPageID))
                AddPageToGraph(std::move(page));
}

// Collects the window's present state into a new record and returns it with the reference
// CreateSessionObject added. Nothing in the window is changed.
CKyvDataNode* CStaticGraphMDIChildWnd::GetSession()
{
    COrqGraphWndSession* record = CreateSessionObject();
    GetSessionPage(*record);
    const QRect place = geometry();
    // QRect's right() and bottom() name the last pixel inside, while a RECT's edges lie one past
    // it. A window at 10 and 500 wide has right() 509 and is stored as 510, so SetSession gets 500
    // back by subtraction.
    record->m_wp.rcNormalPosition = {place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    // The Win32 show commands: 3 is maximized, 2 minimized, 1 normal.
    record->m_wp.showCmd = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    record->m_bSpecWindowType = m_bSpecWnd;
    record->m_bCursorMode = GetCursorMode();
    record->m_bSelectLines = m_bSelectLines;
    record->m_bZoomEnabled = GetZoomMode();
    record->m_nActiveCurve = m_nSelectedCurve;
    // Outside cursor mode the record keeps its initial cursor positions; SetSession reads them
    // only when the mode flag is set.
    if (GetCursorMode()) {
        record->m_cursorMode.m_dX1 = GetCursorPosition(0);
        record->m_cursorMode.m_dX2 = GetCursorPosition(1);
    }
    COrqGraphDisplaySettingSession& display = record->m_displaySettings;
    display.m_strTitle = m_CurveGroup.m_strTitle;
    display.m_strXLabel = m_CurveGroup.m_XAxis.m_strTitle;
    // Each curve has its own Y title, so the selected curve's stands for the graph; with no such
    // curve the label is left alone.
    if (const CCurve* curve = GetCurve(m_nSelectedCurve))
        display.m_strYLabel = curve->m_YAxis.m_strTitle;
    // The record knows only stacked or not, so each layout other than the overlay is stored as
    // stacked.
    display.m_bStacked = m_nLayoutMode != kOverlay ? TRUE : FALSE;
    // isHidden() rather than !isVisible(): a bar inside a window that is not on screen is not
    // visible, yet it was never hidden and counts as shown.
    display.m_bToolBar = m_pToolBar->isHidden() ? FALSE : TRUE;
    display.m_bStatusBar = m_bSpecWnd && !m_pStatusBar->isHidden() ? TRUE : FALSE;
    display.m_bGrid = m_bShowGrid;
    display.m_bBarGraph = m_bBarGraph;
    display.m_nAverageMode = m_nAverageMode;
    display.m_crLabelFontColor = m_crText;
    display.m_crTitleFontColor = m_crText;
    display.m_crGridColor = ColorRefFromQColor(m_GridPen.color());
    display.m_crXYAxisColor = ColorRefFromQColor(m_AxisPen.color());
    display.m_crBGColor = m_crBackground;
    display.m_lfLabelFont = LogFontOfFont(m_AxisTitleFont);
    display.m_lfTitleFont = LogFontOfFont(m_TitleFont);
    COrqGraphXYScaleSession& scale = record->m_xyScale;
    scale.m_bXAuto = GetXAutoMode();
    scale.m_bXLog = m_bXLog;
    scale.m_bYLog = m_bYLog;
    GetXDispRange(&scale.m_dXMin, &scale.m_dXMax);
    // Only curve 0 supplies the Y scale, and SetSession gives it back to curve 0 only.
    if (const CCurve* first = GetCurve(0)) {
        scale.m_bYAuto = first->m_bYAutoScale;
        GetYValueDispRange(0, &scale.m_dYMin, &scale.m_dYMax);
    }
    COrqGraphXYLineFormatSession& format = record->m_xyLineFormat;
    format.m_nDataProcessValue = m_nProcessing;
    tagSProcessData data;
    // The smoothing and derivative choices live in the shared preferences and not in this window,
    // so they are read from there.
    fotrix::CImageProcessPreference::GetProcessData(data);
    format.m_nSmoothening = fotrix::processdata::GetInt(data, fotrix::processdata::kSmoothingWindowChoice);
    format.m_nDerivative = fotrix::processdata::GetInt(data, fotrix::processdata::kDerivativeWindowChoice);
    // One entry for each curve, hidden ones included, because SetSession matches entries to curves
    // by position alone.
    for (int i = 0; i < GetCurveCount(); ++i) {
        const CCurve* curve = GetCurve(i);
        auto* attribute = new COrqGraphCurveAtributeSession();
        attribute->AddRef();
        attribute->m_bShow = curve->m_bVisible;
        attribute->m_crColor = curve->m_Attrib.crColor;
        attribute->m_nStyle = curve->m_Attrib.nPenStyle;
        attribute->m_nWeight = curve->m_Attrib.nPenWidth;
        format.m_lstCurveAttribute.emplace_back(attribute);
    }
    return record;
}

// Puts a saved record back into the window; a node of another type is ignored. The order matters:
// pages come first because they bring the curves that the attributes, scales and selection below
// refer to, and the cursors come after the refresh.
void CStaticGraphMDIChildWnd::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<COrqGraphWndSession*>(&node);
    if (record == nullptr)
        return;
    SetSessionPage(*record);
    // The session's processing windows win over the preferences.
    const COrqGraphXYLineFormatSession& format = record->m_xyLineFormat;
    tagSProcessData data;
    // The whole set is read, two entries are changed and the set is written back, so the other
    // preferences keep their values.
    fotrix::CImageProcessPreference::GetProcessData(data);
    fotrix::processdata::SetInt(data, fotrix::processdata::kSmoothingWindowChoice, format.m_nSmoothening);
    fotrix::processdata::SetInt(data, fotrix::processdata::kDerivativeWindowChoice, format.m_nDerivative);
    fotrix::CImageProcessPreference::SetProcessData(data);
    m_nProcessing = format.m_nDataProcessValue;
    int index = 0;
    for (const auto& attribute : format.m_lstCurveAttribute) {
        // Stops at a missing entry or when the curves run out; entries beyond the last curve are
        // dropped, and curves beyond the last entry keep their look.
        if (!attribute || index >= GetCurveCount())
            break;
        // Starting from the curve's present attributes keeps those fields the session does not
        // carry.
        tagCurveAttrib attrib = GetCurve(index)->m_Attrib;
        attrib.crColor = attribute->m_crColor;
        attrib.nPenStyle = attribute->m_nStyle;
        // A stored width of 0 becomes 1 and one of 35 becomes 20.
        attrib.nPenWidth = std::clamp(attribute->m_nWeight, 1, 20);
        SetCurveAttrib(index, attrib);
        // The stored flag goes into the curve's selection, not its visibility, and an average
        // curve's selection is left untouched.
        if (!IsAverageCurve(index))
            GetCurve(index)->m_bSelected = attribute->m_bShow;
        ++index;
    }
    const COrqGraphDisplaySettingSession& display = record->m_displaySettings;
    // An empty title or label in the record means none was stored, so the present one stays.
    if (!display.m_strTitle.empty())
        SetTitle(display.m_strTitle);
    if (!display.m_strXLabel.empty())
        SetXLabel(display.m_strXLabel);
    m_pToolBar->setVisible(display.m_bToolBar != FALSE);
    if (m_bSpecWnd)
        m_pStatusBar->setVisible(display.m_bStatusBar != FALSE);
    ShowGrid(display.m_bGrid);
    // The stored mode is brought into 0 to 4 before it is applied, so a value from a damaged
    // record cannot select a mode outside that range.
    m_nAverageMode = std::clamp(display.m_nAverageMode, 0, 4);
    ApplyAverageMode();
    const COrqGraphXYScaleSession& scale = record->m_xyScale;
    SetLogAxes(scale.m_bXLog, scale.m_bYLog);
    SetXAutoMode(scale.m_bXAuto);
    // Equal ends would make an axis without extent, so such a range is skipped; under automatic
    // scaling the stored range is not used.
    if (!scale.m_bXAuto && scale.m_dXMax != scale.m_dXMin)
        SetXDispRange(scale.m_dXMin, scale.m_dXMax);
    if (GetCurveCount() > 0) {
        SetYAutoMode(0, scale.m_bYAuto);
        if (!scale.m_bYAuto && scale.m_dYMax != scale.m_dYMin)
            SetYDispRange(0, scale.m_dYMin, scale.m_dYMax);
    }
    m_bSelectLines = record->m_bSelectLines;
    SetZoomMode(record->m_bZoomEnabled);
    // The index comes from the file, so it must name an existing curve, and a hidden curve is not
    // selected either. Otherwise the present selection stays.
    if (record->m_nActiveCurve >= 0 && record->m_nActiveCurve < GetCurveCount() && GetCurve(record->m_nActiveCurve)->m_bVisible)
        m_nSelectedCurve = record->m_nActiveCurve;
    if (!m_Pages.empty())
        Refresh();
    // The mode is switched on before the positions are set, so the stored positions are the last
    // ones written.
    if (record->m_bCursorMode) {
        SetCursorMode(TRUE);
        SetCursorPosition(0, record->m_cursorMode.m_dX1);
        SetCursorPosition(1, record->m_cursorMode.m_dX2);
    }
    const RECT& rc = record->m_wp.rcNormalPosition;
    // The position is applied only when the rectangle passes the check; otherwise the window stays
    // where it is.
    if (IsSanePlacement(rc))
        setGeometry(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// ---- the cross graph's record ----

COrqGraphWndSession* CCrossGraphMDIChildWnd::CreateSessionObject()
{
    // The cross graph's record has a second file name and page id, which GetSessionPage below
    // looks for by its type.
    auto* record = new COrqCrossGraphWndSession();
    record->AddRef();
    return record;
}

// A cross graph is drawn from two pages: the X page goes into the record's first file name and id,
// the front page of m_Pages into the second pair. A missing page leaves its pair as it was, and a
// record of another type is not touched.
void CCrossGraphMDIChildWnd::GetSessionPage(COrqGraphWndSession& record)
{
    auto* cross = dynamic_cast<COrqCrossGraphWndSession*>(&record);
    if (cross == nullptr)
        return;
    if (m_pXPage) {
        m_pXPage->GetPath(cross->m_strFileName);
        cross->m_strPageID = static_graph_session::IdText(*m_pXPage);
    }
    if (const CKyvPage* page = m_Pages.empty() ? nullptr : m_Pages.front().get()) {
        page->GetPath(cross->m_strFileName2);
        cross->m_strPageID2 = static_graph_session::IdText(*page);
    }
}
