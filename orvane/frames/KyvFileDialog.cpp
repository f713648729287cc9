/*
 * Extends the file dialog by a panel of extra controls, chosen by template number: export, session
 * or auto-save. The constructor builds the panel, and UpdateData then moves values between members
 * and controls in the direction its argument gives. For an export, OnInitDialog loads the output
 * preferences through GetOutputParams, and SetOutputParams writes the members back to them.
 * OnFileNameOK clears the place for a session folder before it takes over the control values, and
 * done reads the export values once more before the base class ends the dialog.
 */
#include "orvane/frames/KyvFileDialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Format.h"

namespace fs = std::filesystem;

namespace orvane_kyv_file_dialog {

constexpr int kSizeRadios[] = {9725, 9726, 9727};
// The row is the size mode (0 user defined, 1 page, 2 window) and the column is width, then
// height. kSizeRadios uses the same mode index, so the tables must stay in step.
constexpr int kSizeFields[3][2] = {{9728, 9729}, {9733, 9734}, {9735, 9736}};
constexpr int kOverlayCheck = 9732;
constexpr int kColorButton = 9797;
constexpr int kSeparatorCombo = 7490;
constexpr int kHeaderSuppressionCheck = 7491;
constexpr int kColumnHeadingCheck = 7492;
constexpr int kSessionFolderCheck = 1047;
constexpr int kAutoSaveCheck = 9372;
constexpr int kAutoNameCheck = 9373;

// The first number of a pair is a control number of the panel, so a control renumbered above needs
// the same change here.
const SHelpTopic kExportTopics[] = {{9725, 4330}, {9726, 4331}, {9727, 4332}, {9728, 4333}, {9729, 4334},
                                    {9732, 4335}, {9797, 4336}, {7490, 4337}, {7491, 4338}, {7492, 4339}};
const SHelpTopic kSessionTopics[] = {{1047, 4340}};
const SHelpTopic kAutoSaveTopics[] = {{9372, 4341}, {9373, 4342}};

template <class T>
T* Add(QWidget& panel, QGridLayout& grid, int id, int row, int column, T* control)
{
    // The number is what GetControl later searches for; a control added without it cannot be
    // reached through Edit or Check.
    SetControlId(control, id);
    grid.addWidget(control, row, column);
    (void)panel;
    return control;
}

// Reports the focus leaving one of the export size fields.
class CSizeFocusFilter : public QObject {
public:
    // The dialog is the filter's Qt parent and deletes it, so BuildExportPanel need not keep the
    // pointer.
    CSizeFocusFilter(CKyvFileDialog& dialog) : QObject(&dialog), m_dialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_dialog.OnKillFocusSize(watched->property("controlId").toInt());
        // False passes the event on, so the field still does its own focus handling.
        return false;
    }

private:
    CKyvFileDialog& m_dialog;
};

constexpr int kRuleLeft = 8;
constexpr int kRuleTop = 2;
constexpr int kRuleHeight = 2;

// A size field's value; false for anything but an integer in range.
bool ReadSize(const QLineEdit* edit, int& value)
{
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    // On failure value stays untouched, and OnKillFocusSize depends on that to restore the earlier
    // number. Blanks around the digits are accepted, while an empty text or "12.5" fails.
    if (!ok || read < CKyvFileDialog::kMinSize || read > CKyvFileDialog::kMaxSize)
        return false;
    value = read;
    return true;
}

// Looks at the folder's direct entries, not below them, and stops at the first regular file with
// the extension ".xms". A folder that cannot be read counts as holding none, so TakeSessionFolder
// keeps it.
bool HoldsSessionFile(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& name = it->path();
        if (name.extension() == ".xms" && it->is_regular_file(error))
            return true;
    }
    return false;
}

}  // namespace orvane_kyv_file_dialog

CKyvFileDialog::CKyvFileDialog(BOOL openFileDialog, const std::wstring& defaultExtension, const std::wstring& fileName,
                               DWORD flags, const std::wstring& filter, QWidget* parent, WORD templateId)
    : CFileDialogEx(openFileDialog, defaultExtension, fileName, flags, filter, parent), m_nTemplate(templateId)
{
    // Any other template number gives the dialog without a panel: m_pPanel stays null and
    // GetControl finds nothing.
    if (m_nTemplate != kExportTemplate && m_nTemplate != kSessionTemplate && m_nTemplate != kAutoSaveTemplate)
        return;
    m_pPanel = new QWidget(this);
    if (m_nTemplate == kExportTemplate)
        BuildExportPanel(*m_pPanel);
    else if (m_nTemplate == kSessionTemplate)
        BuildSessionPanel(*m_pPanel);
    else
        BuildAutoSavePanel(*m_pPanel);
    AttachPanel(*m_pPanel, [this](int cx, int cy) { OnSize(cx, cy); });
    // Has to follow the building of the panel, since UpdateData uses the controls without testing
    // for null. It shows the members' initial values; for an export, OnInitDialog puts the stored
    // ones in their place.
    UpdateData(false);
}

void CKyvFileDialog::BuildExportPanel(QWidget& panel)
{
    using namespace orvane_kyv_file_dialog;
    // The line is placed by hand, so that it follows the panel's width as the dialog is resized.
    auto* rule = new QFrame(&panel);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    SetControlId(rule, kExportRule);
    rule->setGeometry(kRuleLeft, kRuleTop, 200, kRuleHeight);
    auto* grid = new QGridLayout(&panel);
    // The grid starts 2 + 2 = 4 pixels lower, which keeps its first row clear of the line above.
    grid->setContentsMargins(grid->contentsMargins() + QMargins(0, kRuleTop + kRuleHeight, 0, 0));
    const char* const sizeNames[] = {"User defined", "Page size", "Window size"};
    auto* filter = new CSizeFocusFilter(*this);
    for (int mode = 0; mode < 3; ++mode) {
        auto* radio = Add(panel, *grid, kSizeRadios[mode], mode, 0,
                          new QRadioButton(QString::fromLatin1(sizeNames[mode]), &panel));
        // The clicked signal comes from the user and not from setChecked, so UpdateExportType can
        // set the buttons without being called again.
        connect(radio, &QRadioButton::clicked, this, [this, mode] { UpdateExportType(mode); });
        for (int side = 0; side < 2; ++side) {
            auto* edit = Add(panel, *grid, kSizeFields[mode][side], mode, 1 + side, new QLineEdit(&panel));
            // The page and window sizes are made read-only in GetOutputParams, so the user-defined
            // row alone needs watching.
            if (mode == 0)
                edit->installEventFilter(filter);
        }
    }
    auto* overlay = Add(panel, *grid, kOverlayCheck, 3, 0, new QCheckBox(QStringLiteral("Overlay"), &panel));
    connect(overlay, &QCheckBox::clicked, this, [this] { m_bOverlay = m_bOverlay != 0 ? 0 : 1; });
    m_pOverlayColor = Add(panel, *grid, kColorButton, 3, 1, new CColorButton(&panel));
    // Stays empty until OnInitDialog fills it.
    m_pSeparator = Add(panel, *grid, kSeparatorCombo, 4, 1, new QComboBox(&panel));
    grid->addWidget(new QLabel(QStringLiteral("Separator"), &panel), 4, 0);
    Add(panel, *grid, kHeaderSuppressionCheck, 5, 0, new QCheckBox(QStringLiteral("No header"), &panel));
    Add(panel, *grid, kColumnHeadingCheck, 5, 1, new QCheckBox(QStringLiteral("Column headings"), &panel));
    InstallHelpKey(*this, EHelpFile::Analysis, {std::begin(kExportTopics), std::end(kExportTopics)});
}

void CKyvFileDialog::BuildSessionPanel(QWidget& panel)
{
    using namespace orvane_kyv_file_dialog;
    auto* grid = new QGridLayout(&panel);
    auto* check = Add(panel, *grid, kSessionFolderCheck, 0, 0,
                      new QCheckBox(QStringLiteral("Save the session in a folder of its own"), &panel));
    connect(check, &QCheckBox::clicked, this, [this] { OnSessionFolderCheck(); });
    InstallHelpKey(*this, EHelpFile::Analysis, {std::begin(kSessionTopics), std::end(kSessionTopics)});
}

void CKyvFileDialog::BuildAutoSavePanel(QWidget& panel)
{
    using namespace orvane_kyv_file_dialog;
    auto* grid = new QGridLayout(&panel);
    auto* save = Add(panel, *grid, kAutoSaveCheck, 0, 0, new QCheckBox(QStringLiteral("Save scans"), &panel));
    auto* name = Add(panel, *grid, kAutoNameCheck, 0, 1, new QCheckBox(QStringLiteral("Automatic names"), &panel));
    connect(save, &QCheckBox::clicked, this, [this](bool on) { m_bAutoSave = on ? 1 : 0; });
    connect(name, &QCheckBox::clicked, this, [this](bool on) { m_bAutoName = on ? 1 : 0; });
    InstallHelpKey(*this, EHelpFile::Analysis, {std::begin(kAutoSaveTopics), std::end(kAutoSaveTopics)});
}

QWidget* CKyvFileDialog::GetControl(int id) const
{
    if (m_pPanel == nullptr)
        return nullptr;
    // Children without the property read as 0, so 0 cannot serve as a control number.
    for (QWidget* child : m_pPanel->findChildren<QWidget*>())
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}

QLineEdit* CKyvFileDialog::Edit(int id) const
{
    // Null when the panel lacks the control or it is of another class. Callers use the result
    // untested, which is why they check the template first.
    return qobject_cast<QLineEdit*>(GetControl(id));
}

QCheckBox* CKyvFileDialog::Check(int id) const
{
    return qobject_cast<QCheckBox*>(GetControl(id));
}

BOOL CKyvFileDialog::OnInitDialog()
{
    if (m_nTemplate != kExportTemplate)
        return TRUE;
    m_pSeparator->clear();
    // The position in this list is the separator index kept in the preferences: 0 TAB, 1 comma, 2
    // space, 3 #. Reordering it would change the meaning of stored values. The items must be there
    // before GetOutputParams selects one.
    m_pSeparator->addItems({QStringLiteral("TAB"), QStringLiteral("Comma"), QStringLiteral("Space"), QStringLiteral("#")});
    GetOutputParams();
    return TRUE;
}

// Returns false only when saving meets a size that ReadSize rejects. The sizes are stored one by
// one, so fields before the rejected one have already reached their members, while the check boxes
// after it have not been read.
bool CKyvFileDialog::UpdateData(bool save)
{
    using namespace orvane_kyv_file_dialog;
    if (m_nTemplate == kExportTemplate) {
        int* const sizes[3][2] = {{&m_nWidth, &m_nHeight}, {&m_nPageWidth, &m_nPageHeight},
                                  {&m_nWindowWidth, &m_nWindowHeight}};
        for (int mode = 0; mode < 3; ++mode) {
            for (int side = 0; side < 2; ++side) {
                QLineEdit* edit = Edit(kSizeFields[mode][side]);
                if (!save) {
                    edit->setText(QString::number(*sizes[mode][side]));
                    continue;
                }
                // All three rows are checked, whichever size mode is chosen.
                if (!ReadSize(edit, *sizes[mode][side])) {
                    GetUserDialogs().MessageBox(this, platform::Format(L"Please enter an integer between %d and %d.",
                                                                       kMinSize, kMaxSize),
                                                L"", MB_OK | MB_ICONEXCLAMATION);
                    edit->setFocus();
                    return false;
                }
            }
        }
        // With -1 the check box is left out in both directions, so the value is neither shown nor
        // overwritten here.
        if (m_bOverlay != -1) {
            if (save)
                m_bOverlay = Check(kOverlayCheck)->isChecked() ? 1 : 0;
            else
                Check(kOverlayCheck)->setChecked(m_bOverlay != 0);
        }
        QCheckBox* header = Check(kHeaderSuppressionCheck);
        QCheckBox* headings = Check(kColumnHeadingCheck);
        if (save) {
            m_bHeaderSuppression = header->isChecked() ? 1 : 0;
            m_bColumnHeading = headings->isChecked() ? 1 : 0;
        } else {
            header->setChecked(m_bHeaderSuppression != 0);
            headings->setChecked(m_bColumnHeading != 0);
        }
    } else if (m_nTemplate == kSessionTemplate) {
        if (save)
            m_bSessionFolder = Check(kSessionFolderCheck)->isChecked() ? 1 : 0;
        else
            Check(kSessionFolderCheck)->setChecked(m_bSessionFolder != 0);
    } else if (m_nTemplate == kAutoSaveTemplate) {
        for (const auto& [id, flag] : {std::pair{kAutoSaveCheck, &m_bAutoSave}, std::pair{kAutoNameCheck, &m_bAutoName}}) {
            if (save)
                *flag = Check(id)->isChecked() ? 1 : 0;
            else
                Check(id)->setChecked(*flag != 0);
        }
    }
    // TakeSessionFolder puts its own question before replacing anything, so the dialog's prompt is
    // switched off. This happens in either direction of the exchange.
    if (m_nTemplate == kSessionTemplate && m_bSessionFolder != 0)
        SetOverwritePrompt(false);
    return true;
}

void CKyvFileDialog::GetOutputParams()
{
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    m_nWidth = static_cast<int>(output.GetExportWidth());
    m_nHeight = static_cast<int>(output.GetExportHeight());
    m_bOverlay = static_cast<int>(output.GetOverlay());
    m_nSizeMode = static_cast<int>(output.GetExportSizeMode());
    if (m_pOverlayColor != nullptr)
        m_pOverlayColor->SetColor(output.GetOverlayColor());
    m_bColumnHeading = static_cast<int>(output.GetColumnHeading());
    m_bHeaderSuppression = static_cast<int>(output.GetHeaderSuppression());
    m_nSeparator = static_cast<int>(output.GetSeparatorIndex());
    // The members are loaded for any template, but the controls used below exist in the export
    // panel alone.
    if (m_nTemplate != kExportTemplate)
        return;
    m_pSeparator->setCurrentIndex(m_nSeparator);
    UpdateData(false);
    // Page and window sizes are shown for information: they can be enabled but not typed into.
    for (const int id : {9733, 9734, 9735, 9736})
        Edit(id)->setReadOnly(true);
    // Comes last, as it checks the radio button of the stored mode and enables that row's fields.
    UpdateExportType(m_nSizeMode);
}

void CKyvFileDialog::SetOutputParams()
{
    SOutput output;
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // Starts from the stored record, so settings this dialog does not handle keep their values
    // when the whole record is written back.
    prefs.GetOutput(output);
    output.SetOverlay(static_cast<DWORD>(m_bOverlay));
    output.SetExportSizeMode(static_cast<DWORD>(m_nSizeMode));
    output.SetExportWidth(static_cast<DWORD>(m_nWidth));
    output.SetExportHeight(static_cast<DWORD>(m_nHeight));
    if (m_pOverlayColor != nullptr)
        output.SetOverlayColor(m_pOverlayColor->GetColor());
    output.SetHeaderSuppression(static_cast<DWORD>(m_bHeaderSuppression));
    output.SetColumnHeading(static_cast<DWORD>(m_bColumnHeading));
    output.SetSeparatorIndex(static_cast<DWORD>(m_nSeparator));
    prefs.SetOutput(output);
}

void CKyvFileDialog::UpdateExportType(int mode)
{
    using namespace orvane_kyv_file_dialog;
    m_nSizeMode = mode;
    if (m_nTemplate != kExportTemplate)
        return;
    for (int m = 0; m < 3; ++m) {
        // Mode 1, for example, checks button 9726 and leaves fields 9733 and 9734 enabled while
        // the other four are disabled.
        static_cast<QRadioButton*>(GetControl(kSizeRadios[m]))->setChecked(m == mode);
        for (const int id : kSizeFields[m])
            Edit(id)->setEnabled(m == mode);
    }
}

void CKyvFileDialog::OnKillFocusSize(int id)
{
    using namespace orvane_kyv_file_dialog;
    // Whichever of the two fields lost the focus, both are read and rewritten below.
    if (m_nTemplate != kExportTemplate || (id != kSizeFields[0][0] && id != kSizeFields[0][1]))
        return;
    // Each field falls back to the value it had itself before.
    if (!ReadSize(Edit(kSizeFields[0][0]), m_nWidth))
        m_nLastRestoredId = kSizeFields[0][0];
    if (!ReadSize(Edit(kSizeFields[0][1]), m_nHeight))
        m_nLastRestoredId = kSizeFields[0][1];
    // A rejected entry left its member unchanged, so this brings the old number back: with a width
    // of 640, typing "abc" shows 640 again. An accepted entry merely loses surrounding blanks.
    Edit(kSizeFields[0][0])->setText(QString::number(m_nWidth));
    Edit(kSizeFields[0][1])->setText(QString::number(m_nHeight));
}

void CKyvFileDialog::OnSessionFolderCheck()
{
    m_bSessionFolder = Check(orvane_kyv_file_dialog::kSessionFolderCheck)->isChecked() ? 1 : 0;
    // UpdateData can only turn the prompt off; clearing the box here also turns it on again.
    SetOverwritePrompt(m_bSessionFolder == 0);
}

void CKyvFileDialog::OnSize(int cx, int cy)
{
    (void)cy;
    QWidget* rule = m_nTemplate == kExportTemplate ? GetControl(kExportRule) : nullptr;
    if (rule == nullptr)
        return;
    // Position and height stay; the right edge ends twice the left offset short of the panel's.
    const QRect frame = rule->geometry();
    // With x = 8 and a panel 300 wide the line becomes 300 - 16 - 8 = 276 wide and ends at 284.
    // Below a width of 24 the result would be negative, so it is held at 0.
    rule->setGeometry(frame.x(), frame.y(), std::max(0, cx - 2 * frame.x() - frame.x()), frame.height());
}

bool CKyvFileDialog::TakeSessionFolder()
{
    // The folder is named as the file without the extension of its own name.
    const fs::path folder = fs::path(GetPathName()).replace_extension();
    // Choosing run1.xms gives the folder run1. The name is kept because OnFileNameOK selects it
    // again after the checks.
    m_strSessionFolder = folder.wstring();
    std::error_code error;
    // A link is judged as itself and not by its target, so a link to a folder is no directory
    // below and the folder it points to is not emptied.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) {
        selectFile(QString::fromStdWString(m_strSessionFolder));
        return true;
    }
    const std::wstring question =
        platform::Format(L"%s already exists.\n Do you want to replace it?", m_strSessionFolder.c_str());
    // Any answer but Yes leaves the disk as it is, and OnFileNameOK passes the refusal on.
    if (GetUserDialogs().MessageBox(this, question, windowTitle().toStdWString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (!fs::is_directory(status)) {
        fs::remove(folder, error);   // a file or a link: only itself goes
        return true;
    }
    // Only a folder the session code made is emptied; any other folder of that name is the user's.
    if (!orvane_kyv_file_dialog::HoldsSessionFile(folder)) {
        GetUserDialogs().MessageBox(
            this, platform::Format(L"%s is not a session folder and is kept.", m_strSessionFolder.c_str()),
            windowTitle().toStdWString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The folder is emptied first because fs::remove deletes a directory only when nothing is left
    // in it.
    EmptyDirectory(folder);
    fs::remove(folder, error);
    return true;
}

bool CKyvFileDialog::OnFileNameOK()
{
    // The member can be read before UpdateData(true), since OnSessionFolderCheck has kept it in
    // step with every click.
    const bool sessionFolder = m_nTemplate == kSessionTemplate && m_bSessionFolder != 0;
    if (sessionFolder && !TakeSessionFolder())
        return false;
    if (!UpdateData(true))
        return false;
    if (sessionFolder) {
        // The folder's name is taken as it is: no extension is added to it.
        setDefaultSuffix(QString());
        selectFile(QString::fromStdWString(m_strSessionFolder));
    }
    return true;
}

void CKyvFileDialog::done(int result)
{
    if (m_nTemplate == kExportTemplate) {
        if (result == QDialog::Accepted)
            UpdateData(true);
        // UpdateData does not carry the separator, so it is fetched here, and on cancelling too.
        m_nSeparator = m_pSeparator->currentIndex();
    }
    CFileDialogEx::done(result);
}
