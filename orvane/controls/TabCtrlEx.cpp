/*
 * Draws a tab bar and settles which tab may be chosen, from a map of colours and enable state
 * keyed by tab index. Painting and selection both read that map through Info, so a tab without an
 * entry counts as enabled. Clicks, keys and SubclassDlgItem go through SetActiveTab, which asks
 * the parent, selects through SetCurSel and then tells the parent. A direct call to SetCurSel
 * sends the parent neither notification.
 */
#include "orvane/controls/TabCtrlEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/SysColors.h"

CTabCtrlEx::CTabCtrlEx(QWidget* parent) : QTabBar(parent), CTWin(this)
{
    setDrawBase(false);
}

// The default is built afresh for each call and not stored, so a tab without an entry follows
// later changes of the system colours.
CTabCtrlEx::tagITEMINFO CTabCtrlEx::Info(int tab) const
{
    if (auto found = m_mapItemInfo.find(tab); found != m_mapItemInfo.end())
        return found->second;
    return {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT), TRUE};
}

void CTabCtrlEx::EnableTab(int tab)
{
    // Starting from Info keeps the colours of an existing entry. For a tab without one, the system
    // colours of this moment are stored and stay fixed from then on.
    tagITEMINFO info = Info(tab);
    info.bEnabled = TRUE;
    SetItemInfo(tab, info);
}

void CTabCtrlEx::DisableTab(int tab)
{
    tagITEMINFO info = Info(tab);
    info.bEnabled = FALSE;
    SetItemInfo(tab, info);
}

BOOL CTabCtrlEx::IsTabEnabled(int tab) const
{
    return Info(tab).bEnabled;
}

bool CTabCtrlEx::GetItemInfo(int tab, tagITEMINFO& info) const
{
    const auto found = m_mapItemInfo.find(tab);
    if (found == m_mapItemInfo.end())
        return false;
    info = found->second;
    return true;
}

void CTabCtrlEx::SetItemInfo(int tab, const tagITEMINFO& info)
{
    m_mapItemInfo[tab] = info;
    update();
}

int CTabCtrlEx::SetCurSel(int tab)
{
    if (!IsTabEnabled(tab))
        return -1;
    const int previous = currentIndex();
    setCurrentIndex(tab);
    return previous;
}

BOOL CTabCtrlEx::SetActiveTab(int tab)
{
    if (tab < 0 || tab >= count())
        return FALSE;
    m_nSelBeforeChange = currentIndex();
    // Sent while the old tab is still current, so the parent can still read the page being left.
    // After a refusal nothing has changed and no TCN_SELCHANGE follows.
    if (SendNotify(this, ControlId(this), NControlCodes::TCN_SELCHANGING) < 0)
        return FALSE;
    SetCurSel(tab);
    SendNotify(this, ControlId(this), NControlCodes::TCN_SELCHANGE);
    return TRUE;
}

int CTabCtrlEx::NextEnabledTab(int from, BOOL wrap) const
{
    const int n = count();
    // Wrapping tries the n - 1 other tabs and never from itself: with 5 tabs and from 3 it tries
    // 4, 0, 1, 2. Without wrapping only tab 4 is tried. From -1 without wrapping, the search
    // starts at tab 0.
    for (int step = 1; step < (wrap ? n : n - from); ++step) {
        const int tab = wrap ? (from + step) % n : from + step;
        if (IsTabEnabled(tab))
            return tab;
    }
    return -1;
}

int CTabCtrlEx::PrevEnabledTab(int from, BOOL wrap) const
{
    const int n = count();
    for (int step = 1; step < (wrap ? n : from + 1); ++step) {
        // Adding n keeps the left side of the remainder from going negative: with 5 tabs, from 1
        // and step 2, (1 - 2 + 5) % 5 gives tab 4.
        const int tab = wrap ? (from - step + n) % n : from - step;
        if (IsTabEnabled(tab))
            return tab;
    }
    return -1;
}

BOOL CTabCtrlEx::SubclassDlgItem(UINT, QWidget*)
{
    // Both arguments are ignored. With every tab disabled the selection stays as it is, and the
    // parent may still refuse the change; the answer is TRUE either way.
    if (count() > 0 && !IsTabEnabled(0)) {
        const int first = NextEnabledTab(0, FALSE);
        if (first >= 0)
            SetActiveTab(first);
    }
    return TRUE;
}

intptr_t CTabCtrlEx::OnReflectedNotify(const STabNotify& notify) const
{
    return notify.hdr.code == 0 && !IsTabEnabled(notify.nTab) ? 1 : 0;
}

void CTabCtrlEx::mousePressEvent(QMouseEvent* event)
{
    const int tab = tabAt(event->position().toPoint());
    if (tab >= 0 && !IsTabEnabled(tab)) {
        event->accept();   // a disabled tab under the mouse keeps the selection
        return;
    }
    // Changing the tab here instead of in QTabBar gives the parent its chance to refuse. Other
    // buttons, empty space and the tab already current go to the base class.
    if (event->button() == Qt::LeftButton && tab >= 0 && tab != currentIndex()) {
        SetActiveTab(tab);
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void CTabCtrlEx::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    if (control && key == Qt::Key_Tab)
        key = Qt::Key_Right;
    else if (control && key == Qt::Key_Backtab)
        key = Qt::Key_Left;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Left: {
        // No wrapping: at the last enabled tab the key is used up without effect.
        const int tab = key == Qt::Key_Right ? NextEnabledTab(currentIndex(), FALSE) : PrevEnabledTab(currentIndex(), FALSE);
        if (tab >= 0)
            SetActiveTab(tab);
        event->accept();
        return;
    }
    case Qt::Key_End:
    case Qt::Key_Home: {
        // End on an empty bar gives -1 and stops at the test below. A disabled end tab is not
        // replaced by its nearest enabled neighbour.
        const int tab = key == Qt::Key_End ? count() - 1 : 0;
        if (tab < 0 || !IsTabEnabled(tab)) {
            event->accept();
            return;
        }
        SetActiveTab(tab);
        event->accept();
        return;
    }
    default: QTabBar::keyPressEvent(event);
    }
}

void CTabCtrlEx::wheelEvent(QWheelEvent* event)
{
    event->accept();   // the wheel would land on disabled tabs
}

void CTabCtrlEx::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    dc.setFont(font());
    for (int tab = 0; tab < count(); ++tab) {
        const QRect r = tabRect(tab);
        OnDrawTab(dc, r, tab);
        OnDrawText(dc, r, tab, tabText(tab));
    }
}

void CTabCtrlEx::OnDrawTab(QPainter& dc, const QRect& rect, int tab)
{
    // The current tab's fill is drawn in by 2 pixels on each side, the others are shifted: a 60 by
    // 20 tab at (0, 0) fills 56 by 16 at (2, 2) when current, else 60 by 20 at (-1, 1).
    const QRect filled = tab == currentIndex() ? rect.adjusted(2, 2, -2, -2) : rect.translated(-1, 1);
    const tagITEMINFO info = Info(tab);
    dc.fillRect(filled, QColorFromColorRef(info.crBackground));
    dc.setPen(QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced by one to stay inside the tab.
    dc.drawRect(rect.adjusted(0, 0, -1, -1));
}

void CTabCtrlEx::OnDrawText(QPainter& dc, const QRect& rect, int tab, const QString& text)
{
    const QRect r = rect.translated(1, 4);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    const tagITEMINFO info = Info(tab);
    if (info.bEnabled) {
        dc.setPen(QColorFromColorRef(info.crText));
        dc.drawText(r, flags, text);
        return;
    }
    // Embossed: the highlight first, the grey text one pixel up and left of it.
    dc.setPen(QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)));
    dc.drawText(r, flags, text);
    dc.setPen(QColorFromColorRef(GetSysColor(COLOR_GRAYTEXT)));
    dc.drawText(r.translated(-1, -1), flags, text);
}
