/*
 * Converts a chosen batch of files from one folder into WZ4 files in another and reports the
 * outcome. Both lists hold bare file names; OnConvertToWZ3Button joins them with the folder texts
 * as they stand when it is pressed. Choosing a source folder fills the source list, the move
 * buttons copy names from it into the conversion list, and the conversion works through that list
 * in order. The lists have no change signal connected, so each method that alters one calls
 * UpdateButtons afterwards. Conversion runs inside the button handler, and the handler returns
 * only after the closing message.
 */
#include "orvane/analysis/WZ2FileConverterDlg.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "orvane/analysis/ConfirmFileReplaceDlg.h"
#include "orvane/controls/BrowseForFolder.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"

namespace orq_wz2_converter {

constexpr const wchar_t* kCompleted = L"WZ2 to WZ4 conversion completed.";
constexpr const wchar_t* kCancelled = L"WZ2 to WZ4 conversion cancelled.";
// Filled in this order with int arguments, which is why the size_t counts are cast where they are
// passed.
constexpr const wchar_t* kCounts = L"\n%d converted, %d skipped, %d failed.";
constexpr const wchar_t* kNotConverted = L"\n\nThese files could not be converted:";
constexpr const wchar_t* kMoreNotConverted = L"\n... and %d more.";
// The files named in the completion message at most.
constexpr size_t kNamedFailures = 20;

std::wstring ConverterText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Works on its own copy, one character at a time; TargetName uses it to compare extensions without
// regard to case.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// Copies the texts out of the items, so the names outlive a later clear of the list widget.
std::vector<std::wstring> Names(const QList<QListWidgetItem*>& items)
{
    std::vector<std::wstring> names;
    for (const QListWidgetItem* item : items)
        names.push_back(item->text().toStdWString());
    return names;
}

// The chosen folder of a browser started at start; empty when the user closed it.
std::wstring BrowseFolder(QWidget* owner, const std::wstring& start)
{
    CBrowseForFolder browse(owner);
    browse.SetSelectedFolderPath(start);
    // Any result but 1 counts as closing the browser, and the callers take the empty string as
    // leaving their folder unchanged.
    if (browse.ShowDialog() != 1)
        return {};
    std::wstring folder;
    browse.GetSelectedFolderPath(folder);
    return folder;
}

}  // namespace orq_wz2_converter

using namespace orq_wz2_converter;

CWZ2FileConverterDlg::CWZ2FileConverterDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("WZ2 to WZ4 Converter"));
    auto* layout = new QGridLayout(this);
    const auto button = [this](const char* text, int id) {
        auto* made = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(made, id);
        // Qt would otherwise let a focused button in a dialog take over the Enter key; Convert
        // alone is made the default further down.
        made->setAutoDefault(false);
        // GetButton searches this vector. UpdateButtons and the connections below use its result
        // without a null test, so the buttons they ask for must have been made through this lambda
        // first.
        m_buttons.push_back(made);
        return made;
    };
    const auto edit = [this](int id, const char* name) {
        auto* made = new QLineEdit(this);
        SetControlId(made, id);
        made->setAccessibleName(QString::fromLatin1(name));
        return made;
    };
    const auto list = [this](int id, const char* name) {
        auto* made = new QListWidget(this);
        SetControlId(made, id);
        made->setAccessibleName(QString::fromLatin1(name));
        made->setSelectionMode(QAbstractItemView::ExtendedSelection);
        made->setMinimumSize(200, 220);
        return made;
    };

    auto* sourceLabel = new QLabel(QStringLiteral("&Source folder:"), this);
    layout->addWidget(sourceLabel, 0, 0);
    m_pSourceFolder = edit(IDC_SOURCE_FOLDER, "Source folder");
    sourceLabel->setBuddy(m_pSourceFolder);
    layout->addWidget(m_pSourceFolder, 0, 1, 1, 3);
    layout->setColumnMinimumWidth(4, 36);
    QPushButton* sourceSelect = button("...", IDC_SOURCE_SELECT);
    sourceSelect->setAccessibleName(QStringLiteral("Select source folder"));
    sourceSelect->setFixedWidth(36);
    layout->addWidget(sourceSelect, 0, 4, Qt::AlignRight);
    auto* destinationLabel = new QLabel(QStringLiteral("&Destination folder:"), this);
    layout->addWidget(destinationLabel, 1, 0);
    m_pDestinationFolder = edit(IDC_DESTINATION_FOLDER, "Destination folder");
    destinationLabel->setBuddy(m_pDestinationFolder);
    layout->addWidget(m_pDestinationFolder, 1, 1, 1, 3);
    QPushButton* destinationSelect = button("...", IDC_DESTINATION_SELECT);
    destinationSelect->setAccessibleName(QStringLiteral("Select destination folder"));
    destinationSelect->setFixedWidth(36);
    layout->addWidget(destinationSelect, 1, 4, Qt::AlignRight);

    layout->addWidget(new QLabel(QStringLiteral("Files in the source folder:"), this), 2, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Files to convert:"), this), 2, 3, 1, 2);
    m_pSourceList = list(IDC_SOURCE_LIST, "Files in the source folder");
    layout->addWidget(m_pSourceList, 3, 0, 1, 2);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (const auto& [text, id] : {std::pair{"&Move >", IDC_MOVE_SELECTED}, std::pair{"Move A&ll >>", IDC_MOVE_ALL},
                                   std::pair{"< &Remove", IDC_REMOVE}, std::pair{"<< Remove All", IDC_REMOVE_ALL}})
        moves->addWidget(button(text, id));
    moves->addStretch(1);
    layout->addLayout(moves, 3, 2);
    m_pConvertList = list(IDC_CONVERT_LIST, "Files to convert");
    layout->addWidget(m_pConvertList, 3, 3, 1, 2);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* convert = button("&Convert", IDC_CONVERT);
    convert->setDefault(true);
    actions->addWidget(convert);
    QPushButton* close = button("Close", IDCANCEL);
    actions->addWidget(close);
    layout->addLayout(actions, 4, 0, 1, 5);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);

    connect(sourceSelect, &QPushButton::clicked, this, [this] { OnSourceSelectButton(); });
    connect(destinationSelect, &QPushButton::clicked, this, [this] { OnDestinationSelectButton(); });
    connect(GetButton(IDC_MOVE_SELECTED), &QPushButton::clicked, this, [this] { OnMoveSelectedFilesButton(); });
    connect(GetButton(IDC_MOVE_ALL), &QPushButton::clicked, this, [this] { OnMoveAllFilesButton(); });
    connect(GetButton(IDC_REMOVE), &QPushButton::clicked, this, [this] { OnRemoveFilesButton(); });
    connect(GetButton(IDC_REMOVE_ALL), &QPushButton::clicked, this, [this] { OnRemoveAllFilesButton(); });
    connect(convert, &QPushButton::clicked, this, [this] { OnConvertToWZ3Button(); });
    // There is no OK button to connect: Convert has its own handler and leaves the dialog open, so
    // that another batch can follow.
    ConnectOkCancel(nullptr, close);
    InstallHelpTopics(EHelpFile::Analysis,
                      {{IDC_SOURCE_FOLDER, kSourceFolderHelpTopic}, {IDC_SOURCE_SELECT, kSourceSelectHelpTopic}});
    UpdateButtons();
}

// Returns null for an id that was not given to one of the buttons in m_buttons.
QPushButton* CWZ2FileConverterDlg::GetButton(int id) const
{
    for (QPushButton* button : m_buttons)
        if (static_cast<int>(ControlId(button)) == id)
            return button;
    return nullptr;
}

// Only the part after the last point counts as the extension: "scan" gives "scan.WZ4" and
// "scan.v1.dat" gives "scan.v1.WZ4". Different names can share a target, as "scan.dat" and
// "scan.txt" do; the second then finds the file written for the first and is handled like any
// existing target.
std::wstring CWZ2FileConverterDlg::TargetName(const std::wstring& name)
{
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return name + L".WZ4";
    const std::wstring extension = Upper(name.substr(dot));
    // Only the final character is exchanged, so the spelling of the rest survives: "run.wz2"
    // becomes "run.wz4" and "RUN.WZ2" becomes "RUN.WZ4".
    if (extension == L".WZ2")
        return name.substr(0, name.size() - 1) + L"4";
    // With the name unchanged, source and target are the same file when both folders are the same;
    // the conversion loop checks for that.
    if (extension == L".WZ4")
        return name;
    return name.substr(0, dot) + L".WZ4";
}

BOOL CWZ2FileConverterDlg::OnInitDialog()
{
    // Only the lists are emptied; the folder texts stay as they are.
    m_pSourceList->clear();
    m_pConvertList->clear();
    UpdateButtons();
    return TRUE;
}

// The states follow the number of entries and not the selection, so Remove can be pressed with
// nothing selected and has to deal with that itself.
void CWZ2FileConverterDlg::UpdateButtons()
{
    const bool sources = m_pSourceList->count() > 0;
    const bool converts = m_pConvertList->count() > 0;
    GetButton(IDC_MOVE_SELECTED)->setEnabled(sources);
    GetButton(IDC_MOVE_ALL)->setEnabled(sources);
    GetButton(IDC_REMOVE)->setEnabled(converts);
    GetButton(IDC_REMOVE_ALL)->setEnabled(converts);
    GetButton(IDC_CONVERT)->setEnabled(converts);
}

// Both texts come from the resource catalogue by id. The result is the button the user chose,
// which matters only for a type with more than one button.
int CWZ2FileConverterDlg::Tell(UINT textId, UINT type)
{
    return GetUserDialogs().MessageBox(this, ConverterText(textId), ConverterText(IDS_CAPTION), type);
}

// Replaces the whole content and does not add to it. Clearing deletes the old items, so pointers
// to them must not be used afterwards, and the caller has to refresh the buttons.
void CWZ2FileConverterDlg::ReplaceList(QListWidget& list, const std::vector<std::wstring>& names)
{
    list.clear();
    for (const std::wstring& name : names)
        list.addItem(QString::fromStdWString(name));
}

void CWZ2FileConverterDlg::FillSourceList()
{
    std::vector<std::wstring> names;
    std::error_code error;
    const std::filesystem::path folder(m_pSourceFolder->text().toStdWString());
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the list shows the names read so far, or none.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate code for each entry, so that one whose type cannot be read does not end the
        // loop. For such an entry is_directory gives false, and it is listed as a file.
        std::error_code kind;
        if (!it->is_directory(kind))
            names.push_back(it->path().filename().wstring());
    }
    // A directory is read in no fixed order. The comparison goes by character code, so "Z1.WZ2"
    // comes before "a1.WZ2".
    std::sort(names.begin(), names.end());
    ReplaceList(*m_pSourceList, names);
    UpdateButtons();
}

void CWZ2FileConverterDlg::OnSourceSelectButton()
{
    const std::wstring folder = BrowseFolder(this, m_pSourceFolder->text().toStdWString());
    if (folder.empty())
        return;
    m_pSourceFolder->setText(QString::fromStdWString(folder));
    FillSourceList();
}

void CWZ2FileConverterDlg::OnDestinationSelectButton()
{
    const std::wstring folder = BrowseFolder(this, m_pDestinationFolder->text().toStdWString());
    if (!folder.empty())
        m_pDestinationFolder->setText(QString::fromStdWString(folder));
}

void CWZ2FileConverterDlg::OnMoveSelectedFilesButton()
{
    // In list order, whatever order they were picked in.
    std::vector<std::wstring> names;
    // Walking the rows gives the order shown. The source list keeps its entries, and with nothing
    // selected the conversion list ends up empty.
    for (int row = 0; row < m_pSourceList->count(); ++row)
        if (m_pSourceList->item(row)->isSelected())
            names.push_back(m_pSourceList->item(row)->text().toStdWString());
    ReplaceList(*m_pConvertList, names);
    UpdateButtons();
}

void CWZ2FileConverterDlg::OnMoveAllFilesButton()
{
    // The wildcard matches every entry, so this is a copy of the complete source list.
    ReplaceList(*m_pConvertList, Names(m_pSourceList->findItems(QStringLiteral("*"), Qt::MatchWildcard)));
    UpdateButtons();
}

void CWZ2FileConverterDlg::OnRemoveFilesButton()
{
    const QList<QListWidgetItem*> selected = m_pConvertList->selectedItems();
    if (selected.isEmpty()) {
        Tell(IDS_NOTHING_TO_REMOVE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Deleting an item also takes it out of its list widget. The loop runs over a separate list of
    // pointers, so these removals do not disturb it.
    for (QListWidgetItem* item : selected)
        delete item;
    UpdateButtons();
}

void CWZ2FileConverterDlg::OnRemoveAllFilesButton()
{
    m_pConvertList->clear();
    UpdateButtons();
}

// Returns copies, so a conversion under way does not depend on the list widget any more.
std::vector<std::wstring> CWZ2FileConverterDlg::GetConvertNames() const
{
    std::vector<std::wstring> names;
    for (int row = 0; row < m_pConvertList->count(); ++row)
        names.push_back(m_pConvertList->item(row)->text().toStdWString());
    return names;
}

// The source folder, the names and the destination are settled in this order before a file is
// touched; a missing source, an empty list or a refused question ends the call without a
// conversion.
void CWZ2FileConverterDlg::OnConvertToWZ3Button()
{
    const std::wstring source = m_pSourceFolder->text().toStdWString();
    if (source.empty()) {
        Tell(IDS_NO_SOURCE_FOLDER, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::vector<std::wstring> names = GetConvertNames();
    if (names.empty()) {
        Tell(IDS_NOTHING_TO_CONVERT, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::wstring destination = m_pDestinationFolder->text().toStdWString();
    if (destination.empty()) {
        const std::wstring question = platform::Format(ConverterText(IDS_CONVERT_IN_PLACE).c_str(), source.c_str());
        if (GetUserDialogs().MessageBox(this, question, ConverterText(IDS_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        destination = source;
        // The accepted folder is written into the edit, so the next conversion finds a destination
        // and does not ask again.
        m_pDestinationFolder->setText(QString::fromStdWString(destination));
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Belongs to this one call: a "yes to all" holds for the rest of the batch, and the next batch
    // asks again.
    bool overwriteAll = false;
    bool cancelled = false;
    int converted = 0;
    int skipped = 0;
    std::vector<std::wstring> failed;
    CKyvFileProcessor processor;
    for (const std::wstring& name : names) {
        const std::filesystem::path from = std::filesystem::path(source) / name;
        const std::filesystem::path to = std::filesystem::path(destination) / TargetName(name);
        std::error_code error;
        // A WZ4 file converted into its own folder would be its own target: it is left alone.
        if (std::filesystem::exists(to, error) && std::filesystem::equivalent(from, to, error)) {
            ++skipped;
            continue;
        }
        if (!overwriteAll && std::filesystem::exists(to, error)) {
            CConfirmFileReplaceDlg confirm(to.wstring(), this);
            // Override cursors form a stack: the arrow lies over the wait cursor while the
            // question is open, and the restore after it brings the wait cursor back.
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            confirm.DoModal();
            QApplication::restoreOverrideCursor();
            const int answer = confirm.GetResult();
            if (answer == CConfirmFileReplaceDlg::kNo) {
                ++skipped;
                continue;
            }
            if (answer == CConfirmFileReplaceDlg::kCancel) {
                // Files converted before the cancel stay converted, and the rest are not counted
                // at all: with five names and a cancel at the third after two conversions, the
                // message reports 2 converted, 0 skipped, 0 failed.
                cancelled = true;
                break;
            }
            // Reached only while overwriteAll is still false, so this cannot undo an earlier "yes
            // to all". A plain yes leaves it false and the next existing target asks again.
            overwriteAll = answer == CConfirmFileReplaceDlg::kYesToAll;
        }
        // A file that cannot be converted is left as it is, and named at the end; the others go on.
        if (processor.ConvertWz2File(to.wstring().c_str(), from.wstring().c_str()) != 1)
            failed.push_back(name);
        else
            ++converted;
    }
    // Finishing the loop and cancelling both pass here, which removes the one wait cursor set
    // above before the message appears.
    QApplication::restoreOverrideCursor();
    std::wstring message = cancelled ? kCancelled : kCompleted;
    message += platform::Format(kCounts, converted, skipped, static_cast<int>(failed.size()));
    if (!failed.empty()) {
        message += kNotConverted;
        // The list is cut to keep the message box readable in size: with 23 failures, 20 are named
        // and the line after them says "... and 3 more."
        for (size_t i = 0; i < failed.size() && i < kNamedFailures; ++i)
            message += L"\n" + failed[i];
        if (failed.size() > kNamedFailures)
            message += platform::Format(kMoreNotConverted, static_cast<int>(failed.size() - kNamedFailures));
    }
    // The icon depends on failures alone, so a cancelled batch without any still shows the
    // information icon.
    GetUserDialogs().MessageBox(this, message, ConverterText(IDS_COMPLETED_CAPTION),
                                MB_OK | (failed.empty() ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
}
