/*
 * Runs a view's print preview inside the MDI main frame. DoPrintPreview builds the overlay and its
 * tool bar, then gives the frame a close procedure and sets its preview flag. OnEndPrintPreview,
 * reached from the Close tool or that procedure, takes them down and returns activation and focus.
 * It shares RemovePreview with the destructor, so the frame's state is cleared in one place.
 * Preview, bar, child and frame are held by QPointer, so one that Qt has already destroyed reads
 * as null.
 */
#include "orvane/frames/KyvView.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include "orvane/controls/CommandIcons.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/frames/KyvPreviewView.h"
#include "qmvfileformat/LoadString.h"

namespace orvane_view {

constexpr const wchar_t* kCommandFailure = L"The command could not be carried out.";
constexpr const wchar_t* kIdleMessage = L"Ready";

// The MDI child around widget; null when there is none.
QMdiSubWindow* ChildOf(QWidget* widget)
{
    // The search starts at widget itself and climbs the parents, so the innermost MDI child wins.
    for (QWidget* above = widget; above != nullptr; above = above->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(above))
            return child;
    }
    return nullptr;
}

// A preview tool with its theme icon (the bar then shows no text) and its tip from the catalogue.
QAction* AddTool(QToolBar* bar, UINT id, const char* text)
{
    QAction* action = bar->addAction(QString::fromUtf8(text));
    action->setData(id);
    action->setIcon(CommandThemeIcon(id));
    const std::wstring tip = CLoadString(id).GetResourceString();
    // The catalogue string is status text, newline, tool tip: "Shows the next page\nNext Page"
    // gives the tip "Next Page" and the first part as status text. Without a newline the whole
    // string is the tip and no status text is set; an empty string leaves the action's default
    // tip.
    const std::size_t newline = tip.find(L'\n');
    if (!tip.empty())
        action->setToolTip(QString::fromStdWString(newline == std::wstring::npos ? tip : tip.substr(newline + 1)));
    if (newline != std::wstring::npos)
        action->setStatusTip(QString::fromStdWString(tip.substr(0, newline)));
    return action;
}

}  // namespace orvane_view

CKyvView::CKyvView(QWidget* parent) : QWidget(parent), CTWin(this) {}

CKyvView::~CKyvView()
{
    // Preview and bar are children of the frame's widgets, not of this view, so Qt would not
    // delete them along with it. With neither present the frame is left alone, as it may be
    // showing another view's preview.
    if (m_preview != nullptr || m_toolBar != nullptr)
        RemovePreview(PreviewFrame());
}

IFrameServices* CKyvView::GetMDIFrame() const
{
    return GetFrameServices(this);
}

IFrameServices* CKyvView::PreviewFrame() const
{
    // Asked each time: a frame being destroyed, whose own part went, is no host any more.
    return dynamic_cast<IFrameServices*>(m_frame.data());
}

BOOL CKyvView::EnablePreview()
{
    IFrameServices* frame = GetMDIFrame();
    return frame != nullptr ? frame->GetEnablePrintPreview() : FALSE;
}

void CKyvView::OnFilePrintPreview()
{
    if (DoPrintPreview())
        return;
    GetUserDialogs().MessageBox(this, orvane_view::kCommandFailure,
                                CLoadString(CKyvMDIFrameWnd::IDS_APPLICATION_TITLE).GetResourceString(),
                                MB_OK | MB_ICONEXCLAMATION);
}

BOOL CKyvView::DoPrintPreview()
{
    IFrameServices* frame = GetMDIFrame();
    // All refusals come before anything is created or stored, so a failed start has nothing to
    // undo. The frame's flag keeps a second view from opening a preview over the first; m_preview
    // does the same for this view.
    if (frame == nullptr || frame->GetMDIClient() == nullptr || frame->GetPrintPreviewWnd() != 0 || m_preview != nullptr)
        return FALSE;
    QMainWindow* window = frame->GetFrameWindow();
    // Remembered so that the end of the preview reaches the frame that hosts it, not whichever
    // frame a new search from this view would find.
    m_frame = window;
    m_child = orvane_view::ChildOf(this);

    auto* preview = new CKyvPreviewView(*frame, *this);
    m_preview = preview;
    auto* bar = new QToolBar(window);
    bar->setMovable(false);
    m_toolBar = bar;
    // Each connection names as its context the object its lambda captures, so Qt drops the
    // connection when that object is destroyed and the raw pointer is not used afterwards.
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_PRINT, "&Print..."), &QAction::triggered, preview, [preview] { preview->OnPreviewPrint(); });
    QPrintPreviewWidget* widget = preview->GetPreviewWidget();
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_NEXT, "&Next Page"), &QAction::triggered, widget,
                     [widget] { widget->setCurrentPage(widget->currentPage() + 1); });
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_PREV, "Pr&ev Page"), &QAction::triggered, widget,
                     [widget] { widget->setCurrentPage(widget->currentPage() - 1); });
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_ZOOMIN, "Zoom &In"), &QAction::triggered, widget, [widget] { widget->zoomIn(); });
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_ZOOMOUT, "Zoom &Out"), &QAction::triggered, widget, [widget] { widget->zoomOut(); });
    QObject::connect(orvane_view::AddTool(bar, ID_PREVIEW_CLOSE, "&Close"), &QAction::triggered, this, [this] { OnEndPrintPreview(); });
    window->addToolBar(Qt::TopToolBarArea, bar);

    // Makes the widget emit paintRequested, which draws the page through the preview's Render and
    // this view's OnPrint.
    widget->updatePreview();
    preview->show();
    preview->raise();
    preview->setFocus();
    // The frame keeps this procedure and may call it at any later time, so it holds a QPointer and
    // does nothing once the view is gone.
    frame->SetPrintPreviewCloseProc([guard = QPointer<CKyvView>(this)] {
        if (guard != nullptr)
            guard->OnEndPrintPreview();
    });
    frame->SetPrintPreviewWnd(1);
    return TRUE;
}

void CKyvView::OnEndPrintPreview()
{
    IFrameServices* frame = PreviewFrame();
    // Runs even without a frame, so that preview and bar are still deleted; only the steps after
    // it need the frame.
    RemovePreview(frame);
    if (frame == nullptr)
        return;
    if (m_child != nullptr && frame->GetMDIClient() != nullptr)
        frame->GetMDIClient()->setActiveSubWindow(m_child);
    // Comes after the child's activation, which can itself move the focus to another widget.
    setFocus();
    frame->SetMessageText(orvane_view::kIdleMessage);
}

void CKyvView::RemovePreview(IFrameServices* frame)
{
    // Deleting through a QPointer clears it, and deleting null does nothing, so a repeated call or
    // a part already destroyed with its parent is harmless here.
    delete m_preview.data();
    // The bar leaves the frame's layout before it is deleted. Without a frame there is no layout
    // to update, only the bar to delete if it still exists.
    if (frame != nullptr && m_toolBar != nullptr)
        frame->GetFrameWindow()->removeToolBar(m_toolBar);
    delete m_toolBar.data();
    // An empty procedure and a zero flag let the next DoPrintPreview pass its check on the frame.
    if (frame != nullptr) {
        frame->SetPrintPreviewCloseProc({});
        frame->SetPrintPreviewWnd(0);
    }
}

void CKyvView::OnPrint(QPainter&, const QRect&) {}
