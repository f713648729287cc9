#pragma once
// What the analysis frame asks of its data-file browser beside the messages it sends it: the
// browser window implements this beside IOrqChildWindow. User-interface thread only.

#include <string>

#include "platform/WinTypes.h"

class CKyvPage;

class IOrqBrowserWindow {
public:
    virtual ~IOrqBrowserWindow() = default;

    // The list rebuilds its thumbnail list; with reloadThumbnails, while it shows thumbnails, it
    // draws them again and shows the current page.
    virtual void UpdateBrowserSettings(BOOL reloadThumbnails) = 0;
    // The tree shows a file that was added.
    virtual void BrowserFileAdded(const std::wstring& path) = 0;
    // The list draws the page's thumbnail again.
    virtual void UpdateBrowserThumbNail(CKyvPage* page) = 0;
    // The tree takes the default save folder and the temporary folder of the preferences anew.
    virtual void UpdateBrowserDefaultSavePath() = 0;
    virtual void UpdateBrowserTempPath() = 0;
    // After the browser settings: a new folder refreshes the folder item of the tree, new list
    // settings make every browser rebuild and redraw its thumbnails.
    virtual void UpdateBrowserPath(BOOL settingsChanged, BOOL pathChanged, const std::wstring& folder) = 0;
};
