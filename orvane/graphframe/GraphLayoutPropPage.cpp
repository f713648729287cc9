/*
 * Fills and runs the layout page of a graph window: title, X label, colours, X scale and two lists
 * with one row per pane. A mutation event hands the page its graph window, after which
 * UpdateControls copies the graph's state into the controls. Edits travel the other way, through
 * Qt signals, through OnNotify for the X range and through OnPrivateMessage for the row controls
 * and colour buttons. The handlers write to the graph, and several then read it back to refresh
 * the controls. m_bFilling marks spans in which the page itself writes to controls, so that those
 * writes are not taken for user input.
 */
#include "orvane/graphframe/GraphLayoutPropPage.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <QCheckBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "orvane/chart/ChartLabels.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ColorPopup.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/HeaderCtrlEx.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/controls/ToolTipCtrlEx.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "platform/Format.h"

const wchar_t* const CGraphLayoutPropPage::kCaption = L"Layout";

namespace {

constexpr int kLayoutMargin = 6;
constexpr int kLayoutRow = 24;
constexpr int kLayoutWidth = 360;
constexpr int kLayoutListHeight = CGraphLayoutPropPage::kHeaderHeight + 4 * CGraphLayoutPropPage::kRowHeight + 2;

QWidget* Placed(QWidget* widget, UINT id, int x, int y, int width, int height)
{
    // Id 0 means that no control id is set; the captions are placed that way.
    if (id != 0)
        SetControlId(widget, id);
    widget->setGeometry(x, y, width, height);
    return widget;
}

}  // namespace

QFont FontOfLogFont(const LOGFONTW& font)
{
    return ChartFontFromLogFont(font);
}

LOGFONTW LogFontOfFont(const QFont& font)
{
    LOGFONTW out{};
    // A negative lfHeight asks for a character height rather than a cell height. Qt reports a
    // pixel size of -1 for a font set in points, so such a size is converted at 96 dots per inch
    // and rounded: 10 pt is 13.33 and gives -13, 12 pt gives -16. The floor of 1 keeps the height
    // from becoming 0, which would ask for a default size.
    out.lfHeight = -(font.pixelSize() > 0 ? font.pixelSize() : std::max(1, static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5)));
    out.lfWeight = font.weight();
    out.lfItalic = font.italic() ? 1 : 0;
    out.lfUnderline = font.underline() ? 1 : 0;
    out.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const std::wstring face = font.family().toStdWString();
    // One element stays free for the terminator. The structure starts zeroed, so a face name cut
    // to LF_FACESIZE - 1 characters is still terminated.
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    for (std::size_t i = 0; i < n; ++i)
        out.lfFaceName[i] = static_cast<WCHAR>(face[i]);
    return out;
}

// Lays the controls out from top to bottom with y as the running position: 6 for the title, then
// 34, 62, 90 and 118, and 150 for the first list. Check boxes are wired to clicked, which Qt emits
// for a user's action but not for setChecked, so the update methods can set marks without
// re-entering the handlers.
CGraphLayoutPropPage::CGraphLayoutPropPage(QWidget* parent) : CTracelPropPage(IDD, kCaption, parent)
{
    int y = kLayoutMargin;
    auto caption = [this](const char* text, int x, int top, int width) {
        Placed(new QLabel(QString::fromLatin1(text), this), 0, x, top, width, kLayoutRow);
    };
    auto button = [this](const char* text, UINT id, int x, int top, int width) {
        auto* made = new QPushButton(QString::fromLatin1(text), this);
        Placed(made, id, x, top, width, kLayoutRow);
        return made;
    };
    auto check = [this](const char* text, UINT id, int x, int top, int width) {
        auto* made = new QCheckBox(QString::fromLatin1(text), this);
        Placed(made, id, x, top, width, kLayoutRow);
        return made;
    };

    caption("Title:", kLayoutMargin, y, 60);
    m_pTitle = new QLineEdit(this);
    Placed(m_pTitle, IDC_TITLE, 70, y, 220, kLayoutRow);
    QObject::connect(m_pTitle, &QLineEdit::editingFinished, this, [this] { OnTitleChanged(); });
    QObject::connect(button("Font...", IDC_TITLE_FONT, 295, y, 60), &QPushButton::clicked, this, [this] { OnTitleFont(); });
    y += kLayoutRow + 4;
    caption("X Label:", kLayoutMargin, y, 60);
    m_pXLabel = new QLineEdit(this);
    Placed(m_pXLabel, IDC_X_LABEL, 70, y, 220, kLayoutRow);
    QObject::connect(m_pXLabel, &QLineEdit::editingFinished, this, [this] { OnXLabelChanged(); });
    QObject::connect(button("Font...", IDC_X_LABEL_FONT, 295, y, 60), &QPushButton::clicked, this, [this] { OnXLabelFont(); });
    y += kLayoutRow + 4;

    const std::pair<const char*, UINT> colours[] = {
        {"Grid", IDC_GRID_COLOUR}, {"Axis", IDC_AXIS_COLOUR}, {"Background", IDC_BACK_COLOUR}};
    // Runs parallel to colours: entry i receives the button made from entry i there, so both
    // arrays must keep the same order.
    CColorButton** targets[] = {&m_pGrid, &m_pAxis, &m_pBack};
    int x = kLayoutMargin;
    for (std::size_t i = 0; i < 3; ++i) {
        caption(colours[i].first, x, y, 70);
        auto* colourButton = new CColorButton(this);
        Placed(colourButton, colours[i].second, x + 72, y, 40, kLayoutRow);
        *targets[i] = colourButton;
        x += 118;
    }
    y += kLayoutRow + 4;

    caption("X Min:", kLayoutMargin, y, 45);
    caption("X Max:", 150, y, 45);
    // GetEditWindow is asked only after Create, and a null result skips the placing. The id set
    // here is the one by which OnNotify recognises the two X edits and OnXRangeChanging tells
    // minimum from maximum.
    for (auto [edit, id, left] : {std::tuple{&m_xMin, IDC_X_MIN, 52}, std::tuple{&m_xMax, IDC_X_MAX, 196}}) {
        edit->Create(this, id);
        InitializeKyvEditCtrl(*edit, -kRangeLimit, kRangeLimit, 3, kSpinStep);
        if (CEditWindow* window = edit->GetEditWindow()) {
            SetControlId(window, id);
            window->setGeometry(left, y, 90, kLayoutRow);
        }
    }
    QObject::connect(check("Auto", IDC_X_AUTO, 292, y, 64), &QCheckBox::clicked, this, [this] { OnXAuto(); });
    y += kLayoutRow + 4;
    QObject::connect(check("Log X", IDC_X_LOG, kLayoutMargin, y, 64), &QCheckBox::clicked, this, [this] { OnXLog(); });
    QObject::connect(button("Zoom In", IDC_ZOOM_IN, 75, y, 70), &QPushButton::clicked, this, [this] { OnZoom(true); });
    QObject::connect(button("Zoom Out", IDC_ZOOM_OUT, 150, y, 70), &QPushButton::clicked, this, [this] { OnZoom(false); });
    QCheckBox* zoom = check("Zoom", IDC_INTERACTIVE_ZOOM, 225, y, 60);
    QObject::connect(zoom, &QCheckBox::clicked, this, [this] { OnInteractiveZoom(); });
    QObject::connect(button("Auto", IDC_AUTO, 290, y, 64), &QPushButton::clicked, this, [this] { OnAutoScale(); });
    m_pToolTip = std::make_unique<CToolTipCtrlEx>();
    m_pToolTip->AddWindowTool(zoom, L"Interactive Zoom");
    y += kLayoutRow + 8;

    // The two plain widgets carry the list ids and positions. BuildLists passes the same ids to
    // CreateView, so both are placed before it is called.
    Placed(new QWidget(this), IDC_Y_LABEL_LIST, kLayoutMargin, y, kLayoutWidth - 2 * kLayoutMargin, kLayoutListHeight);
    y += kLayoutListHeight + 6;
    Placed(new QWidget(this), IDC_Y_SCALE_LIST, kLayoutMargin, y, kLayoutWidth - 2 * kLayoutMargin, kLayoutListHeight);
    y += kLayoutListHeight + kLayoutMargin;
    resize(kLayoutWidth, y);
    BuildLists();
}

CGraphLayoutPropPage::~CGraphLayoutPropPage()
{
    // Events are cut off first, so that none reaches a handler while the row controls are being
    // destroyed.
    m_connection.Disconnect();
    DeleteRows();
}

void CGraphLayoutPropPage::BuildLists()
{
    // A column's place in the initialiser is its index for SetItemText and SetItemWindow: in the
    // scale list Pane is 0, Y Min 1, Y Max 2, Auto 3 and Log 4. Reordering the columns means
    // changing the numbers in BuildRows too.
    auto makeList = [this](UINT id, std::initializer_list<std::pair<const wchar_t*, int>> columns) {
        auto* list = new CReportList(kRowHeight, kHeaderHeight, this);
        list->CreateView(this, id);
        for (const auto& [text, width] : columns) {
            CHeaderCtrlEx::SColumn column;
            column.text = text;
            column.nWidth = width;
            list->AddColumn(list->GetColumnCount(), column, static_cast<COLORREF>(-1));
        }
        return list;
    };
    m_pYLabelList = makeList(IDC_Y_LABEL_LIST, {{L"Pane", 42}, {L"Primary", 90}, {L"Secondary", 90}});
    m_pYScaleList = makeList(IDC_Y_SCALE_LIST, {{L"Pane", 42}, {L"Y Min", 83}, {L"Y Max", 83}, {L"Auto", 34}, {L"Log", 20}});
    BuildRows();
}

// The label edits and buttons are held through plain pointers and must be deleted by hand, while
// the range edits belong to unique_ptr. Pointers taken earlier from the row getters are dead
// afterwards.
void CGraphLayoutPropPage::DeleteRows()
{
    for (SRow& row : m_rows) {
        delete row.pPrimary;
        delete row.pSecondary;
        delete row.pAuto;
        delete row.pLog;
        row.pMin.reset();
        row.pMax.reset();
    }
    m_rows.clear();
}

void CGraphLayoutPropPage::BuildRows()
{
    // The graph's pane limit sets the number of rows; PaneRowCount(0) stands in until a graph
    // window is known.
    const int count = m_pGraphWnd != nullptr ? m_pGraphWnd->GetGraphMaxPane() : NGraphPageRules::PaneRowCount(0);
    // An unchanged count keeps the existing controls, so a refresh does not destroy an edit that
    // is in use.
    if (count == GetRowCount())
        return;
    DeleteRows();
    m_rows.resize(static_cast<std::size_t>(count));
    m_pYLabelList->SetRowCount(count);
    m_pYScaleList->SetRowCount(count);
    QWidget* labelView = m_pYLabelList->GetView()->viewport();
    QWidget* scaleView = m_pYScaleList->GetView()->viewport();
    for (int r = 0; r < count; ++r) {
        SRow& row = m_rows[static_cast<std::size_t>(r)];
        const std::wstring number = platform::Format(L"%d", r + 1);
        m_pYLabelList->SetItemText(0, r, number);
        m_pYScaleList->SetItemText(0, r, number);
        // Each row control is given the page, its message, its column and its row. Column and row
        // come back in OnPrivateMessage as wParam and lParam.
        row.pPrimary = new CMsgEdit(this, WM_Y_LABEL, 1, r, labelView);
        row.pSecondary = new CMsgEdit(this, WM_Y_LABEL, 2, r, labelView);
        m_pYLabelList->SetItemWindow(1, r, row.pPrimary, 0, 0, RLC_FULL);
        m_pYLabelList->SetItemWindow(2, r, row.pSecondary, 0, 0, RLC_FULL);
        row.pMin = std::make_unique<CKyvMsgEdit>(this, WM_Y_RANGE, 1, r);
        row.pMax = std::make_unique<CKyvMsgEdit>(this, WM_Y_RANGE, 2, r);
        for (int column = 1; column <= 2; ++column) {
            CKyvMsgEdit& edit = column == 1 ? *row.pMin : *row.pMax;
            // The edit has to be created before GetEditWindow can supply the window for the cell.
            // Its parent is the list's viewport, so GetControl, which searches direct children,
            // does not find it.
            edit.Create(scaleView, 0);
            InitializeKyvEditCtrl(edit, -kRangeLimit, kRangeLimit, 3, kSpinStep);
            m_pYScaleList->SetItemWindow(column, r, edit.GetEditWindow(), 0, 0, RLC_FULL);
        }
        row.pAuto = new CMsgButton(this, WM_Y_AUTO, 3, r, scaleView);
        row.pLog = new CMsgButton(this, WM_Y_LOG, 4, r, scaleView);
        m_pYScaleList->SetItemWindow(3, r, row.pAuto, 0, 0, RLC_HCENTER | RLC_VCENTER);
        m_pYScaleList->SetItemWindow(4, r, row.pLog, 0, 0, RLC_HCENTER | RLC_VCENTER);
    }
    m_pYLabelList->PopulateList();
    m_pYScaleList->PopulateList();
}

// Controls inside the lists are not found here, because only direct children are searched. Report
// lists are passed over, so a list that shares its id with another child is not the one returned.
// An unknown id gives null, which CheckBox passes on to its callers.
QWidget* CGraphLayoutPropPage::GetControl(UINT id) const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (ControlId(child) == id && dynamic_cast<CReportList*>(child) == nullptr)
            return child;
    return nullptr;
}

QCheckBox* CGraphLayoutPropPage::CheckBox(UINT id) const
{
    return qobject_cast<QCheckBox*>(GetControl(id));
}

// Column 1 is the primary and column 2 the secondary axis, as in the list; another column or a row
// out of range gives null.
CMsgEdit* CGraphLayoutPropPage::GetYLabelEdit(int row, int column) const
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    const SRow& r = m_rows[static_cast<std::size_t>(row)];
    return column == 1 ? r.pPrimary : column == 2 ? r.pSecondary : nullptr;
}

CKyvMsgEdit* CGraphLayoutPropPage::GetYRangeEdit(int row, int column) const
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    const SRow& r = m_rows[static_cast<std::size_t>(row)];
    return column == 1 ? r.pMin.get() : column == 2 ? r.pMax.get() : nullptr;
}

CMsgButton* CGraphLayoutPropPage::GetYAutoBox(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].pAuto : nullptr;
}

CMsgButton* CGraphLayoutPropPage::GetYLogBox(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].pLog : nullptr;
}

// A non-null result proves three things at once: a graph window is set, the row lies within m_rows
// and a chart exists there. OnYAuto, OnYRangeChanged and OnYLog rely on this when they index
// m_rows and use m_pGraphWnd without further tests.
CGraphChart* CGraphLayoutPropPage::ChartOfRow(int row) const
{
    return m_pGraphWnd != nullptr && row >= 0 && row < GetRowCount() ? m_pGraphWnd->GetChartAt(row) : nullptr;
}

// Supplies both the numbers shown in a row and the starting range for OnZoom, so a pane without a
// shared range shows the same default that it zooms from.
NGraphPageRules::SRange CGraphLayoutPropPage::RowRange(CGraphChart& chart)
{
    // The chart shows no range of its own while its Y range is not shared.
    if (chart.IsSharedYDataRange() == 0)
        return NGraphPageRules::RangeOrDefault(std::nullopt);
    NGraphPageRules::SRange range;
    chart.GetSharedYDataRange(&range.fMin, &range.fMax);
    return range;
}

void CGraphLayoutPropPage::UpdateControls()
{
    m_bFilling = true;
    // The rows come first, since a new graph window can have another pane count and the later
    // updates run over m_rows.
    BuildRows();
    if (m_pGraphWnd != nullptr) {
        const CChartTitle* title = m_pGraphWnd->GetTitle();
        m_pTitle->setText(QString::fromStdWString(title != nullptr ? title->GetTitleText() : std::wstring()));
        m_pXLabel->setText(QString::fromStdWString(m_pGraphWnd->GetXLabelText()));
        if (QCheckBox* zoom = CheckBox(IDC_INTERACTIVE_ZOOM))
            zoom->setChecked(m_pGraphWnd->GetZoomEnable() != 0);
    }
    // Cleared before the calls below because UpdateXControls and UpdateYScaleRow set and clear the
    // flag themselves. It does not count nesting, so the first of them would end an outer span.
    m_bFilling = false;
    UpdateColours();
    UpdateXControls();
    UpdateYLabelList();
    UpdateYScaleList();
}

// Activation re-reads the two lists and the X label; the title, the colours and the X scale keep
// what was last put there.
BOOL CGraphLayoutPropPage::OnSetActive()
{
    CTracelPropPage::OnSetActive();
    UpdateYLabelList();
    UpdateYScaleList();
    if (m_pGraphWnd != nullptr)
        m_pXLabel->setText(QString::fromStdWString(m_pGraphWnd->GetXLabelText()));
    return TRUE;
}

void CGraphLayoutPropPage::UpdateColours()
{
    if (m_pGraphWnd == nullptr)
        return;
    COLORREF colour = 0;
    m_pGraphWnd->GetGridColor(colour);
    m_pGrid->SetColor(colour);
    m_pGraphWnd->GetAxisColor(colour);
    m_pAxis->SetColor(colour);
    m_pGraphWnd->GetBackColor(colour);
    m_pBack->SetColor(colour);
}

void CGraphLayoutPropPage::UpdateXControls()
{
    if (m_pGraphWnd == nullptr)
        return;
    m_bFilling = true;
    // Under autoscale the edits still show the current range but are disabled, so a range can be
    // typed only once Auto is off.
    const bool automatic = m_pGraphWnd->GetSharedXDataRangeAutoScale() != 0;
    if (QCheckBox* box = CheckBox(IDC_X_AUTO))
        box->setChecked(automatic);
    float min = 0.0F;
    float max = 1.0F;
    m_pGraphWnd->GetSharedXDataRange(&min, &max);
    std::wstring unit;
    // The first pane's X axis supplies the unit and the log mark for the whole graph, as the X
    // range is shared and OnXLog sets the charts alike. Without that axis the unit stays empty and
    // the log box unchecked.
    const CGraphChart* first = m_pGraphWnd->GetChartAt(0);
    const CChartAxis* xAxis = first != nullptr ? first->GetXAxis() : nullptr;
    // The label's unit, not its caption: the edits read a typed prefix against it.
    if (xAxis != nullptr && xAxis->GetLabel() != nullptr)
        xAxis->GetLabel()->GetUnitText(unit);
    for (auto [edit, value] : {std::pair{&m_xMin, min}, std::pair{&m_xMax, max}}) {
        edit->SetValue(value, unit.c_str());
        if (CEditWindow* window = edit->GetEditWindow())
            window->setEnabled(!automatic);
    }
    if (QCheckBox* box = CheckBox(IDC_X_LOG))
        box->setChecked(xAxis != nullptr && xAxis->GetLogarithmic() != 0);
    m_bFilling = false;
}

void CGraphLayoutPropPage::UpdateYLabelList()
{
    for (int r = 0; r < GetRowCount(); ++r) {
        SRow& row = m_rows[static_cast<std::size_t>(r)];
        // Both edits start disabled and are enabled again only if the row has a chart, so surplus
        // rows cannot be typed into.
        row.pPrimary->setEnabled(false);
        row.pSecondary->setEnabled(false);
        const CGraphChart* chart = ChartOfRow(r);
        if (chart == nullptr)
            continue;
        for (auto [edit, type] : {std::pair{row.pPrimary, 1}, std::pair{row.pSecondary, 2}}) {
            std::wstring text;
            if (const CChartYAxis* axis = chart->GetYAxis(type); axis != nullptr && axis->GetLabel() != nullptr)
                axis->GetLabel()->GetLabelText(&text);
            edit->setText(QString::fromStdWString(text));
            edit->setEnabled(true);
        }
    }
}

void CGraphLayoutPropPage::UpdateYScaleList()
{
    for (int r = 0; r < GetRowCount(); ++r)
        UpdateYScaleRow(r);
}

// Brings one row in line with its chart. Without a chart all four controls are disabled and their
// values left alone; with one, the range edits are enabled only while autoscale is off.
void CGraphLayoutPropPage::UpdateYScaleRow(int r)
{
    if (r < 0 || r >= GetRowCount())
        return;
    SRow& row = m_rows[static_cast<std::size_t>(r)];
    CGraphChart* chart = ChartOfRow(r);
    const bool exists = chart != nullptr;
    for (QWidget* control : {static_cast<QWidget*>(row.pAuto), static_cast<QWidget*>(row.pLog)})
        control->setEnabled(exists);
    if (!exists) {
        for (CKyvMsgEdit* edit : {row.pMin.get(), row.pMax.get()})
            if (CEditWindow* window = edit->GetEditWindow())
                window->setEnabled(false);
        return;
    }
    // While the flag is set OnPrivateMessage drops WM_Y_RANGE, so a message raised as the first
    // edit is filled cannot apply a new minimum together with an old maximum.
    m_bFilling = true;
    const bool automatic = chart->GetSharedYDataRangeAutoScale() != 0;
    row.pAuto->SetCheck(automatic ? 1 : 0, FALSE);
    row.pLog->SetCheck(chart->GetLogarthmic() != 0 ? 1 : 0, FALSE);
    std::wstring unit;
    // The primary axis supplies the unit for both range edits, whether or not the pane has a
    // secondary axis.
    if (const CChartYAxis* axis = chart->GetYAxis(1); axis != nullptr && axis->GetLabel() != nullptr)
        axis->GetLabel()->GetUnitText(unit);
    const NGraphPageRules::SRange range = RowRange(*chart);
    for (auto [edit, value] : {std::pair{row.pMin.get(), range.fMin}, std::pair{row.pMax.get(), range.fMax}}) {
        edit->SetValue(value, unit.c_str());
        if (CEditWindow* window = edit->GetEditWindow())
            window->setEnabled(!automatic);
    }
    m_bFilling = false;
}

// ---- title, labels, colours ----

void CGraphLayoutPropPage::OnTitleChanged()
{
    if (m_bFilling || m_pGraphWnd == nullptr)
        return;
    // The layout is recalculated before the redraw, so that the graph is drawn with positions that
    // fit the new text.
    m_pGraphWnd->SetTitleText(m_pTitle->text().toStdWString());
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnTitleFont()
{
    CChartTitle* title = m_pGraphWnd != nullptr ? m_pGraphWnd->GetTitle() : nullptr;
    if (title == nullptr)
        return;
    // The dialog opens with the title's current font, and leaving it with anything but IDOK
    // changes nothing.
    QFontDialog dialog(FontOfLogFont(title->GetTitleFont()), this);
    if (GetUserDialogs().DoModal(dialog) != IDOK)
        return;
    // The title announces codes 7 and 8 itself; the colour is set again for its 8.
    title->SetTitleFont(LogFontOfFont(dialog.currentFont()));
    title->SetTitleColor(title->GetTitleColor());
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnXLabelChanged()
{
    if (m_bFilling || m_pGraphWnd == nullptr)
        return;
    m_pGraphWnd->SetXLabelText(m_pXLabel->text().toStdWString());
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnXLabelFont()
{
    if (m_pGraphWnd == nullptr)
        return;
    QFontDialog dialog(FontOfLogFont(m_pGraphWnd->GetXLabelFont()), this);
    // The labels draw scalable faces only.
    dialog.setOptions(QFontDialog::ScalableFonts);
    if (GetUserDialogs().DoModal(dialog) != IDOK)
        return;
    m_pGraphWnd->SetXLabelFont(LogFontOfFont(dialog.currentFont()));
    m_pGraphWnd->SetXLabelColor(m_pGraphWnd->GetXLabelColor());
    // Called once the X label's font is stored and before the layout, so that the recalculation
    // already works with the updated Y labels.
    m_pGraphWnd->UpdateYLabelFont();
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnColourChosen()
{
    if (m_pGraphWnd == nullptr)
        return;
    // The message that leads here is not examined for its sender, so all three colours are
    // written; an untouched button hands back the colour it was last given. They are read before
    // the first setter runs, so nothing a setter triggers can alter a value still to be applied.
    const COLORREF grid = m_pGrid->GetColor();
    const COLORREF back = m_pBack->GetColor();
    const COLORREF axis = m_pAxis->GetColor();
    m_pGraphWnd->SetGridColor(&grid);
    m_pGraphWnd->Redraw();
    m_pGraphWnd->SetBackColor(&back);
    m_pGraphWnd->Redraw();
    m_pGraphWnd->SetAxisColor(&axis);
    m_pGraphWnd->Redraw();
}

// ---- X scale ----

bool CGraphLayoutPropPage::OnXRangeChanging(UINT id, float value)
{
    if (m_pGraphWnd == nullptr)
        return false;
    // The changed edit is not asked for its value: the notification carries the new one, and only
    // the other end is read from its edit. With the edits at 2 and 5, changing the minimum to 3
    // tests the pair 3 and 5. A refused pair leaves the graph alone, and OnNotify then answers 1.
    float min = id == IDC_X_MIN ? value : m_xMin.GetValue();
    float max = id == IDC_X_MAX ? value : m_xMax.GetValue();
    if (!NGraphPageRules::IsRangeAccepted(min, max))
        return false;
    m_pGraphWnd->SetSharedXDataRange(&min, &max);
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
    return true;
}

void CGraphLayoutPropPage::OnXAuto()
{
    if (m_pGraphWnd == nullptr)
        return;
    const QCheckBox* box = CheckBox(IDC_X_AUTO);
    // A missing check box counts as unchecked. The refresh below enables or disables the range
    // edits to match the new state.
    m_pGraphWnd->SetSharedXDataRangeAutoScale(box != nullptr && box->isChecked() ? 1 : 0);
    UpdateXControls();
}

void CGraphLayoutPropPage::OnXLog()
{
    if (m_pGraphWnd == nullptr)
        return;
    const QCheckBox* box = CheckBox(IDC_X_LOG);
    const BOOL logarithmic = box != nullptr && box->isChecked() ? 1 : 0;
    for (int i = 0; i < m_pGraphWnd->GetChartCount(); ++i)
        if (CChartAxis* axis = m_pGraphWnd->GetChartAt(i)->GetXAxis())
            axis->SetLogarithmic(logarithmic);
    // Autoscale is switched on because a fixed range from a linear axis may contain 0 or negative
    // values, which a logarithmic axis cannot show. UpdateXControls runs after it to pick up the
    // new state.
    m_pGraphWnd->SetSharedXDataRangeAutoScale(1);
    UpdateXControls();
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnZoom(bool zoomIn)
{
    if (m_pGraphWnd == nullptr)
        return;
    if (QCheckBox* box = CheckBox(IDC_X_AUTO))
        box->setChecked(false);
    float min = 0.0F;
    float max = 1.0F;
    m_pGraphWnd->GetSharedXDataRange(&min, &max);
    // The new range is worked out from the one in force before autoscale is switched off, and it
    // is set only after that switch.
    NGraphPageRules::SRange x = NGraphPageRules::ZoomRange(min, max, zoomIn, m_nZoomStep);
    m_pGraphWnd->SetSharedXDataRangeAutoScale(0);
    m_pGraphWnd->SetSharedXDataRange(&x.fMin, &x.fMax);
    for (int r = 0; r < GetRowCount(); ++r) {
        CGraphChart* chart = ChartOfRow(r);
        if (chart == nullptr || chart->GetVisible() == 0)
            continue;
        // Hidden panes were skipped above and keep their range. The old range is read before this
        // pane's autoscale goes off, so the zoom starts from what the pane showed.
        const NGraphPageRules::SRange before = RowRange(*chart);
        chart->SetSharedYDataRangeAutoScale(0);
        const NGraphPageRules::SRange y = NGraphPageRules::ZoomRange(before.fMin, before.fMax, zoomIn, m_nZoomStep);
        chart->SetYDrawRange(y.fMin, y.fMax);
        // The box is cleared first because OnYAuto takes its state from it; the call then switches
        // autoscale off on both Y axes and refreshes the row.
        m_rows[static_cast<std::size_t>(r)].pAuto->SetCheck(0, FALSE);
        OnYAuto(r);
    }
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
    UpdateXControls();
}

void CGraphLayoutPropPage::OnInteractiveZoom()
{
    if (m_pGraphWnd == nullptr)
        return;
    const QCheckBox* box = CheckBox(IDC_INTERACTIVE_ZOOM);
    m_pGraphWnd->SetZoomEnable(box != nullptr && box->isChecked() ? 1 : 0);
}

void CGraphLayoutPropPage::OnAutoScale()
{
    if (m_pGraphWnd == nullptr)
        return;
    if (QCheckBox* box = CheckBox(IDC_X_AUTO))
        box->setChecked(true);
    // Scaling comes before the two refreshes, since the controls are to show the ranges that
    // result from it.
    m_pGraphWnd->AutoScaleGraph(TRUE);
    UpdateXControls();
    UpdateYScaleList();
}

// ---- Y lists ----

void CGraphLayoutPropPage::OnYLabelChanged(int column, int row)
{
    // The list column doubles as the axis type, 1 for primary and 2 for secondary. A pane without
    // that axis or without a label on it ignores the text.
    CGraphChart* chart = ChartOfRow(row);
    CMsgEdit* edit = GetYLabelEdit(row, column);
    CChartYAxis* axis = chart != nullptr ? chart->GetYAxis(column) : nullptr;
    if (edit == nullptr || axis == nullptr || axis->GetLabel() == nullptr)
        return;
    CChartAxisLabel* label = axis->GetLabel();
    label->SetLabelText(edit->text().toStdWString());
    // Passes just the label's rectangle and does not recalculate the layout, unlike the handlers
    // for the title and the X label.
    m_pGraphWnd->UpdateDisplay(label, &label->GetLabelRect());
}

void CGraphLayoutPropPage::OnYRangeChanged(int r)
{
    CGraphChart* chart = ChartOfRow(r);
    if (chart == nullptr)
        return;
    SRow& row = m_rows[static_cast<std::size_t>(r)];
    const float min = row.pMin->GetValue();
    const float max = row.pMax->GetValue();
    if (!NGraphPageRules::IsRangeAccepted(min, max)) {
        // Puts the chart's own range back into the edits, so that a refused entry does not stay on
        // show.
        UpdateYScaleRow(r);
        return;
    }
    // Autoscale goes off first, so the typed limits are applied to a pane that no longer scales
    // itself.
    chart->SetSharedYDataRangeAutoScale(0);
    chart->SetYDrawRange(min, max);
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnYAuto(int r)
{
    CGraphChart* chart = ChartOfRow(r);
    if (chart == nullptr)
        return;
    // The state is read from the box, so a caller has to set the box first. It goes to the Y axes
    // that exist and to the chart before UpdateYScaleRow reads it back to enable or disable the
    // edits.
    const BOOL automatic = m_rows[static_cast<std::size_t>(r)].pAuto->GetCheck() != 0 ? 1 : 0;
    for (int type = 1; type <= 2; ++type)
        if (CChartYAxis* axis = chart->GetYAxis(type))
            axis->SetAutoScale(automatic);
    chart->SetSharedYDataRangeAutoScale(automatic);
    UpdateYScaleRow(r);
    m_pGraphWnd->Redraw();
}

void CGraphLayoutPropPage::OnYLog(int r)
{
    CGraphChart* chart = ChartOfRow(r);
    if (chart == nullptr)
        return;
    SRow& row = m_rows[static_cast<std::size_t>(r)];
    chart->SetLogarthmic(row.pLog->GetCheck() != 0 ? 1 : 0);
    // The pane scales itself to the new axis.
    row.pAuto->SetCheck(1, TRUE);
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
}

// ---- messages and notifications ----

LRESULT CGraphLayoutPropPage::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The row is not checked here; ChartOfRow turns one out of range into null, and the row
    // handlers then return. A result of 1 means the message was handled, 0 that it was not.
    const int column = static_cast<int>(wParam);
    const int row = static_cast<int>(lParam);
    switch (message) {
    case WM_Y_AUTO:
        OnYAuto(row);
        return 1;
    case WM_Y_LOG:
        OnYLog(row);
        return 1;
    case WM_Y_RANGE:
        if (!m_bFilling)
            OnYRangeChanged(row);
        return 1;
    case WM_Y_LABEL:
        OnYLabelChanged(column, row);
        return 1;
    case WM_REFRESH_X:
        UpdateXControls();
        return 1;
    case CPN_SELENDOK:
        OnColourChosen();
        return 1;
    default:
        return 0;
    }
}

intptr_t CGraphLayoutPropPage::OnNotify(const NMHDR& header, void* record)
{
    // Changes that arrive while UpdateXControls fills the edits are ignored; otherwise filling the
    // minimum would write it to the graph beside the old maximum. The answer is 0 for an ignored
    // or accepted change and 1 for a refused one.
    if (header.code != CKyvEditEx::NM_CHANGED_CODE || record == nullptr || m_bFilling)
        return 0;
    if (header.idFrom != IDC_X_MIN && header.idFrom != IDC_X_MAX)
        return 0;
    const auto* changed = static_cast<const CKyvEditEx::NM_CHANGED*>(record);
    return OnXRangeChanging(static_cast<UINT>(header.idFrom), changed->fValue) ? 0 : 1;
}

// Empty because the page's controls report through Qt signals, OnNotify and OnPrivateMessage.
void CGraphLayoutPropPage::OnCommand(UINT, UINT, CWnd*) {}

// ---- events ----

const EVENT_CONNECTION* CGraphLayoutPropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

// The entries and the connection are function statics, built on the first call and shared by the
// page objects, so the entries live as long as a connection made from them. The empty entry closes
// the table.
const EVENT_CONNECTION& CGraphLayoutPropPage::GetClassEventConnection()
{
    using namespace NDataModified;
    using Page = CGraphLayoutPropPage;
    const wchar_t* const modified = CMutationEvent::DOMDataModified;
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnGraphWndSet>(modified, 0, GraphWindowSet, GraphWindowSet),
        EventEntry<&Page::OnTitleTextEvent>(modified, 0, TitleText, TitleText),
        EventEntry<&Page::OnXLabelEvent>(modified, 0, AxisLabelText, AxisLabelText),
        EventEntry<&Page::OnPageControlsEvent>(modified, 0, GraphPageControls, GraphPageControls),
        EventEntry<&Page::OnXScaleEvent>(modified, 0, XScale, XScale),
        EventEntry<&Page::OnYRangeEvent>(modified, 0, YDataRange, YDataRange),
        EventEntry<&Page::OnAutoScaleEvent>(modified, 0, AutoScale, AutoScale),
        EventEntry<&Page::OnZoomEvent>(modified, 0, InteractiveZoom, CursorMode),
        EventEntry<&Page::OnZoomEvent>(modified, 0, ZoomPanSwitched, ZoomPanSwitched),
        EventEntry<&Page::OnColoursEvent>(modified, 0, GraphFrameSessionApplied, GraphFrameSessionApplied),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

// The event value is untyped and must be cast back to the very type it was stored as before
// dynamic_cast looks for the derived window. A null value or another kind of graph window leaves
// the page on its present one.
void CGraphLayoutPropPage::OnGraphWndSet(CMutationEvent& event)
{
    // The graph window travels as its CGraphWnd pointer.
    if (auto* graph = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue()))) {
        m_pGraphWnd = graph;
        UpdateControls();
    }
}

void CGraphLayoutPropPage::OnTitleTextEvent(CMutationEvent&)
{
    const CChartTitle* title = m_pGraphWnd != nullptr ? m_pGraphWnd->GetTitle() : nullptr;
    if (title == nullptr)
        return;
    // Keeps OnTitleChanged from sending the text back to the graph it has just come from.
    m_bFilling = true;
    m_pTitle->setText(QString::fromStdWString(title->GetTitleText()));
    m_bFilling = false;
}

void CGraphLayoutPropPage::OnXLabelEvent(CMutationEvent&)
{
    if (m_pGraphWnd == nullptr)
        return;
    m_bFilling = true;
    m_pXLabel->setText(QString::fromStdWString(m_pGraphWnd->GetXLabelText()));
    m_bFilling = false;
}

void CGraphLayoutPropPage::OnPageControlsEvent(CMutationEvent& event)
{
    UpdateYLabelList();
    UpdateYScaleList();
    // OnXLabelEvent does not look at its event, so this one can be passed on although it announces
    // another change.
    OnXLabelEvent(event);
}

void CGraphLayoutPropPage::OnXScaleEvent(CMutationEvent&)
{
    // Deferred: the X range is still being changed when this is raised.
    PostPrivateMessage(this, WM_REFRESH_X, 0, 0);
}

void CGraphLayoutPropPage::OnYRangeEvent(CMutationEvent& event)
{
    // For this change the previous value carries the graph window and the new value the chart.
    // Events from other graph windows are dropped.
    if (m_pGraphWnd == nullptr || static_cast<CGraphWnd*>(event.GetPreviousValue()) != m_pGraphWnd)
        return;
    const auto* chart = static_cast<CGraphChart*>(event.GetNewValue());
    // The row is found by comparing chart pointers, and a hidden chart's row is not refreshed.
    for (int r = 0; r < GetRowCount(); ++r)
        if (ChartOfRow(r) == chart && chart->GetVisible() != 0)
            UpdateYScaleRow(r);
}

void CGraphLayoutPropPage::OnAutoScaleEvent(CMutationEvent&)
{
    if (m_pGraphWnd == nullptr)
        return;
    // Setting the mark does not emit clicked, so OnXAuto does not run; the scaling is done by the
    // call that follows.
    if (QCheckBox* box = CheckBox(IDC_X_AUTO))
        box->setChecked(true);
    m_pGraphWnd->AutoScaleGraph(TRUE);
}

void CGraphLayoutPropPage::OnZoomEvent(CMutationEvent&)
{
    if (m_pGraphWnd == nullptr)
        return;
    // The mark is read from the graph and not from the event, so both zoom entries of the event
    // table can share this handler.
    if (QCheckBox* box = CheckBox(IDC_INTERACTIVE_ZOOM))
        box->setChecked(m_pGraphWnd->GetZoomEnable() != 0);
}

void CGraphLayoutPropPage::OnColoursEvent(CMutationEvent&)
{
    // An applied session can bring other colours, so the buttons are filled again from the graph.
    UpdateColours();
}
