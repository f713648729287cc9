/*
 * Edits the line format of several plots, one page of rows at a time. SetCommonXYLineFormat copies
 * the owner's records into m_aItems and OnInitDialog fills the controls; from then on
 * ReInitializeDlgCtrls moves the current page from the items to the rows and UpdateDlgInfo moves
 * it back. OK stores the page, the number and the window choices and, for graph kind 0, calls the
 * owner, which reads the result through GetCommonXYLineFormat. Graph kind and plots have to be set
 * before OnInitDialog, which enables and hides controls by them.
 */
#include "orvane/chart/XYLineFormatDlg.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/chart/DefCurveAttrib.h"
#include "orvane/chart/XYGraphDialogOwner.h"
#include "orvane/chart/XYPlotFormatDlg.h"
#include "orvane/controls/NumEditWindow.h"
#include "orvane/controls/OldNumEdits.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"

namespace xy_line_format {

using xy_dialog_pages::Place;

constexpr int kRowTop = 10;
constexpr int kRowHeight = 30;

// In the order of the processing values of each graph kind.
const wchar_t* const kKind0Names[] = {L"Raw data", L"Smoothed", L"First derivative", L"Second derivative",
                                      L"Normalised"};
// List positions are turned into processing values by index, so these names must keep the order of
// kProcOtherValues: "Average" at index 2 stands for value 16.
const wchar_t* const kOtherNames[] = {L"Forward", L"Backward", L"Average", L"Difference"};

QComboBox* MakeList(QWidget* parent, int id, std::span<const wchar_t* const> names, int x, int y)
{
    auto* list = new QComboBox(parent);
    for (const wchar_t* name : names)
        list->addItem(QString::fromWCharArray(name));
    Place(list, id, x, y, 140, 22);
    return list;
}

// The window choices c of the smoothing and derivative lists, shown as their 2c + 3 points.
QComboBox* MakeWindowList(QWidget* parent, int id, int x, int y)
{
    // The list index is itself the stored choice: c = 0 is 3 points and c = 15, the last, is 33,
    // so the window is odd throughout.
    auto* list = new QComboBox(parent);
    for (int c = 0; c < CXYLineFormatDlg::kWindowChoices; ++c)
        list->addItem(QString::fromStdWString(platform::Format(L"%d points", 2 * c + 3)));
    Place(list, id, x, y, 100, 22);
    return list;
}

// A stored choice outside the list leaves it without a selection, which OnOk takes as a sign to
// keep the stored value.
void SelectWindowChoice(QComboBox* list, int choice)
{
    list->setCurrentIndex(choice >= 0 && choice < list->count() ? choice : -1);
}

}  // namespace xy_line_format

CXYLineFormatDlg::CXYLineFormatDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Line Format"));
    setProperty("templateId", kTemplateId);
    BuildControls();
    InstallHelpKey(*this, EHelpFile::RealTime, HelpTopics());
}

// Defined here, where CIncrEdit is a complete type: the header just forward-declares it, and the
// unique_ptr m_pNumber needs the full type to delete it.
CXYLineFormatDlg::~CXYLineFormatDlg() = default;

std::vector<SHelpTopic> CXYLineFormatDlg::HelpTopics()
{
    std::vector<SHelpTopic> topics;
    for (int id : {kSmoothingId, kDerivativeId, kNumberId, kApplyDefaultsId, kModifyDefaultsId})
        topics.push_back({id, static_cast<DWORD>(id)});
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        for (int id : {kShownIds[row], kPlotButtonIds[row], kProcKind0Ids[row], kProcOtherIds[row]})
            topics.push_back({id, static_cast<DWORD>(id)});
    return topics;
}

void CXYLineFormatDlg::BuildControls()
{
    using xy_dialog_pages::Place;
    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        SRow& r = m_rows[row];
        const int y = xy_line_format::kRowTop + row * xy_line_format::kRowHeight;
        r.pShown = new QCheckBox(this);
        Place(r.pShown, kShownIds[row], 10, y, 22, 22);
        r.pPlot = new QPushButton(this);
        Place(r.pPlot, kPlotButtonIds[row], 35, y, 140, 22);
        r.pProcKind0 = xy_line_format::MakeList(this, kProcKind0Ids[row], xy_line_format::kKind0Names, 180, y);
        r.pProcOther = xy_line_format::MakeList(this, kProcOtherIds[row], xy_line_format::kOtherNames, 325, y);
        // The lambda keeps the row, not the plot: the plot behind the button depends on the page
        // and is looked up at click time.
        connect(r.pPlot, &QPushButton::clicked, this, [this, row] { OnCommonXylineformatCurveattrib(row); });
    }
    const int rowsHeight = SXYDialogPages::kRows * xy_line_format::kRowHeight;
    m_pScrollBar = xy_dialog_pages::MakePageScrollBar(this, kScrollBarId, 470, xy_line_format::kRowTop,
                                                      xy_line_format::kRowHeight, [this](UINT code) { OnVScroll(code, 0, m_pScrollBar); });

    const int y = xy_line_format::kRowTop + rowsHeight + 10;
    m_pSmoothing = xy_line_format::MakeWindowList(this, kSmoothingId, 10, y);
    m_pDerivative = xy_line_format::MakeWindowList(this, kDerivativeId, 115, y);
    m_pNumberLabel1 = new QLabel(QStringLiteral("Number"), this);
    Place(m_pNumberLabel1, kNumberLabel1Id, 225, y, 50, 22);
    m_pNumber = std::make_unique<CIncrEdit>();
    m_pNumber->Create(this, kNumberId);
    Place(m_pNumber->GetEditWindow(), kNumberId, 280, y, 60, 22);
    m_pNumberLabel2 = new QLabel(QStringLiteral("of"), this);
    Place(m_pNumberLabel2, kNumberLabel2Id, 345, y, 20, 22);
    m_pCountText = new QLabel(this);
    Place(m_pCountText, kCountTextId, 370, y, 50, 22);

    const int buttons = y + 35;
    m_pApplyDefaults = new QPushButton(QStringLiteral("Apply Defaults"), this);
    Place(m_pApplyDefaults, kApplyDefaultsId, 10, buttons, 110, 25);
    m_pModifyDefaults = new QPushButton(QStringLiteral("Modify Defaults..."), this);
    Place(m_pModifyDefaults, kModifyDefaultsId, 125, buttons, 120, 25);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    Place(m_pOk, IDOK, 310, buttons, 80, 25);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    Place(m_pCancel, IDCANCEL, 400, buttons, 80, 25);
    connect(m_pApplyDefaults, &QPushButton::clicked, this, [this] { OnCommonXylineformatApplydefaults(); });
    connect(m_pModifyDefaults, &QPushButton::clicked, this, [this] { OnCommonXylineformatModifydefaults(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(495, buttons + 35);
}

// Replaces the dialog's copy, so the owner's arrays need not outlive the call. A null pPlots or a
// count of zero or less leaves no plots. The rows are not refilled here; that is left to
// ReInitializeDlgCtrls.
void CXYLineFormatDlg::SetCommonXYLineFormat(const tagCommonXYLineFormat& format)
{
    m_nNumber = format.nNumber;
    m_aItems.clear();
    if (format.pPlots != nullptr) {
        for (int i = 0; i < format.nCount; ++i) {
            const tagXYPlotFormat& plot = format.pPlots[i];
            SItem item{plot.bShown, plot.GetName(), plot.nProcOther, plot.nProcKind0, {}, {}};
            // Both arrays of an item get the same length, with defaults where the owner gave none.
            // GetCommonXYLineFormat and the curve dialog bound both by the size of aCurveAttrib,
            // so this equality must hold.
            const auto lines = static_cast<size_t>(std::max(plot.nLineCount, 0));
            if (plot.pCurveAttrib != nullptr)
                item.aCurveAttrib.assign(plot.pCurveAttrib, plot.pCurveAttrib + lines);
            else
                item.aCurveAttrib.assign(lines, tagCurveAttrib{});
            if (plot.pLineValue != nullptr)
                item.aLineValue.assign(plot.pLineValue, plot.pLineValue + lines);
            else
                item.aLineValue.assign(lines, 0);
            m_aItems.push_back(std::move(item));
        }
    }
    // m_pages maps rows to indices into m_aItems, so it has to follow the new number of plots
    // before a row is looked up again.
    m_pages.Recompute(static_cast<int>(m_aItems.size()));
    if (m_bInitialized)
        UpdateScrollBar();
}

// On entry nCount is the room in the caller's array, on return the number filled: with room for 6
// and 4 plots in the dialog it becomes 4. If pPlots is null or the dialog has no plots, nCount
// keeps its value.
void CXYLineFormatDlg::GetCommonXYLineFormat(tagCommonXYLineFormat* format) const
{
    if (format == nullptr)
        return;
    format->nNumber = m_nNumber;
    if (format->pPlots == nullptr || m_aItems.empty())
        return;
    const int n = std::min(std::max(format->nCount, 0), static_cast<int>(m_aItems.size()));
    for (int i = 0; i < n; ++i) {
        tagXYPlotFormat& plot = format->pPlots[i];
        const SItem& item = m_aItems[static_cast<size_t>(i)];
        plot.bShown = item.bShown;
        // The value for the other kind of graph is left as the caller had it, because its list is
        // disabled and was not edited here.
        if (m_nGraphKind == 0)
            plot.nProcKind0 = item.nProcKind0;
        else
            plot.nProcOther = item.nProcOther;
        if (plot.pCurveAttrib == nullptr || plot.pLineValue == nullptr)
            continue;
        const auto lines = std::min(static_cast<size_t>(std::max(plot.nLineCount, 0)), item.aCurveAttrib.size());
        std::copy_n(item.aCurveAttrib.begin(), lines, plot.pCurveAttrib);
        std::copy_n(item.aLineValue.begin(), lines, plot.pLineValue);
    }
    format->nCount = n;
}

std::span<const int> CXYLineFormatDlg::ProcValues() const
{
    if (m_nGraphKind == 0)
        return kProcKind0Values;
    return kProcOtherValues;
}

int CXYLineFormatDlg::ConvertIndexToDataProcValue(int index) const
{
    const std::span<const int> values = ProcValues();
    return index >= 0 && index < static_cast<int>(values.size()) ? values[static_cast<size_t>(index)] : 0;
}

// The scan runs on after a match, so the highest table position wins. For graph kind 0 the value
// 12 holds bits 4 and 8, matches at 0 and then at 1, and gives 1. Reading the row back stores the
// single value of the chosen entry, here 8.
int CXYLineFormatDlg::ConvertDataProcValueToIndex(int value) const
{
    const std::span<const int> values = ProcValues();
    int index = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if ((value & values[i]) != 0)
            index = static_cast<int>(i);
    return index;
}

void CXYLineFormatDlg::OnInitDialog()
{
    InitializeKyvEditCtrl(*m_pNumber, kNumberMin, kNumberMax, 0, 1);
    m_bInitialized = true;
    ReInitializeDlgCtrls();
    // The other kind's list is disabled here as well, because ReInitializeDlgCtrls returns before
    // touching the rows when there are no plots.
    for (const SRow& r : m_rows) {
        QComboBox* other = m_nGraphKind == 0 ? r.pProcOther : r.pProcKind0;
        other->setEnabled(false);
    }
    UpdateScrollBar();

    tagSProcessData data{};
    fotrix::CImageProcessPreference::GetProcessData(data);
    xy_line_format::SelectWindowChoice(m_pSmoothing, fotrix::processdata::GetInt(data, fotrix::processdata::kSmoothingWindowChoice));
    xy_line_format::SelectWindowChoice(m_pDerivative,
                                       fotrix::processdata::GetInt(data, fotrix::processdata::kDerivativeWindowChoice));
    m_pSmoothing->setEnabled(m_nGraphKind == 0);
    m_pDerivative->setEnabled(m_nGraphKind == 0);

    m_pCountText->setText(m_nOwnerCount != 0 ? QString::fromStdWString(platform::Format(L"%d", m_nOwnerCount)) : QString());
    // Even while hidden, the number box is filled by ReInitializeDlgCtrls, because UpdateDlgInfo
    // checks its text for every graph kind.
    const bool hideNumber = m_nGraphKind == 0 || m_nGraphKind == 1 || m_nGraphKind == 4;
    for (QWidget* control : {static_cast<QWidget*>(m_pNumberLabel1), static_cast<QWidget*>(m_pNumber->GetEditWindow()),
                             static_cast<QWidget*>(m_pNumberLabel2), static_cast<QWidget*>(m_pCountText)})
        control->setVisible(!hideNumber);
}

void CXYLineFormatDlg::UpdateScrollBar()
{
    xy_dialog_pages::SetUpScrollBar(*m_pScrollBar, m_pages, true);
}

int CXYLineFormatDlg::ReInitializeDlgCtrls()
{
    if (m_aItems.empty())
        return 0;
    // Everything is disabled first and then enabled per row that has a plot, so spare rows on a
    // short last page stay grey, as do the other kind's list and, outside graph kind 0, the shown
    // box.
    for (SRow& r : m_rows)
        for (QWidget* control : {static_cast<QWidget*>(r.pShown), static_cast<QWidget*>(r.pPlot),
                                 static_cast<QWidget*>(r.pProcKind0), static_cast<QWidget*>(r.pProcOther)})
            control->setEnabled(false);
    m_pages.ForEachRowItem([&](int row, int item) {
        const SItem& plot = m_aItems[static_cast<size_t>(item)];
        SRow& r = m_rows[row];
        r.pPlot->setText(QString::fromStdWString(plot.strName));
        r.pPlot->setEnabled(true);
        if (m_nGraphKind == 0) {
            r.pProcKind0->setCurrentIndex(ConvertDataProcValueToIndex(plot.nProcKind0));
            r.pProcKind0->setEnabled(true);
            r.pShown->setCheckState(plot.bShown ? Qt::Checked : Qt::Unchecked);
            // The first plot of a page is always shown.
            r.pShown->setEnabled(row != 0);
        } else {
            r.pProcOther->setCurrentIndex(ConvertDataProcValueToIndex(plot.nProcOther));
            r.pProcOther->setEnabled(true);
        }
    });
    xy_dialog_pages::SetScrollPos(*m_pScrollBar, m_pages);
    m_pNumber->SetValue(m_nNumber, L"");
    return 1;
}

// Acts as a gate as well as a store: on 0 OnOk stops, and TurnPage is told that the page could not
// be stored. The number box must start with a number, but its value is not taken over until OnOk.
int CXYLineFormatDlg::UpdateDlgInfo()
{
    if (m_aItems.empty() || !m_bInitialized)
        return 0;
    const CEditWindow* number = m_pNumber->GetEditWindow();
    if (number == nullptr || !xy_dialog_pages::HasLeadingNumber(number->text().toStdWString()))
        return 0;
    m_pages.ForEachRowItem([&](int row, int item) {
        SItem& plot = m_aItems[static_cast<size_t>(item)];
        const SRow& r = m_rows[row];
        // Only graph kind 0 offers the shown flag.
        if (m_nGraphKind == 0) {
            plot.bShown = r.pShown->checkState() == Qt::Checked ? TRUE : FALSE;
            plot.nProcKind0 = ConvertIndexToDataProcValue(r.pProcKind0->currentIndex());
        } else
            plot.nProcOther = ConvertIndexToDataProcValue(r.pProcOther->currentIndex());
    });
    return 1;
}

void CXYLineFormatDlg::ShowPlotFormatCtrls(BOOL show)
{
    for (SRow& r : m_rows)
        for (QWidget* control : {static_cast<QWidget*>(r.pShown), static_cast<QWidget*>(r.pPlot),
                                 static_cast<QWidget*>(r.pProcKind0), static_cast<QWidget*>(r.pProcOther)})
            control->setVisible(show != FALSE);
}

void CXYLineFormatDlg::OnCommonXylineformatCurveattrib(int row)
{
    const int item = m_pages.RowItem(row);
    if (item < 0)
        return;
    SItem& plot = m_aItems[static_cast<size_t>(item)];
    CXYPlotFormatDlg dialog(this);
    // SetLineCount sizes the dialog's arrays and has to come first: SetXYPlotFormat copies no more
    // lines than that, and the copy of the line values below has no bound of its own.
    dialog.SetLineCount(static_cast<int>(plot.aCurveAttrib.size()));
    dialog.SetXYPlotFormat(plot.aCurveAttrib);
    std::copy(plot.aLineValue.begin(), plot.aLineValue.end(), dialog.m_aLineValue.begin());
    dialog.m_nGraphKind = m_nGraphKind;
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog pads its attributes to a multiple of four, 8 for 5 lines, so the copy back is
    // limited to the plot's own lines.
    const size_t lines = plot.aCurveAttrib.size();
    std::copy_n(dialog.m_aCurveAttrib.begin(), std::min(lines, dialog.m_aCurveAttrib.size()), plot.aCurveAttrib.begin());
    std::copy_n(dialog.m_aLineValue.begin(), std::min(lines, dialog.m_aLineValue.size()), plot.aLineValue.begin());
}

// One counter runs on through the plots, so a plot starts where the one before it ended. With
// three lines each, plot 0 gets defaults 0 to 2, plot 1 gets 3 to 5, and plot 6 gets 18, 19 and,
// wrapped at 20, 0 again. This changes the dialog's copies, not the owner's arrays.
void CXYLineFormatDlg::OnCommonXylineformatApplydefaults()
{
    const tagCurveAttribList& defaults = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    size_t c = 0;
    for (SItem& plot : m_aItems)
        for (tagCurveAttrib& line : plot.aCurveAttrib)
            line = defaults.sCurveAttrib[c++ % tagCurveAttribList::kCount];
    ReInitializeDlgCtrls();
}

// The local reference leads to the library-wide list, so OK changes that at once. Plots keep their
// attributes until Apply Defaults is pressed.
void CXYLineFormatDlg::OnCommonXylineformatModifydefaults()
{
    tagCurveAttribList& defaults = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    CDefCurveAttrib dialog(this);
    dialog.SetLineCount(tagCurveAttribList::kCount);
    std::copy(std::begin(defaults.sCurveAttrib), std::end(defaults.sCurveAttrib), dialog.GetCurveAttrib().begin());
    if (dialog.DoModal() != IDOK)
        return;
    std::copy(dialog.GetCurveAttrib().begin(), dialog.GetCurveAttrib().end(), std::begin(defaults.sCurveAttrib));
}

void CXYLineFormatDlg::OnOk()
{
    // With no plots UpdateDlgInfo returns 0 and nothing below happens, storing the window choices
    // included.
    if (!UpdateDlgInfo())
        return;
    // Cut to a whole number, then held to 1..32 while still a double, since converting a double
    // outside the int range is undefined: 32.9 gives 32, 0.5 gives 0 and then 1, 40 gives 32.
    const double number = std::trunc(m_pNumber->GetValue());
    m_nNumber = static_cast<int>(std::clamp(number, double(kNumberMin), double(kNumberMax)));

    // The preferences are read, changed and written back as a whole, which keeps the settings not
    // shown here. A list without a selection, index -1, leaves its stored choice.
    tagSProcessData data{};
    fotrix::CImageProcessPreference::GetProcessData(data);
    if (m_pSmoothing->currentIndex() >= 0)
        fotrix::processdata::SetInt(data, fotrix::processdata::kSmoothingWindowChoice, m_pSmoothing->currentIndex());
    if (m_pDerivative->currentIndex() >= 0)
        fotrix::processdata::SetInt(data, fotrix::processdata::kDerivativeWindowChoice, m_pDerivative->currentIndex());
    fotrix::CImageProcessPreference::SetProcessData(data);

    // Called last, so the number, the plots and the preferences are complete when the owner reads
    // them back.
    if (m_pOwner != nullptr && m_nGraphKind == 0)
        m_pOwner->ApplyXYFormatLineSettings();
}

void CXYLineFormatDlg::OnVScroll(UINT code, UINT, QScrollBar* bar)
{
    if (bar != m_pScrollBar)
        return;
    // UpdateDlgInfo stores the rows and reports whether that worked; ReInitializeDlgCtrls shows
    // the items of the page.
    xy_dialog_pages::TurnPage(
        m_pages, *m_pScrollBar, code, [this] { return UpdateDlgInfo() != 0; }, [this] { ReInitializeDlgCtrls(); });
}

BOOL CXYLineFormatDlg::OnHelpInfo(int contextType, int controlId)
{
    return OnHelpRequest(this, EHelpFile::RealTime, contextType, controlId, HelpTopics());
}

// The span looks into the dialog's own vector and dangles after the next SetCommonXYLineFormat,
// which rebuilds the items. An index outside the plots gives an empty span.
std::span<const tagCurveAttrib> CXYLineFormatDlg::GetLineAttributes(int plot) const
{
    if (plot < 0 || plot >= static_cast<int>(m_aItems.size()))
        return {};
    return m_aItems[static_cast<size_t>(plot)].aCurveAttrib;
}

std::span<const int> CXYLineFormatDlg::GetLineValues(int plot) const
{
    if (plot < 0 || plot >= static_cast<int>(m_aItems.size()))
        return {};
    return m_aItems[static_cast<size_t>(plot)].aLineValue;
}
