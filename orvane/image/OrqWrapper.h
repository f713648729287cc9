#pragma once
// The analysis program's wrapper: the process-wide object through which the program's shell and
// the display windows reach every open analysis frame. It opens frames (through the creator the
// analysis folder registers), keeps their list and window records, and fans browser updates out
// to all of them. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "orvane/image/OrqAnalysisFrame.h"
#include "platform/WinTypes.h"

namespace platform {
class DesktopBus;
}

class COrqWrapper {
public:
    // The private messages the wrapper sends to its frames (WM_APP + n).
    static constexpr UINT WM_LOAD_IMAGE_NW = 0x8000 + 0x25;          // wParam, lParam: the request
    static constexpr UINT WM_PARTIAL_FILE_ADDED = 0x8000 + 0xE6;     // wParam: const wchar_t*, lParam: the mode
    static constexpr UINT WM_TEMP_FOLDER_ADDED = 0x8000 + 0xE8;      // wParam: const wchar_t*
    // The longest path the messages carry, terminator included.
    static constexpr int kMaxMessagePath = 260;
    static constexpr const wchar_t* kNoSessionInfo = L"Cannot find Orq session info";

    // Made on first use.
    static COrqWrapper* GetInstance();
    // Deletes the singleton with the frames still in its list.
    static void Destroy();

    virtual ~COrqWrapper();
    COrqWrapper(const COrqWrapper&) = delete;
    COrqWrapper& operator=(const COrqWrapper&) = delete;

    // The analysis folder sets how frames are made; without a creator OpenPanel opens nothing.
    static void SetFrameCreator(OrqAnalysisFrameCreator creator);

    // Opens, shows and lists a new frame. Unless noSession, path must be a session file (an XML
    // document whose root element is "OrqSession"), which is then read into the frame; with
    // browse the browser opens at path. Null, with a message for an unusable session file, when
    // nothing opened.
    IOrqAnalysisFrame* OpenPanel(const std::wstring* path, int noSession, int browse);
    // Whether the file is an XML document whose root element is "OrqSession".
    static bool IsSessionFile(const std::wstring& path);
    // The folder of the running program.
    void GetPathName(std::wstring& path) const;

    void UpdateBrowserSettings(BOOL reloadThumbnails);
    // Mode 0 tells every browser tree at once; another mode goes to every frame as
    // WM_PARTIAL_FILE_ADDED with a copy of at most kMaxMessagePath - 1 characters.
    void UpdateBrowserFileAdded(const std::wstring& path, int mode);
    void UpdateBrowserTmpFolderAdded(const std::wstring& path);
    void UpdateBrowserThumbNail(CKyvPage* page);
    void UpdateBrowserDefaultSavePath();
    void UpdateBrowserTempPath();
    // Every image window registered with the library repaints (a window already gone is skipped).
    void InvalidateImageWnd();
    // Stores the load-image request and sends it to every frame as WM_LOAD_IMAGE_NW.
    void OnImageLoadNW(int wParam, int lParam);
    void GetLoadImageRequest(int& wParam, int& lParam) const;
    // Every frame saves its tool bars as "OrqToolBarPersistence<n>", n = 0, 1, ... in list order.
    void SetOrqExportPersistance();
    // Drops the frame from the list; it is deleted when the event loop next runs. An empty list
    // makes the next frame number 1 again.
    void RemoveOrqFromList(IOrqAnalysisFrame* frame);

    // The frames in the list, in the order they opened.
    std::vector<IOrqAnalysisFrame*> GetFrames() const;
    // The number the next frame gets, from 1.
    static int GetOrqCount() { return ms_nOrqCount; }

    // The program's endpoint on the desktop bus (not owned; null for none), which every frame
    // watches for the other programs' messages and broadcasts its closing on.
    void SetDesktopBus(platform::DesktopBus* bus) { m_pBus = bus; }
    platform::DesktopBus* GetDesktopBus() const { return m_pBus; }

private:
    struct SFrame {
        std::unique_ptr<IOrqAnalysisFrame> frame;
        QPointer<QWidget> widget;   // gone once Qt deleted the window
    };

    COrqWrapper() = default;
    tagDataAnalysisWindow& TakeWindowRecord();
    // The frames whose windows still live.
    template <class Call>
    void ForEachFrame(Call call) const;

    static std::unique_ptr<COrqWrapper> ms_pInstance;
    static int ms_nOrqCount;                                 // frames opened so far + 1
    static tagDataAnalysisWindow* ms_pNextWindowRecord;      // the record the next frame takes

    std::vector<std::unique_ptr<tagDataAnalysisWindow>> m_windowRecords;
    std::vector<SFrame> m_frames;
    int m_nLoadImageW = 0;
    int m_nLoadImageL = 0;
    platform::DesktopBus* m_pBus = nullptr;
};
