#pragma once
// The base of every window of the system: the diagram window, the display library's windows and
// the application's derive from it and reach one another through the CWnd services, which it
// implements over a Qt widget. Without a widget every answer is neutral.

#include <memory>

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include "zam/ScrollBarModel.h"
#include "zam/Wnd.h"

class QMenu;

// A Qt menu with menu's items: the command id in each action's data, grey items disabled,
// checked items checked, separators and sub-menus.
std::unique_ptr<QMenu> BuildQMenu(const CMenu& menu, QWidget* parent = nullptr);

// The MK_ key and button state of a mouse message with these buttons and modifiers.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

class CTWin : public CWnd {
public:
    // A null client is the widget itself.
    explicit CTWin(QWidget* widget = nullptr, QWidget* client = nullptr);
    ~CTWin() override;

    // The Qt shape of a cursor the system asks for by its Windows number; the arrow for others.
    // Qt::BitmapCursor for a cursor drawn from an image of ours ("Images" beside the program).
    static Qt::CursorShape QtCursorShape(unsigned shape);
    // The cursor itself: the image of a bitmap cursor with its hot spot, or the cross while the
    // image is missing.
    static QCursor QtCursor(unsigned shape);
    // Shows on the client widget the shape asked for last (GetInputState().GetCursor()).
    void ApplyCursor();

    QWidget* GetWidget() const { return m_widget.data(); }
    QWidget* GetClientWidget() const { return m_client.data(); }
    // The CTWin whose widget is widget or one of its parents; null when none.
    static CTWin* FromWidget(const QWidget* widget);

    BOOL IsWindow() const override;
    void ClientToScreen(POINT& point) const override;
    void ScreenToClient(POINT& point) const override;
    void GetClientRect(RECT& rect) const override;
    void GetWindowRect(RECT& rect) const override;
    void InvalidateRect(const RECT* rect, BOOL erase) override;
    void UpdateWindow() override;
    void SetFocus() override;
    BOOL HasFocus() const override;
    void SetCapture() override;
    void ReleaseCapture() override;
    BOOL HasCapture() const override;
    CWnd* WindowFromPoint(const POINT& screenPoint) const override;
    UINT TrackPopupMenu(const CMenu& menu, UINT flags, const POINT& screenPoint) override;
    void SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw) override;
    BOOL GetScrollInfo(int bar, SCROLLINFO& info) const override;
    int GetScrollPos(int bar) const override;
    int GetScrollLimit(int bar) const override;
    BOOL IsScrollBarShown(int bar) const override;
    void EnableToolTips(BOOL enable) override;
    BOOL AreToolTipsEnabled() const { return m_bToolTips ? TRUE : FALSE; }

protected:
    // For windows whose widget exists only after the base: registers widget.
    void AttachWidget(QWidget* widget, QWidget* client);

private:
    // Shows the model of bar on the Qt bar of a scroll area.
    void ApplyScrollBar(int bar);
    const CScrollBarModel& Bar(int bar) const { return m_bars[bar == SB_VERT ? 1 : 0]; }
    CScrollBarModel& Bar(int bar) { return m_bars[bar == SB_VERT ? 1 : 0]; }

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_client;
    CScrollBarModel m_bars[2];
    bool m_bToolTips = false;
};
