/*
 * Runs a save dialog for images whose panel follows the chosen file type. The dialog's filter
 * signal is turned into a 1-based filter index, which OnFileTypeChange stores, passes to the base
 * class and uses to swap the extension of the typed name. ApplyControlStates then enables or greys
 * the panel's controls from that index and the user-size radio button, by the rules in
 * ControlStates. The stored index must be set before the controls are refreshed, since the refresh
 * reads it from the member.
 */
#include "orvane/image/ImageExportFileDialog.h"

#include "orvane/controls/ControlCodes.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace orvane_image_export_file_dialog {

constexpr int kUserSizeRadio = 9725;
constexpr int kPageSizeRadio = 9726;
constexpr int kUserSizeFields[] = {9728, 9729};
constexpr int kListingControls[] = {7490, 7491, 7492};
constexpr int kHiddenControls[] = {9727, 9735, 9736};
constexpr int kOverlayCheck = 9732;

}  // namespace orvane_image_export_file_dialog

CImageExportFileDialog::SControlStates CImageExportFileDialog::ControlStates(int filterIndex, bool userSizeChecked)
{
    SControlStates states;
    // Index 7 enables the listing controls alone and index 1 none of the three groups. Another
    // index, such as 3, enables the size choice, and the size fields too if userSizeChecked is
    // true.
    const bool sized = filterIndex != kRawFilter && filterIndex != kAsciiFilter;
    states.bSizeChoice = sized;
    states.bUserSize = sized && userSizeChecked;
    states.bListing = filterIndex == kAsciiFilter;
    return states;
}

std::wstring CImageExportFileDialog::ReplaceExtension(const std::wstring& name, const std::wstring& pattern)
{
    // The last dot counts, so in a list such as "*.jpg;*.jpeg" the extension taken is ".jpeg". A
    // pattern without a dot leaves the name as it is.
    const size_t patternDot = pattern.rfind(L'.');
    if (patternDot == std::wstring::npos || pattern.find(L".*") != std::wstring::npos)
        return name;
    // A dot before the last slash belongs to a folder: with "*.tif", "run.1/scan" becomes
    // "run.1/scan.tif", while "scan.old.bmp" becomes "scan.old.tif".
    const size_t slash = name.find_last_of(L"/\\");
    const size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + pattern.substr(patternDot);
}

CImageExportFileDialog::CImageExportFileDialog(const std::wstring& defaultExtension, const std::wstring& fileName,
                                               const std::wstring& filter, int filterIndex, QWidget* parent)
    : CKyvFileDialog(FALSE, defaultExtension, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent,
                     kExportTemplate),
      m_nFilterIndex(filterIndex)
{
    using namespace orvane_image_export_file_dialog;
    const QStringList filters = nameFilters();
    // An index outside the list selects no filter, though m_nFilterIndex still keeps the value
    // handed in.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        selectNameFilter(filters[filterIndex - 1]);
    if (QLineEdit* edit = GetFileNameEdit())
        SetControlId(edit, kFileNameControl);
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& name) {
        const int index = static_cast<int>(nameFilters().indexOf(name));
        if (index >= 0) {
            OnFileTypeChange(index + 1);
            return;
        }
        // The text may be the description alone, its patterns hidden.
        for (size_t i = 0; i < m_filters.size(); ++i)
            if (name == QString::fromStdWString(m_filters[i].first))
                OnFileTypeChange(static_cast<int>(i) + 1);
    });
    for (const int id : {kUserSizeRadio, kPageSizeRadio})
        if (auto* radio = qobject_cast<QRadioButton*>(GetControl(id)))
            connect(radio, &QRadioButton::clicked, this, [this] { ApplyControlStates(); });
}

QLineEdit* CImageExportFileDialog::GetFileNameEdit() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

BOOL CImageExportFileDialog::OnInitDialog()
{
    using namespace orvane_image_export_file_dialog;
    CKyvFileDialog::OnInitDialog();
    for (const int id : kHiddenControls)
        if (QWidget* control = GetControl(id))
            control->hide();
    if (auto* overlay = qobject_cast<QCheckBox*>(GetControl(kOverlayCheck))) {
        // ApplyControlStates does not cover this box, so its state is set here.
        overlay->setChecked(false);
        overlay->setEnabled(false);
    }
    ApplyControlStates();
    return TRUE;
}

void CImageExportFileDialog::OnFileTypeChange(int filterIndex)
{
    m_nFilterIndex = filterIndex;
    OnTypeChange(filterIndex);
    std::wstring pattern;
    if (GetFileExtension(filterIndex, pattern) != FALSE) {
        // An empty field stays empty; otherwise it would be filled with a bare ".tif".
        if (QLineEdit* edit = GetFileNameEdit(); edit != nullptr && !edit->text().isEmpty())
            edit->setText(QString::fromStdWString(ReplaceExtension(edit->text().toStdWString(), pattern)));
    }
    ApplyControlStates();
}

void CImageExportFileDialog::ApplyControlStates()
{
    using namespace orvane_image_export_file_dialog;
    auto* userSize = qobject_cast<QRadioButton*>(GetControl(kUserSizeRadio));
    // A missing radio button counts as unchecked, which leaves the size fields disabled.
    const SControlStates states = ControlStates(m_nFilterIndex, userSize != nullptr && userSize->isChecked());
    for (const int id : {kUserSizeRadio, kPageSizeRadio})
        if (QWidget* control = GetControl(id))
            control->setEnabled(states.bSizeChoice);
    for (const int id : kUserSizeFields)
        if (QWidget* control = GetControl(id))
            control->setEnabled(states.bUserSize);
    for (const int id : kListingControls)
        if (QWidget* control = GetControl(id))
            control->setEnabled(states.bListing);
}
