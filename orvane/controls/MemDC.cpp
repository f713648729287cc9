/*
 * Provides two off-screen surfaces that are painted first and copied to a target afterwards.
 * CMemDC is kept between paints: it holds a bitmap and a painter that exist together or not at
 * all, and BitBlt copies them out on request. CMemoryDC lives for a single paint and does its copy
 * in the destructor, so the target painter must outlive it.
 */
#include "orvane/controls/MemDC.h"

#include <QPaintDevice>
#include <QWidget>

#include "orvane/foundation/DrawHelpers.h"
#include "zam/Gdiplus.h"

namespace NUI {

CMemDC::CMemDC(BOOL gdiPlus) : m_bGdiPlus(gdiPlus ? TRUE : FALSE)
{
}

CMemDC::~CMemDC()
{
    DeleteDC();
}

BOOL CMemDC::CreateCompatibleDC(QPaintDevice*, int width, int height, QWidget*)
{
    if (m_graphics != nullptr || width <= 0 || height <= 0)
        return FALSE;
    auto bitmap = CTBitmap::Create(width, height, m_bGdiPlus ? Gdiplus::PixelFormat24bppRGB : Gdiplus::PixelFormat32bppRGB);
    if (bitmap == nullptr || bitmap->isNull())
        return FALSE;
    std::unique_ptr<CTGraphics> graphics = CreateGraphics(bitmap.get());
    if (graphics == nullptr)
        return FALSE;
    // The members are set only once both objects exist, so a failure above leaves the context
    // uncreated.
    m_bitmap = std::move(bitmap);
    m_graphics = std::move(graphics);
    m_nWidth = width;
    m_nHeight = height;
    return TRUE;
}

BOOL CMemDC::Resize(QPaintDevice* dc, int width, int height, QWidget* window)
{
    // The old bitmap goes first, so a failed Resize, for instance to width 0, leaves no context at
    // all.
    DeleteDC();
    return CreateCompatibleDC(dc, width, height, window);
}

void CMemDC::DeleteDC()
{
    // The painter must go before the bitmap it draws on.
    m_graphics.reset();
    m_bitmap.reset();
    m_nWidth = 0;
    m_nHeight = 0;
}

void CMemDC::BitBlt(QPainter& target, int x, int y)
{
    if (m_graphics == nullptr)
        return;
    // The painter is ended so that every pixel is in the bitmap before it is read.
    m_graphics->end();
    target.drawImage(QPoint(x, y), *m_bitmap);
    m_graphics->begin(m_bitmap.get());
}

}  // namespace NUI

CMemoryDC::CMemoryDC(QPainter& target, const QRect& clipBox) : m_target(target)
{
    QPaintDevice* device = target.device();
    m_clipBox = clipBox;
    if (m_clipBox.isEmpty() && device != nullptr)
        m_clipBox = QRect(0, 0, device->width(), device->height());
    m_bMemory = device != nullptr && device->devType() != QInternal::Printer && !m_clipBox.isEmpty();
    if (!m_bMemory)
        return;
    m_image = QImage(m_clipBox.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) {
        m_bMemory = FALSE;   // draws straight onto the target
        return;
    }
    // Pixels that are never drawn stay transparent and leave the target as it was.
    m_image.fill(Qt::transparent);
    m_painter.begin(&m_image);
    // Lets callers keep the target's coordinates: with a clip box at (40, 30), a point drawn at
    // (50, 50) lands at (10, 20) in the image.
    m_painter.translate(-m_clipBox.topLeft());
}

CMemoryDC::~CMemoryDC()
{
    if (!m_bMemory)
        return;
    m_painter.end();
    m_target.drawImage(m_clipBox.topLeft(), m_image);
}
