/*
 * Wraps the image-manipulation sheet in a dock widget and ties it into the event tree, so the
 * sheet is a child of the bar in two trees. The destructor undoes the event links, and Qt destroys
 * the widgets afterwards.
 */
#include "orvane/image/ImageManipControlBar.h"

#include <QCloseEvent>
#include <QMouseEvent>

#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ImageManipulationSheet.h"

CImageManipControlBar::CImageManipControlBar(int kind, QWidget* parent)
    : QDockWidget(QStringLiteral("Image Manipulation"), parent), CTWin(this), CEventNode(L"ImageManipControlBar")
{
    setObjectName(QStringLiteral("ImageManipControlBar"));
    m_pSheet = new CImageManipulationSheet(kind);
    setWidget(m_pSheet);   // the sheet fills the bar's client area
    AppendChild(m_pSheet);
    resize(kDefaultSize);
}

CImageManipControlBar::~CImageManipControlBar()
{
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
    // The sheet leaves the event tree here; Qt destroys it with the bar, its parent.
    if (m_pSheet != nullptr)
        RemoveChild(m_pSheet.data());
}

void CImageManipControlBar::closeEvent(QCloseEvent* event)
{
    // Without a sheet or an image window the bar just closes.
    if (IImageDisplayFrameWnd* image = m_pSheet != nullptr ? m_pSheet->GetImageWnd() : nullptr)
        image->CloseImageManipDlgs();
    QDockWidget::closeEvent(event);
}

void CImageManipControlBar::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so that Qt does not pass the click on to the parent widget.
    event->accept();
}

void CImageManipControlBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
