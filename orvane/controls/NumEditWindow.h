#pragma once
// The Qt windows under the numeric edit controls: a line edit that hands its focus changes, keys
// and characters to the control behind it as the Windows messages they were, and the up/down
// button pair of a spin control. The controls hold every rule; these only feed them.
// User-interface thread only.

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/PrivateMessage.h"

class QToolButton;

// Spin control styles and the notification of a spin step.
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

// What UDN_DELTAPOS carries: the position and the step asked for (-1 the upper button).
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

// A key-down the parent hears of before the control handles it.
inline constexpr UINT NM_KEYDOWN = static_cast<UINT>(-15);
struct NMKEY {
    NMHDR hdr;
    UINT nVKey = 0;    // the Windows virtual-key code
    UINT uFlags = 0;   // the key message's flags (repeat count 1, bit 30 for a repeat)
};

// Edit notifications and keys the controls name.
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;

// The control behind an edit window: the messages a Windows edit control received.
class IEditWindowSink {
public:
    virtual ~IEditWindowSink() = default;

    // WM_KEYDOWN and WM_KEYUP as the dialog's message loop saw them; true when consumed.
    virtual bool OnKeyDownMessage(UINT /*key*/, LPARAM /*flags*/) { return false; }
    virtual bool OnKeyUpMessage(UINT /*key*/, LPARAM /*flags*/) { return false; }
    // WM_CHAR: true swallows the character.
    virtual bool OnCharMessage(wchar_t /*character*/) { return false; }
    // Reflected EN_SETFOCUS and EN_KILLFOCUS.
    virtual void OnSetFocusReflect() {}
    virtual void OnKillFocusReflect() {}
    // UDN_DELTAPOS of the spin control inside the edit.
    virtual void OnSpinDelta(int /*delta*/) {}
    // WM_DESTROY: the window is going.
    virtual void OnDestroyMessage() {}
};

// An up/down pair: the upper button is a position delta of -1, the lower one of +1.
class CSpinButtonWindow : public QWidget {
public:
    explicit CSpinButtonWindow(QWidget* parent);

    std::function<void(int delta)> onDelta;

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

class CEditWindow : public QLineEdit {
public:
    CEditWindow(IEditWindowSink& sink, QWidget* parent);
    ~CEditWindow() override;

    // The control lets go of its window; nothing is told to it afterwards.
    void DetachSink() { m_sink = nullptr; }

    // A spin pair in the right width pixels (an existing one is replaced); the text margin
    // leaves room for it.
    CSpinButtonWindow* CreateSpin(int width);
    void DestroySpin();
    CSpinButtonWindow* Spin() const { return m_spin.data(); }

    // Moves the focus to the parent widget, so that the focus-out commit runs now.
    void FocusParent();
    // Every key event stays with the edit, none goes on to the dialog (Enter, Escape).
    void SetKeepsKeys(bool keep) { m_bKeepsKeys = keep; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceSpin();

    IEditWindowSink* m_sink;
    QPointer<CSpinButtonWindow> m_spin;
    int m_nSpinWidth = 0;
    bool m_bKeepsKeys = false;
};

// The flags of a key message for a Qt key event: repeat count 1, bit 30 when it repeats.
LPARAM KeyMessageFlags(bool autoRepeat);
