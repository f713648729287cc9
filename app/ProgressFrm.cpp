/*
 * Fills a bar by timer alone, tied to no measured work. Showing the form starts the timer, and its
 * ticks of 5 take the bar to 50 in ten steps, about two seconds, after which the dialog is
 * accepted.
 */
#include "app/ProgressFrm.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace App {

ProgressFrm::ProgressFrm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("ProgressFrm"));
    setWindowTitle(QStringLiteral("Lumo"));
    auto* const pLayout = new QVBoxLayout(this);   // the dialog's, as are its children
    pLayout->addWidget(new QLabel(QStringLiteral("Initialization in Progress"), this));
    m_pBar = new QProgressBar(this);
    m_pBar->setRange(0, kMaximum);
    m_pBar->setValue(0);
    m_pBar->setMinimumWidth(300);
    pLayout->addWidget(m_pBar);
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
}

void ProgressFrm::showEvent(QShowEvent* pEvent)
{
    CDialogBody::showEvent(pEvent);
    m_timer.start();
}

void ProgressFrm::OnTick()
{
    // QProgressBar ignores a value outside its range, so without the clamp an overshooting step
    // would leave the bar short of full.
    m_pBar->setValue(std::min(kMaximum, m_pBar->value() + kStep));
    if (m_pBar->value() >= kMaximum) {
        m_timer.stop();
        accept();
    }
}

}  // namespace App
