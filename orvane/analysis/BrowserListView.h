#pragma once
// The page list of the data-file browser: the pages of what the folder tree selected, as
// thumbnails (icon mode) or as a table of name, size, type, resolution, scan direction and date
// (details mode). A click hands a page to a window that waits for one, a double click opens it in
// the analysis frame, and a recording opens in the history viewer, whose zoomed pages come back
// as one graph frame. User-interface thread only.

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QStackedWidget>

#include "chronel/History.h"
#include "orvane/analysis/BrowseTreeView.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CBrowseChildWnd;
class CKyvPage;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

// The column texts of one item.
struct SPageListItemData {
    std::wstring strName;
    std::wstring strDate;
    std::wstring strResolution;
    uint32_t nSize = 0;
    std::wstring strSize;
    std::wstring strType;
    std::wstring strScanDirection;
    int nWidth = 0;    // for sorting by resolution
    int nHeight = 0;
};

// What a click hands to the window waiting for an image (WM_APP + 0x26): valid while the
// message is delivered.
struct SBrowserLoadImage {
    CKyvPage* pPage = nullptr;
    SOrqDisplayColors colors;
    int nMode = 3;
};

// One item of the list.
struct tagLVItemInfo {
    int nKind = CBrowseTreeView::kPage;   // 1 page, 11 recording
    std::wstring strPath;
    GUID pageId{};
    std::wstring strPageInfo;             // the tool tip
    SPageListItemData data;
    QPixmap thumbnail;
    int nTypeImage = 0;                   // index of the small image list
    int nPageDataType = 0;
    BOOL bSingleColorLayer = FALSE;       // an image of one colour information and one layer
};

class CBrowserListView : public QStackedWidget, public CTWin, public IHistory {
public:
    static constexpr UINT WM_LOAD_IMAGE = WM_APP + 0x26;
    static constexpr int kColumnCount = 6;
    static constexpr int kGraphCurves = 32;
    static constexpr COLORREF kGraphBackground = 0x7D7D7D;
    static constexpr size_t kToolTipLimit = 1019;

    // The thumbnail's side for the browser list setting (0 to 4); others 100 (the drawing) and
    // 128 (the image list).
    static int ThumbnailSize(int setting);
    static int ImageListSize(int setting);
    // The column texts.
    static std::wstring SizeText(uint32_t bytes);
    static std::wstring TypeText(int pageDataType);
    static std::wstring ScanDirectionText(int pageDataType, int scanCode);
    static std::wstring ShortTypeText(int pageDataType);
    // A tool tip of at most 1019 characters and " ...".
    static std::wstring ToolTipText(const std::wstring& info);
    // Sort order of column (0 name ... 5 date): whether a goes before b, ascending.
    static bool ColumnLess(int column, const SPageListItemData& a, const SPageListItemData& b);

    explicit CBrowserListView(CBrowseChildWnd* child, QWidget* parent = nullptr);
    ~CBrowserListView() override;

    // Lists the entries: each page of a data file, a page, a recording. Escape ends the loading;
    // what was drawn stays.
    void ShowPage(const std::vector<tagListViewWZ3Info>& entries);
    void InitializeThumbnailImageList();
    // The image list for the current size setting, and the columns.
    void CreateThumbNailList();
    // Draws the thumbnails again; with the colour-table flag only single-colour images.
    void ReloadThumbnails(BOOL colorTable);
    void UpdateThumbnail(CKyvPage* page);
    // The pages of the file appended, or drawn again where listed.
    void AppendImageToView(const std::wstring& path);
    void UpdateImageToView(const std::wstring& path);
    void SetDetails(BOOL details);
    BOOL IsDetails() const { return m_bDetails; }
    void SortByColumn(int column);
    void SetLoadImageRequest(WPARAM wParam, LPARAM lParam);

    // A click on item index, a double click.
    void OnItemClicked(int index);
    void OnItemDoubleClicked(int index);

    // IHistory: the zoomed pages open as one graph frame.
    int OnOpenZommPage(std::list<CKyvPage*> pages) override;

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<tagLVItemInfo>& GetItems() const { return m_items; }
    QListWidget* GetIconList() const { return m_pIcons; }
    QTreeWidget* GetDetailsList() const { return m_pDetails; }
    QSize GetThumbnailSize() const { return {m_nThumbnail, m_nThumbnail}; }
    // Tests: called after each thumbnail drawn, with the count so far.
    void SetThumbnailDrawnHook(std::function<void(int)> hook) { m_onDrawn = std::move(hook); }
    BOOL WasLoadingCancelled() const { return m_bCancelled; }
    // The item clicked last, -1 when none.
    int GetLastClicked() const { return m_nLastClicked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawThumbnail(CKyvPage& page, const std::wstring& path);
    void FillRecord(tagLVItemInfo& item, CKyvPage& page, const std::wstring& path);
    QPixmap DrawImage(CKyvPage& page) const;
    QPixmap DrawGraph(CKyvPage& page) const;
    QPixmap DrawRecording() const;
    void AddRecording(const std::wstring& folder);
    void AppendWidgets(const tagLVItemInfo& item);
    void RebuildWidgets();
    void SetWidgetIcon(int index);
    int IndexOfIcon(const QListWidgetItem* item) const;
    int IndexOfDetail(const QTreeWidgetItem* item) const;
    std::unique_ptr<CKyvPage> ReadPage(const tagLVItemInfo& item) const;

    CBrowseChildWnd* m_pChild = nullptr;   // the window the list lies in
    QListWidget* m_pIcons = nullptr;       // pages of the stack
    QTreeWidget* m_pDetails = nullptr;
    std::vector<tagLVItemInfo> m_items;
    std::vector<tagListViewWZ3Info> m_entries;
    std::unique_ptr<CHistory> m_pHistory;
    std::function<void(int)> m_onDrawn;
    int m_nThumbnail = 64;
    int m_nImageList = 64;
    int m_nLastClicked = -1;
    WPARAM m_nLoadImageW = 0;
    LPARAM m_nLoadImageL = 0;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    BOOL m_bDetails = FALSE;
    BOOL m_bCancelled = FALSE;
    bool m_bLoading = false;
};
