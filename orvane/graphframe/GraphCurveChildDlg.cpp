/*
 * Edits one Y axis of one pane: the user picks the page it shows, its data mode and its AC/DC
 * mode, or opens the curve-attribute sheet for it. The dialog keeps the pane, axis and page
 * numbers and looks the axis up in the graph window whenever it needs it. User choices go to the
 * graph window or the axis first, and the controls are then refreshed from them. The sheet's
 * records for the axis are dropped when its page or graph type changes. The graph window is either
 * set directly or taken from an event, and without it the handlers change nothing in the graph.
 */
#include "orvane/graphframe/GraphCurveChildDlg.h"

#include <bit>

#include <QDialog>
#include <QPushButton>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/SmallControls.h"
#include "orvane/controls/ToolTipComboBox.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/CurveAttributeService.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "platform/Format.h"
#include "qmvfileformat/DisplayRecords.h"

const wchar_t* const CGraphCurveChildDlg::kNone = L"None";

namespace {

using namespace NGraphPageRules;

constexpr int kChildRow = 24;

// A sub-menu of the twelve levels of a data mode.
CMenu LevelMenu(UINT first, UINT checked, bool enabled)
{
    CMenu levels;
    levels.CreatePopupMenu();
    // An item's id is first plus its level, so level 3 gets first + 3. Comparing whole ids, not
    // levels, lets the caller hand the same checked id to several sub-menus.
    for (int level = 0; level < kModeLevels; ++level) {
        const UINT id = first + static_cast<UINT>(level);
        UINT flags = MF_STRING;
        // Graying and the check mark are independent: a disabled sub-menu can still show which
        // level is in force.
        if (!enabled)
            flags |= MF_GRAYED;
        if (id == checked)
            flags |= MF_CHECKED;
        const std::wstring text = platform::Format(L"Level %d", level);
        levels.AppendMenu(flags, id, text.c_str());
    }
    return levels;
}

}  // namespace

CGraphCurveChildDlg::CGraphCurveChildDlg(QWidget* parent) : QWidget(parent), CTWin(this), CEventNode(L"CGraphCurveChildDlg")
{
    m_pPage = new CToolTipComboBox(this);
    SetControlId(m_pPage, IDC_PAGE);
    m_pPage->setGeometry(2, 2, 126, kChildRow);
    // Qt emits activated only for a choice by the user, so setCurrentIndex in UpdateControls does
    // not come back here. It is also emitted when the same entry is picked again, which
    // UpdateChart has to allow for.
    QObject::connect(m_pPage, QOverload<int>::of(&QComboBox::activated), this, [this](int) { UpdateChart(); });
    m_pDataMode = new CDropDownButton(this);
    SetControlId(m_pDataMode, IDC_DATA_MODE);
    m_pDataMode->setGeometry(2, 4 + kChildRow, 40, kChildRow);
    QObject::connect(m_pDataMode, &QPushButton::clicked, this, [this] { OnDataModeButton(); });
    m_pAcDc = new CDropDownButton(this);
    SetControlId(m_pAcDc, IDC_ACDC);
    m_pAcDc->setGeometry(44, 4 + kChildRow, 40, kChildRow);
    QObject::connect(m_pAcDc, &QPushButton::clicked, this, [this] { OnAcDcButton(); });
    m_pAttributes = new QPushButton(QStringLiteral("..."), this);
    SetControlId(m_pAttributes, IDC_CURVE_ATTRIBUTES);
    m_pAttributes->setToolTip(QStringLiteral("Curve Attributes"));
    m_pAttributes->setGeometry(86, 4 + kChildRow, 42, kChildRow);
    QObject::connect(m_pAttributes, &QPushButton::clicked, this, [this] { OnCurveAttributes(); });
    // Two rows of 24 with gaps of 2 above, between and below: 6 + 48 = 54 pixels high.
    resize(130, 6 + 2 * kChildRow);
}

CGraphCurveChildDlg::~CGraphCurveChildDlg() = default;

QWidget* CGraphCurveChildDlg::GetControl(UINT id) const
{
    return FindControl(*this, id);
}

// Null when the graph window, the chart or the axis is missing, or when the axis is of another
// class. ChangeAxis and RemoveAxis alter the pane's axes, so callers ask again instead of keeping
// the pointer.
CKyvPageChartYAxis* CGraphCurveChildDlg::GetYAxis() const
{
    const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr;
    return chart != nullptr ? dynamic_cast<CKyvPageChartYAxis*>(chart->GetYAxis(m_nAxis)) : nullptr;
}

bool CGraphCurveChildDlg::IsPaneShown() const
{
    // With an owner page the row's Show box decides, and the chart must exist as well. Without
    // one, the chart's own visibility is used.
    if (m_pOwner != nullptr)
        return m_pOwner->IsRowChecked(m_nPane) != 0 && m_pGraphWnd != nullptr && m_pGraphWnd->GetChartAt(m_nPane) != nullptr;
    const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr;
    return chart != nullptr && chart->GetVisible() != 0;
}

int CGraphCurveChildDlg::GetHighPassPoint()
{
    const tagSPlotSet* plotSet = CAppPrefPersistence::GetInstance().GetPlotSet();
    // The DWORD field carries the bits of a float, not an integer. A point of 5 is stored as 5.0F,
    // bits 0x40A00000; a plain integer cast would give 1084227584 instead of 5. The cast to int
    // drops any fraction.
    return static_cast<int>(std::bit_cast<float>(plotSet->dwFields[kPlotSetHighPassField]));
}

void CGraphCurveChildDlg::SetHighPassPoint(int point)
{
    // The setting belongs to the application's plot settings, not to this axis, so the AC/DC menus
    // of all these dialogs read the same point.
    tagSPlotSet* plotSet = CAppPrefPersistence::GetInstance().GetPlotSet();
    plotSet->dwFields[kPlotSetHighPassField] = std::bit_cast<DWORD>(static_cast<float>(point));
}

void CGraphCurveChildDlg::UpdateControls()
{
    // While this is set UpdateChart returns at once, so a half-filled selector can't be taken for
    // a choice.
    m_bFilling = true;
    m_pPage->clear();
    if (m_nAxis == 2)
        m_pPage->addItem(QString::fromWCharArray(kNone));
    if (m_pGraphWnd != nullptr) {
        for (int channel = 0; channel < m_pGraphWnd->GetPageCount(); ++channel) {
            std::wstring label;
            m_pGraphWnd->GetPageLabel(label, channel);
            m_pPage->addItem(QString::fromStdWString(label));
        }
    }
    // On the secondary axis "None" takes entry 0 and moves the pages down by one: page 2 is entry
    // 3 there but entry 2 on the primary axis. UpdateChart undoes the same shift, so the two must
    // change together.
    const int offset = m_nAxis == 2 ? 1 : 0;
    const int selected = m_nPageIndex >= 0 ? m_nPageIndex + offset : 0;
    // An index past the end falls back to the first entry, or to -1 for an empty selector. Only
    // the display falls back; m_nPageIndex keeps its value.
    m_pPage->setCurrentIndex(selected < m_pPage->count() ? selected : (m_pPage->count() > 0 ? 0 : -1));
    m_bFilling = false;

    const bool shown = IsPaneShown();
    m_pPage->setEnabled(shown);
    // The selector needs only a shown pane, so that a first page can be chosen; the buttons also
    // need a page to act on.
    const bool buttons = shown && m_nPageIndex >= 0;
    m_pDataMode->setEnabled(buttons);
    m_pAcDc->setEnabled(buttons);
    m_pAttributes->setEnabled(buttons);
    UpdateButtonImages();
}

void CGraphCurveChildDlg::UpdateButtonImages()
{
    int mode = 0;
    int points = 0;
    int acdc = 0;
    if (const CKyvPageChartYAxis* axis = GetYAxis()) {
        axis->GetDataMode(mode, points);
        acdc = axis->GetAcMode();
    }
    // Without an axis both modes stay 0 and the first images appear. A mode outside the image
    // table leaves the button's present image alone.
    if (mode >= 0 && mode < static_cast<int>(kDataModeImages.size()))
        m_pDataMode->SetImage(kDataModeImages[static_cast<std::size_t>(mode)]);
    if (acdc >= 0 && acdc < static_cast<int>(kAcDcImages.size()))
        m_pAcDc->SetImage(kAcDcImages[static_cast<std::size_t>(acdc)]);
}

void CGraphCurveChildDlg::UpdateChart()
{
    if (m_bFilling || m_pGraphWnd == nullptr || !IsPaneShown())
        return;
    if (auto* frame = GetFrameServices(this)) {
        ICurveAttributeService* sheet = frame->GetDlgCurveAttribute();
        QDialog* window = sheet != nullptr ? sheet->GetWindow() : nullptr;
        // An open sheet is closed if it serves this dialog or has no graph window. It saves before
        // the axis changes below, so ResetPersistanceInfo has the last word when the page really
        // changes.
        if (window != nullptr && window->isVisible() && (sheet->GetCurveDlg() == this || sheet->GetGraphWnd() == nullptr)) {
            sheet->SavePersistance();
            window->hide();
        }
    }
    const int chosen = m_pPage->currentIndex();
    if (m_nAxis == 2 && chosen == 0) {
        // Choosing "None" again must not remove an axis that is already gone.
        if (m_nPageIndex >= 0) {
            m_pGraphWnd->RemoveAxis(m_nPane, m_nAxis);
            m_nPageIndex = -1;
            ResetPersistanceInfo();
        }
    } else {
        // Entry 3 on the secondary axis gives page 2. An empty selector has index -1, which gives
        // a negative page and is refused. Picking the present page again keeps the axis and its
        // records.
        const int page = chosen - (m_nAxis == 2 ? 1 : 0);
        if (page >= 0 && page != m_nPageIndex) {
            m_pGraphWnd->ChangeAxis(page, m_nPane, m_nAxis);
            m_nPageIndex = page;
            ResetPersistanceInfo();
        }
    }
    UpdateControls();
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphCurveChildDlg::OnPaneShown(bool shown)
{
    if (shown) {
        if (CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr)
            chart->UpdateDisplay(chart, nullptr);
        // UpdateControls asks IsPaneShown, so the Show box or the chart must already be in its new
        // state when this is called.
        UpdateControls();
        return;
    }
    for (QWidget* control : {static_cast<QWidget*>(m_pPage), static_cast<QWidget*>(m_pDataMode),
                             static_cast<QWidget*>(m_pAcDc), static_cast<QWidget*>(m_pAttributes)})
        control->setEnabled(false);
}

CMenu CGraphCurveChildDlg::BuildDataModeMenu() const
{
    int mode = 0;
    int level = 0;
    if (const CKyvPageChartYAxis* axis = GetYAxis())
        axis->GetDataMode(mode, level);
    // One id stands for mode and level together, and each entry below compares itself with it to
    // find its mark.
    const UINT checked = DataModeMenuId(mode, level);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (checked == ID_DATAMODE_RAW ? MF_CHECKED : 0), ID_DATAMODE_RAW, L"Raw Data");
    menu.AppendMenu(MF_POPUP, LevelMenu(ID_DATAMODE_SMOOTH_FIRST, checked, true), L"Smoothed");
    menu.AppendMenu(MF_POPUP, LevelMenu(ID_DATAMODE_DERIVATIVE_FIRST, checked, true), L"Derivative");
    menu.AppendMenu(MF_POPUP, LevelMenu(ID_DATAMODE_SECOND_DERIVATIVE_FIRST, checked, true),
                    L"Second Derivative");
    menu.AppendMenu(MF_STRING | (checked == ID_DATAMODE_INTEGRAL ? MF_CHECKED : 0), ID_DATAMODE_INTEGRAL, L"Integral");
    // Density of states is set by the threshold of the curve attributes, never from here.
    menu.AppendMenu(MF_POPUP, LevelMenu(ID_DATAMODE_DOS_FIRST, mode == kModeDensityOfStates ? checked : 0, false),
                    L"Density of States");
    return menu;
}

void CGraphCurveChildDlg::OnDataModeButton()
{
    const QPoint below = m_pDataMode->mapToGlobal(QPoint(0, m_pDataMode->height()));
    m_pDataMode->SetPressed(TRUE);
    // With TPM_RETURNCMD the call waits and returns the chosen id, or 0 when the menu is
    // dismissed. The button therefore looks pressed for as long as the menu is open.
    const UINT id = TrackPopupMenu(BuildDataModeMenu(), TPM_RETURNCMD | TPM_RIGHTBUTTON, POINT{below.x(), below.y()});
    m_pDataMode->SetPressed(FALSE);
    if (id != 0)
        OnDataModeCommand(id);
}

void CGraphCurveChildDlg::OnDataModeCommand(UINT id)
{
    const std::optional<SDataModeItem> item = DataModeOfMenuId(id);
    CKyvPageChartYAxis* axis = GetYAxis();
    // The command can be called without the menu, so the ids that the menu shows gray are refused
    // here too.
    if (!item || !IsDataModeMenuIdEnabled(id) || axis == nullptr)
        return;
    int mode = item->nMode;
    int level = item->nLevel;
    axis->SetDataMode(mode, level);
    UpdateButtonImages();
    // Sent last, so listeners that ask the axis already find the new mode.
    SendDataModifiedEvent(m_pGraphWnd, NDataModified::DataModeSwitched, this, static_cast<CGraphWnd*>(m_pGraphWnd), nullptr);
}

CMenu CGraphCurveChildDlg::BuildAcDcMenu() const
{
    const CKyvPageChartYAxis* axis = GetYAxis();
    const int mode = axis != nullptr ? axis->GetAcMode() : 0;
    const int point = GetHighPassPoint();
    // The mode alone can't single out a high-pass entry, since those differ by cut-off, so the
    // stored point goes into the test as well.
    auto flags = [&](UINT id) { return MF_STRING | (IsAcDcMenuIdChecked(id, mode, point) ? MF_CHECKED : 0U); };
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(flags(ID_ACDC_MODE0), ID_ACDC_MODE0, L"DC");
    menu.AppendMenu(flags(ID_ACDC_MODE1), ID_ACDC_MODE1, L"AC");
    menu.AppendMenu(flags(ID_ACDC_MODE2), ID_ACDC_MODE2, L"AC Slope");
    CMenu highPass;
    highPass.CreatePopupMenu();
    for (UINT id = ID_ACDC_HIGHPASS_FIRST; id <= ID_ACDC_HIGHPASS_LAST; ++id) {
        // The result is used without a test, so AcDcOfMenuId must have an item for every id from
        // ID_ACDC_HIGHPASS_FIRST to ID_ACDC_HIGHPASS_LAST.
        const std::wstring text = platform::Format(L"%d", AcDcOfMenuId(id)->nCutOff);
        highPass.AppendMenu(flags(id), id, text.c_str());
    }
    menu.AppendMenu(MF_POPUP, highPass, L"AC High Pass");
    return menu;
}

void CGraphCurveChildDlg::OnAcDcButton()
{
    const QPoint below = m_pAcDc->mapToGlobal(QPoint(0, m_pAcDc->height()));
    m_pAcDc->SetPressed(TRUE);
    const UINT id = TrackPopupMenu(BuildAcDcMenu(), TPM_RETURNCMD | TPM_RIGHTBUTTON, POINT{below.x(), below.y()});
    m_pAcDc->SetPressed(FALSE);
    if (id != 0)
        OnAcDcCommand(id);
}

void CGraphCurveChildDlg::OnAcDcCommand(UINT id)
{
    const std::optional<SAcDcItem> item = AcDcOfMenuId(id);
    CKyvPageChartYAxis* axis = GetYAxis();
    if (!item || axis == nullptr)
        return;
    // Stored before the mode is set: the high-pass curves read it while they are recomputed.
    if (item->nMode == kAcDcModeHighPass)
        SetHighPassPoint(item->nCutOff);
    int mode = item->nMode;
    axis->SetACDCMode(mode);
    UpdateButtonImages();
}

void CGraphCurveChildDlg::OnCurveAttributes()
{
    const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr;
    const CChartYAxis* axis = chart != nullptr ? chart->GetYAxis(m_nAxis) : nullptr;
    // The sheet works on curve groups, so it isn't opened for an axis that has no first group.
    if (m_nPane < 0 || axis == nullptr || axis->GetGroupAt(0) == nullptr)
        return;
    if (auto* frame = GetFrameServices(this))
        frame->OpenCurveAttributeDialog(m_pGraphWnd, this, m_nPane, m_nAxis);
}

const EVENT_CONNECTION* CGraphCurveChildDlg::GetEventConnection() const
{
    return &GetClassEventConnection();
}

const EVENT_CONNECTION& CGraphCurveChildDlg::GetClassEventConnection()
{
    using namespace NDataModified;
    using Dlg = CGraphCurveChildDlg;
    const wchar_t* const modified = CMutationEvent::DOMDataModified;
    // Static like the connection built from it, because GetEventConnection hands out a pointer
    // that is used after this call returns.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Dlg::OnGraphWndSet>(modified, 0, GraphWindowSet, GraphWindowSet),
        EventEntry<&Dlg::OnIgnored>(modified, 0, DataModeUnit, DataModeUnit),
        EventEntry<&Dlg::OnIgnored>(modified, 0, SpectraDisplay, SpectraDisplay),
        EventEntry<&Dlg::OnGraphTypeChanged>(modified, 0, GraphTypeOrPage, GraphTypeOrPage),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

void CGraphCurveChildDlg::OnGraphWndSet(CMutationEvent& event)
{
    // The first graph window stays; later announcements are ignored. If the cast below fails the
    // pointer remains null, and a later event can still supply one.
    if (m_pGraphWnd != nullptr)
        return;
    // The graph window travels as its CGraphWnd pointer.
    m_pGraphWnd = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue()));
}

void CGraphCurveChildDlg::OnIgnored(CMutationEvent&) {}

void CGraphCurveChildDlg::OnGraphTypeChanged(CMutationEvent& event)
{
    // The event may concern another graph window, whose change must not clear this axis's records.
    if (m_pGraphWnd == nullptr || static_cast<CGraphWnd*>(event.GetNewValue()) != m_pGraphWnd)
        return;
    ResetPersistanceInfo();
    UpdateButtonImages();
}
