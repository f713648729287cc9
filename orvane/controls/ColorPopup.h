#pragma once
// The pop-up grid a colour button opens: 40 named colours, "Automatic" above and "More Colors..."
// below. It holds the mouse while it is open, walks its cells with the arrow keys and the pointer,
// and tells its owner button what happens with private messages carrying only the colour: 2025
// while the highlight moves, then 2028 with the choice or 2029 with the initial colour, after
// which it destroys itself.

#include <array>
#include <cstdint>
#include <string>

#include <QPointer>
#include <QWidget>

#include "orvane/controls/ColorPopupGrid.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

// The colour notifications, numbers kept: to a button's parent (the colour, the button's control
// id) and from the pop-up to its button (the colour).
inline constexpr UINT CPN_SELCHANGE = 2025;      // the highlight moved
inline constexpr UINT CPN_DROPDOWN = 2026;       // the pop-up opened
inline constexpr UINT CPN_CLOSEUP = 2027;        // the pop-up closed
inline constexpr UINT CPN_SELENDOK = 2028;       // ended with a choice
inline constexpr UINT CPN_SELENDCANCEL = 2029;   // cancelled

class CColorPopUp : public QWidget, public CTWin {
public:
    // Opens at screenPoint (its top-left corner) as a pop-up of owner's parent, moved left of or
    // above owner where it would leave the screen, and takes the mouse.
    CColorPopUp(QPoint screenPoint, COLORREF color, QWidget* owner, std::wstring defaultText, std::wstring customText,
                COLORREF defaultColor);
    ~CColorPopUp() override;

    const CColorPopUpGrid& GetGrid() const { return m_grid; }
    // The tool tip of the colour cell under point: the cell's number, or -1 off the colour cells.
    intptr_t OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    bool IsColorDialogOpen() const { return m_bColorDialogOpen; }
    bool IsEnded() const { return m_bEnded; }

    // Where a pop-up of size opened at point goes on screen: moved left until it fits, and above
    // the owner (ownerHeight tall, just above point) when it would run off the bottom.
    static QPoint PlaceOnScreen(QPoint point, QSize size, int ownerHeight, const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lights cell and shows the owner its colour meanwhile.
    void ChangeSelection(int cell);
    // Ends with the highlighted cell (the colour dialog for the custom cell) or cancels.
    void EndSelection(bool choose);
    void Finish(UINT message, COLORREF color);
    void DrawCell(QPainter& painter, int cell) const;

    CColorPopUpGrid m_grid;
    QPointer<QWidget> m_owner;                 // the button told of the outcome
    bool m_bColorDialogOpen = false;
    bool m_bEnded = false;
};
