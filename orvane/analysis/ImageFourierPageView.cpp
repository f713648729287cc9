/*
 * Shows a page as a colour-mapped picture that fills the view. DrawImage makes a display map for
 * the page and Rebuild renders it at the view's size into m_picture, which painting only copies
 * before the overlay goes on top. A resize repeats just the Rebuild step, with the contrast kept
 * from before and the colours asked from the frame again.
 */
#include "orvane/analysis/ImageFourierPageView.h"

#include <algorithm>

#include <QPainter>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ImageMDIChildFrm.h"

using fotrix::CImageDisplayProcessor;

// Turns the map's 16-bit samples into an indexed image of the given size. Whatever the drawn image
// does not cover keeps the background index, as does the whole picture when the map has no pixels.
QImage PixMapPicture(const fotrix::SPixMap& map, QSize size, const std::array<RGBQUAD, 256>& colors, int background)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.fill(background);
    QList<QRgb> table;
    table.reserve(static_cast<int>(colors.size()));
    for (const RGBQUAD& c : colors)
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    picture.setColorTable(table);
    const tagRECT_SIZE& image = map.rcImage;
    if (map.pPixels == nullptr || image.width <= 0 || image.height <= 0)
        return picture;
    // Bitmap rows run bottom-up, padded to four pixels.
    const size_t stride = (static_cast<size_t>(image.width) + 3) & ~size_t{3};
    for (int r = 0; r < image.height; ++r) {
        // With the image at y = 10 and 100 high, source row 0 goes to picture row 109 and row 99
        // to row 10. Rows and columns beyond the picture are skipped, as the image may reach past
        // it.
        const int row = image.y + image.height - 1 - r;
        if (row < 0 || row >= picture.height())
            continue;
        // A width of 5 gives a stride of 8, so source row 2 starts at sample 16.
        const uint16_t* source = map.pPixels.get() + static_cast<size_t>(r) * stride;
        uchar* target = picture.scanLine(row);
        // Only the low byte of a sample is the colour index, and it is capped at the background
        // index.
        for (int x = 0; x < image.width; ++x) {
            const int column = image.x + x;
            if (column >= 0 && column < picture.width())
                target[column] = static_cast<uchar>(std::min<int>(source[x] & 0xFF, background));
        }
    }
    return picture;
}

CImageFourierPageView::CImageFourierPageView(CImageMDIChildFrm& frame, int activeView, QWidget* parent)
    : CKyvView(parent), m_frame(frame), m_nActiveView(activeView)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the view before painting, so paintEvent has to cover all of it itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 50);
}

CImageFourierPageView::~CImageFourierPageView()
{
    if (m_pMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pMap));
}

void CImageFourierPageView::DrawImage(CKyvPage* page, int mapMode)
{
    m_pShown = page;
    m_nMapMode = mapMode;
    if (m_pMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pMap));
    if (page != nullptr) {
        // The frame's contrast is the starting point; the map mode and scale mode set next replace
        // the frame's values for this view.
        m_frame.GetContrast(m_contrast, FALSE);
        m_contrast.MapMode = mapMode;
        m_contrast.ScaleMode = 0;
        m_pMap = CImageDisplayProcessor::CreatePixmap(page, &m_contrast);
    }
    Rebuild();
}

void CImageFourierPageView::Rebuild()
{
    // Without a map or any area the old picture is dropped, so a stale one is not painted.
    if (!m_pMap || width() < 1 || height() < 1) {
        m_picture = QImage();
        update();
        return;
    }
    *m_pMap->pContrast = m_contrast;
    // The map has just been given the current contrast, which this call gets by no other way. It
    // must run before PixMapPicture, which reads the map's pixels and rectangle.
    CImageDisplayProcessor::UpdateImageData(m_pMap.get(), kColors, width(), height(), FALSE);
    m_picture = PixMapPicture(*m_pMap, size(), m_frame.GetBitmapColors(), kBackground);
    update();
}

QRect CImageFourierPageView::ImageRect() const
{
    if (!m_pMap)
        return {};
    const tagRECT_SIZE& r = m_pMap->rcImage;
    return {r.x, r.y, r.width, r.height};
}

void CImageFourierPageView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
    DrawOverlay(painter);
}

void CImageFourierPageView::resizeEvent(QResizeEvent* event)
{
    CKyvView::resizeEvent(event);
    Rebuild();
}

void CImageFourierPageView::focusInEvent(QFocusEvent* event)
{
    CKyvView::focusInEvent(event);
    m_frame.RefreshSplitter(this);
}
