/*
 * Turns a reference-counted page of measured data into an 8-bit palette bitmap and places, draws
 * and hit-tests it. SetPage takes a reference and, within a size limit, calls GenerateBitmapData,
 * which copies the page's placement, builds the palette and fills m_pBitmapInfo and m_pBits. These
 * two belong together: drawing and hit testing take their size from the pair and do nothing
 * without it. Bitmap pixels reach the screen through matrices built around the bitmap's centre.
 * For a page still being acquired, the conversion works on a copy of the published lines, and
 * drawing shows the acquired part.
 */
#include "orvane/image/KyvPageImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "zam/InputState.h"
#include "zam/TGraphics.h"

using fotrix::CDisplayParams;
using fotrix::CImageDisplayProcessor;

// IsKindOF compares this pointer and not the text, so callers must pass this constant itself; an
// equal string elsewhere doesn't match.
const wchar_t* const CKyvPageImage::NODE_TYPE = L"KyvPageImage";

namespace {

// A palette that fits the bitmap's 256 entries.
int PaletteCount(int colours)
{
    // For example 0 becomes 1 and 300 becomes 256.
    return std::clamp(colours, 1, 256);
}

bool IsEmptyRect(const tagRECT_SIZE& r)
{
    return r.width <= 0 || r.height <= 0;
}

}  // namespace

CKyvPageImage::CKyvPageImage()
    : m_HSVStart(CDisplayParams::m_HSVStart),
      m_HSVEnd(CDisplayParams::m_HSVEnd),
      m_sContrast(CDisplayParams::m_sDefaultContrast),
      m_nColorDirection(CDisplayParams::m_nColorDirection),
      m_nColorCount(CDisplayParams::m_nNoOfColors)
{
}

CKyvPageImage::CKyvPageImage(const CKyvPageImage& other) : CKyvDrawObject(other)
{
    *this = other;
}

CKyvPageImage& CKyvPageImage::operator=(const CKyvPageImage& other)
{
    if (this == &other)
        return *this;
    CKyvDrawObject::operator=(other);
    // The new reference is taken before the old one is given up: when both images share one page,
    // releasing first could destroy it.
    if (other.m_pPage != nullptr)
        other.m_pPage->AddRef();
    if (m_pPage != nullptr)
        m_pPage->Release();
    m_pPage = other.m_pPage;
    m_rcDataRange = other.m_rcDataRange;
    m_nVertReverse = other.m_nVertReverse;
    m_HSVStart = other.m_HSVStart;
    m_HSVEnd = other.m_HSVEnd;
    m_sContrast = other.m_sContrast;
    // Copies the pointer, not the list, so the list must outlive both images.
    m_pColorList = other.m_pColorList;
    m_nColorDirection = other.m_nColorDirection;
    m_nColorCount = other.m_nColorCount;
    m_fXOffset = other.m_fXOffset;
    m_fYOffset = other.m_fYOffset;
    m_fXScale = other.m_fXScale;
    m_fYScale = other.m_fYScale;
    m_fRotation = other.m_fRotation;
    m_fPageWidth = other.m_fPageWidth;
    m_fPageHeight = other.m_fPageHeight;
    m_pBitmapInfo = other.m_pBitmapInfo != nullptr ? std::make_unique<SKyvBitmapInfo>(*other.m_pBitmapInfo) : nullptr;
    m_pBits.reset();
    if (other.m_pBits != nullptr && other.m_pBitmapInfo != nullptr) {
        // biSizeImage is the allocated size of m_pBits, as GenerateBitmapData sets it; the two
        // must stay equal or this copy runs past a buffer.
        const std::size_t size = other.m_pBitmapInfo->bmiHeader.biSizeImage;
        m_pBits = std::make_unique<uint8_t[]>(size);
        std::memcpy(m_pBits.get(), other.m_pBits.get(), size);
    }
    m_nPageSource = other.m_nPageSource;
    m_nDataMin = other.m_nDataMin;
    m_nDataMax = other.m_nDataMax;
    m_bKeepPixelArray = other.m_bKeepPixelArray;
    m_pixelArray = other.m_pixelArray;
    m_bLoadedImage = other.m_bLoadedImage;
    return *this;
}

CKyvPageImage::~CKyvPageImage()
{
    ResetContent();
}

int CKyvPageImage::IsKindOF(const wchar_t* type) const
{
    return type == NODE_TYPE ? 1 : CKyvDrawObject::IsKindOF(type);
}

// --- page and bitmap ---

void CKyvPageImage::FreeBitmap()
{
    m_pBits.reset();
    m_pBitmapInfo.reset();
}

void CKyvPageImage::ResetContent()
{
    FreeBitmap();
    m_pixelArray.clear();
    if (m_pPage != nullptr) {
        CKyvPage* page = m_pPage;
        // The member is cleared before Release, so nothing that runs during the release finds the
        // old page through this object.
        m_pPage = nullptr;
        page->Release();
    }
    // No conversion matches -1, so the next comparison of line counts reports new lines.
    m_nGeneratedLineCount = -1;
    ResetDataRange();
}

void CKyvPageImage::SetBitmapNone()
{
    // The page stays attached; GenerateBitmapData can build the bitmap again.
    FreeBitmap();
}

CKyvPageImage::SBitmap CKyvPageImage::TakeBitmap()
{
    // Ownership of both halves moves to the caller. The image then reports size 0 by 0 and draws
    // nothing until the next conversion.
    return SBitmap{std::move(m_pBitmapInfo), std::move(m_pBits)};
}

void CKyvPageImage::SetPage(CKyvPage* pPage, bool copy, bool deleteOld)
{
    CKyvPage* old = m_pPage;
    m_pPage = nullptr;
    m_nGeneratedLineCount = -1;
    if (pPage != nullptr) {
        // A borrowed page and a fresh copy both get one reference below, which ResetContent or the
        // next SetPage gives back.
        m_pPage = copy ? pPage->GetCopy(CKyvPage::kCopySameIdentity) : pPage;
        if (m_pPage != nullptr)
            m_pPage->AddRef();
    }
    // Deleting the old page outright would leave other holders with a dangling page: it goes
    // with its last reference, which is ours unless someone else still keeps it.
    static_cast<void>(deleteOld);
    // Comes after the AddRef above, so setting the page that is already held doesn't destroy it.
    if (old != nullptr)
        old->Release();
    if (m_pPage == nullptr) {
        FreeBitmap();
        return;
    }
    // A page at or over the limit is kept without a bitmap, unless it is marked as a loaded image.
    if (m_bLoadedImage || m_pPage->GetPageDataSize() < kMaxConvertedPageBytes)
        GenerateBitmapData();
    else
        FreeBitmap();
}

int CKyvPageImage::IsUpdateImage() const
{
    // Same size rule as in SetPage, except that having no page also counts as 1.
    if (m_pPage == nullptr || m_bLoadedImage)
        return 1;
    return m_pPage->GetPageDataSize() < kMaxConvertedPageBytes ? 1 : 0;
}

void CKyvPageImage::BuildPalette(const std::vector<SColorInfo>* pList)
{
    const int colours = PaletteCount(m_nColorCount);
    // Page source 1 uses the contrast colours even when a list is given. m_pBitmapInfo must exist
    // before this is called, as the table is written straight into it.
    if (m_nPageSource != 1 && pList != nullptr && !pList->empty())
        CImageDisplayProcessor::CreateColorTable(m_pBitmapInfo->bmiColors, pList, colours, TRUE);
    else
        CImageDisplayProcessor::CreateColorTable(m_pBitmapInfo->bmiColors, m_sContrast, m_HSVStart, m_HSVEnd,
                                                 m_nColorDirection, colours, nullptr);
}

void CKyvPageImage::SetColorList(const std::vector<SColorInfo>* pList)
{
    // Kept even without a bitmap, because the next conversion reads it. The pointer is stored, so
    // the list must stay alive while it is set.
    m_pColorList = pList;
    if (m_pBitmapInfo == nullptr || m_nPageSource == 1 || pList == nullptr || pList->empty())
        return;
    // The pixels are palette indexes, so new colours need no new conversion of the page.
    CImageDisplayProcessor::CreateColorTable(m_pBitmapInfo->bmiColors, pList, PaletteCount(m_nColorCount), TRUE);
    UpdateDisplay(nullptr);
}

int CKyvPageImage::GenerateBitmapData()
{
    if (m_pPage == nullptr)
        return 0;
    FreeBitmap();
    std::unique_ptr<CKyvPage> published;
    // Lines may still be arriving, so the values are read from a copy of the published ones.
    // Without such a copy the result is 0 and the bitmap is already gone.
    if (const auto* image = dynamic_cast<const CImagePage*>(m_pPage); image != nullptr && IsPageBeingFilled()) {
        published = image->CopyPublishedLines();
        if (published == nullptr)
            return 0;
    }
    CKyvPage& page = published != nullptr ? *published : *m_pPage;
    // Taken with the values: lines completed since count as new next time.
    m_nGeneratedLineCount = page.GetCompletedLineCount();

    m_pBitmapInfo = std::make_unique<SKyvBitmapInfo>();
    m_fXOffset = page.GetXOffset();
    m_fYOffset = page.GetYOffset();
    // Stored negated and negated again in GetObjectMatrix: a page angle of 30 is kept as -30 and
    // turns the bitmap by 30.
    m_fRotation = -page.GetAngle();
    // The sign is dropped here, so a negative page scale doesn't mirror the bitmap in
    // GetObjectMatrix; AcquiredPart reads the sign from the page itself.
    m_fXScale = std::fabs(page.GetXScale());
    m_fYScale = std::fabs(page.GetYScale());
    tagRECT_SIZE rcPage;
    page.GetPageRect(rcPage);
    m_fPageWidth = static_cast<float>(rcPage.width);
    m_fPageHeight = static_cast<float>(rcPage.height);

    // A list set on the image takes precedence over the page's own.
    BuildPalette(m_pColorList != nullptr ? m_pColorList : page.GetClrInfoList());

    std::unique_ptr<fotrix::SPixMap> map = CImageDisplayProcessor::CreatePixmap(&page, &m_sContrast);
    if (map == nullptr) {
        FreeBitmap();
        return 0;
    }
    // The placement turns the bitmap by the page angle: the pixels themselves stay unturned.
    map->fAngle = 0.0f;
    // An empty range means no part was chosen, and the range set by CreatePixmap stands.
    if (!IsEmptyRect(m_rcDataRange))
        map->rcData = m_rcDataRange;
    if (m_nPageSource == 1 && map->pContrast != nullptr) {
        map->pContrast->Max = m_nDataMax;
        map->pContrast->Min = m_nDataMin;
    }
    m_pixelArray.clear();
    const int colours = PaletteCount(m_nColorCount);
    CImageDisplayProcessor::UpdateImageData(map.get(), colours, rcPage.width, rcPage.height, FALSE);

    const int w = std::max(1, map->rcImage.width);
    const int h = std::max(1, map->rcImage.height);
    // Source rows are padded to a multiple of four 16-bit values, counted in values and not bytes:
    // w = 5 gives 8.
    const std::size_t sourceStride = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
    if (map->pPixels == nullptr || map->rcImage.width < 1 || map->rcImage.height < 1) {
        CImageDisplayProcessor::PixmapDelete(std::move(map));
        FreeBitmap();
        return 0;
    }
    // Small images are enlarged by repeating whole pixels, up to the limit and not past it. Were
    // the limit 100, a width of 30 would give a factor of 3 and 90 pixels. The two sides get
    // separate factors.
    const int fx = w > kMinReplicatedSide ? 1 : kMinReplicatedSide / w;
    const int fy = h > kMinReplicatedSide ? 1 : kMinReplicatedSide / h;
    const std::size_t width = static_cast<std::size_t>(fx) * w;
    const std::size_t height = static_cast<std::size_t>(fy) * h;
    const std::size_t stride = (width + 3) & ~std::size_t{3};
    const std::size_t size = stride * height;

    BITMAPINFOHEADER& header = m_pBitmapInfo->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biClrUsed = static_cast<DWORD>(colours);
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biSizeImage = static_cast<DWORD>(size);

    // make_unique zeroes the buffer, so the padding at the row ends is defined even where the
    // enlarging loop doesn't write it.
    m_pBits = std::make_unique<uint8_t[]>(size);
    const uint16_t* pixels = map->pPixels.get();
    // Without enlargement the target stride in bytes equals the source stride in values, so one
    // flat loop covers rows and padding alike.
    if (fx == 1 && fy == 1) {
        for (std::size_t i = 0; i < size; ++i)
            m_pBits[i] = static_cast<uint8_t>(pixels[i] & 0xFF);
    } else {
        for (int r = 0; r < h; ++r) {
            const uint16_t* source = pixels + static_cast<std::size_t>(r) * sourceStride;
            uint8_t* row = m_pBits.get() + static_cast<std::size_t>(r) * fy * stride;
            for (int x = 0; x < w; ++x)
                std::fill_n(row + static_cast<std::size_t>(x) * fx, fx, static_cast<uint8_t>(source[x] & 0xFF));
            // The first of each fy rows is filled pixel by pixel; the others are copies of it.
            for (int copy = 1; copy < fy; ++copy)
                std::memcpy(row + copy * stride, row, stride);
        }
        // Keeps the placed size unchanged: 30 pixels at scale 2 cover 60 units, and 90 pixels at
        // 2/3 cover 60 as well.
        m_fXScale /= static_cast<float>(fx);
        m_fYScale /= static_cast<float>(fy);
    }
    // Must come before PixmapDelete, as pixels points into the map. The array keeps the full
    // 16-bit values, not enlarged but with row padding, so it is indexed with the source stride
    // and not with the bitmap's.
    if (m_bKeepPixelArray)
        m_pixelArray.assign(pixels, pixels + sourceStride * h);
    CImageDisplayProcessor::PixmapDelete(std::move(map));
    UpdateDisplay(nullptr);
    return 1;
}

void CKyvPageImage::GetImageSize(int& width, int& height) const
{
    // Sizes are those after enlargement and can exceed the page's own width and height. Missing
    // either half of the bitmap gives 0.
    width = m_pBitmapInfo != nullptr && m_pBits != nullptr ? m_pBitmapInfo->bmiHeader.biWidth : 0;
    height = m_pBitmapInfo != nullptr && m_pBits != nullptr ? m_pBitmapInfo->bmiHeader.biHeight : 0;
}

CSize CKyvPageImage::GetImageSize() const
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    return CSize(w, h);
}

QImage CKyvPageImage::MakeImage() const
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    if (w < 1 || h < 1)
        return QImage();
    // Must match the row padding used in GenerateBitmapData: a width of 5 has rows of 8 bytes.
    const int stride = (w + 3) & ~3;
    // Wraps m_pBits without copying it, so the buffer must stay in place while this image is in
    // use.
    QImage bottomUp(m_pBits.get(), w, h, stride, QImage::Format_Indexed8);
    QList<QRgb> table;
    table.reserve(256);
    for (const RGBQUAD& c : m_pBitmapInfo->bmiColors)
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    bottomUp.setColorTable(table);
    // The stored rows run bottom-up, as in a device-independent bitmap.
    return bottomUp.mirrored(false, true);
}

// --- placement ---

void CKyvPageImage::PrependBitmapFrame(Gdiplus::Matrix& m, float sx, float sy, float width, float height) const
{
    // Prepended steps act on a point in reverse order of the calls: centre first, then flip, then
    // scale. In a 100 by 50 bitmap at scale 2 with m_nVertReverse 0, the corner (0, 0) becomes
    // (-50, -25), then (-50, 25), then (-100, 50).
    NKyvMatrix::PrependScale(m, sx, sy);
    if (m_nVertReverse == 0)
        NKyvMatrix::PrependScale(m, 1.0f, -1.0f);
    NKyvMatrix::PrependTranslate(m, -width / 2, -height / 2);
}

void CKyvPageImage::GetObjectMatrix(Gdiplus::Matrix& m)
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    // The offset is where the bitmap's centre lands, not a corner. The steps are added to whatever
    // m already holds, so a caller that wants this placement alone passes an identity matrix.
    NKyvMatrix::PrependTranslate(m, m_fXOffset, m_fYOffset);
    NKyvMatrix::PrependRotate(m, -m_fRotation);
    PrependBitmapFrame(m, m_fXScale, m_fYScale, static_cast<float>(w), static_cast<float>(h));
}

void CKyvPageImage::GetMatrix(int kind, Gdiplus::Matrix& m)
{
    if (kind == 1) {
        GetObjectMatrix(m);
    } else if (kind == 2 && m_pPage != nullptr) {
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        NKyvMatrix::PrependTranslate(m, m_pPage->GetXOffset(), m_pPage->GetYOffset());
        NKyvMatrix::PrependRotate(m, m_pPage->GetAngle());
        PrependBitmapFrame(m, m_pPage->GetXScale(), m_pPage->GetYScale(), static_cast<float>(rc.width),
                           static_cast<float>(rc.height));
    }
}

void CKyvWndPageImage::GetObjectMatrix(Gdiplus::Matrix& m)
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    // Subtracting in 64 bits avoids overflow when the rectangle's edges lie far apart.
    const float rw = static_cast<float>(int64_t{m_rcWndDraw.right} - m_rcWndDraw.left);
    const float rh = static_cast<float>(int64_t{m_rcWndDraw.bottom} - m_rcWndDraw.top);
    NKyvMatrix::PrependTranslate(m, static_cast<float>(m_rcWndDraw.left) + rw / 2,
                                 static_cast<float>(m_rcWndDraw.top) + rh / 2);
    NKyvMatrix::PrependRotate(m, -m_fRotation);
    // Stretches the bitmap to the window rectangle, each side by its own factor: left 10, right
    // 210 and w = 100 give a centre at 110 and a factor of 2. An empty bitmap gets 1 instead of a
    // division by zero.
    PrependBitmapFrame(m, w > 0 ? rw / static_cast<float>(w) : 1.0f, h > 0 ? rh / static_cast<float>(h) : 1.0f,
                       static_cast<float>(w), static_cast<float>(h));
}

bool CKyvRtPageImage::HasNewLines() const
{
    // Tests for a difference, not an increase, so a count that falls back is noticed too.
    return m_pPage != nullptr && m_pPage->GetCompletedLineCount() != GetGeneratedLineCount();
}

int CKyvRtPageImage::DownSizePage()
{
    auto* image = dynamic_cast<CImageDataPage*>(m_pPage);
    if (image == nullptr)
        return 0;
    CImageDataPage* smaller = image->GetDownSizedPage();
    if (smaller == nullptr)
        return 0;
    // The smaller page is referenced before the old one is released. The bitmap is not rebuilt
    // here and shows the old page until GenerateBitmapData is called.
    smaller->AddRef();
    CKyvPage* old = m_pPage;
    m_pPage = smaller;
    old->Release();
    return 1;
}

// --- drawing and hit testing ---

bool CKyvPageImage::AcquiredPart(QRect& part) const
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    part = QRect(0, 0, w, h);
    const auto* image = dynamic_cast<const CImagePage*>(m_pPage);
    if (image == nullptr)
        return true;
    const int count = image->GetScanLineCount();
    // A page that is not being acquired carries no count: it is shown whole.
    if (count == 0)
        return true;
    tagRECT_SIZE rc;
    image->GetPageRect(rc);
    if (image->GetScan() < 2) {
        if (count > rc.height || rc.height <= 0)
            return false;
        // Scales acquired lines to bitmap rows, in 64 bits so the product can't overflow: h = 200
        // with 50 of 100 lines gives 100 rows. With a positive y scale these are the lower ones,
        // starting at row 100.
        const int drawn = static_cast<int>(static_cast<int64_t>(h) * count / rc.height);
        const int top = image->GetYScale() > 0 ? h - drawn : 0;
        part = QRect(0, top, w, drawn);
    } else {
        if (count > rc.width || rc.width <= 0)
            return false;
        // Here the lines are columns; a negative x scale puts the acquired part at the right edge.
        const int drawn = static_cast<int>(static_cast<int64_t>(w) * count / rc.width);
        const int left = image->GetXScale() < 0 ? w - drawn : 0;
        part = QRect(left, 0, drawn, h);
    }
    // Rounding down can leave nothing to draw yet: 1 line of 400 on a bitmap 100 high gives 0
    // rows.
    return !part.isEmpty();
}

void CKyvPageImage::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_pBits == nullptr || m_bVisible == 0)
        return;
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    // The bounding box of the turned bitmap is compared with the visible area first, which spares
    // building the image when it lies outside.
    const QRectF bounds = m.mapRect(QRectF(0, 0, w, h));
    QRectF client;
    if (CWnd* wnd = FindWindow()) {
        RECT rc{};
        wnd->GetClientRect(rc);
        client = QRectF(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    } else if (pDC->device() != nullptr) {
        client = QRectF(0, 0, pDC->device()->width(), pDC->device()->height());
    }
    if (!bounds.intersects(client))
        return;
    QRect part;
    if (!AcquiredPart(part))
        return;
    const QImage image = MakeImage();
    pDC->save();
    pDC->setWorldTransform(m, true);
    // Source and target are the same rectangle in bitmap pixels; the matrix does all the placing,
    // so the acquired part lands where it belongs in the full image.
    pDC->drawImage(part, image, part);
    pDC->restore();
}

void CKyvPageImage::Draw(CTGraphics* g, const CTRectF& dest)
{
    if (g == nullptr || !g->isActive() || m_pBits == nullptr)
        return;
    // Stretches the whole bitmap into dest, without the placement matrix, the visibility test or
    // the limit to acquired lines.
    g->drawImage(QRectF(dest), MakeImage());
}

void CKyvPageImage::DrawSelection(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_pBits == nullptr)
        return;
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    QPainterPath path;
    // The corners are mapped before stroking instead of setting the matrix on the painter, so the
    // image's scale doesn't change the pen width.
    path.addPolygon(m.map(QPolygonF(QRectF(0, 0, w, h))));
    path.closeSubpath();
    QPen pen(QColor::fromRgba(0xFF000000));
    pen.setWidthF(2.0);
    pen.setStyle(Qt::DotLine);
    pDC->save();
    pDC->strokePath(path, pen);
    pDC->restore();
}

int CKyvPageImage::HitTest(CPoint point)
{
    int w = 0;
    int h = 0;
    GetImageSize(w, h);
    if (w < 1 || h < 1)
        return -1;
    Gdiplus::Matrix m;
    GetMatrixToRoot(m);
    // Maps the point back into bitmap pixels, so a turned image is tested against its real outline
    // and not its bounding box.
    const CTPointF p = NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point));
    return NKyvMatrix::Contains(CTRectF(0, 0, w, h), p) ? kHitBitmap : -1;
}

int CKyvPageImage::On_SetCursor(CWnd*, int hitCode, UINT)
{
    // Returning 0 tells CKyvSelectionTool::OnSetCursor that this object didn't take the cursor,
    // and it goes on to its next candidate.
    if (hitCode != kHitBitmap)
        return 0;
    GetInputState().SetCursor(IDC_ARROW);
    return 1;
}
