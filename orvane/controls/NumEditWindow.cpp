/*
 * Offers each key press and focus change to a sink and leaves to QLineEdit what the sink does not
 * take. A press goes to the sink first as a virtual key, then as a character, and reaches the line
 * edit only if both are refused. Focus events run the other way round: QLineEdit first, then the
 * sink. Once m_sink is null the window behaves as an ordinary line edit.
 */
#include "orvane/controls/NumEditWindow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QToolButton>

#include "zam/TDWindow.h"

LPARAM KeyMessageFlags(bool autoRepeat)
{
    // A first press gives 1, a repeat 0x40000001.
    return 1 | (autoRepeat ? LPARAM{1} << 30 : 0);
}

CSpinButtonWindow::CSpinButtonWindow(QWidget* parent) : QWidget(parent)
{
    const auto makeButton = [this](Qt::ArrowType arrow, int delta) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // The edit keeps the focus while a button is clicked, so a step brings on no focus-out
        // commit.
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, this, [this, delta] {
            if (onDelta)
                onDelta(delta);
        });
        return button;
    };
    m_up = makeButton(Qt::UpArrow, -1);
    m_down = makeButton(Qt::DownArrow, +1);
}

void CSpinButtonWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    m_down->setGeometry(0, upper, width(), height() - upper);
}

CEditWindow::CEditWindow(IEditWindowSink& sink, QWidget* parent) : QLineEdit(parent), m_sink(&sink)
{
}

CEditWindow::~CEditWindow()
{
    // The pointer is cleared before the call, so events raised while the sink handles it no longer
    // reach the sink.
    if (IEditWindowSink* sink = m_sink) {
        m_sink = nullptr;
        sink->OnDestroyMessage();
    }
}

CSpinButtonWindow* CEditWindow::CreateSpin(int width)
{
    DestroySpin();
    m_nSpinWidth = width;
    m_spin = new CSpinButtonWindow(this);
    m_spin->onDelta = [this](int delta) {
        if (m_sink != nullptr)
            m_sink->OnSpinDelta(delta);
    };
    setTextMargins(0, 0, width, 0);
    PlaceSpin();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_spin->show();
    return m_spin;
}

void CEditWindow::DestroySpin()
{
    // The delete also clears the QPointer, so PlaceSpin then does nothing.
    delete m_spin.data();
    m_nSpinWidth = 0;
    setTextMargins(0, 0, 0, 0);
}

void CEditWindow::FocusParent()
{
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

void CEditWindow::PlaceSpin()
{
    if (m_spin)
        m_spin->setGeometry(width() - m_nSpinWidth, 0, m_nSpinWidth, height());
}

void CEditWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_sink == nullptr) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const UINT key = VirtualKeyFromQtKey(event->key());
    if (key != 0 && m_sink->OnKeyDownMessage(key, KeyMessageFlags(event->isAutoRepeat()))) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // The key handler may have detached the sink, hence the second test for null.
    if (m_sink != nullptr && text.size() == 1 && m_sink->OnCharMessage(static_cast<wchar_t>(text.at(0).unicode()))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (m_bKeepsKeys)
        event->accept();
}

void CEditWindow::keyReleaseEvent(QKeyEvent* event)
{
    const UINT key = VirtualKeyFromQtKey(event->key());
    if (m_sink != nullptr && key != 0 && m_sink->OnKeyUpMessage(key, KeyMessageFlags(event->isAutoRepeat()))) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
    if (m_bKeepsKeys)
        event->accept();
}

void CEditWindow::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_sink != nullptr)
        m_sink->OnSetFocusReflect();
}

void CEditWindow::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_sink != nullptr)
        m_sink->OnKillFocusReflect();
}

void CEditWindow::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceSpin();
}
