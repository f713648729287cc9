/*
 * Lays out property holders in columns and lets the left mouse button reorder them. Flow does the
 * arithmetic for both ReArrange, which places the holders, and FlowSize, which just measures. The
 * order of m_holders is the flow order, so a move is a change in that list followed by a new
 * layout. Drags arrive through the event filter that SetHolders installs: the press records holder
 * and point, the release calls MoveHolder and then onReordered.
 */
#include "app/KzoFlowPanel.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>

#include "app/PropertyHolder.h"

namespace App {

KzoFlowPanel::KzoFlowPanel(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    setAcceptDrops(true);
}

void KzoFlowPanel::SetHolders(std::vector<PropertyHolder*> holders)
{
    m_holders = std::move(holders);
    for (PropertyHolder* pHolder : m_holders) {
        pHolder->setParent(this);
        pHolder->installEventFilter(this);
        // The label is where a drag starts; the control keeps its own mouse.
        for (QLabel* pLabel : pHolder->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            pLabel->installEventFilter(this);
    }
    ReArrange();
}

int KzoFlowPanel::IndexOf(const PropertyHolder* pHolder) const
{
    const auto found = std::find(m_holders.begin(), m_holders.end(), pHolder);
    return found != m_holders.end() ? static_cast<int>(found - m_holders.begin()) : -1;
}

void KzoFlowPanel::MoveHolder(PropertyHolder* pHolder, int nIndex)
{
    const int nFrom = IndexOf(pHolder);
    if (nFrom < 0)
        return;
    // The index counts places with the holder already taken out. Moving A to 2 in A, B, C, D
    // leaves B, C, D and then gives B, C, A, D. Clamping to the shortened size lets the largest
    // index mean the end.
    m_holders.erase(m_holders.begin() + nFrom);
    nIndex = std::clamp(nIndex, 0, static_cast<int>(m_holders.size()));
    m_holders.insert(m_holders.begin() + nIndex, pHolder);
    ReArrange();
}

QSize KzoFlowPanel::Flow(bool bPlace) const
{
    int nX = 0;
    int nY = 0;
    int nColumnWidth = 0;
    int nRight = 0;
    int nBottom = 0;
    for (PropertyHolder* pHolder : m_holders) {
        // Asks for the holder's own state, so a holder shown inside a panel that is not on screen
        // still takes its place.
        if (pHolder->isHidden())
            continue;
        const QSize size = pHolder->size();
        // With a height of 100 and holders 40 high, the tops are 0 and 46; the third would end at
        // 92 + 40 = 132 and starts a new column. The test nY > 0 lets a holder taller than the
        // panel stay at the top of its column instead of leaving an empty one before it.
        if (nY > 0 && nY + size.height() > height()) {
            nX += nColumnWidth + kSpacing;
            nY = 0;
            nColumnWidth = 0;
        }
        if (bPlace)
            pHolder->move(nX, nY);
        nColumnWidth = std::max(nColumnWidth, size.width());
        // The width includes the spacing after the last column, while the height below ends at the
        // lowest holder.
        nRight = std::max(nRight, nX + size.width() + kSpacing);
        nBottom = std::max(nBottom, nY + size.height());
        nY += size.height() + kSpacing;
    }
    return {nRight, nBottom};
}

QSize KzoFlowPanel::FlowSize() const
{
    return Flow(false);
}

void KzoFlowPanel::ReArrange()
{
    // Just the width is fixed, since the height is the input that decides where columns break.
    setMinimumWidth(Flow(true).width());
}

void KzoFlowPanel::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    ReArrange();
}

PropertyHolder* KzoFlowPanel::HolderAt(const QPoint& panelPoint) const
{
    for (PropertyHolder* pHolder : m_holders) {
        if (!pHolder->isHidden() && pHolder->geometry().contains(panelPoint))
            return pHolder;
    }
    return nullptr;
}

bool KzoFlowPanel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pWidget = qobject_cast<QWidget*>(pWatched);
    if (pWidget == nullptr)
        return false;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() != Qt::LeftButton)
            return false;
        // The event's position is relative to the label or holder that got it, so it is mapped to
        // the panel, where HolderAt and the later distances are measured.
        m_pDragged = HolderAt(pWidget->mapTo(this, pMouse->position().toPoint()));
        m_pressPoint = pWidget->mapTo(this, pMouse->position().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const QPoint point = pWidget->mapTo(this, pMouse->position().toPoint());
        if (m_pDragged != nullptr && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            setCursor(Qt::DragMoveCursor);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Cleared before any return, so the same release passed on from a label to its holder
        // finds no drag and does nothing.
        PropertyHolder* pDragged = std::exchange(m_pDragged, nullptr);
        unsetCursor();
        if (pDragged == nullptr)
            return false;
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const QPoint point = pWidget->mapTo(this, pMouse->position().toPoint());
        // A release this close to the press counts as a click and leaves the order alone.
        if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return false;
        PropertyHolder* pTarget = HolderAt(point);
        if (pTarget == nullptr || pTarget == pDragged)
            return false;
        // The target's index is taken before the dragged holder is removed: dragged forward it
        // lands just after the target, dragged backward just before it.
        MoveHolder(pDragged, IndexOf(pTarget));
        if (onReordered)
            onReordered();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace App
