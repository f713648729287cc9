/*
 * Turns a format number, the file type the user chooses and a few check boxes into one export call
 * on the graph window. The kFormats table links format, extension and filter, and the static
 * functions read it. m_nFormat and m_nPaneChoice hold the current choices, and UpdateDlgCtrls sets
 * the controls from them. The constructor builds the panel and proposes a name, OnInitDialog fills
 * the checks, and OnFileNameOK settles the extension. After OK, StoreAndExport stores the output
 * settings and then writes the export.
 */
#include "orvane/pagegraph/GraphExportChartDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>

#include "orvane/chart/ChartAxis.h"
#include "orvane/chart/GraphChart.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "platform/Files.h"
#include "qmvfileformat/LoadString.h"

namespace orvane_graph_export {

struct SFormat {
    int nFormat;
    const wchar_t* szExtension;
    int nFilter;        // the filter the format shows
    bool bChosenByFilter;   // the format that filter chooses
};

// Grey EPS shares the EPS filter, which chooses colour EPS.
constexpr SFormat kFormats[] = {
    {1, L".raw", 1, true}, {2, L".pcx", 2, true}, {3, L".eps", 3, false}, {4, L".eps", 3, true}, {5, L".bmp", 4, true},
    {6, L".tif", 5, true}, {7, L".png", 6, true}, {8, L".jpg", 7, true}, {10, L".txt", 8, true},
};

// Searches by value because a format number is no table index: 9 is missing, and 10 stands in the
// ninth place.
const SFormat* Find(int format)
{
    for (const SFormat& entry : kFormats)
        if (entry.nFormat == format)
            return &entry;
    return nullptr;
}

template <class T>
T* Add(QGridLayout& grid, int id, int row, int column, T* control)
{
    SetControlId(control, id);
    grid.addWidget(control, row, column);
    return control;
}

}  // namespace orvane_graph_export

using namespace orvane_graph_export;

const wchar_t* const CGraphExportChartDialog::kFilter =
    L"RAW Files (*.raw)|*.raw|PCX Files (*.pcx)|*.pcx|Color EPS Files (*.eps)|*.eps|Bitmap Files (*.bmp)|*.bmp|"
    L"TIFF Files (*.tif)|*.tif|PNG Files (*.png)|*.png|JPEG Files (*.jpg)|*.jpg|ASCII Files (*.txt)|*.txt|"
    L"All Files (*.*)|*.*||";
const wchar_t* const CGraphExportChartDialog::kDefaultName = L"Generated Graph";

std::wstring CGraphExportChartDialog::GetFormatExtension(int format)
{
    const SFormat* entry = Find(format);
    return entry != nullptr ? entry->szExtension : L"";
}

int CGraphExportChartDialog::GetFilterIndex(int format)
{
    const SFormat* entry = Find(format);
    return entry != nullptr ? entry->nFilter : kNoFilter;
}

// Formats 3 and 4 both show filter 3, so the flag decides: index 3 gives format 4. Index 9, all
// files, matches no row and leaves the current format.
int CGraphExportChartDialog::GetFormatFromFilter(int filterIndex, int current)
{
    for (const SFormat& entry : kFormats)
        if (entry.nFilter == filterIndex && entry.bChosenByFilter)
            return entry.nFormat;
    return current;
}

int CGraphExportChartDialog::ValidFormat(int format)
{
    return Find(format) != nullptr ? format : 0;
}

std::wstring CGraphExportChartDialog::ReplaceExtension(const std::wstring& name, const std::wstring& extension)
{
    // The last dot counts only behind the last slash: "runs.1/curve" has no extension and becomes
    // "runs.1/curve.png", while "curve.old.txt" becomes "curve.old.png".
    const size_t slash = name.find_last_of(L"/\\");
    const size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + extension;
}

// The order matters: the folder goes first, so the dot search sees the file name alone, and the
// extension is added last, after the name has been filtered. A file "tip.3.wz4" in some folder
// gives "tip.3.png" for format 7; ".wz4" leaves nothing and gives "Image.png".
std::wstring CGraphExportChartDialog::DefaultFileName(const std::wstring& fileName, const std::wstring& caption, int format)
{
    std::wstring name = !fileName.empty() ? fileName : !caption.empty() ? caption : std::wstring(kDefaultName);
    if (const size_t slash = name.find_last_of(L"/\\"); slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.erase(dot);
    // A caption may hold anything; only what a file name can hold is proposed.
    std::erase_if(name, [](wchar_t c) { return !platform::IsValidFileNameChar(c); });
    if (name.empty())
        name = L"Image";
    return name + GetFormatExtension(format);
}

// A format outside the table is kept as 0, which has no extension. The dialog still opens with it,
// and OnFileNameOK refuses it until the user picks a file type that the table knows.
CGraphExportChartDialog::CGraphExportChartDialog(CKyvGraphWnd* graph, int format, QWidget* parent)
    : CKyvFileDialog(FALSE, GetFormatExtension(ValidFormat(format)), L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter,
                     parent, kExportTemplate),
      m_pGraphWnd(graph), m_nFormat(ValidFormat(format))
{
    BuildChartPanel();
    const std::wstring fileName = m_pGraphWnd != nullptr ? m_pGraphWnd->GetFileName() : std::wstring();
    selectFile(QString::fromStdWString(DefaultFileName(fileName, FrameCaption(), m_nFormat)));
    const QStringList filters = nameFilters();
    // A format outside the table has no filter of its own: all files are shown.
    const int filter = GetFilterIndex(m_nFormat);
    // Filter indexes start at 1 and the list at 0: format 7 has filter 6 and selects entry 5, PNG.
    // Format 0 gives kNoFilter, 11, which is beyond the nine filters, so the last entry is
    // selected.
    if (!filters.isEmpty())
        selectNameFilter(filters[filter >= 1 && filter <= filters.size() ? filter - 1 : filters.size() - 1]);
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& name) {
        const int index = static_cast<int>(nameFilters().indexOf(name));
        if (index >= 0) {
            OnFileTypeChange(index + 1);
            return;
        }
        // A name that nameFilters() does not hold is compared with the first texts of m_filters;
        // without a match there either, nothing changes.
        for (size_t i = 0; i < m_filters.size(); ++i)
            if (name == QString::fromStdWString(m_filters[i].first))
                OnFileTypeChange(static_cast<int>(i) + 1);
    });
}

void CGraphExportChartDialog::BuildChartPanel()
{
    m_pChartPanel = new QWidget(this);
    auto* grid = new QGridLayout(m_pChartPanel);
    auto* selected = Add(*grid, kSelectedPaneRadio, 0, 0, new QRadioButton(QStringLiteral("Selected pane"), m_pChartPanel));
    auto* all = Add(*grid, kAllPanesRadio, 0, 1, new QRadioButton(QStringLiteral("All panes"), m_pChartPanel));
    auto* primary = Add(*grid, kPrimaryAxisCheck, 1, 0, new QCheckBox(QStringLiteral("Primary axis"), m_pChartPanel));
    auto* secondary = Add(*grid, kSecondaryAxisCheck, 1, 1, new QCheckBox(QStringLiteral("Secondary axis"), m_pChartPanel));
    Add(*grid, kPageValuesCheck, 2, 0, new QCheckBox(QStringLiteral("Page values"), m_pChartPanel));
    auto* line = new QFrame(m_pChartPanel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    SetControlId(line, kBottomLine);
    // In the layout across both columns, so it always spans the dialog's width.
    grid->addWidget(line, 3, 0, 1, 2);
    // The handlers hang on clicked, which setChecked does not emit, so UpdateDlgCtrls and
    // OnAxisCheck can set the controls without starting these handlers again.
    connect(selected, &QRadioButton::clicked, this, [this] {
        m_nPaneChoice = 1;
        UpdateDlgCtrls();
    });
    connect(all, &QRadioButton::clicked, this, [this] {
        m_nPaneChoice = 0;
        UpdateDlgCtrls();
    });
    connect(primary, &QCheckBox::clicked, this, [this] { OnAxisCheck(kPrimaryAxisCheck); });
    connect(secondary, &QCheckBox::clicked, this, [this] { OnAxisCheck(kSecondaryAxisCheck); });
    AttachPanel(*m_pChartPanel, [](int, int) {});
}

// Asks GetControl first and then searches the chart panel by the controlId property. The search
// uses m_pChartPanel, so BuildChartPanel must have run before an id of that panel is looked up.
QWidget* CGraphExportChartDialog::GetDlgItem(int id) const
{
    if (QWidget* control = GetControl(id))
        return control;
    for (QWidget* child : m_pChartPanel->findChildren<QWidget*>())
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}

QLineEdit* CGraphExportChartDialog::GetFileNameEdit() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

std::wstring CGraphExportChartDialog::FrameCaption() const
{
    if (m_pGraphWnd == nullptr)
        return {};
    // The nearest MDI frame above the graph window wins. Without one the top window's title
    // serves, unless the graph window is itself the top; the caption is then empty and
    // DefaultFileName falls back on its fixed name.
    for (const QWidget* above = m_pGraphWnd->parentWidget(); above != nullptr; above = above->parentWidget())
        if (const auto* frame = qobject_cast<const QMdiSubWindow*>(above))
            return frame->windowTitle().toStdWString();
    const QWidget* top = m_pGraphWnd->window();
    return top != nullptr && top != m_pGraphWnd ? top->windowTitle().toStdWString() : std::wstring();
}

int CGraphExportChartDialog::SelectedPane() const
{
    return m_pGraphWnd != nullptr ? m_pGraphWnd->GetSelectedChartIndex() : -1;
}

bool CGraphExportChartDialog::ChartHasAxis(int pane, int axis) const
{
    // SelectedPane gives -1 for a null graph window, so with its result the test on pane also
    // keeps a null m_pGraphWnd from being used.
    const CGraphChart* chart = pane >= 0 ? m_pGraphWnd->GetChartAt(pane) : nullptr;
    return chart != nullptr && chart->GetYAxis(axis) != nullptr;
}

BOOL CGraphExportChartDialog::OnInitDialog()
{
    CKyvFileDialog::OnInitDialog();
    const int pane = SelectedPane();
    // The axis checks start from what the selected chart has; without a selected chart the members
    // keep their defaults. A chart with neither Y axis still gets the primary check, so the rule
    // of OnAxisCheck, at least one checked, holds from the start.
    if (pane >= 0) {
        m_bPrimary = ChartHasAxis(pane, CChartAxis::AXIS_LEFT_Y) ? TRUE : FALSE;
        m_bSecondary = ChartHasAxis(pane, CChartAxis::AXIS_RIGHT_Y) ? TRUE : FALSE;
        if (m_bPrimary == FALSE && m_bSecondary == FALSE)
            m_bPrimary = TRUE;
    }
    static_cast<QCheckBox*>(GetDlgItem(kPrimaryAxisCheck))->setChecked(m_bPrimary != FALSE);
    static_cast<QCheckBox*>(GetDlgItem(kSecondaryAxisCheck))->setChecked(m_bSecondary != FALSE);
    static_cast<QCheckBox*>(GetDlgItem(kPageValuesCheck))->setChecked(m_bPageValues != FALSE);
    UpdateDlgCtrls();
    return TRUE;
}

void CGraphExportChartDialog::UpdateDlgCtrls()
{
    const int pane = SelectedPane();
    auto* selected = static_cast<QRadioButton*>(GetDlgItem(kSelectedPaneRadio));
    auto* all = static_cast<QRadioButton*>(GetDlgItem(kAllPanesRadio));
    // A choice of -1 becomes the selected pane, while a 0 or 1 set earlier is kept. Without a
    // selected chart the choice is forced to all panes, even if it was 1 before.
    if (pane >= 0) {
        selected->setEnabled(true);
        if (m_nPaneChoice == -1)
            m_nPaneChoice = 1;
    } else {
        selected->setEnabled(false);
        m_nPaneChoice = 0;
    }
    // The two buttons share a parent and exclude each other, so checking one clears the other.
    selected->setChecked(m_nPaneChoice == 1);
    all->setChecked(m_nPaneChoice == 0);

    const bool ascii = m_nFormat == kAsciiFormat;
    // The picture export receives no axis choice, so the axis checks are enabled only for the
    // ASCII listing of one pane. The secondary check also needs a right Y axis in the selected
    // chart.
    const bool axes = ascii && m_nPaneChoice == 1;
    GetDlgItem(kPrimaryAxisCheck)->setEnabled(axes);
    GetDlgItem(kSecondaryAxisCheck)->setEnabled(axes && ChartHasAxis(pane, CChartAxis::AXIS_RIGHT_Y));
    // The first three ids are not created by BuildChartPanel and may have no control, hence the
    // null test.
    for (const int id : {kDelimiterCombo, kDataOnlyCheck, kColumnHeaderCheck, kPageValuesCheck})
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(ascii);
}

// Clearing the last checked box checks it again at once, so the listing is never asked for without
// an axis. The members are read only after that correction.
void CGraphExportChartDialog::OnAxisCheck(int id)
{
    auto* clicked = static_cast<QCheckBox*>(GetDlgItem(id));
    auto* other = static_cast<QCheckBox*>(GetDlgItem(id == kPrimaryAxisCheck ? kSecondaryAxisCheck : kPrimaryAxisCheck));
    if (!clicked->isChecked() && !other->isChecked())
        clicked->setChecked(true);
    ReadChartControls();
}

void CGraphExportChartDialog::ReadChartControls()
{
    m_bPrimary = static_cast<QCheckBox*>(GetDlgItem(kPrimaryAxisCheck))->isChecked() ? TRUE : FALSE;
    m_bSecondary = static_cast<QCheckBox*>(GetDlgItem(kSecondaryAxisCheck))->isChecked() ? TRUE : FALSE;
    m_bPageValues = static_cast<QCheckBox*>(GetDlgItem(kPageValuesCheck))->isChecked() ? TRUE : FALSE;
}

void CGraphExportChartDialog::OnFileTypeChange(int filterIndex)
{
    // The base class is told first, even when the format then stays the same, as it does for the
    // all-files filter.
    OnTypeChange(filterIndex);
    const int format = GetFormatFromFilter(filterIndex, m_nFormat);
    if (format == m_nFormat)
        return;
    m_nFormat = format;
    UpdateDlgCtrls();
    // Keeps the shown name in step with the format: choosing TIFF turns "curve.png" into
    // "curve.tif". An empty name stays empty instead of becoming a bare extension.
    if (QLineEdit* edit = GetFileNameEdit(); edit != nullptr && !edit->text().isEmpty())
        edit->setText(QString::fromStdWString(ReplaceExtension(edit->text().toStdWString(), GetFormatExtension(m_nFormat))));
}

bool CGraphExportChartDialog::OnFileNameOK()
{
    // Format 0 can only come from the constructor, since a filter outside the table leaves the
    // format as it is. Returning false keeps the dialog open for another choice.
    if (ValidFormat(m_nFormat) == 0) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NO_EXPORT_TYPE).GetResourceString(), L"Lumo", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The name asked about before replacing a file is the one written.
    const std::wstring path = GetPathName();
    if (!path.empty())
        selectFile(QString::fromStdWString(ReplaceExtension(path, GetFormatExtension(m_nFormat))));
    return CKyvFileDialog::OnFileNameOK();
}

void CGraphExportChartDialog::SetOutputParams()
{
    // A combo without a selection reports -1, which is stored as 0. Where the combo or a check box
    // does not exist, its member keeps the earlier value. The base class's SetOutputParams comes
    // last, when the members are up to date.
    m_nSeparator = m_pSeparator != nullptr ? std::max(m_pSeparator->currentIndex(), 0) : m_nSeparator;
    if (auto* dataOnly = qobject_cast<QCheckBox*>(GetDlgItem(kDataOnlyCheck)))
        m_bHeaderSuppression = dataOnly->isChecked() ? 1 : 0;
    if (auto* header = qobject_cast<QCheckBox*>(GetDlgItem(kColumnHeaderCheck)))
        m_bColumnHeading = header->isChecked() ? 1 : 0;
    CKyvFileDialog::SetOutputParams();
}

int CGraphExportChartDialog::ExportImageToFormat()
{
    if (m_pGraphWnd == nullptr)
        return 0;
    if (ValidFormat(m_nFormat) == 0) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NO_EXPORT_TYPE).GetResourceString(), L"Lumo", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The page values check has no click handler, so its final state has to be picked up here.
    ReadChartControls();
    // The same rule as in OnFileNameOK; a name that already has the right extension comes through
    // unchanged.
    const std::wstring path = ReplaceExtension(GetPathName(), GetFormatExtension(m_nFormat));
    const int pane = SelectedPane();
    // Anything but choice 1 with a chart selected means all panes; the picture export gets that as
    // -1.
    const bool allPanes = m_nPaneChoice != 1 || pane < 0;
    if (m_nFormat == kAsciiFormat)
        return m_pGraphWnd->ExportToAscii(path, allPanes ? TRUE : FALSE, m_bPrimary, m_bSecondary, m_bPageValues);
    return m_pGraphWnd->ExportImageToFormat(path, m_nFormat, allPanes ? -1 : pane);
}

int CGraphExportChartDialog::StoreAndExport()
{
    SetOutputParams();
    return ExportImageToFormat();
}

int RunGraphExportChartDialog(CKyvGraphWnd& graph, int format)
{
    CGraphExportChartDialog dialog(&graph, format, &graph);
    if (dialog.DoModal() != IDOK)
        return 0;
    // Back to the normal cursor however the export ends.
    struct SWaitCursor {
        SWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~SWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
        SWaitCursor(const SWaitCursor&) = delete;
        SWaitCursor& operator=(const SWaitCursor&) = delete;
    } wait;
    // The result is computed first, then the cursor is restored, and the dialog is destroyed last,
    // because wait was declared after it.
    return dialog.StoreAndExport();
}
