#pragma once
// The panel of a generated page: its holders flow top-down and into the next column when the
// panel's height is full; a holder dragged by its label onto another takes that one's place.
// User-interface thread only.

#include <functional>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "zam/TWin.h"

namespace App {

class PropertyHolder;

class KzoFlowPanel : public QWidget, public CTWin {
public:
    static constexpr int kSpacing = 6;

    explicit KzoFlowPanel(QWidget* pParent = nullptr);

    // The holders in flow order; the panel lays out the visible ones.
    void SetHolders(std::vector<PropertyHolder*> holders);
    const std::vector<PropertyHolder*>& GetHolders() const { return m_holders; }
    // Puts the holder at the place of index (clamped), the others following.
    void MoveHolder(PropertyHolder* pHolder, int nIndex);
    // Places the visible holders for the panel's height.
    void ReArrange();
    // The size the visible holders take at the panel's height.
    QSize FlowSize() const;

    // A drag put a holder at another place.
    std::function<void()> onReordered;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // Where the visible holders go at the panel's height, placing them when asked; the size they
    // take.
    QSize Flow(bool bPlace) const;
    PropertyHolder* HolderAt(const QPoint& panelPoint) const;
    int IndexOf(const PropertyHolder* pHolder) const;

    std::vector<PropertyHolder*> m_holders;   // children
    PropertyHolder* m_pDragged = nullptr;
    QPoint m_pressPoint;
};

}  // namespace App
