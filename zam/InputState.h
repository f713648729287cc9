#pragma once
// Where events read the keyboard and the clock. The system's state by default; tests and hosts
// install their own so events and dispatch work without a window.

#include <cstdint>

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
};

// The state in use: the one installed, else the system's.
IInputState& GetInputState();
// Installs state (not owned; it must outlive its use); null goes back to the system's.
void SetInputState(IInputState* state);
