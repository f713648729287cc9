#pragma once
// The press-and-hold button of the instrument pages: a short press is a click, a press kept past
// the hold time is a hold that lasts until the release. Listeners hear each state change.
// User-interface thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QPushButton>

#include "app/HandlerList.h"
#include "zam/TWin.h"

class QTimer;

namespace App {

// What a listener of a hold button hears: the new state and the one before (-1 when it does
// not matter).
struct HoldButtonEventArgs {
    int nState = 2;
    int nPreviousState = -1;
    bool operator==(const HoldButtonEventArgs&) const = default;
};

// The single-shot timer that decides between click and hold; tests put in their own.
class IHoldTimer {
public:
    virtual ~IHoldTimer() = default;
    // Calls onTimeout once after interval unless stopped first.
    virtual void Start(std::chrono::milliseconds interval, std::function<void()> onTimeout) = 0;
    virtual void Stop() = 0;
};

class HoldButton : public QPushButton, public CTWin {
public:
    static constexpr int kClick = 0;
    static constexpr int kHeld = 1;
    static constexpr int kIdle = 2;
    static constexpr std::chrono::milliseconds kHoldTime{250};

    // Without a timer the button makes its own on a QTimer.
    explicit HoldButton(QWidget* pParent = nullptr, std::unique_ptr<IHoldTimer> pTimer = nullptr);
    ~HoldButton() override;
    HoldButton(const HoldButton&) = delete;
    HoldButton& operator=(const HoldButton&) = delete;

    using HoldHandler = std::function<void(HoldButton&, const HoldButtonEventArgs&)>;
    // A key for RemoveHoldHandler.
    int AddHoldHandler(HoldHandler handler) { return m_handlers.Add(std::move(handler)); }
    void RemoveHoldHandler(int nKey) { m_handlers.Remove(nKey); }
    int GetState() const { return m_nState; }

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    static bool IsPressKey(const QKeyEvent& event);
    void BeginPress();
    void EndPress();
    void OnHoldTimer();
    void Raise(int nState, int nPrevious);

    std::unique_ptr<IHoldTimer> m_pTimer;
    bool m_bPressed = false;   // a press is going on, by mouse or key
    int m_nState = kIdle;
    CHandlerList<HoldButton&, const HoldButtonEventArgs&> m_handlers;
};

}  // namespace App
