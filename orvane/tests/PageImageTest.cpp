// Page images: conversion of image pages into palette bitmaps (replication of small pages, the
// size limit, the colour sources), placement, partial drawing of pages being acquired checked on
// the pixels of an offscreen paint, copies, and the window and real-time variants.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/tests/support/DrawTestHelpers.h"
#include "orvane/tests/support/RecordingDrawRoot.h"
#include "qmvfileformat/ImagePage.h"
#include "zam/InputState.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"
#include "zam/tests/support/FakeInputState.h"

namespace {

using drawtest::ExpectPoint;
using drawtest::Pixel;

// A page whose values rise with the row, handed over to the image (which then owns it).
CImageDataPage* RowPage(int width, int height, float xScale = 1.0f, float yScale = 1.0f)
{
    // The column is ignored, so a row holds one value throughout: row 3 is 300 from edge to edge.
    auto page = fotrix::test::MakeImage(width, height, [](int, int row) { return row * 100; }, xScale, yScale);
    // After release() nothing frees the page on its own, so each result must be handed to an image
    // through SetPage.
    return page.release();
}

// Copies the pixels, row padding included, so that the result stays valid when the image makes its
// next bitmap. An image without a bitmap gives an empty vector.
std::vector<uint8_t> Bits(const CKyvPageImage& image)
{
    const SKyvBitmapInfo* info = image.GetBitmapInfo();
    const uint8_t* bits = image.GetBitmapData();
    if (info == nullptr || bits == nullptr)
        return {};
    return std::vector<uint8_t>(bits, bits + info->bmiHeader.biSizeImage);
}

// Copies all 256 palette entries, whatever the colour count in the header says, so that two images
// can be compared entry by entry.
std::vector<RGBQUAD> Palette(const CKyvPageImage& image)
{
    const SKyvBitmapInfo* info = image.GetBitmapInfo();
    return info == nullptr ? std::vector<RGBQUAD>{} : std::vector<RGBQUAD>(info->bmiColors, info->bmiColors + 256);
}

// Small sides are repeated by a whole factor, and the sizes expected here follow 128 / side
// rounded down: 50 gives 2 and so 100 pixels, 3 gives 42 and so 126, 1 gives 128. Sides above 128
// keep their size.
TEST(KyvPageImage, SmallPagesAreReplicatedToAtLeast128PixelsAndKeepTheirPhysicalSize)
{
    CKyvPageImage image;
    EXPECT_EQ(std::wstring(image.GetNodeType()), L"KyvPageImage");
    EXPECT_EQ(image.GetImageSize(), CSize(0, 0));
    EXPECT_EQ(image.GenerateBitmapData(), 0);

    image.SetPage(RowPage(50, 200), false, false);
    EXPECT_EQ(image.GetImageSize(), CSize(100, 200));
    // The scale is divided by the same factor of 2, so 100 pixels at 0.5 cover what 50 values at
    // 1.0 did. The height was not repeated and its scale stays.
    EXPECT_FLOAT_EQ(image.GetXScale(), 0.5f);
    EXPECT_FLOAT_EQ(image.GetYScale(), 1.0f);
    const SKyvBitmapInfo* info = image.GetBitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biPlanes, 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, 8);
    // A row of 100 one-byte pixels is already a multiple of 4, so no padding is counted, and the
    // loop below may index with row * 100.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 100u * 200u);
    EXPECT_EQ(info->bmiHeader.biClrUsed, static_cast<DWORD>(image.GetColorCount()));
    // Each value is written twice along the row.
    const std::vector<uint8_t> bits = Bits(image);
    for (int row = 0; row < 200; row += 37)
        for (int x = 0; x < 100; x += 2)
            ASSERT_EQ(bits[row * 100 + x], bits[row * 100 + x + 1]) << row << "," << x;

    image.SetPage(RowPage(1, 1), false, false);
    EXPECT_EQ(image.GetImageSize(), CSize(128, 128));
    const std::vector<uint8_t> one = Bits(image);
    ASSERT_EQ(one.size(), 128u * 128u);
    EXPECT_EQ(std::set<uint8_t>(one.begin(), one.end()).size(), 1u) << "one colour";
    EXPECT_FLOAT_EQ(image.GetXScale(), 1.0f / 128.0f);

    // Odd widths pad their rows to 4 bytes.
    image.SetPage(RowPage(3, 130), false, false);
    EXPECT_EQ(image.GetImageSize(), CSize(126, 130));
    // The 126 pixels of a row take 128 bytes, the next multiple of 4. The height counts as it is,
    // 130 rows.
    EXPECT_EQ(image.GetBitmapInfo()->bmiHeader.biSizeImage, 128u * 130u);

    // Switched on before SetPage, because that call makes the bitmap. The map then holds one entry
    // for each of the 65536 pixels.
    image.SetSavePixMapArray(true);
    image.SetPage(RowPage(256, 256), false, false);
    EXPECT_EQ(image.GetImageSize(), CSize(256, 256));
    EXPECT_EQ(image.GetPixMapArray().size(), 256u * 256u);
}

// The size the page reports decides, not its pixels: a 1 x 1 page that claims the limit is enough,
// and no large memory is needed.
TEST(KyvPageImage, LargePagesAreConvertedOnlyWhenLoadedFromAFile)
{
    CKyvPageImage image;
    EXPECT_EQ(image.IsUpdateImage(), 1) << "no page";
    CImageDataPage* page = RowPage(1, 1);
    // The limit itself already counts as too large; 4 bytes less, further down, passes.
    page->SetPageDataSize(CKyvPageImage::kMaxConvertedPageBytes);
    image.SetPage(page, false, false);
    EXPECT_EQ(image.GetBitmapData(), nullptr);
    EXPECT_EQ(image.IsUpdateImage(), 0);
    // The page is kept although no bitmap was made from it.
    EXPECT_EQ(image.GetPage(), page);

    // The page is changed in place and IsUpdateImage answers from its present size, without a new
    // SetPage.
    page->SetPageDataSize(CKyvPageImage::kMaxConvertedPageBytes - 4);
    EXPECT_EQ(image.IsUpdateImage(), 1);

    CKyvPageImage loaded;
    // Must come before SetPage, which decides there and then whether to convert.
    loaded.SetLoadedImage(true);
    CImageDataPage* big = RowPage(1, 1);
    big->SetPageDataSize(CKyvPageImage::kMaxConvertedPageBytes);
    loaded.SetPage(big, false, false);
    EXPECT_NE(loaded.GetBitmapData(), nullptr);
    EXPECT_EQ(loaded.IsUpdateImage(), 1);
}

TEST(KyvPageImage, WithPageSourceOneTheColourListIsIgnored)
{
    // Declared before the images that get its address, so it is destroyed after them.
    std::vector<SColorInfo> list(1);
    list[0].sHSVStart = {200.0f, 1.0f, 0.5f};
    list[0].sHSVEnd = {300.0f, 1.0f, 0.5f};

    // Neither this image nor sourceOne sets a page source: the default is the case that ignores
    // the list.
    CKyvPageImage plain;
    plain.SetPage(RowPage(16, 16), false, false);
    CKyvPageImage sourceOne;
    sourceOne.SetColorList(&list);
    sourceOne.SetPage(RowPage(16, 16), false, false);
    EXPECT_EQ(Palette(sourceOne), Palette(plain));

    CKyvPageImage listed;
    // The source and the list are both in place before SetPage makes the palette.
    listed.SetPageSource(0);
    listed.SetColorList(&list);
    listed.SetPage(RowPage(16, 16), false, false);
    EXPECT_NE(Palette(listed), Palette(plain));

    // Setting a list on a made bitmap rebuilds the palette, only for page sources other than 1.
    sourceOne.SetColorList(&list);
    EXPECT_EQ(Palette(sourceOne), Palette(plain));
    plain.SetPageSource(0);
    // No new SetPage is needed: giving the list again is enough to bring the finished bitmap to
    // the palette that listed got from the start.
    plain.SetColorList(&list);
    EXPECT_EQ(Palette(plain), Palette(listed));
}

// A 256 x 256 page image placed so that its bitmap covers a 256 x 256 window pixel for pixel.
class PageImageDrawTest : public testing::Test {
protected:
    // Pixel gives colours without alpha, as white is compared with 0xFFFFFF below, so this marker
    // has none either. It works only as long as no palette colour equals it.
    static constexpr QRgb kUnpainted = 0xFF00FFu;

    PageImageDrawTest()
    {
        root.m_wnd.m_client = RECT{0, 0, 256, 256};
        root.m_rcClient = CTRectF(0.0f, 0.0f, 256.0f, 256.0f);
        root.AppendChild(&image);
    }
    // The page has 256 values a side and is not repeated, and the offsets of 128 put its centre in
    // the middle of the window. So at a scale of 1 or -1 line counts can be read off as window
    // pixels. Scan and line count are set before SetPage because the bitmap is made there.
    void Show(float xScale, float yScale, int scan, int lines)
    {
        page = RowPage(256, 256, xScale, yScale);
        page->SetXOffset(128.0f);
        page->SetYOffset(128.0f);
        page->SetScan(scan);
        page->SetScanLineCount(lines);
        image.SetPage(page, false, false);
    }
    void Paint()
    {
        // Wipes the previous painting, so that a pixel that differs from the marker was drawn by
        // this call.
        bitmap.fill(QColor::fromRgb(kUnpainted));
        CTGraphics g(&bitmap);
        image.Draw(&g);
    }
    // One pixel at x = 128 stands for the whole row, and in ColumnPainted one at y = 128 for the
    // whole column. Full width needs a check of its own.
    bool RowPainted(int y) const { return Pixel(bitmap, 128, y) != kUnpainted; }
    bool ColumnPainted(int x) const { return Pixel(bitmap, x, 128) != kUnpainted; }

    // Declared before root, so that root, which has it as a child, is destroyed first.
    CKyvPageImage image;
    CRecordingDrawRoot root;
    CImageDataPage* page = nullptr;   // owned by the image
    CTBitmap bitmap{256, 256, Gdiplus::PixelFormat32bppARGB};
};

// With scan 0 the page grows by rows, with 2 and 3 by columns. The sign of the scale along that
// direction decides the edge where the finished lines start.
TEST_F(PageImageDrawTest, APageBeingAcquiredShowsTheLinesDoneFromTheBottomWithAPositiveYScale)
{
    Show(1.0f, 1.0f, 0, 64);
    ASSERT_EQ(image.GetImageSize(), CSize(256, 256));
    Paint();
    // 64 of 256 lines are done, so the picture starts at row 256 - 64 = 192.
    for (int y = 0; y < 192; ++y)
        ASSERT_FALSE(RowPainted(y)) << y;
    for (int y = 192; y < 256; ++y)
        ASSERT_TRUE(RowPainted(y)) << y;
    // ColumnPainted(0) looks at row 128, above the finished lines, and must find nothing. The
    // pixel at (0, 200) lies within them and shows that they reach the left edge.
    EXPECT_TRUE(ColumnPainted(0) == false && Pixel(bitmap, 0, 200) != kUnpainted) << "full width";

    Show(1.0f, -1.0f, 0, 64);
    Paint();
    // With the Y scale negative the same 64 lines fill rows 0 to 63 from the top.
    EXPECT_TRUE(RowPainted(0));
    EXPECT_TRUE(RowPainted(63));
    EXPECT_FALSE(RowPainted(64));

    // Column by column: the columns done, from the right with a negative X scale.
    Show(1.0f, 1.0f, 2, 32);
    Paint();
    EXPECT_TRUE(ColumnPainted(0));
    EXPECT_TRUE(ColumnPainted(31));
    EXPECT_FALSE(ColumnPainted(32));
    Show(-1.0f, 1.0f, 3, 32);
    Paint();
    // 32 columns from the right edge begin at 256 - 32 = 224.
    EXPECT_FALSE(ColumnPainted(223));
    EXPECT_TRUE(ColumnPainted(224));
    EXPECT_TRUE(ColumnPainted(255));
}

TEST_F(PageImageDrawTest, CountsOfNoneAllAndTooManyLines)
{
    Show(1.0f, 1.0f, 0, 0);
    Paint();
    EXPECT_TRUE(RowPainted(0)) << "a page that is not being acquired is shown whole";
    EXPECT_TRUE(RowPainted(255));
    Show(1.0f, 1.0f, 0, 256);
    Paint();
    EXPECT_TRUE(RowPainted(0));
    // One line more than the page has is not cut back to 256: the middle of the window stays
    // unpainted.
    Show(1.0f, 1.0f, 0, 257);
    Paint();
    EXPECT_FALSE(RowPainted(128));

    // Outside the window nothing is drawn; a hidden image neither.
    Show(1.0f, 1.0f, 0, 0);
    // The centre moves to x = 1000, so the picture runs from 872 to 1128, far to the right of the
    // window's 256 pixels.
    page->SetXOffset(1000.0f);
    image.GenerateBitmapData();
    Paint();
    EXPECT_FALSE(RowPainted(128));
}

TEST_F(PageImageDrawTest, VerticalReverseZeroShowsTheImageUpsideDown)
{
    Show(1.0f, 1.0f, 0, 0);
    Paint();
    std::vector<QRgb> upright;
    for (int y = 0; y < 256; ++y)
        upright.push_back(Pixel(bitmap, 100, y));
    // If the rows were all alike, the mirrored comparison below would pass even for a picture that
    // had not turned.
    ASSERT_NE(upright.front(), upright.back()) << "the rows differ";

    image.SetVertReverse(0);
    Paint();
    // Row 0 must now show what row 255 showed, and so on. No new bitmap was asked for, so the turn
    // happens while drawing.
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(Pixel(bitmap, 100, y), upright[255 - y]) << y;
}

TEST_F(PageImageDrawTest, HitTestSelectionAndTheOtherDrawForm)
{
    // Stands in for the real input state as long as the test runs and records the cursor that the
    // image sets.
    CScopedFakeInputState input;
    EXPECT_EQ(image.HitTest(CPoint(0, 0)), -1) << "no bitmap";
    Show(1.0f, 1.0f, 0, 0);
    EXPECT_EQ(image.HitTest(CPoint(0, 0)), CKyvPageImage::kHitBitmap);
    EXPECT_EQ(image.HitTest(CPoint(255, 255)), CKyvPageImage::kHitBitmap);
    // The bitmap covers 0 to 255, so x = 256 is the first miss.
    EXPECT_EQ(image.HitTest(CPoint(256, 10)), -1);
    // Cleared first, so that the arrow found afterwards can only come from the On_SetCursor call.
    input->m_nCursor = 0;
    EXPECT_EQ(image.On_SetCursor(nullptr, 8, 0), 1);
    EXPECT_EQ(input->m_nCursor, IDC_ARROW);
    // -1 is what HitTest gives for a miss; the image then reports the cursor as not handled.
    EXPECT_EQ(image.On_SetCursor(nullptr, -1, 0), 0);

    bitmap.fill(Qt::white);
    {
        CTGraphics g(&bitmap);
        image.DrawSelection(&g);
    }
    int black = 0;
    for (int x = 0; x < 256; ++x)
        black += Pixel(bitmap, x, 0) == 0 ? 1 : 0;
    // A solid line would blacken the whole row of 256 and a missing one none of it. The wide
    // bounds leave the exact dot pattern open.
    EXPECT_GT(black, 20) << "dotted black outline";
    EXPECT_LT(black, 250);
    // The middle is still white: the selection is an outline and no fill.
    EXPECT_EQ(Pixel(bitmap, 128, 128), 0xFFFFFFu);

    // The second form fills a destination rectangle with the whole bitmap.
    bitmap.fill(QColor::fromRgb(kUnpainted));
    {
        CTGraphics g(&bitmap);
        // The pixels checked are in one row, x = 15 inside the rectangle and x = 35 beyond it. A
        // bitmap drawn at its own place would have painted both.
        image.Draw(&g, CTRectF(10.0f, 10.0f, 20.0f, 20.0f));
    }
    EXPECT_NE(Pixel(bitmap, 15, 15), kUnpainted);
    EXPECT_EQ(Pixel(bitmap, 35, 15), kUnpainted);
}

TEST(KyvPageImage, PlacementFollowsThePageOffsetsScalesAndAngle)
{
    CKyvPageImage image;
    // 200 a side is above 128, so nothing is repeated and the bitmap's centre is at (100, 100).
    // The page offsets say where that centre goes.
    CImageDataPage* page = RowPage(200, 200, 2.0f, 2.0f);
    page->SetXOffset(10.0f);
    page->SetYOffset(20.0f);
    page->SetAngle(90.0f);
    image.SetPage(page, false, false);
    ASSERT_EQ(image.GetImageSize(), CSize(200, 200));
    // The object's rotation is the page angle with its sign turned.
    EXPECT_FLOAT_EQ(image.GetRotation(), -90.0f);
    Gdiplus::Matrix m;
    image.GetObjectMatrix(m);
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(100.0f, 100.0f)), 10.0f, 20.0f);
    // (1, 0) from the centre: scaled by 2, turned by the page angle.
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(101.0f, 100.0f)), 10.0f, 22.0f);
    Gdiplus::Matrix fromPage;
    image.GetMatrix(2, fromPage);
    // Page and bitmap have the same size here, so the centre is the same point in both systems.
    ExpectPoint(NKyvMatrix::Map(fromPage, CTPointF(100.0f, 100.0f)), 10.0f, 20.0f);
    Gdiplus::Matrix one;
    image.GetMatrix(1, one);
    EXPECT_EQ(one, m);

    // The window variant takes its place from the draw rectangle and not from the page: 110 - 10 =
    // 100 wide and 60 - 10 = 50 high.
    CKyvWndPageImage wnd;
    wnd.SetPage(RowPage(64, 32), false, false);
    wnd.SetWndDrawRect(RECT{10, 10, 110, 60});
    int w = 0;
    int h = 0;
    // The bitmap may have been enlarged from the 64 x 32 page, so its real size is asked for.
    wnd.GetImageSize(w, h);
    Gdiplus::Matrix fill;
    wnd.GetObjectMatrix(fill);
    // mapRect gives the bounding box, so place and size are checked here but not whether the
    // picture is mirrored.
    const QRectF bounds = fill.mapRect(QRectF(0, 0, w, h));
    EXPECT_NEAR(bounds.left(), 10.0, 1e-3);
    EXPECT_NEAR(bounds.top(), 10.0, 1e-3);
    EXPECT_NEAR(bounds.width(), 100.0, 1e-3);
    EXPECT_NEAR(bounds.height(), 50.0, 1e-3);
}

TEST(KyvPageImage, CopiesOwnTheirBitmapAndHoldTheirOwnReferenceOnThePage)
{
    auto original = std::make_unique<CKyvPageImage>();
    CImageDataPage* page = RowPage(20, 20);
    original->SetSavePixMapArray(true);
    original->SetPage(page, false, false);
    // The image is the page's only holder, the base for the counts that follow.
    ASSERT_EQ(page->GetRefCount(), 1);

    auto copy = std::make_unique<CKyvPageImage>(*original);
    EXPECT_EQ(page->GetRefCount(), 2);
    // The pixels have to be equal but in a buffer of their own, or both destructors would free the
    // same one.
    EXPECT_NE(copy->GetBitmapData(), original->GetBitmapData());
    EXPECT_EQ(Bits(*copy), Bits(*original));
    EXPECT_NE(copy->GetBitmapInfo(), original->GetBitmapInfo());
    EXPECT_EQ(copy->GetPixMapArray(), original->GetPixMapArray());

    CKyvPageImage assigned;
    // The target has a page and a bitmap already, so the assignment must replace existing content
    // and not just fill an empty image.
    assigned.SetPage(RowPage(4, 4), false, false);
    assigned = *copy;
    EXPECT_EQ(page->GetRefCount(), 3);
    EXPECT_EQ(Bits(assigned), Bits(*original));
    // Assigning an image to itself must neither free its bitmap nor change the page's count. The
    // count of 2 below would show a lost or extra reference.
    assigned = assigned;

    // Destroying them in turn frees each bitmap once and releases the page with the last.
    original.reset();
    EXPECT_EQ(page->GetRefCount(), 2);
    copy.reset();
    EXPECT_EQ(page->GetRefCount(), 1);
    // Gives up the last reference, so page must not be used from here on.
    assigned.ResetContent();
    EXPECT_EQ(assigned.GetPage(), nullptr);
    EXPECT_EQ(assigned.GetBitmapData(), nullptr);
}

TEST(KyvPageImage, SetPageCopiesOrTakesOverAndReleasesTheOldPage)
{
    CImageDataPage* kept = RowPage(8, 8);
    kept->AddRef();   // the test's own reference
    CKyvPageImage image;
    image.SetPage(kept, false, false);
    // One reference is the test's and one the image's.
    EXPECT_EQ(kept->GetRefCount(), 2);
    // With both flags set, the image keeps a copy. Its old page is the very one passed in, so the
    // copy needs that page alive until it is made.
    image.SetPage(kept, true, true);
    EXPECT_NE(image.GetPage(), kept) << "a copy";
    EXPECT_EQ(kept->GetRefCount(), 1) << "the old page released, not deleted under its other holder";
    EXPECT_NE(image.GetBitmapData(), nullptr);
    image.SetPage(nullptr, false, false);
    EXPECT_EQ(image.GetPage(), nullptr);
    EXPECT_EQ(image.GetBitmapData(), nullptr);

    // A bitmap taken over by a caller is no longer the image's.
    image.SetPage(kept, false, false);
    CKyvPageImage::SBitmap taken = image.TakeBitmap();
    EXPECT_NE(taken.pBits, nullptr);
    EXPECT_EQ(image.GetBitmapData(), nullptr);
    // The page is still there after TakeBitmap, so a new bitmap can be made for SetBitmapNone to
    // drop.
    image.GenerateBitmapData();
    image.SetBitmapNone();
    // The size reported is that of the bitmap: it is 0 x 0 although the page is still set.
    EXPECT_EQ(image.GetImageSize(), CSize(0, 0));
    image.ResetContent();
    // Gives up the reference from AddRef above; the image gave up its own in ResetContent.
    kept->Release();
}

TEST(KyvRtPageImage, BusyImagesCannotBeSelectedAndPagesDownSizeToTheirThumbnail)
{
    CKyvRtPageImage image;
    EXPECT_EQ(image.CanSelectNow(), 1);
    image.m_bBusy = 1;
    EXPECT_EQ(image.CanSelectNow(), 0);

    EXPECT_EQ(image.DownSizePage(), 0) << "no page";
    CImageDataPage* page = RowPage(64, 64);
    image.SetPage(page, false, false);
    EXPECT_EQ(image.DownSizePage(), 0) << "no thumbnail";
    // A failed call leaves the page as it was.
    EXPECT_EQ(image.GetPage(), page);
    // 16 values make up the 4 x 4 thumbnail that the header describes; data and header have to
    // agree.
    page->m_pThumbnail.assign(16, 7);
    page->m_sThumbnailHeader = {4, 4, 0};
    EXPECT_EQ(image.DownSizePage(), 1);
    // The page is asked for again, because the old pointer need not be the image's page after the
    // change.
    ASSERT_NE(image.GetPage(), nullptr);
    tagRECT_SIZE rc;
    image.GetPage()->GetPageRect(rc);
    EXPECT_EQ(rc.width, 4);
    EXPECT_EQ(rc.height, 4);
}

TEST(KyvRtPageImage, NewLinesAreThoseCompletedSinceTheLastBitmapAndTheUpdateMarkIsTheOwners)
{
    CKyvRtPageImage image;
    EXPECT_FALSE(image.HasNewLines()) << "no page";
    CImageDataPage* page = RowPage(64, 64);
    page->SetScanLineCount(3);
    image.SetPage(page, false, false);
    // SetPage made a bitmap and noted the 3 lines the page had then. HasNewLines compares that
    // note with the page's present count.
    EXPECT_EQ(image.GetGeneratedLineCount(), 3);
    EXPECT_FALSE(image.HasNewLines());
    page->SetScanLineCount(4);
    EXPECT_TRUE(image.HasNewLines());
    // Making the bitmap again moves the note from 3 to 4, so the same line is not reported twice.
    ASSERT_EQ(image.GenerateBitmapData(), 1);
    EXPECT_FALSE(image.HasNewLines());
    // A new frame takes its lines back: fewer lines are new lines too.
    page->SetScanLineCount(0);
    EXPECT_TRUE(image.HasNewLines());

    EXPECT_FALSE(image.IsUpdatePending());
    image.SetUpdatePending(true);
    EXPECT_TRUE(image.IsUpdatePending());
    image.ResetContent();
    // -1 stands for no bitmap made and differs from 0, which is a possible count of a page.
    EXPECT_EQ(image.GetGeneratedLineCount(), -1);
}

}  // namespace
