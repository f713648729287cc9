/*
 * Supplies keyboard, clock, mouse and cursor state through one replaceable object. GetInputState
 * returns the installed state if there is one, otherwise a Qt-backed default built on first use.
 * That default also answers without an application object, with fixed values for keys, mouse and
 * wheel.
 */
#include "zam/InputState.h"

#include <atomic>
#include <chrono>

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

// Qt knows the modifier keys only, and only while an application object exists.
class CSystemInputState : public IInputState {
public:
    int IsKeyDown(unsigned virtualKey) const override
    {
        if (!QGuiApplication::instance())
            return 0;
        // Asks the window system for the keys held now; keyboardModifiers() would give the state
        // as of the last event Qt handled.
        const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
        switch (virtualKey) {
        case VK_SHIFT: return modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0;
        case VK_CONTROL: return modifiers.testFlag(Qt::ControlModifier) ? 1 : 0;
        case VK_MENU: return modifiers.testFlag(Qt::AltModifier) ? 1 : 0;
        // Qt has one Meta flag for both Windows keys, so left and right give the same answer.
        case VK_LWIN:
        case VK_RWIN: return modifiers.testFlag(Qt::MetaModifier) ? 1 : 0;
        default: return 0;
        }
    }

    int32_t GetTime() const override
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return static_cast<int32_t>(seconds.count());
    }

    void GetCursorPos(POINT& point) const override
    {
        // Cleared first, so that without an application the caller reads (0, 0) and not its old
        // values.
        point = POINT{};
        if (!QGuiApplication::instance())
            return;
        const QPoint pos = QCursor::pos();
        point.x = pos.x();
        point.y = pos.y();
    }

    int GetWheelScrollLines() const override
    {
        // Without an application Qt knows no setting; three lines is the Windows default.
        if (!QGuiApplication::instance())
            return 3;
        return QGuiApplication::styleHints()->wheelScrollLines();
    }

    // Only remembers the shape; no Qt cursor changes here.
    void SetCursor(unsigned shape) override { m_nCursor.store(shape); }
    unsigned GetCursor() const override { return m_nCursor.load(); }

private:
    std::atomic<unsigned> m_nCursor{IDC_ARROW};
};

std::atomic<IInputState*> g_pInstalled{nullptr};

}  // namespace

IInputState& GetInputState()
{
    // Loaded once, so the null test and the dereference use the same pointer even if another
    // thread installs a state in between.
    IInputState* installed = g_pInstalled.load();
    if (installed)
        return *installed;
    static CSystemInputState systemState;
    return systemState;
}

void SetInputState(IInputState* state)
{
    g_pInstalled.store(state);
}
