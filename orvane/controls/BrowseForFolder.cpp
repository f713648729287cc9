/*
 * Runs Qt's directory dialog modally and keeps the folder it ends with as a wide string that
 * callers can preset and read back. ShowDialog builds the dialog on its own stack and publishes it
 * in m_pBrowser, so the set-up, layout and selection methods have something to act on only during
 * that call. OnInitDlg makes the status label, MoveWindows gives it a place in the dialog's grid,
 * and after that the dialog's signals feed OnSelectionChanged, which rewrites the label.
 */
#include "orvane/controls/BrowseForFolder.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/UserDialogs.h"

namespace orvane_browse_folder {

const QString kTitle = QStringLiteral("Select Folder");
const QString kStatusPrefix = QStringLiteral("Selected Folder is: \n");

// The view the folders are listed in.
QAbstractItemView* FolderView(QFileDialog& browser)
{
    // Qt's own dialog names its list "listView". Without a child of that name the first item view
    // found stands in, and the result is null when there is none.
    if (auto* view = browser.findChild<QAbstractItemView*>(QStringLiteral("listView")))
        return view;
    return browser.findChild<QAbstractItemView*>();
}

}  // namespace orvane_browse_folder

CBrowseForFolder::CBrowseForFolder(QWidget* owner) : m_pOwner(owner) {}

CBrowseForFolder::~CBrowseForFolder() = default;

CBrowseForFolder::CBrowseForFolder(const CBrowseForFolder& other)
    : m_pOwner(other.m_pOwner), m_strSelectedFolder(other.m_strSelectedFolder),
      m_bNewFolderButton(other.m_bNewFolderButton)
{
}

CBrowseForFolder& CBrowseForFolder::operator=(const CBrowseForFolder& other)
{
    if (this != &other) {
        // The browser, edit and label pointers are left alone: they belong to this object's own
        // running dialog.
        m_pOwner = other.m_pOwner;
        m_strSelectedFolder = other.m_strSelectedFolder;
        m_bNewFolderButton = other.m_bNewFolderButton;
    }
    return *this;
}

int CBrowseForFolder::ShowDialog()
{
    QFileDialog browser(m_pOwner);
    m_pBrowser = &browser;
    // The order counts: OnInitDlg creates the label that MoveWindows lays out. It also sets the
    // start folder before the signals are connected, which is why it calls OnSelectionChanged
    // itself.
    OnInitDlg();
    MoveWindows();
    QObject::connect(&browser, &QFileDialog::currentChanged, &browser,
                     [this](const QString& path) { OnSelectionChanged(path); });
    QObject::connect(&browser, &QFileDialog::directoryEntered, &browser,
                     [this](const QString& path) { OnSelectionChanged(path); });
    // A choice in the view or a typed name shows in the name edit before the view has loaded.
    if (auto* name = browser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, &browser,
                         [this, &browser] { OnSelectionChanged(browser.selectedFiles().value(0)); });

    const int answer = GetUserDialogs().DoModal(browser);
    const QStringList chosen = browser.selectedFiles();
    // An accepted dialog without a selected path counts as a cancel, and both outcomes overwrite
    // the earlier folder.
    const bool ok = answer == IDOK && !chosen.isEmpty() && !chosen.front().isEmpty();
    m_strSelectedFolder = ok ? QDir::toNativeSeparators(chosen.front()).toStdWString() : std::wstring();

    // The browser takes its children with it when this function returns, so no pointer to them may
    // remain.
    m_pPathEdit.clear();
    m_pStatus = nullptr;
    m_pBrowser = nullptr;
    return ok ? 1 : 0;
}

int CBrowseForFolder::GetSelectedFolderPath(std::wstring& path) const
{
    path = m_strSelectedFolder;
    return 1;
}

int CBrowseForFolder::SetSelectedFolderPath(const std::wstring& path)
{
    m_strSelectedFolder = path;
    return 1;
}

void CBrowseForFolder::OnInitDlg()
{
    if (m_pBrowser == nullptr)
        return;
    QFileDialog& browser = *m_pBrowser;
    // The child lookups by name and the grid in MoveWindows depend on Qt's own widgets, which a
    // native dialog does not offer.
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    // Without the new-folder button nothing may be made in the browser.
    browser.setOption(QFileDialog::ReadOnly, m_bNewFolderButton == FALSE);
    browser.setWindowTitle(orvane_browse_folder::kTitle);
    browser.setLabelText(QFileDialog::Accept, QStringLiteral("&Select"));
    browser.setLabelText(QFileDialog::Reject, QStringLiteral("&Close"));
    if (auto* newFolder = browser.findChild<QToolButton*>(QStringLiteral("newFolderButton"))) {
        SetControlId(newFolder, kNewFolderId);
        newFolder->setText(QStringLiteral("&New Folder"));
        newFolder->setToolTip(QStringLiteral("New Folder"));
        newFolder->setVisible(m_bNewFolderButton != FALSE);
    }
    if (QAbstractItemView* view = orvane_browse_folder::FolderView(browser))
        SetControlId(view, kFolderViewId);
    if (m_pStatus == nullptr) {
        m_pStatus = new QLabel(&browser);
        SetControlId(m_pStatus, kStatusId);
    }
    if (!m_strSelectedFolder.empty()) {
        const QString start = QString::fromStdWString(m_strSelectedFolder);
        browser.setDirectory(start);
        OnSelectionChanged(start);
    }
}

void CBrowseForFolder::MoveWindows()
{
    if (m_pBrowser == nullptr)
        return;
    auto* grid = qobject_cast<QGridLayout*>(m_pBrowser->layout());
    if (grid == nullptr)
        return;
    // The indexOf tests let CreateFolderPathEdit call this again without adding a widget twice. In
    // a grid of 4 rows (0 to 3) the label lands in row 4 and an edit added later in row 5, each
    // across all columns.
    if (m_pStatus != nullptr && grid->indexOf(m_pStatus) < 0)
        grid->addWidget(m_pStatus, grid->rowCount(), 0, 1, grid->columnCount());
    if (m_pPathEdit != nullptr && grid->indexOf(m_pPathEdit.data()) < 0)
        grid->addWidget(m_pPathEdit.data(), grid->rowCount(), 0, 1, grid->columnCount());
}

void CBrowseForFolder::OnSelectionChanged(const QString& path)
{
    if (m_pStatus != nullptr && !path.isEmpty())
        m_pStatus->setText(orvane_browse_folder::kStatusPrefix + QDir::toNativeSeparators(path));
}

bool CBrowseForFolder::CreateFolderPathEdit()
{
    // Works only while ShowDialog is running, and once per run.
    if (m_pBrowser == nullptr || m_pPathEdit != nullptr)
        return false;
    m_pPathEdit = new QLineEdit(m_pBrowser);
    SetControlId(m_pPathEdit, kPathEditId);
    m_pPathEdit->setReadOnly(true);
    if (QAbstractItemView* view = orvane_browse_folder::FolderView(*m_pBrowser))
        m_pPathEdit->setFont(view->font());
    m_pPathEdit->setText(QString::fromStdWString(m_strSelectedFolder));
    MoveWindows();
    m_pPathEdit->show();
    return true;
}
