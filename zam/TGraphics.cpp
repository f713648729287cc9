/*
 * Wraps QPainter so that painting begins in the constructor and ends in the destructor, and builds
 * and measures fonts by their Windows names. Both measuring methods end in Measure and differ only
 * in the device whose metrics they use.
 */
#include "zam/TGraphics.h"

#include <QFontMetricsF>

#include "platform/Text.h"
#include "zam/FontStandIns.h"
#include "zam/TBitmap.h"

namespace {

CTSizeF Measure(const QFontMetricsF& metrics, std::wstring_view text, const CTSizeF& layout, int flags)
{
    // The box limits only where lines break: text with more lines than fit still reports its full
    // height.
    const QRectF box(0, 0, layout.Width, layout.Height);
    const QRectF bounds = metrics.boundingRect(box, flags | Qt::TextWordWrap, QString::fromStdWString(std::wstring(text)));
    return CTSizeF(static_cast<float>(bounds.width()), static_cast<float>(bounds.height()));
}

}  // namespace

CTGraphics::CTGraphics(QPaintDevice* device)
{
    if (device)
        begin(device);
}

CTGraphics::CTGraphics(CTBitmap* bitmap)
{
    if (bitmap && !bitmap->isNull())
        begin(bitmap);
}

CTGraphics::~CTGraphics()
{
    // A painter that never began, or that the caller has already ended, is left alone.
    if (isActive())
        end();
}

QString CTGraphics::FontFamily(std::wstring_view family)
{
    // The first entry that matches wins, ignoring ASCII case.
    for (const SFontStandIn& s : kFontStandIns) {
        if (platform::EqualsNoCaseAscii(family, s.windows))
            return QString::fromLatin1(s.here);
    }
    return QString::fromStdWString(std::wstring(family));
}

QFont CTGraphics::MakeFont(std::wstring_view family, float points, int style)
{
    QFont font(FontFamily(family));
    // Qt rejects sizes of zero or less, so such a request keeps the default size.
    if (points > 0)
        font.setPointSizeF(points);
    // The style is a bit set: 5 gives bold (1) plus underline (4).
    font.setBold((style & Gdiplus::FontStyleBold) != 0);
    font.setItalic((style & Gdiplus::FontStyleItalic) != 0);
    font.setUnderline((style & Gdiplus::FontStyleUnderline) != 0);
    font.setStrikeOut((style & Gdiplus::FontStyleStrikeout) != 0);
    return font;
}

CTSizeF CTGraphics::MeasureString(std::wstring_view text, const QFont& font, const CTSizeF& layout, int flags) const
{
    // Without an active painter there is no device to take the resolution from.
    if (!isActive())
        return MeasureStringOnScreen(text, font, layout, flags);
    return Measure(QFontMetricsF(font, device()), text, layout, flags);
}

CTSizeF CTGraphics::MeasureStringOnScreen(std::wstring_view text, const QFont& font, const CTSizeF& layout, int flags)
{
    return Measure(QFontMetricsF(font), text, layout, flags);
}
