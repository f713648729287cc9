/*
 * Renders a correlation page with its picked points and edits those points by mouse. UpdatePicture
 * draws everything into m_picture and paintEvent only copies that image, so a change of the page's
 * values, points or window size shows only once UpdatePicture has run. PageToView and ViewToPage
 * both start from ImageRect, which keeps markers and clicks on the same placement. A click alters
 * the record on the page, redraws from it and then calls the callback. The page is not owned, so
 * its owner has to set another page or null before deleting it.
 */
#include "orvane/analysis/AutoCorrelateImageDisplayWnd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QMouseEvent>
#include <QPainter>

#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"

namespace auto_correlate_display {

// Whether the template's patch around (x, y) lies on the image: a point whose patch does not
// would make the average refuse every point.
bool PatchFits(const tagSAutoCorreleate& record, int x, int y)
{
    // Halves round down and the sums are 64-bit, so extreme coordinates cannot overflow. For a
    // template 33 wide, x = 16 gives left = 0 and fits an image at least 33 wide, while x = 15
    // gives left = -1 and is refused.
    const int64_t left = static_cast<int64_t>(x) - record.nTemplateWidth / 2;
    const int64_t top = static_cast<int64_t>(y) - record.nTemplateHeight / 2;
    return record.nTemplateWidth > 0 && record.nTemplateHeight > 0 && left >= 0 && top >= 0 &&
           left + record.nTemplateWidth <= record.nImageWidth && top + record.nTemplateHeight <= record.nImageHeight;
}

}  // namespace auto_correlate_display

using auto_correlate_display::PatchFits;

CAutoCorrelateImageDisplayWnd::CAutoCorrelateImageDisplayWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("AutoCorrelate Image Display Window"));
    setWindowTitle(QStringLiteral("AutoCorrelate Image Display Window"));
    setMinimumSize(200, 200);
    setCursor(Qt::CrossCursor);
}

void CAutoCorrelateImageDisplayWnd::SetPage(CKyvPage* page)
{
    m_pPage = page;
    UpdatePicture();
}

QRect CAutoCorrelateImageDisplayWnd::ImageRect() const
{
    tagRECT_SIZE rc{};
    if (m_pPage != nullptr)
        m_pPage->GetPageRect(rc);
    if (rc.width <= 0 || rc.height <= 0 || width() <= 0 || height() <= 0)
        return {};
    // The smaller ratio keeps the whole page visible in its own shape. A 512 by 256 page in a 300
    // by 300 window gets a rectangle of 300 by 150 with its top at 75. The lower bound of 1 below
    // keeps a very narrow page from vanishing.
    const double scale = std::min(static_cast<double>(width()) / rc.width, static_cast<double>(height()) / rc.height);
    const int w = std::max(1, static_cast<int>(rc.width * scale));
    const int h = std::max(1, static_cast<int>(rc.height * scale));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QPoint CAutoCorrelateImageDisplayWnd::PageToView(int x, int y) const
{
    const QRect image = ImageRect();
    tagRECT_SIZE rc{};
    if (m_pPage != nullptr)
        m_pPage->GetPageRect(rc);
    // With no page shown the answer is (0, 0), which looks like a real position; the callers here
    // make sure first that the image rectangle is not empty.
    if (image.isEmpty() || rc.width <= 0 || rc.height <= 0)
        return {};
    // Pixel centres; row 0 at the top, as the correlation page is stored.
    return {image.left() + static_cast<int>((x + 0.5) * image.width() / rc.width),
            image.top() + static_cast<int>((y + 0.5) * image.height() / rc.height)};
}

bool CAutoCorrelateImageDisplayWnd::ViewToPage(QPoint point, int& x, int& y) const
{
    const QRect image = ImageRect();
    tagRECT_SIZE rc{};
    if (m_pPage != nullptr)
        m_pPage->GetPageRect(rc);
    if (image.isEmpty() || !image.contains(point))
        return false;
    // Multiplying before dividing, in 64 bits, keeps precision without overflow. With 512 columns
    // shown 300 wide, offset 299 gives 299 * 512 / 300 = 510. The clamp holds the result inside
    // the page.
    x = std::clamp(static_cast<int>(static_cast<int64_t>(point.x() - image.left()) * rc.width / image.width()), 0, rc.width - 1);
    y = std::clamp(static_cast<int>(static_cast<int64_t>(point.y() - image.top()) * rc.height / image.height()), 0, rc.height - 1);
    return true;
}

void CAutoCorrelateImageDisplayWnd::UpdatePicture()
{
    // At least 1 by 1, since a QImage of zero size is null and cannot be painted on.
    m_picture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_picture.fill(kBackground);
    const QRect image = ImageRect();
    const int32_t* data = m_pPage != nullptr ? m_pPage->GetPageData() : nullptr;
    tagRECT_SIZE rc{};
    if (m_pPage != nullptr)
        m_pPage->GetPageRect(rc);
    const auto count = static_cast<int64_t>(rc.width) * rc.height;
    // The page must hold at least width * height values before they are scanned; otherwise the
    // picture stays plain grey.
    if (data != nullptr && !image.isEmpty() && m_pPage->GetPageDataCount() >= count) {
        const auto [low, high] = std::minmax_element(data, data + count);
        // Stretches the page's own range to 0 to 255: with low -100 and high 300, a value of 100
        // gives 200 * 255 / 400 = 127. The floor of 1 avoids dividing by zero on a flat page,
        // which comes out black. Doubles keep the difference of two 32-bit values from
        // overflowing.
        const double span = std::max<double>(1.0, static_cast<double>(*high) - *low);
        QImage grey(rc.width, rc.height, QImage::Format_RGB32);
        for (int y = 0; y < rc.height; ++y)
            for (int x = 0; x < rc.width; ++x) {
                const int level = static_cast<int>((data[static_cast<int64_t>(y) * rc.width + x] - static_cast<double>(*low)) * 255.0 / span);
                grey.setPixel(x, y, qRgb(level, level, level));
            }
        QPainter painter(&m_picture);
        painter.drawImage(image, grey);
        if (const auto* correlation = dynamic_cast<const CImagePage*>(m_pPage)) {
            auto record = std::make_unique<tagSAutoCorreleate>();
            correlation->GetAutoCorreleate(*record);
            painter.setPen(QPen(QColor(0xFF, 0x00, 0x00), 1));
            const int points = std::clamp(record->nPointCount, 0, tagSAutoCorreleate::kMaxPoints);
            for (int k = 0; k < points; ++k) {
                const QPoint at = PageToView(record->nXPositions[k], record->nYPositions[k]);
                // Marker sizes are in window pixels, so they stay the same however much the page
                // is scaled.
                painter.drawEllipse(at, 3, 3);
                painter.drawLine(at - QPoint(5, 0), at + QPoint(5, 0));
                painter.drawLine(at - QPoint(0, 5), at + QPoint(0, 5));
            }
        }
    }
    update();
}

void CAutoCorrelateImageDisplayWnd::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

void CAutoCorrelateImageDisplayWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture is made at the window's size, so it has to be drawn again for the new one.
    UpdatePicture();
}

void CAutoCorrelateImageDisplayWnd::mousePressEvent(QMouseEvent* event)
{
    auto* correlation = dynamic_cast<CImagePage*>(m_pPage);
    int x = 0;
    int y = 0;
    // ViewToPage is tested last because it also fills x and y, which hold a page position only
    // once this test has been passed.
    if (event->button() != Qt::LeftButton || correlation == nullptr || !ViewToPage(event->position().toPoint(), x, y)) {
        QWidget::mousePressEvent(event);
        return;
    }
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    const int points = std::clamp(record->nPointCount, 0, tagSAutoCorreleate::kMaxPoints);
    // The nearest picked point, by distance on the page.
    int nearest = -1;
    double best = std::numeric_limits<double>::max();
    for (int k = 0; k < points; ++k) {
        const double d = std::hypot(record->nXPositions[k] - x, record->nYPositions[k] - y);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    const QPoint clicked = event->position().toPoint();
    // The nearest point is found in page pixels, but whether it was hit is decided in window
    // pixels, so the reach does not depend on the scale. The limit is 10 on the sum of both
    // offsets: 6 and 4 hit, 6 and 5 miss.
    const bool onPoint = nearest >= 0 && (PageToView(record->nXPositions[nearest], record->nYPositions[nearest]) - clicked).manhattanLength() <=
                                             2 * kPickDistance;
    if (onPoint) {
        // Later points move down one place to keep the list without gaps and in order: removing
        // index 1 of 4 moves 2 and 3 to 1 and 2, and the count becomes 3.
        for (int k = nearest; k + 1 < points; ++k) {
            record->nXPositions[k] = record->nXPositions[k + 1];
            record->nYPositions[k] = record->nYPositions[k + 1];
        }
        record->nPointCount = points - 1;
    } else if (points < tagSAutoCorreleate::kMaxPoints && PatchFits(*record, x, y)) {
        record->nXPositions[points] = x;
        record->nYPositions[points] = y;
        record->nPointCount = points + 1;
    } else {
        // The list is full or the patch would leave the image: the page stays unwritten and the
        // callback is not called.
        return;
    }
    // Written back before the redraw, because UpdatePicture reads the points from the page and not
    // from this copy.
    correlation->SetAutoCorreleate(record.get());
    UpdatePicture();
    if (m_changed)
        m_changed();
}
