#pragma once
// A view whose print preview is hosted by the MDI main frame (through its IFrameServices), so that
// previews work from MDI children: the preview covers the frame's whole MDI client, a preview
// tool bar sits at the frame's top, and closing it puts the child and this view back.
// User-interface thread only.

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKyvPreviewView;
class IFrameServices;
class QPainter;

class CKyvView : public QWidget, public CTWin {
public:
    // The commands of the preview tool bar; their tips come from the resource catalogue.
    static constexpr UINT ID_PREVIEW_CLOSE = 0xE300;
    static constexpr UINT ID_PREVIEW_NEXT = 0xE302;
    static constexpr UINT ID_PREVIEW_PREV = 0xE303;
    static constexpr UINT ID_PREVIEW_PRINT = 0xE304;
    static constexpr UINT ID_PREVIEW_ZOOMIN = 0xE305;
    static constexpr UINT ID_PREVIEW_ZOOMOUT = 0xE306;

    explicit CKyvView(QWidget* parent = nullptr);
    ~CKyvView() override;   // ends a preview it started
    CKyvView(const CKyvView&) = delete;
    CKyvView& operator=(const CKyvView&) = delete;

    // Starts the preview; on failure tells the user that the command could not be carried out.
    void OnFilePrintPreview();
    // Shows the preview over the main frame's MDI client with its tool bar and sets the frame's
    // print-preview flag; 0, with everything as it was, when that cannot be done.
    virtual BOOL DoPrintPreview();
    // Removes preview and tool bar, activates the child and this view again, shows "Ready" as
    // the frame's message and clears its print-preview flag.
    virtual void OnEndPrintPreview();
    // Draws one page of the printout into pageRect; the base draws nothing.
    virtual void OnPrint(QPainter& painter, const QRect& pageRect);
    // The main frame's GetEnablePrintPreview; 0 without a main frame.
    BOOL EnablePreview();

    // The main frame's services (null when the view is in no frame that offers them).
    IFrameServices* GetMDIFrame() const;
    CKyvPreviewView* GetPreviewView() const { return m_preview.data(); }
    QToolBar* GetPreviewToolBar() const { return m_toolBar.data(); }

private:
    // Takes preview and tool bar away and clears the frame's preview state.
    void RemovePreview(IFrameServices* frame);
    // The services of the frame hosting the preview, while that frame is whole.
    IFrameServices* PreviewFrame() const;

    QPointer<CKyvPreviewView> m_preview;   // a child of the frame's MDI area
    QPointer<QToolBar> m_toolBar;          // in the frame
    QPointer<QMdiSubWindow> m_child;       // active when the preview started
    QPointer<QMainWindow> m_frame;         // the frame hosting the preview
};
