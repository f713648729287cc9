#pragma once
// What a window asks of the main frame it lives in, whichever frame that is: the curve-attribute
// sheet the graphs share, cross graphs, modal dialogs and the hosting of a view's print preview
// over the MDI client. CKyvMDIFrameWnd answers it; any main window whose central widget is an MDI
// area and whose CTWin implements it can host the display windows. User-interface thread only.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

class CGraphCurveChildDlg;
class CGraphWnd;
class CKyvPage;
class CWnd;
class ICurveAttributeService;
class QDialog;
class QMainWindow;
class QMdiArea;
class QWidget;

class IFrameServices {
public:
    // The print command, as the frame's menu and a preview's "Print..." run it.
    static constexpr UINT ID_FILE_PRINT = 57607;

    virtual ~IFrameServices() = default;

    // The frame's window (a preview's tool bar goes there) and its MDI client, the central widget.
    virtual QMainWindow* GetFrameWindow() = 0;
    virtual QMdiArea* GetMDIClient() const = 0;

    // The curve-attribute sheet, one per frame, made on first use: shows it for that axis of the
    // graph's pane (curveIndex), saves and hides it when it shows what is given (curve index and
    // axis -1: anything of the graph), and refreshes its pages.
    virtual void OpenCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) = 0;
    virtual void ResetCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) = 0;
    virtual void UpdateDisplayedCurveStartIndex() = 0;
    // Null before the sheet's first use.
    virtual ICurveAttributeService* GetDlgCurveAttribute() const = 0;

    // Opens a graph of the Y page's lines against the X page's; 0 when the frame opens none.
    virtual int OpenCrossGraphWindow(CKyvPage* xPage, CKyvPage* yPage) = 0;
    // Runs the dialog through the dialogs in place as the frame's dialog in progress; -1 for null.
    virtual int DoDlgModal(QDialog* dialog) = 0;

    // A view's print preview: whether the frame allows one, the flag that one is shown, what ends
    // it (the frame calls it when it is closed meanwhile), the frame's message line and its
    // commands (the preview prints through ID_FILE_PRINT).
    virtual BOOL GetEnablePrintPreview() = 0;
    virtual int GetPrintPreviewWnd() const = 0;
    virtual void SetPrintPreviewWnd(int flag) = 0;
    virtual void SetPrintPreviewCloseProc(std::function<void()> close) = 0;
    virtual void SetMessageText(const std::wstring& text) = 0;
    virtual void OnCommand(UINT id, UINT code, CWnd* from) = 0;
};

// The services of the main frame above the window (GetMDIParentFrame); null when there is none or
// that frame offers none.
IFrameServices* GetFrameServices(const QWidget* window);
