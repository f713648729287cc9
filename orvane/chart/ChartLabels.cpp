/*
 * Lays out and draws the axis labels and the title of a chart, and converts LOGFONTW descriptions
 * into Qt fonts at the screen's resolution. OnSetCurveRect cuts a strip as thick as the text plus
 * a margin off the rectangle it is given, stores the strip and leaves the rest to the caller. Draw
 * paints into the stored strip, so layout has to come first and must be repeated when the font
 * changes. The setters store the new value before they refresh the display and send the modified
 * event, so listeners read the new state.
 */
#include "orvane/chart/ChartLabels.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "orvane/chart/ChartCurve.h"
#include "orvane/foundation/DrawHelpers.h"
#include "zam/TGraphics.h"

namespace NChartLabelsImpl {

constexpr const wchar_t* MESSAGE_FACE = L"Liberation Sans";
constexpr int LABEL_POINTS = 10;
constexpr int TITLE_POINTS = 12;
constexpr LONG Y_ESCAPEMENT = 900;

int MulDiv(int a, int b, int c)
{
    // The product is formed in double, so it cannot overflow int, and the quotient is rounded: 10
    // points at 96 dpi is 960 / 72 = 13.33, giving 13.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    // Sizes are compared first because this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

int TextHeightOnScreen(const std::wstring& text, const QFont& font)
{
    // The box is far larger than a label needs, so its size does not limit the measured text.
    const CTSizeF size = CTGraphics::MeasureStringOnScreen(text, font, CTSizeF(1.0e5F, 1.0e5F), Qt::TextSingleLine);
    return CTTruncToInt(size.Height);
}

}  // namespace NChartLabelsImpl

int ChartScreenDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

LOGFONTW ChartMessageFont(int points, LONG weight)
{
    LOGFONTW font{};
    // A negative lfHeight asks for the character height rather than the cell height; 12 points at
    // 96 dpi gives -16.
    font.lfHeight = -NChartLabelsImpl::MulDiv(points, ChartScreenDpiY(), 72);
    font.lfWeight = weight;
    const std::wstring_view face = NChartLabelsImpl::MESSAGE_FACE;
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

QFont ChartFontFromLogFont(const LOGFONTW& logFont)
{
    std::wstring face;
    // Stops at the terminator or at the end of the array, so a name filling the whole field is
    // still read correctly.
    for (const WCHAR c : logFont.lfFaceName) {
        if (c == 0)
            break;
        face.push_back(static_cast<wchar_t>(c));
    }
    QFont font(CTGraphics::FontFamily(face));
    // Qt rejects a pixel size of 0 or less, hence the lower bound of 1. The sign of lfHeight is
    // dropped.
    font.setPixelSize(std::max(1, static_cast<int>(std::abs(logFont.lfHeight))));
    // Weight 0 means "don't care" in a LOGFONT, so the font's own weight is kept.
    if (logFont.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(logFont.lfWeight), 1, 1000)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    return font;
}

CChartAxisLabel::CChartAxisLabel() : m_font(ChartMessageFont(NChartLabelsImpl::LABEL_POINTS, 400))
{
}

int CChartAxisLabel::MeasureTextHeight() const
{
    std::wstring text;
    GetDrawLabelText(&text);
    // An empty label is measured as one letter, so its strip keeps the height of a line.
    return NChartLabelsImpl::TextHeightOnScreen(text.empty() ? L"l" : text, ChartFontFromLogFont(m_font));
}

void CChartAxisLabel::OnSetCurveRect(RECT& rect)
{
    // The text height serves as the strip's width on the side axes too, because the text is turned
    // there. With a strip of 20, axis type 0 on a rectangle ending at 400 gets 380 to 400 and
    // leaves 380 as the new bottom.
    const int strip = MeasureTextHeight() + m_nMargin;
    m_rcLabel = rect;
    if (m_nAxisType == 0) {
        m_rcLabel.top = rect.bottom - strip;
        rect.bottom = m_rcLabel.top;
    } else if (m_nAxisType == 1) {
        m_rcLabel.right = rect.left + strip;
        rect.left = m_rcLabel.right;
    } else if (m_nAxisType == 2) {
        m_rcLabel.left = rect.right - strip;
        rect.right = m_rcLabel.left;
    }
}

void CChartAxisLabel::GetSize(SIZE* size) const
{
    const int strip = MeasureTextHeight() + m_nMargin;
    size->cx = m_nAxisType == 0 ? 0 : strip;
    size->cy = m_nAxisType == 0 ? strip : 0;
}

void CChartAxisLabel::SetLabelText(const std::wstring& text)
{
    // Texts that differ only in case count as equal: nothing is stored, redrawn or reported.
    if (NChartLabelsImpl::EqualNoCase(text, m_strText))
        return;
    m_strText = text;
    UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::AxisLabelText, nullptr, static_cast<CClassBase*>(this), nullptr);
}

void CChartAxisLabel::SetLabelFont(const LOGFONTW& font)
{
    m_font = font;
    UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::LabelFont, nullptr, static_cast<CClassBase*>(this), nullptr);
}

void CChartAxisLabel::Draw(CTGraphics& dc)
{
    std::wstring text;
    GetDrawLabelText(&text);
    const QString qtext = QString::fromStdWString(text);
    LOGFONTW logFont = m_font;
    if (m_nAxisType == 1 || m_nAxisType == 2)
        logFont.lfEscapement = NChartLabelsImpl::Y_ESCAPEMENT;
    const QFont font = ChartFontFromLogFont(logFont);
    dc.save();
    dc.setFont(font);
    dc.setPen(ChartColor(m_crText));
    dc.setBackgroundMode(Qt::TransparentMode);
    if (m_nAxisType == 0) {
        dc.drawText(ToQRect(m_rcLabel),
                    Qt::AlignCenter | Qt::TextSingleLine, qtext);
    } else if (m_nAxisType == 1 || m_nAxisType == 2) {
        // Escapement 900: the baseline runs upward.
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(qtext);
        const int middle = (m_rcLabel.top + m_rcLabel.bottom) / 2;
        // The origin moves to the strip's outer edge at half height. After the turn, local x runs
        // up the screen and local y runs to the right.
        dc.translate(m_nAxisType == 1 ? m_rcLabel.left : m_rcLabel.right, middle);
        dc.rotate(-90.0);
        // On the left the top of the text touches the strip's left edge; on the right its
        // descenders touch the right edge.
        const int baseline = m_nAxisType == 1 ? metrics.ascent() : -metrics.descent();
        // Starting at minus half the width centres the text: around a middle of 140, a width of 60
        // covers 170 up to 110.
        dc.drawText(QPoint(-width / 2, baseline), qtext);
    }
    // Undoes the translation and rotation as well as font and pen, which would otherwise affect
    // whatever is drawn next.
    dc.restore();
}

void CChartTitle::SetDefault()
{
    // Unlike the setters, this neither refreshes the display nor sends an event.
    m_strText.clear();
    m_rcTitle = RECT{};
    m_font = ChartMessageFont(NChartLabelsImpl::TITLE_POINTS, 700);
    m_crText = 0x000000;
    m_nAlignment = ALIGN_CENTER;
    m_nGap = GAP;
}

void CChartTitle::SetTitleText(const std::wstring& text, int alignment)
{
    m_strText = text;
    m_nAlignment = alignment;
    UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::TitleText, nullptr, static_cast<CClassBase*>(this), nullptr);
}

void CChartTitle::SetTitleFont(const LOGFONTW& font)
{
    m_font = font;
    UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::TitleFont, nullptr, static_cast<CClassBase*>(this), nullptr);
}

void CChartTitle::SetTitleColor(COLORREF colour)
{
    m_crText = colour;
    UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::TitleColour, nullptr, static_cast<CClassBase*>(this), nullptr);
}

void CChartTitle::OnSetCurveRect(RECT& rect)
{
    // Measured from a fixed sample with an ascender and a descender, so the strip's height depends
    // on the font and not on the title, even an empty one.
    const int height = NChartLabelsImpl::TextHeightOnScreen(L"dp", ChartFontFromLogFont(m_font)) + m_nGap;
    m_rcTitle = rect;
    m_rcTitle.bottom = rect.top + height;
    rect.top = m_rcTitle.bottom;
}

void CChartTitle::Draw(CTGraphics& dc)
{
    // Left is also the fallback for an alignment value that is neither centre nor right.
    int horizontal = Qt::AlignLeft;
    if (m_nAlignment == ALIGN_CENTER)
        horizontal = Qt::AlignHCenter;
    else if (m_nAlignment == ALIGN_RIGHT)
        horizontal = Qt::AlignRight;
    dc.save();
    dc.setFont(ChartFontFromLogFont(m_font));
    dc.setPen(ChartColor(m_crText));
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.drawText(ToQRect(m_rcTitle),
                horizontal | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdWString(m_strText));
    dc.restore();
}
