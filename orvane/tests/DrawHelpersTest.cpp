/*
 * Checks the drawing helpers: system colours taken from the Qt palette, colour conversion, a
 * logarithm with a fallback, creation of painters, the default font and two off-screen buffers.
 * CMemDC keeps one bitmap with its painter until it is deleted or resized, and copies on request
 * through BitBlt. CMemoryDC lives for a single paint event and covers just its clip box. Pixel
 * checks read the target after the painter on it has ended.
 */
#include "orvane/foundation/DrawHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>

#include "orvane/controls/MemDC.h"
#include "orvane/foundation/SysColors.h"
#include "zam/Gdiplus.h"

TEST(SysColors, ComeFromTheApplicationPalette)
{
    // The palette belongs to the whole application and is put back below. The checks in between
    // are EXPECTs, so a mismatch does not return early and leave the changed palette to later
    // tests.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // No two components share a value, so a swapped role or channel cannot pass unnoticed.
    palette.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(7, 8, 9));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(10, 11, 12));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(13, 14, 15));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(16, 17, 18));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(19, 20, 21));
    palette.setColor(QPalette::Active, QPalette::Light, QColor(22, 23, 24));
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(25, 26, 27));
    QApplication::setPalette(palette);

    struct Case {
        int index;
        COLORREF colour;
    };
    // The last entry, 99, is an index without a colour and must give 0.
    const Case cases[] = {
        {COLOR_BTNFACE, RGB(1, 2, 3)},         {COLOR_BTNTEXT, RGB(4, 5, 6)},   {COLOR_WINDOW, RGB(7, 8, 9)},
        {COLOR_WINDOWTEXT, RGB(10, 11, 12)},   {COLOR_HIGHLIGHT, RGB(13, 14, 15)},
        {COLOR_HIGHLIGHTTEXT, RGB(16, 17, 18)}, {COLOR_GRAYTEXT, RGB(19, 20, 21)},
        {COLOR_3DHILIGHT, RGB(22, 23, 24)},    {COLOR_3DSHADOW, RGB(25, 26, 27)},  {99, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
    QApplication::setPalette(saved);

    // A COLORREF keeps red in its lowest byte: 0x00332211 is red 0x11, green 0x22 and blue 0x33.
    EXPECT_EQ(QColorFromColorRef(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(ColorRefFromQColor(QColor(0x11, 0x22, 0x33)), 0x00332211u);
}

TEST(DrawHelpers, Log10OfTheMagnitudeOrTheValueForZero)
{
    EXPECT_FLOAT_EQ(Log10(1000.0, -7.0f), 3.0f);
    // The sign is dropped first: log10(0.01) is -2. Zero, also negative zero, has no logarithm and
    // returns the second argument.
    EXPECT_FLOAT_EQ(Log10(-0.01, -7.0f), -2.0f);
    EXPECT_FLOAT_EQ(Log10(0.0, -7.0f), -7.0f);
    EXPECT_FLOAT_EQ(Log10(-0.0, 5.0f), 5.0f);
}

TEST(DrawHelpers, CreateGraphicsOnlyOnWhatCanBePainted)
{
    CTBitmap bitmap(4, 3, Gdiplus::PixelFormat24bppRGB);
    {
        // The inner scope destroys the painter before the pixel is read.
        std::unique_ptr<CTGraphics> graphics = CreateGraphics(&bitmap);
        ASSERT_NE(graphics, nullptr);
        graphics->fillRect(0, 0, 4, 3, Qt::blue);
    }
    EXPECT_EQ(bitmap.pixelColor(3, 2), QColor(Qt::blue));
    EXPECT_EQ(CreateGraphics(static_cast<CTBitmap*>(nullptr)), nullptr);
    // Here the pointer is valid but the bitmap holds a null image, so the result must still be
    // nullptr.
    CTBitmap empty(QImage{});
    EXPECT_EQ(CreateGraphics(&empty), nullptr);

    QImage device(5, 5, QImage::Format_RGB32);
    std::unique_ptr<CTGraphics> onDevice = CreateGraphics(static_cast<QPaintDevice*>(&device));
    ASSERT_NE(onDevice, nullptr);
    // onDevice is still alive, and Qt allows one active painter on an image at a time.
    EXPECT_EQ(CreateGraphics(static_cast<QPaintDevice*>(&device)), nullptr);   // already painted on
    EXPECT_EQ(CreateGraphics(static_cast<QPaintDevice*>(nullptr)), nullptr);
}

TEST(DrawHelpers, DefaultGuiFontIsEightPointLiberationSans)
{
    const QFont font = DefaultGuiFont();
    EXPECT_EQ(font.family(), QString("Liberation Sans"));
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_EQ(CTGraphics::FontFamily(L"MS Sans Serif"), QString("Liberation Sans"));
}

TEST(MemDC, MakesOneContextAtATime)
{
    NUI::CMemDC memDC;
    EXPECT_FALSE(memDC.IsCreated());
    EXPECT_EQ(memDC.CreateCompatibleDC(nullptr, 30, 20), TRUE);
    // A second context is refused while the first exists. Resize replaces it, and DeleteDC makes
    // room for a new one.
    EXPECT_EQ(memDC.CreateCompatibleDC(nullptr, 30, 20), FALSE);
    EXPECT_EQ(memDC.GetBitmap()->GetPixelFormat(), Gdiplus::PixelFormat32bppRGB);
    EXPECT_EQ(memDC.Resize(nullptr, 40, 10), TRUE);
    EXPECT_EQ(memDC.GetWidth(), 40);
    EXPECT_EQ(memDC.GetHeight(), 10);
    EXPECT_EQ(memDC.GetBitmap()->GetWidth(), 40);
    memDC.DeleteDC();
    EXPECT_EQ(memDC.GetGraphics(), nullptr);
    // A width of zero is refused, and the object must stay usable for the next call.
    EXPECT_EQ(memDC.CreateCompatibleDC(nullptr, 0, 10), FALSE);
    EXPECT_EQ(memDC.CreateCompatibleDC(nullptr, 5, 5), TRUE);
}

TEST(MemDC, GdiPlusContextCopiesWhatWasDrawn)
{
    NUI::CMemDC memDC(TRUE);
    ASSERT_EQ(memDC.CreateCompatibleDC(nullptr, 30, 20), TRUE);
    // The TRUE given to the constructor selects a 24-bit bitmap; the default in the test above is
    // 32-bit.
    EXPECT_EQ(memDC.GetBitmap()->GetPixelFormat(), Gdiplus::PixelFormat24bppRGB);
    memDC.GetGraphics()->fillRect(0, 0, 30, 20, Qt::red);
    QImage screen(50, 40, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        memDC.BitBlt(painter, 0, 0);
    }
    EXPECT_EQ(screen.pixelColor(0, 0), QColor(Qt::red));
    // (29, 19) is the last pixel of the 30 × 20 buffer and (30, 20) the first beyond its corner,
    // so the copy has exactly the right extent.
    EXPECT_EQ(screen.pixelColor(29, 19), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(30, 20), QColor(Qt::white));
    // The painter goes on after a copy.
    ASSERT_NE(memDC.GetGraphics(), nullptr);
    EXPECT_TRUE(memDC.GetGraphics()->isActive());
}

namespace {

// Paints through a buffered paint only: a red square in a white field.
class CBufferedWidget : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Declared after painter and therefore destroyed before it, while painter can still take
        // the buffer's content. Drawing uses the widget's coordinates, not ones relative to the
        // clip box.
        CMemoryDC memory(painter, QRect(10, 10, 30, 30));
        // Kept in the widget because memory is gone when paintEvent returns.
        memoryWasUsed = memory.IsMemory();
        memory->fillRect(10, 10, 30, 30, Qt::white);
        memory->fillRect(20, 20, 5, 5, Qt::red);
        memory->fillRect(0, 0, 8, 8, Qt::blue);   // outside the clip box: never reaches the widget
    }
    bool memoryWasUsed = false;
};

}  // namespace

TEST(MemoryDC, BuffersOnePaintOfTheClipBox)
{
    CBufferedWidget widget;
    widget.resize(60, 60);
    QPalette palette = widget.palette();
    // Green marks what the buffer did not touch. It needs the automatic background fill switched
    // on below.
    palette.setColor(QPalette::Window, Qt::green);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    // grab() renders the widget without a window on screen and so runs paintEvent.
    const QImage shown = widget.grab().toImage();
    EXPECT_TRUE(widget.memoryWasUsed);
    EXPECT_EQ(shown.pixelColor(22, 22), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(12, 12), QColor(Qt::white));
    // The box covers 10 to 39 in both directions, so this is its last pixel.
    EXPECT_EQ(shown.pixelColor(39, 39), QColor(Qt::white));
    // Lies within the blue rectangle, so green proves that the drawing was clipped.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(45, 45), QColor(Qt::green));
}
