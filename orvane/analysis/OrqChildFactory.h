#pragma once
// The windows the analysis main frame opens, by kind: one table kind → creator. Each window of
// the analysis program registers its creator in RegisterOrqChildWindows (OrqChildFactory.cpp),
// which the first frame runs once; a kind without a creator opens nothing. The frame reaches the
// windows it made through IOrqChildWindow, which they implement beside their window base.
// User-interface thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/KyvPage.h"

class CKyvDataNode;
class CKyvPage;
class COrqMDIFrameWnd;
class QPainter;
class QWidget;

enum class EOrqChildKind : int {
    ImageWindow,            // CImageMDIChildFrm: one image page
    View3D,                 // C3DViewMDIChildWnd: one image page
    Dual3DView,             // a 3-D view of the first page coloured with the second
    ChartPlot,              // the chart plot of an image
    StaticGraph,            // CStaticGraphMDIChildWnd: one line page
    SpectrumWindow,         // a static graph of spectra, with its line flags
    CrossGraph,             // CCrossGraphMDIChildWnd: the Y page's lines against the X page's
    GraphFrame,             // COrqGraphMDIChildFrm: the graph pages of a file, or the pages given
    GraphFrameCrossGraph,   // a graph frame of a cross graph: X page, then Y page
    XYGraphWindow,          // CTracelMDIChildWnd
    SliceWindow,
    Browser,                // CBrowseChildWnd
    FourierParamsDlg,       // CCursorModeFourierTabDlg, modeless, owned by the frame
    AutoCorrelateDlg,       // CAutoCorrelateDlg, modeless, owned by the frame
    ScaledSumDlg,           // CImageScaledSumDlg
    Histogram2DDlg,         // C2DHistogramDlg
};
inline constexpr int kOrqChildKindCount = 16;

// The colours an image or 3-D window shows its page with, as one window hands them to another.
struct SOrqDisplayColors {
    tagSContrast contrast;
    tagsHSVColor hsvStart;
    tagsHSVColor hsvEnd;
    int nColorCount = 0;
    int nColorDirection = 0;
};

// What a creator is given. The pages are the new window's to keep.
struct SOrqChildRequest {
    EOrqChildKind kind = EOrqChildKind::ImageWindow;
    COrqMDIFrameWnd* pFrame = nullptr;
    std::vector<std::unique_ptr<CKyvPage>> pages;   // image: the page; cross graphs: X page, then Y page
    std::wstring strPath;        // a graph frame of a whole file: the file
    GUID selectedPage{};         // and the page it selects
    std::wstring strTitle;
    UINT nIconId = 0;            // image and 3-D windows: the icon resource
    SOrqDisplayColors colors;    // image and 3-D windows
    BOOL bMaximized = FALSE;     // made maximised, as the active child is
    BOOL bSpectrumWindow = FALSE;
    BOOL bInteractive = FALSE;   // a 3-D view that starts its interactive mode
    std::vector<int> lineFlags;  // a spectrum window: shown and selected, one per line
    int nCurveFirst = -1;        // a graph frame's curve display range, -1 for all
    int nCurveLast = -1;
};

// What the frame asks of the windows it made.
class IOrqChildWindow {
public:
    virtual ~IOrqChildWindow() = default;

    virtual EOrqChildKind GetOrqChildKind() const = 0;
    // The window's place in the frame's child list, from 1, by which it names itself to the frame.
    virtual int GetListPosition() const = 0;
    virtual void SetListPosition(int position) = 0;
    // The page shown (the window's own copy); null when none.
    virtual CKyvPage* GetPage() = 0;
    // Every page shown: graph windows show several.
    virtual std::vector<CKyvPage*> GetPages()
    {
        CKyvPage* page = GetPage();
        return page != nullptr ? std::vector<CKyvPage*>{page} : std::vector<CKyvPage*>{};
    }
    // Image and 3-D windows give their colours; others FALSE.
    virtual BOOL GetDisplayColors(SOrqDisplayColors& /*colors*/) const { return FALSE; }
    // Dual mask: the first window makes a mask of its page, the second applies it.
    virtual BOOL CreateMask() { return FALSE; }
    virtual BOOL DualMaskImage(IOrqChildWindow& /*maskWindow*/) { return FALSE; }
    // Add plot: the page (the caller's) is shown in this graph window as well, copied.
    virtual BOOL AddGraphPage(CKyvPage* /*page*/) { return FALSE; }
    // The image is drawn again.
    virtual void RepaintImage() {}
    // Whether the page information is printed with the image, as the user answered.
    virtual void SetPrintPageInfo(BOOL /*print*/) {}
    // Draws the page being printed or previewed; 0 when the window prints nothing.
    virtual int PrintPage(QPainter& /*painter*/) { return 0; }
    // The window's session record, new, with one reference for the caller; null when the window
    // is not kept in sessions. "FileName" is the full path of the page's data file.
    virtual CKyvDataNode* GetSession() { return nullptr; }
    // Takes the settings of a record read from a session file, once made with its pages.
    virtual void SetSession(CKyvDataNode& /*record*/) {}
    // Image and 3-D windows: whether the page has processing not saved yet, and its save (save-as
    // without a file of its own); FALSE when the user cancelled.
    virtual BOOL IsPageModified() const { return FALSE; }
    virtual BOOL SaveModifiedPage() { return TRUE; }
};

// Makes the window of the request's kind, parentless; the frame puts it into its MDI area (a
// QMdiSubWindow) or keeps it as a dialog. Null when it cannot be made.
using OrqChildCreator = std::function<std::unique_ptr<QWidget>(SOrqChildRequest& request)>;

// Replaces the creator of kind; an empty creator removes it.
void RegisterOrqChildCreator(EOrqChildKind kind, OrqChildCreator creator);
bool HasOrqChildCreator(EOrqChildKind kind);
// The window of the request's kind; null when the kind has no creator or creation failed.
std::unique_ptr<QWidget> CreateOrqChild(SOrqChildRequest& request);
// The registrations of the analysis windows; the frame runs it once, before its first window.
void RegisterOrqChildWindows();
// The child interface of a window the frame made; null for other widgets.
IOrqChildWindow* OrqChildOf(QWidget* window);
