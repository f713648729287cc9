#pragma once
// An input state whose keys, clock, mouse, wheel setting and cursor the test sets. Install it with
// SetInputState and take it out again in the test's tear-down.

#include <vector>

#include "zam/InputState.h"

class CFakeInputState : public IInputState {
public:
    int IsKeyDown(unsigned virtualKey) const override
    {
        for (unsigned key : m_down) {
            if (key == virtualKey)
                return 1;
        }
        return 0;
    }
    int32_t GetTime() const override { return m_nTime; }
    void GetCursorPos(POINT& point) const override { point = m_cursorPos; }
    int GetWheelScrollLines() const override { return m_nWheelScrollLines; }
    void SetCursor(unsigned shape) override
    {
        m_nCursor = shape;
        m_cursorsSet.push_back(shape);
    }
    unsigned GetCursor() const override { return m_nCursor; }

    std::vector<unsigned> m_down;   // virtual-key codes held down
    int32_t m_nTime = 1234567;
    POINT m_cursorPos{};
    int m_nWheelScrollLines = 3;
    unsigned m_nCursor = IDC_ARROW;
    std::vector<unsigned> m_cursorsSet;   // every shape asked for, in order
};

// Installs a fake input state for the lifetime of a test.
class CScopedFakeInputState {
public:
    CScopedFakeInputState() { SetInputState(&m_state); }
    ~CScopedFakeInputState() { SetInputState(nullptr); }
    CScopedFakeInputState(const CScopedFakeInputState&) = delete;
    CScopedFakeInputState& operator=(const CScopedFakeInputState&) = delete;

    CFakeInputState* operator->() { return &m_state; }
    CFakeInputState& Get() { return m_state; }

private:
    CFakeInputState m_state;
};
