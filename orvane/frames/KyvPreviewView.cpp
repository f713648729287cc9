/*
 * Lays a print preview over the MDI client and keeps it at the client's size through an event
 * filter. Qt's preview widget asks for its pages with paintRequested, which Render turns into one
 * OnPrint call on the view, and each previewChanged sends the page number to the frame's message
 * line. Frame, area and view are held by QPointer because they can be destroyed first, so the
 * methods test them for null at the time of use.
 */
#include "orvane/frames/KyvPreviewView.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

#include "orvane/frames/FrameServices.h"
#include "orvane/frames/KyvView.h"
#include "platform/Format.h"

CKyvPreviewView::CKyvPreviewView(IFrameServices& frame, CKyvView& view)
    : QWidget(frame.GetMDIClient()),
      CTWin(this),
      m_frame(frame.GetFrameWindow()),
      m_area(frame.GetMDIClient()),
      m_view(&view),
      m_printer(std::make_unique<QPrinter>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The widget does not take ownership of the printer; m_printer keeps it.
    m_pPreview = new QPrintPreviewWidget(m_printer.get(), this);
    layout->addWidget(m_pPreview);
    QObject::connect(m_pPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { Render(printer); });
    QObject::connect(m_pPreview, &QPrintPreviewWidget::previewChanged, this, [this] {
        const int page = m_pPreview->currentPage();
        // A current page of 0 or less is shown as 1. Facing pages count as two, so page 4 is
        // announced as "Pages 4-5".
        OnDisplayPageNumber(static_cast<unsigned>(page > 0 ? page : 1),
                            m_pPreview->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2U : 1U);
    });
    // Kept at the client's size, over the MDI children.
    setGeometry(m_area->rect());
    m_area->installEventFilter(this);
}

CKyvPreviewView::~CKyvPreviewView()
{
    if (m_area != nullptr)
        m_area->removeEventFilter(this);
}

IFrameServices* CKyvPreviewView::Frame() const
{
    // A cross-cast from the window to the interface. It gives null once the window is gone, and
    // also while it is being destroyed and its derived part no longer exists.
    return dynamic_cast<IFrameServices*>(m_frame.data());
}

bool CKyvPreviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_area != nullptr && watched == m_area && event->type() == QEvent::Resize)
        setGeometry(m_area->rect());
    // The resize is passed on, not swallowed, so the area still lays out its own children.
    return QWidget::eventFilter(watched, event);
}

void CKyvPreviewView::Render(QPrinter* printer)
{
    QPainter painter(printer);
    if (!painter.isActive() || m_view == nullptr)
        return;
    // The painter's origin is the printable area's corner.
    const QRect printable = printer->pageLayout().paintRectPixels(printer->resolution());
    // Only the size of the printable area is used. Its offset is the margin, which the painter's
    // origin already includes, so passing it on would apply the margin twice.
    m_view->OnPrint(painter, QRect(QPoint(0, 0), printable.size()));
}

void CKyvPreviewView::OnPreviewPrint()
{
    if (IFrameServices* frame = Frame())
        frame->OnCommand(IFrameServices::ID_FILE_PRINT, 0, this);
}

std::wstring CKyvPreviewView::PageNumberText(unsigned page, unsigned pagesShown)
{
    const std::wstring description = kPageDescription;
    const size_t firstEnd = description.find(L'\n');
    // The first newline is at index 7, so one page takes characters 0 to 6, "Page %u". Otherwise
    // the line starts at 8 and runs to the newline at 19, a length of 19 - 7 - 1 = 11, "Pages
    // %u-%u".
    const std::wstring line = pagesShown == 1 ? description.substr(0, firstEnd)
                                              : description.substr(firstEnd + 1, description.find(L'\n', firstEnd + 1) - firstEnd - 1);
    // The last page is inclusive: page 3 with two shown gives 3 + 2 - 1 = 4, "Pages 3-4".
    return pagesShown == 1 ? platform::Format(line.c_str(), page) : platform::Format(line.c_str(), page, page + pagesShown - 1);
}

void CKyvPreviewView::OnDisplayPageNumber(unsigned page, unsigned pagesShown)
{
    if (IFrameServices* frame = Frame())
        frame->SetMessageText(PageNumberText(page, pagesShown));
}
