#pragma once
// The draw object that shows an image data page as an 8-bit palette bitmap, placed in the page's
// own physical coordinates (offsets, scales, angle), so that everything drawn over it lines up
// with the data, also while the page is still being acquired. CKyvWndPageImage stretches the
// bitmap into a window rectangle instead; CKyvRtPageImage serves pages still being acquired.
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "orvane/image/KyvDrawObject.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"

class CKyvPage;
class CTGraphics;
class QImage;

// A device-independent bitmap's header with its 256 palette entries (1064 bytes).
struct SKyvBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
static_assert(sizeof(SKyvBitmapInfo) == 1064);

class CKyvPageImage : public CKyvDrawObject {
public:
    static const wchar_t* const NODE_TYPE;   // "KyvPageImage"
    // Pages of this many bytes of values or more are not converted unless loaded from a file.
    static constexpr uint32_t kMaxConvertedPageBytes = 0x4000000;
    static constexpr int kHitBitmap = 8;
    // Small images are enlarged by whole pixels to at least this size.
    static constexpr int kMinReplicatedSide = 128;

    CKyvPageImage();
    // Copies own their bits, palette and kept pixels, and hold one more reference on the page.
    CKyvPageImage(const CKyvPageImage& other);
    CKyvPageImage& operator=(const CKyvPageImage& other);
    ~CKyvPageImage() override;

    int IsKindOF(const wchar_t* type) const override;
    const wchar_t* GetNodeType() const override { return NODE_TYPE; }
    void Draw(QPainter* pDC) override;
    // The whole bitmap into dest on g.
    virtual void Draw(CTGraphics* g, const CTRectF& dest);
    void DrawSelection(QPainter* pDC) override;
    // 8 inside the bitmap, else -1.
    int HitTest(CPoint point) override;
    int On_SetCursor(CWnd* pWnd, int hitCode, UINT message) override;
    // Bitmap pixels to the page's place: centred on the offsets, scaled, turned by the page angle.
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    // 1: the object matrix; 2: the same chain from the page's own header.
    void GetMatrix(int kind, Gdiplus::Matrix& m) override;
    int IsEmpty() override { return 0; }

    // With copy, a copy of page is kept; without, page itself is taken over (one reference).
    // A null page releases the current one. Converts pages below kMaxConvertedPageBytes, or any
    // page of a loaded image.
    void SetPage(CKyvPage* pPage, bool copy, bool deleteOld);
    CKyvPage* GetPage() const { return m_pPage; }
    // Whether a page image (1) or a placeholder (0) is to be shown.
    int IsUpdateImage() const;
    // 0 without a page or when the page cannot be drawn, else 1.
    int GenerateBitmapData();
    // The completed-line count of the page at the last GenerateBitmapData; -1 before any.
    int GetGeneratedLineCount() const { return m_nGeneratedLineCount; }
    // Not owned. With page source other than 1 a non-empty list replaces the palette.
    void SetColorList(const std::vector<SColorInfo>* pList);
    // Frees the bitmap and kept pixels, releases the page, clears the data range.
    void ResetContent();
    // Forgets the bitmap; callers that keep it take it first with TakeBitmap.
    void SetBitmapNone();
    struct SBitmap {
        std::unique_ptr<SKyvBitmapInfo> pInfo;
        std::unique_ptr<uint8_t[]> pBits;
    };
    SBitmap TakeBitmap();

    // --- accessors ---
    void SetHSVStart(const tagsHSVColor& c) { m_HSVStart = c; }
    tagsHSVColor GetHSVStart() const { return m_HSVStart; }
    void SetHSVEnd(const tagsHSVColor& c) { m_HSVEnd = c; }
    tagsHSVColor GetHSVEnd() const { return m_HSVEnd; }
    void SetContrast(const tagSContrast& c) { m_sContrast = c; }
    const tagSContrast& GetContrast() const { return m_sContrast; }
    void SetColorDirection(int n) { m_nColorDirection = n; }
    int GetColorDirection() const { return m_nColorDirection; }
    void SetColorCount(int n) { m_nColorCount = n; }
    int GetColorCount() const { return m_nColorCount; }
    void SetVertReverse(int n) { m_nVertReverse = n; }
    int GetVertReverse() const { return m_nVertReverse; }
    void SetPageSource(int n) { m_nPageSource = n; }
    int GetPageSource() const { return m_nPageSource; }
    void SetDataMinMax(int32_t min, int32_t max)
    {
        m_nDataMin = min;
        m_nDataMax = max;
    }
    void GetDataMinMax(int32_t& min, int32_t& max) const
    {
        min = m_nDataMin;
        max = m_nDataMax;
    }
    const uint8_t* GetBitmapData() const { return m_pBits.get(); }
    const SKyvBitmapInfo* GetBitmapInfo() const { return m_pBitmapInfo.get(); }
    void SetSavePixMapArray(bool keep) { m_bKeepPixelArray = keep; }
    // The display processor's 16-bit bottom-up rows of the last conversion, when kept.
    const std::vector<uint16_t>& GetPixMapArray() const { return m_pixelArray; }
    void SetLoadedImage(bool loaded) { m_bLoadedImage = loaded; }
    void SetDataRange(const tagRECT_SIZE& range) { m_rcDataRange = range; }
    void ResetDataRange() { m_rcDataRange = tagRECT_SIZE{}; }
    // Bitmap width and height; 0 and 0 without a bitmap.
    void GetImageSize(int& width, int& height) const;
    CSize GetImageSize() const;
    float GetXScale() const { return m_fXScale; }
    float GetYScale() const { return m_fYScale; }
    float GetRotation() const { return m_fRotation; }

protected:
    // A page that another thread may still be filling is converted from a copy of its published
    // lines, never read in place.
    virtual bool IsPageBeingFilled() const { return false; }
    void FreeBitmap();
    // The palette bitmap as an image, top row first; null image without bits.
    QImage MakeImage() const;
    // Scales, flip and centring of the bitmap, after the placement of the caller.
    void PrependBitmapFrame(Gdiplus::Matrix& m, float sx, float sy, float width, float height) const;
    void BuildPalette(const std::vector<SColorInfo>* pList);
    // The rows (or columns) acquired so far, in bitmap pixels: false when nothing is to be drawn.
    bool AcquiredPart(QRect& part) const;

    tagRECT_SIZE m_rcDataRange{};   // part of the page shown; empty: all
    CKyvPage* m_pPage = nullptr;    // one reference held
    int m_nVertReverse = 1;         // 0 mirrors the image vertically
    tagsHSVColor m_HSVStart;
    tagsHSVColor m_HSVEnd;
    tagSContrast m_sContrast;
    const std::vector<SColorInfo>* m_pColorList = nullptr;   // not owned
    int m_nColorDirection = 0;
    int m_nColorCount = 256;
    float m_fXOffset = 0.0f;
    float m_fYOffset = 0.0f;
    float m_fXScale = 1.0f;     // page scale magnitudes over the replication factors
    float m_fYScale = 1.0f;
    float m_fRotation = 0.0f;   // minus the page angle
    float m_fPageWidth = 1.0f;
    float m_fPageHeight = 1.0f;
    std::unique_ptr<SKyvBitmapInfo> m_pBitmapInfo;
    std::unique_ptr<uint8_t[]> m_pBits;   // 8-bit bottom-up rows padded to 4 bytes
    int m_nPageSource = 1;   // 1: colours from the contrast and HSV settings only
    int32_t m_nDataMin = 0;
    int32_t m_nDataMax = 0;
    bool m_bKeepPixelArray = false;
    std::vector<uint16_t> m_pixelArray;
    bool m_bLoadedImage = false;   // no size limit applies
    int m_nGeneratedLineCount = -1;
};

// A page image whose bitmap fills a window rectangle.
class CKyvWndPageImage : public CKyvPageImage {
public:
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    void SetWndDrawRect(const RECT& rect) { m_rcWndDraw = rect; }
    RECT GetWndDrawRect() const { return m_rcWndDraw; }

private:
    RECT m_rcWndDraw{0, 0, 1, 1};
};

// A page image of a page still being acquired; its owner sets the busy flag, which marks the live
// image (the one being acquired) apart from the reference images.
class CKyvRtPageImage : public CKyvPageImage {
public:
    int CanSelectNow() override { return m_bBusy == 0 ? 1 : 0; }
    // A page that did not come from a file came from the acquisition, which may still fill it.
    bool IsPageBeingFilled() const override { return !m_bLoadedImage; }
    // Replaces the page by its down-sized copy; 1 when there was one.
    int DownSizePage();
    // The page has completed lines that the bitmap does not show yet.
    bool HasNewLines() const;
    // A line delivery was put for this image and not yet handled. Its owner keeps the mark on the
    // user-interface thread from what its inbox holds.
    bool IsUpdatePending() const { return m_bUpdatePending; }
    void SetUpdatePending(bool pending) { m_bUpdatePending = pending; }

    int m_bBusy = 0;

private:
    bool m_bUpdatePending = false;
};
