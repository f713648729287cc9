/*
 * Draws and runs a status bar whose panes can be hidden, resized, recoloured and switched between
 * modes. All panes, hidden ones included, live in m_panes; m_bar holds the visible ones in the
 * same order, and m_rights their right edges. A change goes into m_panes, UpdatePaneStyle or a
 * direct write carries it to m_bar, RecalcLayout derives the edges, and painting and hit tests
 * read those. Pane indexes and bar indexes differ once a pane is hidden, so BarIndex and
 * PaneOfBarIndex translate between them. Mouse and menu actions that alter the arrangement notify
 * the parent, while the plain setters do not.
 */
#include "orvane/controls/CustomStatusBar.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QToolTip>

#include "orvane/controls/MemDC.h"
#include "orvane/controls/StatusBarCustomizeDlg.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace {

// A pane border stops this far (beyond the gap) from its neighbours.
constexpr int kPaneEdges = 6;
// The message pane's border stops this far from the bar's left end (beyond the margin).
constexpr int kMessagePaneMinimum = 10;
// The width a stretching pane is given before the bar is laid out again.
constexpr int kStretchRestWidth = 10;
// PickColor hands on at most this many colours; those after the sixteenth are dropped.
constexpr int kMaxCustomColours = 16;
// Widths beyond any screen, as a stored arrangement may give them, are laid out as this.
constexpr int kMaxPaneWidth = 1 << 16;
constexpr const wchar_t* kLastPaneMessage = L"Atleast one Pane should be visible";

std::wstring TrimTrailingBlanks(std::wstring text)
{
    // Only spaces count as blanks. For "Ln 1  " the last other character is at 3, so the text is
    // cut from 4 on; a text of spaces alone gives npos and becomes empty.
    const size_t end = text.find_last_not_of(L' ');
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    return text;
}

QColor BarSysColour(int index)
{
    return QColorFromColorRef(GetSysColor(index));
}

}  // namespace

// ---- SPaneItem ----

void CCustomStatusBar::SPaneItem::SetPaneMode(const SPaneModeItem* modes, int count)
{
    // The old list is cleared before the new one is copied, so modes must not point into this
    // pane's own list. The current mode index is left as it was, and Slot answers an index past
    // the end with an empty slot.
    m_modes.clear();
    if (modes != nullptr && count > 0)
        m_modes.assign(modes, modes + count);
}

void CCustomStatusBar::SPaneItem::RemoveAllMode()
{
    // The index goes back to 0 with the list, so that modes added later start with the first one
    // current.
    m_modes.clear();
    m_nCurrentMode = 0;
}

// ---- CCStatusCmdUI ----

void CCustomStatusBar::CCStatusCmdUI::Enable(BOOL on)
{
    // The pane is looked up by id among all panes, so a hidden one is updated too and shows the
    // right state once it reappears. An id without a pane is ignored.
    const int pane = m_pOther->CommandToIndex(m_nID);
    if (pane < 0)
        return;
    // SetPaneStyle replaces the whole style, so the present one is read first and a single bit
    // changed in it; otherwise stretch, border and owner-draw bits would be lost.
    const UINT style = m_pOther->m_panes[static_cast<size_t>(pane)].m_nStyle;
    m_pOther->SetPaneStyle(pane, on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED);
}

void CCustomStatusBar::CCStatusCmdUI::SetCheck(int check)
{
    const int pane = m_pOther->CommandToIndex(m_nID);
    if (pane < 0)
        return;
    // The checked state is kept as the SBPS_POPOUT bit; as in Enable, the other bits must be
    // carried over.
    const UINT style = m_pOther->m_panes[static_cast<size_t>(pane)].m_nStyle;
    m_pOther->SetPaneStyle(pane, check != 0 ? style | SBPS_POPOUT : style & ~SBPS_POPOUT);
}

void CCustomStatusBar::CCStatusCmdUI::SetText(const wchar_t* text)
{
    // A null text clears the pane instead of reaching the wstring constructor, which does not
    // accept null.
    const int pane = m_pOther->CommandToIndex(m_nID);
    if (pane >= 0)
        m_pOther->SetPaneText(pane, text != nullptr ? text : L"");
}

// ---- construction and the pane lists ----

CCustomStatusBar::CCustomStatusBar(QWidget* parent) : QStatusBar(parent), CTWin(this)
{
    // The font comes first because the minimum height is measured from it. Mouse tracking makes
    // move events arrive without a pressed button, which the resize cursor over pane borders
    // depends on.
    setFont(DefaultGuiFont());
    setMouseTracking(true);
    setMinimumHeight(fontMetrics().height() + 2 * kBorderVert + 6);
    EnableToolTips(TRUE);
}

CCustomStatusBar::~CCustomStatusBar() = default;

BOOL CCustomStatusBar::SetIndicators(const UINT* ids, int count)
{
    // Replaces every pane, so modes, colours and names set earlier are gone, as are pointers from
    // GetPaneStruct. A null ids or a count of 0 leaves an empty bar and still returns TRUE.
    m_panes.clear();
    m_bar.clear();
    // Without a screen, 256 stands in for the quarter of the screen width that a pane of id 0 is
    // given.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int quarterScreen = screen != nullptr ? screen->geometry().width() / 4 : 256;
    for (int i = 0; ids != nullptr && i < count; ++i) {
        SBarPane bar;
        bar.nID = ids[i];
        if (bar.nID != 0) {
            bar.strText = CLoadString(bar.nID).GetResourceString();
            bar.cxWidth = TextWidth(bar.strText);
        } else {
            bar.cxWidth = quarterScreen;   // a message pane; the first one stretches
            if (i == 0)
                bar.nStyle |= SBPS_STRETCH | SBPS_NOBORDERS;
        }
        // The pane copies from bar before bar is moved into its list below; after the move its
        // text could no longer be relied on.
        SPaneItem pane;
        pane.m_nID = bar.nID;
        pane.m_nStyle = bar.nStyle | SBT_OWNERDRAW;
        pane.m_nWidth = bar.cxWidth;
        pane.m_strText = bar.strText;
        // The number is the position in ids, counted from 0 with the id 0 panes included: ids {0,
        // 7, 8} give "Separator", "Pane 1" and "Pane 2".
        pane.m_strName = bar.nID == 0 ? L"Separator" : platform::Format(L"Pane %d", i);
        m_bar.push_back(std::move(bar));
        m_panes.push_back(std::move(pane));
    }
    // Rebuilds m_bar from the finished panes, so that both lists carry the same styles,
    // SBT_OWNERDRAW included. The layout has to come after it, since it measures m_bar.
    UpdatePaneStyle();
    RecalcLayout();
    update();
    // Sent last, so that a parent adding modes in its handler finds all panes in place.
    UpdateIndicatorsPaneModes();
    return TRUE;
}

CCustomStatusBar::SPaneItem* CCustomStatusBar::GetPaneStruct(UINT id)
{
    // The pointer goes into m_panes and is valid only until that list is rebuilt. Changes made
    // through it do not reach m_bar by themselves.
    const int pane = CommandToIndex(id);
    return pane >= 0 ? &m_panes[static_cast<size_t>(pane)] : nullptr;
}

int CCustomStatusBar::CommandToIndex(UINT id) const
{
    // The first match wins, so of several panes with id 0 only the first can be found this way.
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (m_panes[static_cast<size_t>(i)].m_nID == id)
            return i;
    }
    return -1;
}

UINT CCustomStatusBar::GetPaneID(int pane) const
{
    // A wrong index also gives 0, which is a valid id too; check the index where the difference
    // matters.
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_nID : 0;
}

int CCustomStatusBar::BarIndex(int pane) const
{
    // Counts the visible panes before this one. With panes shown, hidden, shown, pane 2 has bar
    // index 1, and pane 1 has none and gives -1.
    if (!IsPane(pane) || !m_panes[static_cast<size_t>(pane)].m_bVisible)
        return -1;
    int index = 0;
    for (int i = 0; i < pane; ++i)
        index += m_panes[static_cast<size_t>(i)].m_bVisible ? 1 : 0;
    return index;
}

int CCustomStatusBar::PaneOfBarIndex(int index) const
{
    // The inverse of BarIndex: with panes shown, hidden, shown, bar index 1 gives pane 2. A
    // negative index matches nothing and gives -1, so a failed hit test may be passed straight in.
    int seen = 0;
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (!m_panes[static_cast<size_t>(i)].m_bVisible)
            continue;
        if (seen++ == index)
            return i;
    }
    return -1;
}

int CCustomStatusBar::VisibleCount() const
{
    return static_cast<int>(std::count_if(m_panes.begin(), m_panes.end(), [](const SPaneItem& p) { return p.m_bVisible != 0; }));
}

void CCustomStatusBar::UpdatePaneStyle()
{
    // Takes m_panes as the truth and overwrites everything in m_bar. The number of entries may
    // change, so RecalcLayout must follow before m_rights is used again.
    m_bar.clear();
    for (const SPaneItem& pane : m_panes) {
        if (!pane.m_bVisible)
            continue;
        m_bar.push_back({pane.m_nID, pane.m_nStyle, pane.m_nWidth, pane.m_strText, pane.m_strTipText});
    }
}

void CCustomStatusBar::GatherPaneStyle()
{
    // The opposite direction to UpdatePaneStyle: what m_bar holds is written back, and hidden
    // panes keep their values. Both lists must still agree on which panes are visible; called
    // between a change of m_bVisible and UpdatePaneStyle, it would write values into the wrong
    // panes.
    for (int index = 0; index < GetCount(); ++index) {
        const int pane = PaneOfBarIndex(index);
        if (pane < 0)
            continue;
        SPaneItem& item = m_panes[static_cast<size_t>(pane)];
        const SBarPane& bar = m_bar[static_cast<size_t>(index)];
        item.m_nID = bar.nID;
        item.m_nStyle = bar.nStyle;
        item.m_nWidth = bar.cxWidth;
        item.m_strText = bar.strText;
        item.m_strTipText = bar.strTipText;
    }
}

int CCustomStatusBar::SizeGripWidth() const
{
    if (!isSizeGripEnabled())
        return 0;
    const auto* grip = findChild<QSizeGrip*>();
    return grip != nullptr ? grip->sizeHint().width() : 0;
}

void CCustomStatusBar::RecalcLayout()
{
    // Each entry becomes the right edge of one visible pane in client pixels. Widths of 100 and 50
    // with nothing to spare give kBorderHorz + 106 for the first, and kBorderGap + 56 more for the
    // second.
    m_rights.clear();
    int total = 0;
    // Negative widths count as 0, and the upper limit keeps the sums below from overflowing on
    // huge stored widths. Only the layout is limited; cxWidth keeps its value.
    const auto laidOut = [](int width) { return std::clamp(width, 0, kMaxPaneWidth); };
    for (size_t i = 0; i < m_bar.size(); ++i)
        total += laidOut(m_bar[i].cxWidth) + kPaneEdges + (i > 0 ? kBorderGap : 0);
    // What is left of the bar beside the size grip. When it is negative no pane shrinks, and the
    // last ones run past the right end.
    int extra = width() - 2 * kBorderHorz - SizeGripWidth() - total;
    int right = kBorderHorz;
    for (size_t i = 0; i < m_bar.size(); ++i) {
        int paneWidth = laidOut(m_bar[i].cxWidth);
        // The first stretching pane takes all the spare room, and a second one keeps its own
        // width. The gain goes only into the edges, not into cxWidth, so it does not pile up over
        // repeated layouts.
        if ((m_bar[i].nStyle & SBPS_STRETCH) != 0 && extra > 0) {
            paneWidth += extra;
            extra = 0;
        }
        right += (i > 0 ? kBorderGap : 0) + paneWidth + kPaneEdges;
        m_rights.push_back(right);
    }
}

// ---- visibility, texts, sizes, styles ----

BOOL CCustomStatusBar::GetPaneVisible(int pane) const
{
    // A missing pane gives -1, which also counts as true in a plain test; compare explicitly where
    // the index may be wrong.
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_bVisible : -1;
}

BOOL CCustomStatusBar::SetPaneVisible(int pane, BOOL visible, BOOL showMessage)
{
    if (!IsPane(pane))
        return FALSE;
    SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    // Both sides are reduced to bool because any nonzero BOOL means visible. A pane already in the
    // wanted state counts as success without a new layout.
    if ((item.m_bVisible != 0) == (visible != 0))
        return TRUE;
    // At least one pane stays visible, as the context menu opens on the bar and needs something to
    // show. Hiding the last is refused with FALSE, and the message box appears only when
    // showMessage is set.
    if (!visible && VisibleCount() <= 1) {
        if (showMessage)
            GetUserDialogs().MessageBox(CTWin::FromWidget(window()), kLastPaneMessage,
                                        CLoadString(kCaptionStringId).GetResourceString(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // After a border drag a stretching pane's stored width is its full width on screen. Kept, it
    // would count in the total, leave no spare room and push a newly shown pane past the end; at
    // the rest width, RecalcLayout hands out the room afresh.
    for (SPaneItem& p : m_panes) {
        if ((p.m_nStyle & SBPS_STRETCH) != 0)
            p.m_nWidth = kStretchRestWidth;
    }
    item.m_bVisible = visible ? TRUE : FALSE;
    UpdatePaneStyle();
    RecalcLayout();
    update();
    return TRUE;
}

BOOL CCustomStatusBar::SetPaneName(UINT id, const std::wstring& name)
{
    SPaneItem* item = GetPaneStruct(id);
    if (item == nullptr)
        return FALSE;
    // The name is not drawn in the bar but appears in the context menu, so nothing is repainted.
    item->m_strName = name;
    return TRUE;
}

BOOL CCustomStatusBar::SetPaneText(int pane, const std::wstring& text)
{
    if (!IsPane(pane))
        return FALSE;
    SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    item.m_strText = text;
    // Widths were made for another font: a text longer than its pane widens it rather than being
    // cut to a few letters. Panes never shrink here, so they do not jitter; a stretching pane
    // takes the rest of the bar anyway.
    const int needed = TextWidth(TrimTrailingBlanks(text));
    // A pane of width 40 whose text needs 55 grows to 55 and stays there when a later text needs
    // only 30.
    const bool bWiden = (item.m_nStyle & SBPS_STRETCH) == 0 && needed > item.m_nWidth;
    if (bWiden)
        item.m_nWidth = needed;
    // A hidden pane has no entry in m_bar; its text and width wait in m_panes until
    // UpdatePaneStyle copies them over.
    if (const int index = BarIndex(pane); index >= 0) {
        m_bar[static_cast<size_t>(index)].strText = text;
        if (bWiden) {
            m_bar[static_cast<size_t>(index)].cxWidth = item.m_nWidth;
            RecalcLayout();
        }
        update();
    }
    return TRUE;
}

void CCustomStatusBar::GetPaneText(int pane, std::wstring& text) const
{
    text = GetPaneText(pane);
}

std::wstring CCustomStatusBar::GetPaneText(int pane) const
{
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_strText : std::wstring();
}

BOOL CCustomStatusBar::SetPaneSize(int pane, int width)
{
    if (!IsPane(pane))
        return FALSE;
    // The width is stored as given, even if negative or huge; RecalcLayout limits it when it
    // places the pane.
    m_panes[static_cast<size_t>(pane)].m_nWidth = width;
    if (const int index = BarIndex(pane); index >= 0) {
        m_bar[static_cast<size_t>(index)].cxWidth = width;
        GatherPaneStyle();
        RecalcLayout();
        update();
    }
    return TRUE;
}

int CCustomStatusBar::GetPaneSize(int pane) const
{
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_nWidth : 0;
}

int CCustomStatusBar::TextWidth(const std::wstring& text) const
{
    // The painter elides by whole-pixel metrics, which can exceed the exact advance.
    const QString shown = QString::fromStdWString(text);
    // An exact advance of 30.2 rounds up to 31; if the whole-pixel metrics say 32, then 32 is
    // returned, so a pane of this width does not elide its own text.
    const int exact = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(shown)));
    return std::max(exact, QFontMetrics(font()).horizontalAdvance(shown));
}

BOOL CCustomStatusBar::SetPaneStyle(int pane, UINT style)
{
    if (!IsPane(pane))
        return FALSE;
    SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    // The exclusive or leaves just the bits that differ. Only the stretch bit affects the widths,
    // so any other change needs a repaint but no new layout.
    const bool stretchChanged = ((item.m_nStyle ^ style) & SBPS_STRETCH) != 0;
    item.m_nStyle = style;
    if (const int index = BarIndex(pane); index >= 0) {
        m_bar[static_cast<size_t>(index)].nStyle = style;
        if (stretchChanged) {
            GatherPaneStyle();
            RecalcLayout();
        }
        update();
    }
    return TRUE;
}

UINT CCustomStatusBar::GetPaneStyle(int pane) const
{
    // A missing pane gives a value with all bits set, on which every style test succeeds; check
    // the index first.
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_nStyle : static_cast<UINT>(-1);
}

BOOL CCustomStatusBar::SetSelectable(int pane, BOOL selectable)
{
    if (!IsPane(pane))
        return FALSE;
    // The flag greys the hide entry of the context menu; SetPaneVisible does not look at it.
    m_panes[static_cast<size_t>(pane)].m_bSelectable = selectable ? TRUE : FALSE;
    return TRUE;
}

BOOL CCustomStatusBar::IsSelectable(int pane) const
{
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_bSelectable : -1;
}

// ---- notifications ----

void CCustomStatusBar::NotifyParent(UINT code)
{
    // The record is on the stack, so a receiver must not keep its address after the call.
    CSB_NMHDR record;
    record.hdr.hwndFrom = this;
    record.hdr.code = code;
    SendNotify(this, 0, code, &record);
}

void CCustomStatusBar::UpdateIndicatorsPaneModes()
{
    NotifyParent(kIndicatorsSet);
}

void CCustomStatusBar::OnPaneStructChanged()
{
    NotifyParent(kPaneStructChanged);
}

// ---- colours and modes ----

CCustomStatusBar::SColourSlot CCustomStatusBar::Slot(int pane, int mode) const
{
    // Every colour method goes through here. A pane without modes yields its own colours whatever
    // mode says; with modes, -1 means the current one. With three modes and mode 1 current, -1
    // gives m_modes[1] and 3 gives an empty slot. The colour pointers are all set or all null, so
    // testing one is enough.
    if (!IsPane(pane))
        return {};
    // The cast lets const getters share this lookup, so they must only read through the slot. The
    // pointers lead into m_panes or m_modes and end with any change to those lists.
    auto& item = const_cast<SPaneItem&>(m_panes[static_cast<size_t>(pane)]);
    if (item.m_modes.empty())
        return {&item.m_crTextColor, &item.m_crBackColor, &item.m_crDefaultTextColor, &item.m_crDefaultBackColor, nullptr};
    const int index = mode == -1 ? item.m_nCurrentMode : mode;
    if (index < 0 || index >= static_cast<int>(item.m_modes.size()))
        return {};
    SPaneModeItem& m = item.m_modes[static_cast<size_t>(index)];
    return {&m.m_crTextColor, &m.m_crBackColor, &m.m_crDefaultTextColor, &m.m_crDefaultBackColor, &m};
}

void CCustomStatusBar::SetPaneTextColor(int pane, COLORREF colour, int mode)
{
    // An unchanged colour causes no repaint. The parent is not told here; the caller sends
    // OnPaneStructChanged when a user's action made the change.
    const SColourSlot slot = Slot(pane, mode);
    if (slot.text == nullptr || *slot.text == colour)
        return;
    *slot.text = colour;
    update();
}

COLORREF CCustomStatusBar::GetPaneTextColor(int pane, int mode) const
{
    // A stored kSystemColor comes back as it is, whereas GetPaneBackColor turns it into the real
    // colour, so callers have to handle the marker.
    const SColourSlot slot = Slot(pane, mode);
    return slot.text != nullptr ? *slot.text : GetSysColor(COLOR_BTNTEXT);
}

BOOL CCustomStatusBar::IsPaneTextColorDefault(int pane, int mode) const
{
    // A slot that does not exist counts as default, so there is nothing to reset for it.
    const SColourSlot slot = Slot(pane, mode);
    return slot.text == nullptr || *slot.text == *slot.defaultText;
}

void CCustomStatusBar::ResetPaneTextColor(int pane, int mode)
{
    // The same mode is passed on, so SetPaneTextColor finds the same slot again and repaints only
    // if the colour differs.
    const SColourSlot slot = Slot(pane, mode);
    if (slot.text != nullptr)
        SetPaneTextColor(pane, *slot.defaultText, mode);
}

void CCustomStatusBar::SetPaneBackColor(int pane, COLORREF colour, int mode)
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.back == nullptr || *slot.back == colour)
        return;
    *slot.back = colour;
    update();
}

COLORREF CCustomStatusBar::GetPaneBackColor(int pane, int mode) const
{
    // The kSystemColor marker is replaced by the button face colour here; use GetPaneModeBackColor
    // where the marker itself must be seen.
    const SColourSlot slot = Slot(pane, mode);
    if (slot.back == nullptr || *slot.back == kSystemColor)
        return GetSysColor(COLOR_BTNFACE);
    return *slot.back;
}

BOOL CCustomStatusBar::IsPaneBackColorDefault(int pane, int mode) const
{
    const SColourSlot slot = Slot(pane, mode);
    return slot.back == nullptr || *slot.back == *slot.defaultBack;
}

void CCustomStatusBar::ResetPaneBackColor(int pane, int mode)
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.back != nullptr)
        SetPaneBackColor(pane, *slot.defaultBack, mode);
}

COLORREF CCustomStatusBar::GetDefaultTextColor(int pane, int mode) const
{
    const SColourSlot slot = Slot(pane, mode);
    return slot.defaultText != nullptr ? *slot.defaultText : GetSysColor(COLOR_BTNTEXT);
}

COLORREF CCustomStatusBar::GetDefaultBackColor(int pane, int mode) const
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.defaultBack == nullptr)
        return GetSysColor(COLOR_BTNFACE);
    // Only a pane without modes has the marker resolved; for a mode, kSystemColor itself is
    // returned.
    if (slot.mode == nullptr && *slot.defaultBack == kSystemColor)
        return GetSysColor(COLOR_BTNFACE);
    return *slot.defaultBack;
}

void CCustomStatusBar::OnGetPaneColors(int pane, COLORREF& text, COLORREF& back, int mode) const
{
    // Without a slot both references stay untouched, so callers load them with their fallback
    // first, as DrawPaneItem does with the pane's own colours.
    const SColourSlot slot = Slot(pane, mode);
    if (slot.text == nullptr)
        return;
    text = *slot.text;
    back = *slot.back;
}

BOOL CCustomStatusBar::IsAllPaneColorDefault(int pane) const
{
    if (!IsPane(pane))
        return TRUE;
    const SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    // Generic, because panes and modes name their colour fields alike. The pane's own colours are
    // compared even when it has modes and they are not the ones drawn.
    const auto isDefault = [](const auto& c) {
        return c.m_crTextColor == c.m_crDefaultTextColor && c.m_crBackColor == c.m_crDefaultBackColor;
    };
    return isDefault(item) && std::all_of(item.m_modes.begin(), item.m_modes.end(), isDefault);
}

BOOL CCustomStatusBar::IsAllPaneColorDefault() const
{
    for (int pane = 0; pane < GetPaneCount(); ++pane) {
        if (!IsAllPaneColorDefault(pane))
            return FALSE;
    }
    return TRUE;
}

int CCustomStatusBar::GetPaneModeCount(int pane) const
{
    // -1 tells a missing pane from one without modes, which gives 0.
    return IsPane(pane) ? static_cast<int>(m_panes[static_cast<size_t>(pane)].m_modes.size()) : -1;
}

const CCustomStatusBar::SPaneModeItem* CCustomStatusBar::GetPaneModeData(int pane) const
{
    // Points to GetPaneModeCount entries in a row; adding or inserting a mode may move them, so
    // the pointer should not be kept.
    if (!IsPane(pane) || m_panes[static_cast<size_t>(pane)].m_modes.empty())
        return nullptr;
    return m_panes[static_cast<size_t>(pane)].m_modes.data();
}

int CCustomStatusBar::AddPaneModeItem(int pane, const std::wstring& name, COLORREF text, COLORREF back,
                                      COLORREF defaultText, COLORREF defaultBack, int data)
{
    if (!IsPane(pane))
        return -1;
    // The defaults are stored as given, unlike in InsertPaneModeItem. A duplicate name is
    // accepted, although the preference record finds modes by name.
    auto& modes = m_panes[static_cast<size_t>(pane)].m_modes;
    modes.push_back({name, text, back, defaultText, defaultBack, data});
    update();
    return static_cast<int>(modes.size()) - 1;
}

BOOL CCustomStatusBar::InsertPaneModeItem(int pane, int position, const std::wstring& name, COLORREF text,
                                          COLORREF back, COLORREF defaultText, COLORREF defaultBack)
{
    if (!IsPane(pane))
        return FALSE;
    auto& modes = m_panes[static_cast<size_t>(pane)].m_modes;
    // A position outside the list is moved to its nearer end: with three modes, 9 appends at 3 and
    // -1 inserts at 0.
    const int at = std::clamp(position, 0, static_cast<int>(modes.size()));
    // A default left at kSystemColor becomes the mode's own colour, so a mode inserted without
    // defaults counts as unchanged and a reset returns to the colour it began with.
    SPaneModeItem mode{name, text, back, defaultText == kSystemColor ? text : defaultText,
                       defaultBack == kSystemColor ? back : defaultBack, 0};
    modes.insert(modes.begin() + at, std::move(mode));
    update();
    return TRUE;
}

void CCustomStatusBar::SetPaneMode(int pane, int mode)
{
    // For a missing pane the count is -1, so every mode is turned away and the index below is
    // valid.
    if (mode < 0 || mode >= GetPaneModeCount(pane))
        return;
    m_panes[static_cast<size_t>(pane)].m_nCurrentMode = mode;
    update();
}

int CCustomStatusBar::GetPaneMode(int pane) const
{
    return IsPane(pane) ? m_panes[static_cast<size_t>(pane)].m_nCurrentMode : -1;
}

BOOL CCustomStatusBar::SetPaneModeName(int pane, int mode, const std::wstring& name)
{
    if (!IsPane(pane))
        return FALSE;
    SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    // A pane without modes is renamed itself, and mode is ignored. With modes the index must be
    // exact: -1 does not mean the current mode here, as it does for the colours.
    if (item.m_modes.empty()) {
        item.m_strName = name;
        return TRUE;
    }
    if (mode < 0 || mode >= static_cast<int>(item.m_modes.size()))
        return FALSE;
    item.m_modes[static_cast<size_t>(mode)].m_strName = name;
    return TRUE;
}

BOOL CCustomStatusBar::GetPaneModeName(int pane, int mode, std::wstring& name) const
{
    if (!IsPane(pane))
        return FALSE;
    const SPaneItem& item = m_panes[static_cast<size_t>(pane)];
    if (item.m_modes.empty()) {
        name = item.m_strName;
        return TRUE;
    }
    if (mode < 0 || mode >= static_cast<int>(item.m_modes.size()))
        return FALSE;
    name = item.m_modes[static_cast<size_t>(mode)].m_strName;
    return TRUE;
}

std::wstring CCustomStatusBar::GetPaneModeName(int pane, int mode) const
{
    std::wstring name;
    // The result is ignored on purpose: on failure name stays empty, and that is returned.
    GetPaneModeName(pane, mode, name);
    return name;
}

BOOL CCustomStatusBar::SetPaneModeTextColor(int pane, int mode, COLORREF colour)
{
    // The slot is checked only to report a missing pane or mode; setting the colour already in
    // place still returns TRUE.
    const SColourSlot slot = Slot(pane, mode);
    if (slot.text == nullptr)
        return FALSE;
    SetPaneTextColor(pane, colour, mode);
    return TRUE;
}

COLORREF CCustomStatusBar::GetPaneModeTextColor(int pane, int mode) const
{
    // Returns the stored value, marker included. LButtonDown relies on this to see whether a reset
    // changed anything.
    const SColourSlot slot = Slot(pane, mode);
    return slot.text != nullptr ? *slot.text : kSystemColor;
}

BOOL CCustomStatusBar::SetPaneModeBackColor(int pane, int mode, COLORREF colour)
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.back == nullptr)
        return FALSE;
    SetPaneBackColor(pane, colour, mode);
    return TRUE;
}

COLORREF CCustomStatusBar::GetPaneModeBackColor(int pane, int mode) const
{
    const SColourSlot slot = Slot(pane, mode);
    return slot.back != nullptr ? *slot.back : kSystemColor;
}

// ---- picking colours ----

BOOL CCustomStatusBar::PickColor(COLORREF& colour, const CPoint&, CWnd* owner, int customCount, const COLORREF* customColours)
{
    COLORREF custom[kMaxCustomColours] = {};
    // A null list offers no colours whatever customCount says, and the clamp keeps the copy inside
    // custom.
    const int count = customColours != nullptr ? std::clamp(customCount, 0, kMaxCustomColours) : 0;
    std::copy_n(customColours, count, custom);
    // The picker works on a copy, so the caller's colour is unchanged when the user cancels.
    COLORREF chosen = colour;
    if (!GetUserDialogs().PickColor(owner != nullptr ? owner : this, chosen, std::span<COLORREF>(custom, static_cast<size_t>(count))))
        return FALSE;
    colour = chosen;
    return TRUE;
}

BOOL CCustomStatusBar::PickPaneTextColor(int pane, const CPoint& screenPoint, CWnd* owner, int mode)
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.text == nullptr)
        return FALSE;
    // Bit 0 of a mode's m_nData locks its colours. The answer is TRUE although no picker opens and
    // nothing changes; the context menu greys the entries for such modes.
    if (slot.mode != nullptr && (slot.mode->m_nData & 1) != 0)
        return TRUE;
    // kSystemColor is a marker and not a colour to show, so the picker starts from the real system
    // colour instead.
    const COLORREF system = GetSysColor(COLOR_BTNTEXT);
    COLORREF colour = *slot.text == kSystemColor ? system : *slot.text;
    std::vector<COLORREF> custom;
    // Offers the text colours now in use in the panes, hidden ones included. Panes on the system
    // colour add nothing, and duplicates are kept.
    for (int p = 0; p < GetPaneCount(); ++p) {
        const COLORREF c = GetPaneTextColor(p, -1);
        if (c != kSystemColor)
            custom.push_back(c);
    }
    if (!PickColor(colour, screenPoint, owner, static_cast<int>(custom.size()), custom.data()))
        return FALSE;
    // Choosing the system colour stores the marker, so the pane follows a later change of that
    // colour instead of keeping today's value.
    SetPaneTextColor(pane, colour == system ? kSystemColor : colour, mode);
    return TRUE;
}

BOOL CCustomStatusBar::PickPaneBackColor(int pane, const CPoint& screenPoint, CWnd* owner, int mode)
{
    const SColourSlot slot = Slot(pane, mode);
    if (slot.back == nullptr)
        return FALSE;
    if (slot.mode != nullptr && (slot.mode->m_nData & 1) != 0)
        return TRUE;
    const COLORREF system = GetSysColor(COLOR_BTNFACE);
    COLORREF colour = *slot.back == kSystemColor ? system : *slot.back;
    std::vector<COLORREF> custom;
    for (int p = 0; p < GetPaneCount(); ++p) {
        COLORREF text = kSystemColor;
        COLORREF back = kSystemColor;
        // GetPaneBackColor would turn the marker into the button face colour, and panes without a
        // colour of their own could not be told apart; this call leaves it visible.
        OnGetPaneColors(p, text, back, -1);
        if (back != kSystemColor)
            custom.push_back(back);
    }
    if (!PickColor(colour, screenPoint, owner, static_cast<int>(custom.size()), custom.data()))
        return FALSE;
    SetPaneBackColor(pane, colour == system ? kSystemColor : colour, mode);
    return TRUE;
}

// ---- geometry and hit tests ----

CPoint CCustomStatusBar::ToScreen(const QPoint& point) const
{
    const QPoint global = mapToGlobal(point);
    return CPoint(global.x(), global.y());
}

QPoint CCustomStatusBar::ToClient(const CPoint& screenPoint) const
{
    return mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
}

BOOL CCustomStatusBar::GetItemRect(int index, RECT& rect) const
{
    // index counts visible panes, and on failure rect is left as it was. As usual for a RECT,
    // right and bottom lie just outside: with edges 100 and 160, item 1 runs from 101 + kBorderGap
    // up to, but not including, 159.
    if (index < 0 || index >= static_cast<int>(m_rights.size()))
        return FALSE;
    const auto i = static_cast<size_t>(index);
    // Without a visual theme the next pane's left edge moves right by the gap.
    rect.left = i == 0 ? 1 : m_rights[i - 1] + 1 + kBorderGap;
    rect.top = kBorderVert + 1;
    rect.right = m_rights[i] - 1;
    rect.bottom = height() - 1;
    return TRUE;
}

int CCustomStatusBar::HitTestPane(const CPoint& screenPoint) const
{
    const QPoint point = ToClient(screenPoint);
    if (point.y() < 0 || point.y() >= height())
        return -1;
    // Gives a bar index, to be translated with PaneOfBarIndex. The gap belongs to the pane on its
    // right: with edges 100 and 160, x 99 hits item 0, x 100 hits item 1 and x 160 hits nothing.
    for (size_t i = 0; i < m_rights.size(); ++i) {
        const int left = i == 0 ? 0 : m_rights[i - 1];
        if (point.x() >= left && point.x() < m_rights[i])
            return static_cast<int>(i);
    }
    return -1;
}

int CCustomStatusBar::HitTestPaneBorder(const CPoint& screenPoint) const
{
    const QPoint point = ToClient(screenPoint);
    if (point.y() < 0 || point.y() >= height())
        return -1;
    // The zone reaches to both sides of an edge, both ends included; a gap of 2 would give 3
    // pixels each way. Where two zones overlap, the left edge wins.
    const int reach = kBorderGap + kBorderGap / 2;
    for (size_t i = 0; i < m_rights.size(); ++i) {
        if (point.x() >= m_rights[i] - reach && point.x() <= m_rights[i] + reach)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- painting ----

void CCustomStatusBar::paintEvent(QPaintEvent*)
{
    // Everything is drawn into a memory image and copied over in one go, so the cleared background
    // is never seen between the panes.
    NUI::CMemDC memDC;
    if (!memDC.CreateCompatibleDC(nullptr, width(), height(), this))
        return;
    QPainter& dc = *memDC.GetGraphics();
    dc.fillRect(rect(), BarSysColour(COLOR_BTNFACE));
    dc.setFont(font());
    for (int index = 0; index < GetCount(); ++index) {
        RECT r{};
        GetItemRect(index, r);
        // QRect takes its last pixel as the corner while a RECT ends one past it, hence the two
        // subtractions.
        const QRect paneRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        if ((m_bar[static_cast<size_t>(index)].nStyle & SBPS_NOBORDERS) == 0) {
            // The sunken frame the Windows bar draws around a part.
            const QRect frame = paneRect.adjusted(-1, -1, 0, 0);
            dc.setPen(BarSysColour(COLOR_3DSHADOW));
            dc.drawLine(frame.topLeft(), frame.topRight());
            dc.drawLine(frame.topLeft(), frame.bottomLeft());
            dc.setPen(BarSysColour(COLOR_3DHILIGHT));
            dc.drawLine(frame.bottomLeft() + QPoint(0, 1), frame.bottomRight() + QPoint(1, 1));
            dc.drawLine(frame.topRight() + QPoint(1, 0), frame.bottomRight() + QPoint(1, 1));
        }
        // index counts visible panes, so the pane record has to be found by translation.
        const int pane = PaneOfBarIndex(index);
        SDrawPaneItem item;
        item.pDC = &dc;
        item.itemID = index;
        item.rcItem = paneRect;
        item.itemData = pane >= 0 ? &m_panes[static_cast<size_t>(pane)] : nullptr;
        DrawPaneItem(item);
    }
    QPainter screen(this);
    memDC.BitBlt(screen, 0, 0);
}

void CCustomStatusBar::DrawPaneItem(const SDrawPaneItem& item)
{
    const int pane = PaneOfBarIndex(item.itemID);
    if (pane < 0 || item.pDC == nullptr)
        return;
    QPainter& dc = *item.pDC;
    const SPaneItem& p = m_panes[static_cast<size_t>(pane)];
    // The pane's own colours are the fallback when its current mode index has no entry, because
    // OnGetPaneColors then writes nothing.
    COLORREF text = p.m_crTextColor;
    COLORREF back = p.m_crBackColor;
    OnGetPaneColors(pane, text, back, -1);
    if (back != kSystemColor)
        dc.fillRect(item.rcItem, QColorFromColorRef(back));
    else if (p.m_nID == 0)
        dc.fillRect(item.rcItem, BarSysColour(COLOR_BTNFACE));

    const std::wstring shown = TrimTrailingBlanks(p.m_nID == 0 ? m_bar[static_cast<size_t>(item.itemID)].strText : p.m_strText);
    if (shown.empty())
        return;
    const QRect textRect = item.rcItem.adjusted(kBorderGap, 0, -kBorderGap, 0);
    const QString full = QString::fromStdWString(shown);
    const QString elided = dc.fontMetrics().elidedText(full, Qt::ElideRight, textRect.width());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // A disabled pane ignores its own text colour and is drawn in the system's highlight and grey.
    if ((p.m_nStyle & SBPS_DISABLED) != 0) {
        // Embossed: the highlight one pixel lower, the grey text one pixel up and left of it.
        dc.setPen(BarSysColour(COLOR_3DHILIGHT));
        dc.drawText(textRect.translated(0, 1), flags, full);
        dc.setPen(BarSysColour(COLOR_GRAYTEXT));
        dc.drawText(textRect.translated(-1, 0), flags, elided);
        return;
    }
    dc.setPen(text == kSystemColor ? BarSysColour(COLOR_BTNTEXT) : QColorFromColorRef(text));
    dc.drawText(textRect, flags, elided);
}

void CCustomStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // A stretching pane drops to 0 and receives whatever the new width leaves over. If it kept the
    // width from a border drag, a narrower bar would push the panes after it out of sight.
    for (SBarPane& bar : m_bar) {
        if ((bar.nStyle & SBPS_STRETCH) != 0)
            bar.cxWidth = 0;
    }
    RecalcLayout();
    // Carries the 0 back to m_panes, or the next UpdatePaneStyle would bring the old width back.
    GatherPaneStyle();
}

void CCustomStatusBar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Setting each text again measures it in the new font and widens panes that became too narrow;
    // a smaller font shrinks none. During construction the pane list is still empty, so setFont
    // there has no effect here.
    for (int pane = 0; pane < GetPaneCount(); ++pane)
        SetPaneText(pane, m_panes[static_cast<size_t>(pane)].m_strText);
}

// ---- mouse ----

void CCustomStatusBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QStatusBar::mousePressEvent(event);
        return;
    }
    LButtonDown(event->position().toPoint(), event->modifiers());
}

void CCustomStatusBar::LButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    const CPoint screen = ToScreen(point);
    // Borders are tested first because their zones reach into the panes on both sides. Otherwise
    // Alt opens the customize dialog, Ctrl resets the back colour and Ctrl with Shift the text
    // colour; a plain click does nothing.
    if (const int border = HitTestPaneBorder(screen); border >= 0) {
        m_nMouseMode = 1;
        m_nSizingPane = border;
        SetCapture();
        // Starts from the edge and not from the pointer, so the first move brings the edge under
        // the pointer: with the edge at 100, a press at 102 and a move to 103, it goes to 100 + 3.
        m_ptLast = ToScreen(QPoint(m_rights[static_cast<size_t>(border)], point.y()));
        return;
    }
    const int pane = PaneOfBarIndex(HitTestPane(screen));
    if (pane < 0)
        return;
    if ((modifiers & Qt::AltModifier) != 0) {
        Customize(screen);
        return;
    }
    if ((modifiers & Qt::ControlModifier) == 0)
        return;
    const bool text = (modifiers & Qt::ShiftModifier) != 0;
    const COLORREF before = text ? GetPaneModeTextColor(pane, -1) : GetPaneModeBackColor(pane, -1);
    // This sets the system colour, not the pane's default colour that ResetPaneTextColor and
    // ResetPaneBackColor return to.
    if (text)
        SetPaneTextColor(pane, kSystemColor, -1);
    else
        SetPaneBackColor(pane, kSystemColor, -1);
    // The parent hears of it only if the stored value changed, so a click on a pane already on the
    // system colour sends nothing.
    if (before != (text ? GetPaneModeTextColor(pane, -1) : GetPaneModeBackColor(pane, -1)))
        OnPaneStructChanged();
}

void CCustomStatusBar::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint screen = ToScreen(event->position().toPoint());
    // While a border is dragged the cursor is left alone, so it stays the resize cursor even when
    // the pointer runs ahead of the edge.
    if (!OnMouseMove_SizePane(screen) && !OnMouseMove_DragPane(screen)) {
        if (HitTestPaneBorder(screen) >= 0)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
    QStatusBar::mouseMoveEvent(event);
}

void CCustomStatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint screen = ToScreen(event->position().toPoint());
    // Only the left button starts sizing, so only its release may end it.
    if (event->button() == Qt::LeftButton && !OnLButtonUp_SizePane(screen))
        OnLButtonUp_DragPane(screen);
    QStatusBar::mouseReleaseEvent(event);
}

BOOL CCustomStatusBar::OnMouseMove_SizePane(const CPoint& screenPoint)
{
    // The upper check covers panes hidden or replaced since the press, when the remembered border
    // may no longer exist.
    if (m_nMouseMode != 1 || m_nSizingPane < 0 || m_nSizingPane >= static_cast<int>(m_rights.size()))
        return FALSE;
    const auto i = static_cast<size_t>(m_nSizingPane);
    const int margin = kBorderGap + kPaneEdges;
    // The edge must keep a margin from both neighbours. With edges at 100, 200 and 300 and a
    // margin of 8, the middle one may move between 108 and 292; the last edge is held by the size
    // grip instead.
    const int upper = (i + 1 < m_rights.size() ? m_rights[i + 1] : width() - kBorderHorz - SizeGripWidth()) - margin;
    const int lower = (i == 0 ? kMessagePaneMinimum : m_rights[i - 1]) + margin;
    const int moved = m_rights[i] + (screenPoint.x - m_ptLast.x);
    m_ptLast = screenPoint;
    // In a crowded bar the lower limit can exceed the upper; this order then lets the lower one
    // win, a case std::clamp does not allow.
    m_rights[i] = std::max(lower, std::min(moved, upper));
    // Moving one edge widens the pane on its left and narrows the one on its right, so the widths
    // are derived again from the edges and stored in both lists. A stretching pane thereby gets
    // its width on screen as its stored width.
    for (size_t k = 0; k < m_rights.size(); ++k) {
        const int paneWidth = m_rights[k] - (k == 0 ? 0 : m_rights[k - 1] + kBorderGap) - kPaneEdges;
        m_bar[k].cxWidth = paneWidth;
        if (const int pane = PaneOfBarIndex(static_cast<int>(k)); pane >= 0)
            m_panes[static_cast<size_t>(pane)].m_nWidth = paneWidth;
    }
    update();
    // Sent on every move of the drag, not just at its end, so handlers should be quick.
    OnPaneStructChanged();
    return TRUE;
}

BOOL CCustomStatusBar::OnLButtonUp_SizePane(const CPoint&)
{
    // FALSE means no sizing was under way, and the release is passed on to the next handler.
    if (m_nMouseMode != 1)
        return FALSE;
    m_nMouseMode = 0;
    m_nSizingPane = -1;
    ReleaseCapture();
    return TRUE;
}

BOOL CCustomStatusBar::OnMouseMove_DragPane(const CPoint&)
{
    return FALSE;
}

BOOL CCustomStatusBar::OnLButtonUp_DragPane(const CPoint&)
{
    return FALSE;
}

// ---- context menu, tips, idle update ----

void CCustomStatusBar::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(CPoint(event->globalPos().x(), event->globalPos().y()));
}

void CCustomStatusBar::OnContextMenu(const CPoint& screenPoint)
{
    // A click beside the panes gives -1; the menu then has only the entries that concern the bar
    // as a whole.
    const int pane = PaneOfBarIndex(HitTestPane(screenPoint));
    CMenu menu;
    menu.CreatePopupMenu();
    if (pane >= 0) {
        const SColourSlot slot = Slot(pane, -1);
        const bool locked = slot.mode != nullptr && (slot.mode->m_nData & 1) != 0;
        const UINT colourFlags = MF_STRING | (locked ? MF_GRAYED : 0);
        menu.AppendMenu(colourFlags, kMenuTextColor, L"Set Text Color ...");
        menu.AppendMenu(colourFlags, kMenuBackColor, L"Set Back Color ...");
        const SPaneItem& item = m_panes[static_cast<size_t>(pane)];
        std::wstring hide = L"Hide Pane";
        // Panes of id 0 share the name "Separator" by default, so the name is left out for them.
        if (item.m_nID != 0)
            hide += platform::Format(L" '%s'", item.m_strName.c_str());
        menu.AppendMenu(MF_STRING | (item.m_bSelectable ? 0 : MF_GRAYED), kMenuHidePane, hide.c_str());
    }
    CMenu show;
    show.CreatePopupMenu();
    for (const SPaneItem& item : m_panes) {
        // The pane's id is carried in the command itself, as kShowPane plus id, and taken out
        // again below.
        if (!item.m_bVisible)
            show.AppendMenu(MF_STRING, kShowPane + item.m_nID, item.m_strName.c_str());
    }
    // With no pane hidden the submenu would be empty, so it is left out.
    if (show.GetMenuItemCount() > 0)
        menu.AppendMenu(MF_POPUP, show, L"Show");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kMenuCustomize, L"Customize ...");

    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, so the
    // choice is handled right here.
    const UINT command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenPoint);
    if (command == 0)
        return;   // closed without a choice
    bool changed = false;
    if (command == kMenuCustomize) {
        Customize(screenPoint);
    } else if (command >= kShowPane) {
        // Every command from kShowPane up is taken as a pane to show, so the menu ids tested after
        // this must lie below it. An id without a pane gives index -1, which SetPaneVisible
        // refuses.
        changed = SetPaneVisible(CommandToIndex(command - kShowPane), TRUE, TRUE) != 0;
    } else if (pane >= 0 && command == kMenuTextColor) {
        changed = PickPaneTextColor(pane, screenPoint, this, -1) != 0;
    } else if (pane >= 0 && command == kMenuBackColor) {
        changed = PickPaneBackColor(pane, screenPoint, this, -1) != 0;
    } else if (pane >= 0 && command == kMenuHidePane) {
        changed = SetPaneVisible(pane, FALSE, TRUE) != 0;
    }
    // One notice covers whichever choice changed something; a cancelled picker or a refused hide
    // sends none.
    if (changed)
        OnPaneStructChanged();
}

void CCustomStatusBar::Customize(const CPoint& screenPoint)
{
    CStatusBarCustomizeDlg dialog(this, screenPoint);
    dialog.DoModal();
}

intptr_t CCustomStatusBar::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    // point is in client coordinates, but HitTestPane expects screen coordinates and converts them
    // back itself.
    const int index = HitTestPane(ToScreen(QPoint(point.x, point.y)));
    if (index < 0)
        return -1;
    const SBarPane& bar = m_bar[static_cast<size_t>(index)];
    if (info != nullptr) {
        GetItemRect(index, info->rect);
        info->uId = bar.nID;
        info->pWnd = const_cast<CCustomStatusBar*>(this);
        // A pane without a tip of its own shows its full text, which helps when the text was
        // elided in the bar.
        info->text = bar.strTipText.empty() ? bar.strText : bar.strTipText;
    }
    // The message pane's id is 0 and still a hit; only a negative result means that no pane was
    // there.
    return static_cast<intptr_t>(bar.nID);
}

bool CCustomStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        TOOLINFO info;
        if (AreToolTipsEnabled() && OnToolHitTest(CPoint(help->pos().x(), help->pos().y()), &info) >= 0 && !info.text.empty()) {
            // Qt hides the tip once the pointer leaves this area, so moving to the next pane does
            // not keep the old text.
            const QRect area(QPoint(info.rect.left, info.rect.top), QPoint(info.rect.right - 1, info.rect.bottom - 1));
            QToolTip::showText(help->globalPos(), QString::fromStdWString(info.text), this, area);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QStatusBar::event(event);
}

void CCustomStatusBar::OnUpdateCmdUI(const std::function<void(CCStatusCmdUI&)>& route)
{
    // Only visible panes are updated. The bar's own handler goes first, and route is asked only
    // when that one declines and a route was given.
    for (int index = 0; index < GetCount(); ++index) {
        CCStatusCmdUI ui(*this, m_bar[static_cast<size_t>(index)].nID, index);
        if (!OnStatusCmdUI(ui) && route)
            route(ui);
    }
}
