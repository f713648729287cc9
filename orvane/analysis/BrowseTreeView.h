#pragma once
// The folder tree of the data-file browser: the desktop with the program's special folders
// ("Browser Path", "Save Path", "Ombrix Path") and "My Computer" with the mounted volumes, the
// folders, data files (WZ3 and WZ4) with their pages, and history recordings. Selecting an item
// hands its entries to the page list; from here data files and pages are copied, moved,
// deleted and saved under new names. User-interface thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTreeWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CBrowseChildWnd;
class QMenu;

// What each tree item carries.
struct CTreeViewItemInfo {
    int nKind = 6;
    GUID pageId{};
    std::wstring strPath;
    BOOL bScanned = FALSE;
    QTreeWidgetItem* hItem = nullptr;
};

// One entry the tree hands to the page list: a data file, one page of it, or a recording.
struct tagListViewWZ3Info {
    std::wstring strPath;
    int nKind = 5;
    GUID pageId{};

    bool operator==(const tagListViewWZ3Info&) const = default;
};

class CBrowseTreeView : public QTreeWidget, public CTWin {
public:
    // Item kinds.
    static constexpr int kPage = 1;
    static constexpr int kBrowserPath = 2;
    static constexpr int kSavePath = 3;
    static constexpr int kDraggable = 4;
    static constexpr int kDataFile = 5;
    static constexpr int kFolder = 6;
    static constexpr int kDesktop = 7;
    static constexpr int kDrive = 8;
    static constexpr int kMyComputer = 9;
    static constexpr int kOmbrixPath = 10;
    static constexpr int kHistory = 11;

    // The context menu 0x1926.
    static constexpr UINT IDR_CONTEXT_MENU = 0x1926;
    static constexpr UINT ID_COPY = 0xAD51;
    static constexpr UINT ID_CUT = 0xAD4F;
    static constexpr UINT ID_DELETE = 0xAD55;
    static constexpr UINT ID_PASTE = 0xAD53;
    static constexpr UINT ID_PROPERTIES = 0xAD56;
    static constexpr UINT ID_SAVE_AS = 0xE79D;
    static constexpr UINT ID_OPEN_ALL = 0xE7CD;
    static constexpr UINT ID_OPEN_IN_EXPLORER = 0xF00B;

    // Texts of the resource catalogue.
    static constexpr UINT IDS_DONE = 0x7542;
    static constexpr UINT IDS_MOVE_FAILED = 0x7543;
    static constexpr UINT IDS_TARGET_EXISTS = 0x7544;
    static constexpr UINT IDS_COPY_FAILED = 0x7549;
    static constexpr UINT IDS_PAGE_COPY_FAILED = 0x75C0;
    static constexpr UINT IDS_PAGE_MOVE_FAILED = 0x75C1;
    static constexpr UINT IDS_CAPTION = 0x753A;
    static constexpr UINT IDS_DELETE_QUESTION = 0x7546;
    static constexpr UINT IDS_DELETE_CAPTION = 0x178A;
    static constexpr UINT IDS_DELETE_FAILED = 0x7547;
    static constexpr UINT IDS_DROP_ON_ITSELF = 0x7645;
    static constexpr UINT IDS_DROP_INVALID = 0x75A3;
    static constexpr UINT IDS_SAVE_AS_SAME_FILE = 0x7548;
    static constexpr UINT IDS_SAVE_AS_REPLACE = 0x754A;

    // The sort rank of a kind among siblings, lower first.
    static int KindRank(int kind);
    // The image-list index of an item of the kind (a drive by its type, a page by its data type).
    static int ItemImage(int kind, int subType);

    explicit CBrowseTreeView(CBrowseChildWnd* child, QWidget* parent = nullptr);
    ~CBrowseTreeView() override;

    // Fills the tree: the desktop, its special items and "My Computer" with the volumes.
    void PopulateTree();
    // Expands to the current folder text and selects it.
    void ExpandLastOpenedDirectory();
    // The folder text of the selected item: the item texts from the root, the special items by
    // their plain names, joined by "\".
    std::wstring GetDirectory() const;
    // The folder text the tree expands to.
    void SetCurrentFolder(const std::wstring& folder) { m_strCurrentFolder = folder; }
    const std::wstring& GetCurrentFolder() const { return m_strCurrentFolder; }
    // Expands to the item the folder text names (or an absolute path) and selects it; FALSE
    // when no such item is found (the deepest found is selected).
    BOOL ExpandTo(const std::wstring& folder);

    // A data file was written: shown under the selected folder (refreshed when shown already).
    void UpdateBrowseFileAdded(const std::wstring& path, int partial, BOOL keepSelection);
    // A subfolder was made: shown when it lies in the selected folder.
    void AddTempFolder(const std::wstring& path);
    void OnUpdateBrowserPath(const std::wstring& folder);
    void OnUpdateDefaultPath();
    void OnUpdateTempPath();
    // The special items from the preferences, each rebuilt with its folder's contents.
    void UpdateDefaultPath();
    void UpdateBrowserTempPath();
    // Clear and rebuild, keeping the folder that was current expanded and selected.
    void Refresh();

    // The context-menu commands on the current item.
    void OnCommand(UINT id);
    // The context menu for item as it would show: null where none shows.
    std::unique_ptr<QMenu> BuildContextMenu(QTreeWidgetItem* item);

    // Moves the data file of source into the folder or drive target, as a drop does.
    void DropItem(QTreeWidgetItem* source, QTreeWidgetItem* target);

    static CTreeViewItemInfo* Info(QTreeWidgetItem* item);
    static const CTreeViewItemInfo* Info(const QTreeWidgetItem* item);
    QTreeWidgetItem* GetDesktopItem() const { return m_hDesktop; }
    QTreeWidgetItem* GetSpecialItem(int kind) const;
    // The child of parent shown with text (scanned first); null when none.
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const std::wstring& text);
    // The item whose path (and page) is given, among the scanned ones; null when none.
    QTreeWidgetItem* FindItemByPath(const std::wstring& path, int kind = -1) const;
    // Scans a folder item's folder (or a data file's pages) anew.
    void ScanItem(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct SClip {
        std::wstring strPath;
        int nKind = 0;
        GUID pageId{};
        BOOL bCut = FALSE;
    };

    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::wstring& text, int kind, const std::wstring& path,
                             int image, bool childButton, const GUID* pageId = nullptr);
    void ScanDirectory(QTreeWidgetItem* item);
    void ScanDataFile(QTreeWidgetItem* item);
    void RemoveChildren(QTreeWidgetItem* item, bool keepSpecial);
    void RefreshSpecialItem(int kind);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnSelectionChanged();
    void BuildEntries(QTreeWidgetItem* item);
    void OnDelete();
    void OnPaste(QTreeWidgetItem* target);
    void PasteDataFile(const SClip& clip, QTreeWidgetItem* target);
    void PastePage(const SClip& clip, QTreeWidgetItem* target);
    void OnSaveAs(QTreeWidgetItem* item);
    void OnOpenAll(QTreeWidgetItem* item);
    void OnOpenInExplorer(QTreeWidgetItem* item);
    // The folder items (scanned) whose folder is folder, the special ones among them.
    std::vector<QTreeWidgetItem*> FolderItems(const std::filesystem::path& folder) const;
    // Rescans every shown folder item of the folder (the tree follows a file operation).
    void RefreshFolder(const std::filesystem::path& folder);
    void RefreshDataFile(const std::wstring& path);
    int Tell(UINT textId, UINT type, const std::wstring& argument = {});
    static bool IsSpecialKind(int kind);
    static bool IsFolderKind(int kind);

    CBrowseChildWnd* m_pChild = nullptr;   // the window the tree lies in
    QTreeWidgetItem* m_hDesktop = nullptr;   // items: the tree's
    QTreeWidgetItem* m_hBrowserPath = nullptr;
    QTreeWidgetItem* m_hSavePath = nullptr;
    QTreeWidgetItem* m_hOmbrixPath = nullptr;
    QTreeWidgetItem* m_hMyComputer = nullptr;
    QTreeWidgetItem* m_hLastSelected = nullptr;
    std::wstring m_strCurrentFolder;
    std::optional<SClip> m_clip;
    bool m_bFilledOnce = false;
    bool m_bScanning = false;
};
