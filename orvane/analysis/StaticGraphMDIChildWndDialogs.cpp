// The static graph's dialogs and context menu: the line settings (titles, fonts, colours, bars,
// grid, averaging), the modeless line-format dialog of its curves and the modeless scale dialog,
// each applied to the graph when the user confirms.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "orvane/chart/XYLineFormatDlg.h"
#include "orvane/chart/XYScale.h"
#include "orvane/controls/CommandIcons.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"

namespace static_graph_dialogs {

// A row of the context menu: the command BuildContextMenu passes to OnCommand when the item is
// picked, and its label, where & marks the access key. The loop there tests the id before it
// touches the text, so only a row with id 0 may leave the text null.
struct SItem {
    UINT id;   // 0: a separator
    const char* text;
};

// The context menu, in the order it shows.
constexpr SItem kContextMenu[] = {
    {CStaticGraphMDIChildWnd::ID_SETTINGS, "&Settings..."},
    {CStaticGraphMDIChildWnd::ID_FORMAT_LINES, "&Format Lines..."},
    {CStaticGraphMDIChildWnd::ID_XY_SCALE, "XY S&cale..."},
    {CStaticGraphMDIChildWnd::ID_X_RANGE, "X &Range..."},
    {0, nullptr},
    {CStaticGraphMDIChildWnd::ID_CURSOR_MODE, "C&ursor Mode"},
    {CStaticGraphMDIChildWnd::ID_ZOOM, "&Zoom"},
    {CStaticGraphMDIChildWnd::ID_AUTO_SCALE, "&Auto Scale"},
    {CStaticGraphMDIChildWnd::ID_SELECT_LINES, "Select &Lines"},
    {CStaticGraphMDIChildWnd::ID_STATISTICS, "S&tatistics"},
    {0, nullptr},
    {CStaticGraphMDIChildWnd::ID_FILE_SAVE_AS, "Save &As..."},
    {CStaticGraphMDIChildWnd::ID_EXPORT_BTN, "&Export"},
    {CStaticGraphMDIChildWnd::ID_EDIT_COPY, "&Copy"},
    {CStaticGraphMDIChildWnd::ID_PAGE_INFO, "Page &Info"},
    {CStaticGraphMDIChildWnd::ID_SLICING, "S&licing"},
    {CStaticGraphMDIChildWnd::ID_ADD_PLOT, "Add &Plot"},
};

}  // namespace static_graph_dialogs

// ---- the line settings ----

tagSImgLineSettings CStaticGraphMDIChildWnd::GetDisplaySettings() const
{
    // ApplyDisplaySettings decodes the numbers chosen here for the layout, the bars and the grid,
    // so their coding has to change in both methods together.
    tagSImgLineSettings s;
    s.strTitle = m_CurveGroup.m_strTitle;
    s.strXLabel = m_CurveGroup.m_XAxis.m_strTitle;
    // The label keeps its default when the selected index names no curve, for example -1, or 3
    // when there are 3 curves.
    if (m_nSelectedCurve >= 0 && m_nSelectedCurve < m_CurveGroup.GetCurveCount())
        s.strYLabel = m_CurveGroup.GetCurve(m_nSelectedCurve)->m_YAxis.m_strTitle;
    s.sTitleFont = LogFontOfFont(m_TitleFont);
    s.sLabelFont = LogFontOfFont(m_AxisTitleFont);
    s.crTitle = m_crText;
    s.crLabel = m_crText;
    // 2 stands for overlay and 1 for any other layout; on the way back 1 becomes stacked and any
    // other number overlay.
    s.nLayout = m_nLayoutMode != kOverlay ? 1 : 2;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // window around it is not on screen, and the bar would then be recorded as switched off.
    s.nToolBar = m_pToolBar != nullptr && !m_pToolBar->isHidden() ? 1 : 0;
    // The status bar counts only when m_bSpecWnd is set; otherwise 0 is reported, and
    // ApplyDisplaySettings leaves the bar alone under the same condition.
    s.nStatusBar = m_bSpecWnd && m_pStatusBar != nullptr && !m_pStatusBar->isHidden() ? 1 : 0;
    s.nGrid = m_bShowGrid != FALSE ? 1 : 0;
    s.nBarGraph = m_bBarGraph != FALSE ? 1 : 0;
    s.crGrid = ColorRefFromQColor(m_GridPen.color());
    s.crAxis = ColorRefFromQColor(m_AxisPen.color());
    s.crBackground = m_crBackground;
    s.nAveragingMode = m_nAverageMode;
    return s;
}

// Fills the modal dialog with the current settings before handing it this window. The result of
// DoModal is not used and nothing is applied here; ApplyDisplaySettings is the method that takes a
// set of settings into the window.
void CStaticGraphMDIChildWnd::OnSettings()
{
    CImgLineSettings dialog(this);
    dialog.SetImageLineSettings(GetDisplaySettings());
    dialog.SetStaticMode(TRUE, this);
    dialog.DoModal();
}

// Takes a whole set of settings into the window: titles, fonts and colours first, then layout,
// bars and grid, and the averaging last, so that the final Refresh or SetAverageMode works with
// the new looks already in place.
void CStaticGraphMDIChildWnd::ApplyDisplaySettings(const tagSImgLineSettings& s)
{
    SetTitle(s.strTitle);
    SetXLabel(s.strXLabel);
    SetYAxisTitle(m_nSelectedCurve, s.strYLabel);
    // The settings carry no tick font, so the present one is passed back unchanged between the
    // title and label fonts.
    SetFonts(FontOfLogFont(s.sTitleFont), m_TickFont, FontOfLogFont(s.sLabelFont));
    m_crText = s.crLabel;
    m_GridPen.setColor(QColorFromColorRef(s.crGrid));
    m_AxisPen.setColor(QColorFromColorRef(s.crAxis));
    SetBGColor(s.crBackground);
    SetLayoutMode(s.nLayout == 1 ? kStacked : kOverlay);
    if (m_pToolBar != nullptr)
        m_pToolBar->setVisible(s.nToolBar != 0);
    if (m_bSpecWnd && m_pStatusBar != nullptr)
        m_pStatusBar->setVisible(s.nStatusBar != 0);
    ShowGrid(s.nGrid != 0 ? TRUE : FALSE);
    SetBarGraph(s.nBarGraph != 0 ? TRUE : FALSE);
    // A new averaging mode reprocesses and redraws; otherwise the looks are drawn again.
    const int mode = std::clamp(s.nAveragingMode, kAverageOff, kAverageOnlyToo);
    // The mode was clamped to the range from kAverageOff to kAverageOnlyToo, so a number outside
    // it ends at the nearer limit. With pages loaded exactly one of the two branches runs; without
    // pages neither does, and only the repaint below is left.
    if (mode != m_nAverageMode && !m_Pages.empty())
        SetAverageMode(mode);
    else if (!m_Pages.empty())
        Refresh();
    GetGraphWidget()->update();
}

// ---- the line formats ----

void CStaticGraphMDIChildWnd::OnFormatLines()
{
    // Without curves there is nothing to list, and the dialog is neither made nor raised.
    if (GetCurveCount() == 0)
        return;
    const int count = GetCurveCount();
    // The three vectors get their full size before the loop because the plots store pointers into
    // the other two; growing them later would move the elements and leave those pointers dangling.
    // The pointers hold only until this method returns.
    std::vector<tagCurveAttrib> attributes(static_cast<size_t>(count));
    std::vector<int> values(static_cast<size_t>(count), 0);
    std::vector<tagXYPlotFormat> plots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CCurve* curve = m_CurveGroup.GetCurve(i);
        tagXYPlotFormat& plot = plots[static_cast<size_t>(i)];
        attributes[static_cast<size_t>(i)] = curve->m_Attrib;
        plot.bShown = curve->m_bVisible;
        const int page = PageOfCurve(i);
        const int line = page >= 0 && page < static_cast<int>(m_Layout.size()) ? i - m_Layout[static_cast<size_t>(page)].nFirstCurve : i;
        plot.SetName(IsAverageCurve(i) ? L"Average" : L"Line " + std::to_wstring(line + 1));
        plot.nProcKind0 = m_nProcessing;
        plot.nLineCount = 1;
        plot.pCurveAttrib = &attributes[static_cast<size_t>(i)];
        plot.pLineValue = &values[static_cast<size_t>(i)];
    }
    tagCommonXYLineFormat format;
    format.nCount = count;
    format.pPlots = plots.data();
    // The dialog is made on first use and kept in the member for later calls. The flag is taken
    // before the pointer is set, since it decides below whether the controls are created or only
    // refilled.
    const bool made = m_pLineFormatDlg == nullptr;
    if (made) {
        m_pLineFormatDlg = new CXYLineFormatDlg(this);
        m_pLineFormatDlg->SetOwner(this);
        m_pLineFormatDlg->SetGraphKind(0);
    }
    // The count and the format go in before the controls are made or refilled, so that those calls
    // already find the current curves.
    m_pLineFormatDlg->SetOwnerCount(count);
    m_pLineFormatDlg->SetCommonXYLineFormat(format);
    // The controls are made once; an open dialog shows the curves as they are now.
    if (made)
        m_pLineFormatDlg->OnInitDialog();
    else
        m_pLineFormatDlg->ReInitializeDlgCtrls();
    m_pLineFormatDlg->show();
    m_pLineFormatDlg->raise();
}

// Reads the formats back from the open dialog and applies them in order: processing kind,
// attributes and visibility, selected curve, redraw. It relies on OnFormatLines having made the
// dialog and returns without effect when there is none or no curve is left.
void CStaticGraphMDIChildWnd::ApplyXYFormatLineSettings()
{
    if (m_pLineFormatDlg == nullptr || GetCurveCount() == 0)
        return;
    const int count = GetCurveCount();
    std::vector<tagCurveAttrib> attributes(static_cast<size_t>(count));
    std::vector<int> values(static_cast<size_t>(count), 0);
    std::vector<tagXYPlotFormat> plots(static_cast<size_t>(count));
    // The dialog writes through these pointers, so each plot needs its own attribute and value
    // slot before GetCommonXYLineFormat is called.
    for (int i = 0; i < count; ++i) {
        plots[static_cast<size_t>(i)].nLineCount = 1;
        plots[static_cast<size_t>(i)].pCurveAttrib = &attributes[static_cast<size_t>(i)];
        plots[static_cast<size_t>(i)].pLineValue = &values[static_cast<size_t>(i)];
    }
    tagCommonXYLineFormat format;
    format.nCount = count;
    format.pPlots = plots.data();
    m_pLineFormatDlg->GetCommonXYLineFormat(&format);
    // The call may have changed nCount. The smaller number keeps the loops inside the vectors and
    // the curves that exist now.
    const int taken = std::min(format.nCount, count);
    // The window has one processing kind: the first plot the user changed gives it.
    for (int i = 0; i < taken; ++i)
        if (plots[static_cast<size_t>(i)].nProcKind0 != 0 && plots[static_cast<size_t>(i)].nProcKind0 != m_nProcessing) {
            // With a current kind of 2 and plots reporting 0, 2, 3 and 4, the 0 and the 2 are
            // passed over, 3 is taken and the 4 is not looked at.
            m_nProcessing = plots[static_cast<size_t>(i)].nProcKind0;
            break;
        }
    // In the two average-only modes, visibility is not stored in m_bSelected, so the flags kept
    // there survive until another mode is chosen. Average curves do not take the flag in any mode.
    const bool userFlags = m_nAverageMode != kAverageOnly && m_nAverageMode != kAverageOnlyToo;
    for (int i = 0; i < taken; ++i) {
        const tagXYPlotFormat& plot = plots[static_cast<size_t>(i)];
        SetCurveAttrib(i, attributes[static_cast<size_t>(i)]);
        ShowCurve(i, plot.bShown);
        if (userFlags && !IsAverageCurve(i))
            GetCurve(i)->m_bSelected = plot.bShown;
    }
    // The selected curve stays a shown one: the next shown after it, round the end.
    if (m_nSelectedCurve < 0 || m_nSelectedCurve >= count)
        m_nSelectedCurve = 0;
    if (!GetCurve(m_nSelectedCurve)->m_bVisible) {
        // With 4 curves and curve 2 selected but hidden, the search tries 3, 0 and 1. If none of
        // them is shown, the selection stays where it was.
        for (int step = 1; step < count; ++step) {
            const int next = (m_nSelectedCurve + step) % count;
            if (GetCurve(next)->m_bVisible) {
                m_nSelectedCurve = next;
                break;
            }
        }
    }
    if (!m_Pages.empty())
        Refresh();
    // Runs after the redraw, when the selected curve and the visible ones are settled.
    ReSetCursorModePositions();
    GetGraphWidget()->update();
}

// ---- the scales ----

void CStaticGraphMDIChildWnd::OnXYScale()
{
    if (GetCurveCount() == 0)
        return;
    // Same pattern as in OnFormatLines: one dialog kept for reuse, with its controls created once
    // and refilled on later calls.
    const bool made = m_pXYScaleDlg == nullptr;
    if (made) {
        m_pXYScaleDlg = new CXYScale(this);
        m_pXYScaleDlg->SetOwner(this);
        m_pXYScaleDlg->SetGraphKind(0);
    }
    // Only curve 0 supplies the Y scale, so the list handed over has one entry. That entry is a
    // local, and the pointer to it ends with this method.
    tagYScale first;
    const CCurve* curve = GetCurve(0);
    first.SetName(curve->m_YAxis.m_strTitle);
    first.SetUnit(curve->m_YAxis.m_strUnit);
    first.bYAuto = curve->m_bYAutoScale;
    GetYValueDispRange(0, &first.dYMin, &first.dYMax);
    tagXYScale scale;
    GetXDispRange(&scale.dXValueA, &scale.dXValueB);
    scale.bXAuto = GetXAutoMode();
    m_CurveGroup.GetXDataUnit(&scale.strXUnit);
    scale.pYScale = &first;
    scale.nCount = 1;
    scale.bFlag1 = m_bXLog;
    scale.bFlag2 = m_bYLog;
    m_pXYScaleDlg->SetXYScaleDlgInfo(scale);
    if (made)
        m_pXYScaleDlg->OnInitDialog();
    else
        m_pXYScaleDlg->ReInitializeDlgCtrls();
    m_pXYScaleDlg->show();
    m_pXYScaleDlg->raise();
}

// Applies the dialog's scales: log axes, X mode and range, then the Y mode and range of curve 0.
// After the redraw it reads the resulting ranges back into the dialog.
void CStaticGraphMDIChildWnd::ApplyXYScaleSettings()
{
    if (m_pXYScaleDlg == nullptr || GetCurveCount() == 0)
        return;
    tagYScale first;
    tagXYScale scale;
    // The Y entry must be attached before the call, as GetXYScaleDlgInfo gets only this pointer to
    // deliver the Y values through.
    scale.pYScale = &first;
    scale.nCount = 1;
    m_pXYScaleDlg->GetXYScaleDlgInfo(&scale);
    SetLogAxes(scale.bFlag1, scale.bFlag2);
    SetXAutoMode(scale.bXAuto);
    // A range is set only for an axis that is not automatic and whose limits differ. Limits given
    // the wrong way round are put in order: 5 and 2 become 2 to 5.
    if (scale.bXAuto == FALSE && scale.dXValueA != scale.dXValueB)
        SetXDispRange(std::min(scale.dXValueA, scale.dXValueB), std::max(scale.dXValueA, scale.dXValueB));
    // A returned count of 0 leaves the Y mode and range untouched.
    if (scale.nCount > 0) {
        SetYAutoMode(0, first.bYAuto);
        if (first.bYAuto == FALSE && first.dYMin != first.dYMax)
            SetYDispRange(0, std::min(first.dYMin, first.dYMax), std::max(first.dYMin, first.dYMax));
    }
    if (!m_Pages.empty())
        Refresh();
    GetGraphWidget()->update();
    // The dialog stays open and shows the ranges as they now stand.
    GetXDispRange(&scale.dXValueA, &scale.dXValueB);
    GetYValueDispRange(0, &first.dYMin, &first.dYMax);
    scale.bXAuto = GetXAutoMode();
    first.bYAuto = GetCurve(0)->m_bYAutoScale;
    // The count is set again because the dialog may have changed it, and one Y scale is being sent
    // back.
    scale.nCount = 1;
    m_pXYScaleDlg->SetXYScaleDlgInfo(scale);
    m_pXYScaleDlg->ReInitializeDlgCtrls();
}

// ---- the context menu ----

std::unique_ptr<QMenu> CStaticGraphMDIChildWnd::BuildContextMenu()
{
    // The menu is a child of this window and is also owned by the returned pointer. The caller has
    // to release it before the window is destroyed, because Qt deletes children along with their
    // parent.
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QString::number(IDR_CONTEXT_MENU));
    const bool pages = !m_Pages.empty();
    // While a cross graph or an added plot is pending, the commands are all greyed; the separators
    // are not affected.
    const bool picking = m_bCrossGraph != FALSE || m_bAddPlot != FALSE;
    for (const static_graph_dialogs::SItem& item : static_graph_dialogs::kContextMenu) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        const UINT id = item.id;
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setData(id);
        action->setIcon(CommandThemeIcon(id));
        bool enabled = pages && !picking;
        // Statistics also needs the cursor mode to be on, besides the conditions shared by the
        // other items.
        if (id == ID_STATISTICS)
            enabled = enabled && GetCursorMode() != FALSE;
        action->setEnabled(enabled);
        if (id == ID_CURSOR_MODE || id == ID_ZOOM || id == ID_SELECT_LINES) {
            action->setCheckable(true);
            // The marks are read from the window when the menu is built. setChecked emits toggled
            // but not triggered, so setting a mark runs no command.
            action->setChecked(id == ID_CURSOR_MODE ? GetCursorMode() != FALSE
                                                    : (id == ID_ZOOM ? GetZoomMode() != FALSE : m_bSelectLines != FALSE));
        }
        // The id is captured by value, since the loop variable is gone when the item is picked.
        // Naming this window as the context ends the connection when the window is destroyed.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return menu;
}

// Shows or hides the lines of the first page by flag, and selects the first line that is on. Flags
// missing at the end count as off: with 4 lines from curve 0 and flags 0, 1, only curve 1 is shown
// and becomes the selected one.
void CStaticGraphMDIChildWnd::ApplyLineFlags(const std::vector<int>& flags)
{
    if (m_Pages.empty() || m_Layout.empty())
        return;
    const SPageLayout& layout = m_Layout.front();
    int current = -1;
    for (int line = 0; line < layout.nLines; ++line) {
        const int index = layout.nFirstCurve + line;
        const BOOL on = static_cast<size_t>(line) < flags.size() && flags[static_cast<size_t>(line)] != 0 ? TRUE : FALSE;
        ShowCurve(index, on);
        MarkCurveVisible(index, on);
        if (on != FALSE && current < 0)
            current = index;
    }
    // With no line on, curve 0 is selected, so the selection still names a curve.
    SelectCurve(current >= 0 ? current : 0);
    Refresh();
}
