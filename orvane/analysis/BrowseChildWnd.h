#pragma once
// The data-file browser of the analysis frame: an MDI child with the folder tree on the left and
// the page list on the right, its own tool bar (thumbnails, details, refresh, settings) and a
// status bar that counts the pages listed. The frame makes it through its creator table and
// forgets it when it closes. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/analysis/BrowseTreeView.h"
#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"

class CBrowserListView;
class CCustomStatusBar;
class COrqMDIFrameWnd;
class CSplitterWndEx;
class QAction;
class QMainWindow;
class QStatusBar;

// The browser's tool bar: its buttons give their commands to the browser window.
class CBrowseWndToolBar : public CHiColorToolBar {
public:
    explicit CBrowseWndToolBar(QWidget* parent = nullptr) : CHiColorToolBar(FALSE, parent) {}
};

class CBrowseChildWnd : public COrvaneMDIChildWnd,
                        public IOrqChildWindow,
                        public IOrqBrowserWindow,
                        public IPrivateMessageReceiver {
public:
    static constexpr UINT IDR_BROWSER = 0x1900;
    static constexpr UINT ID_INDICATOR_PAGES = 0xB3B0;
    static constexpr UINT ID_OPTIONS_BROWSER_SETTINGS = 0xAD17;
    static constexpr UINT ID_FILE_EXIT = 0xAD1C;
    static constexpr UINT ID_VIEW_THUMBNAILS = 0xAD1E;
    static constexpr UINT ID_VIEW_DETAILS = 0xE813;
    static constexpr UINT ID_TOOLBAR_BROWSER = 0xAD84;
    static constexpr UINT ID_OPTIONS_BROWSER_REFRESH = 0xE779;
    static constexpr UINT ID_APP_EXIT = 0xE141;
    static constexpr UINT WM_UPDATE_COLOR_TABLE = WM_APP + 0x12;
    static constexpr UINT WM_UPDATE_CONTRAST = WM_APP + 0x13;
    static constexpr int kTreeWidth = 200;
    static constexpr int kMinTreeWidth = 50;

    explicit CBrowseChildWnd(COrqMDIFrameWnd* frame, QWidget* parent = nullptr);
    ~CBrowseChildWnd() override;

    // The tree's folder text and the item selected in it.
    void SetCurrentDirectory(const std::wstring& directory, const std::wstring& selectedPath);
    void ResizeTreeCtrl(int width);
    int GetTreeWidth() const;
    void SetExportPersistance();
    QStatusBar* GetStatusbar();
    CCustomStatusBar* GetCustomStatusBar() const { return m_pStatusBar; }

    // From the tree: the entries of the item selected.
    void ShowEntries(std::vector<tagListViewWZ3Info> entries);
    const std::vector<tagListViewWZ3Info>& GetEntries() const { return m_entries; }
    void UpdatePageCount();
    // The frame the browser lies in; null without one.
    COrqMDIFrameWnd* GetOrqFrame() const { return m_pFrame; }

    void OnCommand(UINT id);
    BOOL IsCommandChecked(UINT id) const;

    CBrowseTreeView* GetTreeView() const { return m_pTree; }
    CBrowserListView* GetListView() const { return m_pList; }
    CBrowseWndToolBar* GetToolBar() const { return m_pToolBar; }
    // The entry of the window's menu that gives the command; null when none.
    QAction* GetMenuAction(UINT id) const;

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::Browser; }
    int GetListPosition() const override { return 0; }
    void SetListPosition(int) override {}
    CKyvPage* GetPage() override { return nullptr; }
    CKyvDataNode* GetSession() override;
    void SetSession(CKyvDataNode& record) override;

    // IOrqBrowserWindow
    void UpdateBrowserSettings(BOOL reloadThumbnails) override;
    void BrowserFileAdded(const std::wstring& path) override;
    void UpdateBrowserThumbNail(CKyvPage* page) override;
    void UpdateBrowserDefaultSavePath() override;
    void UpdateBrowserTempPath() override;
    void UpdateBrowserPath(BOOL settingsChanged, BOOL pathChanged, const std::wstring& folder) override;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenu();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    void OnOptionsBrowsersettings();

    COrqMDIFrameWnd* m_pFrame = nullptr;   // not owned
    QMainWindow* m_pInner = nullptr;       // Qt children
    CBrowseWndToolBar* m_pToolBar = nullptr;
    CCustomStatusBar* m_pStatusBar = nullptr;
    CSplitterWndEx* m_pSplitter = nullptr;
    CBrowseTreeView* m_pTree = nullptr;
    CBrowserListView* m_pList = nullptr;
    std::vector<QAction*> m_menuActions;   // the menu's, owned by its menus
    std::vector<tagListViewWZ3Info> m_entries;
    int m_nPendingTreeWidth = 0;   // the tree's width, waiting for the first layout
};
