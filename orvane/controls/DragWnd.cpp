#include "orvane/controls/DragWnd.h"

#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>

#include "orvane/foundation/PrivateMessage.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace {

// Runs are turned into a region in batches: one region of many rectangles is much cheaper than
// many unions of one.
constexpr std::size_t kRectsPerBatch = 2000;

void FlushRegionRects(QRegion& region, std::vector<QRect>& rects)
{
    if (rects.empty())
        return;
    QRegion batch;
    batch.setRects(rects.data(), static_cast<int>(rects.size()));
    region |= batch;
    rects.clear();
}

}  // namespace

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage& bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap.isNull())
        return std::nullopt;
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        return std::nullopt;
    const QRgb key = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF)) & 0x00FFFFFF;
    const auto wanted = [&](QRgb pixel) { return ((pixel & 0x00FFFFFF) == key) != (exclude != 0); };

    QRegion region;
    std::vector<QRect> rects;
    rects.reserve(100);
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && !wanted(row[x]))
                ++x;
            const int start = x;
            while (x < width && wanted(row[x]))
                ++x;
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
            if (rects.size() >= kRectsPerBatch)
                FlushRegionRects(region, rects);
        }
    }
    FlushRegionRects(region, rects);
    return region;
}

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap == nullptr)
        return std::nullopt;
    return CreateDragWndBitmapRegion(*bitmap, colour, exclude);
}

CDragWnd::CDragWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
}

BOOL CDragWnd::Create(const QRect& rect)
{
    setGeometry(rect);
    LoadBitmapSkin();
    show();
    return TRUE;
}

std::filesystem::path CDragWnd::SkinFolder()
{
    return platform::ProgramFolder() / "Images";
}

BOOL CDragWnd::LoadBitmapSkin()
{
    const std::filesystem::path file = SkinFolder() / platform::Format("%u.png", m_nBitmapID);
    m_bitmap = QImage(QString::fromStdWString(file.wstring()));
    clearMask();
    if (m_bitmap.isNull())
        return FALSE;
    // An empty region would hide the window altogether: it then keeps its rectangle.
    if (const std::optional<QRegion> region = CreateDragWndBitmapRegion(m_bitmap, kSeeThrough, TRUE); region && !region->isEmpty())
        setMask(*region);
    update();
    return TRUE;
}

void CDragWnd::paintEvent(QPaintEvent*)
{
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_bitmap);
}

void CDragWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && parentWidget() != nullptr)
        SendPrivateMessage(parentWidget(), kPressedMessage, m_nID, 1);
    QWidget::mousePressEvent(event);
}

void CDragWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        repaint();
        if (QWidget* parent = parentWidget()) {
            // Handed on as it came: the parent reads the point in this window's coordinates.
            QMouseEvent forwarded(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), event->button(),
                                  event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(parent, &forwarded);
        }
    }
    event->accept();
}
