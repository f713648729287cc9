/*
 * Builds the folder tree of the browser and fills it lazily: a row is read from disk when it is
 * first expanded, selected or searched, and its bScanned flag then stops further reads. Selecting
 * a row hands the matching data files, recordings or page to the browser window through
 * BuildEntries. Rescans delete and rebuild rows, so code that rescans keeps paths, kinds and page
 * ids instead of row pointers, and raises m_bScanning so that the selection handler stays quiet
 * meanwhile. Copy, cut, paste, delete, save and drag work on the files themselves first and
 * refresh the affected rows afterwards. User-interface thread only.
 */
#include "orvane/analysis/BrowseTreeView.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <list>
#include <map>
#include <system_error>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "orvane/analysis/BrowseChildWnd.h"
#include "orvane/analysis/BrowserFiles.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace fs = std::filesystem;

namespace orq_browse_tree {

// Marks the rows made here. Info compares an item's type with this value before it casts, so the
// cast never meets a plain QTreeWidgetItem.
constexpr int kItemType = QTreeWidgetItem::UserType + 0x1926;
constexpr const char* kDragFormat = "application/x-lumoorq-browser-file";
constexpr size_t kContentProbeLimit = 4096;   // entries looked at to decide a child button

// Carries the row's data inside the item, so the data ends with the row. A pointer got from Info
// is dead once a rescan has deleted the row.
class CBrowseTreeItem : public QTreeWidgetItem {
public:
    CBrowseTreeItem() : QTreeWidgetItem(kItemType) {}
    CTreeViewItemInfo info;
};

// The image list: resource ids in order, and the theme icon standing in where no bitmap of ours
// lies in "Images" beside the program.
struct SImage {
    // Also the bitmap's file name, written in decimal.
    UINT resource;
    const char* theme;
};
// ItemImage returns positions in this table, so the order is fixed: a new entry goes at the end,
// or the numbers in ItemImage must change with it. Position 12, for instance, is the desktop and
// 16 the recordings.
constexpr std::array<SImage, 17> kImages = {{
    {0x1902, "drive-harddisk"},  {0x1903, "folder"},         {0x1855, "x-office-document"}, {0x1856, "image-x-generic"},
    {0x1854, "image-x-generic"}, {0x1857, "x-office-spreadsheet"}, {0x1860, "text-x-generic"}, {0x1862, "text-x-generic"},
    {0x1861, "text-x-generic"},  {0x17EB, "drive-harddisk"}, {0x17ED, "media-optical"},     {0x17EA, "drive-removable-media"},
    {0x1901, "user-desktop"},    {0x1904, "computer"},       {0x1905, "folder-saved-search"}, {0x1906, "folder-remote"},
    {0xE812, "document-open-recent"},
}};

// The theme's icon of the name, else its symbolic form, else a plain document.
QIcon ThemeIcon(const char* name)
{
    const QString plain = QString::fromLatin1(name);
    QIcon icon = QIcon::fromTheme(plain, QIcon::fromTheme(plain + QStringLiteral("-symbolic")));
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("text-x-generic")) : icon;
}

QIcon ImageIcon(int index)
{
    // An index outside the table shows the first image instead of reading past the end.
    if (index < 0 || index >= static_cast<int>(kImages.size()))
        index = 0;
    const SImage& image = kImages[static_cast<size_t>(index)];
    std::error_code error;
    // The id is printed in decimal: 0x1902 looks for "6402.png". When the file is missing, or the
    // check itself fails, the theme icon is used.
    const fs::path file = GetProgramFolder() / "Images" / (std::to_string(image.resource) + ".png");
    if (fs::exists(file, error))
        return QIcon(QString::fromStdString(file.string()));
    return ThemeIcon(image.theme);
}

std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Works character by character, so the length stays the same and an extension of four characters
// can be cut from the lowered name just as from the original.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Cuts blanks, tabs and null characters from the end only; a label of nothing else becomes empty.
std::wstring TrimLabel(std::wstring text)
{
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\0'))
        text.pop_back();
    return text;
}

// "*.WZ?": a name ending in ".wz" and one more character, in any case.
bool MatchesDataPattern(const std::wstring& lowerName)
{
    // Expects a name already lowered. For "run.wz3" the comparison starts at position 3 and covers
    // ".wz", leaving the last character free.
    return lowerName.size() >= 4 && lowerName.compare(lowerName.size() - 4, 3, L".wz") == 0;
}

bool HasExtension(const std::wstring& lowerName, const wchar_t* extension)
{
    const std::wstring ext(extension);
    // The name must be longer than the extension, so a file called just ".wz3" does not count as a
    // data file.
    return lowerName.size() > ext.size() && lowerName.compare(lowerName.size() - ext.size(), ext.size(), ext) == 0;
}

bool IsDataFileName(const std::wstring& lowerName)
{
    return HasExtension(lowerName, L".wz3") || HasExtension(lowerName, L".wz4");
}

// Whether a folder holds a subfolder or a data file: the child button of its item.
bool HasBrowsableContent(const fs::path& folder)
{
    // Looks one level deep and stops at the first hit, which keeps it cheap enough to call for
    // each subfolder of a listing. A folder that can't be opened counts as empty.
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    size_t seen = 0;
    // The limit counts hidden names too. In a folder with more entries than that, a match beyond
    // the limit is not seen and the row gets no child button. The error is tested first, since a
    // failed step ends the walk.
    for (; !error && it != fs::directory_iterator() && seen < kContentProbeLimit; it.increment(error), ++seen) {
        const std::wstring name = it->path().filename().wstring();
        // Names starting with a dot are passed over as in ScanDirectory; otherwise a row could
        // offer a button and then open to nothing.
        if (name.empty() || name[0] == L'.')
            continue;
        std::error_code kind;
        if (it->is_directory(kind))
            return true;
        if (IsDataFileName(Lower(name)))
            return true;
    }
    return false;
}

// One directory entry that will become a row, kept apart from the tree so that the whole listing
// can be sorted before rows are made.
struct SScanned {
    std::wstring name;
    fs::path path;
    int kind = CBrowseTreeView::kFolder;
};

// The path a special item shows from the preferences; empty when none is set.
std::wstring SpecialPath(int kind)
{
    // Reads the preferences at each call and caches nothing, so a changed path must be stored
    // there before the tree is told to refresh.
    tagStmFile record;
    CAppPrefPersistence::GetInstance().GetStmFile(record);
    switch (kind) {
    case CBrowseTreeView::kBrowserPath:
        return record.strField22;
    case CBrowseTreeView::kSavePath:
        // The two fields are joined as they stand; no separator is put between them.
        return record.strField1 + record.strField2;
    case CBrowseTreeView::kOmbrixPath:
        return record.strField23;
    default:
        return {};
    }
}

// These names are also the path segments that GetDirectory writes and that ExpandTo and FindChild
// compare, so changing one here changes which stored folder texts can be found again. Unknown
// kinds give an empty text rather than null, because callers build a string from the result.
const wchar_t* SpecialName(int kind)
{
    switch (kind) {
    case CBrowseTreeView::kBrowserPath:
        return L"Browser Path";
    case CBrowseTreeView::kSavePath:
        return L"Save Path";
    case CBrowseTreeView::kOmbrixPath:
        return L"Ombrix Path";
    case CBrowseTreeView::kMyComputer:
        return L"My Computer";
    case CBrowseTreeView::kDesktop:
        return L"Desktop";
    default:
        return L"";
    }
}

// Empty parts are dropped, so doubled, leading and trailing separators do no harm: "a\\b\" gives
// "a" and "b", and a text of separators alone gives no parts.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    // The comparison includes the end position: after a trailing separator start equals the size,
    // where substr still is valid and gives an empty part.
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The wait cursor while the tree scans.
class CWaitCursor {
public:
    // Qt stacks override cursors, so a scan inside another scan may set its own, and the
    // destructor takes back one level on every way out of the scope.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and unbalance that stack.
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The page of a data file by its id, among the reader's pages (the reader's).
CKyvPage* FindPage(CKyvFileProcessor& reader, const GUID& id)
{
    // Pages are looked up by id because the reader that filled the tree is gone by then. The
    // pointer returned must not be used after the reader passed in has ended.
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (CKyvPage* page : pages) {
        GUID pageId;
        page->GetPageId(pageId);
        if (pageId == id)
            return page;
    }
    return nullptr;
}

// Versions 4 and 5 count as WZ3. PastePage tests separately for 6, the one version it adds pages
// to in place.
bool IsWz3Version(int version)
{
    return version == 4 || version == 5;
}

}  // namespace orq_browse_tree

using namespace orq_browse_tree;

// Sort key of a directory listing, lower first. ScanDirectory meets three of the kinds: folders
// (6), then data files (7), then recordings (10).
int CBrowseTreeView::KindRank(int kind)
{
    switch (kind) {
    case kDesktop:
        return 0;
    case kBrowserPath:
        return 1;
    case kSavePath:
        return 2;
    case kOmbrixPath:
        return 3;
    case kMyComputer:
        return 4;
    case kDrive:
        return 5;
    case kFolder:
        return 6;
    case kDataFile:
        return 7;
    case kDraggable:
        return 8;
    case kPage:
        return 9;
    default:
        return 10;   // recordings and kind 0
    }
}

// Gives a position in kImages. The subType means the drive type for a drive and the page data type
// for a page; for other kinds it is ignored and callers pass 0.
int CBrowseTreeView::ItemImage(int kind, int subType)
{
    switch (kind) {
    case kDesktop:
        return 12;
    case kBrowserPath:
    case kSavePath:
        return 14;
    case kOmbrixPath:
    case kMyComputer:
        return 13;
    case kFolder:
        return 1;
    case kDataFile:
        return 2;
    case kHistory:
        return 16;
    case kDrive:
        switch (static_cast<EBrowserDriveType>(subType)) {
        case EBrowserDriveType::Removable:
            return 11;
        case EBrowserDriveType::Fixed:
            return 9;
        case EBrowserDriveType::Remote:
            return 15;
        case EBrowserDriveType::CdRom:
            return 10;
        default:
            return 0;
        }
    case kPage:
        switch (subType) {
        case 0:
            return 4;
        case 1:
        case 2:
        case 6:
            return 5;
        case 3:
            return 6;
        case 4:
            return 7;
        case 5:
            return 8;
        default:
            return 4;
        }
    default:
        return 1;
    }
}

// The five fixed rows that PopulateTree makes. They survive a rescan of the desktop, and
// GetDirectory names them by their fixed names instead of their labels.
bool CBrowseTreeView::IsSpecialKind(int kind)
{
    return kind == kDesktop || kind == kBrowserPath || kind == kSavePath || kind == kOmbrixPath || kind == kMyComputer;
}

// Kinds whose children come from reading strPath as a directory. "My Computer" is left out because
// its children come from the mount list: reading it as a directory would delete the drives and
// find no path to list. Recordings are folders on disk but are shown as leaves.
bool CBrowseTreeView::IsFolderKind(int kind)
{
    return kind == kFolder || kind == kDrive || kind == kDesktop || kind == kBrowserPath || kind == kSavePath ||
           kind == kOmbrixPath;
}

CBrowseTreeView::CBrowseTreeView(CBrowseChildWnd* child, QWidget* parent)
    : QTreeWidget(parent), CTWin(this), m_pChild(child)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);   // labels are not edited
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Expanding loads a row, selecting fills the list on the right. Both run for changes made in
    // code as well as by the user, which is why scans raise m_bScanning.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
}

CBrowseTreeView::~CBrowseTreeView() = default;

// Gives null for a null item or one of a foreign type, so callers can write Info(currentItem())
// and test just the result.
CTreeViewItemInfo* CBrowseTreeView::Info(QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == kItemType ? &static_cast<CBrowseTreeItem*>(item)->info : nullptr;
}

const CTreeViewItemInfo* CBrowseTreeView::Info(const QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == kItemType ? &static_cast<const CBrowseTreeItem*>(item)->info : nullptr;
}

// Kinds without a fixed row give null, which Info passes on as null, so RefreshSpecialItem then
// does nothing.
QTreeWidgetItem* CBrowseTreeView::GetSpecialItem(int kind) const
{
    switch (kind) {
    case kDesktop:
        return m_hDesktop;
    case kBrowserPath:
        return m_hBrowserPath;
    case kSavePath:
        return m_hSavePath;
    case kOmbrixPath:
        return m_hOmbrixPath;
    case kMyComputer:
        return m_hMyComputer;
    default:
        return nullptr;
    }
}

// Appends a row after the existing children, so callers must add rows in display order. The
// childButton flag shows an expander before any child exists; opening it is what makes
// OnItemExpanded read the contents.
QTreeWidgetItem* CBrowseTreeView::AddItem(QTreeWidgetItem* parent, const std::wstring& text, int kind,
                                          const std::wstring& path, int image, bool childButton, const GUID* pageId)
{
    auto* item = new CBrowseTreeItem;   // the tree's once added
    item->setText(0, QString::fromStdWString(text));
    item->setIcon(0, ImageIcon(image));
    item->setChildIndicatorPolicy(childButton ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The path of a page row is that of its data file, and pageId tells the pages of one file
    // apart. For other kinds no id is passed.
    item->info.nKind = kind;
    item->info.strPath = path;
    item->info.hItem = item;
    if (pageId != nullptr)
        item->info.pageId = *pageId;
    // Only data files move by dragging.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (kind == kDataFile)
        flags |= Qt::ItemIsDragEnabled;
    item->setFlags(flags);
    if (parent != nullptr)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

// Rebuilds the tree from nothing. Every row pointer held elsewhere is dead after clear(), and the
// five fixed ones are set anew right below.
void CBrowseTreeView::PopulateTree()
{
    const bool first = !m_bFilledOnce;
    // Clearing moves the current row, which would run OnSelectionChanged on a half-built tree.
    m_bScanning = true;
    clear();
    m_hLastSelected = nullptr;
    const std::wstring desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdWString();
    const std::wstring temp = QDir::tempPath().toStdWString();
    m_hDesktop = AddItem(nullptr, SpecialName(kDesktop), kDesktop, desktop, ItemImage(kDesktop, 0), true);
    // The temporary folder is just a starting value here; UpdateDefaultPath below puts in the
    // paths of the preferences.
    m_hBrowserPath = AddItem(m_hDesktop, SpecialName(kBrowserPath), kBrowserPath, temp, ItemImage(kBrowserPath, 0), true);
    m_hSavePath = AddItem(m_hDesktop, SpecialName(kSavePath), kSavePath, {}, ItemImage(kSavePath, 0), false);
    m_hOmbrixPath = AddItem(m_hDesktop, SpecialName(kOmbrixPath), kOmbrixPath, temp, ItemImage(kOmbrixPath, 0), true);
    m_hMyComputer = AddItem(m_hDesktop, SpecialName(kMyComputer), kMyComputer, {}, ItemImage(kMyComputer, 0), true);
    for (const SBrowserMount& mount : ReadMountList())
        AddItem(m_hMyComputer, mount.path.wstring(), kDrive, mount.path.wstring(),
                ItemImage(kDrive, static_cast<int>(mount.type)), HasBrowsableContent(mount.path));
    // The drives just added are its whole contents, so it is marked as read.
    Info(m_hMyComputer)->bScanned = TRUE;
    // Expanding reads the desktop folder through OnItemExpanded, which m_bScanning does not hold
    // back. The rows already under it are kept, and the folder's own contents are appended after
    // them.
    m_hDesktop->setExpanded(true);
    m_hMyComputer->setExpanded(true);
    m_bFilledOnce = true;
    m_bScanning = false;
    // Comes after the flag is lowered, and needs the fixed rows to exist.
    UpdateDefaultPath();
    // Only the first fill selects a row by itself. A later one leaves that to its caller, as
    // Refresh returns to the former folder.
    if (first)
        setCurrentItem(m_hDesktop);
}

void CBrowseTreeView::RemoveChildren(QTreeWidgetItem* item, bool keepSpecial)
{
    // Runs backwards because takeChild shifts the children that follow. Callers raise m_bScanning
    // first, since removing the current row makes Qt choose another.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        const CTreeViewItemInfo* info = Info(child);
        if (keepSpecial && info != nullptr && IsSpecialKind(info->nKind))
            continue;
        // Cleared before the delete, so that the member does not keep pointing at a freed row.
        if (m_hLastSelected != nullptr && (m_hLastSelected == child || child->isSelected()))
            m_hLastSelected = nullptr;
        // takeChild hands the row over, and deleting it frees its whole subtree.
        delete item->takeChild(i);
    }
}

// Pages, recordings and "My Computer" fall through: nothing on disk is read for them.
void CBrowseTreeView::ScanItem(QTreeWidgetItem* item)
{
    CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    if (info->nKind == kDataFile)
        ScanDataFile(item);
    else if (IsFolderKind(info->nKind))
        ScanDirectory(item);
}

// Replaces the children of a folder row by what the folder holds now. The rows below it are
// deleted, so neither the caller nor anyone else may keep pointers to them.
void CBrowseTreeView::ScanDirectory(QTreeWidgetItem* item)
{
    CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    // Set before the reading can fail, so that an unreadable folder isn't tried again at each
    // click.
    info->bScanned = TRUE;
    // The former value is put back at the end instead of false, because RefreshFolder and others
    // call this with the flag already raised.
    const bool scanning = m_bScanning;
    m_bScanning = true;
    // On the desktop the fixed rows stay; they are not directory entries and a rescan could not
    // bring them back.
    RemoveChildren(item, info->nKind == kDesktop);
    const fs::path folder(info->strPath);
    std::error_code error;
    // An empty path or a folder that has vanished leaves a row without children and without a
    // button.
    if (info->strPath.empty() || !fs::is_directory(folder, error)) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        m_bScanning = scanning;
        return;
    }
    CWaitCursor wait;
    // The WZ4 names first: a WZ3 file beside a WZ4 file of the same name is the older copy.
    std::vector<fs::directory_entry> entries;
    // All entries are collected first because two passes follow: whether a WZ3 file is shown
    // depends on WZ4 names that may come later in the directory.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    std::vector<std::wstring> wz4Stems;
    for (const fs::directory_entry& entry : entries) {
        const std::wstring lower = Lower(entry.path().filename().wstring());
        if (MatchesDataPattern(lower) && HasExtension(lower, L".wz4"))
            wz4Stems.push_back(lower.substr(0, lower.size() - 4));
    }
    std::vector<SScanned> found;
    for (const fs::directory_entry& entry : entries) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.empty() || name[0] == L'.')
            continue;
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            // A recording folder becomes a row that can't be opened, but it goes into the list of
            // its parent folder.
            found.push_back({name, entry.path(), IsHistoryFolder(entry.path()) ? kHistory : kFolder});
            continue;
        }
        const std::wstring lower = Lower(name);
        if (!IsDataFileName(lower))
            continue;
        if (HasExtension(lower, L".wz3") &&
            std::find(wz4Stems.begin(), wz4Stems.end(), lower.substr(0, lower.size() - 4)) != wz4Stems.end())
            continue;
        found.push_back({name, entry.path(), kDataFile});
    }
    // Rank first, then the name without regard to case. Being stable, the sort leaves names that
    // differ just in case in the order the directory gave.
    std::stable_sort(found.begin(), found.end(), [](const SScanned& a, const SScanned& b) {
        const int ra = KindRank(a.kind);
        const int rb = KindRank(b.kind);
        if (ra != rb)
            return ra < rb;
        return Lower(a.name) < Lower(b.name);
    });
    for (const SScanned& entry : found) {
        bool button = false;
        if (entry.kind == kFolder) {
            button = HasBrowsableContent(entry.path);
        } else if (entry.kind == kDataFile) {
            // Each data file is probed here, so a file with the right extension but contents the
            // reader does not support gets no button.
            CKyvFileProcessor probe;
            button = probe.IsFileSupported(entry.path.wstring().c_str()) == 1;
        }
        AddItem(item, entry.name, entry.kind, entry.path.wstring(), ItemImage(entry.kind, 0), button);
    }
    item->setChildIndicatorPolicy(item->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    m_bScanning = scanning;
}

// Replaces the children of a data file row by one row per page, in the reader's order. A file that
// isn't supported ends up without rows and without a button.
void CBrowseTreeView::ScanDataFile(QTreeWidgetItem* item)
{
    CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    info->bScanned = TRUE;
    const bool scanning = m_bScanning;
    m_bScanning = true;
    RemoveChildren(item, false);
    CWaitCursor wait;
    CKyvFileProcessor probe;
    if (probe.IsFileSupported(info->strPath.c_str()) == 1) {
        // The reader lives only for this block, so rows keep the page's id and the file's path,
        // not the CKyvPage pointer. FindPage looks the page up again when it is needed.
        CKyvFileProcessor reader(info->strPath.c_str(), false, true, true);
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (CKyvPage* page : pages) {
            std::wstring label;
            page->GetLabel(label);
            GUID id;
            page->GetPageId(id);
            AddItem(item, TrimLabel(label), kPage, info->strPath, ItemImage(kPage, static_cast<int>(page->GetPageDataType())),
                    false, &id);
        }
    }
    item->setChildIndicatorPolicy(item->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    m_bScanning = scanning;
}

// Brings the label, path and contents of one preference row up to date, for the browser, save and
// Ombrix paths. With "/data/runs" set, the label becomes "Browser Path(/data/runs)"; with nothing
// set it is the bare name.
void CBrowseTreeView::RefreshSpecialItem(int kind)
{
    QTreeWidgetItem* item = GetSpecialItem(kind);
    CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    const std::wstring path = SpecialPath(kind);
    static constexpr const wchar_t* kFormats[] = {L"Browser Path(%s)", L"Save Path(%s)", L"Ombrix Path(%s)"};
    const int index = kind == kBrowserPath ? 0 : kind == kSavePath ? 1 : 2;
    item->setText(0, QString::fromStdWString(path.empty() ? std::wstring(SpecialName(kind))
                                                          : platform::Format(kFormats[index], path.c_str())));
    if (!path.empty())
        info->strPath = path;
    else if (kind == kSavePath)
        info->strPath.clear();
    else
        info->strPath = QDir::tempPath().toStdWString();
    // Its contents are read anew now when they were shown, else when it is first opened.
    const bool expanded = item->isExpanded();
    // Must be worked out before the children and the flag are reset below, since it depends on
    // both the old flag and the current row.
    const bool shown = expanded || info->bScanned != FALSE || currentItem() == item;
    const bool scanning = m_bScanning;
    m_bScanning = true;
    RemoveChildren(item, false);
    m_bScanning = scanning;
    // The path may have changed, so the old contents say nothing about it. If the row was not
    // shown, this makes the next opening read the new folder.
    info->bScanned = FALSE;
    item->setChildIndicatorPolicy(!info->strPath.empty() && HasBrowsableContent(info->strPath)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (shown) {
        ScanDirectory(item);
        // Puts back the open or closed state from before the children were removed.
        item->setExpanded(expanded);
    }
}

void CBrowseTreeView::UpdateDefaultPath()
{
    RefreshSpecialItem(kBrowserPath);
    RefreshSpecialItem(kSavePath);
    RefreshSpecialItem(kOmbrixPath);
}

// The path itself isn't passed in: the row reads it from the preferences, which must be stored
// before this call.
void CBrowseTreeView::UpdateBrowserTempPath()
{
    RefreshSpecialItem(kOmbrixPath);
}

// The folder given is not used, for the same reason: the preferences decide what the row shows.
void CBrowseTreeView::OnUpdateBrowserPath(const std::wstring& /*folder*/)
{
    RefreshSpecialItem(kBrowserPath);
}

void CBrowseTreeView::OnUpdateDefaultPath()
{
    RefreshSpecialItem(kSavePath);
}

void CBrowseTreeView::OnUpdateTempPath()
{
    RefreshSpecialItem(kOmbrixPath);
}

// The lazy load. Once the flag is set, closing and opening a row shows the same children until
// something rescans it.
void CBrowseTreeView::OnItemExpanded(QTreeWidgetItem* item)
{
    const CTreeViewItemInfo* info = Info(item);
    if (info != nullptr && info->bScanned == FALSE)
        ScanItem(item);
}

void CBrowseTreeView::OnSelectionChanged()
{
    // While rows are being rebuilt the current row changes by itself; handling that would send the
    // list entries for rows about to be deleted.
    if (m_bScanning)
        return;
    QTreeWidgetItem* item = currentItem();
    m_hLastSelected = item;
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    // A folder must be read now because its list is made from its child rows. A data file is
    // listed by its path alone, so its pages wait until it is expanded.
    if (info->bScanned == FALSE && (IsFolderKind(info->nKind)))
        ScanItem(item);
    BuildEntries(item);
}

// Turns the selected row into the entries of the page list. A page, file or recording gives
// itself; other rows give their direct data files and recordings. A folder with two subfolders,
// three data files and one recording gives four entries.
void CBrowseTreeView::BuildEntries(QTreeWidgetItem* item)
{
    std::vector<tagListViewWZ3Info> entries;
    const CTreeViewItemInfo* info = Info(item);
    if (info != nullptr) {
        switch (info->nKind) {
        case kPage:
            entries.push_back({info->strPath, kPage, info->pageId});
            break;
        case kDataFile:
            entries.push_back({info->strPath, kDataFile, {}});
            break;
        case kHistory:
            entries.push_back({info->strPath, kHistory, {}});
            break;
        default:
            for (int i = 0; i < item->childCount(); ++i)
                if (const CTreeViewItemInfo* child = Info(item->child(i));
                    child != nullptr && (child->nKind == kDataFile || child->nKind == kHistory))
                    entries.push_back({child->strPath, child->nKind, {}});
            break;
        }
    }
    // Sent even when empty, or with no row at all, so that the list does not keep the former
    // folder's pages.
    if (m_pChild != nullptr)
        m_pChild->ShowEntries(std::move(entries));
}

// Describes the current row as text that ExpandTo can follow after a rebuild. A folder "runs" on
// the volume "/data" reads "Desktop\My Computer\/data\runs". Without a current row the text is
// empty.
std::wstring CBrowseTreeView::GetDirectory() const
{
    std::vector<std::wstring> parts;
    for (const QTreeWidgetItem* item = currentItem(); item != nullptr; item = item->parent()) {
        const CTreeViewItemInfo* info = Info(item);
        // The label of a fixed row may carry its path in brackets, which changes with the
        // preferences; the fixed name does not.
        if (info != nullptr && IsSpecialKind(info->nKind))
            parts.emplace_back(SpecialName(info->nKind));
        else
            parts.push_back(item->text(0).toStdWString());
    }
    std::wstring text;
    // The walk went from the row up to the root, so the parts are joined backwards.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!text.empty())
            text += L"\\";
        text += *it;
    }
    return text;
}

QTreeWidgetItem* CBrowseTreeView::FindChild(QTreeWidgetItem* parent, const std::wstring& text)
{
    if (parent == nullptr)
        return nullptr;
    // Reads the parent if needed, so a path can be followed through rows that were never opened.
    if (const CTreeViewItemInfo* info = Info(parent); info != nullptr && info->bScanned == FALSE)
        ScanItem(parent);
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        const CTreeViewItemInfo* info = Info(child);
        // Compares the exact label, or the fixed name for rows whose label carries a path. Among
        // equal labels, as pages may have, the first one wins.
        if (child->text(0).toStdWString() == text || (info != nullptr && IsSpecialKind(info->nKind) && text == SpecialName(info->nKind)))
            return child;
    }
    return nullptr;
}

// Opens the tree down to a folder given as text of GetDirectory or as a path of the file system,
// and selects it. If a part is missing, the deepest row reached is selected and the result is
// FALSE.
BOOL CBrowseTreeView::ExpandTo(const std::wstring& folder)
{
    if (m_hDesktop == nullptr)
        return FALSE;
    std::vector<std::wstring> parts = Split(folder, L'\\');
    if (parts.empty())
        return FALSE;
    if (parts.front() != SpecialName(kDesktop)) {
        // A path of the file system: under "My Computer".
        parts.insert(parts.begin(), {SpecialName(kDesktop), SpecialName(kMyComputer)});
    }
    QTreeWidgetItem* item = m_hDesktop;
    bool found = true;
    size_t at = 1;
    // "Desktop\My Computer" alone has two parts and takes the ordinary walk below; just what lies
    // under it has to be matched to a volume.
    if (parts.size() >= 3 && parts[1] == SpecialName(kMyComputer)) {
        // The rest is one path of the file system: its volume, then its folders.
        std::wstring rest;
        for (size_t i = 2; i < parts.size(); ++i)
            rest += (rest.empty() || rest.back() == L'/' ? L"" : L"/") + parts[i];
        const fs::path path = fs::path(rest).lexically_normal();
        QTreeWidgetItem* drive = nullptr;
        size_t best = 0;
        for (int i = 0; i < m_hMyComputer->childCount(); ++i) {
            const fs::path mount(Info(m_hMyComputer->child(i))->strPath);
            // Compares whole path components, so the volume "/data" does not match "/database".
            const auto [end, unused] = std::mismatch(mount.begin(), mount.end(), path.begin(), path.end());
            static_cast<void>(unused);
            const size_t length = static_cast<size_t>(std::distance(mount.begin(), mount.end()));
            // The longest matching volume wins, because "/" matches every absolute path. For
            // "/data/runs" with the volumes "/" and "/data", the lengths are 1 and 2, "/data" is
            // taken and "runs" is left to walk.
            if (end == mount.end() && (drive == nullptr || length > best)) {
                drive = m_hMyComputer->child(i);
                best = length;
            }
        }
        m_hMyComputer->setExpanded(true);
        if (drive == nullptr) {
            setCurrentItem(m_hMyComputer);
            return FALSE;
        }
        item = drive;
        const fs::path relative = path.lexically_relative(fs::path(Info(drive)->strPath));
        parts.clear();
        // When the path is the volume itself the relative path is ".", which is skipped; no parts
        // remain and the drive row is selected.
        for (const fs::path& part : relative)
            if (part != L"." && !part.empty())
                parts.push_back(part.wstring());
        // The parts now begin below the drive, without a root name to step over.
        at = 0;
    }
    for (; at < parts.size(); ++at) {
        // Expanding reads the row before its children are searched.
        item->setExpanded(true);
        QTreeWidgetItem* child = FindChild(item, parts[at]);
        if (child == nullptr) {
            found = false;
            break;
        }
        item = child;
    }
    // A data file reached last is opened too, which loads its pages; a page has nothing to open.
    if (const CTreeViewItemInfo* info = Info(item); info != nullptr && info->nKind != kPage)
        item->setExpanded(true);
    // Changing the current row fills the list through OnSelectionChanged.
    setCurrentItem(item);
    scrollToItem(item);
    return found ? TRUE : FALSE;
}

// The result of ExpandTo is not used: if the folder is gone, the nearest row left on its path is
// selected.
void CBrowseTreeView::ExpandLastOpenedDirectory()
{
    if (!m_strCurrentFolder.empty())
        ExpandTo(m_strCurrentFolder);
}

void CBrowseTreeView::Refresh()
{
    // Taken as text before the rebuild, which deletes the current row. Without a selection the
    // folder remembered last is used.
    const std::wstring folder = currentItem() != nullptr ? GetDirectory() : m_strCurrentFolder;
    PopulateTree();
    m_strCurrentFolder = folder;
    ExpandLastOpenedDirectory();
}

// Searches loaded rows only; a file in a folder never opened is not found. Page rows carry their
// file's path, so a caller after the file itself must pass its kind; a negative kind matches any.
QTreeWidgetItem* CBrowseTreeView::FindItemByPath(const std::wstring& path, int kind) const
{
    for (QTreeWidgetItemIterator it(const_cast<CBrowseTreeView*>(this)); *it != nullptr; ++it) {
        const CTreeViewItemInfo* info = Info(*it);
        if (info != nullptr && (kind < 0 || info->nKind == kind) && !info->strPath.empty() &&
            IsSameFile(info->strPath, path))
            return *it;
    }
    return nullptr;
}

// One folder can appear more than once, for instance under its drive and as the browser path, so
// all its rows are collected. Rows not yet read are left out, as they read the current state when
// opened.
std::vector<QTreeWidgetItem*> CBrowseTreeView::FolderItems(const fs::path& folder) const
{
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(const_cast<CBrowseTreeView*>(this)); *it != nullptr; ++it) {
        const CTreeViewItemInfo* info = Info(*it);
        if (info != nullptr && IsFolderKind(info->nKind) && info->bScanned != FALSE && !info->strPath.empty() &&
            IsSameFile(info->strPath, folder))
            items.push_back(*it);
    }
    return items;
}

// Rescans every loaded row of the folder and then restores the selection.
void CBrowseTreeView::RefreshFolder(const fs::path& folder)
{
    // The item selected is found again by what it showed.
    const CTreeViewItemInfo* current = Info(currentItem());
    const std::wstring path = current != nullptr ? current->strPath : std::wstring();
    const int kind = current != nullptr ? current->nKind : -1;
    const GUID page = current != nullptr ? current->pageId : GUID{};
    QTreeWidgetItem* currentParent = currentItem() != nullptr ? currentItem()->parent() : nullptr;
    const bool wasScanning = m_bScanning;
    m_bScanning = true;
    for (QTreeWidgetItem* item : FolderItems(folder)) {
        const bool expanded = item->isExpanded();
        ScanDirectory(item);
        item->setExpanded(expanded);
    }
    m_bScanning = wasScanning;
    QTreeWidgetItem* again = nullptr;
    // Row pointers from before the rescan can't be trusted, so the row is recognised by kind, path
    // and page id together. A kind of -1 means that nothing was selected.
    if (kind >= 0) {
        for (QTreeWidgetItemIterator it(this); *it != nullptr && again == nullptr; ++it)
            if (const CTreeViewItemInfo* info = Info(*it);
                info != nullptr && info->nKind == kind && info->strPath == path && info->pageId == page)
                again = *it;
    }
    // Reached when the selected file was moved away, or when a page was selected and its file's
    // row was rebuilt without its pages loaded. The first row of the folder is taken then, or the
    // former parent if no row shows the folder.
    if (again == nullptr)
        again = FolderItems(folder).empty() ? currentParent : FolderItems(folder).front();
    // A new current row fills the list by its signal. If the row stays the same no signal comes,
    // so the list is filled directly.
    if (again != nullptr && again != currentItem())
        setCurrentItem(again);
    else
        BuildEntries(currentItem());
}

// Reads the pages again wherever the file's row has been loaded. Paths are compared as exact text,
// so callers pass a path taken from a row.
void CBrowseTreeView::RefreshDataFile(const std::wstring& path)
{
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        CTreeViewItemInfo* info = Info(*it);
        if (info == nullptr || info->nKind != kDataFile || info->strPath != path || info->bScanned == FALSE)
            continue;
        const bool expanded = (*it)->isExpanded();
        // The page rows are about to be deleted, so a selected page first gives the selection to
        // its file.
        const bool selectedInside = currentItem() != nullptr && currentItem()->parent() == *it;
        if (selectedInside)
            setCurrentItem(*it);
        ScanDataFile(*it);
        (*it)->setExpanded(expanded);
    }
}

// Shows a file that was just written, provided it lies directly in the folder the user is looking
// at; files elsewhere are ignored.
void CBrowseTreeView::UpdateBrowseFileAdded(const std::wstring& path, int /*partial*/, BOOL keepSelection)
{
    // Climbs from the selection to the nearest folder row: a selected page leads to its file and
    // then to the file's folder.
    QTreeWidgetItem* folderItem = currentItem();
    while (folderItem != nullptr && (Info(folderItem) == nullptr || !IsFolderKind(Info(folderItem)->nKind)))
        folderItem = folderItem->parent();
    const CTreeViewItemInfo* folderInfo = Info(folderItem);
    if (folderInfo == nullptr || folderInfo->strPath.empty())
        return;
    const fs::path file(path);
    if (!IsSameFile(file.parent_path(), folderInfo->strPath))
        return;
    QTreeWidgetItem* shown = nullptr;
    for (int i = 0; i < folderItem->childCount(); ++i)
        if (const CTreeViewItemInfo* child = Info(folderItem->child(i));
            child != nullptr && child->nKind == kDataFile && IsSameFile(child->strPath, path))
            shown = folderItem->child(i);
    // Noted before the rescan, which may delete the current row.
    const bool listShowsFolder = currentItem() == folderItem;
    // The file has a row already, so its pages are read again and the list is told; the folder's
    // other rows stay as they are.
    if (shown != nullptr) {
        RefreshDataFile(Info(shown)->strPath);
        if (m_pChild != nullptr)
            m_pChild->BrowserFileAdded(path);
        return;
    }
    m_bScanning = true;
    ScanDirectory(folderItem);
    m_bScanning = false;
    folderItem->setExpanded(true);
    // Searched again among the new rows. It stays null when ScanDirectory leaves the file out, as
    // it does for a WZ3 file beside a WZ4 file of the same name.
    QTreeWidgetItem* added = nullptr;
    for (int i = 0; i < folderItem->childCount(); ++i)
        if (const CTreeViewItemInfo* child = Info(folderItem->child(i));
            child != nullptr && child->nKind == kDataFile && IsSameFile(child->strPath, path))
            added = folderItem->child(i);
    // Selecting the new row fills the list by its signal; otherwise the list is rebuilt if it was
    // showing this folder.
    if (added != nullptr && keepSelection == FALSE)
        setCurrentItem(added);
    else if (listShowsFolder)
        BuildEntries(folderItem);
}

// Unlike UpdateBrowseFileAdded this does not climb: the current row itself must be the folder that
// holds the new one. The list is rebuilt afterwards because it includes recordings.
void CBrowseTreeView::AddTempFolder(const std::wstring& path)
{
    QTreeWidgetItem* folderItem = currentItem();
    const CTreeViewItemInfo* info = Info(folderItem);
    if (info == nullptr || !IsFolderKind(info->nKind) || info->strPath.empty())
        return;
    if (!IsSameFile(fs::path(path).parent_path(), info->strPath))
        return;
    m_bScanning = true;
    ScanDirectory(folderItem);
    m_bScanning = false;
    folderItem->setExpanded(true);
    BuildEntries(folderItem);
}

int CBrowseTreeView::Tell(UINT textId, UINT type, const std::wstring& argument)
{
    // The text serves as a format only when an argument is given, so a catalogue text with a
    // placeholder needs one. The delete question has a caption of its own. Returns the button
    // pressed.
    std::wstring text = Catalogue(textId);
    if (!argument.empty())
        text = platform::Format(text.c_str(), argument.c_str());
    return GetUserDialogs().MessageBox(this, text, Catalogue(textId == IDS_DELETE_QUESTION ? IDS_DELETE_CAPTION : IDS_CAPTION), type);
}

// ---- context menu and commands ----

std::unique_ptr<QMenu> CBrowseTreeView::BuildContextMenu(QTreeWidgetItem* item)
{
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return nullptr;
    const int kind = info->nKind;
    const bool dataFile = kind == kDataFile;
    // Starts from the commands of a row with nothing on the clipboard and is narrowed below. Null
    // instead of a menu means that none is shown.
    std::map<UINT, bool> enabled = {{ID_COPY, true},     {ID_CUT, true},     {ID_DELETE, true},
                                    {ID_PASTE, false},   {ID_PROPERTIES, true}, {ID_SAVE_AS, dataFile},
                                    {ID_OPEN_ALL, dataFile}, {ID_OPEN_IN_EXPLORER, true}};
    // With an empty clipboard only data files have a menu. With a page held, other rows get one
    // too, but just a data file can take the page. With a file held, a folder or drive offers
    // Paste alone, and the remaining rows lose Save As, Paste and Open All.
    if (!m_clip) {
        if (!dataFile)
            return nullptr;
    } else if (m_clip->nKind == kPage) {
        if (IsSpecialKind(kind))
            return nullptr;
        enabled[ID_PASTE] = dataFile;
    } else {
        if (IsSpecialKind(kind))
            return nullptr;
        if (kind == kFolder || kind == kDrive) {
            for (auto& [id, on] : enabled)
                on = id == ID_PASTE;
        } else {
            enabled[ID_SAVE_AS] = false;
            enabled[ID_PASTE] = false;
            enabled[ID_OPEN_ALL] = false;
        }
    }
    // The pointer owns the menu although it also has a Qt parent; deleting it takes it off the
    // parent, so it is not freed twice.
    auto menu = std::make_unique<QMenu>(this);
    struct SEntry {
        UINT id;
        const char* text;
        const char* icon;
    };
    static constexpr SEntry kEntries[] = {
        {ID_COPY, "&Copy", "edit-copy"},          {ID_CUT, "Cu&t", "edit-cut"},
        {ID_DELETE, "&Delete", "edit-delete"},    {ID_PASTE, "&Paste", "edit-paste"},
        {ID_PROPERTIES, "P&roperties", "document-properties"}, {ID_SAVE_AS, "Save &As...", "document-save-as"},
        {ID_OPEN_ALL, "&Open All", "document-open"}, {ID_OPEN_IN_EXPLORER, "Open in &File Manager", "folder-open"},
    };
    for (const SEntry& entry : kEntries) {
        QAction* action = menu->addAction(ThemeIcon(entry.icon), QString::fromLatin1(entry.text));
        action->setData(entry.id);
        action->setEnabled(enabled[entry.id]);
        if (entry.id == ID_PASTE || entry.id == ID_PROPERTIES)
            menu->addSeparator();
        connect(action, &QAction::triggered, this, [this, id = entry.id] { OnCommand(id); });
    }
    return menu;
}

void CBrowseTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item == nullptr)
        return;
    // The commands act on the current row, not on the one under the mouse, so the row is selected
    // first.
    setCurrentItem(item);
    if (std::unique_ptr<QMenu> menu = BuildContextMenu(item))
        menu->exec(event->globalPos());
}

void CBrowseTreeView::OnCommand(UINT id)
{
    QTreeWidgetItem* item = currentItem();
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr)
        return;
    switch (id) {
    case ID_COPY:
    case ID_CUT:
        // Copy and Cut just note what was chosen; no file changes until Paste. On other kinds the
        // former clipboard stays.
        if (info->nKind == kDataFile || info->nKind == kPage)
            m_clip = SClip{info->strPath, info->nKind, info->pageId, id == ID_CUT ? TRUE : FALSE};
        return;
    case ID_DELETE:
        OnDelete();
        return;
    case ID_PASTE:
        OnPaste(item);
        return;
    case ID_SAVE_AS:
        if (info->nKind == kDataFile)
            OnSaveAs(item);
        return;
    case ID_OPEN_ALL:
        OnOpenAll(item);
        return;
    case ID_OPEN_IN_EXPLORER:
        OnOpenInExplorer(item);
        return;
    default:
        return;   // Properties: nothing to show
    }
}

void CBrowseTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        // Only data files and pages are deleted; on anything else the key does nothing.
        if (const CTreeViewItemInfo* info = Info(currentItem());
            info != nullptr && (info->nKind == kDataFile || info->nKind == kPage))
            OnDelete();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Deletes the selected file from disk, or the selected page from its file, after asking. The row
// goes only when that has succeeded.
void CBrowseTreeView::OnDelete()
{
    QTreeWidgetItem* item = currentItem();
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr || (info->nKind != kDataFile && info->nKind != kPage))
        return;
    if (Tell(IDS_DELETE_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The clipboard may name what is being deleted, so it is emptied, whatever the outcome below.
    m_clip.reset();
    const std::wstring path = info->strPath;
    bool done = false;
    if (info->nKind == kDataFile) {
        std::error_code error;
        // remove gives false without an error when the file was gone already, and that counts as
        // failed too.
        done = fs::remove(path, error) && !error;
    } else {
        CKyvFileProcessor probe;
        const bool wz3 = probe.IsFileSupported(path.c_str()) == 1 && IsWz3Version(probe.GetVersion());
        // The file is read afresh, since the tree keeps just the id of the page.
        CKyvFileProcessor reader(path.c_str());
        CKyvPage* page = reader.GetLastResult() == CKyvFileProcessor::kResultRead ? FindPage(reader, info->pageId) : nullptr;
        done = page != nullptr && reader.DeletePage(page, wz3);
    }
    if (!done) {
        Tell(IDS_DELETE_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    // Selection moves to the parent before the row is deleted, with the handler held back, and the
    // list is then filled once. A file or page row always has a parent, since the desktop is the
    // one top row.
    m_bScanning = true;
    setCurrentItem(parent);
    delete item;
    m_bScanning = false;
    m_hLastSelected = parent;
    BuildEntries(parent);
}

void CBrowseTreeView::OnPaste(QTreeWidgetItem* target)
{
    const CTreeViewItemInfo* info = Info(target);
    if (!m_clip || info == nullptr)
        return;
    // A copy, because the paste methods take a reference and empty m_clip before they have
    // finished with the path.
    const SClip clip = *m_clip;
    // A file goes into a folder or drive, a page into a data file; any other pairing does nothing.
    if (clip.nKind == kDataFile && (info->nKind == kFolder || info->nKind == kDrive))
        PasteDataFile(clip, target);
    else if (clip.nKind == kPage && info->nKind == kDataFile)
        PastePage(clip, target);
}

// Copies or moves a file into the folder of the target row. The paths are taken out first because
// the refresh may delete that row.
void CBrowseTreeView::PasteDataFile(const SClip& clip, QTreeWidgetItem* target)
{
    const fs::path from(clip.strPath);
    const fs::path folder(Info(target)->strPath);
    // Only the file's own name goes into the folder chosen.
    const fs::path to = folder / from.filename();
    const EBrowserFileResult result = clip.bCut != FALSE ? MoveDataFile(from, to, false) : CopyDataFile(from, to);
    // SourceKept also changes the target folder, so the rows are refreshed as after a success, but
    // the user is told that the move failed.
    if (result == EBrowserFileResult::Done || result == EBrowserFileResult::SourceKept) {
        // A cut can be pasted once; a copy stays on the clipboard for further pastes.
        if (clip.bCut != FALSE)
            m_clip.reset();
        RefreshFolder(folder);
        if (clip.bCut != FALSE)
            RefreshFolder(from.parent_path());
        Tell(result == EBrowserFileResult::Done ? IDS_DONE : IDS_MOVE_FAILED,
             result == EBrowserFileResult::Done ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (result == EBrowserFileResult::TargetExists || result == EBrowserFileResult::SameFile)
        Tell(IDS_TARGET_EXISTS, MB_OK | MB_ICONEXCLAMATION, to.wstring());
    else
        Tell(clip.bCut != FALSE ? IDS_MOVE_FAILED : IDS_COPY_FAILED, MB_OK | MB_ICONEXCLAMATION);
}

// Puts the page noted on the clipboard into another data file, in place when that file has version
// 6 and otherwise into a new file the user names. The clipboard and the rows change only after the
// write has succeeded.
void CBrowseTreeView::PastePage(const SClip& clip, QTreeWidgetItem* target)
{
    const std::wstring targetPath = Info(target)->strPath;
    const UINT failed = clip.bCut != FALSE ? IDS_PAGE_MOVE_FAILED : IDS_PAGE_COPY_FAILED;
    if (clip.bCut != FALSE && IsSameFile(clip.strPath, targetPath))
        return;   // the page is there already
    CKyvFileProcessor probe;
    if (probe.IsFileSupported(targetPath.c_str()) != 1) {
        Tell(failed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A file of an older format is left as it is: the page goes into a new WZ4 file.
    std::wstring newPath;
    if (probe.GetVersion() != 6) {
        // Suggests the target's own name with the new extension: "run.wz3" becomes "run.WZ4".
        const fs::path suggested = fs::path(targetPath).replace_extension(L".WZ4");
        CFileDialogEx dialog(FALSE, L"*.wz4", suggested.wstring(), OFN_HIDEREADONLY,
                             L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||", this);
        if (dialog.DoModal() != IDOK)
            return;
        newPath = dialog.GetPathName();
        if (newPath.empty())
            return;
        // A name typed without the extension gets it, and this must happen before the check below,
        // so that the final name is the one tested.
        if (!HasExtension(Lower(newPath), L".wz4"))
            newPath += L".WZ4";
        std::error_code error;
        // An existing file is never replaced here, whether it is the target itself or another one.
        if (IsSameFile(newPath, targetPath) || fs::exists(newPath, error)) {
            Tell(IDS_TARGET_EXISTS, MB_OK | MB_ICONEXCLAMATION, newPath);
            return;
        }
    }
    // The page belongs to this reader, so the reader must live until the page has been moved or
    // copied.
    CKyvFileProcessor source(clip.strPath.c_str());
    CKyvPage* page = source.GetLastResult() == CKyvFileProcessor::kResultRead ? FindPage(source, clip.pageId) : nullptr;
    CKyvFileProcessor destination(targetPath.c_str());
    bool done = false;
    if (page != nullptr && destination.GetLastResult() == CKyvFileProcessor::kResultRead) {
        // Null stands for writing into the target itself.
        const wchar_t* writeTo = newPath.empty() ? nullptr : newPath.c_str();
        if (clip.bCut != FALSE) {
            CKyvFileProcessor probeSource;
            const bool wz3Source = probeSource.IsFileSupported(clip.strPath.c_str()) == 1 && IsWz3Version(probeSource.GetVersion());
            done = destination.MovePage(&source, page, writeTo, wz3Source);
        } else {
            std::unique_ptr<CKyvPage> copy(destination.CopyPage(page));
            // Until AddPage succeeds the copy is owned here and freed on failure. Afterwards the
            // destination owns it, and without the release it would be deleted twice.
            if (copy && destination.AddPage(copy.get(), true, writeTo, false)) {
                static_cast<void>(copy.release());   // the destination's now
                done = true;
            }
        }
    }
    if (!done) {
        Tell(failed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (clip.bCut != FALSE)
        m_clip.reset();
    // A new file needs a row in its folder; a changed one just needs its pages read again.
    if (!newPath.empty())
        RefreshFolder(fs::path(newPath).parent_path());
    else
        RefreshDataFile(targetPath);
    // The source has lost the page, so its rows are read again too.
    if (clip.bCut != FALSE)
        RefreshDataFile(clip.strPath);
    BuildEntries(currentItem());
    Tell(IDS_DONE, MB_OK | MB_ICONINFORMATION);
}

// Moves the file to the name chosen; it does not leave a copy behind. The path is copied out
// because the refreshes below may delete the row.
void CBrowseTreeView::OnSaveAs(QTreeWidgetItem* item)
{
    const std::wstring source = Info(item)->strPath;
    CFileDialogEx dialog(FALSE, L"wz4", source, OFN_HIDEREADONLY, L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring target = dialog.GetPathName();
    if (target.empty())
        return;
    // The file itself is never its own copy: saving it onto itself would delete it.
    if (IsSameFile(source, target)) {
        Tell(IDS_SAVE_AS_SAME_FILE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::error_code error;
    // Becomes true only after the user has agreed to replace the existing file.
    bool replace = false;
    if (fs::exists(target, error)) {
        if (Tell(IDS_SAVE_AS_REPLACE, MB_YESNO | MB_ICONQUESTION, target) != IDYES)
            return;
        replace = true;
    }
    const EBrowserFileResult result = MoveDataFile(source, target, replace);
    if (result != EBrowserFileResult::Done && result != EBrowserFileResult::SourceKept) {
        Tell(IDS_MOVE_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The clipboard held the old path, where the file no longer is expected.
    if (m_clip && IsSameFile(m_clip->strPath, source))
        m_clip.reset();
    // Both folders are refreshed; when they are the same one, the second pass finds nothing new.
    RefreshFolder(fs::path(source).parent_path());
    RefreshFolder(fs::path(target).parent_path());
    if (result == EBrowserFileResult::SourceKept)
        Tell(IDS_MOVE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    else
        GetUserDialogs().MessageBox(this, L"File Move success...", Catalogue(IDS_CAPTION), MB_OK | MB_ICONINFORMATION);
}

void CBrowseTreeView::OnOpenAll(QTreeWidgetItem* item)
{
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr || (info->nKind != kDataFile && info->nKind != kPage) || m_pChild == nullptr)
        return;
    if (COrqMDIFrameWnd* frame = m_pChild->GetOrqFrame()) {
        // A local copy keeps the text alive during the call even if its handling rebuilds the row.
        // The pointer sent ends with this block, so a receiver that needs the path longer must
        // copy it.
        const std::wstring path = info->strPath;
        SendPrivateMessage(frame, COrqMDIFrameWnd::WM_OPEN_ALL_CHILD_GRAPH, reinterpret_cast<WPARAM>(path.c_str()), 0);
    }
}

void CBrowseTreeView::OnOpenInExplorer(QTreeWidgetItem* item)
{
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr || info->strPath.empty())
        return;
    // A folder or recording is opened itself, a file or page through the folder around it:
    // "/data/runs/a.wz4" opens "/data/runs".
    fs::path folder(info->strPath);
    if (!IsFolderKind(info->nKind) && info->nKind != kHistory)
        folder = folder.parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(folder.wstring())));
}

// ---- dragging ----

void CBrowseTreeView::startDrag(Qt::DropActions /*supported*/)
{
    QTreeWidgetItem* item = currentItem();
    const CTreeViewItemInfo* info = Info(item);
    if (info == nullptr || info->nKind != kDataFile)
        return;
    auto* mime = new QMimeData;   // the drag's
    // The drag carries the file's path as UTF-8 under the browser's own format, which is the one
    // format the drop side accepts.
    mime->setData(QString::fromLatin1(kDragFormat), QString::fromStdWString(info->strPath).toUtf8());
    auto* drag = new QDrag(this);   // Qt deletes it after the drop
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    // Returns when the drag has ended. The result is not needed, because dropEvent does the move.
    drag->exec(Qt::MoveAction);
}

void CBrowseTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Accepts the drag over any row. Whether the row can take the file is decided in DropItem, which
// can tell the user why not.
void CBrowseTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CBrowseTreeView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
        event->ignore();
        return;
    }
    const std::wstring path = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kDragFormat))).toStdWString();
    // The row is found again by its path; if no loaded row shows that file, the drop does nothing.
    QTreeWidgetItem* source = FindItemByPath(path, kDataFile);
    // Null when the drop lands below the last row; DropItem reports that as an invalid target.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    event->setDropAction(Qt::IgnoreAction);   // the move is ours: the view removes nothing
    event->accept();
    if (source != nullptr)
        DropItem(source, target);
}

void CBrowseTreeView::DropItem(QTreeWidgetItem* source, QTreeWidgetItem* target)
{
    const CTreeViewItemInfo* from = Info(source);
    const CTreeViewItemInfo* to = Info(target);
    if (from == nullptr || from->nKind != kDataFile)
        return;
    // Its own folder, however the tree reaches it (a special item may show the same folder).
    const bool ownFolder = to != nullptr && IsFolderKind(to->nKind) && !to->strPath.empty() &&
                           IsSameFile(to->strPath, fs::path(from->strPath).parent_path());
    // Tested before the kind of the target: the file's own row, or a fixed row showing its folder,
    // would otherwise be reported as an invalid target.
    if (target == source || target == source->parent() || ownFolder) {
        Tell(IDS_DROP_ON_ITSELF, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Fixed rows take no drops, even those that show a folder; this matches what OnPaste accepts.
    if (to == nullptr || (to->nKind != kFolder && to->nKind != kDrive)) {
        Tell(IDS_DROP_INVALID, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Copied before the move, since the refreshes below delete rows and with them what from and to
    // point at.
    const fs::path file(from->strPath);
    const fs::path folder(to->strPath);
    // The file keeps its name, and replacing is not allowed here.
    const EBrowserFileResult result = MoveDataFile(file, folder / file.filename(), false);
    if (result != EBrowserFileResult::Done && result != EBrowserFileResult::SourceKept) {
        Tell(IDS_MOVE_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A file on the clipboard has a new place now, so the old path is dropped.
    if (m_clip && IsSameFile(m_clip->strPath, file))
        m_clip.reset();
    // The source folder comes first, then the one that received the file; each call restores the
    // selection as far as it can.
    RefreshFolder(file.parent_path());
    RefreshFolder(folder);
}
