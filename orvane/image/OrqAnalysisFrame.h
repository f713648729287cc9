#pragma once
// What the analysis program's wrapper asks of an analysis main frame. The frame lives in a higher
// folder of the library; the wrapper reaches it only through this, and makes frames through the
// creator that folder registers when the library loads. User-interface thread only.

#include <functional>
#include <memory>
#include <string>

#include <QRect>

#include "platform/WinTypes.h"

class CKyvPage;
class COrqWrapper;
class QWidget;

// A window's place on the screen: its normal rectangle and how it is shown (SW_SHOWNORMAL 1,
// SW_SHOWMINIMIZED 2, SW_SHOWMAXIMIZED 3).
struct SOrqWindowPlacement {
    QRect rcNormalPosition;
    int nShowCmd = 1;
};

// Where the browser stood: its placement, the width of its folder tree in pixels, the current
// folder and the selected path (each at most 1024 characters).
struct tagBrowserPlacement {
    SOrqWindowPlacement placement;
    int nTreeWidth = 0;
    std::wstring strCurrentFolder;
    std::wstring strSelectedPath;
};

// One frame's record in the wrapper: where it stood, where its browser stood and whether the
// browser was open; in use while a frame holds it.
struct tagDataAnalysisWindow {
    SOrqWindowPlacement placement;
    tagBrowserPlacement browser;
    BOOL bBrowserOpen = FALSE;
    BOOL bInUse = FALSE;
};

class IOrqAnalysisFrame {
public:
    virtual ~IOrqAnalysisFrame() = default;

    virtual QWidget* GetFrameWidget() = 0;
    // The frame's number among the frames opened so far, from 1.
    virtual int GetOrqNumber() const = 0;

    // Restores the tool bars saved under "OrqToolBarPersistence<index>".
    virtual void LoadToolBarState(int index) = 0;
    // Saves them there and fills the frame's window record.
    virtual void SaveToolBarState(int index) = 0;
    // Takes the record's placement; opens the browser when the record says it was open.
    virtual void ApplyWindowRecord(const tagDataAnalysisWindow& record) = 0;
    // Opens (or restores) the browser; with a folder it becomes the browser's current folder.
    virtual void OpenBrowser(const std::wstring& folder) = 0;
    virtual int ReadSessionFile(const std::wstring& path) = 0;

    // Browser updates fanned out by the wrapper; frames without an open browser ignore them.
    virtual void UpdateBrowserSettings(BOOL reloadThumbnails) = 0;
    virtual void BrowserFileAdded(const std::wstring& path) = 0;
    virtual void UpdateBrowserThumbNail(CKyvPage* page) = 0;
    virtual void UpdateBrowserDefaultSavePath() = 0;
    virtual void UpdateBrowserTempPath() = 0;
    // Every image window of the frame repaints.
    virtual void InvalidateImageWnd() = 0;
};

// Makes frame number for the wrapper, with its window record (the wrapper's, kept while the
// frame lives); null when the frame cannot be made. A top-level window, owned by the wrapper
// while it is in the wrapper's list.
using OrqAnalysisFrameCreator =
    std::function<std::unique_ptr<IOrqAnalysisFrame>(COrqWrapper& wrapper, tagDataAnalysisWindow& record, int number)>;
