#pragma once
// The real-time image frame: a window of its own that shows an image page while it is being
// acquired. Acquisition threads hand it pages and tell it that lines were added; it draws only
// the rows (or columns) acquired since the last update and keeps the colour mapping current
// without a full pass on every line. It offers data and smoothing modes, automatic contrast, the
// data-range bar and saving the page. Everything but SetImagePage and UpdateLineCount runs on
// the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/WindowMailbox.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/RTImageModeReceiver.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CImageManipControlBar;
class CQuonImageWndSession;

// What the acquisition threads leave for the frame: the newest page not yet taken (with its
// reference; a newer one replaces it) and a mark that lines were added.
struct SRTImageMail {
    bool bPage = false;   // a page arrived; page then carries its reference (null for none)
    CCountedRef<CKyvPage> page;
    bool bLines = false;
};
using CRTImageInbox = CWindowMailbox<SRTImageMail>;
class CKyvPage;
class CRTImageDisplayView;
class CScaleDialogBar;
class QLabel;
class QMenu;
class QToolBar;
class QStatusBar;
class QDockWidget;
class QAction;

inline constexpr UINT WM_USER_MESSAGE = 0x0400;

// Hears what the display does, for tests: the strips it invalidates and the colour look-ups it
// makes; OnDraw runs inside every draw of new lines, under the display lock. All three are called
// on the user-interface thread.
class IRTImageDisplayHook {
public:
    virtual ~IRTImageDisplayHook() = default;
    virtual void OnInvalidate(const QRect& /*strip*/) {}
    virtual void OnUpdateRealTimeLUT(int /*mode*/) {}
    virtual void OnDraw() {}
};

class CRTImageDisplayFrameWnd : public QMainWindow,
                                public CTWin,
                                public CEventNode,
                                public IImageDisplayFrameWnd,
                                public IPrivateMessageReceiver,
                                public IRTImageModeReceiver,
                                public IRTImageSettingsReceiver,
                                public IRTImageColorReceiver {
public:
    static constexpr UINT WM_PAGE_PTR_CHANGE = WM_APP + 0x28;
    static constexpr UINT WM_UPDATE_RT_DISPLAY = WM_APP + 0x0A;
    static constexpr UINT WM_UPDATE_LINE_COUNT = WM_APP + 0x129;
    static constexpr UINT WM_CHANGE_WND_PLACEMENT = WM_APP + 0x119;
    static constexpr UINT WM_INIT_UPDATE_FRAME = WM_USER_MESSAGE + 0x64;

    static constexpr UINT IDR_TOOLBAR = 6429;
    static constexpr UINT ID_SAVE = 6631;
    static constexpr UINT ID_MODES = 6632;
    static constexpr UINT ID_SMOOTH = 6633;
    static constexpr UINT ID_AUTOSCALE = 6636;
    static constexpr UINT ID_DC_MODE_FIRST = 6637;   // data modes 0-4
    static constexpr UINT ID_DC_MODE_LAST = 6641;
    static constexpr UINT ID_SMOOTH_FIRST = 6642;    // smooth modes 0-12
    static constexpr UINT ID_SMOOTH_LAST = 6654;
    static constexpr UINT ID_VIEW_TOOLBAR = 6610;
    static constexpr UINT ID_VIEW_STATUSBAR = 6611;
    static constexpr UINT ID_VIEW_SCALEBAR = 44442;
    static constexpr UINT IDR_DATA_MODE_MENU = 6497;
    static constexpr UINT IDR_SMOOTH_MENU = 6499;
    static constexpr UINT IDR_VIEW_MENU = 6510;
    static constexpr UINT IDI_FRAME = 9504;
    static constexpr UINT ID_VIEW = 59648;

    static constexpr int kSmoothOff = 12;
    static constexpr int kAutoContrastPeriod = 1000;   // ms between automatic contrasts in mode 1
    static constexpr int kHistogramSize = 65536;
    static constexpr int kMinImageSize = 150;
    static constexpr QSize kManipBarGrowth{462, 526};

    // Starts from the image library's default colour table: its HSV ends, colour count and
    // direction; selection and automatic scaling 0.
    explicit CRTImageDisplayFrameWnd(QWidget* parent = nullptr);
    // Releases the page shown and any page still waiting.
    ~CRTImageDisplayFrameWnd() override;
    CRTImageDisplayFrameWnd(const CRTImageDisplayFrameWnd&) = delete;
    CRTImageDisplayFrameWnd& operator=(const CRTImageDisplayFrameWnd&) = delete;

    // --- acquisition threads: never wait, never take the display lock ---
    // Adds a reference to the page and leaves it for the user-interface thread.
    void SetImagePage(CKyvPage* pPage);
    void UpdateLineCount();

    // --- colour-table settings ---
    void SetHSVStartColor(const tagsHSVColor& colour) override { m_sHSVStart = colour; }
    void SetHSVEndColor(const tagsHSVColor& colour) override { m_sHSVEnd = colour; }
    const tagsHSVColor& GetHSVStartColor() const { return m_sHSVStart; }
    const tagsHSVColor& GetHSVEndColor() const { return m_sHSVEnd; }
    int GetNoOfColors() const { return m_nNoOfColors; }
    void SetNoOfColors(int count) override { m_nNoOfColors = count; }
    int GetColorDirection() const { return m_nColorDirection; }
    void SetColorDirection(int direction) override { m_nColorDirection = direction; }
    void SetCLUTSelection(int selection) override { m_nCLUTSelection = selection; }
    int GetCLUTSelection() const { return m_nCLUTSelection; }
    int GetAutoScale() const override { return m_nAutoScale; }
    void SetAutoScale(int autoScale) override { m_nAutoScale = autoScale; }
    // The page shown; null while there is none.
    CKyvPage* GetImagePage() const { return m_pPage; }

    // --- settings and commands ---
    // Also shown in the colour mapping page of an open manipulation bar; a page's answer that
    // comes back while the frame tells it is not taken again.
    void ChangeDCModes(UINT id) override;
    void ChangeSmoothMode(UINT id) override;
    // Opens the image-manipulation bar (closing an open one first) on this frame's contrast,
    // docked at the right, at least its default width; the frame grows by kManipBarGrowth in width,
    // or by more where the bar would take from the view, and in height as far as the bar needs,
    // while it is open.
    void OnImageManipulation();
    CImageManipControlBar* GetImageManipBar() const;
    // The colour dialog's new table: the frame takes its colours and draws again.
    void OnColorTableChanged(const std::vector<RGBQUAD>& table, const SColorInfo& info) override;
    int GetDataMode() const { return m_nDataMode; }
    int GetSmoothMode() const { return m_nSmoothMode; }
    // 0 none, 1 at most once per period, 2 at the end of every frame.
    void SetAutoContrastMode(int mode) { m_nAutoContrastMode = mode; }
    int GetAutoContrastMode() const { return m_nAutoContrastMode; }
    void OnCommand(UINT id);
    bool IsCommandChecked(UINT id) const;
    bool IsCommandEnabled(UINT id) const;
    // Asks for a name and saves the page shown; false without a page or when cancelled or failed.
    bool OnFileSave();
    // Writes the page shown as a WZ4 file (written aside and renamed over the target).
    bool SaveImage(const std::wstring& path);
    void SetHideOnClose(bool hide) { m_bHideOnClose = hide; }
    bool GetHideOnClose() const { return m_bHideOnClose; }
    bool IsToolBarShown() const { return m_bToolBar; }
    bool IsStatusBarShown() const { return m_bStatusBar; }
    bool IsScaleBarShown() const { return m_bScaleBar; }
    // The pop-up menus built for the tool bar's drop-downs and the view.
    QMenu* GetDataModeMenu() const { return m_pDataModeMenu; }
    QMenu* GetSmoothMenu() const { return m_pSmoothMenu; }
    QMenu* GetViewMenu() const { return m_pViewMenu; }
    void ShowViewMenu(const QPoint& globalPos);

    // --- sessions (user-interface thread) ---
    // A new record of the frame's modes, bars, contrast, colours and placement; the caller owns
    // it.
    std::unique_ptr<CQuonImageWndSession> GetSession() const;
    // Takes the record's modes, bars, contrast and colours at once and reopens the manipulation
    // bar; the placement is kept and applied by WM_APP+0x119, posted here, once the frame is up.
    // Unknown modes and placements no screen can show are passed over.
    void SetSession(const CQuonImageWndSession& session);
    // Applies the stored placement and forgets it; nothing without one.
    void OnChangeWndPlacement();
    bool HasPendingPlacement() const { return m_pendingPlacement.has_value(); }

    // --- drawing (user-interface thread, under the display lock) ---
    void InitializeDisplay(CKyvPage* pPage);
    int OnUpdateRTDisplay(int line);
    void UpdateDisplayLineByLine();
    void UpdateRealTimeLUT(int mode);
    void UpdatePhysicalScale();
    // Remakes buffers and mapping for the view's size and draws everything acquired.
    void ReSizePage();
    // The frame size that keeps the picture square when the user drags the frame from before to
    // proposed: the side that changed more wins, at least kMinImageSize (or the manipulation bar's
    // height while it is open); the bars around the picture keep their sizes.
    QSize OnSizing(const QSize& before, const QSize& proposed) const;

    // --- test seams ---
    // The clock in milliseconds; platform::TickCount unless a test sets another. Called on the
    // user-interface thread, under the display lock.
    void SetClock(std::function<uint32_t()> clock);
    void SetHook(IRTImageDisplayHook* pHook) { m_pHook = pHook; }
    void SetColorMappingReceiver(IRTColorMappingReceiver* pReceiver) { m_pColorMapping = pReceiver; }
    const CRTImageInbox& GetInbox() const { return m_inbox; }

    // --- what is shown ---
    // The off-screen picture the view paints (the image without the line cursor).
    QImage GetPicture() const;
    QSize GetDisplaySize() const;
    int GetLastDrawnLine() const;
    int GetCurrentLine() const;
    bool IsEndOfFrame() const;
    bool IsBigImage() const { return m_bBigImage; }
    // X size x Y size >= 64 Mi, in 64-bit arithmetic.
    static bool IsBigImage(int64_t xSize, int64_t ySize);
    // The counts of the 16-bit values over the acquired region, entry 0 for -32768.
    std::vector<uint32_t> GetHistogram();
    // The frame's own copy of the colour look-up table, entry 0 for the value -32768.
    const std::vector<uint16_t>& GetLUT() const { return m_vecLUT; }
    // The display range of the 32-bit values.
    int32_t GetRawDisplayMax() const { return m_nRawDisplayMax; }
    int32_t GetRawDisplayMin() const { return m_nRawDisplayMin; }
    CScaleDialogBar* GetScaleDialogBar() const { return m_pScaleBar; }
    CRTImageDisplayView* GetView() const { return m_pView; }
    QStatusBar* GetStatusBarWnd() const { return m_pStatusBar; }
    UINT GetTitleIcon() const { return m_nTitleIcon; }
    UINT GetModeIcon() const { return m_nModeIcon; }
    // The row (or column) of the line cursor in the view, -1 for none.
    int GetCursorScreenLine() const;
    bool IsLinesAlongY() const { return m_nScanDirection == 1; }

    // Called by the view.
    void PaintView(QPainter& dc);
    void OnViewResized();

    // --- IImageDisplayFrameWnd ---
    CKyvPage* GetPage() override { return m_pPage; }
    fotrix::SPixMap* GetPixMap() override { return m_pPixMap.get(); }
    int SetContrast(const tagSContrast& contrast) override;
    int GetContrast(tagSContrast& contrast, BOOL flag) override;
    int UpdatePage() override;
    int InvalidateImage() override;
    int CloseImageManipDlgs() override;
    int CreateBitmapInfoColors() override;
    CWnd* GetHWND() override { return this; }

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A size the user drags is made square (OnSizing); the frame's own resizes are kept.
    void resizeEvent(QResizeEvent* event) override;
    // The first show makes the picture square (SquareView).
    void showEvent(QShowEvent* event) override;

private:
    // The frame's height follows the view's width, so that the picture is square; a view whose
    // size a caller fixed is left alone.
    void SquareView();
    void CreateBars();
    void BuildMenus();
    void TakeInbox();
    void OnPagePtrChange(CKyvPage* pPage);
    void OnUpdateLineCount();
    void FreeDisplay();
    void RealTimeDisplaySetup();
    // The look-up made again; true when it left every acquired line scaled in the 16-bit copy.
    bool MakeRealTimeLUT(int mode);
    // A new look-up and everything acquired drawn with it, each line transformed and scaled once.
    void Remap(int mode);
    // The lines acquired since the last draw; scaled: the look-up just scaled them all.
    void DrawAcquired(bool scaled);
    // Page lines first..last (inclusive) transformed and scaled (unless scaled says they are),
    // looked up and copied into the picture, as far as they are published (or scaled); returns
    // the last line drawn, first - 1 for none.
    int DrawLines(int first, int last, bool scaled);
    // The page's read lock of its published lines (user-interface thread; never held while a
    // hook runs or the display waits).
    std::shared_lock<std::shared_mutex> ReadPublishedLines() const;
    // The view lines (rows, or columns for lines along Y) that show page lines first..last.
    std::pair<int, int> ScreenLinesOf(int first, int last) const;
    int LastLineOfFrame() const;
    // The lines whose values may be read: up to the current line, within those the page has
    // published as completed (its count is stored after the line's values).
    tagRECT_SIZE AcquiredRect() const;
    int PublishedLastLine(int currentLine) const;
    int ColorCount() const;
    int SecondColorCount() const;
    void RebuildColorTable();
    void SetModeSettings();
    // Stores a data or smooth mode, draws with it and tells the colour mapping page (user-interface thread).
    void ApplyMode(int& field, int mode, void (IRTColorMappingReceiver::*tellPage)(int));
    void ToggleBar(UINT id);
    void Invalidate(const QRect& strip);

    // display lock: everything from here to the settings; the handlers re-enter it
    mutable std::recursive_mutex m_lock;
    CRTImageInbox m_inbox;   // its own lock: the acquisition threads never take the display lock
    CKyvPage* m_pPage = nullptr;   // one reference held
    std::unique_ptr<fotrix::SPixMap> m_pPixMap;
    tagSContrast m_sContrast;
    std::vector<SColorInfo> m_lstColorInfo;
    std::vector<RGBQUAD> m_vecColorTable;   // colours then grey entries
    std::vector<uint16_t> m_vecLUT;         // own copy of the shared table
    std::vector<QRgb> m_vecPalette;         // the colour table as picture pixels, 256 entries
    float m_fPhysMax = 0.0f;                // physical limits of the page's values
    float m_fPhysMin = 0.0f;
    std::vector<uint32_t> m_vecHistogram;   // 32-bit counts: images hold far more than 65,535 pixels
    bool m_bHistogramDirty = true;
    QImage m_picture;                       // off-screen picture, the view's size
    std::vector<int32_t> m_rowMap;          // page row of each view row
    std::vector<int32_t> m_colMap;          // page column of each view column
    std::vector<std::pair<int, int>> m_lineScreen;   // first and last view line of each page line, -1: none
    // What the own table was last made from.
    struct SLUTKey {
        tagSContrast contrast;
        int nColors = 0;
        int nSecond = 0;
        bool bNegativeZ = false;
        friend bool operator==(const SLUTKey&, const SLUTKey&) = default;
    };
    SLUTKey m_lutKey;
    bool m_bLUTMade = false;
    int m_nScanDirection = 0;               // 0 lines along X, 1 along Y
    int m_nCurrentLine = 0;
    int m_nReadableLine = -1;   // the last line whose values are read; -1: none yet
    int m_nLastDrawnLine = -1;
    uint32_t m_nSeenTakeBacks = 0;          // the page's take-back count at the last draw
    int m_nCursorLine = -1;                 // page line under the cursor
    bool m_bReverse = false;
    bool m_bEndOfFrame = false;
    int32_t m_nRawDataMax = 0;
    int32_t m_nRawDataMin = 0;
    int32_t m_nRawDisplayMax = 32767;
    int32_t m_nRawDisplayMin = -32768;

    // settings
    int m_nDataMode = 0;
    int m_nSmoothMode = 4;
    int m_nAutoContrastMode = 0;
    bool m_bToolBar = true;
    bool m_bStatusBar = true;
    bool m_bScaleBar = true;
    bool m_bHideOnClose = true;
    int m_nToolBarExtent = 0;     // what a hidden bar took off the frame
    int m_nStatusBarExtent = 0;
    int m_nScaleBarExtent = 0;
    bool m_bManipBarOpen = false;
    bool m_bSizing = false;        // resizing to keep the picture square
    bool m_bShown = false;         // shown once: the first show squares the picture
    bool m_bTellingPage = false;   // the colour mapping page is being told a mode
    QSize m_manipGrowth;           // what opening the bar added to the frame
    uint32_t m_nLastAutoContrast = 0;
    bool m_bFirstLUT = true;
    bool m_bBigImage = false;
    UINT m_nTitleIcon = IDI_FRAME;
    UINT m_nModeIcon = 8115;

    tagsHSVColor m_sHSVStart;
    tagsHSVColor m_sHSVEnd;
    int m_nNoOfColors = 0;
    int m_nColorDirection = 0;
    int m_nCLUTSelection = 0;
    int m_nAutoScale = 0;

    std::function<uint32_t()> m_clock;
    IRTImageDisplayHook* m_pHook = nullptr;
    IRTColorMappingReceiver* m_pColorMapping = nullptr;

    // windows, children of the frame
    CRTImageDisplayView* m_pView = nullptr;
    CScaleDialogBar* m_pScaleBar = nullptr;
    QDockWidget* m_pScaleDock = nullptr;
    QPointer<CImageManipControlBar> m_pManipBar;   // a child of the frame; null once Qt destroyed it
    QToolBar* m_pToolBar = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    QLabel* m_pStatusPane = nullptr;
    QMenu* m_pDataModeMenu = nullptr;
    QMenu* m_pSmoothMenu = nullptr;
    QMenu* m_pViewMenu = nullptr;
    std::vector<std::pair<UINT, QAction*>> m_actions;
    // A session's placement until WM_APP+0x119 applies it.
    std::optional<QRect> m_pendingPlacement;
};
