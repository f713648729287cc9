#pragma once
// The paging that the XY graph dialogs share: their items show four at a time in rows, and a
// vertical scroll bar moves a page at a time. Also the bounded copies into the fixed text fields
// of their exchange records. User-interface thread only.

#include <algorithm>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>

#include <QScrollBar>
#include <QWidget>
#include <QSignalBlocker>

#include "orvane/controls/ControlCodes.h"
#include "platform/WinTypes.h"
#include "zam/Wnd.h"

struct SXYDialogPages {
    static constexpr int kRows = 4;

    int nCount = 0;     // items
    int nCurPage = 0;   // first page 0
    int nPages = 0;     // ceil(count / 4)

    // The pages of count items; the current page stays, at most the last.
    void Recompute(int count)
    {
        nCount = std::max(count, 0);
        nPages = (nCount + kRows - 1) / kRows;
        nCurPage = std::clamp(nCurPage, 0, std::max(nPages - 1, 0));
    }
    // The item of row 0..3 on the current page; -1 when the row is beyond the items.
    int RowItem(int row) const
    {
        const int item = kRows * nCurPage + row;
        return row >= 0 && row < kRows && item < nCount ? item : -1;
    }
    // f(row, item) for each row of the current page that holds an item, top down.
    template <class F>
    void ForEachRowItem(F f) const
    {
        for (int row = 0; row < kRows; ++row)
            if (const int item = RowItem(row); item >= 0)
                f(row, item);
    }
    // The page a scroll code leads to; the current page for codes that do not page.
    int Target(UINT code) const
    {
        switch (code) {
        case SB_LINEUP:
        case SB_PAGEUP:
        case SB_TOP:
            return nCurPage > 0 ? nCurPage - 1 : nCurPage;
        case SB_LINEDOWN:
        case SB_PAGEDOWN:
        case SB_BOTTOM:
            return nCurPage < nPages - 1 ? nCurPage + 1 : nCurPage;
        default:
            return nCurPage;
        }
    }
};

namespace xy_dialog_pages {

// The scroll code of a scroll bar action; SB_ENDSCROLL for those that do not page.
inline UINT ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return SB_ENDSCROLL;
    }
}

// Shows the current page on the bar without the bar moving on by itself.
inline void SetScrollPos(QScrollBar& bar, const SXYDialogPages& pages)
{
    const QSignalBlocker blocker(bar);
    bar.setSliderPosition(pages.nCurPage);
    bar.setValue(pages.nCurPage);
}

// One step per page; disabled below four items when disableBelowFour is set.
inline void SetUpScrollBar(QScrollBar& bar, const SXYDialogPages& pages, bool disableBelowFour)
{
    {
        const QSignalBlocker blocker(bar);
        bar.setRange(0, std::max(pages.nPages - 1, 0));
        bar.setSingleStep(1);
        bar.setPageStep(1);
    }
    SetScrollPos(bar, pages);
    bar.setEnabled(!(disableBelowFour && pages.nCount < SXYDialogPages::kRows));
}

// A scroll code on the pages' bar: the page changes when the scroll pages and takeFields() takes
// the current page's fields, and then showPage() shows it; the bar shows the current page after.
template <class TakeFields, class ShowPage>
void TurnPage(SXYDialogPages& pages, QScrollBar& bar, UINT code, TakeFields takeFields, ShowPage showPage)
{
    const int target = pages.Target(code);
    if (target != pages.nCurPage && takeFields()) {
        pages.nCurPage = target;
        showPage();
    }
    SetScrollPos(bar, pages);
}

// Gives a control its "controlId" and its place in the dialog.
inline void Place(QWidget* widget, int id, int x, int y, int w, int h)
{
    SetControlId(widget, id);
    widget->setGeometry(x, y, w, h);
}

// The pages' vertical bar at x beside the rows from top, each rowHeight high; onScroll(code) hears
// its actions as scroll codes.
template <class OnScroll>
QScrollBar* MakePageScrollBar(QWidget* dialog, int id, int x, int top, int rowHeight, OnScroll onScroll)
{
    auto* bar = new QScrollBar(Qt::Vertical, dialog);
    Place(bar, id, x, top, 18, SXYDialogPages::kRows * rowHeight);
    QObject::connect(bar, &QScrollBar::actionTriggered, dialog, [onScroll](int action) { onScroll(ScrollCode(action)); });
    return bar;
}

// The text of a fixed field, which may lack its terminator.
inline std::wstring FieldText(std::span<const wchar_t> field)
{
    return std::wstring(field.data(), wcsnlen(field.data(), field.size()));
}

// Copies text into a fixed field, cut to leave room for the terminator.
inline void SetFieldText(std::span<wchar_t> field, std::wstring_view text)
{
    if (field.empty())
        return;
    const size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.data(), n, field.data());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), L'\0');
}

// The control of the dialog whose "controlId" is id; null when none.
inline QWidget* FindControl(const QWidget& dialog, int id)
{
    return ::FindControl(dialog, static_cast<UINT>(id), true);
}

// Whether text starts (after blanks) with a number, as the data exchange reads it.
inline bool HasLeadingNumber(std::wstring_view text)
{
    size_t i = text.find_first_not_of(L" \t");
    if (i == std::wstring_view::npos)
        return false;
    if (text[i] == L'+' || text[i] == L'-')
        ++i;
    if (i < text.size() && text[i] == L'.')
        ++i;
    return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

}  // namespace xy_dialog_pages
