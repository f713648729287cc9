#pragma once
// Where events read the keyboard, the mouse, the cursor and the clock. The system's state by
// default; tests and hosts install their own so events and dispatch work without a window.

#include <cstdint>

#include "platform/WinTypes.h"

// Cursor shapes that the framework asks for, with their Windows numbers.
inline constexpr unsigned IDC_ARROW = 32512;
inline constexpr unsigned IDC_CROSS = 32515;
inline constexpr unsigned IDC_UPARROW = 32516;
inline constexpr unsigned IDC_SIZENWSE = 32642;
inline constexpr unsigned IDC_SIZENESW = 32643;
inline constexpr unsigned IDC_SIZEWE = 32644;
inline constexpr unsigned IDC_SIZENS = 32645;
inline constexpr unsigned IDC_SIZEALL = 32646;
inline constexpr unsigned IDC_NO = 32648;
// The chart tools' own cursors, by their resource numbers: zooming, the hand that can pan and the
// hand that pans (while the mouse is held).
inline constexpr unsigned IDC_ZOOM_TOOL = 0x1AB3;
inline constexpr unsigned IDC_PAN_TOOL = 0x21E3;
inline constexpr unsigned IDC_PANNING_TOOL = 0x1F5B;
// The scan area's sizing cursors, by their resource numbers: the two diagonals, up-down,
// left-right and the four-way move.
inline constexpr unsigned IDC_REGION_SIZE_NWSE = 0x7908;
inline constexpr unsigned IDC_REGION_SIZE_NESW = 0x7907;
inline constexpr unsigned IDC_REGION_SIZE_NS = 0x7909;
inline constexpr unsigned IDC_REGION_SIZE_WE = 0x790A;
inline constexpr unsigned IDC_REGION_MOVE = 0x790B;

// The Windows virtual-key codes of the modifier and lock keys, which events and hosts exchange.
inline constexpr unsigned VK_SHIFT = 0x10;
inline constexpr unsigned VK_CONTROL = 0x11;
inline constexpr unsigned VK_MENU = 0x12;
inline constexpr unsigned VK_CAPITAL = 0x14;
inline constexpr unsigned VK_LWIN = 0x5B;
inline constexpr unsigned VK_RWIN = 0x5C;
inline constexpr unsigned VK_NUMLOCK = 0x90;
inline constexpr unsigned VK_SCROLL = 0x91;

class IInputState {
public:
    virtual ~IInputState() = default;
    // 1 when the key with this Windows virtual-key code is down now.
    virtual int IsKeyDown(unsigned virtualKey) const = 0;
    // Seconds since 1970 (UTC).
    virtual int32_t GetTime() const = 0;
    // The mouse position on the screen.
    virtual void GetCursorPos(POINT& point) const = 0;
    // Lines scrolled per wheel notch; -1 scrolls a page at a time.
    virtual int GetWheelScrollLines() const = 0;
    // The cursor was process state on Windows: objects and tools ask for a shape here and the
    // window under the mouse applies the last one asked for to itself.
    virtual void SetCursor(unsigned shape) = 0;
    virtual unsigned GetCursor() const = 0;
};

// The state in use: the one installed, else the system's.
IInputState& GetInputState();
// Installs state (not owned; it must outlive its use); null goes back to the system's.
void SetInputState(IInputState* state);
