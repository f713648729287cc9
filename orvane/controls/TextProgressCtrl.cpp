/*
 * Keeps position, range, text and colours in its own members and takes only the orientation from
 * QProgressBar. SetPos turns the position into a filled width and repaints when that differs from
 * the stored one, while paintEvent works the fraction out again for the current size. The other
 * setters request a repaint themselves.
 */
#include "orvane/controls/TextProgressCtrl.h"

#include <algorithm>
#include <cwchar>

#include <QPainter>

#include "orvane/controls/MemDC.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QProgressBar(parent), CTWin(this)
{
    setTextVisible(false);
}

int CTextProgressCtrl::FilledWidth() const
{
    if (m_nMax <= m_nMin)
        return 0;
    const double fraction = static_cast<double>(m_nPos - m_nMin) / (static_cast<double>(m_nMax) - m_nMin);
    // A position outside the range is kept as given and only drawn as empty or full. Range 0 to
    // 200, position 50 and width 300 give 75.
    return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width());
}

int CTextProgressCtrl::SetPos(int position)
{
    m_nPos = position;
    const int filled = FilledWidth();
    // With range 0 to 1000 and width 200, positions 500 to 504 all give 100 pixels, so moving
    // among them costs no repaint.
    if (filled != m_nBarWidth) {
        m_nBarWidth = filled;
        update();
    }
    return m_nPos;
}

void CTextProgressCtrl::SetRange(int lower, int upper)
{
    m_nMin = lower;
    m_nMax = upper;
    // No real width is -1, so the next SetPos is sure to see a difference and repaint.
    m_nBarWidth = -1;
    update();
}

void CTextProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_nMin;
    upper = m_nMax;
}

void CTextProgressCtrl::SetShowText(BOOL show)
{
    m_bShowText = show ? TRUE : FALSE;
    update();
}

void CTextProgressCtrl::SetBarColor(COLORREF colour)
{
    m_colFore = colour;
    update();
}

void CTextProgressCtrl::SetBkColor(COLORREF colour)
{
    m_colBk = colour;
    update();
}

void CTextProgressCtrl::SetWindowText(const wchar_t* text)
{
    const std::wstring next = text != nullptr ? text : L"";
    if (next == m_strText)
        return;
    m_strText = next;
    update();
}

int CTextProgressCtrl::GetWindowText(wchar_t* buffer, int count) const
{
    if (buffer == nullptr || count <= 0)
        return 0;
    // One place is held back for the terminator: a count of 4 and the text "Hello" give "Hel" and
    // the answer 3.
    const int copied = std::min(count - 1, static_cast<int>(m_strText.size()));
    std::wmemcpy(buffer, m_strText.data(), static_cast<size_t>(copied));
    buffer[copied] = 0;
    return copied;
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QProgressBar::resizeEvent(event);
    m_nBarWidth = -1;
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    if (m_nMin >= m_nMax)
        return;
    const double fraction = std::clamp(static_cast<double>(m_nPos - m_nMin) / (static_cast<double>(m_nMax) - m_nMin), 0.0, 1.0);
    const QColor bar = QColorFromColorRef(m_colFore == kSystemColour ? GetSysColor(COLOR_HIGHLIGHT) : m_colFore);
    const QColor back = QColorFromColorRef(m_colBk == kSystemColour ? GetSysColor(COLOR_WINDOW) : m_colBk);

    QPainter target(this);
    // Declared after target, so it is destroyed first, while the painter it was given still
    // exists.
    CMemoryDC memory(target);
    QPainter& dc = memory.GetDC();
    const QRect client = rect();
    const bool vertical = orientation() == Qt::Vertical;
    QRect filled = client;
    QRect rest = client;
    if (vertical) {
        const int height = static_cast<int>(fraction * client.height());
        // A vertical bar fills upwards. QRect's bottom is its last row, hence the + 1: at a
        // quarter of rows 0 to 99, the filled part is 75 to 99 and the rest ends at 74.
        filled.setTop(client.bottom() + 1 - height);
        rest.setBottom(filled.top() - 1);
    } else {
        const int width = static_cast<int>(fraction * client.width());
        filled.setRight(client.left() + width - 1);
        rest.setLeft(filled.right() + 1);
    }
    dc.fillRect(filled, bar);
    dc.fillRect(rest, back);
    if (!m_bShowText || vertical)
        return;
    // The percentage is cut, not rounded: 2 of 3 shows 66%.
    const std::wstring text = !m_strText.empty() ? m_strText : platform::Format(L"%d%%", static_cast<int>(fraction * 100.0));
    const QString shown = QString::fromStdWString(text);
    dc.setFont(font());
    dc.save();
    // The same text is drawn twice in the same place, each time clipped to one part, so a letter
    // lying across the edge changes colour exactly there.
    dc.setClipRect(filled);
    dc.setPen(back);
    dc.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, shown);
    dc.setClipRect(rest);
    dc.setPen(bar);
    dc.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, shown);
    dc.restore();
}
