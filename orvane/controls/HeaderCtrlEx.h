#pragma once
// The fixed header of the report list: columns that cannot be resized or dragged (and show no
// resize cursor), each drawn by the header in its column's colour, and optionally with a check box
// that a click on the column toggles; the list hears of it as WM_USER+0x234 with the column.
// User-interface thread only.

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CHeaderCtrlEx : public QWidget, public CTWin {
public:
    static constexpr UINT WM_HEADER_CHECK = 0x0400 + 0x234;   // WM_USER + 0x234, wParam the column
    // Where a column's check box sits.
    static constexpr UINT HCB_LEFT = 0x0001;
    static constexpr UINT HCB_RIGHT = 0x0002;
    static constexpr UINT HCB_CENTER = 0x0004;

    struct SColumn {
        std::wstring text;
        int nWidth = 80;
        COLORREF crBack = static_cast<COLORREF>(-1);   // -1: the button face
        bool bCheckBox = false;
        UINT nCheckFlags = HCB_LEFT;
        bool bChecked = false;
    };

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

    // Inserts a column before index (at the end when index is outside); the index it got.
    int InsertItem(int index, const SColumn& column);
    int GetItemCount() const { return static_cast<int>(m_columns.size()); }
    const SColumn* GetItem(int index) const;
    void SetItemWidth(int index, int width);
    void SetCheckBox(int index, bool on, UINT flags);
    void SetCheck(int index, bool checked);
    bool GetCheck(int index) const;
    // The window that hears of check-box clicks; the parent when none is set.
    void SetNotifyWnd(QWidget* target) { m_pNotify = target; }

    // The column's rectangle and its check box's, in the header's pixels (empty when there is none).
    QRect GetItemRect(int index) const;
    QRect GetCheckRect(int index) const;
    // The column at x; -1 for none.
    int HitTest(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<SColumn> m_columns;
    QPointer<QWidget> m_pNotify;
};
