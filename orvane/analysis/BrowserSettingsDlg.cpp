/*
 * Edits the browse folder together with the three thumbnail settings, and on OK stores each of the
 * two groups if it changed and then informs the browser window. The folder is one field of a
 * preference record, while the thumbnail settings go through CBrowserPrefDlg's static functions,
 * so both dialogs work on the same stored values. Until OnOK the edits live in the controls alone.
 */
#include "orvane/analysis/BrowserSettingsDlg.h"

#include <cwctype>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/controls/BrowseForFolder.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"

namespace orq_browser_settings {

// Case is folded one character at a time: "D:\Data" equals "d:\data", but "D:\Data\" has another
// length and counts as different.
bool SameWithoutCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

}  // namespace orq_browser_settings

std::wstring CBrowserSettingsDlg::GetBrowseFolder()
{
    tagStmFile record;
    CAppPrefPersistence::GetInstance().GetStmFile(record);
    return record.strField22;
}

void CBrowserSettingsDlg::SetBrowseFolder(const std::wstring& folder)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagStmFile record;
    // The record is written back whole, so it is read first to carry its other fields over.
    prefs.GetStmFile(record);
    record.strField22 = folder;
    prefs.SetStmFile(record);
}

CBrowserSettingsDlg::CBrowserSettingsDlg(IOrqBrowserWindow* browser, QWidget* parent)
    : CDialogBody(parent), m_pBrowserWindow(browser)
{
    setWindowTitle(QStringLiteral("Browser Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* folderRow = new QHBoxLayout;
    m_pFolder = new QLineEdit(this);
    SetControlId(m_pFolder, IDC_BROWSER_FOLDER);
    m_pFolder->setMinimumWidth(260);
    folderRow->addWidget(m_pFolder, 1);
    m_pBrowse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(m_pBrowse, IDC_BROWSE_FOLDER);
    m_pBrowse->setAccessibleName(QStringLiteral("Select browser folder"));
    // Keeps this button from becoming the default when it gets the focus, which leaves Enter to
    // OK.
    m_pBrowse->setAutoDefault(false);
    m_pBrowse->setFixedWidth(36);
    folderRow->addWidget(m_pBrowse);
    auto* folderLabel = new QLabel(QStringLiteral("Browser &folder:"), this);
    // The row's field is a layout, for which the form sets no buddy; without this line Alt+F would
    // not reach the edit.
    folderLabel->setBuddy(m_pFolder);
    form->addRow(folderLabel, folderRow);
    m_controls = SBrowserListControls::Add(*this, *form);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(m_pCancel, IDCANCEL);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    ConnectOkCancel(m_pOk, m_pCancel);
    // The last three ids belong to CBrowserPrefDlg because SBrowserListControls::Add assigns them
    // there.
    InstallHelpTopics(EHelpFile::Analysis, {{IDC_BROWSER_FOLDER, 0xFA4},
                                            {IDC_BROWSE_FOLDER, 0xFA5},
                                            {CBrowserPrefDlg::IDC_COLOR_MODE, 0xFA6},
                                            {CBrowserPrefDlg::IDC_MAP_MODE, 0xFA7},
                                            {CBrowserPrefDlg::IDC_THUMBNAIL_SIZE, 0xFA8}});
}

BOOL CBrowserSettingsDlg::OnInitDialog()
{
    m_pFolder->setText(QString::fromStdWString(GetBrowseFolder()));
    m_controls.Show(CBrowserPrefDlg::GetBrowserListSettings());
    return TRUE;
}

void CBrowserSettingsDlg::OnBrowseFolder()
{
    CBrowseForFolder browse(this);
    // Starts from the text in the edit, which may differ from the stored folder.
    browse.SetSelectedFolderPath(m_pFolder->text().toStdWString());
    // A result other than 1 leaves the folder text as it was.
    if (browse.ShowDialog() != 1)
        return;
    std::wstring folder;
    browse.GetSelectedFolderPath(folder);
    m_pFolder->setText(QString::fromStdWString(folder));
}

void CBrowserSettingsDlg::OnOK()
{
    const SBrowserListSettings before = CBrowserPrefDlg::GetBrowserListSettings();
    const SBrowserListSettings after = m_controls.Read(before);
    const bool settingsChanged = !(after == before);
    if (settingsChanged)
        CBrowserPrefDlg::SetBrowserListSettings(after);
    const std::wstring folder = m_pFolder->text().toStdWString();
    const bool pathChanged = !orq_browser_settings::SameWithoutCase(folder, GetBrowseFolder());
    if (pathChanged)
        SetBrowseFolder(folder);
    // Called after both groups are stored, so the browser finds the new values if it reads the
    // store. The call is made even when both flags are FALSE, and folder is the edit's text, also
    // where it differs from the stored one in case alone.
    if (m_pBrowserWindow != nullptr)
        m_pBrowserWindow->UpdateBrowserPath(settingsChanged ? TRUE : FALSE, pathChanged ? TRUE : FALSE, folder);
    CDialogBody::OnOK();
}
