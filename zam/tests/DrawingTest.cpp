/*
 * Checks the drawing wrappers by building paths, filling them onto a bitmap, saving it through an
 * encoder looked up by MIME type and reading the file back with QImage. Failures are expected to
 * show as 0, -1, a null pointer or an inactive painter. Further tests draw into pixels owned by a
 * platform bitmap, resize a double buffer to see when its bitmap is kept or dropped, and measure
 * text once the application is initialised.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QFontInfo>
#include <QImage>

#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"
#include "zam/TBitmap.h"
#include "zam/TGDblBuffer.h"
#include "zam/TGraphics.h"
#include "zam/TGraphicsPath.h"
#include "zam/ZamApp.h"

namespace {

namespace fs = std::filesystem;

// Counts move-to elements, since a QPainterPath figure begins with one; lines and curves add
// nothing. Two separate rectangles therefore give 2, while a second shape joined on by a line
// would leave the count at 1.
int CountFigures(const QPainterPath& path)
{
    int figures = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        figures += path.elementAt(i).isMoveTo() ? 1 : 0;
    return figures;
}

// Compares the first and last elements of the whole path, so it suits a path with a single figure
// and needs at least one element. qFuzzyCompare is relative: a zero coordinate matches just
// another zero, not a tiny rounding error.
bool IsClosed(const QPainterPath& path)
{
    const QPainterPath::Element first = path.elementAt(0);
    const QPainterPath::Element last = path.elementAt(path.elementCount() - 1);
    return qFuzzyCompare(first.x, last.x) && qFuzzyCompare(first.y, last.y);
}

using TempFolder = lumo_test::TestFolder;

TEST(GraphicsPath, RoundRectangleIsOneClosedFigureWithinItsBox)
{
    CTGraphicsPath path;
    EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);
    path.AddRoundRectangle(0, 0, 100, 50, 10);
    EXPECT_EQ(CountFigures(path), 1);
    EXPECT_TRUE(IsClosed(path));
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.x(), 0, 1e-4);
    EXPECT_NEAR(bounds.y(), 0, 1e-4);
    EXPECT_NEAR(bounds.width(), 100, 1e-4);
    EXPECT_NEAR(bounds.height(), 50, 1e-4);
    EXPECT_TRUE(path.contains(QPointF(50, 25)));
    EXPECT_TRUE(path.contains(QPointF(50, 1)));
    EXPECT_FALSE(path.contains(QPointF(1, 1)));     // every corner is cut
    EXPECT_FALSE(path.contains(QPointF(99, 49)));

    CTGraphicsPath copy(path);
    EXPECT_EQ(copy.boundingRect(), path.boundingRect());

    // A second figure starts on its own rather than joining the first.
    path.AddRoundRectangle(200, 0, 20, 20, 5);
    EXPECT_EQ(CountFigures(path), 2);
}

TEST(GraphicsPath, TopRoundRectangleKeepsItsBottomCornersSquare)
{
    CTGraphicsPath path;
    path.AddTopRoundRectangle(0, 0, 100, 50, 10);
    EXPECT_EQ(CountFigures(path), 1);
    EXPECT_TRUE(IsClosed(path));
    EXPECT_NEAR(path.boundingRect().height(), 50, 1e-4);
    EXPECT_FALSE(path.contains(QPointF(1, 1)));
    EXPECT_FALSE(path.contains(QPointF(99, 1)));
    EXPECT_TRUE(path.contains(QPointF(1, 49)));
    EXPECT_TRUE(path.contains(QPointF(99, 49)));
}

TEST(Drawing, PathDrawnIntoABitmapSurvivesAPngRoundTrip)
{
    TempFolder folder;
    const fs::path file = folder.Path() / "round.png";

    CTBitmap::Ptr bitmap = CTBitmap::Create(CTSize(100, 60), Gdiplus::PixelFormat24bppRGB);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixelFormat(), Gdiplus::PixelFormat24bppRGB);
    {
        // The inner block destroys graphics before the bitmap is saved, so the painting is
        // finished when Save reads the pixels.
        CTGraphics graphics(bitmap.get());
        ASSERT_TRUE(graphics.isActive());
        graphics.fillRect(0, 0, 100, 60, Qt::white);
        CTGraphicsPath path;
        path.AddRoundRectangle(10, 10, 80, 40, 10);
        graphics.fillPath(path, QColor(255, 0, 0));
    }

    CLSID png{};
    ASSERT_GE(GetEncoderClsid(L"image/png", &png), 0);
    ASSERT_EQ(bitmap->Save(file, png), 1);

    QImage read(QString::fromStdString(file.string()));
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.size(), QSize(100, 60));
    struct Probe {
        int x, y;
        QRgb expected;
    };
    // The box runs from (10, 10) to (90, 50). Its bottom right arc is centred on (80, 40), and
    // (88, 48) is about 11.3 away, past the radius of 10, so the background shows there.
    const Probe probes[] = {
        {50, 30, qRgb(255, 0, 0)},   // inside
        {12, 30, qRgb(255, 0, 0)},   // inside, near the left edge
        {50, 12, qRgb(255, 0, 0)},   // inside, near the top edge
        {5, 5, qRgb(255, 255, 255)},    // outside the box
        {11, 11, qRgb(255, 255, 255)},  // inside the box, outside the rounded corner
        {88, 48, qRgb(255, 255, 255)},  // the bottom right corner is rounded too
    };
    for (const Probe& p : probes)
        EXPECT_EQ(read.pixel(p.x, p.y) & 0xFFFFFF, p.expected & 0xFFFFFF) << p.x << "," << p.y;
}

TEST(Drawing, EncoderLookupIsExactAndCaseSensitive)
{
    // A recognisable value in the output shows whether a failed lookup writes to it: id must still
    // equal untouched after four misses.
    CLSID untouched{};
    untouched.Data1 = 0x12345678;
    CLSID id = untouched;
    EXPECT_EQ(GetEncoderClsid(L"IMAGE/PNG", &id), -1);
    EXPECT_EQ(GetEncoderClsid(L"image/Png", &id), -1);
    EXPECT_EQ(GetEncoderClsid(L"image/pn", &id), -1);
    EXPECT_EQ(GetEncoderClsid(nullptr, &id), -1);
    EXPECT_EQ(id, untouched);

    CLSID pngId{}, jpegId{};
    const int png = GetEncoderClsid(L"image/png", &pngId);
    const int jpeg = GetEncoderClsid(L"image/jpeg", &jpegId);
    ASSERT_GE(png, 0);
    ASSERT_GE(jpeg, 0);
    EXPECT_NE(png, jpeg);
    EXPECT_NE(pngId, jpegId);
    EXPECT_EQ(GetEncoderClsid(L"image/png", nullptr), png);
}

TEST(Drawing, FailedSaveReportsFailureAndLeavesTheFileAlone)
{
    TempFolder folder;
    const fs::path file = folder.Path() / "kept.png";
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // Save is tried.
        std::ofstream(file) << "old";
    }
    CTBitmap bitmap(4, 4, Gdiplus::PixelFormat32bppARGB);
    CLSID unknown{};
    unknown.Data1 = 1;
    // An unknown encoder has to be rejected before the file is opened for writing, or the old
    // contents would be truncated.
    EXPECT_EQ(bitmap.Save(file, unknown), 0);
    EXPECT_EQ(platform::ReadFileBytes(file), std::optional<std::string>("old"));

    CLSID png{};
    ASSERT_GE(GetEncoderClsid(L"image/png", &png), 0);
    EXPECT_EQ(bitmap.Save(folder.Path() / "missing" / "x.png", png), 0);
    CTBitmap empty(0, 0, Gdiplus::PixelFormat32bppARGB);
    EXPECT_EQ(empty.Save(file, png), 0);
}

TEST(Drawing, BitmapsThatCannotBeMadeAreNull)
{
    EXPECT_FALSE(CTBitmap::Create(0, 10, Gdiplus::PixelFormat24bppRGB));
    EXPECT_FALSE(CTBitmap::Create(-5, 10, Gdiplus::PixelFormat24bppRGB));
    EXPECT_FALSE(CTBitmap::Create(10, 10, 0x1234));
    CTBitmap::Ptr none;
    CTBitmap::Delete(none);   // nothing for null
    CTBitmap::Ptr some = CTBitmap::Create(3, 3, Gdiplus::PixelFormat32bppARGB);
    ASSERT_TRUE(some);
    EXPECT_EQ(some->pixel(1, 1), 0u);   // a new bitmap is cleared
    CTBitmap::Delete(some);
    EXPECT_FALSE(some);

    // The cast gives the null a bitmap pointer type for the constructor. The result is an inactive
    // painter, which callers can detect with isActive.
    CTGraphics onNothing(static_cast<CTBitmap*>(nullptr));
    EXPECT_FALSE(onNothing.isActive());
}

TEST(Drawing, BitmapOverPlatformPixelsDrawsWithoutACopy)
{
    platform::Bitmap pixels(8, 8);
    {
        // bitmap wraps the memory of pixels, so pixels must outlive it. Leaving the block destroys
        // graphics first and bitmap second, before the pixels are read directly.
        CTBitmap bitmap(pixels);
        ASSERT_FALSE(bitmap.isNull());
        CTGraphics graphics(&bitmap);
        graphics.fillRect(0, 0, 8, 8, QColor(10, 20, 30));
    }
    // The colour 10, 20, 30 is 0A, 14, 1E in hexadecimal, under an opaque alpha byte of FF.
    EXPECT_EQ(pixels.Pixel(3, 3), 0xFF0A141Eu);
}

TEST(DoubleBuffer, KeepsItsBitmapForTheSameSizeAndReplacesItForAnother)
{
    CTGDblBuffer buffer;
    EXPECT_EQ(buffer.GetBitmap(), nullptr);
    ASSERT_EQ(buffer.EnsureSize(Gdiplus::Size(40, 30)), 1);
    CTBitmap* first = buffer.GetBitmap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->format(), QImage::Format_RGB888);
    EXPECT_EQ(first->GetWidth(), 40);
    EXPECT_EQ(buffer.EnsureSize(Gdiplus::Size(40, 30)), 1);
    EXPECT_EQ(buffer.GetBitmap(), first);

    // A new bitmap could land at the old address, so the width rather than the pointer proves the
    // replacement.
    ASSERT_EQ(buffer.EnsureSize(Gdiplus::Size(41, 30)), 1);
    EXPECT_EQ(buffer.GetBitmap()->GetWidth(), 41);
    EXPECT_EQ(buffer.GetSize() == Gdiplus::Size(41, 30), 1);

    // An empty size fails, yet it still drops the old bitmap and resets the stored size to 0 by 0,
    // so a pointer fetched earlier is no longer valid.
    EXPECT_EQ(buffer.EnsureSize(Gdiplus::Size(0, 30)), 0);
    EXPECT_EQ(buffer.GetBitmap(), nullptr);
    EXPECT_EQ(buffer.GetSize() == Gdiplus::Size(0, 0), 1);
    buffer.ReleaseBitmap();   // nothing held: nothing to do
}

TEST(Text, WindowsFontNamesMeasureWithTheirLiberationStandIns)
{
    EXPECT_EQ(CZamApp::GetModuleApp().IsInitialized(), 1);
    EXPECT_EQ(CZamApp::GetModuleApp().InitInstance(), TRUE);

    const QFont arial = CTGraphics::MakeFont(L"Arial", 9, Gdiplus::FontStyleRegular);
    // QFontInfo reports the family that was really matched, where QFont would just repeat the
    // requested name.
    EXPECT_EQ(QFontInfo(arial).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    const QFont bold = CTGraphics::MakeFont(L"arial", 9, Gdiplus::FontStyleBold | Gdiplus::FontStyleItalic);
    EXPECT_TRUE(bold.bold());
    EXPECT_TRUE(bold.italic());

    const CTSizeF line = CTGraphics::MeasureStringOnScreen(L"Scan controller", arial, CTSizeF(500, 100), Qt::AlignHCenter);
    EXPECT_GT(line.Width, 30.f);
    EXPECT_GT(line.Height, 5.f);
    const CTSizeF wrapped = CTGraphics::MeasureStringOnScreen(L"Scan controller", arial, CTSizeF(40, 100), Qt::AlignHCenter);
    EXPECT_LT(wrapped.Width, line.Width);
    EXPECT_GT(wrapped.Height, line.Height);

    CTBitmap bitmap(200, 50, Gdiplus::PixelFormat32bppARGB);
    CTGraphics graphics(&bitmap);
    const CTSizeF onBitmap = graphics.MeasureString(L"Scan controller", arial, CTSizeF(500, 100), Qt::AlignHCenter);
    EXPECT_GT(onBitmap.Width, 30.f);
}

}  // namespace
