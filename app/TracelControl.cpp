/*
 * Takes over a graph window or makes one, creates it when that has not been done yet, and refits
 * it to the control on each resize.
 */
#include "app/TracelControl.h"

#include <QResizeEvent>

#include "app/OscilloscopeGraph.h"

namespace App {

TracelControl::TracelControl(std::unique_ptr<CTracelWnd> pWnd, QWidget* pParent)
    : QWidget(pParent), m_pWnd(pWnd ? std::move(pWnd) : std::make_unique<COscilloscopeGraph>())
{
    m_pWnd->setParent(this);
    m_pWnd->setObjectName(QStringLiteral("m_pWnd"));
    if (!m_pWnd->IsCreated())
        m_pWnd->Create();
    m_pWnd->setGeometry(rect());
    // setParent hides a widget, so it must be shown again here.
    m_pWnd->show();
}

TracelControl::~TracelControl()
{
    // The window is ours, not the widget tree's.
    m_pWnd.reset();
}

void TracelControl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_pWnd->setGeometry(rect());
}

}  // namespace App
