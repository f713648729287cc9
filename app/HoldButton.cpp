/*
 * Turns mouse and key input into click, held and idle events. Both inputs meet in BeginPress and
 * EndPress, which share m_bPressed and m_nState. BeginPress starts the hold timer; whichever comes
 * first, its timeout or the release, decides between held and click. Losing the focus cancels the
 * press.
 */
#include "app/HoldButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace App {

namespace {

class QtHoldTimer final : public IHoldTimer {
public:
    QtHoldTimer() { m_timer.setSingleShot(true); }

    void Start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override
    {
        // Drops the connection of the last Start; otherwise one timeout would run the callbacks of
        // earlier presses too.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
        m_timer.start(interval);
    }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

}  // namespace

HoldButton::HoldButton(QWidget* pParent, std::unique_ptr<IHoldTimer> pTimer)
    : QPushButton(pParent), CTWin(this), m_pTimer(pTimer ? std::move(pTimer) : std::make_unique<QtHoldTimer>())
{
}

HoldButton::~HoldButton()
{
    m_pTimer->Stop();
}

void HoldButton::mousePressEvent(QMouseEvent* pEvent)
{
    QPushButton::mousePressEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton) {
        // Qt keeps the mouse with the pressed widget until the release.
        BeginPress();
    }
}

void HoldButton::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QPushButton::mouseReleaseEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton)
        EndPress();
}

void HoldButton::keyPressEvent(QKeyEvent* pEvent)
{
    QPushButton::keyPressEvent(pEvent);
    if (IsPressKey(*pEvent) && !pEvent->isAutoRepeat())
        BeginPress();
}

void HoldButton::keyReleaseEvent(QKeyEvent* pEvent)
{
    QPushButton::keyReleaseEvent(pEvent);
    if (IsPressKey(*pEvent) && !pEvent->isAutoRepeat())
        EndPress();
}

void HoldButton::focusOutEvent(QFocusEvent* pEvent)
{
    QPushButton::focusOutEvent(pEvent);
    // Stopped first, so the cancelled press cannot turn into a hold. Listeners get this idle even
    // when no press was going on.
    m_pTimer->Stop();
    // Whatever the press was doing ends here: a motor that moves while held must stop.
    m_bPressed = false;
    m_nState = kIdle;
    Raise(kIdle, -1);
}

bool HoldButton::IsPressKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

void HoldButton::BeginPress()
{
    // Space pressed during a mouse press does not restart the timer; the first release of either
    // then ends the press.
    if (m_bPressed)
        return;
    m_bPressed = true;
    m_nState = kIdle;
    m_pTimer->Start(kHoldTime, [this] { OnHoldTimer(); });
}

void HoldButton::EndPress()
{
    if (!m_bPressed)
        return;
    m_bPressed = false;
    m_pTimer->Stop();
    // Released after 100 ms, listeners hear kClick, then kIdle with previous kClick; after 400 ms,
    // kHeld came at 250 ms and only kIdle with previous kHeld follows.
    if (m_nState != kHeld) {
        m_nState = kClick;
        Raise(kClick, -1);
    }
    const int nPrevious = m_nState;
    m_nState = kIdle;
    Raise(kIdle, nPrevious);
}

void HoldButton::OnHoldTimer()
{
    if (!m_bPressed)
        return;
    m_nState = kHeld;
    Raise(kHeld, -1);
}

void HoldButton::Raise(int nState, int nPrevious)
{
    const HoldButtonEventArgs args{nState, nPrevious};
    // A listener may remove itself or others while it is told.
    m_handlers.Raise(*this, args);
}

}  // namespace App
