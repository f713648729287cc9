#pragma once
// Memory drawing surfaces for flicker-free painting: NUI::CMemDC, a bitmap the size of a window
// that is drawn whole and copied in one go, and CMemoryDC, which buffers one paint of a clip box.

#include <memory>

#include <QPainter>
#include <QRect>

#include "platform/WinTypes.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

class QPaintDevice;
class QWidget;

namespace NUI {

class CMemDC {
public:
    // GDI mode draws into a 32-bit RGB bitmap, GDI+ mode into a 24-bit RGB one.
    explicit CMemDC(BOOL gdiPlus = FALSE);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // Makes the bitmap and its painter; 0 when a context exists already or when it cannot be
    // made. Every context here is a bitmap of its own: the device and the window it would have
    // been compatible with are not needed.
    BOOL CreateCompatibleDC(QPaintDevice* dc, int width, int height, QWidget* window = nullptr);
    // Deletes and makes again at the new size; 1 when the context exists afterwards.
    BOOL Resize(QPaintDevice* dc, int width, int height, QWidget* window = nullptr);
    void DeleteDC();

    BOOL IsCreated() const { return m_graphics != nullptr; }
    BOOL IsGdiPlus() const { return m_bGdiPlus; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // The bitmap drawn into and the painter on it; null without a context.
    CTBitmap* GetBitmap() const { return m_bitmap.get(); }
    CTGraphics* GetGraphics() const { return m_graphics.get(); }

    // Copies the whole bitmap (the block transfer) to target at (x, y). The painter starts again
    // afterwards with its default state.
    void BitBlt(QPainter& target, int x = 0, int y = 0);

private:
    BOOL m_bGdiPlus = FALSE;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::unique_ptr<CTBitmap> m_bitmap;
    std::unique_ptr<CTGraphics> m_graphics;   // ends before the bitmap goes
};

}  // namespace NUI

// Buffers the drawing of one paint: what is drawn through it, in the target's coordinates, lands
// in an image of the clip box that goes to the target once, when this goes. On a printer it draws
// straight onto the target.
class CMemoryDC {
public:
    // An empty clip box means the whole target device.
    explicit CMemoryDC(QPainter& target, const QRect& clipBox = QRect());
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    QPainter& GetDC() { return m_bMemory ? m_painter : m_target; }
    QPainter* operator->() { return &GetDC(); }
    // Drawing goes to a memory image (not printing).
    BOOL IsMemory() const { return m_bMemory; }
    const QRect& GetClipBox() const { return m_clipBox; }

private:
    QPainter& m_target;
    QRect m_clipBox;
    BOOL m_bMemory = FALSE;
    QImage m_image;
    QPainter m_painter;
};
