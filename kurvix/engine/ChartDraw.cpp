/*
 * Converts between the Win32-style values the chart engine stores (COLORREF, RECT, LOGFONTW, wide
 * strings) and their Qt counterparts, and builds text measurement, text shortening and colour
 * derivation on top of those conversions. The measuring functions turn the logical font into a
 * QFont on each call and ask QFontMetrics, so their results are pixels. Nothing here keeps state,
 * but the font and palette functions need a running QGuiApplication.
 */
#include "kurvix/engine/ChartDraw.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace CHART_ENGINE_NAMESPACE {

QColor ToQColor(COLORREF color)
{
    // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red and not blue.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

COLORREF FromQColor(const QColor& color)
{
    return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

QRect ToQRect(const RECT& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

QFont ToQFont(const LOGFONTW& font)
{
    QFont qfont;
    // The search is bounded because a name may fill the whole array without a terminator.
    const std::u16string face(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0'));
    if (!face.empty())
        qfont.setFamily(QString::fromStdU16String(face));
    // The sign is dropped: -12 and 12 both give 12 pixels. Height 0 keeps Qt's default size.
    if (font.lfHeight != 0)
        qfont.setPixelSize(std::abs(int(font.lfHeight)));
    if (font.lfWeight > 0)
        qfont.setWeight(QFont::Weight(std::clamp(int(font.lfWeight), 1, 1000)));
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    return qfont;
}

LOGFONTW FromQFont(const QFont& qfont)
{
    LOGFONTW font;
    const std::u16string face = qfont.family().toStdU16String();
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
    // pixelSize() is -1 for a font sized in points, so the measured height takes its place.
    const int pixels = qfont.pixelSize() > 0 ? qfont.pixelSize() : QFontMetrics(qfont).height();
    font.lfHeight = -pixels;
    font.lfWeight = qfont.weight();
    font.lfItalic = qfont.italic();
    font.lfUnderline = qfont.underline();
    font.lfStrikeOut = qfont.strikeOut();
    return font;
}

LOGFONTW SystemMessageFont()
{
    return FromQFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

COLORREF SystemButtonFace()
{
    return FromQColor(QGuiApplication::palette().color(QPalette::Button));
}

int TextHeight(const LOGFONTW& font)
{
    return QFontMetrics(ToQFont(font)).height();
}

int TextWidth(const LOGFONTW& font, const std::wstring& text)
{
    return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQString(text));
}

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::wstring ShortenText(const LOGFONTW& font, const std::wstring& text, int width)
{
    if (TextWidth(font, text) <= width)
        return text;
    std::wstring shortened = text;
    // Removes one character at a time and measures again with the dots. If even the dots are too
    // wide, the loop ends on an empty string and "..." is still returned.
    while (!shortened.empty()) {
        shortened.pop_back();
        if (TextWidth(font, shortened + L"...") <= width)
            break;
    }
    return shortened + L"...";
}

COLORREF InvertedHsv(COLORREF color)
{
    const QColor hsv = ToQColor(color).toHsv();
    // Qt reports hue -1 for greys, which fromHsv could not use after the subtraction.
    const int hue = hsv.hsvHue() < 0 ? 0 : hsv.hsvHue();
    // White (hue taken as 0, saturation 0, value 255) becomes 359, 255, 0, which is black.
    return FromQColor(QColor::fromHsv(359 - hue, 255 - hsv.hsvSaturation(), 255 - hsv.value()));
}

COLORREF CursorHsv(COLORREF color)
{
    const QColor hsv = ToQColor(color).toHsv();
    const int hue = hsv.hsvHue() < 0 ? 0 : hsv.hsvHue();
    return FromQColor(QColor::fromHsv(std::abs(hue - 95), 127, 192));
}

RECT InflatedRect(const RECT& rect, int dx, int dy)
{
    return RECT{rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy};
}

bool RectContains(const RECT& rect, POINT pt)
{
    // Right and bottom are exclusive: a rectangle from 0 to 10 contains 9 but not 10.
    return pt.x >= rect.left && pt.x < rect.right && pt.y >= rect.top && pt.y < rect.bottom;
}

}  // namespace CHART_ENGINE_NAMESPACE
