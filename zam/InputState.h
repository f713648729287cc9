#pragma once
// Where events read the keyboard and the clock. The system's state by default; tests and hosts
// install their own so events and dispatch work without a window.

#include <cstdint>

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
