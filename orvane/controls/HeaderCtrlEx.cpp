/*
 * Draws a row of fixed-width columns and toggles a column's check box on a left press. m_columns
 * holds everything shown, and positions are not stored but summed from the widths in GetItemRect,
 * so painting, hit testing and the check boxes agree after any change. A press goes from HitTest
 * to SetCheck and then to a posted message, while a SetCheck from the program posts nothing. The
 * setters ignore an index outside the columns.
 */
#include "orvane/controls/HeaderCtrlEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/SysColors.h"

namespace {

constexpr int kCheckSize = 13;
constexpr int kCheckMargin = 4;

}  // namespace

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QWidget(parent), CTWin(this)
{
    // Columns keep their widths: no resize cursor anywhere.
    setCursor(Qt::ArrowCursor);
}

int CHeaderCtrlEx::InsertItem(int index, const SColumn& column)
{
    // With three columns, -1 and 7 both become 3, the end; the caller learns the real place from
    // the result.
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    m_columns.insert(m_columns.begin() + index, column);
    update();
    return index;
}

const CHeaderCtrlEx::SColumn* CHeaderCtrlEx::GetItem(int index) const
{
    // The pointer leads into the vector, so it must not be kept across InsertItem, which can move
    // the columns.
    return index >= 0 && index < GetItemCount() ? &m_columns[static_cast<size_t>(index)] : nullptr;
}

void CHeaderCtrlEx::SetItemWidth(int index, int width)
{
    if (index >= 0 && index < GetItemCount()) {
        m_columns[static_cast<size_t>(index)].nWidth = std::max(width, 0);
        update();
    }
}

void CHeaderCtrlEx::SetCheckBox(int index, bool on, UINT flags)
{
    if (index >= 0 && index < GetItemCount()) {
        m_columns[static_cast<size_t>(index)].bCheckBox = on;
        m_columns[static_cast<size_t>(index)].nCheckFlags = flags;
        update();
    }
}

void CHeaderCtrlEx::SetCheck(int index, bool checked)
{
    if (index >= 0 && index < GetItemCount()) {
        m_columns[static_cast<size_t>(index)].bChecked = checked;
        update();
    }
}

bool CHeaderCtrlEx::GetCheck(int index) const
{
    const SColumn* column = GetItem(index);
    return column != nullptr && column->bChecked;
}

QRect CHeaderCtrlEx::GetItemRect(int index) const
{
    int left = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        const int width = m_columns[static_cast<size_t>(i)].nWidth;
        // With widths 80 and 50, column 1 starts at 80 and its right() is 129, the last pixel
        // inside it.
        if (i == index)
            return {left, 0, width, height()};
        left += width;
    }
    return {};
}

QRect CHeaderCtrlEx::GetCheckRect(int index) const
{
    const SColumn* column = GetItem(index);
    if (column == nullptr || !column->bCheckBox)
        return {};
    const QRect item = GetItemRect(index);
    int left = item.left() + kCheckMargin;
    // right() is the last pixel inside, hence the + 1: a column from 0 to 79 puts the box at 79 -
    // 4 - 13 + 1 = 63, covering 63 to 75 and leaving four pixels free. HCB_RIGHT wins when
    // HCB_CENTER is set too.
    if ((column->nCheckFlags & HCB_RIGHT) != 0)
        left = item.right() - kCheckMargin - kCheckSize + 1;
    else if ((column->nCheckFlags & HCB_CENTER) != 0)
        left = item.left() + (item.width() - kCheckSize) / 2;
    return {left, item.top() + (item.height() - kCheckSize) / 2, kCheckSize, kCheckSize};
}

int CHeaderCtrlEx::HitTest(int x) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        const QRect item = GetItemRect(i);
        // Both ends count because right() is inside the column. A column of width 0 has right()
        // one below left() and cannot be hit.
        if (x >= item.left() && x <= item.right())
            return i;
    }
    return -1;
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = HitTest(event->position().toPoint().x());
    const SColumn* column = GetItem(index);
    if (column == nullptr || !column->bCheckBox)
        return;
    // Toggled before the message is posted, so the receiver finds the new state with GetCheck. A
    // press anywhere in the column counts, not just one on the box.
    SetCheck(index, !column->bChecked);
    QWidget* target = m_pNotify != nullptr ? m_pNotify.data() : parentWidget();
    if (target != nullptr)
        PostPrivateMessage(target, WM_HEADER_CHECK, static_cast<WPARAM>(index), 0);
}

void CHeaderCtrlEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Covers the space to the right of the last column, which the loop does not reach.
    painter.fillRect(rect(), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    for (int i = 0; i < GetItemCount(); ++i) {
        const SColumn& column = m_columns[static_cast<size_t>(i)];
        const QRect item = GetItemRect(i);
        const COLORREF back = column.crBack == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_BTNFACE) : column.crBack;
        painter.fillRect(item, QColorFromColorRef(back));
        painter.setPen(QColorFromColorRef(GetSysColor(COLOR_BTNSHADOW)));
        painter.drawLine(item.topRight(), item.bottomRight());
        painter.drawLine(item.bottomLeft(), item.bottomRight());
        QRect text = item.adjusted(kCheckMargin, 0, -kCheckMargin, 0);
        if (column.bCheckBox) {
            const QRect box = GetCheckRect(i);
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = box;
            option.state |= column.bChecked ? QStyle::State_On : QStyle::State_Off;
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
            // A box on the left pushes the text aside: in a column at 0 it covers 4 to 16 and the
            // text starts at 20. For the other places the text keeps its normal margin.
            if ((column.nCheckFlags & (HCB_RIGHT | HCB_CENTER)) == 0)
                text.setLeft(box.right() + kCheckMargin);
        }
        painter.setPen(QColorFromColorRef(GetSysColor(COLOR_BTNTEXT)));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdWString(column.text));
    }
}
