/*
 * Shows progress for work that runs on the user-interface thread and so has to pump events itself.
 * Create builds the window and its controls; SetPos and StepIt move the bar and, through
 * UpdatePercentage, the text. PeekAndPump delivers waiting events under a temporary
 * application-wide filter that records a cancel or a quit in flags, which the working code reads
 * between its steps. The QPointer members turn null when the window goes, while text, title and
 * range stay for the next one. DestroyWindow also ends the modal state.
 */
#include "orvane/controls/ProgressWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"

namespace {

constexpr int kProgressMargin = 10;
constexpr int kProgressEdge = 2;   // the system's 3-D edge, both ways

}  // namespace

// Notes, while the progress window pumps, Escape and (modal) a release over Cancel, and holds
// back the application's quit so that the pump can hand it on once its loop ends.
class CProgressWnd::CEscapeFilter : public QObject {
public:
    explicit CEscapeFilter(CProgressWnd& owner) : m_owner(owner) {}

    // Everything but the quit is passed on, so a click on Cancel may set the flag here and again
    // through OnCancel, which does no harm.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (m_owner.m_bCancelButton && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_owner.m_bCancelled = TRUE;
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QPushButton* cancel = m_owner.m_cancel.data();
            if (m_owner.m_bCancelButton && m_owner.m_bModal && cancel != nullptr && mouse->button() == Qt::LeftButton) {
                // Compared in screen coordinates, because a filter on the application sees
                // releases meant for other widgets too.
                const QRect button(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
                if (button.contains(mouse->globalPosition().toPoint()))
                    m_owner.m_bCancelled = TRUE;
            }
            break;
        }
        case QEvent::Quit:
            // The filter sees the events of other objects as well; only the application's own quit
            // is held back.
            if (watched == QCoreApplication::instance()) {
                m_owner.m_bQuitting = true;
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    CProgressWnd& m_owner;
};

CProgressWnd::CProgressWnd() = default;

CProgressWnd::~CProgressWnd()
{
    if (m_window != nullptr)
        CProgressWnd::DestroyWindow();
}

BOOL CProgressWnd::Create(QWidget* parent, const wchar_t* title, BOOL smooth, BOOL cancelButton)
{
    if (m_window != nullptr)
        return FALSE;
    m_bCancelButton = cancelButton ? TRUE : FALSE;
    if (title != nullptr)
        m_strTitle = title;
    if (parent == nullptr) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        parent = windows.isEmpty() ? nullptr : windows.front();
    }
    m_parent = parent;
    auto* window = new QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString::fromStdWString(m_strTitle));
    window->setCursor(Qt::BusyCursor);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(0, 0, kWidth, 130);
    m_window = window;
    AttachWidget(window, window);

    m_text = new QLabel(window);
    SetControlId(m_text, kTextId);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(false);
    m_text->setFont(DefaultGuiFont());
    m_progress = new QProgressBar(window);
    SetControlId(m_progress, kProgressId);
    m_progress->setTextVisible(false);
    m_bSmooth = smooth ? TRUE : FALSE;
    if (m_bCancelButton) {
        m_cancel = new QPushButton(QString::fromStdWString(m_strCancel), window);
        SetControlId(m_cancel, kCancelId);
        m_cancel->setFont(DefaultGuiFont());
        m_cancel->setFocusPolicy(Qt::TabFocus);
        QObject::connect(m_cancel.data(), &QPushButton::clicked, window, [this] { OnCancel(); });
    }

    // Places the label, the bar and the Cancel button, so it must follow their creation.
    SetWindowSize(m_nLines, kWidth);
    if (const QWidget* over = parent != nullptr ? parent->window() : nullptr; over != nullptr) {
        window->move(over->geometry().center() - window->rect().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    SetText(m_strText);
    window->show();
    // SetRange does nothing without a window, so the stored range goes to the new bar here.
    // SetPos(0) then replaces the position left by an earlier window.
    SetRange(m_nLower, m_nUpper, m_nStep);
    SetPos(0);
    return TRUE;
}

// width is that of the text; the window adds a margin of 10 on both sides, so 390 gives 410. The
// height comes from a sample with one "M" per line; three lines hold a one-line text, the blank
// line and the percentage line that UpdatePercentage writes. The bar shares the lower row with the
// button.
void CProgressWnd::SetWindowSize(int lines, int width)
{
    const QFontMetrics metrics(DefaultGuiFont());
    QString sample = QStringLiteral("M");
    for (int i = 1; i < lines; ++i)
        sample += QStringLiteral("\nM");
    const int textHeight = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::AlignLeft | Qt::TextDontClip, sample).height();
    const QRect text(kProgressMargin, kProgressMargin, width, textHeight);

    QRect button;
    if (m_cancel != nullptr) {
        const QFontMetrics buttonMetrics(m_cancel->font());
        const QString caption = QString::fromStdWString(m_strCancel) + QStringLiteral("  ");
        const QSize size(buttonMetrics.horizontalAdvance(caption) + 8 * kProgressEdge, buttonMetrics.height() + 6 * kProgressEdge);
        button = QRect(QPoint(text.right() + 1 - size.width(), text.bottom() + 1 + kProgressMargin), size);
    } else {
        // Without a Cancel button an empty rectangle of zero width still gives the row its height,
        // and the bar runs to the text's right edge.
        const QSize size(0, metrics.height() + 6 * kProgressEdge);
        button = QRect(QPoint(text.right() + 1, text.bottom() + 1 + kProgressMargin), size);
    }
    // QRect's right() is the last column inside, hence the + 1 here and the - 1 when the bar is
    // built from its corners.
    const int barRight = m_cancel != nullptr ? button.left() - kProgressMargin : text.right() + 1;
    const QRect bar(QPoint(text.left(), button.top() + kProgressEdge), QPoint(barRight - 1, button.bottom() - kProgressEdge));

    m_window->resize(text.width() + 2 * kProgressMargin, text.height() + button.height() + 3 * kProgressMargin);
    m_text->setGeometry(text);
    m_progress->setGeometry(bar);
    if (m_cancel != nullptr)
        m_cancel->setGeometry(button);
}

void CProgressWnd::UpdatePercentage()
{
    if (!m_bShowPercentage || m_text == nullptr)
        return;
    // Rounded to the nearest whole: in a range of 0 to 3, position 1 gives 33 and position 2 gives
    // 67. A range that is empty or reversed stays at 0, which also avoids dividing by zero.
    int percentage = 0;
    if (m_nUpper > m_nLower)
        percentage = static_cast<int>(static_cast<double>(m_nPosition - m_nLower) * 100.0 / (m_nUpper - m_nLower) + 0.5);
    // The label is rewritten only when the whole percentage changes; m_nPercentage is set to -1 to
    // force it.
    if (percentage == m_nPercentage)
        return;
    m_nPercentage = percentage;
    m_text->setText(QString::fromStdWString(platform::Format(L"%s \n\n%s [%d%%]", m_strText.c_str(), m_strTitle.c_str(), percentage)));
}

BOOL CProgressWnd::ShowProgressWnd(QWidget* parent, BOOL modal, BOOL cancelButton)
{
    m_bModal = modal ? TRUE : FALSE;
    // An existing window is kept as it is, so parent and cancelButton count only when one is made
    // here.
    if (m_window == nullptr && !Create(parent, nullptr, m_bSmooth, cancelButton))
        return FALSE;
    if (m_bModal) {
        QWidget* highest = nullptr;
        // Climbs from the owner and stops at the first disabled widget, keeping the last enabled
        // one. With no enabled owner, the progress window itself takes the place.
        for (QWidget* w = m_window->parentWidget(); w != nullptr && w->isEnabled(); w = w->parentWidget())
            highest = w;
        m_pDisabledWnd = highest != nullptr ? highest : m_window.data();
        m_disabledGuard = m_pDisabledWnd;
        m_pDisabledWnd->setEnabled(false);
        // Disabling a widget disables its children too, this window among them; as a window of its
        // own it can be enabled again separately.
        m_window->setEnabled(true);
        PeekAndPump();
    }
    return TRUE;
}

// May be called before Create, which shows the stored text. With the percentage on,
// UpdatePercentage at once replaces the plain text by text, title and percentage.
void CProgressWnd::SetText(const std::wstring& text)
{
    m_strText = text;
    if (m_text == nullptr)
        return;
    m_text->setText(QString::fromStdWString(text));
    m_nPercentage = -1;   // the percentage line goes with the next position
    UpdatePercentage();
}

void CProgressWnd::SetRange(int lower, int upper, int step)
{
    if (m_window == nullptr)
        return;
    m_nLower = lower;
    m_nUpper = upper;
    m_nStep = step;
    // An upper limit below the lower one leaves the bar a single value, lower, so that the clamp
    // in SetPos gets ordered bounds.
    m_progress->setRange(lower, std::max(lower, upper));
}

int CProgressWnd::SetPos(int position)
{
    if (m_window == nullptr)
        return m_nPosition;
    Show();
    // A bar that has been given no value yet reports one below its minimum; the stored position is
    // returned then.
    const int previous = m_progress->value() < m_progress->minimum() ? m_nPosition : m_progress->value();
    // Stored as given, while only the bar is clamped, so StepIt counts on from the unclamped
    // position.
    m_nPosition = position;
    UpdatePercentage();
    m_progress->setValue(std::clamp(position, m_progress->minimum(), m_progress->maximum()));
    return previous;
}

int CProgressWnd::StepIt()
{
    return SetPos(m_nPosition + m_nStep);
}

void CProgressWnd::Show()
{
    if (m_window == nullptr || m_window->isVisible())
        return;
    m_window->show();
    // Paints at once, since the working code may not let events through for a while.
    m_window->repaint();
}

void CProgressWnd::Hide()
{
    if (m_window != nullptr && m_window->isVisible())
        m_window->hide();
}

void CProgressWnd::CloseWindow()
{
    Hide();
    // The cancel is cleared nowhere else; a window taken down by DestroyWindow alone leaves it set
    // for the next one.
    m_bCancelled = FALSE;
    DestroyWindow();
    if (m_parent != nullptr) {
        m_parent->window()->raise();
        m_parent->window()->activateWindow();
    }
}

BOOL CProgressWnd::DestroyWindow()
{
    // Done before the window check, so the modal state ends even if the window went with its
    // parent. The guard tells whether the disabled widget still exists, and enabling it before the
    // window is deleted lets it take the activation.
    if (m_bModal) {
        m_bModal = FALSE;
        if (m_disabledGuard != nullptr)
            m_pDisabledWnd->setEnabled(true);
        m_pDisabledWnd = nullptr;
    }
    if (m_window == nullptr)
        return FALSE;
    QWidget* window = m_window.data();
    AttachWidget(nullptr, nullptr);
    delete window;
    m_nPercentage = -1;
    return TRUE;
}

BOOL CProgressWnd::PeekAndPump()
{
    if (m_window == nullptr)
        return !m_bQuitting;
    // No focus at all counts as focus outside the window.
    if (m_bModal && !m_window->isAncestorOf(QApplication::focusWidget()))
        m_window->setFocus();
    CEscapeFilter filter(*this);
    QCoreApplication::instance()->installEventFilter(&filter);
    // Once cancelled, no more events are delivered here until CloseWindow clears the flag.
    if (!m_bCancelled)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Removed before the quit is posted again, so that this filter cannot swallow it a second
    // time. Handlers may have destroyed the window by now, and the rest uses only the flag.
    QCoreApplication::instance()->removeEventFilter(&filter);
    if (m_bQuitting) {
        // The loop that waits for it gets the quit again.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        return FALSE;
    }
    return TRUE;
}
